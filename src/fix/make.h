// The fixes the library offers for one problem the loader told, made from the fact and the
// book of places: the document's text and where each node stands. Offered once proven (prove.h).
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <vector>

#include "fix/document_text.h"
#include "fix/fix.h"
#include "load/options.h"
#include "load/place_book.h"

namespace qvparse::fix {

// Whether a fact of this kind may come with a fix: only those need the document's text.
bool mayHaveFix(const ProblemFact &fact);

// The candidates for one fact, best first, as edits of the book's source(): asked during the
// load, as the book answers only then.
std::vector<Fix> fixesFor(const ProblemFact &fact, const PlaceBook &book);

// Removing a namespace declaration an element carries, with every attribute of the element
// in its namespace; nullopt when anything else uses the namespace.
std::optional<Fix> namespaceRemoval(const xmlNode *element, const xmlNs *declaration, const PlaceBook &book);

// Removing an attribute the schema does not allow. One written with a prefix that this
// element declares and nothing else uses goes with the declaration and the element's other
// attributes with that prefix, as the prefix would be left undeclared otherwise.
std::optional<Fix> attributeRemoval(const xmlNode *element, const xmlAttr *attribute, const PlaceBook &book);

} // namespace qvparse::fix
