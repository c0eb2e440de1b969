// The three duplicate text rules and the (class, code) pair rule, written once: the loader
// stops at the first pair, the checker asks for every pair. Never reads outside the table.
#include "load/duplicates.h"

#include <cstdint>
#include <cstring>

namespace qvparse {

namespace {

template <std::size_t Size>
std::string_view textOf(const char (&slot)[Size]) {
    return {slot, strnlen(slot, Size)};
}

// Calls visit(i, j) for every pair of equal, non-empty slots first <= i < j <= last, i
// rising, then j; stops when visit returns false. Each slot is measured once: the pairs
// of a table's forty class names are compared for every document a run checks.
template <std::size_t Rows, std::size_t Size, class Visit>
void equalSlots(const char (&slots)[Rows][Size], std::size_t first, std::size_t last, Visit &&visit) {
    static_assert(Rows > 0);
    std::string_view texts[Rows];
    for (std::size_t i = first; i <= last && i < Rows; ++i)
        texts[i] = textOf(slots[i]);
    for (std::size_t i = first; i < last && i < Rows; ++i) {
        const std::string_view a = texts[i];
        if (a.empty())
            continue;
        for (std::size_t j = i + 1; j <= last && j < Rows; ++j)
            if (a == texts[j] && !visit(i, j))
                return;
    }
}

bool namesCell(const EvtCusEntry &e) { return e.classId < EVTCUS_NUM_CLASSES && e.code < EVTCUS_NUM_CODES; }

// The earlier entry of the first pair with cell (class, code) before entry i.
std::size_t firstWithCell(const EvtCusTable &table, std::size_t i) {
    const EvtCusEntry &later = table.evt[i];
    std::size_t first = 0;
    while (first < i && (table.evt[first].classId != later.classId || table.evt[first].code != later.code))
        ++first;
    return first;
}

// Runs over the table as it stands, which may hold the caller's own entries: it never
// reads past evt and never indexes outside its map of the cells seen, of which it clears
// only the rows of the classes the entries name. One bit a cell keeps the map small on
// the caller's stack; the earlier entry of a pair is looked for only once a pair is found.
template <class Visit>
void equalPairs(const EvtCusTable &table, Visit &&visit) {
    static_assert(EVTCUS_NUM_CLASSES <= 64, "a bit for each class");
    constexpr std::size_t kWordBits = 64;
    constexpr std::size_t kWordsPerClass = (EVTCUS_NUM_CODES + kWordBits - 1) / kWordBits;
    std::uint64_t seen[EVTCUS_NUM_CLASSES][kWordsPerClass];
    const std::size_t count = table.numEvt < EVTCUS_MAX_EVENTS ? table.numEvt : EVTCUS_MAX_EVENTS;
    std::uint64_t classes = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (namesCell(table.evt[i]))
            classes |= std::uint64_t{1} << table.evt[i].classId;
    for (std::size_t c = 0; c < EVTCUS_NUM_CLASSES; ++c)
        if (classes & (std::uint64_t{1} << c))
            std::memset(seen[c], 0, sizeof seen[c]);
    for (std::size_t i = 0; i < count; ++i) {
        const EvtCusEntry &e = table.evt[i];
        if (!namesCell(e))
            continue;
        std::uint64_t &word = seen[e.classId][e.code / kWordBits];
        const std::uint64_t bit = std::uint64_t{1} << (e.code % kWordBits);
        if (!(word & bit))
            word |= bit;
        else if (!visit(firstWithCell(table, i), i))
            return;
    }
}

template <class Visit>
void eachDuplicate(const EvtCusTable &table, SlotKind kind, Visit &&visit) {
    const auto pair = [&](std::size_t i, std::size_t j) {
        return visit(Slot{kind, static_cast<std::uint16_t>(i)}, Slot{kind, static_cast<std::uint16_t>(j)});
    };
    switch (kind) {
    case SlotKind::Severity:
        return equalSlots(table.severityName, 0, EVTCUS_NUM_SEVERITIES - 1, pair);
    // Slot 0 of the locations belongs to no location, slot 0 of the classes collects
    // unknown class names: neither takes part.
    case SlotKind::LogLocation:
        return equalSlots(table.logLocationName, 1, EVTCUS_NUM_LOG_LOCATIONS - 1, pair);
    case SlotKind::Class:
        return equalSlots(table.className, 1, EVTCUS_NUM_CLASSES - 1, pair);
    case SlotKind::Event:
        return equalPairs(table, pair);
    }
}

} // namespace

void forEachDuplicate(const EvtCusTable &table, SlotKind kind, void (*visit)(void *ctx, Slot first, Slot second),
                      void *ctx) {
    eachDuplicate(table, kind, [&](Slot first, Slot second) {
        visit(ctx, first, second);
        return true;
    });
}

std::optional<Collision> firstDuplicate(const EvtCusTable &table, SlotKind kind) {
    std::optional<Collision> found;
    eachDuplicate(table, kind, [&](Slot first, Slot second) {
        found = Collision{first, second};
        return false;
    });
    return found;
}

std::string_view slotText(const EvtCusTable &table, Slot slot) {
    switch (slot.kind) {
    case SlotKind::Severity:
        return slot.index < EVTCUS_NUM_SEVERITIES ? textOf(table.severityName[slot.index]) : std::string_view{};
    case SlotKind::LogLocation:
        return slot.index < EVTCUS_NUM_LOG_LOCATIONS ? textOf(table.logLocationName[slot.index]) : std::string_view{};
    case SlotKind::Class:
        return slot.index < EVTCUS_NUM_CLASSES ? textOf(table.className[slot.index]) : std::string_view{};
    case SlotKind::Event:
        break;
    }
    return {};
}

} // namespace qvparse
