// evtcus check over folders and on many threads, run as a program: what a folder stands
// for, the same report for every number of jobs, exit statuses, and the SARIF and JUnit forms.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/run_program.h"
#include "support/xml_doc.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the built evtcus as a child process over a small tree of documents and checks its exit
// status and reports. Each test makes its own Fleet, whose constructor lays out the tree and whose
// documents() works out the expected list from the same examples; check() then runs the program in
// the folder above the tree, so that the report's names begin with fleet. The JSON report serves
// as the reference: the SARIF and JUnit reports of the same documents are compared with it entry
// by entry, and the JUnit failures with the text report.
const fs::path kSource = fs::absolute(fs::path(QVPARSEXML_SOURCE_DIR).make_preferred());
// check() starts the program in a temporary folder, from where a relative path to the program, the
// examples or the schema would lead nowhere.
const fs::path kEvtcus = fs::absolute(fs::path(QVPARSEXML_EVTCUS).make_preferred());
const fs::path kComplete = kSource / "examples" / "complete.xml";
const std::string kSchema = (kSource / "schema" / "event_TALVO.rng").string();

// A small fleet in a temporary folder: fleet/a holds the complete example and every broken
// one, fleet/b a second accepted document, a file that is not a document and an empty
// folder; on POSIX also a link to a document inside the fleet (taken), one to a document
// outside it and one to a folder (neither followed).
class Fleet {
  public:
    Fleet() {
        const fs::path a = root() / "a";
        fs::create_directories(a / "broken");
        fs::copy_file(kComplete, a / "complete.xml");
        for (const auto &entry : fs::directory_iterator(kSource / "examples" / "broken"))
            fs::copy_file(entry.path(), a / "broken" / entry.path().filename());
        const fs::path b = root() / "b";
        fs::create_directories(b / "empty");
        // The capitals in the extension matter to the tests: the file must be taken just like one
        // ending in .xml.
        fs::copy_file(kComplete, b / "Second.XML");
        dir_.write("fleet/b/notes.txt", "not a document");
#if !defined(_WIN32)
        // A relative target is resolved from the link's own folder, so this leads from b to
        // a/complete.xml. It stays inside when fleet is the folder given and leads out when only
        // fleet/b is.
        fs::create_symlink(fs::path("..") / "a" / "complete.xml", b / "inside.xml");
        fs::create_symlink(kComplete, b / "outside.xml");
        // Points back at fleet itself: a walk that followed it would come round to the same
        // folders again and again.
        fs::create_directory_symlink(fs::path(".."), b / "loop");
#endif
    }
    fs::path root() const { return dir_.path() / "fleet"; }
    const fs::path &work() const { return dir_.path(); }

    // What fleet/ stands for, in the order the report has it.
    std::vector<std::string> documents() const {
        std::vector<std::string> below;
        for (const auto &entry : fs::directory_iterator(kSource / "examples" / "broken"))
            below.push_back("a/broken/" + entry.path().filename().string());
        below.push_back("a/complete.xml");
        below.push_back("b/Second.XML");
#if !defined(_WIN32)
        below.push_back("b/inside.xml");
#endif
        // Sorted while the names still have forward slashes, so the order is the same on each
        // platform. Capitals sort before small letters, which puts b/Second.XML ahead of
        // b/inside.xml.
        std::sort(below.begin(), below.end());
        std::vector<std::string> shown;
        for (const std::string &b : below)
            shown.push_back((fs::path("fleet") / fs::path(b)).make_preferred().string());
        return shown;
    }

  private:
    qvtest::TempDir dir_;
};

// The command comes first and the schema last, around whatever the test gives; naming the schema
// keeps a setting of the machine out of the result.
qvtest::ProgramRun check(const Fleet &fleet, std::vector<std::string> args) {
    args.insert(args.begin(), "check");
    args.insert(args.end(), {"--schema", kSchema});
    return qvtest::runProgram(kEvtcus, args, fleet.work());
}

// Without exceptions, malformed output becomes a discarded value and a recorded failure that shows
// both streams; the value is returned all the same.
json parsed(const qvtest::ProgramRun &run) {
    json j = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << run.out << run.err;
    return j;
}

std::vector<std::string> filesOf(const json &report) {
    std::vector<std::string> files;
    for (const json &d : report["documents"])
        files.push_back(d["file"]);
    return files;
}

