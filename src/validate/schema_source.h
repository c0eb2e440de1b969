// Where the schema document comes from: a file named by a path, never a URL, never the network.
// Reads only the file the path names and the modules it names, each by the same rules.
#pragma once

#include <libxml/tree.h>

#include <string_view>

namespace qvparse {

// True when path starts with a URL scheme (RFC 3986: a letter, then letters, digits, '+',
// '-' or '.', then ':'), such as http:, ftp: or file:. A single letter before the colon is
// a Windows drive (C:\conf), not a scheme.
bool namesUrl(std::string_view path);

// One schema file (the main file or a module) read with the network refused: the path's
// exact bytes, a regular file only; nullptr for a URL or when it cannot be read or parsed.
// Either way the reason goes to libxml2's generic error function, as libxml2's own I/O
// complaints do. The caller frees it.
xmlDocPtr readSchemaFile(const char *path);

// The schema document of the file at path, read by readSchemaFile, with the modules it
// includes or refers to put in place the same way (see validate/schema_modules.h), so that
// libxml2 loads nothing for it; nullptr when any of them cannot be read.
xmlDocPtr readSchemaDocument(const char *path);

} // namespace qvparse
