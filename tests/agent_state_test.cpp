// What the agent set in libxml2 on the loading thread steers no load and survives every
// load: its parser defaults (per thread and for new threads) and its last-error record.
#include <gtest/gtest.h>

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr char kMarker[] = "MARKER-OF-A-FILE-NEVER-READ";

std::string referenceSchema() {
    return qvtest::readFile(fs::path(QVPARSEXML_SOURCE_DIR) / "schema" / "event_TALVO.rng");
}

// Documents whose outcome a parser default would change: whitespace before a comment
// (dropped without keepBlanks), an external parameter entity and an external subset (read
// with entity substitution, DTD loading or validity checking), internal entities, a text
// and attribute a pedantic parser warns about.
class Documents {
  public:
    Documents() {
        dir_.write("pe.txt", std::string("<!ENTITY s \"") + kMarker + "\">");
        dir_.write("ext.dtd", std::string("<!ENTITY s \"") + kMarker +
                                  "\"><!ATTLIST event class CDATA \"battery\">");
        add("<eventCustomization><events><event class='battery' code='1'><name>  <!-- c --></name>"
            "</event></events></eventCustomization>");
        add("<!DOCTYPE eventCustomization [<!ENTITY % p SYSTEM \"pe.txt\"> %p;]>"
            "<eventCustomization><language>&s;</language></eventCustomization>");
        add("<!DOCTYPE eventCustomization SYSTEM \"ext.dtd\"><eventCustomization><events>"
            "<event code='2'><name>N</name></event></events><language>&s;</language></eventCustomization>");
        add("<!DOCTYPE eventCustomization [<!ENTITY ven \"Vendor\">]><eventCustomization><severities>"
            "<severity level='major'>Fan &ven; 2</severity></severities></eventCustomization>");
        add("<?xml version='1.0' encoding='UTF-8'?><eventCustomization><language>e n</language>"
            "<classes><class id=\"controller\">C</class></classes></eventCustomization>");
    }
    const std::vector<fs::path> &paths() const { return paths_; }

  private:
    void add(const std::string &text) {
        paths_.push_back(dir_.write("doc" + std::to_string(paths_.size()) + ".xml", text));
    }
    qvtest::TempDir dir_;
    std::vector<fs::path> paths_;
};

// Status and every table byte of each document's load.
std::vector<std::string> outcomes(const Documents &documents) {
    std::vector<std::string> all;
    for (const fs::path &path : documents.paths()) {
        auto table = qvtest::makeTable(0x5A);
        const std::uint32_t status = qvtest::load(table.get(), path);
        all.push_back(std::to_string(status) + ":" +
                      std::string(reinterpret_cast<const char *>(table.get()), sizeof(EvtCusTable)));
    }
    return all;
}

bool anyHolds(const std::vector<std::string> &all, const char *text) {
    for (const std::string &o : all)
        if (o.find(text) != std::string::npos)
            return true;
    return false;
}

// One default: how to set it (giving back the value it had) and the value an agent sets.
struct Default {
    const char *name;
    int (*set)(int);
    int agentValue;
    friend std::ostream &operator<<(std::ostream &out, const Default &d) { return out << d.name; }
};

int setLoadExtDtd(int v) { return std::exchange(xmlLoadExtDtdDefaultValue, v); }
int setValidity(int v) { return std::exchange(xmlDoValidityCheckingDefaultValue, v); }
int setWarnings(int v) { return std::exchange(xmlGetWarningsDefaultValue, v); }
int setDebugEntities(int v) { return std::exchange(xmlParserDebugEntities, v); }

constexpr int kLoadExtDtd = XML_DETECT_IDS | XML_COMPLETE_ATTRS;

const Default kThreadDefaults[] = {
    {"keep_blanks", xmlKeepBlanksDefault, 0},
    {"substitute_entities", xmlSubstituteEntitiesDefault, 1},
    {"load_external_dtd", setLoadExtDtd, kLoadExtDtd},
    {"validity_checking", setValidity, 1},
    {"pedantic", xmlPedanticParserDefault, 1},
    {"line_numbers", xmlLineNumbersDefault, 0},
    {"warnings", setWarnings, 0},
    {"debug_entities", setDebugEntities, 1},
};

// The values new threads start from.
const Default kNewThreadDefaults[] = {
    {"keep_blanks", xmlThrDefKeepBlanksDefaultValue, 0},
    {"substitute_entities", xmlThrDefSubstituteEntitiesDefaultValue, 1},
    {"load_external_dtd", xmlThrDefLoadExtDtdDefaultValue, kLoadExtDtd},
    {"validity_checking", xmlThrDefDoValidityCheckingDefaultValue, 1},
    {"pedantic", xmlThrDefPedanticParserDefaultValue, 1},
    {"line_numbers", xmlThrDefLineNumbersDefaultValue, 0},
    {"warnings", xmlThrDefGetWarningsDefaultValue, 0},
    {"debug_entities", xmlThrDefParserDebugEntities, 1},
};

class ParserDefaults : public testing::Test {
  protected:
    const qvtest::SchemaFolder schema_{referenceSchema()};
    const Documents documents_;
    const std::vector<std::string> plain_ = outcomes(documents_);
};

TEST_F(ParserDefaults, PlainLoadsReadNothingOutside) {
    ASSERT_FALSE(anyHolds(plain_, kMarker));
    ASSERT_TRUE(anyHolds(plain_, "Fan Vendor 2"));
}

