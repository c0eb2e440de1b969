// The checker evtcus run as a program: its explanations of author mistakes, the complete
// example against the document itself, the broken examples, several documents, and usage.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "support/fixtures.h"
#include "support/run_program.h"
#include "support/xml_doc.h"
#include "validate/schema.h"
#include "version.h"
#include "vocab/tables.h"
#include "xml/owned.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Made absolute while the current folder is still the start one: on Windows a path like
// /work/x names a folder on the current drive, which a test's change of folder may change.
const fs::path kSource = fs::absolute(fs::path(QVPARSEXML_SOURCE_DIR).make_preferred());
// Absolute because some tests change the process's current folder before they start the program.
// installTool() also takes the folder of this path to find what lies beside the program.
const fs::path kEvtcus = fs::absolute(fs::path(QVPARSEXML_EVTCUS).make_preferred());
// Named with --schema in the tests of the report's content, so that a schema setting on the
// machine cannot change their result. Tests of how the schema is chosen leave the option out.
const fs::path kSchema = kSource / "schema" / "event_TALVO.rng";
// The tests count on this document being accepted. Several expected numbers and texts, such as the
// 10 events, are read off it and have to change with it.
const fs::path kComplete = kSource / "examples" / "complete.xml";

using Outcome = qvtest::ProgramRun;

// Names no working folder for the program. The input becomes its standard input, which is read for
// a document named -.
Outcome evtcus(const std::vector<std::string> &args, const std::string &input = "") {
    return qvtest::runProgram(kEvtcus, args, {}, input);
}

// Parses without exceptions: malformed text gives a discarded value and a recorded failure that
// shows the output. An ASSERT would not compile here, as it needs a function returning void, so
// the caller gets a value in either case.
json parsed(const Outcome &run) {
    json j = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << run.out;
    return j;
}

// Takes direct children only, in document order, matched by local name without regard to a
// namespace. An absent section gives an empty list, so the callers that need its first element use
// at(0), which throws instead of reading past the end.
std::vector<const xmlNode *> children(const xmlNode *parent, const char *name) {
    std::vector<const xmlNode *> found;
    for (const xmlNode *n = parent->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0)
            found.push_back(n);
    return found;
}

// The copy libxml2 returns is released when its owner leaves scope, after the string to return has
// been made from it. The text of nested elements is included.
std::string text(const xmlNode *n) {
    const qvparse::OwnedXmlString t(xmlNodeGetContent(n));
    return t ? reinterpret_cast<const char *>(t.get()) : "";
}

// An absent attribute and an empty one both read as an empty string.
std::string attr(const xmlNode *n, const char *name) {
    const qvparse::OwnedXmlString t(xmlGetProp(n, BAD_CAST name));
    return t ? reinterpret_cast<const char *>(t.get()) : "";
}

// Base 0 lets the prefix decide, as the documents use both forms: 0xFE gives 254 and 196862
// itself. The cast keeps the low 32 bits, so a negative ID becomes the unsigned number with the
// same bits whatever the width of long: -1 gives 4294967295. Text that holds no number gives 0.
std::uint32_t number(const std::string &s) { return static_cast<std::uint32_t>(std::strtoul(s.c_str(), nullptr, 0)); }

// ---- the complete example --------------------------------------------------------------

// True when a line of text holds words, runs of spaces counting as one.
bool hasLineWith(const std::string &text, const std::string &words) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Splitting on white space and joining with single spaces makes the check independent of
        // column widths: "battery   3  (0x3)" becomes "battery 3 (0x3)". The words searched for
        // must be single-spaced themselves, and they may match anywhere in the line.
        std::istringstream split(line);
        std::string squeezed;
        for (std::string w; split >> w;)
            squeezed += (squeezed.empty() ? "" : " ") + w;
        if (squeezed.find(words) != std::string::npos)
            return true;
    }
    return false;
}

TEST(EvtcusComplete, TextSummaryShowsTheTable) {
    const Outcome run = evtcus({"check", kComplete.string(), "--table", "--schema", kSchema.string()});
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    // Each entry may match on whatever line it likes, so neither the order of the lines nor
    // further ones matter. Where a number stands in decimal and hexadecimal side by side, the two
    // must agree: 196862 is 3 * 65536 + 254, that is 0x300FE.
    for (const char *words : {
             "accepted by the agent: EVTCUS_OK (0x0): success",
             "event_TALVO.rng (given with --schema)",
             "evtcus: 1 document checked: 1 accepted, 0 refused; 0 problems",
             "language: de",
             "minor (4) Geringfügig",
             "nvram (4) Nichtflüchtiger Speicher",
             "smart (16) S.M.A.R.T.-Überwachung",
             "events: 10",
             "battery 3 (0x3) 4099 (0x1003) warning nvram,popup Akku schwach",
             "temperature 254 (0xFE) 196862 (0x300FE) fatal buzzer,nvram,popup Übertemperatur am Controller",
         })
        EXPECT_TRUE(hasLineWith(run.out, words)) << words << "\n" << run.out;
    // The same document without --table: the event rows must go, which shows that the option is
    // what brought them.
    const Outcome plain = evtcus({"check", kComplete.string(), "--schema", kSchema.string()});
    EXPECT_FALSE(hasLineWith(plain.out, "events: 10")) << plain.out;
    // Without the table, one line says what the agent takes from the document.
    EXPECT_TRUE(hasLineWith(plain.out, kComplete.string() + ": the agent will use 8 severities, 5 log locations, 12 "
                                                            "classes and 10 events as this document customizes them"))
        << plain.out;
}

// The JSON against the document as libxml2 reads it, independently of the loader.
TEST(EvtcusComplete, JsonMatchesTheDocument) {
    const Outcome run = evtcus({"check", kComplete.string(), "--schema", kSchema.string(), "--json"});
    EXPECT_EQ(run.exit, 0) << run.err;
    const json all = parsed(run);
    // parsed() returns a value even for malformed output. Indexing that would throw, so the test
    // stops here, with the failure already recorded.
    ASSERT_TRUE(all.is_object());
    const json &j = all["documents"][0];
    EXPECT_EQ(j["status"]["name"], "EVTCUS_OK");
    EXPECT_EQ(j["verdict"], "accepted");
    EXPECT_EQ(j["schema"]["source"], "option");
    EXPECT_EQ(j["errMsg"], "");
    EXPECT_TRUE(j["problems"].empty());
    const json &t = j["table"];
    EXPECT_EQ(t["language"], "de");

    const qvtest::DocPtr doc = qvtest::parseFile(kComplete);
    ASSERT_NE(doc, nullptr);
    const xmlNode *root = xmlDocGetRootElement(doc.get());

    // Each section's texts by keyword; the complete example names each keyword once.
    struct Section {
        // section and child are element names in the document, attribute is the one that holds the
        // keyword, and field is the matching key of the JSON table. For log locations these are
        // logLocations, log, location and logLocations again.
        const char *section, *child, *attribute, *field;
    };
    for (const Section &s :
         {Section{"severities", "severity", "level", "severities"},
          Section{"logLocations", "log", "location", "logLocations"}, Section{"classes", "class", "id", "classes"}}) {
        const auto elements = children(children(root, s.section).at(0), s.child);
        // Equal counts together with a row found for each element mean that the report neither
        // loses nor adds an entry, given that no keyword repeats.
        ASSERT_EQ(t[s.field].size(), elements.size()) << s.field;
        for (const xmlNode *e : elements) {
            // Searched by keyword, so the rows need not stand in the document's order. The ASSERT
            // after it keeps a failed search from being dereferenced.
            const auto row = std::find_if(t[s.field].begin(), t[s.field].end(),
                                          [&](const json &r) { return r["keyword"] == attr(e, s.attribute); });
            ASSERT_NE(row, t[s.field].end()) << attr(e, s.attribute);
            EXPECT_EQ((*row)["text"], text(e)) << attr(e, s.attribute);
        }
    }

    const auto events = children(children(root, "events").at(0), "event");
    ASSERT_EQ(t["events"].size(), events.size());
    // Events, unlike the sections above, are compared place by place: the report has to list them
    // in the document's order. The ASSERT on the count makes the index valid on both sides.
    for (std::size_t i = 0; i < events.size(); ++i) {
        const json &e = t["events"][i];
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(e["class"], attr(events[i], "class"));
        // The document may write a code in decimal or hexadecimal while the report gives a number,
        // so both sides are compared as numbers.
        EXPECT_EQ(e["code"], number(attr(events[i], "code")));
        std::vector<std::string> logs;
        // Walks the event's own elements instead of a fixed list, so the report is asked for just
        // what the event holds. id maps to eventId and log may repeat; the remaining element names
        // serve as JSON keys as they stand.
        for (const xmlNode *c = events[i]->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            const std::string name = reinterpret_cast<const char *>(c->name);
            if (name == "id") {
                EXPECT_EQ(e["eventId"], number(text(c)));
            } else if (name == "log") {
                logs.push_back(text(c));
            } else {
                EXPECT_EQ(e[name], text(c)) << name; // severity and the four texts
            }
        }
        // Both lists are sorted first, since the report may give the locations in another order
        // than the event does; a location lost or listed twice still fails.
        auto reported = e["logLocations"].get<std::vector<std::string>>();
        std::sort(logs.begin(), logs.end());
        std::sort(reported.begin(), reported.end());
        EXPECT_EQ(reported, logs);
    }
}

// ---- explanations of author mistakes ----------------------------------------------------

// Lines of text, joined by line feeds, inside the root element: the root is line 1.
std::string document(const std::vector<std::string> &lines) {
    std::string text = "<eventCustomization>\n";
    for (const std::string &line : lines)
        text += line + "\n";
    return text + "</eventCustomization>\n";
}

// Repeats the string as bytes, so a two-byte letter repeated 148 times gives 296 bytes.
std::string repeated(const std::string &s, std::size_t times) {
    std::string r;
    for (std::size_t i = 0; i < times; ++i)
        r += s;
    return r;
}

// The document in UTF-16LE with a byte order mark; the text is ASCII but for a few Latin-1 letters.
std::string utf16le(const std::string &utf8) {
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // A lead byte of C0 or more takes the next byte with it: C3 A9 gives (3 << 6) | 0x29 =
        // 0xE9, written as E9 00. Each character ends up as one 16-bit unit, low byte first. A
        // three- or four-byte sequence, such as a dash or an emoji, would come out wrong, so a
        // document passed in must keep to characters below U+0800.
        unsigned c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xC0) // two-byte sequences only
            c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// rfind() with position 0 looks at the start of the line only. As just this prefix is compared, an
