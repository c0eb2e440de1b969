// Loads and validations on many threads at once, and beside an agent thread that uses
// libxml2 for its own documents: every call gives exactly what it gives alone.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/xmlschemas.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = QVPARSEXML_SOURCE_DIR;

// What one document gives when it is loaded alone into a zero-filled table.
struct Expected {
    std::string path;
    std::uint32_t status;
    qvtest::TablePtr table;
};

// The examples, each refusal among them, and a file that does not exist: every path of the
// loader, each with its own text.
std::vector<Expected> loadedAlone() {
    std::vector<std::string> paths = {(kSourceDir / "examples/complete.xml").string(),
                                      (kSourceDir / "examples/no-such-document.xml").string()};
    for (const auto &entry : fs::directory_iterator(kSourceDir / "examples/broken"))
        paths.push_back(entry.path().string());
    std::vector<Expected> expected;
    for (const std::string &path : paths) {
        auto table = qvtest::makeTable();
        const std::uint32_t status = loadEvtCus(table.get(), path.c_str());
        expected.push_back({path, status, std::move(table)});
    }
    return expected;
}

// The first difference a thread saw; the others are counted.
class Mismatches {
  public:
    void note(const std::string &what) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (count_++ == 0)
            first_ = what;
    }
    int count() const { return count_; }
    const std::string &first() const { return first_; }

  private:
    std::mutex mutex_;
    int count_ = 0;
    std::string first_;
};

void loadRepeatedly(const std::vector<Expected> &expected, std::size_t start, int loads, Mismatches &mismatches) {
    auto table = qvtest::makeTable();
    for (int i = 0; i < loads; ++i) {
        const Expected &e = expected[(start + static_cast<std::size_t>(i)) % expected.size()];
        std::memset(table.get(), 0, sizeof(EvtCusTable));
        const std::uint32_t status = loadEvtCus(table.get(), e.path.c_str());
        if (status != e.status || std::memcmp(table.get(), e.table.get(), sizeof(EvtCusTable)) != 0)
            mismatches.note(e.path + ": status " + std::to_string(status) + ", errMsg \"" + table->errMsg + "\"");
    }
}

class Threads : public testing::Test {
  protected:
    qvtest::SchemaFolder schema_{qvtest::readFile(kSourceDir / "schema/event_TALVO.rng")};
};

TEST_F(Threads, EightThreadsOfAThousandLoadsOfDifferentDocuments) {
    const std::vector<Expected> expected = loadedAlone();
    ASSERT_EQ(expected[0].status, EVTCUS_OK) << expected[0].table->errMsg;
    constexpr int kThreads = 8;
    constexpr int kLoads = 1000;
    Mismatches mismatches;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(loadRepeatedly, std::cref(expected), static_cast<std::size_t>(t) * 5, kLoads,
                             std::ref(mismatches));
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(mismatches.count(), 0) << mismatches.first();
}

// validateRelaxNG as the agent calls it, with its own text buffer, on many threads.
TEST_F(Threads, ValidationsAtOnceEachGiveTheirOwnText) {
    const std::string schema = (schema_.dir().path() / "event_TALVO.rng").string();
    const std::string invalid = "<eventCustomization><events><event class='battery'/></events></eventCustomization>";
    const auto validateOnce = [&](char (&text)[1024]) {
        xmlDocPtr doc = xmlReadMemory(invalid.data(), static_cast<int>(invalid.size()), "doc.xml", nullptr, 0);
        std::memset(text, 0, sizeof text);
        const std::uint32_t status = validateRelaxNG(schema.c_str(), text, doc);
        xmlFreeDoc(doc);
        return status;
    };
    char alone[1024];
    ASSERT_EQ(validateOnce(alone), EVTCUS_ERR_INVALID);
    ASSERT_STRNE(alone, "");
    Mismatches mismatches;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            char text[1024];
            for (int i = 0; i < 200; ++i)
                if (validateOnce(text) != EVTCUS_ERR_INVALID || std::strcmp(text, alone) != 0)
                    mismatches.note(text);
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(mismatches.count(), 0) << mismatches.first();
}

const char kAgentRelaxNG[] = R"(<element name="order" xmlns="http://relaxng.org/ns/structure/1.0"
    datatypeLibrary="http://www.w3.org/2001/XMLSchema-datatypes">
  <attribute name="qty"><data type="positiveInteger"/></attribute><text/>
