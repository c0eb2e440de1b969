// General helpers for texts that go into fixed buffers: a bounded copy and the excerpt a
// message quotes. Neither ever writes or points past the text or the field it is given.
#pragma once

#include <cstddef>
#include <string_view>

namespace qvparse {

// Copies a text into a fixed field, cut to fit, always NUL-terminated.
template <std::size_t N>
void copyBounded(char (&field)[N], std::string_view text) {
    static_assert(N > 0);
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, n);
    field[n] = '\0';
}

// A text quoted in a message: whole up to kExcerptWhole bytes, else its first kExcerptCut
// bytes and "...", so that the quote keeps a message within its scratch. Print it with
// "%.*s%s" and its three parts.
inline constexpr std::size_t kExcerptWhole = 63;
inline constexpr std::size_t kExcerptCut = 60;

struct Excerpt {
    int length;
    const char *head;
    const char *mark;
};

inline Excerpt excerptOf(const char *text) {
    const std::string_view t = text ? text : "";
    const bool cut = t.size() > kExcerptWhole;
    return {static_cast<int>(cut ? kExcerptCut : t.size()), t.data(), cut ? "..." : ""};
}

} // namespace qvparse
