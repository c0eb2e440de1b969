// The ways people write a number that the loader does not read, and the plain form it reads:
// the one rule the explanations and their fixes take numbers' forms from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qvparse {

// What stood in the way of a number, one bit each.
enum NumberSlip : std::uint16_t {
    kOtherDigits = 1 << 0,      // decimal digits of another script
    kGroupSeparators = 1 << 1,  // "65,538", "1 048 578", "1'000"
    kCSuffix = 1 << 2,          // "10U", "0x1AUL"
    kHSuffix = 1 << 3,          // "1A021h": hexadecimal marked with a trailing h
    kHexWithoutMark = 1 << 4,   // "1F": hexadecimal digits without 0x
    kDecimalPoint = 1 << 5,     // "5.0"
    kPlusSign = 1 << 6,         // "+5"
    kLeadingZero = 1 << 7,      // "05"
    kBlanks = 1 << 8,           // " 5 "
};

struct PlainNumber {
    static constexpr std::size_t kMostDigits = 24;
    char form[kMostDigits + 3] = {}; // what to write, NUL-terminated: decimal or 0x hexadecimal
    std::uint16_t slips = 0;         // NumberSlip bits
    std::string_view script;         // the other digits' script, with kOtherDigits
    std::uint32_t value = 0;         // what the loader reads the plain form as

    std::string_view written() const { return form; }
};

// The plain form of text, when text is a number written in one of the ways above and the
// plain form is one the loader reads; nothing otherwise.
std::optional<PlainNumber> plainNumber(std::string_view text);

} // namespace qvparse
