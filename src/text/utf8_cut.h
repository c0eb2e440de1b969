// Where a UTF-8 text may be cut to fit a field without splitting a character.
// Pure arithmetic on the bytes: reads at most the byte at the cut, writes nothing.
#pragma once

#include <cstddef>
#include <string_view>

namespace qvparse {

// The longest prefix of text of at most limit bytes that ends on a character boundary: a
// cut never lands before a continuation byte (10xxxxxx). Malformed input cannot make it
// step back more than the three bytes a character may continue for.
constexpr std::size_t wholeCharacterPrefix(std::string_view text, std::size_t limit) {
    constexpr std::size_t kMaxContinuation = 3;
    if (text.size() <= limit)
        return text.size();
    std::size_t cut = limit;
    const auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    for (std::size_t back = 0; cut > 0 && back < kMaxContinuation && continues(cut); ++back)
        --cut;
    // More continuation bytes than any character has: no character to keep whole.
    return continues(cut) ? limit : cut;
}

static_assert(wholeCharacterPrefix("abc", 5) == 3);
static_assert(wholeCharacterPrefix("abcdef", 3) == 3);
static_assert(wholeCharacterPrefix("ab\xC3\xA9", 3) == 2);        // é across the cut
static_assert(wholeCharacterPrefix("ab\xC3\xA9z", 4) == 4);       // é ends at the cut
static_assert(wholeCharacterPrefix("a\xE2\x9C\x93", 3) == 1);     // ✓ across the cut
static_assert(wholeCharacterPrefix("\xF0\x9F\x98\x80", 3) == 0);  // a four-byte character, none fits
static_assert(wholeCharacterPrefix("a\x80\x80\x80\x80\x80", 5) == 5); // malformed: cut as bytes

} // namespace qvparse