// expected text may stop before the rest of a long message.
bool hasLineStarting(const std::string &text, const std::string &start) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

std::string replaced(std::string s, const std::string &from, const std::string &to) {
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // sought text, such as a path with DOC in it, is not replaced again without end. The text to
    // replace must not be empty, as that would be found at every step.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// One document with mistakes and what the report must say of it. The lines are looked up one by
// one as prefixes, so their order and further lines go unchecked; absent is there to rule out
// particular ones. exit is 1 when the document is refused and 0 when it is accepted with warnings
// only.
struct MistakeCase {
    std::string name;
    std::string content;
    int exit;
    std::vector<std::string> lines;  // each begins a line of the report; DOC is the document's path
    std::vector<std::string> absent; // no line of the report begins so
    friend std::ostream &operator<<(std::ostream &out, const MistakeCase &c) { return out << c.name; }
};

class EvtcusExplains : public testing::TestWithParam<MistakeCase> {};

TEST_P(EvtcusExplains, EveryProblemAtItsPlaceInTheAuthorsTerms) {
    const qvtest::TempDir dir;
    // The folder's path differs from run to run, so the expected lines name the document as DOC
    // and get this path put in before they are compared.
    const std::string doc = dir.write("doc.xml", GetParam().content).string();
    const Outcome run = evtcus({"check", doc, "--schema", kSchema.string()});
    EXPECT_EQ(run.exit, GetParam().exit) << run.out << run.err;
    // Problems with a document belong in the report on standard output; standard error stays empty
    // even for a refused one.
    EXPECT_EQ(run.err, "");
    for (const std::string &line : GetParam().lines)
        EXPECT_TRUE(hasLineStarting(run.out, replaced(line, "DOC", doc))) << line << "\n" << run.out;
    for (const std::string &line : GetParam().absent)
        EXPECT_FALSE(hasLineStarting(run.out, replaced(line, "DOC", doc))) << line << "\n" << run.out;
}

// An element written right behind it on the same line therefore starts at column 33, and the text
// of a <name> there, after six more characters, at column 39. Changing this string shifts the
// expected columns of the cases that use it.
const std::string kEvent = "<event class=\"battery\" code=\"1\">"; // 32 characters

// count events with distinct (class, code) pairs, one a line from line 3 on.
std::vector<std::string> manyEvents(std::size_t count) {
    std::vector<std::string> lines{"<events>"};
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(std::string("<event class=\"") + qvparse::evtClassTable[i % qvparse::evtClassTable.size()].name +
                        "\" code=\"" + std::to_string(i / qvparse::evtClassTable.size()) + "\"/>");
    lines.push_back("</events>");
    return lines;
}
// These 148 characters take 296 bytes in UTF-8, so the text is over the limit of 255 only when
// bytes are counted.
const std::string kLongDescription = "<description>" + repeated("\xC3\xA9", 148) + "</description>";

// Columns count characters from 1, not bytes: in the first case the action tag takes 8 characters
// and the text before the dash 20, so the dash is at column 29, although two letters before it
// take two bytes each. An attribute is placed at its name: column 8 for class and, after a battery
// class, column 24 for code. A hexadecimal ID with too many digits keeps its low 32 bits:
// 0x1234567890 is read as 0x34567890, which is 878082192.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, EvtcusExplains,
    testing::Values(
        MistakeCase{"typographic_dash",
                    document({"<events>", kEvent,
                              "<action>R\xC3\xA9ins\xC3\xA9rer le disque \xE2\x80\x93 v\xC3\xA9rifier "
                              "l\xE2\x80\x99\xC3\xA9tat\xE2\x80\xA6</action>",
                              "</event>", "</events>"}),
                    1,
                    {"DOC:4:29: error: the action holds \"\xE2\x80\x93\" (U+2013), which has no ISO-8859-1 form, the "
                     "character set the agent stores texts in; write \"-\" instead; it also holds \"\xE2\x80\x99\" (U+2019) "
                     "at character 33 and \"\xE2\x80\xA6\" (U+2026) at character 38, which ISO-8859-1 lacks as well "
                     "[EVTCUS_ERR_XML]",
                     "DOC:4:29: note: this is what the agent's status EVTCUS_ERR_XML reports"},
                    {}},
        MistakeCase{"emoji_in_a_name",
                    document({"<events>", kEvent, "<name>Alarme \xE2\x9A\xA0</name>", "</event>", "</events>"}),
                    1,
                    {"DOC:4:14: error: the name holds \"\xE2\x9A\xA0\" (U+26A0), which has no ISO-8859-1 form"},
                    {}},
        MistakeCase{"misspelt_class",
                    document({"<events>", "<event class=\"temprature\" code=\"1\"/>", "</events>"}),
                    1,
                    {"DOC:3:8: error: class \"temprature\" is not a class keyword - did you mean \"temperature\"? "
                     "(evtcus keywords lists them all) [EVTCUS_ERR_INVALID]"},
                    {}},
        MistakeCase{"hexadecimal_code_too_large",
                    document({"<events>", "<event class=\"battery\" code=\"0x1FF\"/>", "</events>"}),
                    1,
                    {"DOC:3:24: error: code 0x1FF = 511 is too large: codes are 0 to 254, decimal or 0x hexadecimal "
                     "[EVTCUS_ERR_INVALID]"},
                    {}},
        MistakeCase{"decimal_code_too_large",
                    document({"<events>", "<event class=\"battery\" code=\"300\"/>", "</events>"}),
                    1,
                    {"DOC:3:24: error: code 300 is too large: codes are 0 to 254"},
                    {}},
        MistakeCase{"code_missing",
                    document({"<events>", "<event class=\"battery\"/>", "</events>"}),
                    1,
                    {"DOC:3:1: error: code is missing; it takes the event's code within its class, 0 to 254"},
                    {}},
        MistakeCase{"severity_capitalised",
                    document({"<events>", kEvent, "<severity>Critical</severity>", "</event>", "</events>"}),
                    1,
                    {"DOC:4:1: error: severity \"Critical\" is not a severity keyword: keywords are case-sensitive; write "
                     "\"critical\""},
                    {}},
        // Each way a keyword is missed, with the keyword meant; a translated one is not guessed at.
        MistakeCase{"class_written_as_its_number",
                    document({"<events>", "<event class=\"13\" code=\"1\"/>", "</events>"}), 1,
                    {"DOC:3:8: error: class \"13\" is not a class keyword: the agent takes the keyword, not its number; "
                     "class 13 is \"physical_disk\"; write \"physical_disk\""},
                    {}},
        MistakeCase{"severity_as_a_dotted_name",
                    document({"<events>", kEvent, "<severity>Severity.INFO</severity>", "</event>", "</events>"}), 1,
                    {"DOC:4:1: error: severity \"Severity.INFO\" is not a severity keyword: the keyword is the last part "
                     "alone; write \"info\""},
                    {}},
        MistakeCase{"two_locations_in_one_log",
                    document({"<events>", kEvent, "<log>popup,nvram</log>", "</event>", "</events>"}), 1,
                    {"DOC:4:1: error: log \"popup,nvram\" is not a log location keyword: it holds several keywords; write "
                     "one element for each: <log>popup</log> and <log>nvram</log>"},
                    {}},
        MistakeCase{"right_to_left_mark_in_a_keyword",
                    document({"<events>", kEvent, "<severity>\xE2\x80\x8F" "critical</severity>", "</event>", "</events>"}), 1,
                    {"DOC:4:1: error: severity \"[U+200F RIGHT-TO-LEFT MARK]critical\" is not a severity keyword: it holds "
                     "characters one cannot see; write \"critical\""},
                    {}},
        MistakeCase{"translated_keyword",
                    document({"<events>", kEvent, "<severity>krityczn\xC3\xBD</severity>", "</event>", "</events>"}), 1,
                    {"DOC:4:1: error: severity \"krityczn\xC3\xBD\" is not a severity keyword: keywords are the agent's own "
                     "English words, whatever the language of the texts; evtcus keywords lists them all"},
                    {"DOC:4:1: error: severity \"krityczn\xC3\xBD\" is not a severity keyword - did you mean"}},
        MistakeCase{"severity_with_spaces",
                    document({"<events>", kEvent, "<severity> info </severity>", "</event>", "</events>"}),
                    1,
                    {"DOC:4:1: error: severity \" info \" is not a severity keyword: keywords have no spaces; did "
                     "you mean \"info\"?"},
                    {}},
        MistakeCase{"description_too_long",
                    document({"<events>", kEvent, kLongDescription, "</event>", "</events>"}),
                    1,
                    {"DOC:4:1: error: the description is 296 bytes long as the agent counts them (UTF-8); it takes at "
                     "most 255 bytes (it has 148 characters, and the limit counts bytes; more than one byte: \"\xC3\xA9\" "
                     "(U+00E9) x148, 2 bytes each) [EVTCUS_ERR_TOO_LONG]",
                     "DOC:4:1: note: this is what the agent's status EVTCUS_ERR_TOO_LONG reports"},
                    {}},
        // Invisible characters that make a text too long are named and counted.
        MistakeCase{"soft_hyphens_make_a_text_too_long",
                    document({"<events>", kEvent,
                              "<description>" + repeated("x", 250) + repeated("\xC2\xAD", 6) + "</description>", "</event>",
                              "</events>"}),
                    1,
                    {"DOC:4:1: error: the description is 262 bytes long as the agent counts them (UTF-8); it takes at "
                     "most 255 bytes (it has 256 characters, and the limit counts bytes; invisible: U+00AD SOFT HYPHEN x6, "
                     "2 bytes each; without the invisible ones it fits)"},
                    {}},
        MistakeCase{"letter_and_combining_mark",
                    document({"<events>", kEvent + "<name>Mu\xCC\x88ller</name></event>", "</events>"}), 1,
                    {"DOC:3:41: error: the name holds \"u\xCC\x88\" written as \"u\" and U+0308 COMBINING DIAERESIS, which "
                     "ISO-8859-1 has as one character: write \"\xC3\xBC\" (U+00FC)"},
                    {}},
        MistakeCase{"several_problems",
                    document({"<events>", kEvent, kLongDescription, "</event>",
                              "<event class=\"bbu\" code=\"2\"><name>Alarme \xE2\x9A\xA0</name></event>",
                              "<event class=\"battery\" code=\"0x01\"/>", "</events>"}),
                    1,
                    {"DOC:4:1: error: the description is 296 bytes long",
                     "DOC:4:1: note: this is what the agent's status EVTCUS_ERR_TOO_LONG reports",
                     "DOC:6:42: error: the name holds \"\xE2\x9A\xA0\" (U+26A0)",
                     "DOC:3:1: error: event class battery code 1 is defined twice: also at line 7 as 0x01 (1) "
                     "[EVTCUS_ERR_DUP_EVENT]",
                     "DOC:7:1: error: event class battery code 0x01 (1) is defined twice: also at line 3 as 1",
                     "evtcus: 1 document checked: 0 accepted, 1 refused; 4 problems"},
                    {"DOC:6:42: note:", "DOC:7:1: note:"}},
        // The text at line 4 is overwritten by line 5: only lines 6 and 7 share a text.
        MistakeCase{"duplicate_class_text_after_an_overwrite",
                    "<eventCustomization>\n<!-- power supplies -->\n<classes>\n"
                    "  <class id=\"ups\">Alimentation</class>\n  <class id=\"ups\">Onduleur</class>\n"
                    "  <class id=\"bbu\">Alimentation</class>\n  <class id=\"psu\">Alimentation</class>\n"
                    "</classes>\n</eventCustomization>\n",
                    1,
                    {"DOC:6:3: error: the display text \"Alimentation\" is also given at line 7; the texts of one "
                     "section must differ [EVTCUS_ERR_DUP_CLASS]",
                     "DOC:6:3: note: this is what the agent's status EVTCUS_ERR_DUP_CLASS reports",
                     "DOC:7:3: error: the display text \"Alimentation\" is also given at line 6",
                     "DOC:7:3: note:",
                     "DOC:5:3: warning: this <class> customizes the same entry as the one at line 4: the agent keeps "
                     "this text and drops the earlier one"},
                    {"DOC:4:", "DOC:5:3: error"}},
        MistakeCase{"duplicate_severity_text",
                    document({"<severities>", "<severity level=\"info\">Hinweis</severity>",
                              "<severity level=\"minor\">Hinweis</severity>", "</severities>"}),
                    1,
                    {"DOC:3:1: error: the display text \"Hinweis\" is also given at line 4;",
                     "DOC:4:1: error: the display text \"Hinweis\" is also given at line 3"},
                    {}},
        MistakeCase{"forgotten_closing_tag",
                    document({"<events>", kEvent, "<name>X</name>", "</events>"}),
                    1,
                    {"DOC:5:10: error: the document is not well-formed XML: Opening and ending tag mismatch: event "
                     "line 3 and events [EVTCUS_ERR_XML]"},
                    {}},
        MistakeCase{"utf16_with_byte_order_mark",
                    utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" +
                            document({"<events>",
                                      kEvent + "<name>Fa\xC3\xA7" "ade</name><severity>Critical</severity></event>",
                                      "</events>"})),
                    1,
                    {"DOC:4:52: error: severity \"Critical\" is not a severity keyword"},
                    {}},
        MistakeCase{"latin1_document",
                    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" +
                        document({"<events>", kEvent + "<name>Fa\xE7" "ade</name><severity>Critical</severity></event>",
                                  "</events>"}),
                    1,
                    {"DOC:4:52: error: severity \"Critical\" is not a severity keyword"},
                    {}},
        MistakeCase{"zero_event_id_is_a_warning",
                    document({"<events>", kEvent + "<id>0</id></event>", "</events>"}),
                    0,
                    {"DOC:3:33: warning: event ID \"0\" is zero: the agent loads the event but reports the ID as "
                     "invalid"},
                    {"DOC:3:33: note:"}},
        MistakeCase{"unknown_attribute_and_element",
                    document({"<events>", "<event class=\"battery\" code=\"1\" colour=\"red\"/>",
                              "<evnt class=\"battery\" code=\"2\"/>", "</events>"}),
                    1,
                    {"DOC:3:33: error: attribute colour is not allowed on <event>; it takes class and code "
                     "[EVTCUS_ERR_INVALID]",
                     "DOC:4:1: error: element <evnt> is not allowed in <events>; allowed there: event"},
                    {}},
        MistakeCase{"markup_in_a_text",
                    document({"<events>", kEvent + "<name>A <b>B</b></name></event>", "</events>"}),
                    1,
                    {"DOC:3:41: error: element <b> is not allowed in <name>, which holds text only"},
                    {}},
        MistakeCase{"line_break_in_a_name",
                    document({"<events>", kEvent, "<name>Batterie", "schwach</name>", "</event>", "</events>"}),
                    1,
                    {"DOC:4:15: error: the name holds a line break after \"Batterie\"; the agent shows texts on one "
                     "line: join the lines [EVTCUS_ERR_LINE_BREAK]"},
                    {}},
        MistakeCase{"line_break_and_dash_in_one_text",
                    document({"<events>", kEvent, "<description>ligne un", "suite \xE2\x80\x93 fin</description>",
                              "</event>", "</events>"}),
                    1,
                    {"DOC:4:22: error: the description holds a line break after \"ligne un\"",
                     "DOC:4:22: note: this is what the agent's status EVTCUS_ERR_LINE_BREAK reports",
                     "DOC:5:7: error: the description holds \"\xE2\x80\x93\" (U+2013)"},
                    {}},
        MistakeCase{"empty_class_text",
                    document({"<classes>", "<class id=\"battery\"></class>", "</classes>"}),
                    1,
                    {"DOC:3:1: error: the class text is empty; give it a text or leave the element out "
                     "[EVTCUS_ERR_NO_TEXT]"},
                    {}},
        MistakeCase{"more_than_800_events",
                    document(manyEvents(EVTCUS_MAX_EVENTS + 1)),
                    1,
                    {"DOC:803:1: error: event 801: the agent takes at most 800 events in the last events section "
                     "[EVTCUS_ERR_TOO_MANY]",
                     "DOC:803:1: note: this is what the agent's status EVTCUS_ERR_TOO_MANY reports"},
                    {}},
        // Numbers as people write them, and empty values called empty.
        MistakeCase{"code_with_a_leading_zero", document({"<events>", "<event class=\"battery\" code=\"05\"/>", "</events>"}),
                    1, {"DOC:3:24: error: code \"05\" has a leading zero: write \"5\" [EVTCUS_ERR_INVALID]"}, {}},
        MistakeCase{"code_in_full_width_digits",
                    document({"<events>", "<event class=\"battery\" code=\"\xEF\xBC\x91\xEF\xBC\x92\"/>", "</events>"}), 1,
                    {"DOC:3:24: error: code \"\xEF\xBC\x91\xEF\xBC\x92\" is written in full-width digits: write \"12\""}, {}},
        MistakeCase{"event_id_with_a_decimal_point", document({"<events>", kEvent + "<id>5.0</id></event>", "</events>"}), 1,
                    {"DOC:3:33: error: event ID \"5.0\" has a decimal point: write \"5\""}, {}},
        // Each way of writing a number the loader does not read, with its plain form.
        MistakeCase{"code_in_arabic_indic_digits",
                    document({"<events>", "<event class=\"battery\" code=\"\xD9\xA1\xD9\xA3\"/>", "</events>"}), 1,
                    {"DOC:3:24: error: code \"\xD9\xA1\xD9\xA3\" is written in Arabic-Indic digits: write \"13\""}, {}},
        MistakeCase{"event_id_with_group_separators",
                    document({"<events>", kEvent + "<id>1\xC2\xA0" "048\xC2\xA0" "578</id></event>", "</events>"}), 1,
                    {"DOC:3:33: error: event ID \"1[U+00A0 NO-BREAK SPACE]048[U+00A0 NO-BREAK SPACE]578\" has group "
                     "separators: write \"1048578\""},
                    {}},
        MistakeCase{"event_id_with_a_c_suffix",
                    document({"<events>", kEvent + "<id>0x0001A020UL</id></event>", "</events>"}), 1,
                    {"DOC:3:33: error: event ID \"0x0001A020UL\" has a C suffix (U, L): write \"0x0001A020\" (106528)"}, {}},
        MistakeCase{"event_id_with_an_h_suffix", document({"<events>", kEvent + "<id>1A021h</id></event>", "</events>"}), 1,
                    {"DOC:3:33: error: event ID \"1A021h\" marks hexadecimal with a trailing h: write \"0x1A021\" (106529)"},
                    {}},
        MistakeCase{"code_hexadecimal_without_0x",
                    document({"<events>", "<event class=\"battery\" code=\"1F\"/>", "</events>"}), 1,
                    {"DOC:3:24: error: code \"1F\" is hexadecimal without 0x: write \"0x1F\" (31)"}, {}},
        MistakeCase{"code_with_a_plus_sign",
                    document({"<events>", "<event class=\"battery\" code=\"+5\"/>", "</events>"}), 1,
                    {"DOC:3:24: error: code \"+5\" has a plus sign: write \"5\""}, {}},
        MistakeCase{"event_id_with_more_hex_digits_than_fit",
                    document({"<events>", kEvent + "<id>0x1234567890</id></event>", "</events>"}), 1,
                    {"DOC:3:33: error: event ID \"0x1234567890\" has more hexadecimal digits than 32 bits hold: the agent "
                     "reads it as 878082192"},
                    {}},
        MistakeCase{"event_id_over_32_bits", document({"<events>", kEvent + "<id>4294967296</id></event>", "</events>"}), 1,
                    {"DOC:3:33: error: event ID \"4294967296\" is out of range: decimal IDs are -2147483648 to 2147483647"},
                    {}},
        MistakeCase{"empty_code_and_keywords",
                    document({"<events>", "<event class=\"\" code=\"\"><severity></severity></event>", "</events>"}), 1,
                    {"DOC:3:8: error: class is empty; it takes a class keyword",
                     "DOC:3:17: error: code is empty; it takes the event's code within its class, 0 to 254",
                     "DOC:3:25: error: severity is empty; it takes a severity keyword"},
                    {}},
        // Characters: references placed where they stand, what to write instead.
        MistakeCase{"line_feed_written_as_a_reference",
                    document({"<events>", kEvent + "<name>A&#10;B</name></event>", "</events>"}), 1,
                    {"DOC:3:40: error: the name holds a line break written as a character reference after \"A\"; the "
                     "agent shows texts on one line: remove the reference or write a space [EVTCUS_ERR_LINE_BREAK]"},
                    {}},
        MistakeCase{"euro_written_as_a_reference",
                    document({"<events>", kEvent + "<name>5 &#x20AC;</name></event>", "</events>"}), 1,
                    {"DOC:3:41: error: the name holds \"\xE2\x82\xAC\" (U+20AC), written as a character reference, which "
                     "has no ISO-8859-1 form, the character set the agent stores texts in; write \"EUR\" instead"},
                    {}},
        MistakeCase{"curly_quotes_readable",
                    document({"<events>", kEvent + "<name>\xE2\x80\x9CHot\xE2\x80\x9D</name></event>", "</events>"}), 1,
                    {"DOC:3:39: error: the name holds \"\xE2\x80\x9C\" (U+201C), which has no ISO-8859-1 form, the "
                     "character set the agent stores texts in; write a straight double quote (\") instead"},
                    {}},
        MistakeCase{"bare_ampersand", document({"<events>", kEvent + "<name>A & B</name></event>", "</events>"}), 1,
                    {"DOC:3:42: error: the document is not well-formed XML: xmlParseEntityRef: no name - a bare & starts "
                     "a reference in XML: write &amp; for the character &"},
                    {}},
        MistakeCase{"bare_less_than", document({"<events>", kEvent + "<name>A < B</name></event>", "</events>"}), 1,
                    {"DOC:3:42: error: the document is not well-formed XML: StartTag: invalid element name - a bare < "
                     "starts a tag in XML: write &lt; for the character <"},
                    {}},
        MistakeCase{"encoding_named_as_an_editor_shows_it",
                    "<?xml version=\"1.0\" encoding=\"ANSI\"?>\n" + document({"<language>en</language>"}), 1,
                    {"DOC:1:36: error: the document is not well-formed XML: Unsupported encoding ANSI - editors call it "
                     "\"ANSI\", but the declaration takes its standard name: write encoding=\"windows-1252\""},
                    {}},
        // Whatever the agent's text holds for a document it accepts is a warning.
        MistakeCase{"xml_version_1_1_accepted_with_a_warning",
                    "<?xml version=\"1.1\"?>\n" + document({"<language>en</language>"}), 0,
                    {"DOC:1:20: warning: the declaration says version=\"1.1\"; the agent's parser reads XML 1.0 and "
                     "warns in its text: write version=\"1.0\"",
                     "evtcus: 1 document checked: 1 accepted, 0 refused; 1 problem"},
                    {}},
        MistakeCase{"html_entity_name", document({"<events>", kEvent + "<name>Bater&iacute;a</name></event>", "</events>"}),
                    1,
                    {"DOC:3:52: error: the document is not well-formed XML: Entity 'iacute' not defined - &iacute; is an "
                     "HTML entity name, which XML does not know: write the character \"\xC3\xAD\" itself or &#237;"},
                    {}},
        MistakeCase{"namespace_an_editor_added",
                    "<eventCustomization xmlns=\"http://example.com/editor\">\n<events>\n<event class=\"battery\" "
                    "code=\"1\"/>\n</events>\n</eventCustomization>\n",
                    1,
                    {"DOC:1:21: error: the declaration xmlns=\"http://example.com/editor\" puts <eventCustomization> and "
                     "the unprefixed elements in it in a namespace the agent's schema does not use: remove the attribute xmlns"},
                    {}},
        // A prefixed declaration puts nothing in a namespace: the attributes are at fault, named as written.
        MistakeCase{"attributes_with_a_prefix",
                    "<eventCustomization xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                    "xsi:noNamespaceSchemaLocation=\"e.xsd\">\n<events>\n<event class=\"battery\" code=\"1\" "
                    "xml:lang=\"de\"/>\n</events>\n</eventCustomization>\n",
                    1,
                    {"DOC:1:75: error: attribute xsi:noNamespaceSchemaLocation is not allowed on <eventCustomization>; it "
                     "takes no attributes [EVTCUS_ERR_INVALID]",
                     "DOC:3:33: error: attribute xml:lang is not allowed on <event>; it takes class and code",
                     "DOC:3:33: note: this is what the agent's status EVTCUS_ERR_INVALID reports"},
                    {"DOC:1:21:", "DOC:1:75: note:"}},
        // A name in the wrong case: the element and everything under it in one run.
        MistakeCase{"element_names_in_the_wrong_case",
                    document({"<Events>", "<event class=\"battery\" code=\"300\"><Name>x</Name><name>A\xE2\x80\x93</name></event>",
                              "</Events>"}),
                    1,
                    {"DOC:2:1: error: element <Events> is not allowed in <eventCustomization>; names are case-sensitive: "
                     "write <events>",
                     "DOC:3:24: error: code 300 is too large", "DOC:3:35: error: element <Name> is not allowed in <event>; "
                     "names are case-sensitive: write <name>",
                     "DOC:3:56: error: the name holds \"\xE2\x80\x93\" (U+2013)"},
                    {}},
        MistakeCase{"duplicate_text_in_two_sections",
                    document({"<classes><class id=\"ups\">Alim</class></classes>",
                              "<classes><class id=\"psu\">Alim</class></classes>"}),
                    1,
                    {"DOC:2:10: error: the display text \"Alim\" is also given at line 3, in another <classes> section",
                     "DOC:3:10: error: the display text \"Alim\" is also given at line 2, in another <classes> section"},
                    {}},
        // What an accepted document silently loses.
        MistakeCase{"silent_replacements_warn",
                    document({"<events>", kEvent + "</event>", "</events>", "<events>",
                              kEvent + "<name>A</name><name>B</name></event>", "</events>",
                              "<severities><severity level=\"info\">I</severity>",
                              "<severity level=\"info\">J</severity></severities>"}),
                    0,
                    {"DOC:5:1: warning: this <events> section starts the event list over: the agent drops the events of "
                     "the section at line 2",
                     "DOC:6:47: warning: a second <name> in one event: the agent keeps this one and drops the one at line 6",
                     "DOC:9:1: warning: this <severity> customizes the same entry as the one at line 8"},
                    {}},
        MistakeCase{"event_id_not_a_number",
                    document({"<events>", kEvent + "<id>12qz</id></event>", "</events>"}),
                    1,
                    {"DOC:3:33: error: event ID \"12qz\" is not a number"},
                    {}},
        MistakeCase{"external_entity",
                    "<!DOCTYPE eventCustomization [<!ENTITY ext SYSTEM \"x.xml\">]>\n" +
                        document({"<language>", "  en &ext;</language>"}),
                    1,
                    {"DOC:4:6: error: the entity &ext; is declared SYSTEM or PUBLIC: the agent reads no external "
                     "entity; declare its text in the document [EVTCUS_ERR_XML]",
                     "DOC:4:6: note: this is what the agent's status EVTCUS_ERR_XML reports"},
                    {}},
        MistakeCase{"undeclared_entity",
                    "<!DOCTYPE eventCustomization SYSTEM \"missing.dtd\">\n" +
                        document({"<severities><severity level=\"major\">&u;</severity></severities>"}),
                    1,
                    {"DOC:3:37: error: the entity &u; is not declared in the document [EVTCUS_ERR_XML]"},
                    {}},
        // A reference inside an entity's text is shown at the reference the document holds;
        // entity names may hold '-' and '.'.
        MistakeCase{"external_entity_named_in_an_entity",
                    "<!DOCTYPE eventCustomization [<!ENTITY x.y SYSTEM \"q\"><!ENTITY a-b \"&x.y;\">]>\n" +
                        document({"<language>", "  en &a-b;</language>"}),
                    1,
                    {"DOC:4:6: error: the entity &x.y; is declared SYSTEM or PUBLIC: the agent reads no external "
                     "entity; declare its text in the document [EVTCUS_ERR_XML]",
                     "DOC:4:6: note: this is what the agent's status EVTCUS_ERR_XML reports"},
                    {}},
        // What an entity stands for is checked as if written in place, and shown at the
        // reference that put it there: the reference is what an author can mend.
        MistakeCase{"unknown_class_inside_an_entity",
                    "<!DOCTYPE eventCustomization [<!ENTITY ev \"<event class='temprature' code='1'/>\">]>\n" +
                        document({"<events>", "&ev;", "</events>"}),
                    1,
                    {"DOC:4:1: error: class \"temprature\" is not a class keyword"},
                    {}}),
    qvtest::CaseName{});

