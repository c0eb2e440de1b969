// Owning views of the texts libxml2 hands out: element text and attribute values.
// Each is freed with xmlFree exactly once, on every path.
#pragma once

#include <libxml/tree.h>

namespace qvparse {

class XmlText {
  public:
    explicit XmlText(xmlChar *text) : text_(text) {}
    ~XmlText() {
        if (text_)
            xmlFree(text_);
    }
    XmlText(const XmlText &) = delete;
    XmlText &operator=(const XmlText &) = delete;

    // nullptr when there was no text at all.
    const char *get() const { return reinterpret_cast<const char *>(text_); }

  private:
    xmlChar *text_;
};

// The concatenated text of the element's children, entity references replaced.
inline XmlText elementText(xmlDocPtr doc, xmlNodePtr element) {
    return XmlText(xmlNodeListGetString(doc, element->children, 1));
}

inline XmlText attributeText(xmlNodePtr element, const char *name) {
    return XmlText(xmlGetProp(element, reinterpret_cast<const xmlChar *>(name)));
}

// Sections and their children are elements; other nodes of the same name (a processing
// instruction, say) are passed over like any other node.
inline bool isElement(xmlNodePtr node, const char *name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

} // namespace qvparse
