// What the library knows of characters beyond ASCII: which ones are invisible or format
// characters and their names, which are decimal digits of other scripts, which ISO-8859-1
// holds, and which letter with a combining mark it holds as one character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvparse {

inline constexpr std::uint32_t kLatin1Last = 0xFF;
inline constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

constexpr bool hasLatin1Form(std::uint32_t c) { return c <= kLatin1Last; }

// The character c, written as UTF-8 at the end of out.
inline void appendUtf8(std::string &out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One character of UTF-8 text from at, which it moves past it; U+FFFD for a malformed
// byte, which it moves past alone.
constexpr std::uint32_t nextCharacter(std::string_view text, std::size_t &at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) {
        ++at;
        return kReplacementCharacter;
    }
    std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            ++at;
            return kReplacementCharacter;
        }
        c = (c << 6) | (next & 0x3F);
    }
    at += static_cast<std::size_t>(length);
    return c;
}

struct NamedCharacter {
    std::uint32_t character;
    std::string_view name;
};

// Characters an author does not see, or sees as a plain space, in an editor.
inline constexpr std::array kInvisibleCharacters = {
    NamedCharacter{0x00A0, "NO-BREAK SPACE"},
    NamedCharacter{0x00AD, "SOFT HYPHEN"},
    NamedCharacter{0x034F, "COMBINING GRAPHEME JOINER"},
    NamedCharacter{0x061C, "ARABIC LETTER MARK"},
    NamedCharacter{0x180E, "MONGOLIAN VOWEL SEPARATOR"},
    NamedCharacter{0x2000, "EN QUAD"},
    NamedCharacter{0x2001, "EM QUAD"},
    NamedCharacter{0x2002, "EN SPACE"},
    NamedCharacter{0x2003, "EM SPACE"},
    NamedCharacter{0x2004, "THREE-PER-EM SPACE"},
    NamedCharacter{0x2005, "FOUR-PER-EM SPACE"},
    NamedCharacter{0x2006, "SIX-PER-EM SPACE"},
    NamedCharacter{0x2007, "FIGURE SPACE"},
    NamedCharacter{0x2008, "PUNCTUATION SPACE"},
    NamedCharacter{0x2009, "THIN SPACE"},
    NamedCharacter{0x200A, "HAIR SPACE"},
    NamedCharacter{0x200B, "ZERO WIDTH SPACE"},
    NamedCharacter{0x200C, "ZERO WIDTH NON-JOINER"},
    NamedCharacter{0x200D, "ZERO WIDTH JOINER"},
    NamedCharacter{0x200E, "LEFT-TO-RIGHT MARK"},
    NamedCharacter{0x200F, "RIGHT-TO-LEFT MARK"},
    NamedCharacter{0x2028, "LINE SEPARATOR"},
    NamedCharacter{0x2029, "PARAGRAPH SEPARATOR"},
    NamedCharacter{0x202A, "LEFT-TO-RIGHT EMBEDDING"},
    NamedCharacter{0x202B, "RIGHT-TO-LEFT EMBEDDING"},
    NamedCharacter{0x202C, "POP DIRECTIONAL FORMATTING"},
    NamedCharacter{0x202D, "LEFT-TO-RIGHT OVERRIDE"},
    NamedCharacter{0x202E, "RIGHT-TO-LEFT OVERRIDE"},
    NamedCharacter{0x202F, "NARROW NO-BREAK SPACE"},
    NamedCharacter{0x205F, "MEDIUM MATHEMATICAL SPACE"},
    NamedCharacter{0x2060, "WORD JOINER"},
    NamedCharacter{0x2066, "LEFT-TO-RIGHT ISOLATE"},
    NamedCharacter{0x2067, "RIGHT-TO-LEFT ISOLATE"},
    NamedCharacter{0x2068, "FIRST STRONG ISOLATE"},
    NamedCharacter{0x2069, "POP DIRECTIONAL ISOLATE"},
    NamedCharacter{0x3000, "IDEOGRAPHIC SPACE"},
    NamedCharacter{0xFE0E, "VARIATION SELECTOR-15"},
    NamedCharacter{0xFE0F, "VARIATION SELECTOR-16"},
    NamedCharacter{0xFEFF, "ZERO WIDTH NO-BREAK SPACE (BYTE ORDER MARK)"},
};

// The combining marks a Latin letter takes in ISO-8859-1, by name.
inline constexpr std::array kCombiningMarks = {
    NamedCharacter{0x0300, "COMBINING GRAVE ACCENT"}, NamedCharacter{0x0301, "COMBINING ACUTE ACCENT"},
    NamedCharacter{0x0302, "COMBINING CIRCUMFLEX ACCENT"}, NamedCharacter{0x0303, "COMBINING TILDE"},
    NamedCharacter{0x0308, "COMBINING DIAERESIS"},    NamedCharacter{0x030A, "COMBINING RING ABOVE"},
    NamedCharacter{0x0327, "COMBINING CEDILLA"},
};

