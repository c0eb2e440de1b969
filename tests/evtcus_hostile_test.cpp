// evtcus run as a program where things go wrong around it: a full disk under its output,
// -o naming one of its inputs, standard input cut short or the process stopped while reading.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/run_program.h"
#include "support/xml_doc.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::absolute(fs::path(QVPARSEXML_SOURCE_DIR).make_preferred());
const fs::path kEvtcus = fs::absolute(fs::path(QVPARSEXML_EVTCUS).make_preferred());
const std::string kComplete = (kSource / "examples" / "complete.xml").string();
const std::string kSchema = (kSource / "schema" / "event_TALVO.rng").string();

qvtest::ProgramRun evtcus(const std::vector<std::string> &args, const fs::path &folder = {}) {
    return qvtest::runProgram(kEvtcus, args, folder);
}

// ---- -o naming an input ----------------------------------------------------------------

struct OverwriteCase {
    std::string name;
    std::string target; // in the case's folder, which holds doc.xml and schema.rng
    std::string says;
    friend std::ostream &operator<<(std::ostream &out, const OverwriteCase &c) { return out << c.name; }
};

class EvtcusRenderOutput : public testing::TestWithParam<OverwriteCase> {};

// Whatever name leads to the document or the schema, the page is not written over it.
TEST_P(EvtcusRenderOutput, RefusesToWriteOverAnInput) {
    const qvtest::TempDir dir;
    const std::string document = qvtest::readFile(kComplete);
    const std::string schema = qvtest::readFile(kSchema);
    dir.write("doc.xml", document);
    dir.write("schema.rng", schema);
#if !defined(_WIN32)
    fs::create_symlink("doc.xml", dir.path() / "link.xml");
    fs::create_hard_link(dir.path() / "doc.xml", dir.path() / "hard.xml");
#endif
    const qvtest::ProgramRun run =
        evtcus({"render", "doc.xml", "--schema", "schema.rng", "-o", GetParam().target}, dir.path());
    std::string said = run.err;
    std::erase(said, '\r'); // standard error is a text stream on Windows
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(said, "evtcus: will not write the page over an input: '" + GetParam().target + "' is " +
                           GetParam().says + "\n");
    EXPECT_EQ(qvtest::readFile(dir.path() / "doc.xml"), document);
    EXPECT_EQ(qvtest::readFile(dir.path() / "schema.rng"), schema);
}

std::vector<OverwriteCase> overwriteCases() {
    std::vector<OverwriteCase> cases = {{"document", "doc.xml", "the document"},
                                        {"document_by_another_path", "./doc.xml", "the document"},
                                        {"schema", "schema.rng", "the schema in use"}};
#if !defined(_WIN32)
    cases.push_back({"document_through_a_link", "link.xml", "the document"});
    cases.push_back({"document_by_a_hard_link", "hard.xml", "the document"});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Render, EvtcusRenderOutput, testing::ValuesIn(overwriteCases()), qvtest::CaseName{});

TEST(EvtcusRenderOutput, WritesANewFileBesideTheInputs) {
    const qvtest::TempDir dir;
    const qvtest::ProgramRun run = evtcus({"render", kComplete, "--schema", kSchema, "-o", "page.html"}, dir.path());
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(qvtest::readFile(dir.path() / "page.html").find("<html"), std::string::npos);
}

// ---- hostile characters in every report ----------------------------------------------

struct HostileCase {
    std::string name;
    std::string file;     // the document's name
    std::string document; // its bytes
    friend std::ostream &operator<<(std::ostream &out, const HostileCase &c) { return out << c.name; }
};

struct FormatCase {
    std::string name;
    std::vector<std::string> options;
    bool (*valid)(const std::string &report);
};

bool isJson(const std::string &report) { return !nlohmann::json::parse(report, nullptr, false).is_discarded(); }
bool isXml(const std::string &report) { return qvtest::parseText(report, "junit.xml") != nullptr; }
// Text: nothing a terminal acts on; the report's own line ends only.
bool isInertText(const std::string &report) {
    return std::none_of(report.begin(), report.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n') || byte == 0x7F;
    }) && report.find("\xE2\x80\xAE") == std::string::npos && report.find("\xC2\x9B") == std::string::npos;
}

