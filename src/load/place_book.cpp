// Answers for places from the offsets the parser's watch told and the document's bytes:
// start tags, attributes and references found by reading the document where they end.
#include "load/place_book.h"
#include "text/characters.h"

#include <libxml/entities.h>

#include <algorithm>
#include <array>
#include <bit>

namespace qvparse {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::uint32_t kLineFeed = '\n';
constexpr std::uint32_t kCarriageReturn = '\r';
// Compared with decoded numbers of character references; written text is compared by its lead byte
// instead. The two agree: U+00FF is 0xC3 0xBF in UTF-8, and U+0100 is the first character with
// lead byte 0xC4.
constexpr std::uint32_t kLastLatin1 = 0xFF;
// A UTF-8 lead byte from this one on starts a character beyond ISO-8859-1.
constexpr unsigned char kFirstLeadBeyondLatin1 = 0xC4;

// Characters are counted by skipping these 10xxxxxx bytes, so each UTF-8 sequence counts once, at
// its lead byte.
bool continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes that end a name in a start tag.
bool endsName(char c) { return blank(c) || c == '=' || c == '/' || c == '>'; }

// The bytes of the UTF-8 character a byte leads (a stray continuation byte counts one).
std::size_t utf8Size(unsigned char lead) {
    constexpr unsigned char kTwo = 0xC0, kThree = 0xE0, kFour = 0xF0;
    if (lead < kTwo)
        return 1;
    // So 0xC3 leads 2 bytes, 0xE2 leads 3 and 0xF0 leads 4.
    return lead < kThree ? 2 : lead < kFour ? 3 : 4;
}

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    // The bound comes first because substr throws for an offset past the end; at equal to the size
    // is allowed and matches only an empty prefix.
    return at <= text.size() && text.substr(at).starts_with(prefix);
}

// Folds ASCII letters only, whatever the locale. Sizes are compared first because this form of
// std::equal reads as many characters of b as a has.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
               return upper(x) == upper(y);
           });
}

// The encoding name the document's XML declaration gives, and the offset after its
// closing quote, where the parser starts converting; none without one.
struct Declared {
    std::string_view name;
    std::size_t after = 0;
};

// The offset is where the declaration should open: 0, or 3 after a UTF-8 byte order mark. The
// blank required after the opening keeps an instruction such as <?xml-stylesheet from being taken
// for the declaration.
std::optional<Declared> declaredEncoding(std::string_view doc, std::size_t at) {
    constexpr std::string_view kOpening = "<?xml", kEncoding = "encoding";
    const std::size_t afterOpening = at + kOpening.size();
    if (!startsWith(doc, at, kOpening) || afterOpening >= doc.size() || !blank(doc[afterOpening]))
        return std::nullopt;
    // Cut at the end only, so that offsets in decl are offsets in doc too. Without a "?>" the
    // whole document is searched.
    const std::string_view decl = doc.substr(0, doc.find("?>", at));
    std::size_t p = decl.find(kEncoding, at);
    if (p == std::string_view::npos)
        return std::nullopt;
    p += kEncoding.size();
    while (p < decl.size() && (blank(decl[p]) || decl[p] == '='))
        ++p;
    if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\''))
        return std::nullopt;
    // The closing quote must be the same character as the opening one.
    const std::size_t close = decl.find(decl[p], p + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    // For <?xml version="1.0" encoding="L1"?> the opening quote is at 29 and the closing one at
    // 32: the name is "L1" and after is 33.
    return Declared{decl.substr(p + 1, close - p - 1), close + 1};
}

// The characters of bytes 0x80 to 0xFF in a single-byte encoding the parser reads the
// document in; 0 where the encoding has none (the parser stops there).
using HighHalf = std::array<std::uint32_t, 128>;
constexpr unsigned char kFirstHigh = 0x80;

// Each byte is its own code point here, and the other tables start from this one. The index is the
// byte less 0x80, so entry 0 stands for byte 0x80.
constexpr HighHalf kLatin1 = [] {
    HighHalf half{};
    for (std::size_t i = 0; i < half.size(); ++i)
        half[i] = static_cast<std::uint32_t>(kFirstHigh + i);
    return half;
}();

constexpr HighHalf kWindows1252 = [] {
    constexpr std::array<std::uint32_t, 32> controls = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // Only bytes 0x80 to 0x9F differ from ISO-8859-1. The zeros among them overwrite its values,
    // so that convertSingleBytes stops at a byte without a character.
    HighHalf half = kLatin1;
    for (std::size_t i = 0; i < controls.size(); ++i)
        half[i] = controls[i];
    return half;
}();

