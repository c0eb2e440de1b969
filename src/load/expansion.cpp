// Replaces content entity references by copies of their entities' nodes and counts what those
// in attribute values expand to, without expanding them. Stops at the first refusal.
#include "load/expansion.h"

#include <libxml/entities.h>

#include <cstring>

#include "diag/diag.h"
#include "qvparseXML.h"

namespace qvparse {

namespace {

// Entities nest no deeper than libxml2's own parser lets them.
constexpr int kMaxEntityDepth = 40;
// Keeps the reference message within the library's 128-byte message scratch.
constexpr int kQuotedNameLimit = 40;
// libxml2 keeps lines above this one only where asked to (XML_PARSE_BIG_LINES).
constexpr long kMaxNodeLine = 65535;

enum class Verdict : std::uint8_t { Accepted, Undeclared, External, TooLarge };

bool isTextPiece(const xmlNode *node) { return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE; }

std::size_t contentLength(const xmlNode *node) {
    return node->content ? std::strlen(reinterpret_cast<const char *>(node->content)) : 0;
}

// What the document's references cost: the bytes they stand for and how many there are.
class Budget {
  public:
    explicit Budget(xmlDocPtr doc) : doc_(doc) {}

    // Adds what an attribute value's node list yields when its entity references are
    // replaced, as xmlNodeListGetString does, which copies the text gathered so far once
    // per reference: the list's own text counts too when it holds a reference.
    Verdict addList(const xmlNode *list, int depth) {
        bool expanded = depth > 0;
        for (const xmlNode *node = list; node && !expanded; node = node->next)
            expanded = node->type == XML_ENTITY_REF_NODE;
        for (const xmlNode *node = list; node && expanded; node = node->next) {
            Verdict verdict = Verdict::Accepted;
            if (isTextPiece(node))
                verdict = addBytes(contentLength(node));
            else if (node->type == XML_ENTITY_REF_NODE)
                verdict = addAttributeReference(node, depth);
            if (verdict != Verdict::Accepted)
                return verdict;
        }
        return Verdict::Accepted;
    }

    // A reference standing as content: one reference, and the entity's replacement text.
    Verdict addContentReference(const xmlEntity &entity) {
        if (++references_ > kMaxEntityReferences)
            return Verdict::TooLarge;
        return addBytes(static_cast<std::size_t>(entity.length > 0 ? entity.length : 0));
    }

    // The reference the last refused attribute value was refused for.
    const xmlChar *culprit() const { return culprit_; }

  private:
    Verdict addAttributeReference(const xmlNode *reference, int depth) {
        culprit_ = reference->name;
        if (++references_ > kMaxEntityReferences || depth >= kMaxEntityDepth)
            return Verdict::TooLarge;
        const xmlEntity *entity = xmlGetDocEntity(doc_, reference->name);
        if (!entity)
            return Verdict::Undeclared;
        if (entity->etype != XML_INTERNAL_GENERAL_ENTITY && entity->etype != XML_INTERNAL_PREDEFINED_ENTITY)
            return Verdict::External;
        return addList(entity->children, depth + 1);
    }

    Verdict addBytes(std::size_t n) {
        bytes_ += n;
        return bytes_ <= kMaxExpandedBytes ? Verdict::Accepted : Verdict::TooLarge;
    }

