// The fixes evtcus offers and `evtcus fix` makes: every offered fix, applied as the report
// places it, mends its problem and brings none in; documents are fixed in place safely.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "support/fixtures.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the built evtcus program on documents in temporary folders and judges it by its exit
// status, its output and the bytes it leaves on disk. The first half reads the JSON report of
// `check`, makes each offered fix on the text itself, checks the result again and compares the two
// reports as multisets of findings. The second half lets `fix` change a file in place and compares
// that file with the expected bytes. The string constants are built in the order they stand, so
// those the case tables use must stay above the tables.
const fs::path kSource = fs::absolute(fs::path(QVPARSEXML_SOURCE_DIR).make_preferred());
// Absolute, because some runs start the program with a temporary folder as its working folder,
// where a relative path would lead elsewhere.
const fs::path kEvtcus = fs::absolute(fs::path(QVPARSEXML_EVTCUS).make_preferred());
const fs::path kSchema = kSource / "schema" / "event_TALVO.rng";

qvtest::ProgramRun evtcus(const std::vector<std::string> &args, const fs::path &folder = {}) {
    return qvtest::runProgram(kEvtcus, args, folder);
}

// The exit status is not looked at: `check` is expected to end with a failure status for the
// documents most interesting here. Output that is no JSON, or names no documents, comes back as
// one problem whose value holds all the program printed.
json problemsOf(const fs::path &document) {
    const qvtest::ProgramRun run = evtcus({"check", "--json", "--schema", kSchema.string(), document.string()});
    // With exceptions turned off, text that does not parse gives a discarded value, which the next
    // line tests for.
    const json report = json::parse(run.out, nullptr, false);
    if (report.is_discarded() || !report.contains("documents"))
        return json::array({{{"kind", "no report"}, {"value", run.out + run.err}}});
    // One document is passed, so the first entry is the whole report; an entry without "problems"
    // counts as having none.
    return report["documents"][0].value("problems", json::array());
}

// What a problem is, wherever it stands and whatever value it quotes: a fix moves what
// follows it, and changes the text another problem of the same text quotes.
std::string findingOf(const json &p) {
    // A status that is not a string, such as null, adds nothing after the last bar. Kind
    // "text-empty" on element "severity", with no attribute and a null status, gives
    // "text-empty|severity||".
    return p.value("kind", "") + "|" + p.value("element", "") + "|" + p.value("attribute", "") + "|" +
           (p["status"].is_string() ? p["status"].get<std::string>() : "");
}

// A multiset, since a document can hold the same finding several times and the comparison needs to
// see one of them go.
std::multiset<std::string> findingsOf(const json &problems) {
    std::multiset<std::string> all;
    for (const json &p : problems)
        all.insert(findingOf(p));
    return all;
}

// The byte offset of a 1-based line and column in characters of UTF-8 text.
std::size_t offsetOf(const std::string &text, const json &place) {
    std::size_t at = 0;
    for (long line = 1; line < place["line"].get<long>(); ++line)
        at = text.find('\n', at) + 1;
    for (long column = 1; column < place["column"].get<long>(); ++column) {
        ++at;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not columns of their own.
        // In "K\xC3\xA4<", column 3 is offset 3: one byte for K, two for the next character.
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return at;
}

// The fix's edits made on the text as the report places them, the last first.
std::string applied(std::string text, const json &fix) {
    const json &edits = fix["edits"];
    // A replacement may change the text's length and its line breaks, but only from its own place
    // on. Working from the end keeps the places of the earlier edits true, provided the report
    // lists the edits in text order.
    for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
        // Both offsets are taken before the text changes. The end is exclusive, so equal places
        // make a pure insertion.
        const std::size_t from = offsetOf(text, (*e)["from"]), to = offsetOf(text, (*e)["to"]);
        text.replace(from, to - from, (*e)["replacement"].get<std::string>());
    }
    return text;
}