constexpr HighHalf kLatin9 = [] {
    constexpr std::pair<unsigned char, std::uint32_t> changed[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161},
                                                                   {0xB4, 0x017D}, {0xB8, 0x017E}, {0xBC, 0x0152},
                                                                   {0xBD, 0x0153}, {0xBE, 0x0178}};
    // ISO-8859-1 with the eight listed bytes replaced; every other entry stays its own code point.
    HighHalf half = kLatin1;
    for (const auto &[byte, character] : changed)
        half[byte - kFirstHigh] = character;
    return half;
}();

// The names the parser's converters answer to for each (ASCII is ISO-8859-1's first half).
const HighHalf *singleByteEncoding(std::string_view name) {
    static constexpr std::pair<std::string_view, const HighHalf *> kNames[] = {
        {"ISO-8859-1", &kLatin1},    {"ISO_8859-1", &kLatin1}, {"ISO8859-1", &kLatin1},   {"ISO-LATIN-1", &kLatin1},
        {"ISO LATIN 1", &kLatin1},   {"LATIN1", &kLatin1},     {"L1", &kLatin1},          {"CP819", &kLatin1},
        {"IBM819", &kLatin1},        {"ISO-IR-100", &kLatin1}, {"CSISOLATIN1", &kLatin1}, {"US-ASCII", &kLatin1},
        {"ASCII", &kLatin1},         {"WINDOWS-1252", &kWindows1252}, {"CP1252", &kWindows1252},
        {"ISO-8859-15", &kLatin9},   {"ISO_8859-15", &kLatin9}, {"LATIN-9", &kLatin9},   {"LATIN9", &kLatin9}};
    for (const auto &[known, half] : kNames)
        if (sameName(known, name))
            return half;
    // Null makes ready() give up on the document, so a name belongs in the list only if its table
    // matches what the parser's converter produces byte for byte.
    return nullptr;
}

void convertSingleBytes(std::string_view bytes, const HighHalf &high, std::string &out) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const std::uint32_t character = byte < kFirstHigh ? byte : high[byte - kFirstHigh];
        // A zero from the table ends the conversion, while a NUL byte in the document is itself
        // character 0 and passes. What was converted so far stays in out, and an offset at or past
        // its end has no place.
        if (character == 0 && byte != 0)
            return;
        appendUtf8(out, character);
    }
}

// Up to the first unpaired surrogate, where the parser stops too.
void convertUtf16(std::string_view bytes, bool bigEndian, std::string &out) {
    // Reads two bytes without a check: the loop's condition and the test before the low surrogate
    // guarantee that both are there.
    const auto unit = [&](std::size_t at) {
        const auto a = static_cast<unsigned char>(bytes[at]);
        const auto b = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    constexpr std::uint32_t kHighFirst = 0xD800, kLowFirst = 0xDC00, kLowEnd = 0xE000;
    // An odd byte left at the end makes no unit and is dropped.
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        std::uint32_t c = unit(at);
        // A low surrogate with no high one before it.
        if (c >= kLowFirst && c < kLowEnd)
            return;
        if (c >= kHighFirst && c < kLowFirst) {
            // The low half needs the bytes at + 2 and at + 3.
            if (at + 3 >= bytes.size())
                return;
            const std::uint32_t low = unit(at + 2);
            if (low < kLowFirst || low >= kLowEnd)
                return;
            // For the units 0xD83D 0xDE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - kHighFirst) << 10) + (low - kLowFirst);
            // Passes the high half; the loop's own step then passes the low one.
            at += 2;
        }
        appendUtf8(out, c);
    }
}

// Takes what stands between "&#" and ";": "10" gives 10 and "x41" gives 4 * 16 + 1 = 65. An
// unreadable digit gives 0, which is neither a line feed nor beyond ISO-8859-1, so callers find
// nothing.
std::uint32_t referencedCharacter(std::string_view digits) {
    const bool hex = digits.starts_with('x');
    if (hex)
        digits.remove_prefix(1);
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
        // Testing the value before it is multiplied keeps the arithmetic within 32 bits, however
        // many digits follow: at most 0x10FFFF * 16 + 15.
        if (digit < 0 || value > 0x10FFFF)
            return 0;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// None of these five stands for a line feed or a character beyond ISO-8859-1, so notableInText
// passes them without asking the document for an entity.
bool predefinedEntity(std::string_view name) {
    return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

// Whether text holds what a role looks for: a line feed (a carriage return the parser
// makes one) or a character beyond ISO-8859-1.
bool holds(std::string_view text, PlaceRole role) {
    if (role == PlaceRole::LineFeed)
        return text.find_first_of("\r\n") != std::string_view::npos;
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= kFirstLeadBeyondLatin1; });
}

