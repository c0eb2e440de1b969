// libFuzzer harness for the shared text and number checks, parseNumStr and storeCusText.
// Aborts on a status they may not return or on any byte written outside the field.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "diag/diag.h"
#include "load/values.h"
#include "qvparseXML.h"

namespace {

// The abort is what makes libFuzzer report and keep the input. Only the length is printed, as the
// text can hold arbitrary bytes.
[[noreturn]] void fail(const char *what, const std::string &text) {
    std::fprintf(stderr, "%s (text of %zu bytes)\n", what, text.size());
    std::abort();
}

void checkNumber(const std::string &text) {
    // Starts from a non-zero pattern, so a decimal accepted without being stored fails the
    // print-back check below.
    std::uint32_t value = 0xDEADBEEF;
    const std::uint32_t status = qvparse::parseNumStr(text.c_str(), &value);
    if (status != EVTCUS_OK && status != EVTCUS_ERR_NUM_FORMAT)
        fail("parseNumStr returned a status outside its set", text);
    const bool hex = text.find("0x") != std::string::npos || text.find("0X") != std::string::npos;
    if (status == EVTCUS_OK && !hex) {
        // An accepted decimal prints back as itself.
        char printed[16];
        // Printed as signed, so "-1", stored as 0xFFFFFFFF, matches itself. Accepting "007" would
        // print "7" and fail. The longest result, "-2147483648", fits the 16 bytes.
        std::snprintf(printed, sizeof printed, "%d", static_cast<int>(static_cast<std::int32_t>(value)));
        if (text != printed)
            fail("parseNumStr accepted a decimal that does not print back as itself", text);
    }
}

// A stray write is noticed only within this many bytes on either side of the field.
constexpr std::size_t kMargin = 32;
constexpr unsigned char kGuard = 0xA5;

template <std::size_t fieldSize>
void checkStore(qvparse::Diag &diag, const std::string &text) {
    // The field sits between two guarded margins, and all three start with the same non-zero byte.
    // A field left unwritten therefore has no terminator and fails the success check.
    unsigned char area[kMargin + fieldSize + kMargin];
    std::memset(area, kGuard, sizeof area);
    const std::span<char, fieldSize> field(reinterpret_cast<char *>(area + kMargin), fieldSize);
    const std::uint32_t status = qvparse::storeCusText(diag, text.c_str(), field, "Error: line feed.\n");
    switch (status) {
    case EVTCUS_OK:
        if (!std::memchr(field.data(), '\0', fieldSize))
            fail("a stored text is not terminated within its field", text);
        break;
    case EVTCUS_ERR_TOO_LONG:
    case EVTCUS_ERR_LINE_BREAK:
    case EVTCUS_ERR_XML:
        // A refusal must leave the whole field as it was, not merely terminated.
        for (char c : field)
            if (static_cast<unsigned char>(c) != kGuard)
                fail("a refused text changed its field", text);
        break;
    default:
        fail("storeCusText returned a status outside its set", text);
    }
    for (std::size_t i = 0; i < sizeof area; ++i)
        if ((i < kMargin || i >= kMargin + fieldSize) && area[i] != kGuard)
            fail("storeCusText wrote outside its field", text);
    // Checked after every status, since refusals may add messages to a buffer that was already
    // nearly full.
    if (!std::memchr(diag.c_str(), '\0', qvparse::kDiagBufSize))
        fail("the diagnostic buffer lost its terminator", text);
}

} // namespace

// The first two bytes say how full the diagnostic buffer is before the call; the rest,
// up to a first NUL, is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    // The bytes 0x01 0x02 give 258 before the remainder is taken. The remainder is at most one
    // below the buffer size, which leaves room for the terminator.
    const std::size_t filled = ((std::size_t{data[0]} << 8) | data[1]) % qvparse::kDiagBufSize;
    const auto *rest = reinterpret_cast<const char *>(data + 2);
    // The input is not NUL-terminated, so the scan is bounded by size. Stopping at the first NUL
    // makes text.size() the length the checked functions see.
    const std::string text(rest, strnlen(rest, size - 2));
    checkNumber(text);
    const auto prefilled = [filled] {
        qvparse::Diag diag;
        diag.appendFixed(std::string(filled, 'e'));
        return diag;
    };
    // Each check has its own buffer, so messages from one do not change how full the next one
    // starts.
    qvparse::Diag forName = prefilled(), forText = prefilled(), forSeverity = prefilled();
    // The same text meets fields of 32, 64 and 256 bytes, so a 40-byte ASCII text is too long for
    // the first but can fit the others.
    checkStore<EVTCUS_SEVERITY_NAME_SIZE>(forSeverity, text);
    checkStore<EVTCUS_EVT_NAME_SIZE>(forName, text);
    checkStore<EVTCUS_EVT_TEXT_SIZE>(forText, text);
    return 0;
}
