// The parts of a check run, without the program: the SARIF form of problems that name other
// places and awkward paths, XML escaping in JUnit, and the run's schema replaced midway.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "reports/report.h"
#include "run/shared_schema.h"
#include "explain/text.h"
#include "support/fixtures.h"
#include "support/xml_doc.h"
#include "validate/schema.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Feeds hand-made outcomes to the report writers and real schema files to the shared schema, all
// inside the test process. refusedWith() and problem() build an outcome without running the
// loader; a SARIF or JUnit writer turns it into text, which is parsed back so that a name or
// message is judged by what a reader of the report receives. A report must be finished before its
// stream is read. inert() is compared string for string. The schema tests rewrite one temporary
// file under a SharedSchema and watch which compiled schema it hands out.
const fs::path kSource = QVPARSEXML_SOURCE_DIR;

// emplace() has to come first, since the fields are set through the result it creates. The status
// is the duplicate-event one whatever the problems say, so the outcome counts as refused without a
// document having been read.
evtcus::DocumentOutcome refusedWith(const std::string &file, std::vector<evtcus::Problem> problems) {
    evtcus::DocumentOutcome outcome;
    outcome.result.emplace();
    outcome.result->file = file;
    outcome.result->status = EVTCUS_ERR_DUP_EVENT;
    outcome.result->problems = std::move(problems);
    return outcome;
}

evtcus::Problem problem(const std::string &file, long line, long column, const std::string &message) {
    evtcus::Problem p;
    p.file = file;
    p.line = line;
    p.column = column;
    p.status = EVTCUS_ERR_DUP_EVENT;
    p.message = message;
    return p;
}

// finish() must run before the text is taken. json::parse throws on malformed text, which fails
// the calling test.
json sarifOf(const evtcus::DocumentOutcome &outcome) {
    std::ostringstream out;
    const auto report = evtcus::sarifReport(out);
    report->add(outcome);
    report->finish();
    return json::parse(out.str());
}

TEST(EvtcusSarifForm, RelatedPlacesBecomeRelatedLocationsInTheSameDocument) {
    evtcus::Problem p = problem("dup.xml", 7, 5, "event class battery code 5 is defined twice");
    p.end = {7, 40};
    // The second related place is {0, 0}, which stands for no known place: it still counts as an
    // entry, but has no region.
    p.related = {{{11, 5}, "the other definition"}, {{0, 0}, "somewhere unknown"}};
    const json result = sarifOf(refusedWith("dup.xml", {p}))["runs"][0]["results"][0];
    EXPECT_EQ(result["locations"][0]["physicalLocation"]["region"],
              json::parse(R"({"startLine":7,"startColumn":5,"endLine":7,"endColumn":40})"));
    const json &related = result["relatedLocations"];
    ASSERT_EQ(related.size(), 2u);
    EXPECT_EQ(related[0]["id"], 1);
    EXPECT_EQ(related[0]["message"]["text"], "the other definition");
    EXPECT_EQ(related[0]["physicalLocation"]["artifactLocation"]["uri"], "dup.xml");
    EXPECT_EQ(related[0]["physicalLocation"]["region"], json::parse(R"({"startLine":11,"startColumn":5})"));
    EXPECT_FALSE(related[1]["physicalLocation"].contains("region"));
}

// belowWorkingFolder tells whether the location is expected to carry uriBaseId: a relative URI
// needs a base, an absolute file URI has none.
struct UriCase {
    const char *name;
    std::string file;
    std::string uri;
    bool belowWorkingFolder;
    friend std::ostream &operator<<(std::ostream &out, const UriCase &c) { return out << c.name; }
};

class EvtcusSarifUri : public testing::TestWithParam<UriCase> {};

TEST_P(EvtcusSarifUri, DocumentNamedRelativeToTheWorkingFolder) {
    const json location = sarifOf(refusedWith(GetParam().file, {problem(GetParam().file, 1, 1, "m")}))["runs"][0]
                                 ["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"];
    EXPECT_EQ(location["uri"], GetParam().uri);
    EXPECT_EQ(location.contains("uriBaseId"), GetParam().belowWorkingFolder);
}

// Written with forward slashes on every platform, so that an absolute case can be built by
// appending /sub/doc.xml. It fits only while the tests run in the folder that was current when
// this was set.
const std::string kHere = fs::current_path().generic_string();
// A name as the command line spells it: UTF-8 on POSIX, the ANSI code page on Windows.
#if defined(_WIN32)
const std::string kAccented = "a b/r\xE9seau.xml";
#else
const std::string kAccented = "a b/r\xC3\xA9seau.xml";
#endif

