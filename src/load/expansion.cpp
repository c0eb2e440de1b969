// Counts what a parsed document's entity references expand to, without expanding them.
// Allocates nothing and stops counting as soon as a bound is passed.
#include "load/expansion.h"

#include <libxml/entities.h>

#include <cstring>

namespace qvparse {

namespace {

// Entities nest no deeper than libxml2's own parser lets them.
constexpr int kMaxEntityDepth = 40;

class Budget {
  public:
    explicit Budget(xmlDocPtr doc) : doc_(doc) {}

    // Adds what the node list yields when its entity references are replaced, as
    // xmlNodeListGetString does, which copies the text gathered so far once per
    // reference: the list's own text counts too when it holds a reference. False once a
    // bound is passed.
    bool addList(const xmlNode *list, int depth) {
        bool expanded = depth > 0;
        for (const xmlNode *node = list; node && !expanded; node = node->next)
            expanded = node->type == XML_ENTITY_REF_NODE;
        for (const xmlNode *node = list; node && expanded; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                if (node->content && !addBytes(std::strlen(reinterpret_cast<const char *>(node->content))))
                    return false;
            } else if (node->type == XML_ENTITY_REF_NODE && !addReference(node, depth)) {
                return false;
            }
        }
        return true;
    }

    bool addReference(const xmlNode *reference, int depth) {
        if (++references_ > kMaxEntityReferences || depth >= kMaxEntityDepth)
            return false;
        const xmlEntity *entity = xmlGetDocEntity(doc_, reference->name);
        return !entity || addList(entity->children, depth + 1);
    }

  private:
    bool addBytes(std::size_t n) {
        bytes_ += n;
        return bytes_ <= kMaxExpandedBytes;
    }

    xmlDocPtr doc_;
    std::size_t bytes_ = 0;
    std::size_t references_ = 0;
};

// The next node in document order, children first, without recursion.
const xmlNode *nextInTree(const xmlNode *node, const xmlNode *root) {
    if (node->children && node->type == XML_ELEMENT_NODE)
        return node->children;
    while (node != root && !node->next)
        node = node->parent;
    return node == root ? nullptr : node->next;
}

} // namespace

bool entityExpansionBounded(xmlDocPtr doc) {
    const xmlNode *root = xmlDocGetRootElement(doc);
    Budget budget(doc);
    for (const xmlNode *node = root; node; node = nextInTree(node, root)) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (!budget.addList(node->children, 0))
            return false;
        for (const xmlAttr *attr = node->properties; attr; attr = attr->next)
            if (!budget.addList(attr->children, 0))
                return false;
    }
    return true;
}

} // namespace qvparse
