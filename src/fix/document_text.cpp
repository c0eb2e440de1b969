// Decodes the few encodings a document is rewritten in, indexes its lines as the loader
// counts them (line feeds; columns in characters) and writes edits back in the same form.
#include "fix/document_text.h"
#include "text/characters.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace qvparse::fix {

namespace {

// In the "\xEF\xBB\xBF" style each escape is one byte. These marks are matched only at offset 0
// and take part in choosing how the document is decoded.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";
constexpr std::size_t kDeclarationSearch = 256; // an XML declaration stands at the very start
constexpr std::uint32_t kLatin1Last = 0xFF, kAsciiLast = 0x7F;
constexpr std::uint32_t kSurrogateFirst = 0xD800, kLowSurrogateFirst = 0xDC00, kSurrogateLast = 0xDFFF;

// True for the second and later bytes of a UTF-8 character, 10xxxxxx. Offsets count bytes and
// columns count characters, so skipping or not counting these bytes turns one into the other.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code points of well-formed UTF-8; nullopt at the first byte that is not.
std::optional<std::vector<std::uint32_t>> codePoints(std::string_view text) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the character's length; 0 marks a byte from 0x80 to 0xBF, which can
        // only continue a character and so cannot start one.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size())
            return std::nullopt;
        // The shifted mask strips the length bits from the lead byte, and each further byte adds
        // six bits. E2 82 AC has length 3: 0xE2 & 0x0F is 2, then 0x82, then 0x20AC.
        std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if (!continuation(text[i + k]))
                return std::nullopt;
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

// Turns UTF-16 without its mark into UTF-8. An odd byte count or an unpaired surrogate gives
// nullopt, so a document is either decoded whole or refused.
std::optional<std::string> fromUtf16(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t c = unit(i);
        if (c >= kSurrogateFirst && c <= kSurrogateLast) {
            // A pair must open with a high surrogate and have two more bytes after it; the length
            // test also keeps unit(i + 2) inside the input.
            if (c >= kLowSurrogateFirst || i + 3 >= bytes.size())
                return std::nullopt;
            const std::uint32_t low = unit(i + 2);
            if (low < kLowSurrogateFirst || low > kSurrogateLast)
                return std::nullopt;
            // Each half carries ten bits above 0x10000. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra step of two then passes over the low half.
            c = 0x10000 + ((c - kSurrogateFirst) << 10) + (low - kLowSurrogateFirst);
            i += 2;
        }
        appendUtf8(out, c);
    }
    return out;
}