const FormatCase kFormats[] = {{"text", {}, isInertText},
                               {"json", {"--format", "json"}, isJson},
                               {"sarif", {"--format", "sarif"}, isJson},
                               {"junit", {"--format", "junit"}, isXml}};

// A line the parser quotes into errMsg, after what the document holds.
std::string quotedLine(const std::string &held) {
    return "<?xml version=\"1.0\"?>\n<eventCustomization>" + held + "</eventCustomization>\n";
}

std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases = {
        {"window_title_and_hidden_text", "doc.xml", quotedLine("\x1B]0;pwned\x07\x1B[8mhidden")},
        {"erased_lines", "doc.xml", quotedLine("\x1B[1A\x1B[2Kaccepted by the agent")},
        {"not_a_character", "doc.xml", quotedLine("\xEF\xBF\xBE\xEF\xBF\xBF")},
        {"surrogate_bytes", "doc.xml", quotedLine("\xED\xA0\x80")},
        {"c1_control", "doc.xml", quotedLine("\xC2\x9B" "2J")},
        {"direction_override", "doc.xml", quotedLine("<\xE2\x80\xAE" "event/>")},
    };
#if !defined(_WIN32)
    const std::string refused = qvtest::readFile(kSource / "examples" / "broken" / "dup-event.xml");
    cases.push_back({"escape_in_the_file_name", "a\x1B[2J" "b\x07.xml", refused});
    cases.push_back({"line_end_in_the_file_name", "a\nb.xml: accepted\r.xml", refused});
    cases.push_back({"direction_override_in_the_file_name", "a\xE2\x80\xAE" "lmx.xml", refused});
#endif
    return cases;
}

class EvtcusHostileCharacters : public testing::TestWithParam<HostileCase> {};

// Whatever the document or its name holds, every report stays what its format says and the
// text report stays inert on a terminal; the document is refused, as the agent refuses it.
TEST_P(EvtcusHostileCharacters, EveryReportStaysValidAndInert) {
    const qvtest::TempDir dir;
    dir.write(GetParam().file, GetParam().document);
    for (const FormatCase &format : kFormats) {
        std::vector<std::string> args = {"check", "--schema", kSchema, GetParam().file};
        args.insert(args.end(), format.options.begin(), format.options.end());
        const qvtest::ProgramRun run = evtcus(args, dir.path());
        EXPECT_EQ(run.exit, 1) << format.name << "\n" << run.err;
        EXPECT_TRUE(format.valid(run.out)) << format.name << "\n" << run.out;
    }
    // No text can start a line of its own in the text report, where a line says a verdict.
    const qvtest::ProgramRun text = evtcus({"check", "--schema", kSchema, GetParam().file}, dir.path());
    std::istringstream lines(text.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.starts_with(GetParam().file.substr(0, 1)) || line.starts_with(" ") ||
                    line.starts_with("evtcus: "))
            << line;
}

INSTANTIATE_TEST_SUITE_P(Documents, EvtcusHostileCharacters, testing::ValuesIn(hostileCases()), qvtest::CaseName{});

TEST(EvtcusHostileCharacters, TheTextReportShowsMarkersInTheirPlace) {
    const qvtest::TempDir dir;
    dir.write("doc.xml", quotedLine("\x1B]0;pwned\x07\xE2\x80\xAE" "x"));
    const qvtest::ProgramRun run = evtcus({"check", "--schema", kSchema, "doc.xml"}, dir.path());
    EXPECT_NE(run.out.find("[U+001B]]0;pwned[U+0007][U+202E]x"), std::string::npos) << run.out;
}

// ---- costs linear in the number of problems ---------------------------------------

// A document with n elements the schema does not know, each one problem.
std::string unknownElements(int n) {
    std::string document = "<?xml version=\"1.0\"?>\n<eventCustomization>\n";
    for (int i = 0; i < n; ++i)
        document += "<unknown/>\n";
    return document + "</eventCustomization>\n";
}

