// The tables a check run loads into: given back after each document and cleared for the
// next one where the load wrote, so that a run maps no fresh 750 KiB block per document.
#include <cstddef>
#include <cstdlib>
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

void clearWritten(EvtCusTable &table, const FreeTable &written) {
    if (written.touched)
        qvparse::clearWritten(table, written.written);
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
