// Putting a table back to zero after a load, writing only where the load wrote: the loads
// of a check run reuse their tables, and clearing a whole one would evict the parser's data.
#include <cstddef>
#include <cstring>

#include "load/options.h"

namespace qvparse {

namespace {

template <std::size_t N>
void clearText(char (&field)[N]) {
    // A load writes a text and its terminator and nothing past them.
    std::memset(field, 0, strnlen(field, N));
}

// The fields after the texts: numbers only, every byte possibly written.
constexpr std::size_t kNumbersFrom = offsetof(EvtCusEntry, evtId);

// The map cell a stored entry wrote, when the entry names one.
EvtMapCell *cellOf(EvtCusTable &table, const EvtCusEntry &entry) {
    if (entry.classId >= EVTCUS_NUM_CLASSES || entry.code >= EVTCUS_NUM_CODES)
        return nullptr;
    return &table.evtMap[entry.classId][entry.code];
}

} // namespace

void clearWritten(EvtCusTable &table, const TableWrites &writes) {
    static_assert(offsetof(EvtCusTable, evtMap) + sizeof table.evtMap == sizeof(EvtCusTable));
    std::memset(static_cast<void *>(&table), 0, offsetof(EvtCusTable, evt));
    const std::size_t entries = writes.eventEntries < EVTCUS_MAX_EVENTS ? writes.eventEntries : EVTCUS_MAX_EVENTS;
    bool wholeMap = writes.writtenOver;
    for (std::size_t i = 0; i < entries; ++i) {
        EvtCusEntry &entry = table.evt[i];
        if (writes.writtenOver) {
            std::memset(static_cast<void *>(&entry), 0, sizeof entry);
            continue;
        }
        // Only stored entries wrote a cell, and an entry that only names a cell clears a
        // zero one: every cell written belongs to an entry still there.
        if (EvtMapCell *cell = cellOf(table, entry))
            *cell = EvtMapCell{};
        else
            wholeMap = true;
        clearText(entry.name);
        clearText(entry.description);
        clearText(entry.cause);
        clearText(entry.action);
        std::memset(reinterpret_cast<unsigned char *>(&entry) + kNumbersFrom, 0, sizeof entry - kNumbersFrom);
    }
    if (wholeMap)
        std::memset(static_cast<void *>(table.evtMap), 0, sizeof table.evtMap);
}

} // namespace qvparse