constexpr bool isCombiningMark(std::uint32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// The name of an invisible, format or combining character; empty for any other.
constexpr std::string_view invisibleName(std::uint32_t c) {
    for (const NamedCharacter &n : kInvisibleCharacters)
        if (n.character == c)
            return n.name;
    for (const NamedCharacter &n : kCombiningMarks)
        if (n.character == c)
            return n.name;
    return isCombiningMark(c) ? "COMBINING MARK" : "";
}

constexpr bool isInvisible(std::uint32_t c) { return !invisibleName(c).empty(); }

// A base letter and combining mark that ISO-8859-1 holds as one character.
struct Composed {
    char base;
    std::uint32_t mark;
    std::uint32_t composed;
};

namespace detail {
// The capitals of U+00C0 to U+00DD that are an ASCII letter and one mark; each small letter
// is its capital's code point plus 0x20.
inline constexpr Composed kCapitals[] = {
    {'A', 0x300, 0xC0}, {'A', 0x301, 0xC1}, {'A', 0x302, 0xC2}, {'A', 0x303, 0xC3}, {'A', 0x308, 0xC4},
    {'A', 0x30A, 0xC5}, {'C', 0x327, 0xC7}, {'E', 0x300, 0xC8}, {'E', 0x301, 0xC9}, {'E', 0x302, 0xCA},
    {'E', 0x308, 0xCB}, {'I', 0x300, 0xCC}, {'I', 0x301, 0xCD}, {'I', 0x302, 0xCE}, {'I', 0x308, 0xCF},
    {'N', 0x303, 0xD1}, {'O', 0x300, 0xD2}, {'O', 0x301, 0xD3}, {'O', 0x302, 0xD4}, {'O', 0x303, 0xD5},
    {'O', 0x308, 0xD6}, {'U', 0x300, 0xD9}, {'U', 0x301, 0xDA}, {'U', 0x302, 0xDB}, {'U', 0x308, 0xDC},
    {'Y', 0x301, 0xDD},
};
} // namespace detail

// The ISO-8859-1 character base and mark make together; nothing when it holds none.
constexpr std::optional<std::uint32_t> composedLatin1(std::uint32_t base, std::uint32_t mark) {
    constexpr std::uint32_t kSmall = 0x20;
    if (base == 'y' && mark == 0x308)
        return 0xFF;
    for (const Composed &c : detail::kCapitals) {
        const auto capital = static_cast<std::uint32_t>(static_cast<unsigned char>(c.base));
        if (c.mark == mark && (base == capital || base == capital + kSmall))
            return base == capital ? c.composed : c.composed + kSmall;
    }
    return std::nullopt;
}
static_assert(composedLatin1('u', 0x308) == 0xFC && composedLatin1('C', 0x327) == 0xC7 && !composedLatin1('x', 0x301));

// The scripts whose decimal digits people type for numbers, by the code point of their zero.
inline constexpr std::array kDigitZeros = {
    NamedCharacter{0x0660, "Arabic-Indic"},   NamedCharacter{0x06F0, "Extended Arabic-Indic"},
    NamedCharacter{0x07C0, "NKo"},            NamedCharacter{0x0966, "Devanagari"},
    NamedCharacter{0x09E6, "Bengali"},        NamedCharacter{0x0A66, "Gurmukhi"},
    NamedCharacter{0x0AE6, "Gujarati"},       NamedCharacter{0x0B66, "Oriya"},
    NamedCharacter{0x0BE6, "Tamil"},          NamedCharacter{0x0C66, "Telugu"},
    NamedCharacter{0x0CE6, "Kannada"},        NamedCharacter{0x0D66, "Malayalam"},
    NamedCharacter{0x0DE6, "Sinhala"},        NamedCharacter{0x0E50, "Thai"},
    NamedCharacter{0x0ED0, "Lao"},            NamedCharacter{0x0F20, "Tibetan"},
    NamedCharacter{0x1040, "Myanmar"},        NamedCharacter{0x1090, "Myanmar Shan"},
    NamedCharacter{0x17E0, "Khmer"},          NamedCharacter{0x1810, "Mongolian"},
    NamedCharacter{0x1946, "Limbu"},          NamedCharacter{0x19D0, "New Tai Lue"},
    NamedCharacter{0x1A80, "Tai Tham"},       NamedCharacter{0x1A90, "Tai Tham"},
    NamedCharacter{0x1B50, "Balinese"},       NamedCharacter{0x1BB0, "Sundanese"},
    NamedCharacter{0x1C40, "Lepcha"},         NamedCharacter{0x1C50, "Ol Chiki"},
    NamedCharacter{0xA620, "Vai"},            NamedCharacter{0xA8D0, "Saurashtra"},
    NamedCharacter{0xA900, "Kayah Li"},       NamedCharacter{0xA9D0, "Javanese"},
    NamedCharacter{0xA9F0, "Myanmar Tai Laing"}, NamedCharacter{0xAA50, "Cham"},
    NamedCharacter{0xABF0, "Meetei Mayek"},   NamedCharacter{0xFF10, "full-width"},
    NamedCharacter{0x104A0, "Osmanya"},       NamedCharacter{0x11066, "Brahmi"},
    NamedCharacter{0x1D7CE, "mathematical"},  NamedCharacter{0x1D7D8, "mathematical"},
    NamedCharacter{0x1D7E2, "mathematical"},  NamedCharacter{0x1D7EC, "mathematical"},
    NamedCharacter{0x1D7F6, "mathematical"},  NamedCharacter{0x1E950, "Adlam"},
};

struct Digit {
    int value;
    std::string_view script; // "" for 0 to 9
};

// c as a decimal digit of any script the table knows; nothing for any other character.
constexpr std::optional<Digit> decimalDigit(std::uint32_t c) {
    if (c >= '0' && c <= '9')
        return Digit{static_cast<int>(c - '0'), ""};
    for (const NamedCharacter &zero : kDigitZeros)
        if (c >= zero.character && c < zero.character + 10)
            return Digit{static_cast<int>(c - zero.character), zero.name};
    return std::nullopt;
}

} // namespace qvparse
