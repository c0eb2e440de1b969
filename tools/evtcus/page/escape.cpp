// HTML escaping for the preview page: the functions that every text of the page goes through.
// Reads its input only; output grows by whole characters, never a partial sequence.
#include "page/escape.h"

#include <libxml/xmlstring.h>

#include <climits>
#include <cstdio>

namespace evtcus::render {

namespace {

// Text is consumed from the front, one character per turn, and each turn removes at least one
// byte, so malformed input cannot stall a loop. appendEscaped is the base that writes references
// and replacements. appendMarked puts spans in place of invisible characters and passes the others
// on to appendEscaped, while plainMarked writes bracketed markers and leaves escaping to its
// caller. No state is kept between calls.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// An empty result means that the character stands for itself; appendEscaped relies on this.
constexpr std::string_view reference(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return {};
    }
}

// Tab, line feed, carriage return and U+00A0 pass; 0x1B, 0x7F and U+0085 do not.
constexpr bool isDisplayable(int codePoint) {
    const bool c0 = codePoint < 0x20 && codePoint != '\t' && codePoint != '\n' && codePoint != '\r';
    const bool c1 = codePoint >= 0x7F && codePoint < 0xA0;
    return !c0 && !c1;
}

// Characters that show nothing, join or break lines, or set the direction of text.
constexpr struct {
    // Both ends are inclusive, so a single character has the same value twice. The first range
    // includes tab and the line breaks; appendMarked makes its own exception for layout.
    int first, last;
} kInvisible[] = {
    {0x00, 0x1F},       {0x7F, 0x9F},       {0xAD, 0xAD},       {0x034F, 0x034F},   {0x061C, 0x061C},
    {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF9, 0xFFFB},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE007F},
};

constexpr bool isInvisible(int codePoint) {
    for (const auto &range : kInvisible)
        if (codePoint >= range.first && codePoint <= range.last)
            return true;
    return false;
}

// Four digits are a minimum: 0xAD gives 00AD and 0xE0001 gives E0001. Hex digits need no escaping,
// so they are appended directly.
void appendMarker(std::string &out, int codePoint) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(codePoint));
    out.append("<span class=\"cp\" data-cp=\"").append(hex).append("\">U+").append(hex).append("</span>");
}

// The character at the front of text, or -1 for a byte that starts none; length >= 1.
int decode(std::string_view text, int &length) {
    // Goes in as the bytes available and comes back as the bytes used. Capping it at INT_MAX loses
    // nothing, since one character takes at most four bytes.
    length = text.size() > INT_MAX ? INT_MAX : static_cast<int>(text.size());
    const int codePoint = xmlGetUTF8Char(reinterpret_cast<const unsigned char *>(text.data()), &length);
    if (codePoint < 0 || length <= 0) {
        // Stepping over just one byte lets decoding resume at the next: in "\xFF<" the '<' is
        // still seen as a character of its own.
        length = 1;
        return -1;
    }
    return codePoint;
}

} // namespace

void appendMarked(std::string &out, std::string_view text, Layout layout) {
    while (!text.empty()) {
        int length = 1;
        const int codePoint = decode(text, length);
        // Carriage return is not exempt: it gets a marker even in a kept layout.
        const bool kept = layout == Layout::Kept && (codePoint == '\t' || codePoint == '\n');
        // The test comes before appendEscaped, which would turn a control character such as 0x1B
        // into U+FFFD and lose which one it was. An undecodable byte (-1) does go there and
        // becomes U+FFFD.
        if (codePoint >= 0 && isInvisible(codePoint) && !kept)
            appendMarker(out, codePoint);
        else
            appendEscaped(out, text.substr(0, static_cast<std::size_t>(length)));
        text.remove_prefix(static_cast<std::size_t>(length));
    }
}

std::string marked(std::string_view text, Layout layout) {
    std::string out;
    appendMarked(out, text, layout);
    return out;
}

// There is no layout choice here, so a tab becomes "[U+0009]". An undecodable byte is copied as it
// is and turns into U+FFFD once the result goes through appendEscaped.
std::string plainMarked(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        int length = 1;
        const int codePoint = decode(text, length);
        if (codePoint >= 0 && isInvisible(codePoint)) {
            char marker[16];
            std::snprintf(marker, sizeof marker, "[U+%04X]", static_cast<unsigned>(codePoint));
            out += marker;
        } else {
            out.append(text.substr(0, static_cast<std::size_t>(length)));
        }
        text.remove_prefix(static_cast<std::size_t>(length));
    }
    return out;
}

void appendEscaped(std::string &out, std::string_view text) {
    while (!text.empty()) {
        const unsigned char first = static_cast<unsigned char>(text.front());
        // Short path for ASCII. 0x7F and the other refused controls fall through to the decoder
        // and are replaced below.
        if (first < 0x80 && isDisplayable(first)) {
            const std::string_view ref = reference(text.front());
            if (ref.empty())
                out += text.front();
            else
                out += ref;
            text.remove_prefix(1);
            continue;
        }
        // libxml2 decodes one character and says how many bytes it took; it never reads
        // past the length it is given.
        int length = text.size() > INT_MAX ? INT_MAX : static_cast<int>(text.size());
        const int codePoint = xmlGetUTF8Char(reinterpret_cast<const unsigned char *>(text.data()), &length);
        // Each bad byte gets its own replacement: a three-byte character cut to "\xE2\x80" gives
        // two.
        if (codePoint < 0 || length <= 0) {
            out += kReplacement;
            text.remove_prefix(1);
            continue;
        }
        // The original bytes are copied, not encoded anew. A refused character gives one
        // replacement however long it is: U+0085 takes two bytes and leaves one U+FFFD.
        if (isDisplayable(codePoint))
            out.append(text.substr(0, static_cast<std::size_t>(length)));
        else
            out += kReplacement;
        text.remove_prefix(static_cast<std::size_t>(length));
    }
}

std::string escaped(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

} // namespace evtcus::render