    xmlDocPtr doc_;
    std::size_t bytes_ = 0;
    std::size_t references_ = 0;
    const xmlChar *culprit_ = nullptr;
};

// The next node in document order, children first, without recursion.
xmlNodePtr nextInTree(xmlNodePtr node, const xmlNode *root) {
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

// libxml2 keeps no line for a reference node. The text before it was reported up to the
// reference, so its line is the reference's; consecutive references share it.
long referenceLine(const xmlNode *reference) {
    for (const xmlNode *node = reference->prev; node; node = node->prev)
        if (node->type != XML_ENTITY_REF_NODE)
            return xmlGetLineNo(node);
    return reference->parent ? xmlGetLineNo(reference->parent) : 0;
}

void report(Verdict verdict, const xmlChar *entityName, long line, Diag &diag) {
    if (verdict == Verdict::TooLarge) {
        diag.appendOwn("Error: entity references expand to more than %u bytes or %u references\n",
                       static_cast<unsigned>(kMaxExpandedBytes), static_cast<unsigned>(kMaxEntityReferences));
        return;
    }
    const auto *name = reinterpret_cast<const char *>(entityName);
    const std::size_t length = name ? strnlen(name, kQuotedNameLimit + 1) : 0;
    const bool cut = length > kQuotedNameLimit;
    diag.appendOwn(verdict == Verdict::External
                       ? "Error: entity &%.*s%s; at line %ld is external; external entities are not read\n"
                       : "Error: entity &%.*s%s; at line %ld is not declared\n",
                   cut ? kQuotedNameLimit : static_cast<int>(length), name ? name : "", cut ? "..." : "", line);
}

// Copied nodes are placed where the reference stood: messages about them name its line,
// and the book of places, when there is one, places each element and reference at it.
void placeAtReference(xmlNodePtr copy, long line, PlaceBook *places, const xmlNode *reference) {
    const auto shown = static_cast<unsigned short>(line < kMaxNodeLine ? line : kMaxNodeLine);
    for (xmlNodePtr node = copy; node; node = nextInTree(node, copy)) {
        if (node->type == XML_ELEMENT_NODE || isTextPiece(node))
            node->line = shown;
        if (places && (node->type == XML_ELEMENT_NODE || node->type == XML_ENTITY_REF_NODE))
            places->copiedAt(node, reference);
    }
}

// Links node in before at, under at's parent: no text merging, no allocation.
void linkBefore(xmlNodePtr at, xmlNodePtr node) {
    node->parent = at->parent;
    node->doc = at->doc;
    node->prev = at->prev;
    node->next = at;
    if (at->prev)
        at->prev->next = node;
    else
        at->parent->children = node;
    at->prev = node;
}

// An entity referenced first where no markup may stand (an attribute value, a default in an
// attribute list) may hold its text but no parsed nodes: those are made from its text.
xmlNodePtr entityNodes(xmlDocPtr doc, xmlEntity &entity, bool &made) {
    made = !entity.children && entity.length > 0;
    return made ? xmlStringGetNodeList(doc, entity.content) : entity.children;
}

// Puts copies of the entity's nodes where the reference stands, then unlinks the reference.
// The first copy, or nullptr when the entity stands for nothing; failed when a copy could
// not be made.
xmlNodePtr replaceReference(xmlDocPtr doc, xmlNodePtr reference, xmlEntity &entity, PlaceBook *places,
                            bool &failed) {
    const long line = referenceLine(reference);
    // A reference copied from another entity's nodes stands where the first one did.
    const xmlNode *placed = places ? places->copiedFrom(reference) : reference;
    bool made = false;
    xmlNodePtr source = entityNodes(doc, entity, made);
    failed = made && !source;
    xmlNodePtr first = nullptr;
    for (xmlNodePtr node = source; node && !failed; node = node->next) {
        xmlNodePtr copy = xmlDocCopyNode(node, doc, 1);
        failed = !copy;
        if (failed)
            break;
        placeAtReference(copy, line, places, placed);
        linkBefore(reference, copy);
        if (!first)
            first = copy;
    }
    if (made)
        xmlFreeNodeList(source);
    xmlUnlinkNode(reference);
    return first;
}

class Replacer {
  public:
    Replacer(xmlDocPtr doc, Diag &diag, EntityRefusal &refusal, LoadObserver *observer)
        : doc_(doc), diag_(diag), refusal_(refusal), places_(observer ? observer->placeBook() : nullptr),
          budget_(doc) {}
    Replacer(const Replacer &) = delete;
    Replacer &operator=(const Replacer &) = delete;
    // A freed reference's memory could hold a later copy, which a listener keyed by address
    // would then place at the freed reference: the references are freed only once all
    // copies are made.
    ~Replacer() {
        while (replaced_) {
            xmlNodePtr next = replaced_->next;
            xmlFreeNode(replaced_);
            replaced_ = next;
        }
    }

    // Walks the tree under the root in document order; each reference's copies are walked
    // in turn, so nested references are replaced too.
    std::uint32_t run() {
        xmlNodePtr root = xmlDocGetRootElement(doc_);
        for (xmlNodePtr node = root; node && status_ == EVTCUS_OK;) {
            if (node->type == XML_ENTITY_REF_NODE) {
                node = expand(node, root);
                continue;
            }
            if (node->type == XML_ELEMENT_NODE)
                checkAttributes(node);
            node = nextInTree(node, root);
        }
        return status_;
    }

  private:
    void refuse(Verdict verdict, const xmlChar *name, long line, const xmlNode *reference,
                const xmlAttr *attribute) {
        report(verdict, name, line, diag_);
        refusal_ = {kindOf(verdict), name, line, reference, attribute};
        status_ = EVTCUS_ERR_XML;
    }

    static EntityRefusal::Kind kindOf(Verdict verdict) {
        switch (verdict) {
        case Verdict::External:
            return EntityRefusal::Kind::External;
        case Verdict::Undeclared:
            return EntityRefusal::Kind::Undeclared;
        case Verdict::TooLarge:
            return EntityRefusal::Kind::TooLarge;
        case Verdict::Accepted:
            break;
        }
        return EntityRefusal::Kind::None;
    }

    void checkAttributes(const xmlNode *element) {
        for (const xmlAttr *attr = element->properties; attr && status_ == EVTCUS_OK; attr = attr->next) {
            const Verdict verdict = budget_.addList(attr->children, 0);
            if (verdict != Verdict::Accepted)
                refuse(verdict, budget_.culprit(), xmlGetLineNo(element), nullptr, attr);
        }
    }

    // The node to go on from once reference is replaced.
    xmlNodePtr expand(xmlNodePtr reference, const xmlNode *root) {
        xmlEntityPtr entity = xmlGetDocEntity(doc_, reference->name);
        Verdict verdict = Verdict::Accepted;
        if (!entity)
            verdict = Verdict::Undeclared;
        else if (entity->etype != XML_INTERNAL_GENERAL_ENTITY)
            verdict = Verdict::External;
        else
            verdict = budget_.addContentReference(*entity);
        if (verdict != Verdict::Accepted) {
            refuse(verdict, reference->name, referenceLine(reference), reference, nullptr);
            return nullptr;
        }
        // A reference has no children to walk: what follows it in document order.
        xmlNodePtr after = nextInTree(reference, root);
        bool failed = false;
        xmlNodePtr first = replaceReference(doc_, reference, *entity, places_, failed);
        reference->next = replaced_;
        replaced_ = reference;
        if (failed) {
            diag_.noteOutOfMemory();
            refusal_ = {EntityRefusal::Kind::OutOfMemory, nullptr, 0};
            status_ = EVTCUS_ERR_XML;
        }
        return first ? first : after;
    }

    xmlDocPtr doc_;
    Diag &diag_;
    EntityRefusal &refusal_;
    PlaceBook *places_;
    Budget budget_;
    xmlNodePtr replaced_ = nullptr; // unlinked references, chained through next
    std::uint32_t status_ = EVTCUS_OK;
};

} // namespace

std::uint32_t replaceEntityReferences(xmlDocPtr doc, Diag &diag, EntityRefusal *refusal, LoadObserver *places) {
    if (!mayHoldEntityReferences(doc))
        return EVTCUS_OK;
    EntityRefusal ignored;
    return Replacer(doc, diag, refusal ? *refusal : ignored, places).run();
}

} // namespace qvparse