TEST(EvtcusFolders, EveryDocumentBelowInPathOrderNoLinkLeadingOut) {
    const Fleet fleet;
    const qvtest::ProgramRun run = check(fleet, {"fleet", "--json"});
    EXPECT_EQ(run.exit, 1) << run.err;
    const json report = parsed(run);
    EXPECT_EQ(filesOf(report), fleet.documents());
    // Counts the folder named on the command line, not the ones below it: fleet holds several, and
    // the number is still 1.
    EXPECT_EQ(report["summary"]["folders"], 1);
    EXPECT_EQ(report["summary"]["found"], fleet.documents().size());
    EXPECT_EQ(report["summary"]["checked"], fleet.documents().size());
}

TEST(EvtcusFolders, ArgumentsInTheOrderGivenAndTheSummaryCountsWhatWasFound) {
    const Fleet fleet;
    const std::string second = (fs::path("fleet") / "b" / "Second.XML").make_preferred().string();
    // Second.XML is given by itself and found again in fleet/b, and both count: one given, one
    // found and the complete example make 3.
    const qvtest::ProgramRun run = check(fleet, {second, (fs::path("fleet") / "b").string(), kComplete.string()});
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    // Below fleet/b alone its link to fleet/a leads out of the folder given: only Second.XML.
    EXPECT_NE(run.out.find("evtcus: 3 documents checked (1 found in 1 folder): 3 accepted, 0 refused"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find(second + ": accepted"), 0u) << run.out;
    // Searching from position 1 passes over the first report of the document and finds its second,
    // the one from the folder. If that were absent, find() would give npos, the largest value
    // there is, and the check would fail.
    EXPECT_LT(run.out.find(second + ": accepted", 1), run.out.find(kComplete.string() + ": accepted")) << run.out;
}

struct ExitCase {
    const char *name;
    std::vector<std::string> arguments; // below the fleet's folder
    int exit;
    friend std::ostream &operator<<(std::ostream &out, const ExitCase &c) { return out << c.name; }
};

class EvtcusFolderExit : public testing::TestWithParam<ExitCase> {};

TEST_P(EvtcusFolderExit, StatusAsForFiles) {
    const Fleet fleet;
    std::vector<std::string> args;
    for (const std::string &a : GetParam().arguments)
        args.push_back((fs::path("fleet") / fs::path(a)).make_preferred().string());
    const qvtest::ProgramRun run = check(fleet, args);
    EXPECT_EQ(run.exit, GetParam().exit) << run.out << run.err;
}

// A folder with no documents is no error and gives 0. When one document is refused and another
// cannot be read, status 2 wins over 1.
INSTANTIATE_TEST_SUITE_P(Folders, EvtcusFolderExit,
                         testing::Values(ExitCase{"all_accepted", {"b"}, 0}, ExitCase{"one_refused", {"b", "a"}, 1},
                                         ExitCase{"empty_folder", {"b/empty"}, 0},
                                         ExitCase{"refused_and_missing", {"a", "no-such.xml"}, 2}),
                         qvtest::CaseName{});

struct FormatCase {
    const char *name;
    std::vector<std::string> options;
    friend std::ostream &operator<<(std::ostream &out, const FormatCase &c) { return out << c.name; }
};

class EvtcusJobs : public testing::TestWithParam<FormatCase> {};

TEST_P(EvtcusJobs, SameReportByteForByteForEveryNumberOfJobs) {
    const Fleet fleet;
    std::vector<std::string> base = GetParam().options;
    // The name that does not exist puts an unreadable document in each report, so this kind of
    // entry is compared too.
    base.insert(base.begin(), {"fleet", "no-such.xml"});
    auto withJobs = [&](const char *jobs) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"-j", jobs});
        return check(fleet, args);
    };
    const qvtest::ProgramRun one = withJobs("1");
    EXPECT_EQ(one.exit, 2);
    // Makes sure there is something to compare: two runs that both printed nothing would otherwise
    // be equal.
    EXPECT_GT(one.out.size(), 1000u) << one.out << one.err;
    for (const char *jobs : {"2", "7", "64"}) {
        const qvtest::ProgramRun many = withJobs(jobs);
        EXPECT_EQ(many.exit, one.exit) << jobs << " jobs";
        EXPECT_EQ(many.out, one.out) << jobs << " jobs";
    }
    std::vector<std::string> defaultJobs = base;
    EXPECT_EQ(check(fleet, defaultJobs).out, one.out) << "default jobs";
}

