// The events section: entries, the (class, code) map, codes, ids, the event limit and the
// duplicate pair rule.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/fixtures.h"

namespace {

using qvtest::loadBody;
using qvtest::makeTable;

// Feeds hand-written event sections to the loader and compares the returned status, the text in
// errMsg and the table's contents. Sections are built as XML strings, handed to loadBody together
// with a table from makeTable, and judged by what is left in the evt list, its count numEvt and
// the evtMap indexed by class id and code. Most cases run through one parameterised body; the
// separate tests cover the event limit and tables that already hold data. A SchemaFolder is
// created before each load and stays alive until the test ends.
constexpr std::uint16_t kBattery = 1;
// Class ids are the first index of evtMap, so the event with class ups and code 254 is looked up
// at evtMap[33][254].
constexpr std::uint16_t kUps = 33;

// Joins the parts without escaping, so children must already be XML and neither attribute value
// may hold a single quote. That is what lets a case pass a&#10;b and have the parser turn the
// reference into a real line break.
std::string event(const std::string &cls, const std::string &code, const std::string &children) {
    return "<event class='" + cls + "' code='" + code + "'>" + children + "</event>";
}

// One load and what it must leave behind. errMsg is compared whole, so an empty string demands
// that no message was written, even where the status is a failure.
struct EventCase {
    const char *name;
    std::string body;
    std::uint32_t status;
    std::string errMsg;
    // Looks at the table after the load. It may be nullptr when status and message say enough,
    // because the test body calls it only if it is set.
    std::function<void(const EvtCusTable &)> check;
    // Lets googletest print a failing parameter by its name instead of as raw bytes.
    friend std::ostream &operator<<(std::ostream &out, const EventCase &c) { return out << c.name; }
};

class Events : public testing::TestWithParam<EventCase> {};

// Status and message use EXPECT, so a mismatch there does not keep the table check from running
// and adding its own findings.
TEST_P(Events, LoadAsExpected) {
    const EventCase &c = GetParam();
    qvtest::SchemaFolder schema;
    // A fresh table for each case. Checks that expect 0 in a slot the load did not reach depend on
    // this starting content.
    auto table = makeTable();
    EXPECT_EQ(loadBody(table.get(), c.body), c.status);
    EXPECT_EQ(std::string(table->errMsg), c.errMsg);
    if (c.check)
        c.check(*table);
}

// The two bytes C3 A4 are one UTF-8 character, which the load stores as the single Latin-1 byte
// E4. A hex escape takes in every hex digit that follows it, so the letter after it matters: l is
// not a hex digit and ends it here.
const std::string kFull =
    "<name>Akku schwach</name><description>Die Spannung f\xC3\xA4llt.</description><cause>Alter</cause>"
    "<action>Tauschen</action><severity>major</severity><id>0x1234</id><log>popup</log><log>buzzer</log>";

// Where a value is quoted in a message it is cut to 60 characters plus three dots: 0x and 300 F
// become 0x and 58 F, and 64 n become 60 n. Numbers are compared by value, not by spelling, so
// 0x00FF is refused as 255, and 0xAB and 171 form a duplicate pair.
INSTANTIATE_TEST_SUITE_P(
    Events, Events,
    testing::Values(
        EventCase{"full_event", "<events>" + event("battery", "5", kFull) + "</events>", EVTCUS_OK, "",
                  [](const EvtCusTable &tab) {
                      // ASSERT leaves just this lambda, but that is enough to avoid judging an
                      // entry that was not counted.
                      ASSERT_EQ(tab.numEvt, 1);
                      const EvtCusEntry &e = tab.evt[0];
                      EXPECT_STREQ(e.name, "Akku schwach");
                      EXPECT_STREQ(e.description, "Die Spannung f\xE4llt.");
                      EXPECT_STREQ(e.cause, "Alter");
                      EXPECT_STREQ(e.action, "Tauschen");
                      // The word major is stored as a number; a word that is not recognised gives
                      // 0, as a later case shows.
                      EXPECT_EQ(e.severity, 5);
                      EXPECT_EQ(e.evtId, 0x1234u);
                      EXPECT_EQ(e.classId, kBattery);
                      EXPECT_EQ(e.code, 5);
                      // Two log elements set two flags, so repeated elements add up instead of the
                      // last one replacing the first.
                      const std::uint8_t flags[6] = {0, 0, 0, 1, 0, 1};
                      EXPECT_EQ(std::memcmp(e.logFlag, flags, 6), 0);
                      // The id is kept twice, in the list entry and in the map slot for its class
                      // and code.
                      EXPECT_EQ(tab.evtMap[kBattery][5].evtId, 0x1234u);
                  }},
        EventCase{"code_254_accepted", "<events>" + event("ups", "254", "<id>7</id>") + "</events>", EVTCUS_OK,
                  "", [](const EvtCusTable &tab) { EXPECT_EQ(tab.evtMap[kUps][254].evtId, 7u); }},
        EventCase{"code_255_refused", "<events>" + event("ups", "255", "<id>7</id>") + "</events>",
                  EVTCUS_ERR_CODE_RANGE, "Error: event code 255 should be less than 255\n",
                  [](const EvtCusTable &tab) {
                      // A refused code leaves the count alone, although entry 0 has already been
                      // partly filled.
                      EXPECT_EQ(tab.numEvt, 0);
                      EXPECT_EQ(tab.evt[0].classId, kUps); // written before the code was tested
                      EXPECT_EQ(tab.evtMap[kUps][255].evtId, 0u);
                  }},
        EventCase{"hex_code_0x00FF_refused", "<events>" + event("ups", "0x00FF", "") + "</events>",
                  EVTCUS_ERR_CODE_RANGE, "Error: event code 0x00FF should be less than 255\n", nullptr},
        EventCase{"malformed_code_refused", "<events>" + event("ups", "12ab", "") + "</events>",
                  EVTCUS_ERR_NUM_FORMAT, "Error: event code 12ab is invalid\n",
                  [](const EvtCusTable &tab) { EXPECT_EQ(tab.numEvt, 0); }},
        EventCase{"missing_code_refused", "<events><event class='ups'/></events>", EVTCUS_ERR_NUM_FORMAT,
                  "Error: event code  is invalid\n", nullptr},
        EventCase{"long_code_quoted_as_excerpt", "<events>" + event("ups", "0x" + std::string(300, 'F'), "") + "</events>",
                  EVTCUS_ERR_CODE_RANGE,
                  "Error: event code 0x" + std::string(58, 'F') + "... should be less than 255\n", nullptr},
        EventCase{"unknown_class_gets_id_0", "<events>" + event("nonsense", "3", "<id>9</id>") + "</events>",
                  EVTCUS_OK, "",
                  [](const EvtCusTable &tab) {
                      // An unknown class is no error: the event is kept under class id 0 and gets
                      // its map slot there.
                      EXPECT_EQ(tab.evt[0].classId, 0);
                      EXPECT_EQ(tab.evtMap[0][3].evtId, 9u);
                  }},
        EventCase{"id_zero_reported_but_accepted", "<events>" + event("ups", "1", "<id>0</id>") + "</events>",
                  EVTCUS_OK, "Error: EventId 0 is invalid\n", [](const EvtCusTable &tab) { EXPECT_EQ(tab.numEvt, 1); }},
        EventCase{"malformed_id_fails_but_counts",
                  "<events>" + event("ups", "1", "<id>12ab</id><name>late</name>") + "</events>",
                  EVTCUS_ERR_NUM_FORMAT, "Error: EventId 12ab is invalid\n",
                  [](const EvtCusTable &tab) {
                      // Unlike a bad code, a failure among the children comes after the event was
                      // counted.
                      EXPECT_EQ(tab.numEvt, 1);
                      EXPECT_EQ(tab.evtMap[kUps][1].evtId, 12u); // the value as far as it was parsed
                      EXPECT_STREQ(tab.evt[0].name, "");         // details stop at the failure
                  }},
        EventCase{"detail_failure_still_counts_the_event",
                  "<events>" + event("ups", "1", "<id>4</id>") + event("ups", "2", "<id>5</id><name/>") +
                      event("ups", "3", "<id>6</id>") + "</events>",
                  EVTCUS_ERR_NO_TEXT, "",
                  [](const EvtCusTable &tab) {
                      // The second event fails at its empty name and the third is never read, so
                      // two are counted.
                      EXPECT_EQ(tab.numEvt, 2);
                      // The id stands before the failing name and was therefore already stored.
                      EXPECT_EQ(tab.evtMap[kUps][2].evtId, 5u);
                      EXPECT_EQ(tab.evtMap[kUps][3].evtId, 0u);
                  }},
        EventCase{"line_breaks_per_child",
                  "<events>" + event("ups", "1", "<description>a&#10;b</description>") + "</events>",
                  EVTCUS_ERR_LINE_BREAK, "Error: line break is no allowed in customized description strings.\n",
                  nullptr},
        EventCase{"name_too_long",
                  "<events>" + event("ups", "1", "<name>" + std::string(64, 'n') + "</name>") + "</events>",
                  EVTCUS_ERR_TOO_LONG,
                  "Error: string length should be less than 63 for strign " + std::string(60, 'n') + "...\n",
                  nullptr},
        EventCase{"text_outside_latin1", "<events>" + event("ups", "1", "<cause>ok \xE2\x9C\x93</cause>") + "</events>",
                  EVTCUS_ERR_XML, "", nullptr},
        EventCase{"unknown_and_empty_severity_log_id",
                  "<events>" + event("ups", "1", "<severity>severe</severity><log>fan</log><log/><id/>") +
                      "</events>",
                  EVTCUS_OK, "",
                  [](const EvtCusTable &tab) {
                      // An unknown severity, an unknown or empty log and an empty id all pass
                      // without a message, while an id of 0 is reported.
                      EXPECT_EQ(tab.evt[0].severity, 0);
                      const std::uint8_t none[6] = {};
                      EXPECT_EQ(std::memcmp(tab.evt[0].logFlag, none, 6), 0);
                  }},
        EventCase{"duplicate_pair",
                  "<events>" + event("battery", "5", "<id>1</id>") + event("battery", "5", "<id>2</id>") +
                      "</events>",
                  EVTCUS_ERR_DUP_EVENT, "Error: duplicated event class = battery code = 0x5\n",
                  [](const EvtCusTable &tab) { EXPECT_EQ(tab.evtMap[kBattery][5].evtId, 2u); }},
        EventCase{"duplicate_replaces_earlier_messages",
                  "<events>" + event("battery", "0xAB", "<id>0</id>") + event("battery", "171", "<id>2</id>") +
                      "</events>",
                  EVTCUS_ERR_DUP_EVENT, "Error: duplicated event class = battery code = 0xAB\n", nullptr},
        EventCase{"same_code_other_class",
                  "<events>" + event("battery", "5", "<id>1</id>") + event("bbu", "5", "<id>2</id>") + "</events>",
                  EVTCUS_OK, "", nullptr},
        EventCase{"unknown_class_twice",
                  "<events>" + event("foo", "7", "<id>1</id>") + event("bar", "7", "<id>2</id>") + "</events>",
                  EVTCUS_ERR_DUP_EVENT, "Error: duplicated event class = unknown class code = 0x7\n", nullptr},
        EventCase{"second_section_restarts_the_list",
                  "<events>" + event("battery", "1", "<id>11</id>") + event("battery", "2", "<id>12</id>") +
                      "</events><events>" + event("bbu", "1", "<id>21</id>") + "</events>",
                  EVTCUS_OK, "",
                  [](const EvtCusTable &tab) {
                      // The second section writes from entry 0 again, so its single event is all
                      // that the list counts.
                      EXPECT_EQ(tab.numEvt, 1);
                      EXPECT_EQ(tab.evt[0].classId, 2);
                      // The map is not cleared with the list: ids 11 and 12 from the first section
                      // stay beside 21 from the second.
                      EXPECT_EQ(tab.evtMap[kBattery][1].evtId, 11u);
                      EXPECT_EQ(tab.evtMap[kBattery][2].evtId, 12u);
                      EXPECT_EQ(tab.evtMap[2][1].evtId, 21u);
                  }}),
    qvtest::CaseName{});

TEST(Events, LimitIs800) {
    qvtest::SchemaFolder schema;
    auto table = makeTable();
    // 800 distinct pairs need more than one class.
    std::string body = "<events>";
    // Codes must stay below 255, so each class supplies 200. Event 450 becomes class ups, code 50,
    // id 451; ids start at 1 because 0 would put a message into errMsg.
    const char *classes[] = {"battery", "bbu", "ups", "psu"};
    for (int i = 0; i < 800; ++i)
        body += event(classes[i / 200], std::to_string(i % 200), "<id>" + std::to_string(i + 1) + "</id>");
    // The closing tag is added per load, so that the same body can take one more event below.
    EXPECT_EQ(loadBody(table.get(), body + "</events>"), EVTCUS_OK) << table->errMsg;
    EXPECT_EQ(table->numEvt, 800);

    auto over = makeTable();
    // The extra pair is new, so the refusal comes from the count and not from the duplicate rule.
    EXPECT_EQ(loadBody(over.get(), body + event("sync", "1", "") + "</events>"), EVTCUS_ERR_TOO_MANY);
    // The first 800 events stay loaded, and the status is the only sign of the refusal.
    EXPECT_EQ(over->numEvt, 800);
    EXPECT_STREQ(over->errMsg, "");
    EXPECT_EQ(over->evtMap[18][1].evtId, 0u);
}

TEST(Events, AbsentChildrenKeepTheCallersFields) {
    qvtest::SchemaFolder schema;
    // Every byte starts as 0x5A, so whatever the load does not write can be recognised afterwards.
    auto table = makeTable(0x5A);
    EXPECT_EQ(loadBody(table.get(), "<events>" + event("ups", "9", "<name>n</name>") + "</events>"), EVTCUS_OK);
    const EvtCusEntry &e = table->evt[0];
    EXPECT_STREQ(e.name, "n");
    // The text and its terminator take bytes 0 and 1; byte 2 shows that the rest of the field is
    // not padded.
    EXPECT_EQ(static_cast<unsigned char>(e.name[2]), 0x5Au);
    for (const char *field : {e.description, e.cause, e.action})
        EXPECT_EQ(static_cast<unsigned char>(field[0]), 0x5Au);
    EXPECT_EQ(e.severity, 0x5A);
    EXPECT_EQ(e.logFlag[1], 0x5A);
    // Four filler bytes make 0x5A5A5A5A: without an id child the map slot is not written at all.
    EXPECT_EQ(table->evtMap[kUps][9].evtId, 0x5A5A5A5Au);
    EXPECT_EQ(table->evtMap[kUps][9].useCount, 0x5A);
}

TEST(Events, PairRuleStaysInsideTheCallersEntries) {
    qvtest::SchemaFolder schema;
    auto table = makeTable(0xFF); // numEvt, class ids and codes all out of range
    // The document has no events, yet the pair rule still runs over the caller's entries, as the
    // second load proves. Here it must cope with a count that fits no table.
    EXPECT_EQ(loadBody(table.get(), "<language>en</language>"), EVTCUS_OK);
    table = makeTable(0);
    // Both zeroed entries have class 0 and code 0, which makes them a duplicate pair.
    table->numEvt = 2; // left by the caller: two entries with the same pair
    EXPECT_EQ(loadBody(table.get(), "<language>en</language>"), EVTCUS_ERR_DUP_EVENT);
    EXPECT_STREQ(table->errMsg, "Error: duplicated event class = unknown class code = 0x0\n");
}

TEST(Events, DocumentWithoutEventsLeavesThemAlone) {
    qvtest::SchemaFolder schema;
    auto table = makeTable(0x11);
    std::memset(table->className, 0, sizeof table->className);
    // With a count of 0 the pair rule has no entries to compare, so the filler cannot fail the
    // load.
    table->numEvt = 0;
    // A second table with the same filler is never loaded and serves as the reference.
    auto before = makeTable(0x11);
    EXPECT_EQ(loadBody(table.get(), "<classes><class id='ups'>U</class></classes>"), EVTCUS_OK);
    // Comparing bytes covers unused entries and padding too, so a stray write anywhere in the
    // arrays shows.
    EXPECT_EQ(std::memcmp(table->evt, before->evt, sizeof table->evt), 0);
    EXPECT_EQ(std::memcmp(table->evtMap, before->evtMap, sizeof table->evtMap), 0);
}

} // namespace
