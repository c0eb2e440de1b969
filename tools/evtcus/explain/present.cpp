// The shared presentation forms (present.h): numbers, status names, keywords and places as
// every report, the page and the editor server show them.
#include "explain/present.h"

#include <algorithm>
#include <cstdio>

#include "facts.h"

namespace evtcus {

namespace {

// Turns the plain numbers of a problem into the text shown for them. The status map expands once
// into a constant table, which statusInfo scans row by row. statusName builds on that scan and
// falls back to hex for a value without a row.
#define EVTCUS_STATUS_INFO_ROW(name, value, meaning) StatusInfo{#name, value, meaning},
constexpr StatusInfo kStatuses[] = {EVTCUS_STATUS_MAP(EVTCUS_STATUS_INFO_ROW)};
#undef EVTCUS_STATUS_INFO_ROW

} // namespace

StatusInfo statusInfo(std::uint32_t status) {
    for (const StatusInfo &info : kStatuses)
        if (info.value == status)
            return info;
    return {nullptr, status, nullptr};
}

std::string hex(std::uint32_t value, int digits) {
    char text[16];
    // The star takes the minimum width from digits: 31 gives 0x1F with 1 and 0x001F with 4.
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string statusName(std::uint32_t status) {
    const StatusInfo info = statusInfo(status);
    return info.name ? info.name : hex(status);
}

const char *logLocationKeyword(std::size_t id) {
    for (const auto &row : qvparse::evtLogLocationTable)
        if (row.id == id)
            return row.name;
    return "none";
}

std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), startsCharacter));
}

std::string where(const Problem &p) {
    std::string s = p.file;
    if (p.line > 0) {
        s += ':';
        s += std::to_string(p.line);
        if (p.column > 0) {
            s += ':';
            s += std::to_string(p.column);
        }
    }
    return s;
}

} // namespace evtcus
