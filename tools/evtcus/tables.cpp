// The tables a check run loads into: given back after each document and cleared for the
// next one unless known to be untouched, so that a run maps no fresh 750 KiB block per document.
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
        bool zero;
    };
    Spare take() {
        const std::lock_guard lock(mutex_);
        return count_ > 0 ? tables_[--count_] : Spare{nullptr, false};
    }
    bool keep(EvtCusTable *table, bool zero) {
        const std::lock_guard lock(mutex_);
        if (count_ == kMost)
            return false;
        tables_[count_++] = {table, zero};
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

} // namespace

void FreeTable::operator()(EvtCusTable *table) const {
    if (table && !spareTables().keep(table, false))
        std::free(table);
}

void giveBackUntouched(TablePtr table) {
    if (EvtCusTable *t = table.release(); t && !spareTables().keep(t, true))
        std::free(t);
}

TablePtr zeroTable() {
    if (const auto [spare, zero] = spareTables().take(); spare) {
        if (!zero)
            std::memset(spare, 0, sizeof *spare);
        return TablePtr(spare);
    }
    return TablePtr(static_cast<EvtCusTable *>(std::calloc(1, sizeof(EvtCusTable))));
}

} // namespace evtcus
