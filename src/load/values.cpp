// Text and number checks shared by every section reader: presence, length, line feeds,
// ISO-8859-1 conversion and number parsing. A refused text never touches its field.
#include "load/values.h"

#include <libxml/encoding.h>

#include <bit>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "qvparseXML.h"
#include "text/bounded.h"
#include "text/words.h"

namespace qvparse {

namespace {

constexpr std::uint64_t kHighBits = everyByte<std::uint64_t>(0x80);

// The ASCII bytes of text from position from on, one at a time.
std::size_t asciiBytes(std::string_view text, std::size_t from) {
    while (from < text.size() && static_cast<unsigned char>(text[from]) < 0x80)
        ++from;
    return from;
}

// Every display text of a load passes here, so it reads eight bytes a step: the scan was
// the largest cost of the loader's own beside libxml2's. The length of the text's leading
// ASCII run, which needs no conversion. Read little-endian, a word's first high byte is
// its lowest; the last word of a text may overlap words already read, which were ASCII.
std::size_t asciiPrefix(std::string_view text) {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    std::size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; n + kWord <= text.size(); n += kWord)
            if (const std::uint64_t high = wordAt<std::uint64_t>(text.data() + n) & kHighBits)
                return n + static_cast<std::size_t>(std::countr_zero(high)) / CHAR_BIT;
        if (n < text.size() && text.size() >= kWord) {
            const std::size_t last = text.size() - kWord;
            const std::uint64_t high = wordAt<std::uint64_t>(text.data() + last) & kHighBits;
            return high ? last + static_cast<std::size_t>(std::countr_zero(high)) / CHAR_BIT : text.size();
        }
    }
    return asciiBytes(text, n);
}

// "0x" or "0X" anywhere in text.
bool hasHexMark(const char *text) {
    for (const char *p = text; *p; ++p)
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
            return true;
    return false;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Skips the first two characters, whatever they are; wraps in 32 bits.
std::uint32_t parseHex(const char *text, std::uint32_t *value) {
    std::uint32_t v = 0;
    for (const char *p = text + 2; *p; ++p) {
        const int d = hexDigit(*p);
        if (d < 0) {
            *value = v;
            return EVTCUS_ERR_NUM_FORMAT;
        }
        v = v * 16u + static_cast<std::uint32_t>(d);
    }
    *value = v;
    return EVTCUS_OK;
}

// The value of a text that is "0" or up to nine digits without a leading zero: every such
// text reads and prints back as itself, which is most codes and IDs. Nothing for any other.
std::optional<std::uint32_t> plainDecimal(const char *text) {
    constexpr std::size_t kSafeDigits = 9; // below INT32_MAX whatever the digits
    if (text[0] == '0')
        return text[1] == '\0' ? std::optional<std::uint32_t>(0) : std::nullopt;
    std::uint32_t v = 0;
    std::size_t n = 0;
    for (; text[n] >= '0' && text[n] <= '9'; ++n) {
        if (n == kSafeDigits)
            return std::nullopt;
        v = v * 10u + static_cast<std::uint32_t>(text[n] - '0');
    }
    if (n == 0 || text[n] != '\0')
        return std::nullopt;
    return v;
}

// Signed 32-bit decimal, saturating like a 32-bit atol, and accepted only when printing
// the value back gives the text exactly (no sign, no leading zero, no spaces).
std::uint32_t parseDecimal(const char *text, std::uint32_t *value) {
    if (const std::optional<std::uint32_t> plain = plainDecimal(text)) {
        *value = *plain;
        return EVTCUS_OK;
    }
    long long wide = std::strtoll(text, nullptr, 10);
    if (wide > INT32_MAX)
        wide = INT32_MAX;
    if (wide < INT32_MIN)
        wide = INT32_MIN;
    const auto narrow = static_cast<std::int32_t>(wide);
    *value = static_cast<std::uint32_t>(narrow);
    // to_chars prints exactly as "%d" does, without the cost of a formatted print for
    // every code and event ID of a load.
    char printed[16];
    const std::to_chars_result end = std::to_chars(printed, printed + sizeof printed, narrow);
    return std::string_view(printed, static_cast<std::size_t>(end.ptr - printed)) == text ? EVTCUS_OK
                                                                                           : EVTCUS_ERR_NUM_FORMAT;
}

// The checks take a text whose length is known: storeCusText measures each text once for
// all of them.
std::uint32_t checkLength(Diag &diag, std::string_view text, std::uint16_t fieldSize) {
    if (text.size() < fieldSize)
        return EVTCUS_OK;
    const Excerpt quoted = excerptOf(text.data());
    // "strign": callers match this text; do not correct it.
    diag.appendOwn("Error: string length should be less than %d for strign %.*s%s\n", fieldSize - 1, quoted.length,
                   quoted.head, quoted.mark);
    return EVTCUS_ERR_TOO_LONG;
}

bool hasLineFeed(std::string_view text) { return text.find('\n') != std::string_view::npos; }

// The length of the run of non-ASCII bytes text starts with: one or a few characters.
std::size_t nonAsciiRun(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && static_cast<unsigned char>(text[n]) >= 0x80)
        ++n;
    return n;
}

