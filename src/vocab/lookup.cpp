// Lookups over the keyword tables, including the two exported severity conversions.
// Reads constant data only; never writes more than the one result it is asked for.
#include <cstring>

#include "qvparseXML.h"
#include "vocab/tables.h"
#include "vocab/vocab.h"

namespace qvparse {

namespace {

constexpr const char kUnknownClassName[] = "unknown class";
constexpr std::uint8_t kUnknownSeverity = 0;
constexpr std::uint8_t kHighestSeverity = 7;

// Binary search on unsigned positions; the stop at middle 0 keeps high from wrapping.
template <std::size_t N>
const EvtNameId *findByName(const std::array<EvtNameId, N> &rows, const char *name) {
    if (!name)
        return nullptr;
    std::size_t low = 0;
    std::size_t high = N - 1;
    while (low <= high) {
        const std::size_t middle = (low + high) / 2;
        const int cmp = std::strcmp(name, rows[middle].name);
        if (cmp == 0)
            return &rows[middle];
        if (cmp > 0) {
            low = middle + 1;
        } else {
            if (middle == 0)
                return nullptr;
            high = middle - 1;
        }
    }
    return nullptr;
}

} // namespace

std::uint32_t getEvtClassId(const char *name, std::uint16_t *classId) {
    const EvtNameId *row = findByName(evtClassTable, name);
    *classId = row ? row->id : 0;
    return row ? EVTCUS_OK : EVTCUS_ERR_NULL_ARG;
}

std::optional<std::uint8_t> severityOf(const char *name) {
    const EvtNameId *row = findByName(evtSeverityTable, name);
    return row ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(row->id)) : std::nullopt;
}

const char *getEvtClassName(std::uint16_t classId) {
    for (const auto &row : evtClassTable)
        if (row.id == classId)
            return row.name;
    return kUnknownClassName;
}

std::uint32_t getEvtLogLocationId(const char *name, std::uint8_t *locationId) {
    if (!name)
        return EVTCUS_OK;
    for (const auto &row : evtLogLocationTable) {
        if (std::strcmp(name, row.name) == 0) {
            *locationId = static_cast<std::uint8_t>(row.id);
            break;
        }
    }
    return EVTCUS_OK;
}

} // namespace qvparse

using qvparse::evtSeverityTable;

extern "C" QVPARSEXML_API void getEvtInternalSeverityId(const char *name, std::uint8_t *severity) {
    if (!severity)
        return;
    *severity = qvparse::severityOf(name).value_or(qvparse::kUnknownSeverity);
}

extern "C" QVPARSEXML_API const char *getEvtInternalStrSeverity(std::uint8_t severity) {
    if (severity > qvparse::kHighestSeverity)
        severity = qvparse::kUnknownSeverity;
    for (const auto &row : evtSeverityTable)
        if (row.id == severity)
            return row.name;
    return evtSeverityTable[6].name; // not reached: the table has a row for each of 0 to 7
}
