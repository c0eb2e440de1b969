// The load's one channel to its observer, the facts: which element a reader refused, which two
// elements stored the slots or entries a duplicate rule found, and which slot a fact concerns;
// a load with somebody listening gives the same status, table and text.
#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "facts.h"
#include "support/fixtures.h"
#include "support/loading.h"
#include "vocab/vocab.h"

namespace {

using qvparse::Slot;
using qvparse::SlotKind;

// One call of refused(), copied out while the element exists. The name is held as a string of its
// own because the tests read it after loadObserved has returned, when the node it came from can no
// longer be relied on.
struct Refusal {
    std::string element;
    long line;
    std::uint32_t status;
};

// Keeps what the facts say of elements and slots, by line.
class Recorder : public qvparse::LoadObserver {
  public:
    void problem(const qvparse::ProblemFact &fact) override {
        const auto kind = fact.kind;
        if (fact.deciding || kind == qvparse::ProblemKind::EventIdZero)
            refusals.push_back({reinterpret_cast<const char *>(fact.element->name), xmlGetLineNo(fact.element), fact.status});
        if (kind == qvparse::ProblemKind::DuplicateSeverityText || kind == qvparse::ProblemKind::DuplicateLogLocationText ||
            kind == qvparse::ProblemKind::DuplicateClassText || kind == qvparse::ProblemKind::DuplicateEvent)
            collisions.push_back({xmlGetLineNo(fact.other), xmlGetLineNo(fact.element), fact.status});
        if (fact.slot && fact.element)
            lineOf[{fact.slot->kind, fact.slot->index}] = xmlGetLineNo(fact.element);
    }
    long line(Slot slot) const {
        const auto it = lineOf.find({slot.kind, slot.index});
        return it == lineOf.end() ? 0 : it->second;
    }

    // The kind is part of the key because indexes repeat between kinds: an event and a class may
    // both have index 1.
    std::map<std::pair<SlotKind, std::uint16_t>, long> lineOf;
    std::vector<Refusal> refusals;
    struct Collision {
        long firstLine, secondLine;
        std::uint32_t status;
    };
    std::vector<Collision> collisions;
};

// The document's root opens line 2 and body follows on the same line; the schema comes
// from the load's options, not from the machine setting.
std::uint32_t loadObserved(EvtCusTable *table, const std::string &body, qvparse::LoadObserver *observer) {
    const qvtest::TempDir dir;
    const auto schema = dir.write("any.rng", qvtest::kPermissiveSchema);
    const auto doc = dir.write("doc.xml", "<?xml version=\"1.0\"?>\n<eventCustomization>" + body + "</eventCustomization>\n");
    qvparse::LoadOptions options;
    const std::string schemaPath = schema.string();
    options.schemaFile = schemaPath.c_str();
    options.observer = observer;
    // The scratch holds what the table holds before the load.
    qvtest::TablePtr scratch = qvtest::makeTable();
    std::memcpy(scratch.get(), table, sizeof *table);
    options.everyProblem = observer != nullptr;
    options.scratch = scratch.get();
    return qvparse::loadEvtCusWith(table, doc.string().c_str(), options);
}

std::string events(const std::string &children) { return "<events>\n" + children + "</events>"; }

std::string eventsOnOneLine(int count) {
    std::string list;
    // The remainder keeps codes within 0 to 254, as 255 is refused for its range. Codes repeat
    // from the 256th event on, so a list of 800 also holds duplicate pairs; event_801 expects the
    // count to be reported, not those.
    for (int i = 0; i < count; ++i)
        list += "<event class='battery' code='" + std::to_string(i % 255) + "'/>";
    return list;
}

const std::string kLong(300, 'x');

// ---- Refusals -------------------------------------------------------------------------------

struct RefusalCase {
    // Printed by operator<<, so that a failure shows the case's name and not a dump of its bytes.
    const char *name;
    std::string body;
    std::uint32_t status;
    std::string element; // empty: nothing refused
    // Counted in the whole document, not in body; not looked at when element is empty.
    long line;
    std::uint32_t noted; // the status the observer is told
    friend std::ostream &operator<<(std::ostream &out, const RefusalCase &c) { return out << c.name; }
};

class Refused : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refused, NamesTheElementBehindTheStatus) {
    const RefusalCase &c = GetParam();
    Recorder recorder;
    auto table = qvtest::makeTable();
    ASSERT_EQ(loadObserved(table.get(), c.body, &recorder), c.status) << table->errMsg;
    // An accepted document must leave the list empty; line and noted are not compared then.
    if (c.element.empty()) {
        EXPECT_TRUE(recorder.refusals.empty());
        return;
    }
    // An assertion that ends the test, since the lines below index element 0. It also demands that
    // one refused element is reported once, not again by the sections around it.
    ASSERT_EQ(recorder.refusals.size(), 1u);
    EXPECT_EQ(recorder.refusals[0].element, c.element);
    EXPECT_EQ(recorder.refusals[0].line, c.line);
    // Checked apart from the load's own status because a refusal need not fail the load:
    // event_id_zero_warns expects EVTCUS_OK from the load and still one report.
    EXPECT_EQ(recorder.refusals[0].status, c.noted);
}

