// The one wrong-case rule of the library and its tools: names and keywords that differ only
// in the case of ASCII letters. Other letters are compared as they stand.
#pragma once

#include <algorithm>
#include <string_view>

namespace qvparse {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// a and b are the same but for the case of ASCII letters (equal ones included).
constexpr bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// a and b differ, and only in the case of ASCII letters.
constexpr bool differOnlyInCase(std::string_view a, std::string_view b) { return a != b && equalIgnoringCase(a, b); }

} // namespace qvparse
