// Conversions of the table's texts for display. The table's bytes are only read:
// ISO-8859-1 fields become UTF-8, text that is UTF-8 already is passed on unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace evtcus {

// A NUL-terminated ISO-8859-1 field of size bytes (read at most to its end) as UTF-8.
std::string latin1ToUtf8(const char *field, std::size_t size);

template <std::size_t N>
std::string latin1ToUtf8(const char (&field)[N]) {
    return latin1ToUtf8(field, N);
}

// The diagnostic text mixes libxml2's UTF-8 messages with the library's own, which may
// quote a stored ISO-8859-1 text: each line that is not valid UTF-8 is converted.
std::string diagnosticsToUtf8(std::string_view text);

} // namespace evtcus
