// Looking at a text a machine word at a time: a word read from any address, a byte spread
// over a word, and the bytes of a word that are zero. Reads exactly sizeof(Word) bytes.
#pragma once

#include <cstring>

namespace qvparse {

template <typename Word> Word wordAt(const void *p) {
    Word word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The byte in every byte of a word.
template <typename Word> constexpr Word everyByte(unsigned char byte) { return static_cast<Word>(~Word{0} / 0xFF * byte); }

// The high bit of each byte of word that is zero, and of no other.
template <typename Word> constexpr Word zeroBytes(Word word) {
    constexpr Word kLowSeven = everyByte<Word>(0x7F);
    return static_cast<Word>(~(((word & kLowSeven) + kLowSeven) | word | kLowSeven));
}

} // namespace qvparse