// A schema that lets unknown keywords through: the loader files the text under slot 0,
// which the class duplicate rule passes over, so only a warning remains.
TEST(EvtcusExplainsPermissive, UnknownKeywordIsAWarningAndSlotZeroIsNoDuplicate) {
    const qvtest::TempDir dir;
    const std::string schema = dir.write("permissive.rng", qvtest::kPermissiveSchema).string();
    // Both classes have the same text, which would be refused as a duplicate if both ids were
    // known. The attribute id starts at column 8, after the seven characters "<class ", and that
    // is where the warning points.
    const std::string doc = dir.write("doc.xml", document({"<classes>", "<class id=\"nonsense\">Alimentation</class>",
                                                           "<class id=\"bbu\">Alimentation</class>", "</classes>"}))
                                .string();
    const Outcome run = evtcus({"check", doc, "--schema", schema});
    EXPECT_EQ(run.exit, 0) << run.out;
    EXPECT_TRUE(hasLineStarting(run.out, doc + ":3:8: warning: id \"nonsense\" is not a class keyword")) << run.out;
    EXPECT_FALSE(hasLineStarting(run.out, doc + ":4:")) << run.out;
    EXPECT_TRUE(hasLineStarting(run.out, "evtcus: 1 document checked: 1 accepted, 0 refused; 1 problem")) << run.out;
}

