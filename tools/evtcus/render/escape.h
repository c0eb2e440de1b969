// Turns any text into HTML character data or a quoted attribute value that reads as the
// same text in a browser. Never lets a byte of the text act as markup.
#pragma once

#include <string>
#include <string_view>

namespace evtcus::render {

// Appends text with & < > " ' as character references, so the result is safe both between
// tags and inside a double- or single-quoted attribute. Bytes that are not valid UTF-8,
// and control characters other than tab, line feed and carriage return, become U+FFFD.
void appendEscaped(std::string &out, std::string_view text);

std::string escaped(std::string_view text);

} // namespace evtcus::render
