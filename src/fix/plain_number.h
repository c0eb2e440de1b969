// The plain form of a number an author wrote in a way the loader does not read (spaces, a
// plus sign, a leading zero, full-width digits, a decimal point): shared by words and fixes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvparse::fix {

struct PlainNumber {
    std::string form; // the digits to write
    std::string why;  // what was in the way, said for an author
};

// nullopt when no plain form is evident or the text is already plain.
std::optional<PlainNumber> plainNumber(std::string_view text);

} // namespace qvparse::fix