// Every fix offered for the document, applied by itself: its problem is gone, and no
// problem the document did not have came in. Returns the titles offered.
std::vector<std::string> checkEveryFix(const fs::path &document) {
    const json before = problemsOf(document);
    const std::multiset<std::string> was = findingsOf(before);
    // Read once and passed by value to applied(), so each fix starts from the untouched document
    // and not from the result of the one before.
    const std::string text = qvtest::readFile(document);
    std::vector<std::string> titles;
    const qvtest::TempDir dir;
    for (const json &p : before)
        for (const json &fix : p.value("fixes", json::array())) {
            titles.push_back(fix["title"]);
            const fs::path fixed = dir.write("fixed.xml", applied(text, fix));
            const std::multiset<std::string> now = findingsOf(problemsOf(fixed));
            // Strictly fewer, not none: if the document has the same finding twice, mending one of
            // them takes the count from 2 to 1.
            EXPECT_LT(now.count(findingOf(p)), was.count(findingOf(p)))
                << document << ": " << fix.dump() << " leaves " << p["message"];
            // A finding new to the document has a count of 0 in the earlier report and so fails
            // here. Others may vanish along with the mended one, as when one edit cures two
            // problems.
            for (const std::string &f : now)
                EXPECT_LE(now.count(f), was.count(f)) << document << ": " << fix.dump() << " brings in " << f;
        }
    return titles;
}

TEST(EveryOfferedFix, MendsItsProblemInEveryExample) {
    std::vector<fs::path> documents;
    // The iterator does not go into subfolders, which is why "broken" is listed beside the
    // "examples" folder it lies in.
    for (const fs::path &folder : {kSource / "examples", kSource / "examples" / "broken", kSource / "tests" / "fixtures" / "schema" / "reject"})
        for (const auto &entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".xml")
                documents.push_back(entry.path());
    // Guards against folders that have been emptied or moved, where the loop below would pass with
    // little or nothing checked.
    ASSERT_GT(documents.size(), 20u);
    std::size_t offered = 0;
    for (const fs::path &d : documents)
        offered += checkEveryFix(d).size();
    EXPECT_GT(offered, 0u) << "no example is offered a fix: the test proves nothing";
}

// The stream operator makes a failing test print the case's name instead of its raw bytes.
struct FixCase {
    std::string name;
    std::string body;    // what <eventCustomization> holds, or the whole document from "<?xml"
    std::string offered; // the title of the fix offered; "" when none may be
    friend std::ostream &operator<<(std::ostream &out, const FixCase &c) { return out << c.name; }
};

// Cases that need a declaration or attributes on the root element of their own bring the whole
// document; the others are wrapped here.
std::string documentOf(const std::string &body) {
    if (body.starts_with("<?xml"))
        return body;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<eventCustomization>\n" + body + "\n</eventCustomization>\n";
}

// The start ends with a line feed and the end begins with one, so a case's content stands on lines
// of its own without adding any.
const std::string kEventStart = "  <events>\n    <event class=\"battery\" code=\"3\">\n";
const std::string kEventEnd = "\n    </event>\n  </events>";

// Some literals are split, as in "\x9E" "Akku", because a hex escape takes in every hex digit that
// follows and would swallow the A. The cases with an empty title matter as much as the rest: a
// class with several near keywords, or a dash beside a character without a plain form, must be
// offered nothing at all.
const FixCase kFixCases[] = {
    {"KeywordWithReference", "  <severities>\n    <severity level=\"cr&#105;tcal\">Kritisch</severity>\n  </severities>",
     "Write critical"},
    {"ClassAsItsNumber", "  <events>\n    <event class=\"13\" code=\"3\"><name>Platte</name></event>\n  </events>",
     "Write physical_disk"},
    {"SeverityAsItsNumber", kEventStart + "      <severity>5</severity>" + kEventEnd, "Write major"},
    {"SeveralKeywordsNear", "  <events>\n    <event class=\"pdu\" code=\"3\"><name>A</name></event>\n  </events>", ""},
    {"NumberWithoutKeyword", "  <events>\n    <event class=\"99\" code=\"3\"><name>Platte</name></event>\n  </events>", ""},
    {"TextWrappedOverThreeLines",
     kEventStart + "      <description>Die Ladung\n        ist gefallen, bitte\n        laden.</description>" + kEventEnd,
     "Join the lines"},
    {"LineBreakAsReference", kEventStart + "      <name>Akku&#10;schwach</name>" + kEventEnd, "Join the lines"},
    {"TypographicDash", kEventStart + "      <name>Akku \xE2\x80\x93 schwach</name>" + kEventEnd, "Write -"},
    {"SeveralTypographicCharacters", kEventStart + "      <name>\xE2\x80\x9E" "Akku\xE2\x80\x9C \xE2\x80\x93 schwach\xE2\x80\xA6</name>" + kEventEnd,
     "Write the plain characters"},
    {"TypographicBesideOneWithout", kEventStart + "      <name>Akku \xE2\x80\x93 \xE2\x9A\xA0</name>" + kEventEnd, ""},
    {"CodeWithSpaces", "  <events>\n    <event class=\"battery\" code=\" 12\"><name>A</name></event>\n  </events>", "Write 12"},
    {"SchemaLocationPrefix",
     "<?xml version=\"1.0\"?>\n<eventCustomization xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
     "    xsi:noNamespaceSchemaLocation=\"event.xsd\">\n  <language>de</language>\n</eventCustomization>\n",
     "Remove xmlns:xsi and the attributes in its namespace"},
    {"DefaultNamespace",
     "<?xml version=\"1.0\"?>\n<eventCustomization xmlns=\"urn:example\">\n  <language>de</language>\n</eventCustomization>\n",
     "Remove xmlns"},
    {"AttributeNotAllowed", "  <events>\n    <event class=\"battery\" code=\"3\" xml:lang=\"de\"><name>A</name></event>\n  </events>",
     "Remove xml:lang"},
    {"PrefixUsedInside",
     "<?xml version=\"1.0\"?>\n<eventCustomization xmlns:x=\"urn:example\">\n  <x:note/>\n</eventCustomization>\n", ""},
};