</element>)";
const char kAgentXsd[] = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="order"><xs:complexType><xs:simpleContent><xs:extension base="xs:string">
    <xs:attribute name="qty" type="xs:positiveInteger" use="required"/>
  </xs:extension></xs:simpleContent></xs:complexType></xs:element>
</xs:schema>)";

// The agent's own work: its files and in-memory documents parsed, validated with its kept
// RelaxNG and XML Schema objects, each result checked.
class Agent {
  public:
    explicit Agent(const qvtest::TempDir &dir) : file_((dir.write("order.xml", "<order qty='2'>ink</order>")).string()) {
        xmlRelaxNGParserCtxtPtr rng = xmlRelaxNGNewMemParserCtxt(kAgentRelaxNG, sizeof kAgentRelaxNG - 1);
        relaxng_ = xmlRelaxNGParse(rng);
        xmlRelaxNGFreeParserCtxt(rng);
        xmlSchemaParserCtxtPtr xsd = xmlSchemaNewMemParserCtxt(kAgentXsd, sizeof kAgentXsd - 1);
        xsd_ = xmlSchemaParse(xsd);
        xmlSchemaFreeParserCtxt(xsd);
    }
    ~Agent() {
        xmlRelaxNGFree(relaxng_);
        xmlSchemaFree(xsd_);
    }
    bool ready() const { return relaxng_ && xsd_; }

    // One round; false when anything came out other than it should.
    bool work() {
        static const char invalid[] = "<order qty='0'>ink</order>";
        xmlDocPtr fromFile = xmlReadFile(file_.c_str(), nullptr, XML_PARSE_NONET);
        xmlDocPtr fromMemory = xmlReadMemory(invalid, sizeof invalid - 1, "mem.xml", nullptr, XML_PARSE_NONET);
        const bool ok = fromFile && fromMemory && relaxNG(fromFile) == 0 && relaxNG(fromMemory) > 0 &&
                        xsd(fromFile) == 0 && xsd(fromMemory) > 0;
        xmlFreeDoc(fromFile);
        xmlFreeDoc(fromMemory);
        return ok;
    }

  private:
    int relaxNG(xmlDocPtr doc) {
        xmlRelaxNGValidCtxtPtr ctxt = xmlRelaxNGNewValidCtxt(relaxng_);
        xmlRelaxNGSetValidStructuredErrors(ctxt, [](void *, xmlErrorPtr) {}, nullptr);
        const int result = xmlRelaxNGValidateDoc(ctxt, doc);
        xmlRelaxNGFreeValidCtxt(ctxt);
        return result;
    }
    int xsd(xmlDocPtr doc) {
        xmlSchemaValidCtxtPtr ctxt = xmlSchemaNewValidCtxt(xsd_);
        xmlSchemaSetValidStructuredErrors(ctxt, [](void *, xmlErrorPtr) {}, nullptr);
        const int result = xmlSchemaValidateDoc(ctxt, doc);
        xmlSchemaFreeValidCtxt(ctxt);
        return result;
    }

    std::string file_;
    xmlRelaxNGPtr relaxng_ = nullptr;
    xmlSchemaPtr xsd_ = nullptr;
};

TEST_F(Threads, LoadsBesideAnAgentThreadUsingLibxml2ForItself) {
    const std::vector<Expected> expected = loadedAlone();
    const qvtest::TempDir dir;
    Agent agent(dir);
    ASSERT_TRUE(agent.ready());
    std::atomic<bool> loading{true};
    int rounds = 0, failedRounds = 0;
    std::thread agentThread([&] {
        xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
        while (loading.load() || rounds == 0) {
            failedRounds += !agent.work();
            ++rounds;
        }
    });
    Mismatches mismatches;
    std::vector<std::thread> loaders;
    for (int t = 0; t < 4; ++t)
        loaders.emplace_back(loadRepeatedly, std::cref(expected), static_cast<std::size_t>(t) * 3, 250,
                             std::ref(mismatches));
    for (std::thread &t : loaders)
        t.join();
    loading = false;
    agentThread.join();
    EXPECT_EQ(mismatches.count(), 0) << mismatches.first();
    EXPECT_EQ(failedRounds, 0) << "of " << rounds << " rounds of the agent's own work";
}

} // namespace
