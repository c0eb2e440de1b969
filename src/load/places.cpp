// Records the parser's offsets where it ends each start tag, end tag and entity reference,
// and hands every byte it reads to the book of places: the places themselves are read from
// those bytes only when asked.
#include "load/places.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace qvparse {

namespace {

// Bytes of the first start tag's end kept to tie the parser's offsets to the book's.
constexpr std::ptrdiff_t kTieBytes = 16;

} // namespace

PlaceWatch::PlaceWatch(xmlParserCtxtPtr parser, LoadObserver *observer, xmlInputReadCallback reader, void *input)
    : parser_(parser), observer_(observer), read_(reader), input_(input) {
    if (!parser_ || !observer_ || !parser_->sax)
        return;
    // The parser's messages still reach the load's text through the handler in place; this
    // one only notes each error's place as it passes.
    generic_ = xmlGenericError;
    genericContext_ = xmlGenericErrorContext;
    xmlGenericError = genericError;
    xmlGenericErrorContext = this;
    watching_ = true;
    book_ = observer_->placeBook();
    if (!book_)
        return;
    savedPrivate_ = parser_->_private;
    parser_->_private = this;
    startElement_ = parser_->sax->startElementNs;
    endElement_ = parser_->sax->endElementNs;
    reference_ = parser_->sax->reference;
    parser_->sax->startElementNs = startElement;
    parser_->sax->endElementNs = endElement;
    parser_->sax->reference = reference;
}

PlaceWatch::~PlaceWatch() {
    if (!watching_)
        return;
    if (book_) {
        parser_->sax->startElementNs = startElement_;
        parser_->sax->endElementNs = endElement_;
        parser_->sax->reference = reference_;
        parser_->_private = savedPrivate_;
    }
    xmlGenericError = generic_;
    xmlGenericErrorContext = genericContext_;
    tellErrors(parser_->wellFormed == 0);
}

int PlaceWatch::readInto(void *ctx, char *buffer, int length) {
    auto &watch = *static_cast<PlaceWatch *>(ctx);
    const int n = watch.read_(watch.input_, buffer, length);
    if (n > 0)
        watch.book_->read(buffer, static_cast<std::size_t>(n));
    return n;
}

void PlaceWatch::genericError(void *ctx, const char *fmt, ...) {
    auto &watch = *static_cast<PlaceWatch *>(ctx);
    watch.noteError();
    // Formatted here and passed on whole: the handler in place cuts and keeps it as before.
    char text[4096];
    std::va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (watch.generic_)
        watch.generic_(watch.genericContext_, "%s", text);
}

// libxml2 reports one error in several pieces, each after recording it as the last error.
void PlaceWatch::noteError() {
    const xmlError *error = xmlGetLastError();
    if (!error || error->level < XML_ERR_WARNING || errorCount_ == kMostErrors)
        return;
    if (errorCount_ > 0) {
        const ParseError &last = errors_[errorCount_ - 1];
        if (last.code == error->code && last.place.line == error->line && last.place.column == error->int2)
            return;
    }
    ParseError &noted = errors_[errorCount_++];
    noted.warning = error->level == XML_ERR_WARNING;
    noted.domain = error->domain;
    noted.code = error->code;
    noted.place = {error->line, error->int2};
    std::snprintf(noted.str1, sizeof noted.str1, "%s", error->str1 ? error->str1 : "");
    // Only where the parser itself stopped for a missing name: an error raised while the input
    // grows (a conversion failure) comes before the input's pointers are moved to its new buffer.
    const xmlParserInput *in = parser_->input;
    noted.lead = error->code == XML_ERR_NAME_REQUIRED && in && in->cur && in->base && in->cur > in->base ? in->cur[-1] : 0;
    std::snprintf(noted.message, sizeof noted.message, "%s", error->message ? error->message : "");
    for (std::size_t n = std::strlen(noted.message); n > 0 && (noted.message[n - 1] == '\n' || noted.message[n - 1] == ' ');)
        noted.message[--n] = '\0';
}

// The errors of a document that is not well-formed, the first deciding; the warnings of any,
// which its text holds even when it is accepted.
void PlaceWatch::tellErrors(bool notWellFormed) const {
    bool decided = false;
    for (std::size_t i = 0; i < errorCount_; ++i) {
        if (!errors_[i].warning && !notWellFormed)
            continue;
        ProblemFact fact{errors_[i].warning ? ProblemKind::ParseWarning : ProblemKind::NotWellFormed};
        fact.deciding = !errors_[i].warning && !decided;
        decided = decided || fact.deciding;
        fact.at = {errors_[i].place, errors_[i].place};
        fact.message = errors_[i].message;
        fact.error.domain = errors_[i].domain;
        fact.error.code = errors_[i].code;
        fact.error.str1 = errors_[i].str1;
        // A name missing after a markup character: the character an author meant as text.
        if (errors_[i].code == XML_ERR_NAME_REQUIRED || errors_[i].code == XML_ERR_LT_IN_ATTRIBUTE)
            fact.character = errors_[i].code == XML_ERR_LT_IN_ATTRIBUTE ? '<' : errors_[i].lead;
        observer_->problem(fact);
    }
}

void PlaceWatch::startElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri,
                              int nbNamespaces, const xmlChar **namespaces, int nbAttributes, int nbDefaulted,
                              const xmlChar **attributes) {
    auto *parser = static_cast<xmlParserCtxtPtr>(ctx);
    auto &watch = *static_cast<PlaceWatch *>(parser->_private);
    if (watch.startElement_)
        watch.startElement_(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                            attributes);
    const xmlNode *element = parser->node;
    if (!element || element->name != localname || !watch.atDocument(parser))
        return;
    // The parser stands at the start tag's "/>" or ">".
    const xmlParserInput &in = *parser->input;
    if (watch.tagSeen_) {
        watch.book_->startTag(element, offsetOf(in));
        return;
    }
    watch.tagSeen_ = true;
    const std::ptrdiff_t there = std::min<std::ptrdiff_t>(kTieBytes, in.end - in.cur);
    watch.book_->firstStartTag(
        element, offsetOf(in), std::string_view(reinterpret_cast<const char *>(in.cur), static_cast<std::size_t>(there)));
}

// Called with the element still the parser's current node, after its ">" or "/>".
void PlaceWatch::endElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri) {
    auto *parser = static_cast<xmlParserCtxtPtr>(ctx);
    auto &watch = *static_cast<PlaceWatch *>(parser->_private);
    const xmlNode *element = parser->node;
    if (element && element->name == localname && watch.atDocument(parser))
        watch.book_->endTag(element, offsetOf(*parser->input));
    if (watch.endElement_)
        watch.endElement_(ctx, localname, prefix, uri);
}

// An entity reference left in the tree, the parser after its ";".
void PlaceWatch::reference(void *ctx, const xmlChar *name) {
    auto *parser = static_cast<xmlParserCtxtPtr>(ctx);
    auto &watch = *static_cast<PlaceWatch *>(parser->_private);
    if (watch.reference_)
        watch.reference_(ctx, name);
    const xmlNode *node = parser->node ? parser->node->last : nullptr;
    if (node && node->type == XML_ENTITY_REF_NODE && watch.atDocument(parser))
        watch.book_->reference(node, offsetOf(*parser->input));
}

} // namespace qvparse
