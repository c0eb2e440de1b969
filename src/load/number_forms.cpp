// Reads a number as an author may have written it, digit by digit, noting each way it
// differs from what the loader reads; the plain form is checked with the loader's parser.
#include "load/number_forms.h"

#include <cstring>

#include "load/values.h"
#include "text/characters.h"

namespace qvparse {

namespace {

// Blanks serve twice: trimBlanks drops them at either end, while one between digits counts as a
// separator, so "1 000" can be read as groups.
constexpr bool isBlank(std::uint32_t c) {
    return c == ' ' || c == '\t' || c == 0xA0 || c == 0x2007 || c == 0x2009 || c == 0x202F;
}

constexpr bool isSeparator(std::uint32_t c) {
    return c == ',' || c == '.' || c == '\'' || c == 0x2019 || c == 0x066B || c == 0x066C || isBlank(c);
}

// Comma and point are separators too, so one character may split groups or precede zeros;
// plainNumber tries the groups first.
constexpr bool isDecimalPoint(std::uint32_t c) { return c == '.' || c == ',' || c == 0x066B; }

constexpr int hexLetter(std::uint32_t c) {
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

// None of these letters is a hexadecimal digit, so taking them off the end never costs a digit.
constexpr bool isCSuffix(char c) { return c == 'u' || c == 'U' || c == 'l' || c == 'L'; }

std::string_view trimBlanks(std::string_view text, std::uint16_t &slips) {
    const auto blankAt = [&](std::size_t at, std::size_t &next) {
        next = at;
        return isBlank(nextCharacter(text, next));
    };
    std::size_t next = 0;
    while (!text.empty() && blankAt(0, next)) {
        text.remove_prefix(next);
        slips |= kBlanks;
    }
    // A blank at the end: ASCII, or the two-byte no-break space, or a three-byte one.
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        // The start of the last character is not known, so each width is tried, and a blank counts
        // only when it ends exactly where the text does.
        for (std::size_t width = 1; width <= 3 && width <= text.size(); ++width)
            if (blankAt(text.size() - width, next) && next == text.size()) {
                text.remove_suffix(width);
                slips |= kBlanks;
                trimmed = true;
                break;
            }
    }
    return text;
}

// The digits of text as plain ASCII, separators and a point kept where they stand.
struct Reading {
    char digits[PlainNumber::kMostDigits + 1] = {};
    std::size_t length = 0;
    bool hexLetters = false;
    // The groups the separators make: their lengths, and which separator.
    std::size_t groups[PlainNumber::kMostDigits] = {};
    // Starts at one so that digits before any separator have a group to be counted in.
    std::size_t groupCount = 1;
    std::uint32_t separator = 0;
    bool mixedSeparators = false;
};

// Expects sign, prefix and suffixes already taken off. "65,538" gives the digits "65538" in groups
// of 2 and 3. Fails on empty text, on a 25th digit and on a character that has no place in a
// number.
bool read(std::string_view text, Reading &r, PlainNumber &plain, bool hex) {
    for (std::size_t at = 0; at < text.size();) {
        const std::uint32_t c = nextCharacter(text, at);
        if (const auto digit = decimalDigit(c)) {
            if (!digit->script.empty()) {
                plain.slips |= kOtherDigits;
                plain.script = digit->script;
            }
            if (r.length == PlainNumber::kMostDigits)
                return false;
            r.digits[r.length++] = static_cast<char>('0' + digit->value);
            ++r.groups[r.groupCount - 1];
        } else if (hexLetter(c) >= 0 && (hex || r.separator == 0)) {
            if (r.length == PlainNumber::kMostDigits)
                return false;
            r.digits[r.length++] = static_cast<char>(c);
            r.hexLetters = true;
            ++r.groups[r.groupCount - 1];
        } else if (isSeparator(c) && r.length > 0 && r.groupCount < PlainNumber::kMostDigits) {
            // Reached only after a digit, so a leading separator is refused. The bound on
            // groupCount keeps the new group inside the array.
            if (r.separator != 0 && r.separator != c)
                r.mixedSeparators = true;
            r.separator = c;
            ++r.groupCount;
        } else {
            return false;
        }
    }
    return r.length > 0;
}

// Digits in groups of three after a first of one to three, all split by one separator.
bool grouped(const Reading &r) {
    if (r.groupCount < 2 || r.mixedSeparators || r.groups[0] == 0 || r.groups[0] > 3)
        return false;
    for (std::size_t i = 1; i < r.groupCount; ++i)
        if (r.groups[i] != 3)
            return false;
    return true;
}

// One point followed by zeros only.
bool pointAndZeros(const Reading &r) {
    // Two groups mean a single separator, so mixing needs no check. "5." passes as well, as no
    // digit follows the point.
    if (r.groupCount != 2 || !isDecimalPoint(r.separator))
        return false;
    for (std::size_t i = r.groups[0]; i < r.length; ++i)
        if (r.digits[i] != '0')
            return false;
    return true;
}

// The longest form just fits: two characters of prefix, 24 digits and the NUL fill the 27 bytes.
// parseNumStr has the last word and sets the value.
bool finish(PlainNumber &plain, const char *prefix, std::string_view digits) {
    if (std::strlen(prefix) + digits.size() >= sizeof plain.form)
        return false;
    std::memcpy(plain.form, prefix, std::strlen(prefix));
    std::memcpy(plain.form + std::strlen(prefix), digits.data(), digits.size());
    plain.form[std::strlen(prefix) + digits.size()] = '\0';
    return parseNumStr(plain.form, &plain.value) == 0;
}

} // namespace

// Peels the text from the outside in, as each step uncovers the character the next one looks at. "
// +1,000U" loses its blank, plus and suffix, is read as groups of 1 and 3, and ends as "1000" with
// four slips noted.
std::optional<PlainNumber> plainNumber(std::string_view text) {
    PlainNumber plain;
    text = trimBlanks(text, plain.slips);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        plain.slips |= text[0] == '+' ? kPlusSign : 0;
        text.remove_prefix(1);
    }
    bool hex = false;
    // A bare "0x" is not taken as a prefix, and read then refuses its x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        text.remove_prefix(2);
    }
    while (text.size() > 1 && isCSuffix(text.back())) {
        text.remove_suffix(1);
        plain.slips |= kCSuffix;
    }
    if (!hex && text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
        text.remove_suffix(1);
        plain.slips |= kHSuffix;
        hex = true;
    }
    Reading r;
    if (!read(text, r, plain, hex))
        return std::nullopt;
    // Letters alone are a word, not a number.
    const bool anyDigit = std::strpbrk(r.digits, "0123456789") != nullptr;
    // "bed" is refused and "1F" goes on as hexadecimal; with a mark, letters alone will do, so
    // "Fh" becomes "0xF".
    if (r.hexLetters && !hex && !anyDigit)
        return std::nullopt;
    if (r.hexLetters && !hex) {
        hex = true;
        plain.slips |= kHexWithoutMark;
    }
    std::size_t kept = r.length;
    if (r.groupCount > 1) {
        // The order decides "5.000": three digits make a group, so it is 5000, while "5.0" is 5.
        // Hexadecimal digits with separators are refused.
        if (!hex && grouped(r)) {
            plain.slips |= kGroupSeparators;
        } else if (!hex && pointAndZeros(r)) {
            plain.slips |= kDecimalPoint;
            kept = r.groups[0];
        } else {
            return std::nullopt;
        }
    }
    std::string_view digits(r.digits, kept);
    // The last digit stays: "007" becomes "7" and "00" becomes "0".
    if (!hex && digits.size() > 1 && digits[0] == '0') {
        plain.slips |= kLeadingZero;
        while (digits.size() > 1 && digits[0] == '0')
            digits.remove_prefix(1);
    }
    // Text already in plain form, such as "5" or "-5", ends here with nothing to offer.
    if (plain.slips == 0)
        return std::nullopt;
    if (!finish(plain, hex ? "0x" : negative ? "-" : "", digits))
        return std::nullopt;
    return plain;
}

} // namespace qvparse
