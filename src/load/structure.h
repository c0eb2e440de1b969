// The names the schema refuses in a document it refused, told as facts: a default namespace
// declaration, and elements and attributes it does not allow where they stand.
#pragma once

#include "load/load_context.h"

namespace qvparse {

// Every element of the document measured against the names the schema at schemaPath allows
// there: libxml2's validator stops at the first wrong child of a list, this does not. An
// element whose name differs from an allowed one only in case is measured inside as if it
// were written right. Only while every problem is told.
void tellStructure(const LoadContext &load, const char *schemaPath);

} // namespace qvparse