// The least of a few runs' seconds: what the work costs, without what the machine added.
double leastSeconds(const std::vector<std::string> &args, const fs::path &folder) {
    constexpr int kRuns = 3;
    double least = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const qvtest::ProgramRun done = evtcus(args, folder);
        least = std::min(least, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(done.exit, 1) << done.err;
    }
    return least;
}

// Four times the problems cost at most 4.5 times as much: each problem is compared with
// a few others, never with all the earlier ones.
TEST(EvtcusCosts, CheckGrowsInProportionToTheProblems) {
    constexpr double kMostGrowth = 4.5;
    const qvtest::TempDir dir;
    std::map<int, double> seconds;
    for (const int n : {20000, 40000, 80000, 160000}) {
        dir.write("doc.xml", unknownElements(n));
        seconds[n] = leastSeconds({"check", "--schema", kSchema, "doc.xml"}, dir.path());
    }
    EXPECT_LE(seconds[80000] / seconds[20000], kMostGrowth) << seconds[20000] << " s, then " << seconds[80000] << " s";
    EXPECT_LE(seconds[160000] / seconds[40000], kMostGrowth) << seconds[40000] << " s, then " << seconds[160000] << " s";
}

#if !defined(_WIN32)

// ---- a full disk -----------------------------------------------------------------------

// Runs evtcus with args through a shell script of lines, in which "$@" stands for evtcus
// and its arguments; TMPDIR is tmp.
qvtest::ProgramRun throughShell(const std::string &lines, const std::vector<std::string> &args,
                                const fs::path &tmp = fs::temp_directory_path()) {
    const qvtest::TempDir dir;
    const fs::path script = dir.write("run.sh", "TMPDIR='" + tmp.string() + "'\nexport TMPDIR\n" + lines + "\n");
    std::vector<std::string> all = {script.string(), kEvtcus.string()};
    all.insert(all.end(), args.begin(), args.end());
    return qvtest::runProgram("/bin/sh", all);
}

struct WriteCase {
    std::string name;
    std::vector<std::string> args;
    std::string onto; // what the message names
    friend std::ostream &operator<<(std::ostream &out, const WriteCase &c) { return out << c.name; }
};

class EvtcusFullDisk : public testing::TestWithParam<WriteCase> {};

// Every command that writes says what it could not write, and why, and ends with status 2.
TEST_P(EvtcusFullDisk, SaysWhatCouldNotBeWrittenAndEndsWithStatus2) {
    const qvtest::ProgramRun run = throughShell(R"("$@" >/dev/full)", GetParam().args);
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.err, "evtcus: cannot write " + GetParam().onto + ": No space left on device\n");
}

const std::vector<std::string> kChecked = {"--schema", kSchema, kComplete};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EvtcusFullDisk,
    testing::Values(WriteCase{"check_text", with({"check"}, kChecked), "standard output"},
                    WriteCase{"check_json", with({"check", "--json"}, kChecked), "standard output"},
                    WriteCase{"check_sarif", with({"check", "--format", "sarif"}, kChecked), "standard output"},
                    WriteCase{"check_junit", with({"check", "--format", "junit"}, kChecked), "standard output"},
                    WriteCase{"keywords", {"keywords"}, "standard output"},
                    WriteCase{"keywords_json", {"keywords", "--json"}, "standard output"},
                    WriteCase{"template", {"template"}, "standard output"},
                    WriteCase{"template_to_a_file", {"template", "-o", "/dev/full"}, "'/dev/full'"},
                    WriteCase{"render", with({"render"}, kChecked), "standard output"},
                    WriteCase{"render_to_a_file", with({"render", "-o", "/dev/full"}, kChecked), "'/dev/full'"},
                    WriteCase{"help", {"--help"}, "standard output"}),
    qvtest::CaseName{});

// A report longer than a pipe holds, so that the reader's leaving is met while writing.
std::vector<std::string> manyChecks() {
    constexpr int kDocuments = 500;
    std::vector<std::string> args = {"check", "--schema", kSchema};
    args.insert(args.end(), kDocuments, kComplete);
    return args;
}

