// The two diagnostic text buffers and the only ways text gets into them.
// Every append is bounded by the buffer: nothing is ever written past its last byte.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string_view>

namespace qvparse {

inline constexpr std::size_t kDiagBufSize = 1024;
using DiagBuf = char[kDiagBufSize];

// libxml2's messages are kept while the buffer holds fewer than this many characters.
inline constexpr std::size_t kHandlerAppendLimit = 768;
inline constexpr std::size_t kHandlerScratchSize = 256;
// The library's own formatted messages are kept below this mark.
inline constexpr std::size_t kOwnAppendLimit = 896;
inline constexpr std::size_t kOwnScratchSize = 128;

extern DiagBuf evtCusErrBuf;  // the loader's text, copied into the table's errMsg
extern DiagBuf relaxNGErrBuf; // RelaxNG schema and validation messages

void clearDiag(DiagBuf &buf);

// Whether libxml2 reported running out of memory through either handler since the
// last clearOutOfMemory. libxml2 carries on after many failed allocations with a
// document or schema that silently lacks a node, so a load that saw one cannot trust
// what it read.
void clearOutOfMemory();
bool outOfMemoryReported();

// libxml2 callbacks (generic errors; RelaxNG errors and warnings). The context is unused.
void evtCusErrorHandler(void *ctx, const char *fmt, ...);
void relaxNGErrorHandler(void *ctx, const char *fmt, ...);

// The handlers' rule: format into the 256-byte scratch (cut to fit) and append it
// whole while buf holds fewer than 768 characters.
void appendHandlerMessage(DiagBuf &buf, const char *fmt, std::va_list args);

// The library's own formatted messages: 128-byte scratch, appended to evtCusErrBuf
// while it holds fewer than 896 characters.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void appendOwnMessage(const char *fmt, ...);

// Fixed messages (the line-feed texts) are appended without a length test, cut at the
// buffer's end.
void appendFixedMessage(std::string_view msg);

// A text quoted in a message: whole up to 63 bytes, else its first 60 bytes and "...".
// Print it with "%.*s%s" and its three parts.
struct Excerpt {
    int length;
    const char *head;
    const char *mark;
};
Excerpt excerptOf(const char *text);

// Copies a text into a fixed field, cut to fit, always NUL-terminated.
template <std::size_t N>
void copyBounded(char (&field)[N], std::string_view text) {
    static_assert(N > 0);
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, n);
    field[n] = '\0';
}

} // namespace qvparse
