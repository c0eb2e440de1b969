// Where the parser sees each element and reference of a document, recorded as offsets in
// the load's book of places while libxml2 parses. Without an observer nothing is installed.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstddef>

#include "load/options.h"

namespace qvparse {

// Installs its handlers on this parser context only, for as long as it lives: create it
// after the context's handlers are set up and before the document is read, and read the
// document through read() and readContext(), which hand the book every byte read. When
// the document is not well-formed, tells the parser's errors as problems as it goes.
class PlaceWatch {
  public:
    PlaceWatch(xmlParserCtxtPtr parser, LoadObserver *observer, xmlInputReadCallback reader, void *input);
    ~PlaceWatch();
    PlaceWatch(const PlaceWatch &) = delete;
    PlaceWatch &operator=(const PlaceWatch &) = delete;

    xmlInputReadCallback read() const { return book_ ? readInto : read_; }
    void *readContext() { return book_ ? this : input_; }

  private:
    static int readInto(void *ctx, char *buffer, int length);
    static void startElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri,
                             int nbNamespaces, const xmlChar **namespaces, int nbAttributes, int nbDefaulted,
                             const xmlChar **attributes);
    static void endElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri);
    static void reference(void *ctx, const xmlChar *name);
    static void genericError(void *ctx, const char *fmt, ...);
    // The parser's offset of where it stands in the document itself; none inside an
    // entity's text or an inner context.
    bool atDocument(const xmlParserCtxt *parser) const {
        return parser == parser_ && parser->inputNr == 1 && parser->input && parser->input->cur &&
               parser->input->base;
    }
    static std::size_t offsetOf(const xmlParserInput &in) {
        return static_cast<std::size_t>(in.consumed) + static_cast<std::size_t>(in.cur - in.base);
    }
    void noteError();
    void tellErrors(bool notWellFormed) const;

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
    PlaceBook *book_ = nullptr;
    xmlInputReadCallback read_;
    void *input_;
    bool watching_ = false; // the handlers below were swapped in and are put back
    bool tagSeen_ = false;
    void *savedPrivate_ = nullptr;
    startElementNsSAX2Func startElement_ = nullptr;
    endElementNsSAX2Func endElement_ = nullptr;
    referenceSAXFunc reference_ = nullptr;
    xmlGenericErrorFunc generic_ = nullptr;
    void *genericContext_ = nullptr;
    ParseError errors_[kMostErrors];
    std::size_t errorCount_ = 0;
};

} // namespace qvparse
