// The checker evtcus run as a program: the complete example's summary and JSON against the
// document itself, every broken example against the status it names, and bad usage.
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
#include <sys/wait.h>
#endif

#include "support/fixtures.h"
#include "validate/schema.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Made absolute while the current folder is still the start one: on Windows a path like
// /work/x names a folder on the current drive, which a test's change of folder may change.
const fs::path kSource = fs::absolute(fs::path(QVPARSEXML_SOURCE_DIR).make_preferred());
const fs::path kEvtcus = fs::absolute(fs::path(QVPARSEXML_EVTCUS).make_preferred());
const fs::path kSchema = kSource / "schema" / "event_TALVO.rng";
const fs::path kComplete = kSource / "examples" / "complete.xml";

std::string readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int exit;
    std::string out;
    std::string err;
};

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

// Runs evtcus with args through the shell; stderr goes through a file.
Outcome evtcus(const std::vector<std::string> &args) {
    const qvtest::TempDir dir;
    const fs::path errFile = dir.path() / "stderr.txt";
    std::string command = quoted(kEvtcus.string());
    for (const std::string &a : args)
        command += " " + quoted(a);
    command += " 2>" + quoted(errFile.string());
#if defined(_WIN32)
    command = "\"" + command + "\""; // cmd strips the outer pair
    FILE *pipe = _popen(command.c_str(), "rb");
#else
    FILE *pipe = popen(command.c_str(), "r");
#endif
    if (!pipe)
        return {-1, "", "cannot start " + command};
    Outcome run{-1, "", ""};
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        run.out.append(buf, n);
#if defined(_WIN32)
    run.exit = _pclose(pipe);
#else
    const int status = pclose(pipe);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    run.err = readFile(errFile);
    return run;
}

json parsed(const Outcome &run) {
    json j = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << run.out;
    return j;
}

std::vector<const xmlNode *> children(const xmlNode *parent, const char *name) {
    std::vector<const xmlNode *> found;
    for (const xmlNode *n = parent->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0)
            found.push_back(n);
    return found;
}

std::string text(const xmlNode *n) {
    xmlChar *t = xmlNodeGetContent(n);
    std::string s = t ? reinterpret_cast<const char *>(t) : "";
    xmlFree(t);
    return s;
}

std::string attr(const xmlNode *n, const char *name) {
    xmlChar *t = xmlGetProp(n, BAD_CAST name);
    std::string s = t ? reinterpret_cast<const char *>(t) : "";
    xmlFree(t);
    return s;
}

std::uint32_t number(const std::string &s) { return static_cast<std::uint32_t>(std::strtoul(s.c_str(), nullptr, 0)); }

// ---- the complete example --------------------------------------------------------------

// True when a line of text holds words, runs of spaces counting as one.
bool hasLineWith(const std::string &text, const std::string &words) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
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
    const Outcome run = evtcus({"check", kComplete.string(), "--schema", kSchema.string()});
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    for (const char *words : {
             "status: EVTCUS_OK (0x0): success",
             "event_TALVO.rng (--schema)",
             "language: de",
             "minor (4) Geringfügig",
             "nvram (4) Nichtflüchtiger Speicher",
             "smart (16) S.M.A.R.T.-Überwachung",
             "events: 10",
             "battery 3 (0x3) 4099 (0x1003) warning nvram,popup Akku schwach",
             "temperature 254 (0xFE) 196862 (0x300FE) fatal buzzer,nvram,popup Übertemperatur am Controller",
         })
        EXPECT_TRUE(hasLineWith(run.out, words)) << words << "\n" << run.out;
}

