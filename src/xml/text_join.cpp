// Joins an element's text and CDATA children into one libxml2 string.
// Writes only inside the string it sized for exactly the bytes it copies.
#include "xml/text_join.h"

#include <libxml/xmlmemory.h>

#include <cstring>

namespace qvparse {

namespace {

std::size_t contentLength(const xmlNode *node) {
    return node->content ? std::strlen(reinterpret_cast<const char *>(node->content)) : 0;
}

} // namespace

ChildText surveyChildText(const xmlNode *children) {
    ChildText survey;
    for (const xmlNode *node = children; node; node = node->next) {
        if (isTextPiece(node)) {
            ++survey.pieces;
            survey.bytes += contentLength(node);
        } else if (node->type == XML_ENTITY_REF_NODE) {
            survey.references = true;
        }
    }
    return survey;
}

xmlChar *joinChildText(const xmlNode *children, const ChildText &survey) {
    auto *joined = static_cast<xmlChar *>(xmlMallocAtomic(survey.bytes + 1));
    if (!joined)
        return nullptr;
    std::size_t at = 0;
    for (const xmlNode *node = children; node; node = node->next) {
        if (!isTextPiece(node))
            continue;
        const std::size_t n = contentLength(node);
        if (n > survey.bytes - at)
            break; // the list changed since it was surveyed; never write past the string
        std::memcpy(joined + at, node->content, n);
        at += n;
    }
    joined[at] = '\0';
    return joined;
}

} // namespace qvparse
