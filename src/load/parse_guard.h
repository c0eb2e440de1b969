// What a parse of the document may cost, watched while libxml2 parses: an entity's markup
// is counted like the document's (attribute bound), and the memory it takes stays bounded.
#pragma once

#include <libxml/parser.h>

#include <libxml/tree.h>

#include <cstddef>

#include "load/attribute_scan.h"

namespace qvparse {

// What a load may take of the agent's memory above the caller's table, whatever the
// document; a document that would take more is refused, with this figure in the text.
inline constexpr std::size_t kMostLoadBytes = 64u * 1024u * 1024u;

// The parse's share of it: the rest is the schema, the validation and the readers'.
inline constexpr std::size_t kMostParseBytes = 56u * 1024u * 1024u;

// The most input libxml2 is given without reporting a node. It accepts about 20 MB (blanks
// up to its 10 MB lookahead, then a comment, value or declaration of up to 10 MB); a
// value that long takes it 2.9 times its bytes.
inline constexpr std::size_t kMostPendingBytes = 21u * 1024u * 1024u;

// What the parse holds, estimated as it goes. libxml2's input buffer keeps every byte it
// was given since it last reported a node (a run of blanks, a comment, a start tag), and
// growing it, or the value or text it is collecting, copies it: at its peak it takes about
// 2.2 times those bytes (measured: blanks in content 1.4, a start tag 1.8, a value 2.1 to 2.9).
// The nodes take about 1.25 times the estimate of ParseGuard. libxml2 itself refuses more
// than about 10 MB of input without a node, and a text, comment, value or instruction of
// more than 10 MB: what it accepts stays well below the share.
class ParseBudget {
  public:
    // Bytes handed to libxml2; false once the estimate passes the parse's share.
    bool fed(std::size_t bytes) {
        pending_ += bytes;
        return withinBudget();
    }
    // A node (or more of a text) libxml2 reported, taking bytes in its tree.
    bool grew(std::size_t bytes) {
        pending_ = 0;
        tree_ += bytes;
        return withinBudget();
    }
    bool exceeded() const { return exceeded_; }

  private:
    bool withinBudget() {
        const std::size_t held = tree_ + tree_ / 4 + 2 * pending_ + pending_ / 5;
        exceeded_ = exceeded_ || held > kMostParseBytes || pending_ > kMostPendingBytes;
        return !exceeded_;
    }
    std::size_t pending_ = 0; // bytes fed since the last node
    std::size_t tree_ = 0;    // the nodes' estimate
    bool exceeded_ = false;
};

// While it lives, the parser reports to it first, for this context and the ones libxml2
// makes for entity texts: before libxml2 first parses an internal entity's text as markup,
// the text is counted as the document's bytes are, and a tag of too many attributes
// refuses the parse at the line of the outermost reference; a tag of an element the
// document type gives more defaulted attributes than the bound is refused where it
// stands (libxml2 adds them to each such tag one by one); every node reported grows the
// budget, and a parse past it stops. Its SAX handler is a copy of the context's, put back
// when it goes; with neither verdict nor budget given it does nothing.
class ParseGuard {
  public:
    ParseGuard(xmlParserCtxtPtr parser, AttributeScan *attributes, ParseBudget *budget);
    ~ParseGuard();
    ParseGuard(const ParseGuard &) = delete;
    ParseGuard &operator=(const ParseGuard &) = delete;

  private:
    static ParseGuard &of(void *ctx);
    void grew(void *ctx, std::size_t bytes);
    static xmlEntityPtr getEntity(void *ctx, const xmlChar *name);
    static void startElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri,
                             int nbNamespaces, const xmlChar **namespaces, int nbAttributes, int nbDefaulted,
                             const xmlChar **attributes);
    static void endElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri);
    static void characters(void *ctx, const xmlChar *text, int length);
    static void whitespace(void *ctx, const xmlChar *text, int length);
    static void cdata(void *ctx, const xmlChar *text, int length);
    static void comment(void *ctx, const xmlChar *text);
    static void instruction(void *ctx, const xmlChar *target, const xmlChar *data);
    static void reference(void *ctx, const xmlChar *name);
    static void entityDecl(void *ctx, const xmlChar *name, int type, const xmlChar *publicId,
                           const xmlChar *systemId, xmlChar *content);
    static void attributeDecl(void *ctx, const xmlChar *element, const xmlChar *name, int type, int def,
                              const xmlChar *defaultValue, xmlEnumerationPtr tree);
    static void elementDecl(void *ctx, const xmlChar *name, int type, xmlElementContentPtr content);
    static void notationDecl(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId);
    void refuse(void *ctx);
    bool defaultsTooMany(const xmlChar *localname, const xmlChar *prefix) const;

    // The elements whose declared defaults alone pass the bound: libxml2 no longer adds
    // them (it compares each with every attribute of the tag), and a tag of one is refused.
    static constexpr std::size_t kMostWideElements = 8;

    xmlSAXHandler sax_{}; // first: the callbacks find the guard through the parser's handler
    xmlParserCtxtPtr parser_;
    AttributeScan *attributes_;
    ParseBudget *budget_;
    xmlSAXHandlerPtr saved_ = nullptr;
    bool inText_ = false; // the last report was text, which the next piece joins
    const xmlElement *wide_[kMostWideElements] = {};
    std::size_t wideCount_ = 0;
};

} // namespace qvparse