// The JSON against the document as libxml2 reads it, independently of the loader.
TEST(EvtcusComplete, JsonMatchesTheDocument) {
    const Outcome run = evtcus({"check", kComplete.string(), "--schema", kSchema.string(), "--json"});
    EXPECT_EQ(run.exit, 0) << run.err;
    const json j = parsed(run);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["status"]["name"], "EVTCUS_OK");
    EXPECT_EQ(j["accepted"], true);
    EXPECT_EQ(j["schema"]["source"], "option");
    EXPECT_EQ(j["diagnostics"], "");
    EXPECT_TRUE(j["elements"].empty());
    const json &t = j["table"];
    EXPECT_EQ(t["language"], "de");

    xmlDocPtr doc = xmlReadFile(kComplete.string().c_str(), nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    const xmlNode *root = xmlDocGetRootElement(doc);

    // Each section's texts by keyword; the complete example names each keyword once.
    struct Section {
        const char *section, *child, *attribute, *field;
    };
    for (const Section &s :
         {Section{"severities", "severity", "level", "severities"},
          Section{"logLocations", "log", "location", "logLocations"}, Section{"classes", "class", "id", "classes"}}) {
        const auto elements = children(children(root, s.section).at(0), s.child);
        ASSERT_EQ(t[s.field].size(), elements.size()) << s.field;
        for (const xmlNode *e : elements) {
            const auto row = std::find_if(t[s.field].begin(), t[s.field].end(),
                                          [&](const json &r) { return r["keyword"] == attr(e, s.attribute); });
            ASSERT_NE(row, t[s.field].end()) << attr(e, s.attribute);
            EXPECT_EQ((*row)["text"], text(e)) << attr(e, s.attribute);
        }
    }

    const auto events = children(children(root, "events").at(0), "event");
    ASSERT_EQ(t["events"].size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const json &e = t["events"][i];
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(e["class"], attr(events[i], "class"));
        EXPECT_EQ(e["code"], number(attr(events[i], "code")));
        std::vector<std::string> logs;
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
        auto reported = e["logLocations"].get<std::vector<std::string>>();
        std::sort(logs.begin(), logs.end());
        std::sort(reported.begin(), reported.end());
        EXPECT_EQ(reported, logs);
    }
    xmlFreeDoc(doc);
}

// Without --schema the checker resolves the schema as the agent does, and says where.
TEST(EvtcusComplete, DefaultLookupNamesTheResolvedSchema) {
    char expected[qvparse::kPathBufSize];
    qvparse::getSchemaPath(expected);
    const qvtest::TempDir dir;
    fs::copy_file(kSchema, dir.path() / qvparse::kSchemaFileName);
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const Outcome run = evtcus({"check", kComplete.string()});
    fs::current_path(before);
    EXPECT_NE(run.out.find(std::string("schema:   ") + expected + " ("), std::string::npos) << run.out;
    if (std::string(expected) == qvparse::kSchemaFileName) {
        EXPECT_EQ(run.exit, 0) << run.out;
        EXPECT_NE(run.out.find("(no machine setting"), std::string::npos) << run.out;
    }
}