INSTANTIATE_TEST_SUITE_P(Formats, EvtcusJobs,
                         testing::Values(FormatCase{"text", {}}, FormatCase{"text_with_tables", {"--table"}},
                                         FormatCase{"json", {"--format", "json"}},
                                         FormatCase{"sarif", {"--format", "sarif"}},
                                         FormatCase{"junit", {"--format", "junit"}}),
                         qvtest::CaseName{});

struct UsageCase {
    const char *name;
    std::vector<std::string> options;
    friend std::ostream &operator<<(std::ostream &out, const UsageCase &c) { return out << c.name; }
};

class EvtcusCheckUsage : public testing::TestWithParam<UsageCase> {};

// One short line: what a terminal shows whole, whatever the option was given.
constexpr std::size_t kShortLine = 100;

TEST_P(EvtcusCheckUsage, OneShortLineOnStandardErrorAndStatus2) {
    const Fleet fleet;
    std::vector<std::string> args = GetParam().options;
    args.insert(args.begin(), "fleet");
    const qvtest::ProgramRun run = check(fleet, args);
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_LT(run.err.size(), kShortLine) << run.err;
}

// The folder and the schema are usable in each case, so the option alone brings about the error.
INSTANTIATE_TEST_SUITE_P(Check, EvtcusCheckUsage,
                         testing::Values(UsageCase{"no_jobs", {"-j", "0"}}, UsageCase{"jobs_not_a_number", {"--jobs", "x"}},
                                         UsageCase{"jobs_negative", {"-j", "-3"}}, UsageCase{"jobs_unset", {"-j", ""}},
                                         UsageCase{"jobs_fraction", {"-j", "1.5"}},
                                         UsageCase{"unknown_format", {"--format", "xml"}},
                                         UsageCase{"json_against_format", {"--json", "--format", "sarif"}}),
                         qvtest::CaseName{});

// ---- SARIF and JUnit against the JSON report of the same run ---------------------------

struct Expected {
    std::string file, status, level, message;
    long line, column;
};

// The problems of every checked document, as the JSON report gives them.
std::vector<Expected> problemsOf(const json &report) {
    // Unreadable documents are left out because SARIF tells of them among the run's notifications,
    // not its results. A problem without a status is expected under the rule EVTCUS_OK.
    std::vector<Expected> all;
    for (const json &d : report["documents"])
        if (d["verdict"] != "unreadable")
            for (const json &p : d["problems"])
                all.push_back({p["file"], p["status"].is_null() ? "EVTCUS_OK" : p["status"].get<std::string>(),
                               p["severity"], p["message"], p["line"], p["column"]});
    return all;
}

