// The names editors show for an encoding, each with the name an XML declaration takes for
// it, which libxml2 reads on every platform the library builds for.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "text/case.h"

namespace qvparse {

struct EncodingName {
    std::string_view shown;   // as an editor's menu shows it, folded: lower case, no blanks, '-', '_', '(' or ')'
    std::string_view written; // the declaration's name for it
};

inline constexpr std::array kEncodingNames = {
    EncodingName{"ansi", "windows-1252"},       EncodingName{"windows", "windows-1252"},
    EncodingName{"westerneuropean", "windows-1252"}, EncodingName{"westerneuropeanwindows", "windows-1252"},
    EncodingName{"cp1252", "windows-1252"},     EncodingName{"win1252", "windows-1252"},
    EncodingName{"windows1252", "windows-1252"}, EncodingName{"latin1", "ISO-8859-1"},
    EncodingName{"iso88591", "ISO-8859-1"},     EncodingName{"isolatin1", "ISO-8859-1"},
    EncodingName{"88591", "ISO-8859-1"},        EncodingName{"westerneuropeaniso", "ISO-8859-1"},
    EncodingName{"utf8", "UTF-8"},              EncodingName{"utf8bom", "UTF-8"},
    EncodingName{"utf8withbom", "UTF-8"},       EncodingName{"utf8withoutbom", "UTF-8"},
    EncodingName{"unicodeutf8", "UTF-8"},       EncodingName{"unicode", "UTF-16"},
    EncodingName{"utf16", "UTF-16"},            EncodingName{"utf16le", "UTF-16"},
    EncodingName{"utf16be", "UTF-16"},          EncodingName{"ucs2", "UTF-16"},
    EncodingName{"ucs2le", "UTF-16"},           EncodingName{"ucs2be", "UTF-16"},
    EncodingName{"unicodebigendian", "UTF-16"}, EncodingName{"utf16lebom", "UTF-16"},
    EncodingName{"utf16bebom", "UTF-16"},       EncodingName{"ascii", "US-ASCII"},
    EncodingName{"usascii", "US-ASCII"},
};

// The declaration's name for an encoding named as an editor shows it; empty when the name
// is none of those.
constexpr std::string_view encodingToWrite(std::string_view shown) {
    constexpr std::size_t kLongestShown = 32;
    char folded[kLongestShown] = {};
    std::size_t length = 0;
    for (const char c : shown) {
        if (c == ' ' || c == '-' || c == '_' || c == '(' || c == ')')
            continue;
        if (length == kLongestShown)
            return {};
        folded[length++] = asciiLower(c);
    }
    const std::string_view name(folded, length);
    for (const EncodingName &e : kEncodingNames)
        if (e.shown == name)
            return e.written;
    return {};
}

} // namespace qvparse
