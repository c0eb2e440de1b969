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

// Whether a text's tabs and line breaks keep their layout (a block of lines) or are marked.
enum class Layout { Marked, Kept };

// A text of the document: escaped as above, but every control character and every character
// that shows nothing or steers the direction of the text around it (U+200B, U+FEFF, U+202E,
// ...) becomes a visible marker <span class="cp" data-cp="202E">U+202E</span>, so that it
// can neither hide nor rearrange what follows. The marker's data-cp gives the scripts the
// character back.
void appendMarked(std::string &out, std::string_view text, Layout layout = Layout::Marked);

std::string marked(std::string_view text, Layout layout = Layout::Marked);

// For places that take plain text only (the page's title): the same characters become the
// text "[U+202E]". The result is UTF-8 still to be escaped.
std::string plainMarked(std::string_view text);

} // namespace evtcus::render