class OfferedFix : public testing::TestWithParam<FixCase> {};

TEST_P(OfferedFix, IsTheOneMeantAndMendsItsProblem) {
    const qvtest::TempDir dir;
    const fs::path doc = dir.write("doc.xml", documentOf(GetParam().body));
    // The mending itself is checked inside this call; what remains for this test is which titles
    // were offered.
    const std::vector<std::string> titles = checkEveryFix(doc);
    // Several problems may have the same fix: the declaration and the attribute using it.
    if (GetParam().offered.empty())
        EXPECT_TRUE(titles.empty()) << testing::PrintToString(titles);
    else
        EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()), std::set<std::string>{GetParam().offered});
}

INSTANTIATE_TEST_SUITE_P(Cases, OfferedFix, testing::ValuesIn(kFixCases), qvtest::CaseName());

// ---- evtcus fix ----------------------------------------------------------------------------

std::string utf16le(const std::string &ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

struct InPlaceCase {
    std::string name;
    std::string before; // the document's bytes
    std::string after;  // its bytes once fixed
    friend std::ostream &operator<<(std::ostream &out, const InPlaceCase &c) { return out << c.name; }
};

// Without a declaration the document is UTF-8, and its umlaut takes two bytes. The Latin-1 pair
// below holds the same letter as the single byte E4, so a fix that wrote the file in another
// encoding would show in the comparison.
const std::string kSlip = "<eventCustomization>\n<severities><severity level=\"Critcal\">K\xC3\xA4</severity></severities>\n</eventCustomization>\n";
const std::string kMended = "<eventCustomization>\n<severities><severity level=\"critical\">K\xC3\xA4</severity></severities>\n</eventCustomization>\n";
const std::string kLatin1Slip = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<eventCustomization><severities>"
                                "<severity level=\"Critcal\">K\xE4</severity></severities></eventCustomization>\n";
const std::string kLatin1Mended = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<eventCustomization><severities>"
                                  "<severity level=\"critical\">K\xE4</severity></severities></eventCustomization>\n";
const std::string kUtf16Slip = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<eventCustomization><severities>"
                               "<severity level=\"Critcal\">K</severity></severities></eventCustomization>\r\n";
const std::string kUtf16Mended = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<eventCustomization><severities>"
                                 "<severity level=\"critical\">K</severity></severities></eventCustomization>\r\n";

// Stepping by 2 passes the inserted carriage return and the line feed; a step of 1 would find the
// same line feed again and never end. "a\nb" becomes "a\r\nb" and the search goes on at 3. The
// input must have bare line feeds.
std::string crlf(std::string s) {
    for (std::size_t at = 0; (at = s.find('\n', at)) != std::string::npos; at += 2)
        s.insert(at, "\r");
    return s;
}

const InPlaceCase kInPlace[] = {
    {"Utf8", kSlip, kMended},
    {"Utf8MarkAndCrLf", "\xEF\xBB\xBF" + crlf(kSlip), "\xEF\xBB\xBF" + crlf(kMended)},
    {"Latin1", kLatin1Slip, kLatin1Mended},
    {"Utf16", utf16le(kUtf16Slip), utf16le(kUtf16Mended)},
};

// Sorted, because a directory is listed in no particular order. The tests use it to show that no
// temporary or backup file stays beside the document.
std::vector<std::string> filesIn(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FixInPlace : public testing::TestWithParam<InPlaceCase> {};

TEST_P(FixInPlace, KeepsEncodingLineEndsAndMark) {
    const qvtest::TempDir dir;
    const fs::path doc = dir.write("doc.xml", GetParam().before);
    const qvtest::ProgramRun dry = evtcus({"fix", "--dry-run", "--schema", kSchema.string(), doc.string()});
    EXPECT_EQ(dry.exit, 0) << dry.err;
    EXPECT_TRUE(dry.out.starts_with("--- ")) << dry.out;
    // A removed line that starts with a tag; the "<" tells it from the "--- " header. The searches
    // are for plain ASCII bytes, so the UTF-16 document passes only if its diff is not printed in
    // UTF-16.
    EXPECT_NE(dry.out.find("\n-<"), std::string::npos) << dry.out;
    // The old level must come before the first added line and the new one after it, so the diff
    // runs from the file as it is to the file as it would be.
    EXPECT_LT(dry.out.find("level=\"Critcal\""), dry.out.find("\n+<")) << dry.out;
    EXPECT_GT(dry.out.find("level=\"critical\""), dry.out.find("\n+<")) << dry.out;
    EXPECT_EQ(qvtest::readFile(doc), GetParam().before) << "--dry-run wrote the document";

    const qvtest::ProgramRun run = evtcus({"fix", "--schema", kSchema.string(), doc.string()});
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("accepted by the agent"), std::string::npos) << run.out;
    EXPECT_EQ(qvtest::readFile(doc), GetParam().after);
    // The document is alone in its folder again, whatever was written on the way.
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"doc.xml"});
}