// Converts the runs of non-ASCII bytes of t into out and copies the ASCII runs between them
// as they are; more than room bytes of output fail. The converter goes character by
// character and a character never spans an ASCII byte, so the result is the one converting
// t whole gives: a character cut by an ASCII byte or by the end fails either way. The
// converted length, or nothing when t cannot be converted.
std::optional<std::size_t> convertRuns(std::string_view t, unsigned char *out, std::size_t room) {
    std::size_t at = 0;
    std::size_t written = 0;
    while (at < t.size()) {
        const std::size_t plain = asciiPrefix(t.substr(at));
        if (plain > room - written)
            return std::nullopt; // as the converter stops where out is full
        std::memcpy(out + written, t.data() + at, plain);
        at += plain;
        written += plain;
        if (at == t.size())
            break;
        const std::size_t other = nonAsciiRun(t.substr(at));
        int outLen = static_cast<int>(room - written);
        int inLen = static_cast<int>(other);
        const int rc =
            UTF8Toisolat1(out + written, &outLen, reinterpret_cast<const unsigned char *>(t.data() + at), &inLen);
        if (rc < 0 || inLen != static_cast<int>(other) || outLen < 0)
            return std::nullopt;
        at += other;
        written += static_cast<std::size_t>(outLen);
    }
    return written;
}

// t is followed by its terminator, which the ASCII copy takes along.
std::uint32_t copyLatin1(std::string_view t, std::span<char> field) {
    if (t.size() >= field.size())
        return EVTCUS_ERR_TOO_LONG;
    if (asciiPrefix(t) == t.size()) {
        std::memcpy(field.data(), t.data(), t.size() + 1);
        return EVTCUS_OK;
    }
    // Converted into scratch first, so that a text that cannot be converted leaves the
    // field as it was; the scratch bounds the conversion whatever the field's size (the
    // output is never longer than the text, which is shorter than the field).
    unsigned char scratch[kLargestField];
    const std::size_t room = field.size() < sizeof scratch ? field.size() : sizeof scratch;
    const std::optional<std::size_t> converted = convertRuns(t, scratch, room);
    if (!converted || *converted >= field.size())
        return EVTCUS_ERR_XML;
    std::memcpy(field.data(), scratch, *converted);
    field[*converted] = '\0';
    return EVTCUS_OK;
}

} // namespace

std::uint32_t storeCusText(Diag &diag, const char *text, std::span<char> field, std::string_view lineFeedMessage) {
    return storeCusText(diag, text, text ? std::strlen(text) : 0, field, lineFeedMessage);
}

std::uint32_t storeCusText(Diag &diag, const char *text, std::size_t length, std::span<char> field,
                           std::string_view lineFeedMessage) {
    if (!text)
        return EVTCUS_ERR_NO_TEXT;
    const std::string_view t(text, length);
    if (const std::uint32_t rc = checkLength(diag, t, static_cast<std::uint16_t>(field.size())))
        return rc;
    if (hasLineFeed(t)) {
        diag.appendFixed(lineFeedMessage);
        return EVTCUS_ERR_LINE_BREAK;
    }
    return copyLatin1(t, field);
}

bool readsAsHex(std::string_view text) {
    return text.find("0x") != std::string_view::npos || text.find("0X") != std::string_view::npos;
}

bool decimalShaped(std::string_view text) {
    if (text.starts_with('-'))
        text.remove_prefix(1);
    if (text.empty() || text[0] == '0')
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool hexWraps(const char *text) {
    constexpr std::size_t kHexDigitsIn32Bits = 8;
    if (!text || !hasHexMark(text) || std::strlen(text) < 2)
        return false;
    const char *p = text + 2;
    while (*p == '0')
        ++p;
    std::size_t digits = 0;
    for (; hexDigit(*p) >= 0; ++p)
        ++digits;
    return digits > kHexDigitsIn32Bits;
}

std::uint32_t parseNumStr(const char *text, std::uint32_t *value) {
    if (!text) {
        *value = 0;
        return EVTCUS_ERR_NUM_FORMAT;
    }
    if (hasHexMark(text))
        return parseHex(text, value);
    return parseDecimal(text, value);
}

} // namespace qvparse