// The span of the first such character written as it is in [from, to): a CR LF pair is
// the one line feed the parser makes of it.
std::optional<ByteSpan> firstWritten(std::string_view s, std::size_t from, std::size_t to, PlaceRole role) {
    // Steps by bytes, not characters. That cannot report the middle of a character, since
    // continuation bytes are 0x80 to 0xBF, below the lead byte looked for.
    for (std::size_t p = from; p < to; ++p) {
        const auto c = static_cast<unsigned char>(s[p]);
        if (role == PlaceRole::LineFeed && (c == kLineFeed || c == kCarriageReturn))
            return ByteSpan{p, p + (c == kCarriageReturn && p + 1 < to && s[p + 1] == '\n' ? 2 : 1)};
        if (role == PlaceRole::OutsideLatin1 && c >= kFirstLeadBeyondLatin1)
            return ByteSpan{p, std::min(to, p + utf8Size(c))};
    }
    return std::nullopt;
}

} // namespace

// Keeps a copy of the document's bytes in the order they come. An exception may not leave a
// noexcept function, so a failed append is remembered in lost_, and ready() then refuses every
// place: offsets into a copy with a gap would point at the wrong text.
void PlaceBook::read(const char *bytes, std::size_t size) noexcept {
    try {
        read_.append(bytes, size);
    } catch (...) {
        lost_ = true;
    }
}

void PlaceBook::startTag(const xmlNode *element, std::size_t offset) noexcept {
    // The offset told is that of the tag's closing ">" or of the "/" before it, not the one after:
    // startTagOf checks the byte there.
    tell(element, Kind::TagEnd, offset);
    // A namespace declaration has no link back to its element in libxml2's tree, so the owner is
    // told here, for span() to find the tag it is written in.
    for (const xmlNs *ns = element->nsDef; ns; ns = ns->next)
        tell(ns, Kind::NamespaceOwner, reinterpret_cast<std::uintptr_t>(element));
}

// Beyond telling the tag as startTag does, keeps its offset and the bytes the parser had there.
// ready() needs both to find how the parser's offsets relate to source(); without them the book
// has no places.
void PlaceBook::firstStartTag(const xmlNode *element, std::size_t offset, std::string_view bytesThere) noexcept {
    firstTagOffset_ = offset;
    try {
        firstTagBytes_.assign(bytesThere);
    } catch (...) {
        lost_ = true;
    }
    startTag(element, offset);
}

void PlaceBook::endTag(const xmlNode *element, std::size_t offset) noexcept {
    // Unlike a start tag's, this offset is the one just after the closing ">"; elementSpan steps
    // back one byte to check it.
    tell(element, Kind::EndTagEnd, offset);
}

// The offset is the one just after the reference's ";", which referenceSpan steps back to.
void PlaceBook::reference(const xmlNode *node, std::size_t offset) noexcept { tell(node, Kind::Reference, offset); }

// A node copied from an entity's content is not written in the document where it stands. Its place
// is the reference that brought it in, which span() answers with for the copy, its attributes and
// its namespaces.
void PlaceBook::copiedAt(const xmlNode *copy, const xmlNode *reference) {
    tell(copy, Kind::CopiedAt, reinterpret_cast<std::uintptr_t>(reference));
}

// Gives the reference a copy was told with, or the node itself if it is no copy. It takes one
// step: the reference is not looked up in turn.
const xmlNode *PlaceBook::copiedFrom(const xmlNode *node) const {
    const auto copied = find(node, Kind::CopiedAt);
    return copied ? reinterpret_cast<const xmlNode *>(*copied) : node;
}

