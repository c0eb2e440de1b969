// The modules a RelaxNG schema names (include, externalRef), read by the library as the
// schema file itself is read and put in place, so that libxml2 never loads a file for it.
#pragma once

#include <libxml/tree.h>

namespace qvparse {

// Replaces, in the schema document read from path, every include and externalRef with the
// module it names, read as the schema file is (readSchemaFile) relative to the file that names it, modules of
// modules included, as libxml2 would have built the grammar from them. False when a module
// cannot be read, names itself, nests too deep or is no grammar where a grammar belongs;
// the reason went to the generic error function. Annotations (elements of other
// namespaces) are left alone, as libxml2 leaves them.
bool placeSchemaModules(xmlDocPtr schema, const char *path);

} // namespace qvparse
