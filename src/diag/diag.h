// One call's diagnostic text and the only ways text gets into it: libxml2's handler
// messages, the library's own messages and the fixed texts. Never written past its end.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string_view>

namespace qvparse {

inline constexpr std::size_t kDiagBufSize = 1024;

// libxml2's messages are kept while the text holds fewer than kHandlerAppendLimit
// characters, each cut to kHandlerScratchSize - 1: a text that takes its last message at
// kHandlerAppendLimit - 1 ends at most at kDiagBufSize - 2 characters.
inline constexpr std::size_t kHandlerAppendLimit = 768;
inline constexpr std::size_t kHandlerScratchSize = 256;
// The library's own formatted messages are kept below kOwnAppendLimit, each cut to
// kOwnScratchSize - 1.
inline constexpr std::size_t kOwnAppendLimit = 896;
inline constexpr std::size_t kOwnScratchSize = 128;

static_assert(kHandlerAppendLimit - 1 + kHandlerScratchSize - 1 < kDiagBufSize);

// The text a load (or a validation) gathers. Each call owns one, so calls on different
// threads never share text.
class Diag {
  public:
    void clear();
    std::string_view view() const;
    const char *c_str() const { return text_; }

    // A handler's message: formatted into kHandlerScratchSize bytes, appended whole while
    // the text holds fewer than kHandlerAppendLimit characters.
    void appendHandler(const char *fmt, std::va_list args);

    // A message the library gives in libxml2's place (about opening the document): the
    // handler rule.
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void appendAsHandler(const char *fmt, ...);

    // The library's own formatted messages: kOwnScratchSize bytes, kept below kOwnAppendLimit.
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void appendOwn(const char *fmt, ...);

    // Fixed messages (the line-feed texts) are appended without a length test, cut at the
    // text's end.
    void appendFixed(std::string_view msg);

    // Validation messages replace what was gathered.
    void replace(std::string_view text);

    // libxml2 carries on after many failed allocations with a document or schema that
    // silently lacks a node, so a call that saw one cannot trust what it read.
    void noteOutOfMemory() { outOfMemory_ = true; }
    bool outOfMemory() const { return outOfMemory_; }

  private:
    char text_[kDiagBufSize] = {};
    bool outOfMemory_ = false;
};

// The libxml2 error function for generic errors: ctx is the Diag the message goes to. It
// keeps the handler rule and notes an out-of-memory report.
void evtCusErrorHandler(void *ctx, const char *fmt, ...);
// What that function does with one message, for handlers that do more with it.
void takeHandlerMessage(Diag &diag, const char *fmt, std::va_list args);
// RelaxNG errors and warnings are taken the same way, by the same function.
inline constexpr auto *relaxNGErrorHandler = &evtCusErrorHandler;

} // namespace qvparse