// An accepted document's keywords are asked again only where the table cannot show that the
// load found them all: these hide an unknown keyword behind a known one.
TEST(EvtcusExplainsPermissive, UnknownKeywordBesideAKnownOneIsStillAWarning) {
    const qvtest::TempDir dir;
    const std::string schema = dir.write("permissive.rng", qvtest::kPermissiveSchema).string();
    const std::string doc =
        dir.write("doc.xml",
                  document({"<events>", kEvent + "<log>buzzer</log></event>", "</events>", "<events>",
                            kEvent + "<log>bogus</log></event>", // over an entry whose first event logged
                            "<event class=\"battery\" code=\"2\"><log>buzzer</log><log>nvrom</log></event>",
                            "<event class=\"battery\" code=\"3\"><severity>sever</severity>"
                            "<severity>critical</severity></event>",
                            "</events>"}))
            .string();
    const Outcome run = evtcus({"check", doc, "--schema", schema});
    EXPECT_EQ(run.exit, 0) << run.out;
    // The last line expected is the ordinary warning about a repeated element. It must come in
    // addition to the one about the unknown severity on the same line, neither taking the place of
    // the other.
    for (const std::string &line : {doc + ":6:33: warning: log \"bogus\" is not a log location keyword",
                                    doc + ":7:50: warning: log \"nvrom\" is not a log location keyword",
                                    doc + ":8:33: warning: severity \"sever\" is not a severity keyword",
                                    doc + ":8:59: warning: a second <severity> in one event: the agent keeps this one and "
                                          "drops the one at line 8"})
        EXPECT_TRUE(hasLineStarting(run.out, line)) << line << "\n" << run.out;
}

