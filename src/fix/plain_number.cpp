// The plain form of a number as an author might have meant it: digits only, no sign, no
// leading zero. Full-width digits, spaces, a plus sign and a zero fraction are read through.
#include "fix/plain_number.h"

#include <algorithm>
#include <cctype>

namespace qvparse::fix {

namespace {

// Full-width digits U+FF10 to U+FF19: EF BC 90 to EF BC 99.
constexpr unsigned char kFullWidthLead = 0xEF, kFullWidthSecond = 0xBC, kFullWidthZero = 0x90, kFullWidthNine = 0x99;

bool fullWidthDigitAt(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]) == kFullWidthLead && i + 2 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) == kFullWidthSecond &&
           static_cast<unsigned char>(text[i + 2]) >= kFullWidthZero && static_cast<unsigned char>(text[i + 2]) <= kFullWidthNine;
}

} // namespace

std::optional<PlainNumber> plainNumber(std::string_view text) {
    std::string digits;
    std::string why;
    const auto note = [&why](const char *reason) {
        if (why.find(reason) == std::string::npos)
            why += why.empty() ? std::string(reason) : std::string(" and ") + reason;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (fullWidthDigitAt(text, i)) {
            digits += static_cast<char>('0' + (static_cast<unsigned char>(text[i + 2]) - kFullWidthZero));
            note("is written in full-width digits");
            i += 2;
        } else if (std::isdigit(c)) {
            digits += static_cast<char>(c);
        } else if (std::isspace(c)) {
            note("has spaces");
        } else if (c == '+' && digits.empty()) {
            note("has a plus sign");
        } else if (c == '.' || c == ',') {
            const std::string_view rest = text.substr(i + 1);
            if (!std::all_of(rest.begin(), rest.end(), [](char d) { return d == '0'; }))
                return std::nullopt;
            note("has a decimal point");
            break;
        } else {
            return std::nullopt;
        }
    }
    if (digits.empty())
        return std::nullopt;
    if (digits.size() > 1 && digits[0] == '0') {
        note("has a leading zero");
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    }
    if (why.empty())
        return std::nullopt;
    return PlainNumber{digits, why};
}

} // namespace qvparse::fix
