// Characters a word processor puts in that ISO-8859-1 lacks, with what to type instead: one
// table for the words that name them and the fixes that replace them.
#pragma once

#include <cstdint>

namespace qvparse::fix {

struct Typographic {
    std::uint32_t character;
    const char *replacement;
    const char *said; // the replacement as a sentence names it
};

inline constexpr Typographic kTypographic[] = {
    {0x2018, "'", "a straight apostrophe (')"},  {0x2019, "'", "a straight apostrophe (')"},
    {0x201A, "'", "a straight apostrophe (')"},  {0x2032, "'", "a straight apostrophe (')"},
    {0x201C, "\"", "a straight double quote (\")"}, {0x201D, "\"", "a straight double quote (\")"},
    {0x201E, "\"", "a straight double quote (\")"}, {0x2033, "\"", "a straight double quote (\")"},
    {0x2010, "-", "\"-\""}, {0x2011, "-", "\"-\""}, {0x2012, "-", "\"-\""}, {0x2013, "-", "\"-\""},
    {0x2014, "-", "\"-\""}, {0x2212, "-", "\"-\""}, {0x2026, "...", "\"...\""},
    {0x2022, "*", "\"*\""}, {0x20AC, "EUR", "\"EUR\""}, {0x2122, "(TM)", "\"(TM)\""},
    {0x00A0, " ", "a plain space"},
};

// nullptr when the character has no typed stand-in.
constexpr const Typographic *typographic(std::uint32_t c) {
    for (const Typographic &t : kTypographic)
        if (t.character == c)
            return &t;
    return nullptr;
}

} // namespace qvparse::fix
