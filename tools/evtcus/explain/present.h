// The small forms every presenter shares: a value in hexadecimal, a status by name, a log
// location's keyword and a problem's FILE:LINE:COL, so that the reports, page and server agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "explain/problem.h"

namespace evtcus {

struct StatusInfo {
    const char *name; // nullptr for a value the header does not list
    std::uint32_t value;
    const char *meaning;
};
StatusInfo statusInfo(std::uint32_t status);

// "0x1F"; digits pads with zeros to at least that many hexadecimal digits.
std::string hex(std::uint32_t value, int digits = 1);
// The status's name in the public header, its hexadecimal form when the header lists none.
std::string statusName(std::uint32_t status);
// The keyword a document writes for log location `id`; "none" for an id no keyword names.
const char *logLocationKeyword(std::size_t id);
// Whether a byte of UTF-8 starts a character (is no continuation byte).
constexpr bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
// The characters of a UTF-8 text.
std::size_t characterCount(std::string_view text);
// FILE:LINE:COL, leaving out what is unknown.
std::string where(const Problem &problem);

} // namespace evtcus
