// The text of an element's children joined in one pass: the same string xmlNodeListGetString
// gives for a child list without entity references, in time linear in its length.
#pragma once

#include <libxml/tree.h>

#include <cstddef>

namespace qvparse {

// What a child list holds that its text is made of.
struct ChildText {
    std::size_t pieces = 0;   // text and CDATA children
    std::size_t bytes = 0;    // their content's length together
    bool references = false;  // an entity reference among the children
};

// The nodes whose content is an element's text: text and CDATA sections.
inline bool isTextPiece(const xmlNode *node) {
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

ChildText surveyChildText(const xmlNode *children);

// The pieces' content joined, in a string from libxml2's allocator (freed with xmlFree);
// nullptr when that allocation fails. survey is the list's own surveyChildText.
// xmlNodeListGetString appends piece by piece, measuring the whole text again each time:
// an element split into a million pieces by empty comments took it minutes.
xmlChar *joinChildText(const xmlNode *children, const ChildText &survey);

} // namespace qvparse