// The reverse of fromUtf16, again without a mark; encoded() puts that in front.
std::string toUtf16(const std::vector<std::uint32_t> &characters, bool bigEndian) {
    std::string out;
    const auto put = [&](std::uint32_t u) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    for (std::uint32_t c : characters) {
        if (c < 0x10000) {
            put(c);
        } else {
            // 0x1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower
            // ten, 0x200, give DE00.
            put(kSurrogateFirst + ((c - 0x10000) >> 10));
            put(kLowSurrogateFirst + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 0x7F may have.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The encoding an ASCII-compatible document's declaration names, lower case; "" when none.
std::string declaredEncoding(std::string_view text) {
    if (!text.starts_with("<?xml"))
        return "";
    // When no "?>" is found, find returns npos and the search stops at kDeclarationSearch, so the
    // rest of the document is not scanned.
    const std::string_view head = text.substr(0, std::min(text.find("?>"), kDeclarationSearch));
    const std::size_t at = head.find("encoding");
    if (at == std::string_view::npos)
        return "";
    const std::size_t quote = head.find_first_of("\"'", at);
    if (quote == std::string_view::npos)
        return "";
    // The closing quote must be of the same kind as the opening one, since XML accepts either.
    const std::size_t end = head.find(head[quote], quote + 1);
    if (end == std::string_view::npos)
        return "";
    return lower(head.substr(quote + 1, end - quote - 1));
}

// Expects a name already in lower case. An empty name means nothing was declared, for which XML's
// default is UTF-8; a name not listed here gives nullopt, and of() then refuses the document.
std::optional<Encoding> namedEncoding(const std::string &name) {
    static constexpr std::array<std::string_view, 6> kLatin1 = {"iso-8859-1", "iso_8859-1", "iso8859-1",
                                                                "latin1",     "latin-1",    "iso-latin-1"};
    if (name.empty() || name == "utf-8" || name == "utf8")
        return Encoding::Utf8;
    if (std::find(kLatin1.begin(), kLatin1.end(), name) != kLatin1.end())
        return Encoding::Latin1;
    if (name == "us-ascii" || name == "ascii")
        return Encoding::Ascii;
    return std::nullopt;
}

} // namespace

DocumentText::DocumentText(std::string bytes, std::string converted, Encoding encoding, std::size_t mark)
    : bytes_(std::move(bytes)), converted_(std::move(converted)), encoding_(encoding), markLength_(mark) {
    const std::string &all = text();
    // A UTF-8 document's mark stays in its text, as the parser reads it, but is no
    // character of the first line.
    lineStarts_.push_back(encoding_ == Encoding::Utf8 ? markLength_ : 0);
    // Each line feed opens a line at the next byte: "a\nb" has starts 0 and 2. A text that ends in
    // a line feed therefore has one more, empty, line.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == '\n')
            lineStarts_.push_back(i + 1);
}

// Tries UTF-16 first, by mark and then by shape, because the declaration can only be searched as
// bytes in an ASCII-compatible document. The view b looks into bytes, so everything needed from it
// is taken before bytes is moved.
std::optional<DocumentText> DocumentText::of(std::string bytes) {
    const std::string_view b = bytes;
    if (b.starts_with(kUtf16LEMark) || b.starts_with(kUtf16BEMark)) {
        const bool big = b.starts_with(kUtf16BEMark);
        auto text = fromUtf16(b.substr(2), big);
        if (!text)
            return std::nullopt;
        return DocumentText(std::move(bytes), std::move(*text), big ? Encoding::Utf16BE : Encoding::Utf16LE, 2);
    }
    // UTF-16 without a mark shows itself by "<?" with zero bytes between; a leading zero means
    // big-endian. The explicit length 4 is needed because a plain literal would end at its first
    // NUL.
    if (b.starts_with(std::string_view("<\0?\0", 4)) || b.starts_with(std::string_view("\0<\0?", 4))) {
        const bool big = b[0] == '\0';
        auto text = fromUtf16(b, big);
        if (!text)
            return std::nullopt;
        return DocumentText(std::move(bytes), std::move(*text), big ? Encoding::Utf16BE : Encoding::Utf16LE, 0);
    }
    const std::size_t mark = b.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
    // The mark is skipped so that declaredEncoding finds "<?xml" at the very start. A UTF-8 mark
    // beside a declaration of another encoding is a contradiction and is refused.
    const auto encoding = namedEncoding(declaredEncoding(b.substr(mark)));
    if (!encoding || (mark > 0 && *encoding != Encoding::Utf8))
        return std::nullopt;
    if (*encoding == Encoding::Utf8)
        return DocumentText(std::move(bytes), "", Encoding::Utf8, mark);
    std::string text;
    // A Latin-1 byte's value is its code point, so E9 becomes the two bytes C3 A9. ASCII goes the
    // same way once bytes above 0x7F are refused.
    for (const char c : b) {
        const auto byte = static_cast<unsigned char>(c);
        if (*encoding == Encoding::Ascii && byte > kAsciiLast)
            return std::nullopt;
        appendUtf8(text, byte);
    }
    return DocumentText(std::move(bytes), std::move(text), *encoding, 0);
}

// Lines and columns count from 1. The column just past a line's last character is accepted, so a
// span can end there: in "ab\n" column 3 is offset 2, while column 4 gives nullopt.
std::optional<std::size_t> DocumentText::offsetOf(SourcePlace place) const {
    if (place.line < 1 || place.column < 1 || static_cast<std::size_t>(place.line) > lineStarts_.size())
        return std::nullopt;
    std::size_t at = lineStarts_[static_cast<std::size_t>(place.line) - 1];
    for (long column = 1; column < place.column; ++column) {
        if (at >= text().size() || text()[at] == '\n')
            return std::nullopt;
        ++at;
        while (at < text().size() && continuation(text()[at]))
            ++at;
    }
    return at;
}

// An empty span is valid and marks a point of insertion.
std::optional<TextSpan> DocumentText::spanOf(SourceSpan span) const {
    const auto from = offsetOf(span.from), to = offsetOf(span.to);
    if (!from || !to || *to < *from)
        return std::nullopt;
    return TextSpan{*from, *to};
}

SourcePlace DocumentText::placeOf(std::size_t offset) const {
    offset = std::clamp(offset, lineStarts_.front(), text().size());
    const auto line = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) - 1;
    const std::string_view before = std::string_view(text()).substr(*line, offset - *line);
    const long characters = static_cast<long>(std::count_if(before.begin(), before.end(), [](char c) { return !continuation(c); }));
    return {static_cast<long>(line - lineStarts_.begin()) + 1, characters + 1};
}

// Edits must be in ascending order without overlap. They may touch, as 2 to 5 and 5 to 7 do, and
// insertions at the same point are written in list order.
bool separate(const std::vector<TextEdit> &edits) {
    for (std::size_t i = 0; i < edits.size(); ++i) {
        if (edits[i].at.to < edits[i].at.from)
            return false;
        if (i > 0 && edits[i].at.from < edits[i - 1].at.to)
            return false;
    }
    return true;
}

// Requires edits that passed separate() and end within the text; otherwise e.at.from - at would
// wrap around.
std::string DocumentText::edited(const std::vector<TextEdit> &edits) const {
    std::string out;
    std::size_t at = 0;
    for (const TextEdit &e : edits) {
        out.append(text(), at, e.at.from - at);
        out += e.text;
        at = e.at.to;
    }
    out.append(text(), at, std::string::npos);
    return out;
}

std::optional<std::string> DocumentText::encoded(std::string_view text) const {
    if (encoding_ == Encoding::Utf8)
        return std::string(text);
    const auto characters = codePoints(text);
    if (!characters)
        return std::nullopt;
    // Puts back the original mark, two bytes or none.
    if (encoding_ == Encoding::Utf16LE || encoding_ == Encoding::Utf16BE)
        return bytes_.substr(0, markLength_) + toUtf16(*characters, encoding_ == Encoding::Utf16BE);
    const std::uint32_t last = encoding_ == Encoding::Ascii ? kAsciiLast : kLatin1Last;
    std::string out;
    for (std::uint32_t c : *characters) {
        // A character the encoding cannot hold refuses the whole result; nothing is replaced or
        // dropped.
        if (c > last)
            return std::nullopt;
        out += static_cast<char>(c);
    }
    return out;
}

std::optional<std::string> DocumentText::bytesEdited(const std::vector<TextEdit> &edits) const {
    // In separate edits the last one has the furthest end, so testing it alone bounds them all.
    if (!separate(edits) || (!edits.empty() && edits.back().at.to > text().size()))
        return std::nullopt;
    return encoded(edited(edits));
}

} // namespace qvparse::fix