// An open-addressing table of the told, built when first asked and grown as more is told:
// a large document tells some ten thousand places, and sorting them cost more than the
// questions of a document refused for every one of its texts.
void PlaceBook::buildIndex() const {
    // Keeps at least half of the slots empty, so a probe for an absent key ends at an empty slot.
    // Growing clears the table and starts again from the first entry, since a new size moves every
    // key.
    if (2 * told_.size() > slots_.size()) {
        // The size must be a power of two for the mask below to wrap a probe round.
        slots_.assign(std::bit_ceil(2 * told_.size() + kFewestSlots), 0);
        indexed_ = 0;
    }
    const std::size_t mask = slots_.size() - 1;
    for (; indexed_ < told_.size(); ++indexed_) {
        const std::uintptr_t k = told_[indexed_].key;
        std::size_t at = slotOf(k) & mask;
        // Linear probing: goes on past slots of other keys until the key itself or an empty slot
        // turns up.
        while (slots_[at] != 0 && told_[slots_[at] - 1].key != k)
            at = (at + 1) & mask;
        if (slots_[at] == 0) // the first told of a key is the one found
            slots_[at] = static_cast<std::uint32_t>(indexed_ + 1);
    }
}

std::optional<std::uintptr_t> PlaceBook::find(const void *node, Kind kind) const {
    // Brings in what was told since the last question. This const method thus changes the index,
    // so two threads may not ask the same book at once without a lock.
    if (indexed_ != told_.size())
        buildIndex();
    // With nothing told there is no table, and the mask below would wrap to the largest value.
    if (slots_.empty())
        return std::nullopt;
    const std::uintptr_t k = key(node, kind);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = slotOf(k) & mask; slots_[at] != 0; at = (at + 1) & mask)
        if (told_[slots_[at] - 1].key == k)
            return told_[slots_[at] - 1].value;
    return std::nullopt;
}

// The parser converts a document that is not UTF-8 from where it learns its encoding (the
// start, for UTF-16; after the declaration's encoding name otherwise) and counts its
// offsets in what it converted. Which offset of source() the parser's first start tag
// ends at is checked by its bytes: a parser counting otherwise leaves the book unusable,
// its places unknown, rather than wrong.
bool PlaceBook::ready() const {
    // The work is done once and its outcome kept, failure included. All bytes and the first start
    // tag must therefore be told before the first question: what comes later is neither converted
    // nor counted in the line starts.
    if (prepared_)
        return usable_;
    prepared_ = true;
    if (lost_)
        return false;
    const std::string_view doc = read_;
    const auto starts = [&](std::string_view prefix) { return doc.starts_with(prefix); };
    using namespace std::string_view_literals;
    std::size_t bom = 0;
    // The literals are string views because of their NUL bytes: a plain C string would end at the
    // first. They match "<?" in either byte order without a mark, or the mark itself.
    if (starts("\x3C\x00\x3F\x00"sv) || starts("\xFF\xFE"sv) || starts("\x00\x3C\x00\x3F"sv) || starts("\xFE\xFF"sv)) {
        const bool big = doc[0] == '\0' || starts("\xFE\xFF"sv);
        encoding_ = big ? Encoding::Utf16BE : Encoding::Utf16LE;
        // The mark is left out of the converted text, and switchedAt_ keeps the file offset where
        // that text begins, for fileOffset().
        bom = starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv) ? 2 : 0;
        convertUtf16(doc.substr(bom), big, converted_);
        switchedAt_ = bom;
    } else if (const auto declared = declaredEncoding(doc, starts(kByteOrderMark) ? kByteOrderMark.size() : 0);
               declared && !sameName(declared->name, "UTF-8") && !sameName(declared->name, "UTF8") &&
               !sameName(declared->name, "UTF-16") && !sameName(declared->name, "UTF16")) {
        // Reached only for a declaration legible as single bytes and naming something other than
        // UTF-8 or UTF-16. Under those names the bytes are used as they stand.
        const HighHalf *high = singleByteEncoding(declared->name);
        if (!high)
            return false; // converted by a converter not read here: no places
        encoding_ = Encoding::SingleBytes;
        switchedAt_ = declared->after;
        // The part before the switch is copied unconverted, so below switchedAt_ an offset means
        // the same in the file and in source().
        converted_.assign(doc.substr(0, switchedAt_));
        convertSingleBytes(doc.substr(switchedAt_), *high, converted_);
    }
    // The parser's offsets after a conversion start counting where it started; a parser
    // counting from the file's start is met by the other shifts.
    std::array<std::ptrdiff_t, 3> shifts = {0, 0, 0};
    if (encoding_ == Encoding::SingleBytes)
        shifts = {static_cast<std::ptrdiff_t>(switchedAt_), 0, 0};
    else if (encoding_ != Encoding::Utf8)
        shifts = {0, -static_cast<std::ptrdiff_t>(bom), 0};
    // Chosen here rather than through source(), which would call ready() again, find usable_ still
    // false and give an empty view.
    const std::string_view text = encoding_ == Encoding::Utf8 ? std::string_view(read_) : std::string_view(converted_);
    const auto tiedBy = [&](std::ptrdiff_t shift) {
        const auto at = static_cast<std::ptrdiff_t>(firstTagOffset_) + shift;
        // Empty bytes would match at any offset and prove nothing, so they tie no shift.
        return !firstTagBytes_.empty() && at >= 0 && startsWith(text, static_cast<std::size_t>(at), firstTagBytes_);
    };
    // The first shift that fits wins, so their order is one of preference; the repeated zeros only
    // fill the array.
    const auto tied = std::find_if(shifts.begin(), shifts.end(), tiedBy);
    if (tied == shifts.end())
        return false;
    shift_ = *tied;
    lineStarts_.push_back(0);
    for (std::size_t p = text.find('\n'); p != std::string_view::npos; p = text.find('\n', p + 1))
        lineStarts_.push_back(p + 1);
    markCharacters(text);
    usable_ = true;
    return true;
}