INSTANTIATE_TEST_SUITE_P(Encodings, FixInPlace, testing::ValuesIn(kInPlace), qvtest::CaseName());

TEST(EvtcusFix, ReportsWhatRemainsWithCheckExitStatus) {
    const qvtest::TempDir dir;
    // Two problems, of which only the misspelt level can be mended: the empty text has no fix that
    // could supply its words.
    const std::string remains = "<eventCustomization><severities><severity level=\"Critcal\">K</severity>"
                                "<severity level=\"info\"></severity></severities></eventCustomization>\n";
    const fs::path doc = dir.write("doc.xml", remains);
    const qvtest::ProgramRun dry = evtcus({"fix", "--dry-run", "--schema", kSchema.string(), doc.string()});
    // A dry run's status tells what would remain after the fixes: 1 here, but 0 in the test above,
    // where the only problem is mended.
    EXPECT_EQ(dry.exit, 1) << dry.out << dry.err;
    const qvtest::ProgramRun run = evtcus({"fix", "--json", "--schema", kSchema.string(), doc.string()});
    EXPECT_EQ(run.exit, 1) << run.err;
    const json report = json::parse(run.out);
    // Asserted, since the next line indexes the first problem and must not do so in an empty
    // array.
    ASSERT_EQ(report["documents"][0]["problems"].size(), 1u) << run.out;
    EXPECT_EQ(report["documents"][0]["problems"][0]["kind"], "text-empty");
    // A remaining problem does not hold back the fix that could be made: the file is written all
    // the same.
    EXPECT_NE(qvtest::readFile(doc).find("level=\"critical\""), std::string::npos);
}

// The text's two fixes overlap: one is made, the other in the next round.
TEST(EvtcusFix, MakesFixesThatOverlapOneAfterTheOther) {
    const qvtest::TempDir dir;
    const fs::path doc = dir.write("doc.xml", "<eventCustomization>\n<events>\n<event class=\"battery\" code=\"3\">\n"
                                              "<name>Akku \xE2\x80\x93\n  schwach</name>\n</event>\n</events>\n"
                                              "</eventCustomization>\n");
    const qvtest::ProgramRun run = evtcus({"fix", "--schema", kSchema.string(), doc.string()});
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    // Both fixes come from a single run of the command: the dash turns plain, and the line break
    // with its indent becomes one space.
    EXPECT_EQ(qvtest::readFile(doc), "<eventCustomization>\n<events>\n<event class=\"battery\" code=\"3\">\n"
                                     "<name>Akku - schwach</name>\n</event>\n</events>\n</eventCustomization>\n");
}