// The validator's complaints in the author's words, its lines for one element merged into one
// problem; libxml2's own words stay in errMsg and in the problem's value.
TEST(EvtcusExplainsSchema, ComplaintsInTheAuthorsWords) {
    const qvtest::TempDir dir;
    const std::string schema =
        dir.write("strict.rng", "<grammar xmlns=\"http://relaxng.org/ns/structure/1.0\" "
                                "datatypeLibrary=\"http://www.w3.org/2001/XMLSchema-datatypes\"><start>"
                                "<element name=\"eventCustomization\"><element name=\"language\">"
                                "<data type=\"unsignedByte\"/></element><element name=\"events\"><empty/></element>"
                                "</element></start></grammar>")
            .string();
    const std::string doc = dir.write("doc.xml", document({"<language>300</language>"})).string();
    const Outcome run = evtcus({"check", doc, "--schema", schema});
    EXPECT_EQ(run.exit, 1) << run.out;
    for (const std::string &line :
         {doc + ":1:1: error: <eventCustomization> lacks an element the schema requires there [EVTCUS_ERR_INVALID]",
          doc + ":2:1: error: the schema's type unsignedByte does not take the value '300' in <language> "
                "[EVTCUS_ERR_INVALID]"})
        EXPECT_TRUE(hasLineStarting(run.out, line)) << line << "\n" << run.out;
    const json j = parsed(evtcus({"--json", "check", doc, "--schema", schema}));
    EXPECT_NE(j["documents"][0]["errMsg"].get<std::string>().find("Expecting an element , got nothing"),
              std::string::npos);
}

// A refusal no element stands behind is still explained, at the document.
TEST(EvtcusExplainsUnplaced, SchemaThatDoesNotCompile) {
    // The reference x has no definition, so the schema file can be read but not compiled. The
    // document is the complete example, which the real schema accepts, and the problem is
    // therefore given with the document's name but no line or column.
    const qvtest::TempDir dir;
    const std::string schema = dir.write("broken.rng", "<grammar xmlns=\"http://relaxng.org/ns/structure/1.0\">"
                                                       "<start><ref name=\"x\"/></start></grammar>")
                                   .string();
    const Outcome run = evtcus({"check", kComplete.string(), "--schema", schema});
    // Status 1 is a refusal of the document. A schema file that cannot be read at all is an error
    // of usage with status 2 instead, as the case schema_missing has it.
    EXPECT_EQ(run.exit, 1) << run.out;
    EXPECT_TRUE(hasLineStarting(run.out, kComplete.string() + ": error: the schema " + schema +
                                             " is not a usable RelaxNG schema: Reference x has no matching definition "
                                             "[EVTCUS_ERR_XML]"))
        << run.out;
    EXPECT_TRUE(hasLineStarting(run.out, kComplete.string() + ": note: this is what the agent's status EVTCUS_ERR_XML"))
        << run.out;
}

// ---- JSON --------------------------------------------------------------------------------

TEST(EvtcusJson, ProblemsReadBackFieldByField) {
    const qvtest::TempDir dir;
    const std::string doc =
        dir.write("doc.xml", document({"<events>", kEvent, kLongDescription, "</event>",
                                       "<event class=\"bbu\" code=\"2\"><name>Alarme \xE2\x9A\xA0</name></event>",
                                       "</events>"}))
            .string();
    const Outcome run = evtcus({"--json", "check", doc, "--schema", kSchema.string()});
    EXPECT_EQ(run.exit, 1) << run.err;
    const json j = parsed(run);
    ASSERT_EQ(j["documents"].size(), 1u) << run.out;
    const json &d = j["documents"][0];
    EXPECT_EQ(d["file"], doc);
    EXPECT_EQ(d["verdict"], "refused");
    // The document's status is that of the deciding problem, here the first. The second problem
    // keeps a status of its own, EVTCUS_ERR_XML, with deciding set to false.
    EXPECT_EQ(d["status"]["name"], "EVTCUS_ERR_TOO_LONG");
    EXPECT_EQ(d["status"]["value"], EVTCUS_ERR_TOO_LONG);
    // Only the start of the library's message is compared, letter for letter as the library writes
    // it; what follows is left open.
    EXPECT_EQ(d["errMsg"].get<std::string>().rfind("Error: string length should be less than 255 for strign ", 0), 0u);
    EXPECT_EQ(d["schema"]["source"], "option");
    EXPECT_EQ(d["schema"]["path"], kSchema.string());
    // A refused document has no table, so the key must be absent rather than empty.
    EXPECT_FALSE(d.contains("table"));
    ASSERT_EQ(d["problems"].size(), 2u) << d.dump(2);
    const json &tooLong = d["problems"][0];
    EXPECT_EQ(tooLong["file"], doc);
    EXPECT_EQ(tooLong["line"], 4);
    EXPECT_EQ(tooLong["column"], 1);
    EXPECT_EQ(tooLong["severity"], "error");
    EXPECT_EQ(tooLong["status"], "EVTCUS_ERR_TOO_LONG");
    EXPECT_EQ(tooLong["element"], "description");
    EXPECT_EQ(tooLong["deciding"], true);
    EXPECT_EQ(tooLong["slot"]["kind"], "event");
    // Events are counted from 0 here, so the document's first event has index 0.
    EXPECT_EQ(tooLong["slot"]["index"], 0);
    EXPECT_NE(tooLong["message"].get<std::string>().find("296 bytes"), std::string::npos);
    EXPECT_EQ(tooLong["kind"], "text-too-long");
    EXPECT_EQ(tooLong["limit"], 255);
    EXPECT_EQ(tooLong["value"], repeated("\xC3\xA9", 148));
    // The place covers the start tag, which is 13 characters long, so it runs from column 1 up to
    // but not including column 14.
    EXPECT_EQ(tooLong["end"], json::parse(R"({"line":4,"column":14})"));
    const json &emoji = d["problems"][1];
    EXPECT_EQ(emoji["line"], 6);
    EXPECT_EQ(emoji["column"], 42);
    EXPECT_EQ(emoji["status"], "EVTCUS_ERR_XML");
    EXPECT_EQ(emoji["element"], "name");
    EXPECT_EQ(emoji["deciding"], false);
    EXPECT_EQ(emoji["kind"], "text-not-latin1");
    // One character wide: the end is the column after the emoji, counted in characters and not in
    // its three bytes.
    EXPECT_EQ(emoji["end"], json::parse(R"({"line":6,"column":43})"));
    // Compared as a whole object, so a key too many fails as well. With no folder among the
    // arguments the summary has no folder counts.
    EXPECT_EQ(j["summary"], json::parse(R"({"checked":1,"accepted":0,"refused":1,"unreadable":0,"problems":2})"));
}

// Options before or after the subcommand give the same report.
// A suggested edit replaces the character at fault, placed where it stands.
TEST(EvtcusJson, FixesReplaceWhatIsAtFault) {
    const qvtest::TempDir dir;
    const std::string doc = dir.write("doc.xml", document({"<events>", kEvent + "<name>A \xE2\x80\x93 B</name></event>",
                                                           "<event class=\"batery\" code=\"2\"/>", "</events>"}))
                                .string();
    const json j = parsed(evtcus({"--json", "check", doc, "--schema", kSchema.string()}));
    const json &problems = j["documents"][0]["problems"];
    ASSERT_EQ(problems.size(), 2u) << problems.dump(2);
    // from is inclusive and to exclusive. The dash follows 32 characters of start tag, 6 of the
    // name tag and 2 of text, so it covers column 41 and the edit ends at 42. The outer from, to
    // and replacement repeat the single entry of edits, and both forms must be there and agree.
    EXPECT_EQ(problems[0]["fixes"], json::parse(R"([{"title":"Write -","from":{"line":3,"column":41},)"
                                                R"("to":{"line":3,"column":42},"replacement":"-",)"
                                                R"("edits":[{"from":{"line":3,"column":41},"to":{"line":3,"column":42},)"
                                                R"("replacement":"-"}]}])"));
    // The value begins after 14 characters, the last of them its opening quote: batery fills
    // columns 15 to 20, so the edit ends at 21 and leaves the quotes alone.
    EXPECT_EQ(problems[1]["fixes"], json::parse(R"([{"title":"Write battery","from":{"line":4,"column":15},)"
                                                R"("to":{"line":4,"column":21},"replacement":"battery",)"
                                                R"("edits":[{"from":{"line":4,"column":15},"to":{"line":4,"column":21},)"
                                                R"("replacement":"battery"}]}])"));
}

TEST(EvtcusJson, OptionsInAnyOrder) {
    const Outcome before = evtcus({"--json", "--schema", kSchema.string(), "check", kComplete.string()});
    const Outcome after = evtcus({"check", kComplete.string(), "--json", "--schema", kSchema.string()});
    EXPECT_EQ(before.exit, 0) << before.err;
    // The two outputs must match byte by byte. The status above and the verdict below make sure
    // that what matches is a real report and not the same error twice.
    EXPECT_EQ(before.out, after.out);
    EXPECT_EQ(parsed(before)["documents"][0]["verdict"], "accepted");
}

