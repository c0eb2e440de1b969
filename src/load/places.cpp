// Places read from the parser's own input while it parses: the start tag just read, its
// attributes, and the line feeds and characters of a text as written (references included).
// Reads the input buffer only between its base and the current position.
#include "load/places.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qvparse {

namespace {

bool continuation(xmlChar byte) { return (byte & 0xC0) == 0x80; }

long charactersIn(const xmlChar *from, const xmlChar *to) {
    long n = 0;
    for (const xmlChar *p = from; p < to; ++p)
        n += !continuation(*p);
    return n;
}

long lineFeedsIn(const xmlChar *from, const xmlChar *to) {
    long n = 0;
    for (const xmlChar *p = from; p < to; ++p)
        n += *p == '\n';
    return n;
}

// The place of p, which lies in the input's buffer before ref, the position the parser's line
// and column belong to. Lines count back from the parser's line; a column counts the
// characters since the line's start, or, when that start left the buffer, back from the
// parser's column.
SourcePlace placeFromLine(const xmlParserInput &in, const xmlChar *p, const xmlChar *ref) {
    const long feeds = lineFeedsIn(p, ref);
    SourcePlace place{in.line - feeds, 0};
    const xmlChar *start = p;
    while (start > in.base && start[-1] != '\n')
        --start;
    if (start > in.base || in.consumed == 0) {
        if (start == in.base && in.cur - in.base >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0)
            start += 3; // a byte order mark is no character of the first line
        place.column = charactersIn(start, p) + 1;
    } else if (feeds == 0) {
        place.column = in.col - charactersIn(p, ref);
    }
    return place;
}

bool nameByte(xmlChar c) { return c != '=' && c != '/' && c != '>' && !IS_BLANK_CH(c); }

const xmlAttr *attributeNamed(const xmlNode *element, std::string_view qname) {
    const std::size_t colon = qname.find(':');
    const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    for (const xmlAttr *a = element->properties; a; a = a->next)
        if (local == reinterpret_cast<const char *>(a->name))
            return a;
    return nullptr;
}

const xmlNs *declarationNamed(const xmlNode *element, std::string_view qname) {
    const std::string_view prefix = qname.size() > 6 ? qname.substr(6) : std::string_view{};
    for (const xmlNs *ns = element->nsDef; ns; ns = ns->next)
        if (prefix == (ns->prefix ? reinterpret_cast<const char *>(ns->prefix) : ""))
            return ns;
    return nullptr;
}

// The first line feed and the first character beyond ISO-8859-1 in a chunk of text; offsets
// into the chunk, or -1.
struct Notable {
    int lineFeed = -1;
    int outside = -1;
};

// The parser hands over well-formed UTF-8 only: a lead byte from 0xC4 on starts a
// character from U+0100 on.
Notable notableIn(const xmlChar *text, int length) {
    constexpr xmlChar kFirstLeadBeyondLatin1 = 0xC4;
    Notable found;
    if (const void *feed = std::memchr(text, '\n', static_cast<std::size_t>(length)))
        found.lineFeed = static_cast<int>(static_cast<const xmlChar *>(feed) - text);
    for (int at = 0; at < length; ++at)
        if (text[at] >= kFirstLeadBeyondLatin1) {
            found.outside = at;
            break;
        }
    return found;
}

// Whether a chunk the parser hands over from its input may hold a line feed a text is
// refused for: the parser hands over only ASCII so, and most such chunks are the blanks
// between elements. A line feed among blanks alone is passed over (its text is placed at
// its element).
bool mayHoldLineFeed(const xmlChar *text, int length) {
    if (!std::memchr(text, '\n', static_cast<std::size_t>(length)))
        return false;
    for (int i = 0; i < length; ++i)
        if (!IS_BLANK_CH(text[i]))
            return true;
    return false;
}

// A byte of a character reference or of an entity's name (any character beyond ASCII may
// stand in a name).
bool referenceByte(xmlChar c) {
    return IS_ASCII_LETTER(c) || IS_ASCII_DIGIT(c) || c == '#' || c == '-' || c == '_' || c == '.' || c == ':' ||
           c >= 0x80;
}

// A character reference or entity reference just read: "&...;" ends at the current position.
const xmlChar *referenceStart(const xmlParserInput &in) {
    const xmlChar *p = in.cur;
    if (p - in.base < 3 || p[-1] != ';')
        return nullptr;
    for (p -= 2; p > in.base && referenceByte(*p); --p) {
    }
    return *p == '&' ? p : nullptr;
}

// Steps back over characters written in the input, a CR LF pair counting as the one line
// feed the parser made of it.
const xmlChar *backCharacters(const xmlParserInput &in, const xmlChar *p, long count) {
    for (; count > 0 && p > in.base; --count) {
        --p;
        while (p > in.base && continuation(*p))
            --p;
        if (*p == '\n' && p > in.base && p[-1] == '\r')
            --p;
    }
    return p;
}

int characterSize(const xmlChar *text, int length) {
    int size = length < 4 ? length : 4;
    return xmlGetUTF8Char(text, &size) < 0 ? 1 : size;
}

} // namespace