INSTANTIATE_TEST_SUITE_P(
    Observer, Refused,
    testing::Values(
        RefusalCase{"accepted_document",
                    "<severities>\n<severity level='info'>Info</severity></severities>" +
                        events("<event class='battery' code='1'><name>A</name><id>5</id></event>"),
                    EVTCUS_OK, "", 0, 0},
        RefusalCase{"severity_too_long", "<severities>\n\n<severity level='info'>" + kLong + "</severity></severities>",
                    EVTCUS_ERR_TOO_LONG, "severity", 4, EVTCUS_ERR_TOO_LONG},
        RefusalCase{"class_without_text", "<classes>\n<class id='battery'/></classes>", EVTCUS_ERR_NO_TEXT, "class", 3,
                    EVTCUS_ERR_NO_TEXT},
        RefusalCase{"location_with_line_feed", "<logLocations>\n<log location='ram'>a&#10;b</log></logLocations>",
                    EVTCUS_ERR_LINE_BREAK, "log", 3, EVTCUS_ERR_LINE_BREAK},
        RefusalCase{"event_name_not_latin1", events("<event class='battery' code='1'>\n<name>\xE2\x9C\x93</name></event>"),
                    EVTCUS_ERR_XML, "name", 4, EVTCUS_ERR_XML},
        RefusalCase{"event_action_too_long",
                    events("<event class='battery' code='1'>\n<action>" + kLong + "</action></event>"),
                    EVTCUS_ERR_TOO_LONG, "action", 4, EVTCUS_ERR_TOO_LONG},
        RefusalCase{"event_code_out_of_range", events("<event class='battery' code='255'/>"), EVTCUS_ERR_CODE_RANGE,
                    "event", 3, EVTCUS_ERR_CODE_RANGE},
        RefusalCase{"event_code_malformed", events("<event class='battery' code='1x'/>"), EVTCUS_ERR_NUM_FORMAT,
                    "event", 3, EVTCUS_ERR_NUM_FORMAT},
        RefusalCase{"event_id_malformed", events("<event class='battery' code='1'>\n<id>12ab</id></event>"),
                    EVTCUS_ERR_NUM_FORMAT, "id", 4, EVTCUS_ERR_NUM_FORMAT},
        RefusalCase{"event_id_zero_warns", events("<event class='battery' code='1'>\n\n<id>0</id></event>"), EVTCUS_OK,
                    "id", 5, EVTCUS_OK},
        RefusalCase{"event_801", events(eventsOnOneLine(800) + "\n<event class='ups' code='1'/>"), EVTCUS_ERR_TOO_MANY,
                    "event", 4, EVTCUS_ERR_TOO_MANY}),
    qvtest::CaseName{});

// ---- Duplicates -----------------------------------------------------------------------------

struct CollisionCase {
    const char *name;
    std::string body;
    // Expected both from the load and in the collision told to the observer.
    std::uint32_t status;
    long firstLine, secondLine; // 0, 0: no collision
    friend std::ostream &operator<<(std::ostream &out, const CollisionCase &c) { return out << c.name; }
};

class Collided : public testing::TestWithParam<CollisionCase> {};

