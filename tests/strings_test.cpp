// The severities, logLocations and classes sections: what lands in which slot, and the
// duplicate rules over the slots as they stand.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/fixtures.h"

namespace {

using qvtest::loadBody;
using qvtest::makeTable;

// One row of the suite: body is the XML placed inside the root element, and status and errMsg must
// match exactly. The check is optional; it also runs on loads expected to fail, so a row can pin
// down what a refused document left in the table.
struct SectionCase {
    const char *name;
    std::string body;
    std::uint32_t status;
    std::string errMsg;
    std::function<void(const EvtCusTable &)> check;
    // Lets GoogleTest print a failing row by its name; without it the parameter would be dumped as
    // raw bytes.
    friend std::ostream &operator<<(std::ostream &out, const SectionCase &c) { return out << c.name; }
};

class Sections : public testing::TestWithParam<SectionCase> {};

TEST_P(Sections, StoreTextsAndApplyDuplicateRules) {
    const SectionCase &c = GetParam();
    // Must stay alive until the load has returned: it registers itself as the newest schema, and
    // loadBody reaches load(), which picks that schema up.
    qvtest::SchemaFolder schema;
    auto table = makeTable();
    // The row failure_stops_the_walk also relies on this value: it expects numEvt still to be 1,
    // which shows that the events section after the failing one was not loaded.
    table->numEvt = 1; // one entry of the caller's: no pair to refuse
    EXPECT_EQ(loadBody(table.get(), c.body), c.status);
    // Compared on success too, so a load that returns EVTCUS_OK must leave an empty message.
    // EVTCUS_ERR_NO_TEXT is likewise expected to come without one.
    EXPECT_EQ(std::string(table->errMsg), c.errMsg);
    // Rows that pass nullptr give an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (c.check)
        c.check(*table);
}

// At 32 characters it is too long for a location name. The row using it expects the whole text
// repeated in the message and slot 1 still empty.
const std::string kLongText(32, 'L');

// Rows come in groups: slot choice, duplicates, refused texts, then repeated sections. An unknown
// severity level or class id falls into slot 0, while an unknown location is dropped. Writing one
// slot twice just replaces its text; the same text in two slots is refused, and the comparison
// respects case, so "Popup" and "popup" may coexist. In first_pair_only both B and A occur twice,
// and only B, which sits in slot 1 through battery, is named. In class_line_break_skips_rule the
// line break wins although "Same" is already there twice.
INSTANTIATE_TEST_SUITE_P(
    Strings, Sections,
    testing::Values(
        SectionCase{"severity_by_level",
                    "<severities><severity level='warning'>Attention</severity></severities>", EVTCUS_OK, "",
                    [](const EvtCusTable &tab) { EXPECT_STREQ(tab.severityName[3], "Attention"); }},
        SectionCase{"unknown_level_goes_to_slot_0",
                    "<severities><severity level='severe'>Grave</severity></severities>", EVTCUS_OK, "",
                    [](const EvtCusTable &tab) { EXPECT_STREQ(tab.severityName[0], "Grave"); }},
        SectionCase{"missing_level_goes_to_slot_0", "<severities><severity>Grave</severity></severities>",
                    EVTCUS_OK, "", [](const EvtCusTable &tab) { EXPECT_STREQ(tab.severityName[0], "Grave"); }},
        SectionCase{"class_by_keyword_and_unknown_in_slot_0",
                    "<classes><class id='battery'>Akku</class><class id='nonsense'>X</class>"
                    "<class id='other'>X</class></classes>",
                    EVTCUS_OK, "",
                    [](const EvtCusTable &tab) {
                        // The keyword battery selects slot 1.
                        EXPECT_STREQ(tab.className[1], "Akku");
                        EXPECT_STREQ(tab.className[0], "X"); // slot 0 takes no part in the rule
                    }},
        SectionCase{"location_by_keyword",
                    "<logLocations><log location='popup'>Fenster</log><log location='ram'>Speicher</log>"
                    "</logLocations>",
                    EVTCUS_OK, "",
                    [](const EvtCusTable &tab) {
                        // The keyword decides the slot, not the order in the document: popup comes
                        // first yet lands in slot 5, and ram comes second and lands in slot 1.
                        EXPECT_STREQ(tab.logLocationName[5], "Fenster");
                        EXPECT_STREQ(tab.logLocationName[1], "Speicher");
                    }},
        SectionCase{"unknown_or_missing_location_passed_over",
                    "<logLocations><log location='fan'>A</log><log>B</log></logLocations>", EVTCUS_OK, "",
                    [](const EvtCusTable &tab) {
                        // Covers slot 0 as well, because locations have no catch-all slot as
                        // severities and classes do. The test needs a fresh table whose location
                        // slots start out empty.
                        for (const auto &slot : tab.logLocationName)
                            EXPECT_STREQ(slot, "");
                    }},
        SectionCase{"same_slot_twice_keeps_second",
                    "<severities><severity level='info'>A</severity><severity level='info'>B</severity>"
                    "</severities>",
                    EVTCUS_OK, "", [](const EvtCusTable &tab) { EXPECT_STREQ(tab.severityName[2], "B"); }},
        SectionCase{"case_differs_no_duplicate",
                    "<logLocations><log location='popup'>Popup</log><log location='buzzer'>popup</log>"
                    "</logLocations>",
                    EVTCUS_OK, "", nullptr},
        SectionCase{"duplicate_severity",
                    "<severities><severity level='info'>Same</severity><severity level='fatal'>Same</severity>"
                    "</severities>",
                    EVTCUS_ERR_DUP_SEVERITY, "Error: Duplicated string of severity - Same\n", nullptr},
        SectionCase{"duplicate_location",
                    "<logLocations><log location='ram'>Same</log><log location='nvram'>Same</log></logLocations>",
                    EVTCUS_ERR_DUP_LOCATION, "Error: Duplicated string of loglocation - Same\n", nullptr},
        SectionCase{"duplicate_class",
                    "<classes><class id='ups'>Same</class><class id='bbu'>Same</class></classes>",
                    EVTCUS_ERR_DUP_CLASS, "Error: Duplicated string of class - Same\n", nullptr},
        SectionCase{"first_pair_only",
                    "<classes><class id='battery'>B</class><class id='bbu'>A</class><class id='ups'>B</class>"
                    "<class id='psu'>A</class></classes>",
                    EVTCUS_ERR_DUP_CLASS, "Error: Duplicated string of class - B\n", nullptr},
        SectionCase{"location_too_long",
                    "<logLocations><log location='ram'>" + kLongText + "</log></logLocations>",
                    EVTCUS_ERR_TOO_LONG,
                    "Error: string length should be less than 31 for strign " + kLongText + "\n",
                    [](const EvtCusTable &tab) { EXPECT_STREQ(tab.logLocationName[1], ""); }},
        SectionCase{"class_line_break_skips_rule",
                    "<classes><class id='ups'>Same</class><class id='bbu'>Same</class>"
                    "<class id='psu'>a&#10;b</class></classes>",
                    EVTCUS_ERR_LINE_BREAK, "Error: line break is no allowed in customized class strings.\n",
                    nullptr},
        SectionCase{"severity_line_break",
                    "<severities><severity level='info'>a&#10;b</severity></severities>", EVTCUS_ERR_LINE_BREAK,
                    "Error: line break is no allowed in customized severity strings.\n", nullptr},
        SectionCase{"location_line_break", "<logLocations><log location='ram'>a&#10;b</log></logLocations>",
                    EVTCUS_ERR_LINE_BREAK, "Error: line break is no allowed in customized logLocation strings.\n",
                    nullptr},
        SectionCase{"empty_text", "<classes><class id='ups'/></classes>", EVTCUS_ERR_NO_TEXT, "", nullptr},
        SectionCase{"failure_stops_the_walk",
                    "<severities><severity level='info'/></severities>"
                    "<events><event class='battery' code='1'><id>5</id></event></events>",
                    EVTCUS_ERR_NO_TEXT, "", [](const EvtCusTable &tab) { EXPECT_EQ(tab.numEvt, 1); }},
        SectionCase{"second_section_writes_same_slots",
                    "<severities><severity level='info'>A</severity></severities>"
                    "<severities><severity level='info'>B</severity></severities>",
                    EVTCUS_OK, "", [](const EvtCusTable &tab) { EXPECT_STREQ(tab.severityName[2], "B"); }},
        SectionCase{"earlier_section_text_counts",
                    "<severities><severity level='info'>A</severity></severities>"
                    "<severities><severity level='minor'>A</severity></severities>",
                    EVTCUS_ERR_DUP_SEVERITY, "Error: Duplicated string of severity - A\n", nullptr},
        // A rule that passed is run again only after its section stored something.
        SectionCase{"empty_sections_between_keep_the_rule",
                    "<classes><class id='ups'>A</class></classes><classes/><classes><class id='psu'/></classes>"
                    "<classes/><classes><class id='bbu'>A</class></classes>",
                    EVTCUS_ERR_NO_TEXT, "", nullptr},
        SectionCase{"rule_after_empty_sections_finds_the_pair",
                    "<classes><class id='ups'>A</class></classes><classes/><classes/>"
                    "<classes><class id='bbu'>A</class></classes>",
                    EVTCUS_ERR_DUP_CLASS, "Error: Duplicated string of class - A\n", nullptr}),
    qvtest::CaseName{});

// The loader does not clear the slots before it starts, so a name the caller left behind is
// compared with the names from the document.
TEST(Strings, TextLeftByTheCallerCountsAsDuplicate) {
    qvtest::SchemaFolder schema;
    auto table = makeTable();
    // Slot 7 must not be the slot of level 'other': the document would then overwrite the text and
    // no pair would be left to find.
    std::strcpy(table->severityName[7], "Kept");
    EXPECT_EQ(loadBody(table.get(), "<severities><severity level='other'>Kept</severity></severities>"),
              EVTCUS_ERR_DUP_SEVERITY);
    EXPECT_STREQ(table->errMsg, "Error: Duplicated string of severity - Kept\n");
}

// Even a section that stores nothing runs its rule once: the caller's own slots count.
TEST(Strings, CallersDuplicatesAreFoundBehindAnEmptySection) {
    qvtest::SchemaFolder schema;
    // Two ways to add nothing the rule looks at: the first body has no class at all, the second
    // stores only into slot 0, which the rule leaves out.
    for (const char *body : {"<classes/>", "<classes><class id='nosuchclass-is-slot-0'>x</class></classes>"}) {
        // A new table for each body, so the message and slots from the first load cannot make the
        // second one pass.
        auto table = makeTable();
        // Slots 3 and 9 are named by neither body, so the pair can come only from the caller.
        std::strcpy(table->className[3], "Twice");
        std::strcpy(table->className[9], "Twice");
        // The empty severities section in front must pass its own rule before the classes are
        // reached. Streaming body tells which of the two documents failed.
        EXPECT_EQ(loadBody(table.get(), std::string("<severities/>") + body), EVTCUS_ERR_DUP_CLASS) << body;
        EXPECT_STREQ(table->errMsg, "Error: Duplicated string of class - Twice\n");
    }
}

TEST(Strings, UnterminatedCallerSlotIsReadOnlyToItsEnd) {
    qvtest::SchemaFolder schema;
    auto table = makeTable('Z'); // every slot full, no terminator anywhere
    // Only the ups slot receives a terminated text, "u". The remaining class slots still hold
    // nothing but Z and so equal one another.
    EXPECT_EQ(loadBody(table.get(), "<classes><class id='ups'>u</class></classes>"), EVTCUS_ERR_DUP_CLASS);
    // Exactly 64 letters, the length of one slot. A read running past the slot would continue into
    // the Zs of the next one and make the message longer. Building a std::string from errMsg also
    // needs the loader to have terminated it, since it was filled with Z too.
    EXPECT_EQ(std::string(table->errMsg), "Error: Duplicated string of class - " + std::string(64, 'Z') + "\n");
}

} // namespace
