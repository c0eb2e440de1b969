// The tables a check run loads into: given back after each document and cleared for the
// next one where the load wrote, so that a run maps no fresh 750 KiB block per document.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "check.h"

namespace evtcus {

namespace {

// Tables given back by any thread. Never destroyed: a table may be given back while the
// process exits.
class SpareTables {
  public:
    struct Spare {
        EvtCusTable *table;
        FreeTable written;
    };
    Spare take() {
        const std::lock_guard lock(mutex_);
        return count_ > 0 ? tables_[--count_] : Spare{nullptr, {}};
    }
    bool keep(EvtCusTable *table, FreeTable written) {
        const std::lock_guard lock(mutex_);
        if (count_ == kMost)
            return false;
        tables_[count_++] = {table, written};
        return true;
    }

  private:
    static constexpr std::size_t kMost = 64; // two a thread, for the cores of a large machine
    std::mutex mutex_;
    Spare tables_[kMost] = {};
    std::size_t count_ = 0;
};

SpareTables &spareTables() {
    static SpareTables *const spares = new SpareTables;
    return *spares;
}

// Most documents customize a few dozen events: the 800 entries are most of the table, and
// clearing them all for every document would also push the parser's data out of the cache.
void clearWritten(EvtCusTable &table, const FreeTable &written) {
    static_assert(offsetof(EvtCusTable, evtMap) + sizeof table.evtMap == sizeof(EvtCusTable));
    if (!written.touched)
        return;
    std::memset(static_cast<void *>(&table), 0, offsetof(EvtCusTable, evt));
    std::memset(static_cast<void *>(table.evt), 0, std::min<std::size_t>(written.eventEntries, EVTCUS_MAX_EVENTS) * sizeof table.evt[0]);
    std::memset(static_cast<void *>(table.evtMap), 0, sizeof table.evtMap);
}

} // namespace

void FreeTable::operator()(EvtCusTable *table) const {
    if (table && !spareTables().keep(table, *this))
        std::free(table);
}

TablePtr zeroTable() {
    if (const auto [spare, written] = spareTables().take(); spare) {
        clearWritten(*spare, written);
        return TablePtr(spare);
    }
    return TablePtr(static_cast<EvtCusTable *>(std::calloc(1, sizeof(EvtCusTable))));
}

} // namespace evtcus
