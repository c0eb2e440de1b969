// Putting a table back to zero after a load, writing only where the load wrote: the loads
// of a check run reuse their tables, and clearing a whole one would evict the parser's data.
#include <cstddef>
#include <cstring>

#include "load/options.h"

namespace qvparse {

void clearWritten(EvtCusTable &table, const TableWrites &writes) {
    static_assert(offsetof(EvtCusTable, evtMap) + sizeof table.evtMap == sizeof(EvtCusTable));
    static_assert(EVTCUS_NUM_CLASSES * EVTCUS_NUM_CODES <= 0xFFFF, "a cell's index fits its list");
    std::memset(static_cast<void *>(&table), 0, offsetof(EvtCusTable, evt));
    const std::size_t entries = writes.eventEntries < EVTCUS_MAX_EVENTS ? writes.eventEntries : EVTCUS_MAX_EVENTS;
    // Whole entries: stores alone stream, where reading first what to clear would wait.
    std::memset(static_cast<void *>(table.evt), 0, entries * sizeof table.evt[0]);
    if (writes.wholeMap()) {
        std::memset(static_cast<void *>(table.evtMap), 0, sizeof table.evtMap);
        return;
    }
    EvtMapCell *const cells = &table.evtMap[0][0];
    for (std::size_t i = 0; i < writes.cellsWritten; ++i)
        cells[writes.cells[i]] = EvtMapCell{};
}

} // namespace qvparse
