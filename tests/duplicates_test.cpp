// forEachDuplicate over hand-made tables: every pair each rule sees, in the rule's order,
// within the rule's slots; the loader's first pair is the first one visited.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "load/duplicates.h"
#include "support/fixtures.h"

namespace {

using qvparse::Slot;
using qvparse::SlotKind;
using Pairs = std::vector<std::pair<int, int>>;

// Records the index pairs that forEachDuplicate reports, so that the tests can compare both their
// content and their order. The callback captures nothing and gets the vector through the context
// pointer. The tests fill a zeroed table by hand with put and event, then run one slot kind at a
// time. firstDuplicate is checked against the first pair of the same walk.
Pairs visited(const EvtCusTable &table, SlotKind kind) {
    Pairs pairs;
    qvparse::forEachDuplicate(
        table, kind,
        [](void *ctx, Slot first, Slot second) {
            static_cast<Pairs *>(ctx)->push_back({first.index, second.index});
        },
        &pairs);
    return pairs;
}

// Writes at most Size - 1 characters and leaves the last byte alone, so the text is terminated
// only because the table starts out zeroed.
template <std::size_t Size>
void put(char (&slot)[Size], const char *text) {
    std::strncpy(slot, text, Size - 1);
}

// Appends at numEvt without a bounds check; callers must stay below EVTCUS_MAX_EVENTS.
void event(EvtCusTable &table, std::uint16_t classId, std::uint16_t code) {
    table.evt[table.numEvt].classId = classId;
    table.evt[table.numEvt].code = code;
    ++table.numEvt;
}

TEST(Duplicates, EveryPairOfEqualTextsInTheRulesSlots) {
    auto table = qvtest::makeTable();
    put(table->severityName[0], "Same");
    put(table->severityName[4], "Same");
    put(table->severityName[7], "Same"); // the last slot takes part
    put(table->severityName[2], "");     // empty slots never match
    put(table->severityName[5], "");
    // Three equal texts give all three pairs, ordered by the first slot and then by the second.
    EXPECT_EQ(visited(*table, SlotKind::Severity), (Pairs{{0, 4}, {0, 7}, {4, 7}}));

    put(table->className[0], "Unknown"); // slot 0 collects unknown classes: no part
    put(table->className[3], "Unknown");
    put(table->className[39], "Unknown");
    EXPECT_EQ(visited(*table, SlotKind::Class), (Pairs{{3, 39}}));

    put(table->logLocationName[0], "L"); // no location has slot 0
    put(table->logLocationName[1], "L");
    put(table->logLocationName[5], "L");
    put(table->logLocationName[2], "l"); // bytes compared: case counts
    EXPECT_EQ(visited(*table, SlotKind::LogLocation), (Pairs{{1, 5}}));

    const auto first = qvparse::firstDuplicate(*table, SlotKind::Severity);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->first.index, 0);
    EXPECT_EQ(first->second.index, 4);
    EXPECT_EQ(first->first.kind, SlotKind::Severity);
}

TEST(Duplicates, SlotTextsWithoutTerminatorAreReadToTheirEnd) {
    auto table = qvtest::makeTable();
    std::memset(table->severityName[1], 'a', sizeof table->severityName[1]);
    std::memset(table->severityName[6], 'a', sizeof table->severityName[6]);
    EXPECT_EQ(visited(*table, SlotKind::Severity), (Pairs{{1, 6}}));
    // With no terminator in the slot, the length must come from the field's size; reading on would
    // run into the next slot.
    EXPECT_EQ(qvparse::slotText(*table, {SlotKind::Severity, 1}).size(), sizeof table->severityName[1]);
}

TEST(Duplicates, EachRepeatedEventPairWithTheFirstEntryOfThatPair) {
    auto table = qvtest::makeTable();
    event(*table, 1, 5);  // 0
    event(*table, 2, 5);  // 1: same code, other class
    event(*table, 1, 5);  // 2
    event(*table, 2, 5);  // 3
    event(*table, 1, 5);  // 4
    event(*table, 40, 5); // 5: a caller's class id outside the map is passed over
    event(*table, 40, 5); // 6
    // Entry 4 is paired with entry 0 only, not with 2 as well, and pairs come in the order of the
    // repeating entry. This differs from the text slots, where {2, 4} would be visited too.
    EXPECT_EQ(visited(*table, SlotKind::Event), (Pairs{{0, 2}, {1, 3}, {0, 4}}));
    EXPECT_EQ(qvparse::firstDuplicate(*table, SlotKind::Event)->second.index, 2);
}

TEST(Duplicates, EventCountBeyondTheListReadsOnlyTheList) {
    auto table = qvtest::makeTable();
    table->numEvt = EVTCUS_MAX_EVENTS + 100;
    // Each entry after the first repeats entry 0, which gives one pair fewer than the list has
    // entries; the surplus 100 in the count adds none.
    EXPECT_EQ(visited(*table, SlotKind::Event).size(), EVTCUS_MAX_EVENTS - 1) << "all entries are (0, 0)";
    table->numEvt = 0;
    EXPECT_TRUE(visited(*table, SlotKind::Event).empty());
    EXPECT_FALSE(qvparse::firstDuplicate(*table, SlotKind::Event).has_value());
}

} // namespace