// A zero event ID loads, and the checker points at it as a warning.
TEST(EvtcusWarnings, ZeroEventIdIsShownWithItsLine) {
    const qvtest::TempDir dir;
    const fs::path doc = dir.write("zero.xml", "<eventCustomization>\n<events>\n<event class='battery' code='1'>\n"
                                               "<id>0</id>\n</event>\n</events>\n</eventCustomization>\n");
    const Outcome run = evtcus({"check", doc.string(), "--schema", kSchema.string()});
    EXPECT_EQ(run.exit, 0) << run.out;
    EXPECT_NE(run.out.find("warning:  line 4: <id> in <event class=\"battery\" code=\"1\">"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Error: EventId 0 is invalid"), std::string::npos) << run.out;
}

// ---- the broken examples ---------------------------------------------------------------

struct BrokenCase {
    std::string name;
    fs::path file;
    friend std::ostream &operator<<(std::ostream &out, const BrokenCase &c) { return out << c.name; }
};

std::vector<BrokenCase> brokenExamples() {
    std::vector<BrokenCase> cases;
    for (const auto &entry : fs::directory_iterator(kSource / "examples" / "broken"))
        if (entry.path().extension() == ".xml") {
            std::string name = entry.path().stem().string();
            std::replace(name.begin(), name.end(), '-', '_');
            cases.push_back({name, entry.path()});
        }
    std::sort(cases.begin(), cases.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return cases;
}

// Statuses that come from particular elements, which the checker must point at.
bool fromElements(const std::string &status) { return status != "EVTCUS_ERR_XML" && status != "EVTCUS_ERR_TOO_MANY"; }

class EvtcusBroken : public testing::TestWithParam<BrokenCase> {};

TEST_P(EvtcusBroken, RefusedWithTheExpectedStatusAtItsElement) {
    const std::string content = readFile(GetParam().file);
    const std::string marker = "<!-- expect: ";
    const std::size_t at = content.find(marker);
    ASSERT_NE(at, std::string::npos) << "no expect comment";
    const std::size_t from = at + marker.size();
    const std::string expected = content.substr(from, content.find(' ', from) - from);
    ASSERT_EQ(expected.rfind("EVTCUS_", 0), 0u) << expected;

    const Outcome textRun = evtcus({"check", GetParam().file.string(), "--schema", kSchema.string()});
    EXPECT_EQ(textRun.exit, 1) << textRun.out << textRun.err;
    EXPECT_NE(textRun.out.find("status:   " + expected + " (0x"), std::string::npos) << textRun.out;

    const Outcome jsonRun = evtcus({"check", GetParam().file.string(), "--schema", kSchema.string(), "--json"});
    EXPECT_EQ(jsonRun.exit, 1);
    const json j = parsed(jsonRun);
    EXPECT_EQ(j["status"]["name"], expected);
    EXPECT_EQ(j["accepted"], false);
    EXPECT_FALSE(j.contains("table"));

    if (fromElements(expected)) {
        EXPECT_FALSE(j["elements"].empty()) << jsonRun.out;
    }
    std::vector<std::string> lines;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    for (const json &e : j["elements"]) {
        const auto line = e["line"].get<std::size_t>();
        ASSERT_TRUE(line >= 1 && line <= lines.size()) << e;
        EXPECT_NE(lines[line - 1].find("<" + e["element"].get<std::string>()), std::string::npos)
            << "line " << line << ": " << lines[line - 1];
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, EvtcusBroken, testing::ValuesIn(brokenExamples()), qvtest::CaseName{});

// ---- usage -------------------------------------------------------------------------------

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    std::string message; // part of the one line on stderr
    friend std::ostream &operator<<(std::ostream &out, const UsageCase &c) { return out << c.name; }
};

class EvtcusUsage : public testing::TestWithParam<UsageCase> {};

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
const std::string kMissing = (kSource / "examples" / "no-such-file.xml").string();

INSTANTIATE_TEST_SUITE_P(
    Arguments, EvtcusUsage,
    testing::Values(
        UsageCase{"no_arguments", {}, "subcommand is required"},
        UsageCase{"unknown_command", {"verify", kDoc}, "subcommand is required"},
        UsageCase{"no_document", {"check", "--json"}, "documents is required"},
        UsageCase{"unknown_option", {"check", kDoc, "--jsn"}, "--jsn"},
        UsageCase{"schema_without_file", {"check", kDoc, "--schema"}, "--schema"},
        UsageCase{"schema_twice", {"check", kDoc, "--schema", kRng, "--schema=" + kRng}, "--schema"},
        UsageCase{"document_missing", {"check", kMissing, "--schema", kRng}, "cannot read the document"},
        UsageCase{"document_is_a_folder", {"check", kSource.string(), "--schema", kRng}, "cannot read the document"},
        UsageCase{"schema_missing", {"check", kDoc, "--schema", kMissing}, "cannot read the schema"}),
    qvtest::CaseName{});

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
const std::string kNoFolder = (kSource / "no-such-folder" / "page.html").string();

INSTANTIATE_TEST_SUITE_P(
    Render, EvtcusUsage,
    testing::Values(UsageCase{"render_no_document", {"render", "-o", kNoFolder}, "document is required"},
                    UsageCase{"render_document_missing", {"render", kMissing, "--schema", kRng}, "cannot read the document"},
                    UsageCase{"render_as_json", {"--json", "render", kDoc, "--schema", kRng}, "--json does not apply"},
                    UsageCase{"render_output_unwritable", {"render", kDoc, "--schema", kRng, "-o", kNoFolder},
                              "cannot write the page"}),
    qvtest::CaseName{});

// The page itself is checked in a browser (tests/browser); here only where it goes and the
// exit status, which follows the verdict.
TEST(EvtcusRender, WritesThePageForAcceptedAndRefusedDocuments) {
    const qvtest::TempDir dir;
    const struct {
        std::string document;
        int exit;
        bool incomplete;
    } cases[] = {{kDoc, 0, false}, {kRefused, 1, true}};
    for (const auto &c : cases) {
        const fs::path page = dir.path() / "page.html";
        const Outcome run = evtcus({"render", c.document, "--schema", kRng, "-o", page.string()});
        EXPECT_EQ(run.exit, c.exit) << c.document << run.err;
        EXPECT_EQ(run.out, "");
        const std::string html = readFile(page);
        EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u) << c.document;
        EXPECT_EQ(html.find("id=\"incomplete\"") != std::string::npos, c.incomplete) << c.document;
    }
    const Outcome toStdout = evtcus({"render", kDoc, "--schema", kRng});
    EXPECT_EQ(toStdout.exit, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out.rfind("<!DOCTYPE html>", 0), 0u) << "without -o the page goes to standard output";
}

} // namespace