// A name below the working folder is made relative and has its dot segments resolved:
// ./fleet/../doc.xml becomes doc.xml. The outside case expects an absolute file URI, whose path
// needs a leading slash: a parent folder /work already starts with one, while C:/work has one put
// before it.
INSTANTIATE_TEST_SUITE_P(
    Paths, EvtcusSarifUri,
    testing::Values(UriCase{"relative", "fleet/a/doc.xml", "fleet/a/doc.xml", true},
                    UriCase{"dot_segments", "./fleet/../doc.xml", "doc.xml", true},
                    UriCase{"absolute_below", kHere + "/sub/doc.xml", "sub/doc.xml", true},
                    UriCase{"space_and_accent", kAccented, "a%20b/r%C3%A9seau.xml", true},
                    UriCase{"reserved_characters", "x#1?.xml", "x%231%3F.xml", true},
                    UriCase{"standard_input", "<stdin>", "%3Cstdin%3E", true},
                    UriCase{"outside", "../elsewhere/doc.xml",
                            "file://" + std::string(fs::current_path().parent_path().generic_string().front() == '/' ? "" : "/") +
                                fs::current_path().parent_path().generic_string() + "/elsewhere/doc.xml",
                            false}),
    qvtest::CaseName{});

// Parsing shows that the report is well-formed; the two searches then pin the escaped spelling
// itself, in the name attribute and in the failure's text, where double quotes are escaped too.
TEST(EvtcusJunitForm, MarkupInNamesAndProblemsStaysText) {
    std::ostringstream out;
    const auto report = evtcus::junitReport(out);
    report->add(refusedWith("a&b<c>.xml", {problem("a&b<c>.xml", 3, 4, "\"quoted\" & <tagged> 'x'")}));
    report->finish();
    const qvtest::DocPtr doc = qvtest::parseText(out.str(), "junit.xml");
    ASSERT_TRUE(doc) << out.str();
    EXPECT_NE(out.str().find("name=\"a&amp;b&lt;c&gt;.xml\""), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("&quot;quoted&quot; &amp; &lt;tagged&gt;"), std::string::npos) << out.str();
}

// The first test case of a JUnit report: its name, and the text of the failure in it.
std::pair<std::string, std::string> firstCase(const std::string &report) {
    const qvtest::DocPtr doc = qvtest::parseText(report, "junit.xml");
    if (!doc)
        return {"not well-formed", report};
    // Two steps down from the root, each passing over text nodes such as line breaks: first to the
    // suite, then to the first case in it. With no suite the second loop starts from null and ends
    // at once.
    const xmlNode *testcase = xmlDocGetRootElement(doc.get())->children;
    for (; testcase && testcase->type != XML_ELEMENT_NODE; testcase = testcase->next) {
    }
    for (testcase = testcase ? testcase->children : nullptr; testcase && testcase->type != XML_ELEMENT_NODE;
         testcase = testcase->next) {
    }
    if (!testcase)
        return {"no test case", report};
    // libxml2 hands out a copy that the caller must free; it is null when the attribute is absent,
    // which reads here as an empty string.
    const auto owned = [](xmlChar *text) {
        std::string s = text ? reinterpret_cast<const char *>(text) : "";
        xmlFree(text);
        return s;
    };
    return {owned(xmlGetProp(testcase, BAD_CAST "name")), owned(xmlNodeGetContent(testcase))};
}

struct CharacterCase {
    std::string name;
    std::string written; // in the file name and in a problem's message
    std::string read;    // what a reader of the report gets back for it
    friend std::ostream &operator<<(std::ostream &out, const CharacterCase &c) { return out << c.name; }
};

class EvtcusJunitCharacters : public testing::TestWithParam<CharacterCase> {};

// Whatever a name or message holds, the report is XML, and what XML cannot hold reads as U+FFFD.
TEST_P(EvtcusJunitCharacters, ReadBackAsXmlCharacters) {
    const std::string file = "a" + GetParam().written + ".xml";
    std::ostringstream out;
    const auto report = evtcus::junitReport(out);
    report->add(refusedWith(file, {problem(file, 3, 4, "quoted <" + GetParam().written + ">")}));
    report->finish();
    const auto [name, text] = firstCase(out.str());
    EXPECT_EQ(name, "a" + GetParam().read + ".xml");
    EXPECT_NE(text.find("quoted <" + GetParam().read + ">"), std::string::npos) << text;
}

const std::string kReplaced = "\xEF\xBF\xBD";

