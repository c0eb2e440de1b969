// Loads and validations on many threads at once, and beside an agent thread that uses
// libxml2 for its own documents: every call gives exactly what it gives alone.
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/agent_schemas.h"
#include "support/fixtures.h"
#include "xml/owned.h"

namespace {

namespace fs = std::filesystem;

// Takes a baseline of results on one thread, then repeats the same calls on several threads and
// counts the results that differ from it. Loads are compared by status and by the bytes of the
// whole table, validations by status and message text. The workers only read the baseline and
// report into a Mismatches, which the main thread reads after joining them. The fixture's
// SchemaFolder is in place before the threads start and outlives them, so load keeps choosing the
// same schema throughout.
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
    // The complete document has to stay first: a test asserts that expected[0] loaded, and the
    // folder iteration below has no fixed order.
    std::vector<std::string> paths = {(kSourceDir / "examples/complete.xml").string(),
                                      (kSourceDir / "examples/no-such-document.xml").string()};
    for (const auto &entry : fs::directory_iterator(kSourceDir / "examples/broken"))
        paths.push_back(entry.path().string());
    std::vector<Expected> expected;
    for (const std::string &path : paths) {
        auto table = qvtest::makeTable();
        const std::uint32_t status = qvtest::load(table.get(), path.c_str());
        expected.push_back({path, status, std::move(table)});
    }
    return expected;
}

// The first difference a thread saw; the others are counted.
class Mismatches {
  public:
    // Worker threads call this at the same time, so the lock covers both the count and the text.
    // The getters take no lock and must wait until the workers are joined.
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
        // Different starts make the threads load different documents at the same moment. With 12
        // entries, for example, a start of 35 begins at 35 % 12 = 11 and the next load wraps to 0.
        const Expected &e = expected[(start + static_cast<std::size_t>(i)) % expected.size()];
        // The baseline began from zeros and a load leaves some bytes alone, so leftovers of the
        // previous document would show up as a mismatch.
        std::memset(table.get(), 0, sizeof(EvtCusTable));
        const std::uint32_t status = qvtest::load(table.get(), e.path.c_str());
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
    // Without this check a setup in which even the complete document fails would still pass, as
    // the threads would all repeat the same failure.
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
    // Taking the array by reference keeps its size in the type, so sizeof text is 1024 and not the
    // size of a pointer.
    const auto validateOnce = [&](char (&text)[1024]) {
        const qvparse::OwnedDoc doc(
            xmlReadMemory(invalid.data(), static_cast<int>(invalid.size()), "doc.xml", nullptr, 0));
        std::memset(text, 0, sizeof text);
        return validateRelaxNG(schema.c_str(), text, doc.get());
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

// The agent's own work: its files and in-memory documents parsed, validated with its kept
// RelaxNG and XML Schema objects, each result checked.
bool agentRound(const qvtest::AgentSchemas &kept, const std::string &file) {
    const qvparse::OwnedDoc fromFile(xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET));
    const qvparse::OwnedDoc fromMemory(qvtest::parseAgentDocument(qvtest::kInvalidOrder));
    // Zero means valid and a positive number invalid, so a negative result fails the round for
    // either document. A null document stops the chain before it reaches a validator.
    return fromFile && fromMemory && kept.relaxNG(fromFile.get()) == 0 && kept.relaxNG(fromMemory.get()) > 0 &&
           kept.xsd(fromFile.get()) == 0 && kept.xsd(fromMemory.get()) > 0;
}

TEST_F(Threads, LoadsBesideAnAgentThreadUsingLibxml2ForItself) {
    const std::vector<Expected> expected = loadedAlone();
    const qvtest::TempDir dir;
    const std::string file = dir.write("order.xml", qvtest::kValidOrder).string();
    const qvtest::AgentSchemas kept;
    ASSERT_TRUE(kept.ready());
    std::atomic<bool> loading{true};
    int rounds = 0, failedRounds = 0;
    std::thread agentThread([&] {
        // libxml2 keeps this handler per thread, so it is set inside the agent thread; it swallows
        // the messages about the deliberately invalid order.
        xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
        // The second condition guarantees one round even if the loaders finish before this thread
        // gets going; otherwise zero failed rounds could mean that none ran.
        while (loading.load() || rounds == 0) {
            failedRounds += !agentRound(kept, file);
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
    // Must come before the join, or the agent thread would loop forever. Its plain counters may be
    // read once it has been joined.
    loading = false;
    agentThread.join();
    EXPECT_EQ(mismatches.count(), 0) << mismatches.first();
    EXPECT_EQ(failedRounds, 0) << "of " << rounds << " rounds of the agent's own work";
}

} // namespace