TEST(EvtcusFix, NothingToFixLeavesTheFileAlone) {
    const qvtest::TempDir dir;
    const fs::path doc = dir.write("doc.xml", kMended);
    // The time of writing is compared, not the content: rewriting the file with the same bytes
    // would leave the content equal but would show here.
    const auto before = fs::last_write_time(doc);
    const qvtest::ProgramRun run = evtcus({"fix", "--schema", kSchema.string(), doc.string()});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(fs::last_write_time(doc), before);
    const qvtest::ProgramRun dry = evtcus({"fix", "--dry-run", "--schema", kSchema.string(), doc.string()});
    EXPECT_EQ(dry.exit, 0);
    EXPECT_EQ(dry.out, "");
}

TEST(EvtcusFix, RefusesStandardInputUnreadableFilesAndADiffAsJson) {
    const qvtest::TempDir dir;
    const fs::path doc = dir.write("doc.xml", kSlip);
    const std::vector<std::vector<std::string>> refused = {
        {"fix", "-"}, {"fix", (dir.path() / "missing.xml").string()}, {"fix", "--dry-run", "--json", doc.string()}};
    // Taken by copy, because the schema option is appended to each command.
    for (std::vector<std::string> args : refused) {
        args.insert(args.end(), {"--schema", kSchema.string()});
        const qvtest::ProgramRun run = evtcus(args);
        // Status 2 sets a run that could not be done apart from status 1, which says that problems
        // remain.
        EXPECT_EQ(run.exit, 2) << testing::PrintToString(args) << run.out << run.err;
    }
    EXPECT_EQ(qvtest::readFile(doc), kSlip);
}

#if !defined(_WIN32)
// A link is followed: the file it names is fixed, keeps its permissions, and the link
// stays a link.
TEST(EvtcusFix, WritesTheFileALinkNamesWithItsPermissions) {
    const qvtest::TempDir dir;
    const fs::path doc = dir.write("doc.xml", kSlip);
    // Mode 0640, which differs from the 0644 a new file commonly gets, so a replacement that did
    // not take over the permissions would show.
    const fs::perms kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(doc, kept);
    fs::create_symlink(doc, dir.path() / "link.xml");
    const qvtest::ProgramRun run = evtcus({"fix", "--schema", kSchema.string(), (dir.path() / "link.xml").string()});
    EXPECT_EQ(run.exit, 0) << run.err;
    // Fails if the fixed document was moved onto the link's name, which would put a plain file in
    // place of the link.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.xml"));
    EXPECT_EQ(fs::status(doc).permissions(), kept);
    EXPECT_EQ(qvtest::readFile(doc), kMended);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"doc.xml", "link.xml"}));
}

// A folder the fix may not write in: the fixed document cannot be put beside the original,
// which exits 2 and leaves the document as it was and nothing beside it. Run as root, the
// fix drops to an unprivileged user, for whom the folder's permissions hold.
TEST(EvtcusFix, FailedWriteExitsTwoAndLeavesNothingBehind) {
    const qvtest::TempDir dir;
    const fs::path doc = dir.write("doc.xml", kSlip);
    // The unprivileged user may not reach the tree the schema lies in: a copy beside the document.
    const fs::path schema = dir.path() / "schema.rng";
    // Copied before the folder is closed to writing below; afterwards the copy could not be made.
    fs::copy_file(kSchema, schema);
    using fs::perms;
    fs::permissions(doc, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    fs::permissions(schema, perms::owner_read | perms::group_read | perms::others_read);
    const perms readOnly = perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                           perms::others_read | perms::others_exec;
    // The folder can still be listed and entered, but no file can be created or renamed in it. The
    // document stays writable for its owner, so in an ordinary run it is the folder alone that
    // stops the fix.
    fs::permissions(dir.path(), readOnly);
    const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    // The names are relative to the working folder given below, and the message is expected to
    // name the document in the same way. The quotes keep a program path with spaces in one piece.
    const std::string command = asUser + "\"" + kEvtcus.string() + "\" fix --schema schema.rng doc.xml";
    const qvtest::ProgramRun run = qvtest::runProgram("/bin/sh", {"-c", command}, dir.path());
    // Restored before anything is checked, so that the temporary folder can be emptied however the
    // checks turn out.
    fs::permissions(dir.path(), perms::owner_all);
    EXPECT_EQ(run.exit, 2) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find("cannot write doc.xml: "), std::string::npos) << run.out << run.err;
    EXPECT_EQ(qvtest::readFile(doc), kSlip);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"doc.xml", "schema.rng"}));
}
#endif

} // namespace
