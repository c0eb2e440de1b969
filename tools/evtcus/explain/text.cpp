// Converts table texts to UTF-8 for display with libxml2's own converters.
// Reads fields only up to their size, whether or not the caller terminated them.
#include "explain/text.h"

#include <libxml/encoding.h>
#include <libxml/xmlstring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace evtcus {

// Makes text of uncertain encoding ready to show, as UTF-8. Fixed-size fields are read up to their
// first NUL or their size, and pure ASCII is returned without conversion. firstCharacter decodes
// one character strictly, and inert walks a text with it, replacing what could act on a terminal
// by markers. diagnosticsToUtf8 decides line by line, so one ISO-8859-1 line leaves the UTF-8
// lines around it untouched.
std::string latin1ToUtf8(const char *field, std::size_t size) {
    const std::size_t length = strnlen(field, size);
    const bool ascii = std::all_of(field, field + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return std::string(field, length);
    // Every ISO-8859-1 byte takes at most two bytes of UTF-8.
    std::vector<unsigned char> out(2 * length);
    // Holds the room in out before the call and the number of bytes written after it.
    int outLen = static_cast<int>(out.size());
    int inLen = static_cast<int>(length);
    if (isolat1ToUTF8(out.data(), &outLen, reinterpret_cast<const unsigned char *>(field), &inLen) < 0 || outLen < 0)
        return std::string(field, length);
    return std::string(reinterpret_cast<const char *>(out.data()), static_cast<std::size_t>(outLen));
}

int firstCharacter(std::string_view text, std::size_t &length) {
    length = 1;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return lead;
    // The length a lead byte announces, and the least code that length may carry.
    std::size_t size = 0;
    int code = 0, least = 0;
    if ((lead & 0xE0) == 0xC0) {
        size = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    if (text.size() < size)
        return -1;
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return -1;
        // Each continuation byte adds six bits: C3 A9 starts with code 3, and (3 << 6) | 0x29
        // gives 0xE9.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    constexpr int kLastCode = 0x10FFFF;
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // The least code catches overlong forms: C0 AF decodes to 0x2F, which is below 0x80 and
    // belongs in one byte.
    if (code < least || code > kLastCode || surrogate)
        return -1;
    // Set only on success; every failure leaves length at 1, so a caller can step over the bad
    // byte and try again at the next one.
    length = size;
    return code;
}

namespace {

constexpr bool isControl(int code) { return (code < 0x20 && code != '\t') || (code >= 0x7F && code < 0xA0); }

// The marks, embeddings, overrides and isolates that set the direction of text.
constexpr bool steersDirection(int code) {
    return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

// Terminals that work in 8 bits can take such a lone byte as a control, as 0x9B for the start of
// an escape sequence.
constexpr bool isC1Byte(unsigned char byte) { return byte >= 0x80 && byte < 0xA0; }

} // namespace

std::string inert(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t length = 1;
        const int code = firstCharacter(text, length);
        char marker[16];
        if (code >= 0 && (isControl(code) || steersDirection(code))) {
            std::snprintf(marker, sizeof marker, "[U+%04X]", static_cast<unsigned>(code));
            out += marker;
        } else if (code < 0 && isC1Byte(static_cast<unsigned char>(text.front()))) {
            // The inner cast keeps a signed char from being sign-extended, which would print 0x9B
            // as FFFFFF9B.
            std::snprintf(marker, sizeof marker, "[0x%02X]", static_cast<unsigned>(static_cast<unsigned char>(text.front())));
            out += marker;
        } else {
            out.append(text.substr(0, length));
        }
        // length is at least 1 on every path, so the loop ends.
        text.remove_prefix(length);
    }
    return out;
}

std::string diagnosticsToUtf8(std::string_view text) {
    std::string result;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // The newline stays with its line; a last line without one runs to the end of the text.
        const std::size_t cut = end == std::string_view::npos ? text.size() : end + 1;
        const std::string line(text.substr(0, cut));
        text.remove_prefix(cut);
        if (xmlCheckUTF8(reinterpret_cast<const xmlChar *>(line.c_str())))
            result += line;
        else
            result += latin1ToUtf8(line.c_str(), line.size());
    }
    return result;
}

} // namespace evtcus
