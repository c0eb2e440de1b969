// Element text and attribute values: read in place where the tree holds them whole, else
// libxml2's copy, which is freed with xmlFree exactly once, on every path.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstring>

#include "xml/owned.h"
#include "xml/text_join.h"

namespace qvparse {

// A node's name equals name (xmlStrEqual's test): most names a reader meets are not the
// one it looks for, so their first bytes settle it.
inline bool sameName(const xmlChar *nodeName, const char *name) {
    return nodeName && nodeName[0] == static_cast<unsigned char>(name[0]) &&
           std::strcmp(reinterpret_cast<const char *>(nodeName), name) == 0;
}

class XmlText {
  public:
    // A copy libxml2 made. had: libxml2 holds text for this node, so no copy back means an
    // allocation failed.
    XmlText(xmlChar *copy, bool had)
        : copy_(copy), text_(reinterpret_cast<const char *>(copy)), size_(copy ? std::strlen(text_) : 0),
          had_(had) {}

    // A text read where it stands in the tree, which outlives every reader: nothing is
    // allocated, so nothing can be lost.
    static XmlText inTree(const xmlChar *text) { return XmlText(reinterpret_cast<const char *>(text)); }

    // nullptr when there was no text at all.
    const char *get() const { return text_; }

    // The text's length in bytes, measured once; 0 when there was none.
    std::size_t size() const { return size_; }

    // The text exists but libxml2 could not allocate its copy. Readers report this as a
    // failure rather than reading it as a missing value.
    bool lost() const { return !text_ && had_; }

  private:
    explicit XmlText(const char *text) : text_(text), size_(std::strlen(text)), had_(true) {}

    OwnedXmlString copy_;
    const char *text_ = nullptr;
    std::size_t size_ = 0;
    bool had_;
};

// The concatenated text of the element's children, entity references replaced. An
// element with a text or CDATA child always has text, possibly empty. A load replaces the
// references in its tree before reading it; only a tree that still holds them (a test's,
// say) has libxml2 expand them here. The text of a single piece, nearly every element's,
// is its content as it stands: the copy would hold the same bytes.
inline XmlText elementText(xmlDocPtr doc, xmlNodePtr element) {
    const xmlNode *only = element->children;
    if (only && !only->next && isTextPiece(only))
        return XmlText::inTree(only->content ? only->content : reinterpret_cast<const xmlChar *>(""));
    const ChildText survey = surveyChildText(element->children);
    const bool had = survey.pieces > 0;
    if (survey.references)
        return XmlText(xmlNodeListGetString(doc, element->children, 1), had);
    return XmlText(had ? joinChildText(element->children, survey) : nullptr, had);
}

// The value xmlGetProp copies when the attribute, the first of that name as xmlHasProp
// finds it, is empty or a single piece of text; nullptr when it is anything else (an
// absent attribute may still have a default in the document's DTD).
inline const xmlChar *plainAttributeValue(const xmlNode *element, const char *name) {
    if (element->type != XML_ELEMENT_NODE)
        return nullptr;
    for (const xmlAttr *attribute = element->properties; attribute; attribute = attribute->next) {
        if (!sameName(attribute->name, name))
            continue;
        const xmlNode *only = attribute->children;
        if (attribute->type != XML_ATTRIBUTE_NODE)
            return nullptr;
        if (!only)
            return reinterpret_cast<const xmlChar *>("");
        return !only->next && isTextPiece(only) ? only->content : nullptr;
    }
    return nullptr;
}

// xmlGetProp gives at least "" for an attribute that exists, so only a missing result
// needs xmlHasProp (which finds the attribute without allocating) to tell a lost copy
// from an absent attribute. A plain value is read in place instead.
inline XmlText attributeText(xmlNodePtr element, const char *name) {
    const auto *n = reinterpret_cast<const xmlChar *>(name);
    if (const xmlChar *plain = plainAttributeValue(element, name))
        return XmlText::inTree(plain);
    xmlChar *value = xmlGetProp(element, n);
    return XmlText(value, value != nullptr || xmlHasProp(element, n) != nullptr);
}

// Sections and their children are elements; other nodes of the same name (a processing
// instruction, say) are passed over like any other node.
inline bool isElement(const xmlNode *node, const char *name) {
    return node->type == XML_ELEMENT_NODE && sameName(node->name, name);
}

} // namespace qvparse
