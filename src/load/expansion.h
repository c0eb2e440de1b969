// The bound on what a document's entity references expand to, checked before anything
// (validation included) expands them. Walks the tree only: allocates nothing, never recurses
// along the element tree.
#pragma once

#include <libxml/tree.h>

#include <cstddef>

namespace qvparse {

// More text than the whole table holds, and more references than any customization needs.
inline constexpr std::size_t kMaxExpandedBytes = 1'000'000;
inline constexpr std::size_t kMaxEntityReferences = 10'000;

// True when the entity references in doc's elements and attributes, nested references
// included, stay within both bounds. libxml2 catches reference loops and exponential
// nesting while parsing, but not many references to one large entity, which each
// expansion (xmlNodeListGetString, in the validator too) copies over and over.
bool entityExpansionBounded(xmlDocPtr doc);

} // namespace qvparse
