// Owning views of the texts libxml2 hands out: element text and attribute values.
// Each is freed with xmlFree exactly once, on every path.
#pragma once

#include <libxml/tree.h>

#include "xml/owned.h"
#include "xml/text_join.h"

namespace qvparse {

class XmlText {
  public:
    // had: libxml2 holds text for this node, so no text back means an allocation failed.
    XmlText(xmlChar *text, bool had) : text_(text), had_(had) {}

    // nullptr when there was no text at all.
    const char *get() const { return reinterpret_cast<const char *>(text_.get()); }

    // The text exists but libxml2 could not allocate its copy. Readers report this as a
    // failure rather than reading it as a missing value.
    bool lost() const { return !text_ && had_; }

  private:
    OwnedXmlString text_;
    bool had_;
};

// The concatenated text of the element's children, entity references replaced. An
// element with a text or CDATA child always has text, possibly empty. A load replaces the
// references in its tree before reading it; only a tree that still holds them (a test's,
// say) has libxml2 expand them here.
inline XmlText elementText(xmlDocPtr doc, xmlNodePtr element) {
    const ChildText survey = surveyChildText(element->children);
    const bool had = survey.pieces > 0;
    if (survey.references)
        return XmlText(xmlNodeListGetString(doc, element->children, 1), had);
    return XmlText(had ? joinChildText(element->children, survey) : nullptr, had);
}

// xmlGetProp gives at least "" for an attribute that exists, so only a missing result
// needs xmlHasProp (which finds the attribute without allocating) to tell a lost copy
// from an absent attribute.
inline XmlText attributeText(xmlNodePtr element, const char *name) {
    const auto *n = reinterpret_cast<const xmlChar *>(name);
    xmlChar *value = xmlGetProp(element, n);
    return XmlText(value, value != nullptr || xmlHasProp(element, n) != nullptr);
}

// Sections and their children are elements; other nodes of the same name (a processing
// instruction, say) are passed over like any other node.
inline bool isElement(xmlNodePtr node, const char *name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

} // namespace qvparse