SourcePlace PlaceWatch::placeAt(const xmlParserInput &in, const xmlChar *p, const xmlChar *ref) {
    // On the parser's own line, its column counts back over the few characters between:
    // the cost of a place stays that of the tag or text it is in.
    if (p <= ref && in.col > 0) {
        long characters = 0;
        const xmlChar *q = p;
        for (; q < ref && *q != '\n'; ++q)
            characters += !continuation(*q);
        if (q == ref)
            return {in.line, in.col - characters};
    }
    return placeFromLine(in, p, ref);
}

SourceSpan PlaceWatch::spanOf(const xmlParserInput &in, const xmlChar *from, const xmlChar *to, const xmlChar *ref) {
    const SourcePlace start = placeAt(in, from, ref);
    return {start, placeAt(in, to, ref)};
}

// The attributes of the start tag [tag, end), each from its name to after its closing quote.
// Counts its way forward through a tag from a known place.
struct Walk {
    const xmlChar *at;
    SourcePlace place;

    SourcePlace to(const xmlChar *target) {
        for (; at < target; ++at) {
            if (*at == '\n') {
                ++place.line;
                place.column = 1;
            } else if (!continuation(*at)) {
                ++place.column;
            }
        }
        return place;
    }
};

void PlaceWatch::placeAttributes(const xmlParserInput &in, const xmlChar *tag, SourcePlace tagPlace,
                                 const xmlNode *element) {
    const xmlChar *end = in.cur;
    Walk walk{tag, tagPlace};
    const xmlChar *p = tag + 1;
    while (p < end && nameByte(*p))
        ++p;
    while (p < end) {
        while (p < end && IS_BLANK_CH(*p))
            ++p;
        const xmlChar *name = p;
        while (p < end && nameByte(*p))
            ++p;
        if (p == name)
            return;
        const std::string_view qname(reinterpret_cast<const char *>(name), static_cast<std::size_t>(p - name));
        while (p < end && (IS_BLANK_CH(*p) || *p == '='))
            ++p;
        if (p == end || (*p != '"' && *p != '\''))
            return;
        const xmlChar quote = *p++;
        while (p < end && *p != quote)
            ++p;
        if (p == end)
            return;
        ++p;
        const SourcePlace from = walk.to(name);
        const SourceSpan span{from, walk.to(p)};
        if (qname == "xmlns" || qname.starts_with("xmlns:")) {
            if (const xmlNs *ns = declarationNamed(element, qname))
                observer_->placed(ns, PlaceRole::Namespace, span);
        } else if (const xmlAttr *a = attributeNamed(element, qname)) {
            observer_->placed(a, PlaceRole::Attribute, span);
        }
    }
}

PlaceWatch::PlaceWatch(xmlParserCtxtPtr parser, LoadObserver *observer) : parser_(parser), observer_(observer) {
    if (!parser_ || !observer_ || !parser_->sax)
        return;
    // The parser's messages still reach the load's text through the handler in place; this
    // one only notes each error's place as it passes.
    generic_ = xmlGenericError;
    genericContext_ = xmlGenericErrorContext;
    xmlGenericError = genericError;
    xmlGenericErrorContext = this;
    savedPrivate_ = parser_->_private;
    parser_->_private = this;
    startElement_ = parser_->sax->startElementNs;
    characters_ = parser_->sax->characters;
    reference_ = parser_->sax->reference;
    parser_->sax->startElementNs = startElement;
    parser_->sax->characters = characters;
    parser_->sax->reference = reference;
    watching_ = true;
}

PlaceWatch::~PlaceWatch() {
    if (!watching_)
        return;
    parser_->sax->startElementNs = startElement_;
    parser_->sax->characters = characters_;
    parser_->sax->reference = reference_;
    parser_->_private = savedPrivate_;
    xmlGenericError = generic_;
    xmlGenericErrorContext = genericContext_;
    if (!parser_->wellFormed)
        tellErrors();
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
    if (!error || error->level < XML_ERR_ERROR || errorCount_ == kMostErrors)
        return;
    if (errorCount_ > 0) {
        const ParseError &last = errors_[errorCount_ - 1];
        if (last.code == error->code && last.place.line == error->line && last.place.column == error->int2)
            return;
    }
    ParseError &noted = errors_[errorCount_++];
    noted.code = error->code;
    noted.place = {error->line, error->int2};
    std::snprintf(noted.message, sizeof noted.message, "%s", error->message ? error->message : "");
    for (std::size_t n = std::strlen(noted.message); n > 0 && (noted.message[n - 1] == '\n' || noted.message[n - 1] == ' ');)
        noted.message[--n] = '\0';
}

