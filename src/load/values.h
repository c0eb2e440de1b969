// The checks every customized text and number passes before it reaches the table.
// A refused text leaves its field exactly as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "diag/diag.h"
#include "qvparseXML.h"

namespace qvparse {

// The largest field a customized text goes into (description, cause, action).
inline constexpr std::size_t kLargestField = EVTCUS_EVT_TEXT_SIZE;

// The presence and length test (EVTCUS_ERR_NO_TEXT; EVTCUS_ERR_TOO_LONG with the length
// message, counting UTF-8 bytes against field.size() - 1), the line-feed test
// (EVTCUS_ERR_LINE_BREAK, appending lineFeedMessage), then the copy into field, converted
// from UTF-8 to ISO-8859-1 when the text holds non-ASCII bytes (EVTCUS_ERR_XML, no message,
// when it cannot be). The field is written only when the text passes all three. Fields are
// those of the table, at most kLargestField bytes.
std::uint32_t storeCusText(Diag &diag, const char *text, std::span<char> field, std::string_view lineFeedMessage);

// The same for a text whose length the caller measured: text[length] is its terminator.
std::uint32_t storeCusText(Diag &diag, const char *text, std::size_t length, std::span<char> field,
                           std::string_view lineFeedMessage);

// The same for a field whose size is known where it is called: checked when compiled.
template <std::size_t N>
    requires(N != std::dynamic_extent)
std::uint32_t storeCusText(Diag &diag, const char *text, std::span<char, N> field, std::string_view lineFeedMessage) {
    static_assert(N > 0 && N <= kLargestField, "a field of the table");
    return storeCusText(diag, text, std::span<char>(field), lineFeedMessage);
}

template <std::size_t N>
    requires(N != std::dynamic_extent)
std::uint32_t storeCusText(Diag &diag, const char *text, std::size_t length, std::span<char, N> field,
                           std::string_view lineFeedMessage) {
    static_assert(N > 0 && N <= kLargestField, "a field of the table");
    return storeCusText(diag, text, length, std::span<char>(field), lineFeedMessage);
}

// Hexadecimal when "0x"/"0X" appears anywhere, signed 32-bit decimal otherwise.
// Writes *value in every case; 0 or EVTCUS_ERR_NUM_FORMAT.
std::uint32_t parseNumStr(const char *text, std::uint32_t *value);

// A text parseNumStr reads as hexadecimal: "0x" or "0X" anywhere in it.
bool readsAsHex(std::string_view text);

// A text parseNumStr reads as decimal but for its range: an optional minus sign, then digits
// without a leading zero.
bool decimalShaped(std::string_view text);

// A text parseNumStr reads as hexadecimal whose significant digits do not fit in 32 bits,
// so that the value wraps.
bool hexWraps(const char *text);

} // namespace qvparse
