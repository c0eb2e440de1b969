// The tables a check run loads into: given back after each document and cleared for the
// next one, so that a run maps no fresh 750 KiB block per document.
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
    EvtCusTable *take() {
        const std::lock_guard lock(mutex_);
        return count_ > 0 ? tables_[--count_] : nullptr;
    }
    bool keep(EvtCusTable *table) {
        const std::lock_guard lock(mutex_);
        if (count_ == kMost)
            return false;
        tables_[count_++] = table;
        return true;
    }

  private:
    static constexpr std::size_t kMost = 64; // two a thread, for the cores of a large machine
    std::mutex mutex_;
    EvtCusTable *tables_[kMost] = {};
    std::size_t count_ = 0;
};

SpareTables &spareTables() {
    static SpareTables *const spares = new SpareTables;
    return *spares;
}

} // namespace

void FreeTable::operator()(EvtCusTable *table) const {
    if (table && !spareTables().keep(table))
        std::free(table);
}

TablePtr zeroTable() {
    if (EvtCusTable *spare = spareTables().take()) {
        std::memset(spare, 0, sizeof *spare);
        return TablePtr(spare);
    }
    return TablePtr(static_cast<EvtCusTable *>(std::calloc(1, sizeof(EvtCusTable))));
}

} // namespace evtcus
