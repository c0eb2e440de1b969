// Places read from the parser's own input while it parses: the start tag just read, its
// attributes, and the line feeds and characters of a text as written (references included).
// Reads the input buffer only between its base and the current position.
#include "load/places.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <array>
#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "text/words.h"

namespace qvparse {

namespace {

constexpr xmlChar kFirstBeyondAscii = 0x80;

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

// The bytes that end a name in a start tag.
constexpr std::array<bool, 256> kNameEnds = [] {
    std::array<bool, 256> ends{};
    for (const xmlChar c : {'=', '/', '>', ' ', '\t', '\n', '\r'})
        ends[c] = true;
    return ends;
}();

bool nameByte(xmlChar c) { return !kNameEnds[c]; }

bool named(const xmlAttr *a, std::string_view local) {
    const auto *name = reinterpret_cast<const char *>(a->name);
    return std::strncmp(name, local.data(), local.size()) == 0 && name[local.size()] == '\0';
}

// The attribute written as qname: mostly the one after the last found, as the parser keeps
// them in the order written.
const xmlAttr *attributeNamed(const xmlNode *element, const xmlAttr *after, std::string_view qname) {
    const std::size_t colon = qname.find(':');
    const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    const xmlAttr *next = after ? after->next : element->properties;
    if (next && named(next, local))
        return next;
    for (const xmlAttr *a = element->properties; a; a = a->next)
        if (named(a, local))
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

// Whether [p, p + size) is spaces alone, looked at a word at a time; words may overlap.
bool allSpaces(const xmlChar *p, std::size_t size) {
    using Long = std::uint64_t;
    using Short = std::uint32_t;
    if (size >= sizeof(Long)) {
        for (std::size_t at = 0; at + sizeof(Long) < size; at += sizeof(Long))
            if (wordAt<Long>(p + at) != everyByte<Long>(' '))
                return false;
        return wordAt<Long>(p + size - sizeof(Long)) == everyByte<Long>(' ');
    }
    if (size >= sizeof(Short))
        return wordAt<Short>(p) == everyByte<Short>(' ') && wordAt<Short>(p + size - sizeof(Short)) == everyByte<Short>(' ');
    for (std::size_t at = 0; at < size; ++at)
        if (p[at] != ' ')
            return false;
    return true;
}

// Whether a chunk the parser hands over from its input may hold a line feed a text is
// refused for: the parser hands over only ASCII so, and most such chunks are the blanks
// between elements or a line of text. A line feed among blanks alone is passed over (its
// text is placed at its element).
bool mayHoldLineFeed(const xmlChar *text, int length) {
    if (!IS_BLANK_CH(text[0]))
        return std::memchr(text, '\n', static_cast<std::size_t>(length)) != nullptr;
    if (text[0] == '\n' && allSpaces(text + 1, static_cast<std::size_t>(length - 1)))
        return false; // a line feed, then the indentation
    int i = 0;
    bool feed = false;
    for (; i < length && IS_BLANK_CH(text[i]); ++i)
        feed |= text[i] == '\n';
    if (i == length)
        return false;
    return feed || std::memchr(text + i, '\n', static_cast<std::size_t>(length - i)) != nullptr;
}

// The first line feed and the first character beyond ISO-8859-1 in a chunk of text; offsets
// into the chunk, or -1.
struct Notable {
    int lineFeed = -1;
    int outside = -1;
};

// The parser hands over well-formed UTF-8 only: a lead byte from 0xC4 on starts a
// character from U+0100 on. Looked for a word at a time: a byte's low seven bits plus 0x3C
// reach its high bit from 0x44 on, and carry into no other byte.
Notable notableIn(const xmlChar *text, int length) {
    using Long = std::uint64_t;
    constexpr xmlChar kFirstLeadBeyondLatin1 = 0xC4;
    constexpr Long kHigh = everyByte<Long>(kFirstBeyondAscii);
    constexpr Long kLowSeven = everyByte<Long>(0x7F);
    constexpr Long kLift = everyByte<Long>(kFirstBeyondAscii - (kFirstLeadBeyondLatin1 - kFirstBeyondAscii));
    Notable found;
    if (const void *feed = std::memchr(text, '\n', static_cast<std::size_t>(length)))
        found.lineFeed = static_cast<int>(static_cast<const xmlChar *>(feed) - text);
    int at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; length - at >= static_cast<int>(sizeof(Long)); at += static_cast<int>(sizeof(Long))) {
            const Long word = wordAt<Long>(text + at);
            const Long beyond = ((word & kLowSeven) + kLift) & word & kHigh;
            if (beyond != 0) {
                found.outside = at + std::countr_zero(beyond) / 8;
                return found;
            }
        }
    }
    for (; at < length; ++at)
        if (text[at] >= kFirstLeadBeyondLatin1) {
            found.outside = at;
            break;
        }
    return found;
}

// The last "<" in [from, to], or null.
const xmlChar *lastOpening(const xmlChar *from, const xmlChar *to) {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    std::size_t left = static_cast<std::size_t>(to - from) + 1;
    if constexpr (std::endian::native == std::endian::little) {
        for (; left >= kWord; left -= kWord) {
            const auto found = zeroBytes(wordAt<std::uint64_t>(from + left - kWord) ^ everyByte<std::uint64_t>('<'));
            if (found != 0)
                return from + left - kWord + (kWord - 1 - static_cast<std::size_t>(std::countl_zero(found)) / kWord);
        }
    }
    for (; left > 0; --left)
        if (from[left - 1] == '<')
            return from + left - 1;
    return nullptr;
}

// Whether a byte of word is a line feed or beyond ASCII.
template <typename Word> bool oddIn(Word word) {
    return ((word & everyByte<Word>(kFirstBeyondAscii)) | zeroBytes(static_cast<Word>(word ^ everyByte<Word>('\n')))) != 0;
}

// Whether [from, to) is ASCII without a line feed: its characters are its bytes, on one
// line. Words may overlap: a byte looked at twice is still the same byte.
bool asciiOnOneLine(const xmlChar *from, const xmlChar *to) {
    const auto size = static_cast<std::size_t>(to - from);
    if (size < sizeof(std::uint32_t)) {
        for (const xmlChar *p = from; p < to; ++p)
            if (*p >= kFirstBeyondAscii || *p == '\n')
                return false;
        return true;
    }
    if (size < sizeof(std::uint64_t))
        return !oddIn(wordAt<std::uint32_t>(from)) && !oddIn(wordAt<std::uint32_t>(to - sizeof(std::uint32_t)));
    for (std::size_t at = 0; at + sizeof(std::uint64_t) < size; at += sizeof(std::uint64_t))
        if (oddIn(wordAt<std::uint64_t>(from + at)))
            return false;
    return !oddIn(wordAt<std::uint64_t>(to - sizeof(std::uint64_t)));
}

// The "<" of the start tag the parser stands in, at its "/>" or ">" (an attribute value
// holds no "<"), and whether the tag is written in ASCII on one line: then its characters
// are its bytes, all on the parser's line.
struct TagStart {
    const xmlChar *at = nullptr;
    bool oneLine = false;
};

TagStart tagStart(const xmlParserInput &in) {
    const xmlChar *open = lastOpening(in.base, in.cur);
    if (!open)
        return {};
    return {open, in.col > 0 && asciiOnOneLine(open, in.cur + 1)};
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

// Steps back count characters from the parser's position, when they lie on its line and in
// the buffer: the start of the first, or null.
const xmlChar *backOnLine(const xmlParserInput &in, long count) {
    const xmlChar *p = in.cur;
    for (; count > 0 && p > in.base; --count) {
        --p;
        while (p > in.base && continuation(*p))
            --p;
        if (*p == '\n')
            return nullptr;
    }
    return count == 0 && !continuation(*p) && in.col > 0 ? p : nullptr;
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

void PlaceWatch::placeAttributes(const xmlParserInput &in, const xmlChar *tag, SourcePlace tagPlace, bool oneLine,
                                 const xmlNode *element) {
    const xmlChar *end = in.cur;
    Walk walk{tag, tagPlace};
    const xmlAttr *last = nullptr;
    const auto placeOfByte = [&](const xmlChar *at) {
        return oneLine ? SourcePlace{tagPlace.line, tagPlace.column + static_cast<long>(at - tag)} : walk.to(at);
    };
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
        p = static_cast<const xmlChar *>(std::memchr(p, quote, static_cast<std::size_t>(end - p)));
        if (!p)
            return;
        ++p;
        const SourcePlace from = placeOfByte(name);
        const SourceSpan span{from, placeOfByte(p)};
        if (qname == "xmlns" || qname.starts_with("xmlns:")) {
            if (const xmlNs *ns = declarationNamed(element, qname))
                tell(ns, PlaceRole::Namespace, span);
        } else if (const xmlAttr *a = attributeNamed(element, last, qname)) {
            tell(a, PlaceRole::Attribute, span);
            last = a;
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
    tellPending();
    parser_->sax->startElementNs = startElement_;
    parser_->sax->characters = characters_;
    parser_->sax->reference = reference_;
    parser_->_private = savedPrivate_;
    xmlGenericError = generic_;
    xmlGenericErrorContext = genericContext_;
    tellErrors(parser_->wellFormed == 0);
}

void PlaceWatch::tellPending() {
    if (pendingCount_ > 0)
        observer_->placedAll(std::span<const NodePlace>(pending_, pendingCount_));
    pendingCount_ = 0;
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
    const xmlParserInput *in = parser_->input;
    noted.lead = in && in->cur && in->base && in->cur > in->base ? in->cur[-1] : 0;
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
    const xmlParserInput *in = parser->input;
    if (!element || element->name != localname || !in || parser->inputNr != 1 || !in->cur || !in->base)
        return;
    const TagStart tag = tagStart(*in);
    if (!tag.at)
        return;
    const long past = in->cur[0] == '/' ? 2 : in->cur[0] == '>' ? 1 : 0; // "/>" or ">"
    SourceSpan span;
    if (tag.oneLine) {
        span = {{in->line, in->col - static_cast<long>(in->cur - tag.at)}, {in->line, in->col + past}};
    } else {
        span.from = placeAt(*in, tag.at, in->cur);
        span.to = placeAt(*in, in->cur, in->cur);
        span.to.column += span.to.column > 0 ? past : 0;
    }
    if (span.from.column > 0 && (element->properties != nullptr || element->nsDef != nullptr))
        watch.placeAttributes(*in, tag.at, span.from, tag.oneLine, element);
    watch.tell(element, PlaceRole::StartTag, span);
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
        watch.tell(node, PlaceRole::StartTag, spanOf(*in, amp, in->cur, in->cur));
}

void PlaceWatch::characters(void *ctx, const xmlChar *text, int length) {
    auto *parser = static_cast<xmlParserCtxtPtr>(ctx);
    auto &watch = *static_cast<PlaceWatch *>(parser->_private);
    if (watch.characters_)
        watch.characters_(ctx, text, length);
    const xmlParserInput *in = parser->input;
    if (!in || !text || length <= 0)
        return;
    // A chunk that lies in the input was handed over before the parser moved past it; its
    // line is counted at its end. A copied chunk (text with characters beyond ASCII, a
    // reference) ends where the parser stands.
    const bool inBuffer = text >= in->base && text + length <= in->end;
    if (inBuffer && !mayHoldLineFeed(text, length))
        return;
    watch.placeNotable(*parser, text, length, inBuffer);
}

void PlaceWatch::placeNotable(const xmlParserCtxt &parser, const xmlChar *text, int length, bool inBuffer) {
    const xmlNode *element = parser.node;
    const xmlParserInput *in = parser.input;
    if (!element || parser.inputNr != 1 || !in->cur || !in->base)
        return;
    const Notable notable = notableIn(text, length);
    for (const auto &[offset, role] : {std::pair{notable.lineFeed, PlaceRole::LineFeed},
                                       std::pair{notable.outside, PlaceRole::OutsideLatin1}}) {
        // The first of each in an element's text; text after a child element is passed over.
        const xmlNode *&told = role == PlaceRole::LineFeed ? lineFeedTold_ : outsideTold_;
        if (offset < 0 || told == element)
            continue;
        told = element;
        const int size = characterSize(text + offset, length - offset);
        if (inBuffer) {
            const xmlChar *at = text + offset;
            tell(element, role, spanOf(*in, at, at + size, text + length));
        } else {
            placeCopied(*in, element, role, text, length, offset, size);
        }
    }
}

// The character at offset in a copied chunk: a reference stands for it, or it is written
// as the characters the chunk ends with, which end where the parser stands.
void PlaceWatch::placeCopied(const xmlParserInput &in, const xmlNode *element, PlaceRole role, const xmlChar *text,
                             int length, int offset, int size) {
    const xmlChar *reference = offset == 0 && size == length ? referenceStart(in) : nullptr;
    if (reference)
        return tell(element, role, spanOf(in, reference, in.cur, in.cur));
    const long after = charactersIn(text + offset + size, text + length);
    // Mostly the input holds the chunk's bytes as they are, on the parser's line, which one
    // comparison shows; else the characters are stepped back over.
    const auto written = static_cast<std::size_t>(length - offset);
    const xmlChar *from = in.cur - static_cast<std::ptrdiff_t>(written);
    const bool writtenAsIs = in.col > 0 && in.cur - in.base >= static_cast<std::ptrdiff_t>(written) &&
                             std::memcmp(from, text + offset, written) == 0 && !std::memchr(from, '\n', written);
    if (writtenAsIs || backOnLine(in, after + 1))
        return tell(element, role, {{in.line, in.col - after - 1}, {in.line, in.col - after}});
    const xmlChar *at = backCharacters(in, in.cur, after + 1);
    tell(element, role, spanOf(in, at, backCharacters(in, in.cur, after), in.cur));
}

} // namespace qvparse
