// The diagnostic buffers, libxml2's two error callbacks and the append rules.
// Never writes beyond a buffer or a scratch text, whatever a message's length.
#include "validate/diag.h"

#include <libxml/xmlerror.h>

#include <cstdio>
#include <cstring>

namespace qvparse {

DiagBuf evtCusErrBuf;
DiagBuf relaxNGErrBuf;

namespace {

bool outOfMemory = false;

// libxml2 records an error as its last error before it hands the message to a handler.
void noteOutOfMemory() {
    const xmlError *last = xmlGetLastError();
    if (last && last->code == XML_ERR_NO_MEMORY)
        outOfMemory = true;
}

std::size_t textLength(const DiagBuf &buf) { return strnlen(buf, kDiagBufSize - 1); }

// Appends text at the end of buf, cut so that the terminator still fits.
void appendCut(DiagBuf &buf, std::string_view text) {
    const std::size_t used = textLength(buf);
    const std::size_t room = kDiagBufSize - 1 - used;
    const std::size_t n = text.size() < room ? text.size() : room;
    text.copy(buf + used, n);
    buf[used + n] = '\0';
}

// vsnprintf returns the length it wanted; the scratch holds at most its size - 1.
std::string_view formatted(char *scratch, std::size_t size, int wanted) {
    if (wanted < 0) {
        scratch[0] = '\0';
        return {};
    }
    const auto len = static_cast<std::size_t>(wanted);
    return {scratch, len < size ? len : size - 1};
}

} // namespace

void clearDiag(DiagBuf &buf) { std::memset(buf, 0, sizeof buf); }

void appendHandlerMessage(DiagBuf &buf, const char *fmt, std::va_list args) {
    char scratch[kHandlerScratchSize];
    const std::string_view msg = formatted(scratch, sizeof scratch, std::vsnprintf(scratch, sizeof scratch, fmt, args));
    if (textLength(buf) < kHandlerAppendLimit)
        appendCut(buf, msg);
}

void clearOutOfMemory() {
    xmlResetLastError();
    outOfMemory = false;
}

bool outOfMemoryReported() { return outOfMemory; }

void evtCusErrorHandler(void *, const char *fmt, ...) {
    noteOutOfMemory();
    std::va_list args;
    va_start(args, fmt);
    appendHandlerMessage(evtCusErrBuf, fmt, args);
    va_end(args);
}

void relaxNGErrorHandler(void *, const char *fmt, ...) {
    noteOutOfMemory();
    std::va_list args;
    va_start(args, fmt);
    appendHandlerMessage(relaxNGErrBuf, fmt, args);
    va_end(args);
}

void appendOwnMessage(const char *fmt, ...) {
    char scratch[kOwnScratchSize];
    std::va_list args;
    va_start(args, fmt);
    const std::string_view msg = formatted(scratch, sizeof scratch, std::vsnprintf(scratch, sizeof scratch, fmt, args));
    va_end(args);
    if (textLength(evtCusErrBuf) < kOwnAppendLimit)
        appendCut(evtCusErrBuf, msg);
}

Excerpt excerptOf(const char *text) {
    constexpr std::size_t kWhole = 63;
    constexpr std::size_t kCut = 60;
    const std::string_view t = text ? text : "";
    const bool cut = t.size() > kWhole;
    return {static_cast<int>(cut ? kCut : t.size()), t.data(), cut ? "..." : ""};
}

void appendFixedMessage(std::string_view msg) { appendCut(evtCusErrBuf, msg); }

} // namespace qvparse
