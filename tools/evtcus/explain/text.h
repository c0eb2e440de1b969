// Conversions of the table's texts for display. The table's bytes are only read:
// ISO-8859-1 fields become UTF-8, text that is UTF-8 already is passed on unchanged.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace evtcus {

// A NUL-terminated ISO-8859-1 field of size bytes (read at most to its end) as UTF-8.
std::string latin1ToUtf8(const char *field, std::size_t size);

template <std::size_t N>
std::string latin1ToUtf8(const char (&field)[N]) {
    return latin1ToUtf8(field, N);
}

// The parts joined into one string. GCC 12 at -O3 warns falsely (-Wrestrict) inside
// chains of std::string operator+ that start from a literal; this has no such chain.
inline std::string concat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view part : parts)
        size += part.size();
    std::string joined;
    joined.reserve(size);
    for (std::string_view part : parts)
        joined.append(part);
    return joined;
}

// The character UTF-8 text starts with, and in length the bytes it takes (at least one);
// -1 when they start no well-formed character: a stray or cut sequence, an overlong form,
// a surrogate's code, or a code beyond U+10FFFF. text must not be empty.
int firstCharacter(std::string_view text, std::size_t &length);

// A text of a document or a file name as a terminal is to show it, inert: control characters
// (C0 but tab, DEL, C1), the characters that steer the direction of text around them, and
// the bytes 0x80 to 0x9F that start no character become visible markers ("[U+001B]",
// "[0x9B]"), so that the text can neither act on the terminal nor rearrange the line.
// Everything else passes unchanged.
std::string inert(std::string_view text);

// The diagnostic text mixes libxml2's UTF-8 messages with the library's own, which may
// quote a stored ISO-8859-1 text: each line that is not valid UTF-8 is converted.
std::string diagnosticsToUtf8(std::string_view text);

} // namespace evtcus
