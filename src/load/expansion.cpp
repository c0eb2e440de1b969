// Finds entity references standing as content and counts what those in attribute values
// expand to, without expanding them. Allocates nothing; stops at the first refusal.
#include "load/expansion.h"

#include <libxml/entities.h>

#include <cstring>

#include "diag/diag.h"

namespace qvparse {

namespace {

// Entities nest no deeper than libxml2's own parser lets them.
constexpr int kMaxEntityDepth = 40;
// Keeps the reference message within the library's 128-byte message scratch.
constexpr int kQuotedNameLimit = 40;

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

// Without a declared entity, a parameter entity or an external subset that could declare
// one, an entity reference is a fatal parse error: such a document holds none.
bool mayHoldEntityReferences(const xmlDoc *doc) {
    const xmlDtd *internal = doc->intSubset;
    return doc->extSubset ||
           (internal && (internal->entities || internal->pentities || internal->ExternalID || internal->SystemID));
}

const xmlNode *firstReferenceAmong(const xmlNode *children) {
    for (const xmlNode *node = children; node; node = node->next)
        if (node->type == XML_ENTITY_REF_NODE)
            return node;
    return nullptr;
}

// libxml2 keeps no line for a reference node. The text before it was reported up to the
// reference, so its line is the reference's; consecutive references share it.
long referenceLine(const xmlNode *reference) {
    for (const xmlNode *node = reference->prev; node; node = node->prev)
        if (node->type != XML_ENTITY_REF_NODE)
            return xmlGetLineNo(node);
    return xmlGetLineNo(reference->parent);
}

void reportContentReference(const xmlNode *reference, Diag &diag) {
    const auto *name = reinterpret_cast<const char *>(reference->name);
    const std::size_t length = name ? strnlen(name, kQuotedNameLimit + 1) : 0;
    const bool cut = length > kQuotedNameLimit;
    diag.appendOwn("Error: entity reference &%.*s%s; at line %ld stands where content is expected\n",
                   cut ? kQuotedNameLimit : static_cast<int>(length), name ? name : "", cut ? "..." : "",
                   referenceLine(reference));
}

} // namespace

bool entityReferencesAccepted(xmlDocPtr doc, Diag &diag) {
    if (!mayHoldEntityReferences(doc))
        return true;
    const xmlNode *root = xmlDocGetRootElement(doc);
    Budget budget(doc);
    for (const xmlNode *node = root; node; node = nextInTree(node, root)) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (const xmlNode *reference = firstReferenceAmong(node->children)) {
            reportContentReference(reference, diag);
            return false;
        }
        for (const xmlAttr *attr = node->properties; attr; attr = attr->next) {
            if (!budget.addList(attr->children, 0)) {
                diag.appendOwn("Error: entity references expand to more than %u bytes or %u references\n",
                               static_cast<unsigned>(kMaxExpandedBytes), static_cast<unsigned>(kMaxEntityReferences));
                return false;
            }
        }
    }
    return true;
}

} // namespace qvparse
