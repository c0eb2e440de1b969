// SHA-256 and base64 (constexpr, so known answers are checked at compile time): the page's
// content security policy names its one script and style sheet by the hash of their bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace evtcus::render {

using Digest = std::array<std::uint8_t, 32>;

namespace sha256_detail {

// compress adds entry i in round i, so the order counts as much as the values. A wrong digit gives
// a wrong digest, and a browser enforcing the policy then blocks the page's own style and script.
constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::size_t kBlock = 64;
constexpr std::size_t kLengthBytes = 8;

// n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value. The callers here pass 2 to 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// One 64-byte block into the state.
constexpr void compress(std::array<std::uint32_t, 8> &h, const std::array<std::uint8_t, kBlock> &block) {
    std::array<std::uint32_t, 64> w{};
    // Words are read big-endian whatever the host's byte order: bytes 61 62 63 80 become
    // 0x61626380. Each byte is widened to unsigned first, since a promoted int shifted by 24 could
    // reach the sign bit.
    for (std::size_t i = 0; i < 16; ++i)
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    // Each word needs those 2, 7, 15 and 16 places back, so this runs upwards from 16. The sums
    // wrap modulo 2^32, as the algorithm requires.
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The rounds work on a copy because the state from before the block is added back at the end.
    std::array<std::uint32_t, 8> v = h;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
        const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const std::uint32_t t1 = v[7] + s1 + choice + kRound[i] + w[i];
        const std::uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
        const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        // The right-hand side is built completely from the old v before it is assigned, so no
        // value is overwritten while still needed.
        v = {t1 + s0 + majority, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (std::size_t i = 0; i < 8; ++i)
        h[i] += v[i];
}

} // namespace sha256_detail

constexpr Digest sha256(std::string_view data) {
    using namespace sha256_detail;
    std::array<std::uint32_t, 8> h = kInitial;
    std::array<std::uint8_t, kBlock> block{};
    std::size_t used = 0;
    for (const char c : data) {
        // used stays below kBlock between characters, so this write is in range and there is
        // always room for the 0x80 byte after the loop.
        block[used++] = static_cast<std::uint8_t>(c);
        if (used == kBlock) {
            compress(h, block);
            used = 0;
        }
    }
    // Padding: a one bit, zeros, and the length in bits as a big-endian 64-bit number.
    block[used++] = 0x80;
    // The length needs the last 8 bytes of a block. 55 bytes of data leave used at 56 and still
    // fit in one block; 56 bytes leave it at 57, so this block is zero-filled and the length goes
    // into another.
    if (used > kBlock - kLengthBytes) {
        while (used < kBlock)
            block[used++] = 0;
        compress(h, block);
        used = 0;
    }
    while (used < kBlock - kLengthBytes)
        block[used++] = 0;
    // Counts the data alone, without padding: 3 bytes give 24.
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    for (int shift = 56; shift >= 0; shift -= 8)
        block[used++] = static_cast<std::uint8_t>(bits >> shift);
    compress(h, block);
    Digest out{};
    // Takes each word's high byte first: i = 5 reads h[1] shifted right by 16.
    for (std::size_t i = 0; i < 32; ++i)
        out[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

// Standard base64 with padding: a 32-byte digest gives 44 characters.
template <std::size_t N> constexpr std::array<char, (N + 2) / 3 * 4> base64(const std::array<std::uint8_t, N> &bytes) {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<char, (N + 2) / 3 * 4> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; i < N; i += 3) {
        const std::size_t left = N - i;
        // Missing bytes count as zero bits. For 32 bytes the eleventh group starts at 30 with two
        // left, so it ends in a single '='.
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
        out[o++] = kAlphabet[group >> 18 & 63];
        out[o++] = kAlphabet[group >> 12 & 63];
        out[o++] = left > 1 ? kAlphabet[group >> 6 & 63] : '=';
        out[o++] = left > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

// The source expression a content security policy takes for an inline block: 'sha256-...'.
inline std::string hashSource(std::string_view block) {
    // The hash must cover exactly what stands between the tags, so writePage puts nothing, not
    // even a newline, between a tag and its block.
    const auto encoded = base64(sha256(block));
    std::string source = "'sha256-";
    // The array has no terminating null, so its size must be passed.
    source.append(encoded.data(), encoded.size());
    source += '\'';
    return source;
}

} // namespace evtcus::render
