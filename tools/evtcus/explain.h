// Says in the author's terms what the library's own checks find in one value: a text run
// through storeCusText, a keyword through the vocabulary lookups, a number through parseNumStr.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace evtcus {

// Where in the element a problem is shown.
enum class Anchor {
    Element,   // the start tag
    Attribute, // the attribute named by Explanation::needle
    Character, // the first occurrence of needle (a character) inside the element
    LineFeed,  // the first line break inside the element
};

struct Explanation {
    std::uint32_t status = 0; // what the loader gives for it; 0 when only a schema rules it out
    std::string message;      // one line, UTF-8
    Anchor anchor = Anchor::Element;
    std::string needle;
    bool warning = false;     // the loader goes on (an event ID of zero)
    std::string value{};      // the text as written, for a text over its limit
    long limit = 0;           // the most bytes its field takes
};

enum class Vocabulary { Class, Severity, LogLocation };

// A customized text stored as the loader stores it, into field (which keeps the text when
// it passes, for the duplicate rules). what names the text ("the description"). The
// loader's verdict comes first; a text refused for its length or a line break is asked
// again, without those, whether it has an ISO-8859-1 form.
std::vector<Explanation> explainText(const char *text, std::span<char> field, std::string_view what);

// A keyword attribute or element: nullptr when it is missing. what names it ("class").
std::optional<Explanation> explainKeyword(Vocabulary vocabulary, const char *value, std::string_view what,
                                          Anchor anchor);

// An event's code attribute.
std::optional<Explanation> explainCode(const char *text);

// An event's id element; a zero ID gives a warning (status 0).
std::optional<Explanation> explainEventId(const char *text);

// What to type instead of a typographic character (one UTF-8 character); "" for others.
std::string plainForm(std::string_view character);

// "0x1FF = 511": the decimal value beside a hexadecimal text.
std::string numberWithValue(const char *text, std::uint32_t value);

} // namespace evtcus