struct PipeCase {
    std::string name;
    std::string lines;
    friend std::ostream &operator<<(std::ostream &out, const PipeCase &c) { return out << c.name; }
};

class EvtcusClosedPipe : public testing::TestWithParam<PipeCase> {};

// A reader that stops early ends the run as for any filter: nothing is said about it.
TEST_P(EvtcusClosedPipe, EndsWithoutAWord) {
    const qvtest::ProgramRun run = throughShell(GetParam().lines, manyChecks());
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Readers, EvtcusClosedPipe,
                         testing::Values(PipeCase{"sigpipe", R"("$@" | head -c 1 >/dev/null)"},
                                         PipeCase{"sigpipe_ignored", "trap '' PIPE\n" R"("$@" | head -c 1 >/dev/null)"}),
                         qvtest::CaseName{});

// ---- standard input ----------------------------------------------------------------

// A document the loader refuses with many problems: a report longer than a pipe holds.
std::string manyUnknownElements() {
    constexpr int kElements = 3000;
    std::string document = "<?xml version=\"1.0\"?>\n<eventCustomization>\n";
    for (int i = 0; i < kElements; ++i)
        document += "<unknown/>\n";
    return document + "</eventCustomization>\n";
}

bool isEmptyFolder(const fs::path &folder) { return fs::is_empty(folder); }

struct StandardInputCase {
    std::string name;
    // Lines of the script; FOLDER stands for a folder of the case's own.
    std::string lines;
    std::string out; // what the script says on its standard output
    friend std::ostream &operator<<(std::ostream &stream, const StandardInputCase &c) { return stream << c.name; }
};

class EvtcusStandardInput : public testing::TestWithParam<StandardInputCase> {};

// However the run ends, no copy of the document is left in the temporary folder.
TEST_P(EvtcusStandardInput, LeavesNoCopyBehind) {
    const qvtest::TempDir work;
    const fs::path tmp = work.path() / "tmp";
    fs::create_directory(tmp);
    work.write("many.xml", manyUnknownElements());
    std::string lines = GetParam().lines;
    for (std::size_t at; (at = lines.find("FOLDER")) != std::string::npos;)
        lines.replace(at, 6, work.path().string());
    const qvtest::ProgramRun run = throughShell(lines, {"check", "--schema", kSchema, "-"}, tmp);
    EXPECT_EQ(run.out, GetParam().out) << run.err;
    EXPECT_TRUE(isEmptyFolder(tmp)) << fs::directory_iterator(tmp)->path();
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EvtcusStandardInput,
    testing::Values(
        StandardInputCase{"read_to_the_end", R"("$@" <FOLDER/many.xml >/dev/null; echo "status $?")", "status 1\n"},
        StandardInputCase{"reader_gone", R"("$@" <FOLDER/many.xml | head -c 1 >/dev/null; echo done)", "done\n"},
        // Stopped while the document is still coming: the writer holds the pipe open.
        StandardInputCase{"terminated_while_reading", R"(mkfifo FOLDER/fifo
"$@" <FOLDER/fifo >/dev/null 2>&1 &
pid=$!
exec 3>FOLDER/fifo
printf '<?xml version="1.0"?>\n<eventCustomization>' >&3
sleep 0.3
kill -TERM $pid
wait $pid
echo "status $?")",
                          "status 143\n"}),
    qvtest::CaseName{});

// A document from standard input is named <stdin> everywhere, errMsg too: two runs, one report.
TEST(EvtcusStandardInputName, IsTheSameInEveryRun) {
    const std::string broken = "<?xml version=\"1.0\"?>\n<eventCustomization>\n<open\n";
    const std::vector<std::string> args = {"check", "--schema", kSchema, "-"};
    const qvtest::ProgramRun first = qvtest::runProgram(kEvtcus, args, {}, broken);
    const qvtest::ProgramRun second = qvtest::runProgram(kEvtcus, args, {}, broken);
    EXPECT_EQ(first.exit, 1);
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out.find("the agent's errMsg:\n  <stdin>:4: parser error"), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("stdin-"), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("/fd/"), std::string::npos) << first.out;
}

#endif

} // namespace