TEST(EvtcusSarif, OneResultPerProblemEachRuleOnceLocatedBelowTheWorkingFolder) {
    const Fleet fleet;
    const std::vector<Expected> expected = problemsOf(parsed(check(fleet, {"fleet", "--json"})));
    // no-such.xml is in this run but not in the JSON one: it must add no result, so the counts
    // still have to match.
    const qvtest::ProgramRun run = check(fleet, {"fleet", "no-such.xml", "--format", "sarif"});
    EXPECT_EQ(run.exit, 2);
    const json log = parsed(run);
    EXPECT_EQ(log["version"], "2.1.0");
    const json &sarifRun = log["runs"][0];
    const json &rules = sarifRun["tool"]["driver"]["rules"];
    std::set<std::string> ruleIds;
    // insert() gives false for an id already in the set, which is how a rule listed twice is
    // caught.
    for (const json &r : rules)
        EXPECT_TRUE(ruleIds.insert(r["id"].get<std::string>()).second) << "rule twice: " << r["id"];
    const json &results = sarifRun["results"];
    // Has to stop the test on a mismatch, as the loop reads the results by the index of the
    // expected list.
    ASSERT_EQ(results.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const json &r = results[i];
        const Expected &e = expected[i];
        SCOPED_TRACE(e.file + ": " + e.message);
        EXPECT_EQ(r["ruleId"], e.status);
        EXPECT_EQ(rules[r["ruleIndex"].get<std::size_t>()]["id"], e.status);
        EXPECT_EQ(r["level"], e.level);
        EXPECT_EQ(r["message"]["text"], e.message);
        const json &location = r["locations"][0]["physicalLocation"];
        EXPECT_EQ(location["artifactLocation"]["uri"], fs::path(e.file).generic_string());
        EXPECT_EQ(location["artifactLocation"]["uriBaseId"], "WORKINGDIR");
        // A line of 0 means that the problem has no place, and then the region must be left out
        // altogether. A column can be absent even where a line is known, so it is looked at
        // separately.
        if (e.line > 0) {
            EXPECT_EQ(location["region"]["startLine"], e.line);
        } else {
            EXPECT_FALSE(location.contains("region"));
        }
        if (e.column > 0) {
            EXPECT_EQ(location["region"]["startColumn"], e.column);
        }
    }
    const json &invocation = sarifRun["invocations"][0];
    // The unreadable document makes the run unsuccessful and is its one notification; the refused
    // ones appear only as results.
    EXPECT_EQ(invocation["executionSuccessful"], false);
    ASSERT_EQ(invocation["toolExecutionNotifications"].size(), 1u);
    EXPECT_EQ(invocation["toolExecutionNotifications"][0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
              "no-such.xml");
}

std::vector<const xmlNode *> elements(const xmlNode *parent, const char *name) {
    std::vector<const xmlNode *> found;
    for (const xmlNode *n = parent->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0)
            found.push_back(n);
    return found;
}

// Absent and empty attributes both give an empty string; the copy libxml2 returns is freed here.
std::string attribute(const xmlNode *n, const char *name) {
    xmlChar *t = xmlGetProp(n, BAD_CAST name);
    std::string s = t ? reinterpret_cast<const char *>(t) : "";
    xmlFree(t);
    return s;
}

std::string content(const xmlNode *n) {
    xmlChar *t = xmlNodeGetContent(n);
    std::string s = t ? reinterpret_cast<const char *>(t) : "";
    xmlFree(t);
    return s;
}

TEST(EvtcusJunit, OneCaseADocumentAFailureForEachRefusedWithItsProblemLines) {
    const Fleet fleet;
    const json report = parsed(check(fleet, {"fleet", "no-such.xml", "--json"}));
    // Three runs over the same arguments: JSON gives the verdicts and counts, the text report the
    // wording, and the JUnit report is held against both.
    const std::string text = check(fleet, {"fleet", "no-such.xml"}).out;
    const qvtest::ProgramRun run = check(fleet, {"fleet", "no-such.xml", "--format", "junit"});
    EXPECT_EQ(run.exit, 2);
    const qvtest::DocPtr doc = qvtest::parseText(run.out, "junit.xml");
    ASSERT_TRUE(doc.get()) << run.out;
    // The nodes belong to doc and can be used only while it lives.
    const xmlNode *suites = xmlDocGetRootElement(doc.get());
    const std::vector<const xmlNode *> suite = elements(suites, "testsuite");
    ASSERT_EQ(suite.size(), 1u);
    const std::vector<const xmlNode *> cases = elements(suite[0], "testcase");
    ASSERT_EQ(cases.size(), report["documents"].size());
    EXPECT_EQ(attribute(suite[0], "tests"), std::to_string(cases.size()));
    EXPECT_EQ(attribute(suite[0], "failures"), std::to_string(report["summary"]["refused"].get<int>()));
    EXPECT_EQ(attribute(suite[0], "errors"), "1");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const json &d = report["documents"][i];
        SCOPED_TRACE(d["file"].get<std::string>());
        EXPECT_EQ(attribute(cases[i], "name"), d["file"]);
        const std::vector<const xmlNode *> failures = elements(cases[i], "failure");
        const std::vector<const xmlNode *> errors = elements(cases[i], "error");
        // A refused document has one failure however many problems it has, an unreadable one an
        // error, and an accepted one neither.
        EXPECT_EQ(failures.size(), d["verdict"] == "refused" ? 1u : 0u);
        EXPECT_EQ(errors.size(), d["verdict"] == "unreadable" ? 1u : 0u);
        if (failures.empty())
            continue;
        EXPECT_EQ(attribute(failures[0], "type"), d["status"]["name"]);
        // The failure holds the document's problem lines exactly as the text report has them.
        const std::string lines = content(failures[0]);
        // Needed before the search: an empty string is found in any text, so the next check alone
        // would pass.
        EXPECT_FALSE(lines.empty());
        EXPECT_NE(text.find(lines), std::string::npos) << lines;
    }
}

} // namespace
