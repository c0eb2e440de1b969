// The tables a check run loads into: given back after each document and cleared for the
// next one where the load wrote, so that a run maps no fresh 750 KiB block per document.
#include <cstddef>
#include <cstdlib>
#include <mutex>

// Under AddressSanitizer the tables come from its heap, which guards their ends.
#if defined(__SANITIZE_ADDRESS__)
#define EVTCUS_TABLES_FROM_THE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EVTCUS_TABLES_FROM_THE_HEAP 1
#endif
#endif
#if defined(_WIN32)
#define EVTCUS_TABLES_FROM_THE_HEAP 1
#endif

#if !defined(EVTCUS_TABLES_FROM_THE_HEAP)
#include <sys/mman.h>
#endif

#include "run/check.h"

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

// A table straight from the system, zero as the system gives it: a heap would have to clear
// its 750 KiB first, and a table freed into it makes it merge all its small free blocks.
EvtCusTable *freshTable() {
#if defined(EVTCUS_TABLES_FROM_THE_HEAP)
    return static_cast<EvtCusTable *>(std::calloc(1, sizeof(EvtCusTable)));
#else
    void *const mapped = mmap(nullptr, sizeof(EvtCusTable), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<EvtCusTable *>(mapped);
#endif
}

void releaseTable(EvtCusTable *table) {
#if defined(EVTCUS_TABLES_FROM_THE_HEAP)
    std::free(table);
#else
    munmap(table, sizeof(EvtCusTable));
#endif
}

} // namespace

void FreeTable::operator()(EvtCusTable *table) const {
    if (table && !spareTables().keep(table, *this))
        releaseTable(table);
}

TablePtr zeroTable() {
    if (const auto [spare, written] = spareTables().take(); spare) {
        clearWritten(*spare, written);
        return TablePtr(spare);
    }
    return TablePtr(freshTable());
}

} // namespace evtcus