// Bytes that are not valid UTF-8 are replaced one by one, so the three surrogate bytes give three
// marks and the overlong slash two; a well-formed character that XML forbids, such as U+FFFE,
// gives one. Tab and carriage return read back unchanged only if written as references: an XML
// parser turns a plain tab in an attribute into a space and a plain return into a line feed.
INSTANTIATE_TEST_SUITE_P(
    Names, EvtcusJunitCharacters,
    testing::Values(CharacterCase{"not_a_character_fffe", "\xEF\xBF\xBE", kReplaced},
                    CharacterCase{"not_a_character_ffff", "\xEF\xBF\xBF", kReplaced},
                    CharacterCase{"surrogate_bytes", "\xED\xA0\x80", kReplaced + kReplaced + kReplaced},
                    CharacterCase{"terminal_escape", "\x1B]0;x\x07", kReplaced + "]0;x" + kReplaced},
                    CharacterCase{"not_utf8", "\xFF\xC3", kReplaced + kReplaced},
                    CharacterCase{"c1_control", "\xC2\x85", kReplaced},
                    CharacterCase{"overlong_slash", "\xC0\xAF", kReplaced + kReplaced},
                    CharacterCase{"tab_and_return_kept", "\t\r", "\t\r"},
                    CharacterCase{"beyond_the_basic_plane_kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}),
    qvtest::CaseName{});

struct InertCase {
    std::string name;
    std::string text;
    std::string shown; // as the text report shows it
    friend std::ostream &operator<<(std::ostream &out, const InertCase &c) { return out << c.name; }
};

class EvtcusInertText : public testing::TestWithParam<InertCase> {};

// What a terminal would act on, or what would rearrange a line, becomes a visible marker;
// everything else, letters of any script and bytes of other character sets, stays.
TEST_P(EvtcusInertText, ShowsControlsAsMarkers) { EXPECT_EQ(evtcus::inert(GetParam().text), GetParam().shown); }

// A valid C1 character is shown by its code point, [U+009B], but the lone byte 9B, not being
// UTF-8, by its value, [0x9B]. The byte E9 lies outside the C1 range 80 to 9F and stays. Some
// literals are split after a hex escape because the escape would otherwise take in the next hex
// digit: 9B followed by 2 would be read as the one number 9B2.
INSTANTIATE_TEST_SUITE_P(
    Texts, EvtcusInertText,
    testing::Values(InertCase{"plain", "doc.xml: <event>", "doc.xml: <event>"},
                    InertCase{"tab_kept", "a\tb", "a\tb"},
                    InertCase{"escape_sequence", "\x1B[2J", "[U+001B][2J"},
                    InertCase{"window_title", "\x1B]0;x\x07", "[U+001B]]0;x[U+0007]"},
                    InertCase{"line_ends", "a\r\nb", "a[U+000D][U+000A]b"},
                    InertCase{"delete", "\x7F", "[U+007F]"},
                    InertCase{"c1_character", "\xC2\x9B", "[U+009B]"},
                    InertCase{"c1_byte", "\x9B" "2J", "[0x9B]2J"},
                    InertCase{"right_to_left_override", "a\xE2\x80\xAE" "b", "a[U+202E]b"},
                    InertCase{"isolate", "\xE2\x81\xA6", "[U+2066]"},
                    InertCase{"letters_kept", "r\xC3\xA9seau \xE2\x80\x93 \xF0\x9F\x98\x80", "r\xC3\xA9seau \xE2\x80\x93 \xF0\x9F\x98\x80"},
                    InertCase{"latin1_byte_kept", "r\xE9seau", "r\xE9seau"}),
    qvtest::CaseName{});

// ---- the run's schema ------------------------------------------------------------------

constexpr const char kOtherSchema[] =
    R"(<element name="eventCustomization" xmlns="http://relaxng.org/ns/structure/1.0"><empty/></element>)";

TEST(EvtcusSharedSchema, CompiledOnceAndAgainWhenTheFileIsReplaced) {
    const qvtest::TempDir dir;
    const fs::path file = dir.write("event_TALVO.rng", qvtest::readFile(kSource / "schema" / "event_TALVO.rng"));
    evtcus::SharedSchema schema({file.string(), evtcus::SchemaSource::Option, "given with --schema"});
    // Handles are compared by identity: the same handle means that nothing was compiled again.
    // This one is kept to the end of the test so that the older schema can still be used after the
    // file changes.
    const evtcus::SharedSchema::Compiled first = schema.current();
    ASSERT_TRUE(first);
    EXPECT_EQ(schema.current(), first) << "compiled again though the file is the same";
    EXPECT_FALSE(schema.changed());

    const qvtest::DocPtr empty = qvtest::parseText("<eventCustomization/>");
    qvparse::Diag messages;
    EXPECT_EQ(qvparse::validateCompiled(first.get(), empty.get(), messages), EVTCUS_OK);

    dir.write("event_TALVO.rng", kOtherSchema);
    const evtcus::SharedSchema::Compiled second = schema.current();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(schema.changed());
    // The new schema takes an empty root only, so this document is refused by the second schema
    // and accepted by the first.
    const qvtest::DocPtr withLanguage = qvtest::parseText("<eventCustomization><language>en</language></eventCustomization>");
    EXPECT_EQ(qvparse::validateCompiled(second.get(), withLanguage.get(), messages), EVTCUS_ERR_INVALID);
    EXPECT_EQ(qvparse::validateCompiled(first.get(), withLanguage.get(), messages), EVTCUS_OK)
        << "a document being checked keeps the schema it started with";

    // Each load then reads the file itself and gives the loader's own verdict and text.
    dir.write("event_TALVO.rng", "not a schema");
    // An unusable or vanished file gives an empty handle, not the last schema that compiled.
    EXPECT_FALSE(schema.current());
    fs::remove(file);
    EXPECT_FALSE(schema.current());
}

TEST(EvtcusSharedSchema, NoneChosenLeavesEveryLoadToReadForItself) {
    evtcus::SharedSchema schema({"event_TALVO.rng", evtcus::SchemaSource::None, "nothing readable"});
    EXPECT_FALSE(schema.current());
}

} // namespace
