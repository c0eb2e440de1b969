// Where the schema document comes from: a file named by a path, never a URL, never the network.
// Reads only the file the path names (and nothing it refers to outside the schema's own rules).
#pragma once

#include <libxml/tree.h>

#include <string_view>

namespace qvparse {

// True when path starts with a URL scheme (RFC 3986: a letter, then letters, digits, '+',
// '-' or '.', then ':'), such as http:, ftp: or file:. A single letter before the colon is
// a Windows drive (C:\conf), not a scheme.
bool namesUrl(std::string_view path);

// The schema document read from the file at path with the network refused; nullptr for a
// URL or when libxml2 cannot read or parse the file. Either way the reason goes to
// libxml2's generic error function, as libxml2's own I/O complaints do. The caller frees it.
xmlDocPtr readSchemaDocument(const char *path);

} // namespace qvparse