// What every ByteSpan counts in: the file's bytes if they were taken as UTF-8, otherwise the
// converted text. The view points into the book's own string and lasts no longer than that does.
std::string_view PlaceBook::source() const {
    if (!ready())
        return {};
    return encoding_ == Encoding::Utf8 ? std::string_view(read_) : std::string_view(converted_);
}

std::optional<std::size_t> PlaceBook::sourceOffset(std::uintptr_t parserOffset) const {
    // Signed, so that a negative shift on a small offset gives a negative number to refuse rather
    // than a huge one.
    const auto at = static_cast<std::ptrdiff_t>(parserOffset) + shift_;
    // The end itself is refused too, so callers may read the byte at the offset they get without
    // another check.
    if (at < 0 || static_cast<std::size_t>(at) >= source().size())
        return std::nullopt;
    return static_cast<std::size_t>(at);
}

SourcePlace PlaceBook::placeAt(std::size_t offset) const {
    if (!ready())
        return {};
    const std::string_view text = source();
    offset = std::min(offset, text.size());
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    const auto line = static_cast<long>(after - lineStarts_.begin());
    // upper_bound gives the first line start beyond the offset, so the one before it opens the
    // line. There is always one, as the first start is 0.
    std::size_t start = *(after - 1);
    if (start == 0 && text.starts_with(kByteOrderMark) && offset >= kByteOrderMark.size())
        start = kByteOrderMark.size(); // no character of the first line
    return {line, static_cast<long>(charactersBefore(text, offset) - charactersBefore(text, start)) + 1};
}

void PlaceBook::markCharacters(std::string_view text) const {
    characterMarks_.reserve(text.size() / kCharacterMarkBytes + 1);
    std::size_t characters = 0;
    for (std::size_t p = 0; p < text.size(); ++p) {
        // The mark is set before its byte is counted: mark k holds the characters that begin
        // before byte k * kCharacterMarkBytes.
        if (p % kCharacterMarkBytes == 0)
            characterMarks_.push_back(characters);
        characters += !continuation(text[p]);
    }
}

// From the mark at or before offset: a column costs the same on a line of a million bytes.
std::size_t PlaceBook::charactersBefore(std::string_view text, std::size_t offset) const {
    if (characterMarks_.empty())
        return 0;
    // An offset at the very end may fall on a multiple that has no mark; the last mark then
    // serves, and the loop walks the rest.
    const std::size_t mark = std::min(offset / kCharacterMarkBytes, characterMarks_.size() - 1);
    std::size_t characters = characterMarks_[mark];
    for (std::size_t p = mark * kCharacterMarkBytes; p < offset; ++p)
        characters += !continuation(text[p]);
    return characters;
}

