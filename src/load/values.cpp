// Text and number checks shared by every section reader: presence, length, line feeds,
// ISO-8859-1 conversion and number parsing. A refused text never touches its field.
#include "load/values.h"

#include <libxml/encoding.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "qvparseXML.h"
#include "text/bounded.h"

namespace qvparse {

namespace {

// Every display text of a load passes here, so it reads eight bytes a step: the scan was
// the largest cost of the loader's own beside libxml2's.
bool hasNonAscii(std::string_view text) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::uint64_t seen = 0;
    std::size_t n = 0;
    for (; n + sizeof seen <= text.size(); n += sizeof seen) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + n, sizeof word);
        seen |= word;
    }
    for (; n < text.size(); ++n)
        seen |= static_cast<unsigned char>(text[n]);
    return (seen & kHighBits) != 0;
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

// Signed 32-bit decimal, saturating like a 32-bit atol, and accepted only when printing
// the value back gives the text exactly (no sign, no leading zero, no spaces).
std::uint32_t parseDecimal(const char *text, std::uint32_t *value) {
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

std::uint32_t copyLatin1(std::string_view t, std::span<char> field) {
    if (t.size() >= field.size())
        return EVTCUS_ERR_TOO_LONG;
    if (!hasNonAscii(t)) {
        std::memcpy(field.data(), t.data(), t.size() + 1);
        return EVTCUS_OK;
    }
    // Converted into scratch first, so that a text that cannot be converted leaves the
    // field as it was; the scratch bounds the conversion whatever the field's size.
    unsigned char scratch[kLargestField];
    int outLen = static_cast<int>(field.size() < sizeof scratch ? field.size() : sizeof scratch);
    int inLen = static_cast<int>(t.size());
    const int rc = UTF8Toisolat1(scratch, &outLen, reinterpret_cast<const unsigned char *>(t.data()), &inLen);
    if (rc < 0 || inLen != static_cast<int>(t.size()) || outLen < 0 || static_cast<std::size_t>(outLen) >= field.size())
        return EVTCUS_ERR_XML;
    std::memcpy(field.data(), scratch, static_cast<std::size_t>(outLen));
    field[static_cast<std::size_t>(outLen)] = '\0';
    return EVTCUS_OK;
}

} // namespace

std::uint32_t storeCusText(Diag &diag, const char *text, std::span<char> field, std::string_view lineFeedMessage) {
    if (!text)
        return EVTCUS_ERR_NO_TEXT;
    const std::string_view t(text);
    if (const std::uint32_t rc = checkLength(diag, t, static_cast<std::uint16_t>(field.size())))
        return rc;
    if (hasLineFeed(t)) {
        diag.appendFixed(lineFeedMessage);
        return EVTCUS_ERR_LINE_BREAK;
    }
    return copyLatin1(t, field);
}

bool hexWraps(const char *text) {
    constexpr std::size_t kHexDigitsIn32Bits = 8;
    if (!text || (!std::strstr(text, "0x") && !std::strstr(text, "0X")) || std::strlen(text) < 2)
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
    if (std::strstr(text, "0x") || std::strstr(text, "0X"))
        return parseHex(text, value);
    return parseDecimal(text, value);
}

} // namespace qvparse
