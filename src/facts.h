// The one header of the library's internals that its tools include: loads with an observer
// that hears every problem as a fact with its place, and the vocabulary, limits and schema
// location those facts refer to, and the fixes the library makes for them (qvparseXML_fixes).
#pragma once

#include "fix/make.h"
#include "fix/plain_number.h"
#include "fix/prove.h"
#include "fix/typographic.h"
#include "load/expansion.h"
#include "load/options.h"
#include "load/place_book.h"
#include "text/utf8_cut.h"
#include "load/problems.h"
#include "load/values.h"
#include "qvparseXML.h"
#include "validate/schema.h"
#include "vocab/tables.h"
#include "version.h"
#include "vocab/vocab.h"
#include "xml/owned.h"

namespace qvparse {

// The schema file compiled once for many loads (LoadOptions::compiledSchema), with libxml2's
// messages kept from the calling thread's handlers; empty when it does not compile or when
// compiling it said anything, which each load then says in its own text.
OwnedRelaxNG compileSchemaForLoads(const char *schemaPath);

} // namespace qvparse
