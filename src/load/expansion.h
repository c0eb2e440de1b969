// What a load accepts of a document's entity references, checked on the parsed tree before
// anything (validation included) looks at it. Walks the tree only: allocates nothing,
// never recurses along the element tree.
#pragma once

#include <libxml/tree.h>

#include <cstddef>

#include "diag/diag.h"

namespace qvparse {

// More text than the whole table holds, and more references than any customization needs.
inline constexpr std::size_t kMaxExpandedBytes = 1'000'000;
inline constexpr std::size_t kMaxEntityReferences = 10'000;

// True when doc's entity references are ones a load reads as the validator sees them:
// none where element content stands (the validator passes over reference nodes, so what
// they stand for would be neither validated nor read), and in attribute values, nested
// references included, within both bounds above (libxml2 catches reference loops and
// exponential nesting while parsing, but not many references to one large entity, which
// each expansion copies over and over). Otherwise appends the reason to diag and returns
// false.
bool entityReferencesAccepted(xmlDocPtr doc, Diag &diag);

} // namespace qvparse
