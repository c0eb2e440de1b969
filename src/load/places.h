// Where the parser sees each element, attribute and notable character of a document, told
// to the load's observer while libxml2 parses. Without an observer nothing is installed.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstddef>

#include "load/options.h"

namespace qvparse {

// Installs its handlers on this parser context only, for as long as it lives: create it
// after the context's handlers are set up and before the document is read. When the
// document is not well-formed, tells the parser's errors as problems as it goes.
class PlaceWatch {
  public:
    PlaceWatch(xmlParserCtxtPtr parser, LoadObserver *observer);
    ~PlaceWatch();
    PlaceWatch(const PlaceWatch &) = delete;
    PlaceWatch &operator=(const PlaceWatch &) = delete;

  private:
    static void startElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri,
                             int nbNamespaces, const xmlChar **namespaces, int nbAttributes, int nbDefaulted,
                             const xmlChar **attributes);
    static void characters(void *ctx, const xmlChar *text, int length);
    static void reference(void *ctx, const xmlChar *name);
    static void genericError(void *ctx, const char *fmt, ...);
    static SourcePlace placeAt(const xmlParserInput &in, const xmlChar *p, const xmlChar *ref);
    static SourceSpan spanOf(const xmlParserInput &in, const xmlChar *from, const xmlChar *to, const xmlChar *ref);
    void placeAttributes(const xmlParserInput &in, const xmlChar *tag, SourcePlace tagPlace, bool oneLine,
                         const xmlNode *element);
    [[gnu::noinline]] void placeNotable(const xmlParserCtxt &parser, const xmlChar *text, int length, bool inBuffer);
    void placeCopied(const xmlParserInput &in, const xmlNode *element, PlaceRole role, const xmlChar *text,
                     int length, int offset, int size);
    void tell(const void *node, PlaceRole role, SourceSpan span) {
        pending_[pendingCount_++] = {node, role, span};
        if (pendingCount_ == kBatch)
            tellPending();
    }
    void tellPending();
    void noteError();
    void tellErrors(bool notWellFormed) const;

    static constexpr std::size_t kBatch = 32; // places told to the observer in one call
    static constexpr std::size_t kMostErrors = 8;
    static constexpr std::size_t kMessageSize = 256;
    static constexpr std::size_t kNameSize = 64;
    struct ParseError {
        bool warning;
        int domain;
        int code;
        SourcePlace place;
        char str1[kNameSize]; // the name libxml2 gives: an entity, an encoding, a version
        unsigned char lead;   // the byte before where the parser stood: the markup it began
        char message[kMessageSize];
    };

    xmlParserCtxtPtr parser_;
    LoadObserver *observer_;
    bool watching_ = false; // the handlers below were swapped in and are put back
    void *savedPrivate_ = nullptr;
    startElementNsSAX2Func startElement_ = nullptr;
    charactersSAXFunc characters_ = nullptr;
    referenceSAXFunc reference_ = nullptr;
    xmlGenericErrorFunc generic_ = nullptr;
    void *genericContext_ = nullptr;
    const xmlNode *lineFeedTold_ = nullptr;
    const xmlNode *outsideTold_ = nullptr;
    NodePlace pending_[kBatch];
    std::size_t pendingCount_ = 0;
    ParseError errors_[kMostErrors];
    std::size_t errorCount_ = 0;
};

} // namespace qvparse