TEST_P(Collided, NamesTheElementsThatStoredBothSlots) {
    const CollisionCase &c = GetParam();
    Recorder recorder;
    auto table = qvtest::makeTable();
    ASSERT_EQ(loadObserved(table.get(), c.body, &recorder), c.status) << table->errMsg;
    if (c.firstLine == 0) {
        EXPECT_TRUE(recorder.collisions.empty());
        return;
    }
    ASSERT_EQ(recorder.collisions.size(), 1u);
    EXPECT_EQ(recorder.collisions[0].firstLine, c.firstLine);
    EXPECT_EQ(recorder.collisions[0].secondLine, c.secondLine);
    EXPECT_EQ(recorder.collisions[0].status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Observer, Collided,
    testing::Values(
        // Line 4 stored ups first, but line 5 overwrote it: the duplicate is bbu and psu.
        CollisionCase{"overwritten_slot_is_not_part_of_it",
                      "\n<classes>\n"
                      "<class id='ups'>Alimentation</class>\n"
                      "<class id='ups'>Onduleur</class>\n"
                      "<class id='bbu'>Alimentation</class>\n"
                      "<class id='psu'>Alimentation</class>\n"
                      "</classes>",
                      EVTCUS_ERR_DUP_CLASS, 6, 7},
        // Slot 0 collects unknown classes and takes no part in the rule.
        CollisionCase{"unknown_classes_share_slot_0",
                      "<classes>\n<class id='nonsense'>X</class>\n<class id='battery'>Y</class>\n"
                      "<class id='other'>X</class></classes>",
                      EVTCUS_OK, 0, 0},
        CollisionCase{"severities",
                      "<severities>\n<severity level='info'>Same</severity>\n<severity level='fatal'>Same</severity>"
                      "</severities>",
                      EVTCUS_ERR_DUP_SEVERITY, 3, 4},
        // The rule goes by slot, not by line: ram (slot 1) comes before popup (slot 5).
        CollisionCase{"log_locations",
                      "<logLocations>\n<log location='popup'>Same</log>\n\n<log location='ram'>Same</log>"
                      "</logLocations>",
                      EVTCUS_ERR_DUP_LOCATION, 5, 3},
        // The pair rule runs after the document is gone: the entries map to their events.
        CollisionCase{"event_pair",
                      events("<event class='battery' code='1'/>\n<event class='battery' code='2'/>\n"
                             "<event class='battery' code='0x01'/>\n"),
                      EVTCUS_ERR_DUP_EVENT, 3, 5},
        // A second events section starts the list over: its entries are the ones compared.
        CollisionCase{"second_events_section",
                      events("<event class='battery' code='1'/>\n<event class='battery' code='2'/>\n") + "\n" +
                          events("<event class='ups' code='7'/>\n<event class='ups' code='7'/>\n"),
                      EVTCUS_ERR_DUP_EVENT, 7, 8}),
    qvtest::CaseName{});

// ---- Slots ------------------------------------------------------------------------------------

// Each slot written twice: the warning names the slot and the element that wrote it last.
TEST(Observer, ReplacedSlotsNameTheirElements) {
    Recorder recorder;
    auto table = qvtest::makeTable();
    ASSERT_EQ(loadObserved(table.get(),
                           "\n<severities><severity level='warning'>W</severity><severity level='warning'>V</severity>"
                           "</severities>\n"
                           "<logLocations><log location='popup'>P</log><log location='popup'>Q</log></logLocations>\n"
                           "<classes><class id='battery'>B</class><class id='battery'>C</class></classes>\n" +
                               events("<event class='battery' code='1'><name>N</name><name>O</name></event>\n"
                                      "<event class='ups' code='1'><name>M</name><name>L</name></event>\n"),
                           &recorder),
              EVTCUS_OK)
        << table->errMsg;
    std::uint16_t battery = 0;
    qvparse::getEvtClassId("battery", &battery);
    const std::map<std::pair<SlotKind, std::uint16_t>, long> expected = {
        {{SlotKind::Severity, 3}, 3},    {{SlotKind::LogLocation, 5}, 4}, {{SlotKind::Class, battery}, 5},
        {{SlotKind::Event, 0}, 7},       {{SlotKind::Event, 1}, 8},
    };
    EXPECT_EQ(recorder.lineOf, expected);
}

// An event whose details fail still counts, and so is stored.
TEST(Observer, EventThatFailedInItsDetailsIsStored) {
    Recorder recorder;
    auto table = qvtest::makeTable();
    ASSERT_EQ(loadObserved(table.get(), events("<event class='battery' code='1'><name>" + kLong + "</name></event>"),
                           &recorder),
              EVTCUS_ERR_TOO_LONG);
    // line() would give 0 had the event not been stored; the count below shows that the table
    // keeps it too.
    EXPECT_EQ(recorder.line({SlotKind::Event, 0}), 3);
    EXPECT_EQ(table->numEvt, 1);
}

TEST(Observer, ListeningChangesNothing) {
    // Two classes with the same text, so that the comparison covers a load that ends in a
    // duplicate and calls the observer, not just an accepted document.
    const std::string body = "<classes>\n<class id='bbu'>A</class><class id='psu'>A</class></classes>";
    Recorder recorder;
    // Both tables are made with the same argument so that they start out alike: memcmp below also
    // compares bytes the load leaves untouched.
    auto observed = qvtest::makeTable(0x33);
    auto plain = qvtest::makeTable(0x33);
    // The two statuses are compared with each other, not with a fixed value; which one a duplicate
    // class gives is covered by the Collided cases.
    EXPECT_EQ(loadObserved(observed.get(), body, &recorder), loadObserved(plain.get(), body, nullptr));
    EXPECT_EQ(std::memcmp(observed.get(), plain.get(), sizeof(EvtCusTable)), 0);
}

} // namespace
