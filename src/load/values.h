// The checks every customized text and number passes before it reaches the table.
// A refused text leaves its field exactly as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "diag/diag.h"

namespace qvparse {

// 0 when text fits a field of field.size() bytes with its terminator;
// EVTCUS_ERR_NO_TEXT for no text; EVTCUS_ERR_TOO_LONG with the length message.
std::uint32_t checkStrLen(Diag &diag, const char *text, std::uint16_t fieldSize);

// True when text holds a line feed.
bool hasLineFeed(const char *text);

// Copies text into field, converting UTF-8 to ISO-8859-1 when it holds non-ASCII bytes.
// EVTCUS_ERR_XML (no message) when it cannot be converted; the field is then untouched.
std::uint32_t copyLatin1Str(const char *text, std::span<char> field);

// checkStrLen, the line-feed test (appending lineFeedMessage to diag), then copyLatin1Str.
std::uint32_t storeCusText(Diag &diag, const char *text, std::span<char> field, std::string_view lineFeedMessage);

// Hexadecimal when "0x"/"0X" appears anywhere, signed 32-bit decimal otherwise.
// Writes *value in every case; 0 or EVTCUS_ERR_NUM_FORMAT.
std::uint32_t parseNumStr(const char *text, std::uint32_t *value);

} // namespace qvparse