// ---- several documents -------------------------------------------------------------------

TEST(EvtcusDocuments, SeveralInOneRunWithStandardInput) {
    const qvtest::TempDir dir;
    // With the complete example, the same text again on standard input and a name that does not
    // exist, the run has an accepted, a refused and an unreadable document.
    const std::string bad = dir.write("bad.xml", document({"<classes>", "<class id=\"battery\"></class>", "</classes>"})).string();
    const std::string missing = (dir.path() / "missing.xml").string();
    const Outcome text =
        evtcus({"check", kComplete.string(), bad, "-", missing, "--schema", kSchema.string()}, qvtest::readFile(kComplete));
    // An unreadable document outweighs a refused one: the status is 2, not 1. The two problems in
    // the summary are the empty class text and the file that cannot be read.
    EXPECT_EQ(text.exit, 2) << text.out;
    for (const std::string &line :
         {kComplete.string() + ": accepted by the agent: EVTCUS_OK (0x0)", bad + ": refused by the agent: EVTCUS_ERR_NO_TEXT",
          bad + ":3:1: error: the class text is empty", std::string("<stdin>: accepted by the agent: EVTCUS_OK"),
          missing + ": error: cannot read the document: no such file",
          std::string("evtcus: 4 documents checked: 2 accepted, 1 refused, 1 unreadable; 2 problems")})
        EXPECT_TRUE(hasLineStarting(text.out, line)) << line << "\n" << text.out;

    // Without standard input this time, so the three entries follow the arguments in order:
    // accepted, refused, unreadable.
    const Outcome js = evtcus({"check", kComplete.string(), bad, missing, "--json", "--schema", kSchema.string()});
    EXPECT_EQ(js.exit, 2);
    EXPECT_EQ(js.err, "");
    const json j = parsed(js);
    ASSERT_EQ(j["documents"].size(), 3u);
    EXPECT_EQ(j["documents"][0]["verdict"], "accepted");
    EXPECT_EQ(j["documents"][1]["verdict"], "refused");
    EXPECT_EQ(j["documents"][2]["verdict"], "unreadable");
    EXPECT_EQ(j["documents"][2]["problems"][0]["message"], "cannot read the document: no such file");
    EXPECT_EQ(j["summary"]["unreadable"], 1);
}

TEST(EvtcusDocuments, ExitOneWhenAnyIsRefused) {
    const qvtest::TempDir dir;
    const std::string bad = dir.write("bad.xml", document({"<events>", "<event class=\"battery\"/>", "</events>"})).string();
    // One refused document decides the status even after an accepted one. The same document named
    // twice, in the next line, is no error.
    EXPECT_EQ(evtcus({"check", kComplete.string(), bad, "--schema", kSchema.string()}).exit, 1);
    EXPECT_EQ(evtcus({"check", kComplete.string(), kComplete.string(), "--schema", kSchema.string()}).exit, 0);
}

#if !defined(_WIN32)
// The loader refuses what is not a regular file; the checker says so before it loads.
TEST(EvtcusDocuments, PipeIsRefusedAsUnreadable) {
    const qvtest::TempDir dir;
    const fs::path fifo = dir.path() / "doc.xml";
    // Nobody writes to the pipe, so a program that opened it for reading in the usual way would
    // wait without end. The run finishes because the kind of file is looked at first.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Outcome run = evtcus({"check", fifo.string(), "--schema", kSchema.string()});
    EXPECT_EQ(run.exit, 2);
    EXPECT_TRUE(hasLineStarting(run.out, fifo.string() + ": error: not a regular file")) << run.out;
}
#endif

// ---- the schema used ---------------------------------------------------------------------

// The machine's own setting, when it names a readable schema: it comes before any other.
std::string usableSetting() {
    char setting[qvparse::kPathBufSize];
    qvparse::getSchemaPath(setting);
    // The bare file name stands for the last resort, a schema in the current folder, and does not
    // count as a setting; nor does a setting that names no regular file. An empty result tells the
    // tests that evtcus has to look further for its schema.
    const bool usable = std::string(setting) != qvparse::kSchemaFileName && fs::is_regular_file(setting);
    return usable ? setting : "";
}

// evtcus copied into prefix/bin (with the DLLs it needs on Windows), as an install puts it.
fs::path installTool(const fs::path &prefix) {
    // The prefix must be fresh, as copy_file() throws when the target already exists. The
    // extension test in the loop keeps the rest of the build folder out of the copy.
    fs::create_directories(prefix / "bin");
    const fs::path tool = prefix / "bin" / kEvtcus.filename();
    fs::copy_file(kEvtcus, tool);
    for (const auto &entry : fs::directory_iterator(kEvtcus.parent_path()))
        if (entry.path().extension() == ".dll")
            fs::copy_file(entry.path(), prefix / "bin" / entry.path().filename());
    return tool;
}

// While it lives, the process works in a fresh folder of its own.
class InFreshFolder {
  public:
    // previous_ is read in the initialiser list, before the body leaves the old folder. On the way
    // out the destructor's body runs before the members are destroyed, so the process is back in
    // the old folder by the time dir_ is destroyed.
    InFreshFolder() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
    ~InFreshFolder() { fs::current_path(previous_); }
    // A copy would set the folder back a second time when it is destroyed, while the first object
    // may still be counted on, so copying is ruled out.
    InFreshFolder(const InFreshFolder &) = delete;
    InFreshFolder &operator=(const InFreshFolder &) = delete;
    const qvtest::TempDir &dir() const { return dir_; }

  private:
    qvtest::TempDir dir_;
    fs::path previous_;
};

// An installed tree: evtcus in bin/, the schema where the build's install folders put it
// (share/qvparseXML/ by default). Without --schema the check uses the setting's schema when
// the machine has a readable one, and the installed one otherwise.
TEST(EvtcusSchema, FallsBackToTheSchemaInstalledBesideTheTool) {
    const qvtest::TempDir prefix;
    const fs::path tool = installTool(prefix.path());
    // The schema folder is taken relative to bin, where the copied program lies, and the path is
    // then normalised so that it names the folder directly. The schema has to be there before the
    // program is run.
    const fs::path folder = (prefix.path() / "bin" / QVPARSEXML_INSTALLED_SCHEMA_DIR).lexically_normal();
    fs::create_directories(folder);
    const fs::path installed = folder / qvparse::kSchemaFileName;
    fs::copy_file(kSchema, installed);

    // Asked through the library's own function, so that the expectation follows the machine: with
    // a usable setting the installed schema must be passed over, although it is there.
    const std::string setting = usableSetting();
    const Outcome run = qvtest::runProgram(tool, {"check", kComplete.string(), "--json"});
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    const json all = parsed(run);
    const json &schema = all["documents"][0]["schema"];
    if (!setting.empty()) {
        EXPECT_EQ(schema["source"], "setting");
        EXPECT_EQ(schema["path"], setting);
    } else {
        EXPECT_EQ(schema["source"], "installed") << schema;
        // The program may spell the path in another way, for example through a link, so the files
        // are compared and not the strings.
        EXPECT_TRUE(fs::equivalent(schema["path"].get<std::string>(), installed)) << schema;
        EXPECT_NE(schema["why"].get<std::string>().find("installed with evtcus"), std::string::npos);
    }
}

// Run where it was built, the checker checks as the installed one does, with the schema of
// the tree it was built from, and its report says so.
TEST(EvtcusSchema, RunFromItsBuildFolderUsesTheSourceTreesSchema) {
    // A setting of the machine comes first here too. With one, the test can only check that it was
    // used, and returns early.
    const std::string setting = usableSetting();
    const Outcome run = evtcus({"check", kComplete.string(), "--json"});
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    const json all = parsed(run);
    const json &schema = all["documents"][0]["schema"];
    if (!setting.empty()) {
        EXPECT_EQ(schema["source"], "setting") << schema;
        return;
    }
    EXPECT_EQ(schema["source"], "source-tree") << schema;
    EXPECT_TRUE(fs::equivalent(schema["path"].get<std::string>(), kSchema)) << schema;
    // The text report must name the same path as the JSON report, with the reason in brackets
    // right behind it.
    const Outcome text = evtcus({"check", kComplete.string()});
    EXPECT_EQ(text.exit, 0) << text.out;
    EXPECT_NE(text.out.find(": schema " + schema["path"].get<std::string>() +
                            " (the source tree's, for evtcus run from its build folder: "),
              std::string::npos)
        << text.out;
}

