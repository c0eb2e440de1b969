// Why a value is not a keyword, told from the value and the tables: the one rule behind the
// keywords an explanation offers instead.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "vocab/vocab.h"

namespace qvparse {

enum class KeywordSlip : std::uint8_t {
    Near,       // spelt near keywords (nearest by edit distance), or nothing is known
    Number,     // a number where the keyword goes: the keyword with that number, if any
    LastPart,   // a dotted or prefixed name whose last part is a keyword
    Several,    // several keywords in one value
    Case,       // a keyword in the wrong case
    Invisible,  // a keyword with invisible or format characters in it
    Translated, // letters beyond ASCII: a keyword in another language, never guessed
};

struct KeywordAdvice {
    KeywordSlip slip = KeywordSlip::Near;
    std::array<std::string_view, kMostNearestKeywords> keywords{}; // best first; empty views fill the rest
    std::uint32_t number = 0;                                      // with Number: the number written
};

// What value (not a keyword of vocabulary) most likely meant.
KeywordAdvice keywordAdvice(Vocabulary vocabulary, std::string_view value);

// The keyword of vocabulary numbered number; empty when none is.
std::string_view keywordNumbered(Vocabulary vocabulary, std::uint32_t number);

} // namespace qvparse
