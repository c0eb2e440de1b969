// The append rules of one call's diagnostic text and libxml2's two error callbacks.
// Never writes beyond the text or a scratch buffer, whatever a message's length.
#include "diag/diag.h"

#include <libxml/xmlerror.h>

#include <cstdio>
#include <cstring>

namespace qvparse {

namespace {

// vsnprintf returns the length it wanted; the scratch holds at most its size - 1.
std::string_view formatted(char *scratch, std::size_t size, int wanted) {
    if (wanted < 0) {
        scratch[0] = '\0';
        return {};
    }
    const auto len = static_cast<std::size_t>(wanted);
    return {scratch, len < size ? len : size - 1};
}

// libxml2 records an error as its thread's last error before it hands the message over.
void noteOutOfMemory(Diag &diag) {
    const xmlError *last = xmlGetLastError();
    if (last && last->code == XML_ERR_NO_MEMORY)
        diag.noteOutOfMemory();
}

} // namespace

void Diag::clear() {
    std::memset(text_, 0, sizeof text_);
    outOfMemory_ = false;
}

std::string_view Diag::view() const { return {text_, strnlen(text_, sizeof text_ - 1)}; }

void Diag::appendFixed(std::string_view msg) {
    const std::size_t used = view().size();
    const std::size_t room = sizeof text_ - 1 - used;
    const std::size_t n = msg.size() < room ? msg.size() : room;
    msg.copy(text_ + used, n);
    text_[used + n] = '\0';
}

void Diag::replace(std::string_view text) {
    text_[0] = '\0';
    appendFixed(text);
}

void Diag::appendHandler(const char *fmt, std::va_list args) {
    char scratch[kHandlerScratchSize];
    const std::string_view msg = formatted(scratch, sizeof scratch, std::vsnprintf(scratch, sizeof scratch, fmt, args));
    if (view().size() < kHandlerAppendLimit)
        appendFixed(msg);
}

void Diag::appendAsHandler(const char *fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    appendHandler(fmt, args);
    va_end(args);
}

void Diag::appendOwn(const char *fmt, ...) {
    char scratch[kOwnScratchSize];
    std::va_list args;
    va_start(args, fmt);
    const std::string_view msg = formatted(scratch, sizeof scratch, std::vsnprintf(scratch, sizeof scratch, fmt, args));
    va_end(args);
    if (view().size() < kOwnAppendLimit)
        appendFixed(msg);
}

void takeHandlerMessage(Diag &diag, const char *fmt, std::va_list args) {
    noteOutOfMemory(diag);
    diag.appendHandler(fmt, args);
}

void evtCusErrorHandler(void *ctx, const char *fmt, ...) {
    if (!ctx)
        return;
    std::va_list args;
    va_start(args, fmt);
    takeHandlerMessage(*static_cast<Diag *>(ctx), fmt, args);
    va_end(args);
}

} // namespace qvparse