// Where there is no schema at all, check and render say so on one line and exit 2: no
// document is refused for it. The agent's last resort, the schema file in the current
// folder, is used as the agent would use it.
TEST(EvtcusSchema, NoSchemaAnywhereIsSaidPlainlyWithStatus2) {
    // The copied program has no schema installed beside it, does not run from the build folder,
    // and finds a current folder without a schema file. The places that serve the other tests of
    // this group are thus empty, unless the machine has a setting.
    const qvtest::TempDir prefix;
    const fs::path tool = installTool(prefix.path());
    const InFreshFolder here;
    // Asked after the change of folder, since a setting given as a relative path would be looked
    // up from the current folder.
    const std::string setting = usableSetting();
    // Both commands need a schema and must give up in the same words, before writing anything to
    // standard output. With a usable setting they succeed instead, and only that is checked.
    for (const char *command : {"check", "render"}) {
        const Outcome run = qvtest::runProgram(tool, {command, kComplete.string()});
        if (!setting.empty()) {
            EXPECT_EQ(run.exit, 0) << command << ": " << run.err;
            continue;
        }
        EXPECT_EQ(run.exit, 2) << command << ": " << run.out;
        EXPECT_EQ(run.out, "") << command;
        EXPECT_EQ(run.err.rfind("evtcus: no schema to check against: no machine setting names a schema folder, "
                                "no schema is installed at ",
                                0),
                  0u)
            << command << ": " << run.err;
        EXPECT_NE(run.err.find("give one with --schema FILE"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    if (!setting.empty())
        return;
    // Now the last resort exists. The report gives the source as the setting and the path as the
    // bare file name, the very name that usableSetting() does not count; only the reason, which
    // mentions the current folder, tells the two apart.
    fs::copy_file(kSchema, here.dir().path() / qvparse::kSchemaFileName);
    const Outcome run = qvtest::runProgram(tool, {"check", kComplete.string(), "--json"});
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    const json all = parsed(run);
    const json &schema = all["documents"][0]["schema"];
    EXPECT_EQ(schema["source"], "setting") << schema;
    EXPECT_EQ(schema["path"], qvparse::kSchemaFileName) << schema;
    EXPECT_NE(schema["why"].get<std::string>().find("in the current folder"), std::string::npos) << schema;
}

// ---- keywords, template, version ---------------------------------------------------------

TEST(EvtcusKeywords, ListsEveryKeywordWithItsNumber) {
    const Outcome run = evtcus({"keywords", "--json"});
    EXPECT_EQ(run.exit, 0) << run.err;
    const json j = parsed(run);
    struct Table {
        const char *section;
        // The expected rows are copied from the library's own tables, so a keyword added there is
        // asked of the output without a change here.
        std::vector<qvparse::EvtNameId> rows;
    };
    for (const Table &t : {Table{"classes", {qvparse::evtClassTable.begin(), qvparse::evtClassTable.end()}},
                           Table{"severities", {qvparse::evtSeverityTable.begin(), qvparse::evtSeverityTable.end()}},
                           Table{"logLocations",
                                 {qvparse::evtLogLocationTable.begin(), qvparse::evtLogLocationTable.end()}}}) {
        // With the same number of rows, and each table row found in the list, the output has no
        // keyword too few and, as long as none repeats, none too many.
        ASSERT_EQ(j[t.section].size(), t.rows.size()) << t.section;
        for (const qvparse::EvtNameId &row : t.rows) {
            const auto listed = std::find_if(j[t.section].begin(), j[t.section].end(),
                                             [&](const json &r) { return r["keyword"] == row.name; });
            ASSERT_NE(listed, j[t.section].end()) << row.name;
            EXPECT_EQ((*listed)["number"], row.id) << row.name;
            // The wording of a meaning is left open; it must only not be empty.
            EXPECT_FALSE((*listed)["meaning"].get<std::string>().empty()) << row.name;
        }
    }
    const Outcome text = evtcus({"keywords"});
    EXPECT_TRUE(hasLineWith(text.out, "temperature 30")) << text.out;
    EXPECT_TRUE(hasLineWith(text.out, "popup 5")) << text.out;
}

TEST(EvtcusTemplate, PassesItsOwnCheckWithEveryKeyword) {
    const Outcome made = evtcus({"template"});
    EXPECT_EQ(made.exit, 0) << made.err;
    const qvtest::TempDir dir;
    // The printed template is saved and checked as an author would use it. No problem is allowed,
    // not even a warning, which status 0 alone would let through.
    const std::string doc = dir.write("start.xml", made.out).string();
    const Outcome checked = evtcus({"check", doc, "--schema", kSchema.string(), "--json"});
    EXPECT_EQ(checked.exit, 0) << checked.out;
    const json all = parsed(checked);
    const json &d = all["documents"][0];
    EXPECT_TRUE(d["problems"].empty()) << d["problems"];
    // The counts come from the library's tables, so a keyword added to one of them makes this fail
    // until the template has it too.
    EXPECT_EQ(d["table"]["severities"].size(), qvparse::evtSeverityTable.size());
    EXPECT_EQ(d["table"]["logLocations"].size(), qvparse::evtLogLocationTable.size());
    EXPECT_EQ(d["table"]["classes"].size(), qvparse::evtClassTable.size());
    EXPECT_EQ(d["table"]["events"].size(), 1u);

    const fs::path written = dir.path() / "written.xml";
    // With -o the file must hold what standard output would have got, byte for byte.
    EXPECT_EQ(evtcus({"template", "-o", written.string()}).exit, 0);
    EXPECT_EQ(qvtest::readFile(written), made.out);
}

TEST(EvtcusVersion, PrintsTheLibraryVersion) {
    const Outcome run = evtcus({"--version"});
    EXPECT_EQ(run.exit, 0);
    // MAJOR.MINOR.PATCH first, as packages name the release (help2man reads it there).
    EXPECT_EQ(run.out.rfind("evtcus " QVPARSEXML_VERSION_STRING " (", 0), 0u) << run.out;
    // The check above pins the number at the front; the longer version text may stand anywhere in
    // the output.
    EXPECT_NE(run.out.find(QVPARSEXML_VERSION_TEXT), std::string::npos) << run.out;
}

// ---- the broken examples ---------------------------------------------------------------

struct BrokenCase {
    std::string name;
    fs::path file;
    friend std::ostream &operator<<(std::ostream &out, const BrokenCase &c) { return out << c.name; }
};

// The order in which a folder lists its files is unspecified, so the cases are sorted by name to
// come out the same on each machine. Files that do not end in .xml are passed over.
std::vector<BrokenCase> brokenExamples() {
    std::vector<BrokenCase> cases;
    for (const auto &entry : fs::directory_iterator(kSource / "examples" / "broken"))
        if (entry.path().extension() == ".xml") {
            std::string name = entry.path().stem().string();
            // GoogleTest takes only letters, digits and underscores in the name of a parameter:
            // dup-event becomes dup_event. Two files whose names differ only in this would clash.
            std::replace(name.begin(), name.end(), '-', '_');
            cases.push_back({name, entry.path()});
        }
    std::sort(cases.begin(), cases.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return cases;
}

class EvtcusBroken : public testing::TestWithParam<BrokenCase> {};

TEST_P(EvtcusBroken, RefusedWithTheExpectedStatusAtItsElement) {
    const std::string content = qvtest::readFile(GetParam().file);
    const std::string marker = "<!-- expect: ";
    // Each example states its own expected status in a comment. Cutting at the next space gives
    // the first word behind the marker: for "expect: EVTCUS_ERR_DUP_EVENT" and any text after it,
    // that is EVTCUS_ERR_DUP_EVENT. The check of the prefix below catches a comment that begins
    // with some other word.
    const std::size_t at = content.find(marker);
    ASSERT_NE(at, std::string::npos) << "no expect comment";
    const std::size_t from = at + marker.size();
    const std::string expected = content.substr(from, content.find(' ', from) - from);
    ASSERT_EQ(expected.rfind("EVTCUS_", 0), 0u) << expected;

    const std::string file = GetParam().file.string();
    const Outcome textRun = evtcus({"check", file, "--schema", kSchema.string()});
    EXPECT_EQ(textRun.exit, 1) << textRun.out << textRun.err;
    // The bracket and 0x behind the name make the match exact: a status whose name only begins
    // like the expected one does not pass.
    EXPECT_TRUE(hasLineStarting(textRun.out, file + ": refused by the agent: " + expected + " (0x")) << textRun.out;

    const Outcome jsonRun = evtcus({"check", file, "--schema", kSchema.string(), "--json"});
    EXPECT_EQ(jsonRun.exit, 1);
    const json all = parsed(jsonRun);
    const json &j = all["documents"][0];
    EXPECT_EQ(j["status"]["name"], expected);
    EXPECT_EQ(j["verdict"], "refused");
    EXPECT_FALSE(j.contains("table"));

    // Every refusal is explained, and one problem at least is the deciding one.
    const auto deciding = std::find_if(j["problems"].begin(), j["problems"].end(),
                                       [](const json &p) { return p["deciding"] == true; });
    ASSERT_NE(deciding, j["problems"].end()) << jsonRun.out;
    // The right status for the document is not enough: the deciding problem must carry that same
    // status and a real line, as 0 would mean that it has no place in the document.
    EXPECT_EQ((*deciding)["status"], expected);
    EXPECT_GT((*deciding)["line"], 0) << *deciding;
    std::vector<std::string> lines;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Each problem that names an element has to point at a line where that element's tag opens.
    // Problems without an element are passed over, as there is no tag to look for.
    for (const json &e : j["problems"]) {
        if (e["element"] == "")
            continue;
        const auto line = e["line"].get<std::size_t>();
        ASSERT_TRUE(line >= 1 && line <= lines.size()) << e;
        // The tag is sought without its closing bracket, as attributes may follow the name.
        const std::string tag = std::string("<").append(e["element"].get<std::string>());
        EXPECT_NE(lines[line - 1].find(tag), std::string::npos)
            << "line " << line << ": " << lines[line - 1];
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, EvtcusBroken, testing::ValuesIn(brokenExamples()), qvtest::CaseName{});

// ---- the documentation's example runs ------------------------------------------------

// A run shown in README.md or docs/*.md: a "$ COMMAND" line in a code block and the lines it
// prints, up to the next "$ " line or the block's end; "$ echo $?" after it shows the exit
// status. Every command shown so must be one the test can run, an evtcus command line
// without shell syntax: any other fails, rather than going unchecked.
struct ShownRun {
    std::string name;
    std::string command;   // as shown, without "$ "
    std::vector<std::string> args; // empty: not an evtcus command the test can run
    std::string output;
    int exit = -1; // -1: not shown
    friend std::ostream &operator<<(std::ostream &out, const ShownRun &r) { return out << r.name; }
};

// Splits at white space with no notion of quotes, so a quoted argument holding a space would be
// torn apart; evtcusArguments() turns such lines away beforehand.
std::vector<std::string> words(const std::string &line) {
    std::istringstream split(line);
    std::vector<std::string> all;
    for (std::string w; split >> w;)
        all.push_back(w);
    return all;
}

// Takes the Markdown files directly in docs, not those in folders below it, sorted because the
// folder's own order is unspecified, with README.md put in front. The paths stay relative to the
// source tree, since the case names are made from them and should not depend on where the tree
// lies.
std::vector<fs::path> documentationFiles() {
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(kSource / "docs"))
        if (entry.path().extension() == ".md")
            files.push_back(fs::relative(entry.path(), kSource));
    std::sort(files.begin(), files.end());
    files.insert(files.begin(), "README.md");
    return files;
}

// The arguments of an evtcus command line the test can run as it stands; none for any other.
std::vector<std::string> evtcusArguments(const std::string &command) {
    // The space belongs to the prefix, so a longer program name or a bare evtcus is turned away.
    // Pipes, redirections, variables, quotes and wildcards would need a shell; a line with one
    // gives an empty list, which the test reports as a failure. "evtcus keywords --json" gives the
    // two arguments keywords and --json.
    const std::string program = "evtcus ";
    if (command.rfind(program, 0) != 0 || command.find_first_of("|<>&;$`'\"\\*?") != std::string::npos)
        return {};
    return words(command.substr(program.size()));
}

// The index keeps several runs of one document apart: the first run in README.md is README_md_0.
// The cast is needed because isalnum() is undefined for negative char values.
std::string caseName(const fs::path &doc, std::size_t index) {
    std::string name = doc.generic_string() + "_" + std::to_string(index);
    for (char &c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

std::vector<ShownRun> shownRuns() {
    std::vector<ShownRun> runs;
    for (const fs::path &doc : documentationFiles()) {
        std::istringstream lines(qvtest::readFile(kSource / doc));
        bool inBlock = false;
        // Points at the run whose output is being collected, or is null when there is none, and
        // lines are then skipped. It points into runs, whose elements may move when it grows, so
        // it has to be set anew right after each push_back.
        ShownRun *open = nullptr;
        std::size_t inDoc = 0;
        for (std::string line; std::getline(lines, line);) {
            // A fence ends the run being collected, whether it opens or closes a block.
            if (line.rfind("```", 0) == 0) {
                inBlock = !inBlock;
                open = nullptr;
            } else if (open && line == "$ echo $?") {
                // The echo line is recognised before the general "$ " line, or it would begin a
                // run of its own. With no run open it does reach that branch and becomes a command
                // the test cannot run, which fails. The line after it must start with a number, or
                // stoi() throws.
                std::string status;
                std::getline(lines, status);
                open->exit = std::stoi(status);
                open = nullptr;
            } else if (inBlock && line.rfind("$ ", 0) == 0) {
                const std::string command = line.substr(2);
                // The status starts at -1, for not shown. A command that cannot be run is kept
                // too, with empty arguments, so that it fails by name and does not just vanish.
                runs.push_back({caseName(doc, inDoc++), command, evtcusArguments(command), "", -1});
                open = &runs.back();
            } else if (open) {
                // getline() drops the line feed, so it is put back: the output is later compared
                // byte for byte.
                open->output += line + "\n";
            }
        }
    }
    return runs;
}

class EvtcusDocs : public testing::TestWithParam<ShownRun> {};

// Run from the source tree, as the documentation shows: paths in the output are relative.
TEST_P(EvtcusDocs, ExampleRunsPrintWhatTheDocumentationShows) {
    // An empty list of arguments marks a command that evtcusArguments() turned away. Stopping here
    // keeps the program from being started without arguments in its place.
    ASSERT_FALSE(GetParam().args.empty()) << "a command the documentation shows with its output, which this test "
                                             "cannot run: "
                                          << GetParam().command;
    // No working folder is named for the program, so an argument that exists in the source tree is
    // made absolute: examples/complete.xml becomes its full path. Only arguments with a slash are
    // tried, so that a plain word such as check is not taken for a path.
    std::vector<std::string> args;
    for (const std::string &a : GetParam().args)
        args.push_back(a.find('/') != std::string::npos && fs::exists(kSource / a) ? (kSource / a).string() : a);
    const Outcome run = evtcus(args);
    // The opposite step: full paths in the output go back to the spelling of the documentation,
    // and the whole is then compared byte for byte. Standard error is not compared.
    std::string out = run.out;
    for (const std::string &a : GetParam().args)
        if (a.find('/') != std::string::npos && fs::exists(kSource / a))
            out = replaced(out, (kSource / a).string(), a);
    EXPECT_EQ(out, GetParam().output);
    if (GetParam().exit >= 0) {
        EXPECT_EQ(run.exit, GetParam().exit);
    }
}

INSTANTIATE_TEST_SUITE_P(Shown, EvtcusDocs, testing::ValuesIn(shownRuns()), qvtest::CaseName{});

// Guards the search itself: fewer runs than this suggest that shownRuns() no longer recognises the
// blocks.
TEST(EvtcusDocs, TheDocumentationShowsRuns) { EXPECT_GE(shownRuns().size(), 2u); }

// ---- the tool's view of the library ----------------------------------------------------

// The tool learns everything from the loader through one header: any other header of the
// library's sources that a file under tools/ includes fails here.
TEST(EvtcusSources, IncludeNoInternalHeaderButTheFactsHeader) {
    std::vector<std::string> offending;
    std::size_t files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(kSource / "tools")) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        std::istringstream lines(qvtest::readFile(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            // Only a directive at the very start of a line and with quotes is looked at. The name
            // is what stands between the quotes: #include "facts.h" gives facts.h.
            const std::string directive = "#include \"";
            if (line.rfind(directive, 0) != 0)
                continue;
            const std::string header = line.substr(directive.size(), line.find('"', directive.size()) - directive.size());
            // A header counts as the tool's own if it lies beside the including file or in
            // tools/evtcus. This is asked first because src may hold a file of the same name. What
            // is neither own nor facts.h is listed only if src has it, so a quoted header from
            // elsewhere passes.
            const bool own = fs::exists(entry.path().parent_path() / header) || fs::exists(kSource / "tools" / "evtcus" / header);
            if (!own && header != "facts.h" && fs::exists(kSource / "src" / header))
                offending.push_back(entry.path().string() + ": " + header);
        }
    }
    // An empty tools folder would leave nothing to find fault with, so the test asks that some
    // file was looked at.
    EXPECT_GT(files, 0u);
    EXPECT_TRUE(offending.empty()) << testing::PrintToString(offending);
}

// ---- usage -------------------------------------------------------------------------------

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    std::string message; // part of the one line on stderr
    friend std::ostream &operator<<(std::ostream &out, const UsageCase &c) { return out << c.name; }
};

class EvtcusUsage : public testing::TestWithParam<UsageCase> {};

// A wrong command line is told on standard error alone: the message begins with the program's
// name, and the single line feed rules out a help text printed along with it.
TEST_P(EvtcusUsage, OneLineErrorAndExitStatus2) {
    const Outcome run = evtcus(GetParam().args);
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("evtcus: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

const std::string kDoc = kComplete.string();
const std::string kRng = kSchema.string();
// Must name a file that does not exist: the cases of an unreadable schema and an unreadable
// document depend on it.
const std::string kMissing = (kSource / "examples" / "no-such-file.xml").string();

// The case schema_twice gives the option in both spellings, with a space and with an equals sign,
// and they must count as the same option even though the file is the same. In schema_missing the
// document is in order, so the error concerns the schema alone.
INSTANTIATE_TEST_SUITE_P(
    Arguments, EvtcusUsage,
    testing::Values(
        UsageCase{"no_arguments", {}, "subcommand is required"},
        UsageCase{"unknown_command", {"verify", kDoc}, "unknown command 'verify'"},
        UsageCase{"no_document", {"check", "--json"}, "documents is required"},
        UsageCase{"unknown_option", {"check", kDoc, "--jsn"}, "--jsn"},
        UsageCase{"schema_without_file", {"check", kDoc, "--schema"}, "--schema"},
        UsageCase{"schema_twice", {"check", kDoc, "--schema", kRng, "--schema=" + kRng}, "--schema"},
        UsageCase{"schema_missing", {"check", kDoc, "--schema", kMissing}, "cannot read the schema"}),
    qvtest::CaseName{});

// Help that was asked for is an answer, not an error: it goes to standard output with status 0,
// while a command line with no arguments at all ends with status 2.
TEST(EvtcusHelp, GoesToStdoutWithStatus0) {
    for (const char *flag : {"--help", "-h"}) {
        const Outcome run = evtcus({flag});
        EXPECT_EQ(run.exit, 0);
        for (const char *words : {"Usage: evtcus [OPTIONS] SUBCOMMAND", "check", "keywords", "template", "Examples:"})
            EXPECT_NE(run.out.find(words), std::string::npos) << words << "\n" << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// ---- render ------------------------------------------------------------------------------

const std::string kRefused = (kSource / "examples" / "broken" / "dup-event.xml").string();
// The folder does not exist, so the page cannot be created there.
const std::string kNoFolder = (kSource / "no-such-folder" / "page.html").string();

// A second set of cases for the same test, as the errors of render keep to the same form: one line
// and status 2. The first case also names an output that cannot be written, yet the complaint must
// be about the document left out.
INSTANTIATE_TEST_SUITE_P(
    Render, EvtcusUsage,
    testing::Values(UsageCase{"render_no_document", {"render", "-o", kNoFolder}, "document is required"},
                    UsageCase{"render_document_missing", {"render", kMissing, "--schema", kRng}, "cannot read the document"},
                    UsageCase{"render_as_json", {"--json", "render", kDoc, "--schema", kRng}, "--json does not apply"},
                    UsageCase{"render_output_unwritable", {"render", kDoc, "--schema", kRng, "-o", kNoFolder},
                              "cannot write '" + kNoFolder + "': "}),
    qvtest::CaseName{});

// The page itself is checked in a browser (tests/browser); here only where it goes and the
// exit status, which follows the verdict.
TEST(EvtcusRender, WritesThePageForAcceptedAndRefusedDocuments) {
    const qvtest::TempDir dir;
    // incomplete tells whether the page must contain an element with that id: the page of the
    // refused document does, and the one of the accepted document must not.
    const struct {
        std::string document;
        int exit;
        bool incomplete;
    } cases[] = {{kDoc, 0, false}, {kRefused, 1, true}};
    for (const auto &c : cases) {
        // Both rounds write to one path, so the second also shows that an existing page is
        // replaced: had the accepted page been left there, the search for the mark would fail.
        const fs::path page = dir.path() / "page.html";
        const Outcome run = evtcus({"render", c.document, "--schema", kRng, "-o", page.string()});
        EXPECT_EQ(run.exit, c.exit) << c.document << run.err;
        EXPECT_EQ(run.out, "");
        const std::string html = qvtest::readFile(page);
        EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u) << c.document;
        EXPECT_EQ(html.find("id=\"incomplete\"") != std::string::npos, c.incomplete) << c.document;
    }
    const Outcome toStdout = evtcus({"render", kDoc, "--schema", kRng});
    EXPECT_EQ(toStdout.exit, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out.rfind("<!DOCTYPE html>", 0), 0u) << "without -o the page goes to standard output";
}

} // namespace