std::optional<ByteSpan> PlaceBook::startTagOf(const xmlNode *element) const {
    const auto told = find(element, Kind::TagEnd);
    const auto end = told ? sourceOffset(*told) : std::nullopt;
    if (!end)
        return std::nullopt;
    const std::string_view text = source();
    // An attribute value holds no "<": the last one before the end opens the tag.
    const std::size_t open = text.rfind('<', *end);
    // Any other byte at the offset means it does not end a tag, and no place is given rather than
    // a wrong one.
    if (open == std::string_view::npos || (text[*end] != '>' && text[*end] != '/'))
        return std::nullopt;
    // For <a/> at the start of the text the offset told is 2, the "/", and the span is {0, 4}.
    return ByteSpan{open, std::min(text.size(), *end + (text[*end] == '/' ? 2 : 1))};
}

std::optional<ByteSpan> PlaceBook::elementSpan(const xmlNode *element, PlaceRole role) const {
    const auto tag = startTagOf(element);
    if (!tag || role == PlaceRole::StartTag)
        return tag;
    const std::string_view text = source();
    // An empty-element tag has no end tag to look for: its text is the empty span just before
    // "/>", and the whole element is the tag.
    if (text[tag->to - 1] == '>' && text[tag->to - 2] == '/')
        return role == PlaceRole::Text ? ByteSpan{tag->to - 2, tag->to - 2} : *tag;
    const auto told = find(element, Kind::EndTagEnd);
    const auto end = told ? sourceOffset(*told - 1) : std::nullopt;
    if (!end || text[*end] != '>')
        return std::nullopt;
    const std::size_t open = text.rfind('<', *end);
    // An opening "<" before the end of the start tag cannot belong to an end tag of this element.
    if (open == std::string_view::npos || open < tag->to)
        return std::nullopt;
    // In <a>hi</a> the start tag is {0, 3} and the end tag opens at 5, so the text is {3, 5} and
    // the element {0, 9}.
    return role == PlaceRole::Text ? ByteSpan{tag->to, open} : ByteSpan{tag->from, *end + 1};
}