void PlaceWatch::tellErrors() const {
    for (std::size_t i = 0; i < errorCount_; ++i) {
        ProblemFact fact{ProblemKind::NotWellFormed};
        fact.deciding = i == 0;
        fact.at = {errors_[i].place, errors_[i].place};
        fact.message = errors_[i].message;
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
    const xmlParserInput *in = parser->input;
    if (!element || element->name != localname || !in || parser->inputNr != 1 || !in->cur || !in->base)
        return;
    // The parser stands at the tag's "/>" or ">": its "<" is the last one before, since an
    // attribute value holds none.
    const xmlChar *tag = in->cur;
    while (tag > in->base && *tag != '<')
        --tag;
    if (*tag != '<')
        return;
    const xmlChar *end = in->cur + (in->cur[0] == '/' ? 2 : in->cur[0] == '>' ? 1 : 0);
    const SourcePlace from = placeAt(*in, tag, in->cur);
    if (from.column > 0 && (element->properties != nullptr || element->nsDef != nullptr))
        watch.placeAttributes(*in, tag, from, element);
    SourcePlace to = placeAt(*in, in->cur, in->cur);
    to.column += to.column > 0 ? end - in->cur : 0; // past "/>" or ">"
    watch.observer_->placed(element, PlaceRole::StartTag, {from, to});
}

// An entity reference left in the tree: placed from its "&" to after its ";".
void PlaceWatch::reference(void *ctx, const xmlChar *name) {
    auto *parser = static_cast<xmlParserCtxtPtr>(ctx);
    auto &watch = *static_cast<PlaceWatch *>(parser->_private);
    if (watch.reference_)
        watch.reference_(ctx, name);
    const xmlNode *node = parser->node ? parser->node->last : nullptr;
    const xmlParserInput *in = parser->input;
    if (!node || node->type != XML_ENTITY_REF_NODE || !in || parser->inputNr != 1 || !in->cur || !in->base)
        return;
    if (const xmlChar *amp = referenceStart(*in))
        watch.observer_->placed(node, PlaceRole::StartTag, spanOf(*in, amp, in->cur, in->cur));
}

void PlaceWatch::characters(void *ctx, const xmlChar *text, int length) {
    auto *parser = static_cast<xmlParserCtxtPtr>(ctx);
    auto &watch = *static_cast<PlaceWatch *>(parser->_private);
    if (watch.characters_)
        watch.characters_(ctx, text, length);
    const xmlNode *element = parser->node;
    const xmlParserInput *in = parser->input;
    if (!element || !text || length <= 0 || !in || parser->inputNr != 1 || !in->cur || !in->base)
        return;
    // A chunk that lies in the input was handed over before the parser moved past it; its
    // line is counted at its end. A copied chunk (text with characters beyond ASCII, a
    // reference) ends where the parser stands.
    const bool inBuffer = text >= in->base && text + length <= in->end;
    if (inBuffer && !mayHoldLineFeed(text, length))
        return;
    const Notable notable = notableIn(text, length);
    for (const auto &[offset, role] : {std::pair{notable.lineFeed, PlaceRole::LineFeed},
                                       std::pair{notable.outside, PlaceRole::OutsideLatin1}}) {
        // The first of each in an element's text; text after a child element is passed over.
        const xmlNode *&told = role == PlaceRole::LineFeed ? watch.lineFeedTold_ : watch.outsideTold_;
        if (offset < 0 || told == element)
            continue;
        told = element;
        const int size = characterSize(text + offset, length - offset);
        if (inBuffer) {
            const xmlChar *at = text + offset;
            watch.observer_->placed(element, role, spanOf(*in, at, at + size, text + length));
            continue;
        }
        const xmlChar *reference = offset == 0 && size == length ? referenceStart(*in) : nullptr;
        if (reference) {
            watch.observer_->placed(element, role, spanOf(*in, reference, in->cur, in->cur));
            continue;
        }
        const long after = charactersIn(text + offset + size, text + length);
        const xmlChar *at = backCharacters(*in, in->cur, after + 1);
        watch.observer_->placed(element, role, spanOf(*in, at, backCharacters(*in, in->cur, after), in->cur));
    }
}

} // namespace qvparse
