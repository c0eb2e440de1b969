// HTML escaping for the preview page: one function that every text of the page goes through.
// Reads its input only; output grows by whole characters, never a partial sequence.
#include "render/escape.h"

#include <libxml/xmlstring.h>

#include <climits>

namespace evtcus::render {

namespace {

// Spelled as its three UTF-8 bytes, so the output does not depend on the encoding the compiler
// assumes for this source.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// An empty result means the character needs no reference; appendEscaped then copies it as it is.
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

// Expects a decoded code point: a negative error value would count as a C0 control, so callers
// test for failure first.
constexpr bool isDisplayable(int codePoint) {
    const bool c0 = codePoint < 0x20 && codePoint != '\t' && codePoint != '\n' && codePoint != '\r';
    const bool c1 = codePoint >= 0x7F && codePoint < 0xA0;
    return !c0 && !c1;
}

} // namespace

void appendEscaped(std::string &out, std::string_view text) {
    while (!text.empty()) {
        const unsigned char first = static_cast<unsigned char>(text.front());
        // Fast path for printable ASCII; control characters fall through to the decoder and end as
        // U+FFFD.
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
        if (codePoint < 0 || length <= 0) {
            out += kReplacement;
            // Skips only the bad byte, so what follows is examined afresh: C3 followed by < gives
            // U+FFFD and then &lt;, and the < is not swallowed.
            text.remove_prefix(1);
            continue;
        }
        // A control character is replaced whole: the two bytes C2 85 (U+0085) become one U+FFFD.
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