// Reads the start tag's attributes as written: each name, "=", a quoted value.
std::optional<ByteSpan> PlaceBook::attributeSpan(const xmlNode *element, std::string_view qname,
                                                 PlaceRole role) const {
    const auto tag = startTagOf(element);
    if (!tag)
        return std::nullopt;
    const std::string_view text = source().substr(0, tag->to);
    // Passes the "<" and the element's name, so that the loop starts at the blanks before the
    // first attribute.
    std::size_t p = tag->from + 1;
    while (p < text.size() && !endsName(text[p]))
        ++p;
    while (p < text.size()) {
        while (p < text.size() && blank(text[p]))
            ++p;
        const std::size_t name = p;
        while (p < text.size() && !endsName(text[p]))
            ++p;
        // No name is left: the tag's end is reached. An attribute the document type supplied by
        // default ends here, since it is not written in the tag.
        if (p == name)
            return std::nullopt;
        const std::string_view written = text.substr(name, p - name);
        while (p < text.size() && (blank(text[p]) || text[p] == '='))
            ++p;
        if (p == text.size() || (text[p] != '"' && text[p] != '\''))
            return std::nullopt;
        // Jumps to the matching quote, as a value may hold blanks, "=", ">" or the other kind of
        // quote.
        const std::size_t close = text.find(text[p], p + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        if (written == qname)
            return role == PlaceRole::Value ? ByteSpan{p + 1, close} : ByteSpan{name, close + 1};
        p = close + 1;
    }
    return std::nullopt;
}

std::optional<ByteSpan> PlaceBook::referenceSpan(const xmlNode *node) const {
    const auto told = find(node, Kind::Reference);
    // The test for zero keeps the step back to the ";" from wrapping.
    const auto last = told && *told > 0 ? sourceOffset(*told - 1) : std::nullopt;
    if (!last || source()[*last] != ';')
        return std::nullopt;
    const std::size_t amp = source().rfind('&', *last);
    if (amp == std::string_view::npos)
        return std::nullopt;
    // In "x&e;" the offset told is 4, so the ";" is at 3, the "&" at 1 and the span {1, 4}.
    return ByteSpan{amp, *last + 1};
}

// The element's own text up to its first child element, read as written: comments and
// instructions passed over, CDATA sections read, references resolved.
std::optional<ByteSpan> PlaceBook::notableInText(const xmlNode *element, PlaceRole role) const {
    const auto content = elementSpan(element, PlaceRole::Text);
    if (!content)
        return std::nullopt;
    const std::string_view s = source();
    std::size_t p = content->from;
    while (p < content->to) {
        // Plain text is searched up to the next markup or reference before that is looked at, so
        // the first match in document order is the one returned.
        std::size_t plainEnd = p;
        while (plainEnd < content->to && s[plainEnd] != '<' && s[plainEnd] != '&')
            ++plainEnd;
        if (const auto found = firstWritten(s, p, plainEnd, role))
            return found;
        p = plainEnd;
        if (p >= content->to)
            break;
        if (s[p] == '&') {
            const std::size_t semicolon = s.find(';', p);
            if (semicolon == std::string_view::npos || semicolon >= content->to)
                return std::nullopt;
            const ByteSpan reference{p, semicolon + 1};
            const std::string_view name = s.substr(p + 1, semicolon - p - 1);
            if (name.starts_with('#')) {
                const std::uint32_t c = referencedCharacter(name.substr(1));
                // Only a reference to the line feed itself counts, so &#13; does not: the parser
                // turns a carriage return into a line feed only where it is written directly. For
                // the other role &#x100; counts, as 256 is above 255.
                if (role == PlaceRole::LineFeed ? c == kLineFeed : c > kLastLatin1)
                    return reference;
            } else if (!predefinedEntity(name) && element->doc) {
                // libxml2 wants a NUL-terminated name, which a view into the text is not.
                const std::string entityName(name);
                const xmlEntity *entity = xmlGetDocEntity(element->doc, reinterpret_cast<const xmlChar *>(entityName.c_str()));
                // The place is the whole reference, not a spot in the entity's text, which stands
                // elsewhere in the document or outside it.
                if (entity && entity->content &&
                    holds(reinterpret_cast<const char *>(entity->content), role))
                    return reference;
            }
            p = semicolon + 1;
        } else if (startsWith(s, p, "<!--")) {
            const std::size_t end = s.find("-->", p + 4);
            p = end == std::string_view::npos ? content->to : end + 3;
        } else if (startsWith(s, p, "<![CDATA[")) {
            // An "&" or "<" in a CDATA section is plain text, so the section is searched whole. If
            // no end is found, min stops it at the content's end.
            const std::size_t end = std::min(s.find("]]>", p + 9), content->to);
            if (const auto found = firstWritten(s, p + 9, end, role))
                return found;
            p = end + 3;
        } else if (startsWith(s, p, "<?")) {
            const std::size_t end = s.find("?>", p + 2);
            p = end == std::string_view::npos ? content->to : end + 2;
        } else {
            break; // a child element: what follows it is not looked at
        }
    }
    return std::nullopt;
}

std::optional<ByteSpan> PlaceBook::span(const void *node, PlaceRole role) const {
    // Later steps rely on this check, as source() gives an empty view when the book is not ready.
    if (!node || !ready())
        return std::nullopt;
    // Every node libxml2 hands out keeps its type at the same offset, a namespace's too.
    const auto type = static_cast<const xmlNode *>(node)->type;
    const xmlNode *element = nullptr;
    std::string qname;
    if (type == XML_NAMESPACE_DECL) {
        const auto *ns = static_cast<const xmlNs *>(node);
        const auto owner = find(ns, Kind::NamespaceOwner);
        if (!owner || (role != PlaceRole::Namespace && role != PlaceRole::Attribute && role != PlaceRole::Value))
            return std::nullopt;
        element = reinterpret_cast<const xmlNode *>(*owner);
        // Spelled as in the tag, "xmlns:p" or "xmlns" for the default namespace, because
        // attributeSpan compares whole written names.
        qname = ns->prefix ? "xmlns:" + std::string(reinterpret_cast<const char *>(ns->prefix)) : "xmlns";
    } else if (type == XML_ATTRIBUTE_NODE) {
        const auto *a = static_cast<const xmlAttr *>(node);
        if (role != PlaceRole::Attribute && role != PlaceRole::Value)
            return std::nullopt;
        element = a->parent;
        // The prefix is put back because libxml2 keeps the local name apart from it, while the tag
        // has "p:name".
        if (a->ns && a->ns->prefix)
            qname = std::string(reinterpret_cast<const char *>(a->ns->prefix)) + ":";
        qname += reinterpret_cast<const char *>(a->name);
    }
    // For an attribute or a namespace the question goes to its element, since copies are told by
    // element. It must come before the tag is read: a copy gets the reference's span whatever the
    // role.
    const void *asked = element ? static_cast<const void *>(element) : node;
    if (const auto copied = find(asked, Kind::CopiedAt))
        return referenceSpan(reinterpret_cast<const xmlNode *>(*copied));
    if (element)
        return attributeSpan(element, qname, role == PlaceRole::Value ? PlaceRole::Value : PlaceRole::Attribute);
    // A reference kept as a node has neither tag nor content of its own, so only the role for
    // where it starts is answered.
    if (type == XML_ENTITY_REF_NODE)
        return role == PlaceRole::StartTag ? referenceSpan(static_cast<const xmlNode *>(node)) : std::nullopt;
    if (type != XML_ELEMENT_NODE)
        return std::nullopt;
    switch (role) {
    case PlaceRole::StartTag:
    case PlaceRole::Text:
    case PlaceRole::Element:
        return elementSpan(static_cast<const xmlNode *>(node), role);
    case PlaceRole::LineFeed:
    case PlaceRole::OutsideLatin1:
        return notableInText(static_cast<const xmlNode *>(node), role);
    // These roles need the attribute or namespace node itself; asked of an element they have no
    // place.
    case PlaceRole::Attribute:
    case PlaceRole::Namespace:
    case PlaceRole::Value:
        break;
    }
    return std::nullopt;
}

SourceSpan PlaceBook::place(const void *node, PlaceRole role) const {
    // An unknown place comes back as a default SourceSpan, so callers need no separate check for
    // an unusable book.
    const auto found = span(node, role);
    return found ? placeOf(*found) : SourceSpan{};
}

// Gives the references in document order, as spans of source(), character references included.
// Those in comments and CDATA sections are left out, because an "&" there refers to nothing.
std::vector<ByteSpan> PlaceBook::referencesIn(ByteSpan within) const {
    std::vector<ByteSpan> found;
    // Cut at the end only, so that offsets stay those of source(). A reference whose ";" lies
    // beyond the range is not reported.
    const std::string_view s = source().substr(0, std::min(within.to, source().size()));
    for (std::size_t p = within.from; p < s.size();) {
        const std::size_t next = s.find_first_of("<&", p);
        if (next == std::string_view::npos)
            break;
        p = next;
        if (s[p] == '&') {
            const std::size_t semicolon = s.find(';', p);
            if (semicolon == std::string_view::npos)
                break;
            found.push_back({p, semicolon + 1});
            p = semicolon + 1;
        } else if (startsWith(s, p, "<!--") || startsWith(s, p, "<![CDATA[")) {
            // The third byte tells the two apart: "-" in a comment's opening, "[" in a CDATA
            // section's.
            const bool comment = s[p + 2] == '-';
            const std::size_t end = s.find(comment ? "-->" : "]]>", p);
            p = end == std::string_view::npos ? s.size() : end + 3;
        } else {
            // Only the "<" of other markup is passed, so references in a tag's attribute values
            // are found as well.
            ++p;
        }
    }
    return found;
}

// Leads back from source() to the bytes of the file by walking the converted characters up to the
// offset. The end of the text is accepted, so the end of a span can be asked for too.
std::optional<std::size_t> PlaceBook::fileOffset(std::size_t offset) const {
    if (!ready() || offset > source().size())
        return std::nullopt;
    if (encoding_ == Encoding::Utf8)
        return offset;
    const std::string_view text = source();
    // Before the switch the file and source() agree, and the loop below does not run. From there
    // on the count starts at the switch, which for UTF-16 is just after any byte order mark.
    std::size_t file = offset < switchedAt_ && encoding_ == Encoding::SingleBytes ? offset : switchedAt_;
    const std::size_t from = encoding_ == Encoding::SingleBytes ? switchedAt_ : 0;
    for (std::size_t p = from; p < offset; p += utf8Size(static_cast<unsigned char>(text[p]))) {
        const std::size_t size = utf8Size(static_cast<unsigned char>(text[p]));
        switch (encoding_) {
        case Encoding::SingleBytes:
            // However many bytes the character takes in UTF-8, it came from one byte.
            ++file;
            break;
        case Encoding::Utf16LE:
        case Encoding::Utf16BE:
            // Four bytes of UTF-8 mean a character beyond U+FFFF, a surrogate pair of 4 bytes in
            // the file; any other took one unit of 2. After a mark and "é", source offset 2 is
            // file offset 2 + 2 = 4.
            file += size == 4 ? 4 : 2;
            break;
        case Encoding::Utf8:
            break;
        }
    }
    return file;
}

} // namespace qvparse