// Each default set on the loading thread, then all of them at once: the same status and
// table bytes as without them, nothing read from the files the documents name, and the
// thread's defaults as the agent left them.
TEST_F(ParserDefaults, OfTheLoadingThreadChangeNothing) {
    auto check = [&](const std::string &what) {
        const std::vector<std::string> seen = outcomes(documents_);
        EXPECT_FALSE(anyHolds(seen, kMarker)) << what;
        for (std::size_t i = 0; i < plain_.size(); ++i)
            EXPECT_TRUE(seen[i] == plain_[i]) << what << ": document " << i << " loads otherwise";
    };
    for (const Default &d : kThreadDefaults) {
        const int old = d.set(d.agentValue);
        check(d.name);
        EXPECT_EQ(d.set(old), d.agentValue) << d.name << " was not put back";
    }
    std::vector<int> olds;
    for (const Default &d : kThreadDefaults)
        olds.push_back(d.set(d.agentValue));
    check("all at once");
    for (std::size_t i = 0; i < olds.size(); ++i)
        kThreadDefaults[i].set(olds[i]);
}

// A thread the agent starts after setting the defaults for new threads loads as any other.
TEST_F(ParserDefaults, ForNewThreadsChangeNothing) {
    std::vector<int> olds;
    for (const Default &d : kNewThreadDefaults)
        olds.push_back(d.set(d.agentValue));
    std::vector<std::string> seen;
    int keepBlanksThere = -1;
    std::thread loader([&] {
        keepBlanksThere = xmlKeepBlanksDefaultValue;
        seen = outcomes(documents_);
    });
    loader.join();
    for (std::size_t i = 0; i < olds.size(); ++i)
        kNewThreadDefaults[i].set(olds[i]);
    ASSERT_EQ(keepBlanksThere, 0) << "the new thread did not start from the agent's defaults";
    EXPECT_FALSE(anyHolds(seen, kMarker));
    ASSERT_EQ(seen.size(), plain_.size());
    for (std::size_t i = 0; i < plain_.size(); ++i)
        EXPECT_TRUE(seen[i] == plain_[i]) << "document " << i << " loads otherwise";
}

// An agent that refuses every external load (hardening against external entities) loads
// as any other: neither the document nor the schema file goes through its loader.
xmlParserInputPtr refuseEveryLoad(const char *, const char *, xmlParserCtxtPtr) { return nullptr; }

TEST_F(ParserDefaults, TheAgentsEntityLoaderIsNotAsked) {
    const xmlExternalEntityLoader agents = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(refuseEveryLoad);
    const std::vector<std::string> seen = outcomes(documents_);
    xmlSetExternalEntityLoader(agents);
    for (std::size_t i = 0; i < plain_.size(); ++i)
        EXPECT_TRUE(seen[i] == plain_[i]) << "document " << i << " loads otherwise";
}

// ---- the agent's last-error record --------------------------------------------------------

struct Call {
    const char *name;
    std::uint32_t (*run)();
    friend std::ostream &operator<<(std::ostream &out, const Call &c) { return out << c.name; }
};

std::uint32_t acceptedLoad() {
    auto table = qvtest::makeTable();
    return qvtest::loadBody(table.get(), "<language>en</language>");
}
std::uint32_t brokenDocument() {
    auto table = qvtest::makeTable();
    return qvtest::loadText(table.get(), "<eventCustomization><language>");
}
std::uint32_t invalidDocument() {
    auto table = qvtest::makeTable();
    return qvtest::loadBody(table.get(), "<unknown/>");
}
std::uint32_t validation() {
    xmlDocPtr doc = xmlReadMemory("<unknown/>", 10, "agent.xml", nullptr, XML_PARSE_NONET);
    char text[1024] = "";
    const std::uint32_t status = validateRelaxNG("missing-schema.rng", text, doc);
    xmlFreeDoc(doc);
    return status;
}

const Call kCalls[] = {{"accepted_load", acceptedLoad},
                       {"refused_load", brokenDocument},
                       {"invalid_load", invalidDocument},
                       {"validation_without_schema", validation}};

class LastError : public testing::TestWithParam<Call> {
  protected:
    const qvtest::SchemaFolder schema_{referenceSchema()};
};

void quiet(void *, xmlErrorPtr) {}

// The agent's own failure, recorded before the call, is its thread's last error after it:
// the same code, message and place.
TEST_P(LastError, OfTheAgentIsKept) {
    xmlSetStructuredErrorFunc(nullptr, quiet);
    xmlFreeDoc(xmlReadMemory("<agent>", 7, "agent-own.xml", nullptr, XML_PARSE_NONET));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    const xmlError *before = xmlGetLastError();
    ASSERT_NE(before, nullptr);
    const int code = before->code;
    const std::string message = before->message;
    const std::string file = before->file;
    const int line = before->line;

    GetParam().run();

    const xmlError *after = xmlGetLastError();
    ASSERT_EQ(after, before);
    EXPECT_EQ(after->code, code);
    EXPECT_EQ(after->message, message);
    EXPECT_EQ(after->file, file);
    EXPECT_EQ(after->line, line);
    xmlResetLastError();
}

// An agent thread without a last error has none after any call either.
TEST_P(LastError, NoneStaysNone) {
    xmlResetLastError();
    GetParam().run();
    EXPECT_EQ(xmlGetLastError(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Calls, LastError, testing::ValuesIn(kCalls), qvtest::CaseName{});

} // namespace
