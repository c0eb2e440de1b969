// One compiled schema shared by many threads, each load validating against it: every load
// gives what it gives reading the schema file itself; and the checker's ordered worker pool.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "run/jobs.h"
#include "load/options.h"
#include "support/fixtures.h"
#include "validate/schema.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = QVPARSEXML_SOURCE_DIR;
const std::string kSchema = (kSourceDir / "schema/event_TALVO.rng").string();

constexpr int kThreads = 8;
constexpr int kLoadsPerThread = 60;

struct Expected {
    std::string path;
    std::uint32_t status;
    qvtest::TablePtr table;
};

// Every example, accepted and refused, loaded alone with the schema read from its file.
std::vector<Expected> loadedReadingTheFile() {
    std::vector<std::string> paths = {(kSourceDir / "examples/complete.xml").string()};
    // The directory gives its entries in no set order, which does not matter: each entry carries
    // its own path, status and table, and nothing refers to one by its position.
    for (const auto &entry : fs::directory_iterator(kSourceDir / "examples/broken"))
        paths.push_back(entry.path().string());
    std::vector<Expected> expected;
    for (const std::string &path : paths) {
        auto table = qvtest::makeTable();
        const std::uint32_t status = qvtest::loadWithSchema(table.get(), path, kSchema.c_str());
        expected.push_back({path, status, std::move(table)});
    }
    return expected;
}

// The schema is passed as a plain pointer and stays owned by the caller, so it must outlive every
// load that uses it.
std::uint32_t loadWithCompiled(EvtCusTable *table, const std::string &path, xmlRelaxNGPtr schema) {
    qvparse::LoadOptions options;
    options.compiledSchema = schema;
    return qvparse::loadEvtCusWith(table, path.c_str(), options);
}

// The first mismatch seen, with how many there were.
struct Mismatches {
    // Held for each update of count and first, as several threads may report at once.
    std::mutex mutex;
    int count = 0;
    std::string first;
    void note(const std::string &what) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (count++ == 0)
            first = what;
    }
};

TEST(SharedSchema, EveryThreadGetsWhatReadingTheFileGives) {
    const std::vector<Expected> expected = loadedReadingTheFile();
    qvparse::Diag messages;
    const qvparse::OwnedRelaxNG schema = qvparse::compileSchemaFile(kSchema.c_str(), messages);
    // Checked before any thread starts: an early return with a joinable thread in the vector would
    // end the program.
    ASSERT_TRUE(schema) << messages.view();
    Mismatches mismatches;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            auto table = qvtest::makeTable();
            for (int i = 0; i < kLoadsPerThread; ++i) {
                // Each thread starts one document further on, so different documents load against
                // the one schema at the same time: thread 3 begins at index 3, thread 4 at index
                // 4, wrapping at the end. The list holds at least the complete example, so the
                // remainder is never taken by zero.
                const Expected &e = expected[static_cast<std::size_t>(t + i) % expected.size()];
                // The thread reuses its table and the comparison covers every byte of it, so
                // nothing may carry over from the document before.
                std::memset(table.get(), 0, sizeof(EvtCusTable));
                const std::uint32_t status = loadWithCompiled(table.get(), e.path, schema.get());
                if (status != e.status || std::memcmp(table.get(), e.table.get(), sizeof(EvtCusTable)) != 0)
                    mismatches.note(e.path + ": status " + std::to_string(status) + ", errMsg \"" + table->errMsg +
                                    "\"");
            }
        });
    // After the joins no thread can still use the schema or the expected tables, and the
    // mismatches can be read without the lock.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(mismatches.count, 0) << mismatches.first;
}

struct PoolCase {
    const char *name;
    std::size_t count;
    unsigned jobs;
    friend void PrintTo(const PoolCase &c, std::ostream *out) { *out << c.count << " items, " << c.jobs << " jobs"; }
};

class OrderedPoolCases : public testing::TestWithParam<PoolCase> {};

// Items take unequal times, so that they are produced out of order.
TEST_P(OrderedPoolCases, ConsumesEveryItemOnceInOrder) {
    const PoolCase c = GetParam();
    // Counters start at zero and are atomic because workers may raise them while the consumer
    // reads.
    std::vector<std::atomic<int>> produced(c.count);
    std::vector<std::size_t> consumed;
    evtcus::forEachInOrder(
        c.count, c.jobs,
        [&](std::size_t i) {
            // With 50 items, item 0 sleeps 50 microseconds (50 % 7 = 1), item 1 not at all (49 % 7
            // = 0) and item 2 300 (48 % 7 = 6), so with several jobs a later item can overtake an
            // earlier one.
            std::this_thread::sleep_for(std::chrono::microseconds((c.count - i) % 7 * 50));
            ++produced[i];
        },
        [&](std::size_t i) {
            EXPECT_EQ(produced[i], 1) << "item " << i << " consumed before it was produced";
            consumed.push_back(i);
        });
    // Stops the test here on a wrong size, since the loop below indexes consumed up to count.
    ASSERT_EQ(consumed.size(), c.count);
    for (std::size_t i = 0; i < c.count; ++i) {
        EXPECT_EQ(consumed[i], i);
        // Checked again after the pool has returned, to catch an item produced a second time after
        // its turn.
        EXPECT_EQ(produced[i], 1) << "item " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, OrderedPoolCases,
                         testing::Values(PoolCase{"none", 0, 4}, PoolCase{"one_item_many_jobs", 1, 8},
                                         PoolCase{"one_job", 50, 1}, PoolCase{"two_jobs", 50, 2},
                                         PoolCase{"more_jobs_than_items", 5, 16},
                                         PoolCase{"many_items_past_the_window", 300, 3}),
                         qvtest::CaseName{});

TEST(OrderedPool, RethrowsAFailureAtItsItemsTurn) {
    constexpr std::size_t kFailing = 17;
    for (const unsigned jobs : {1u, 4u}) {
        std::vector<std::size_t> consumed;
        EXPECT_THROW(evtcus::forEachInOrder(
                         40, jobs,
                         [](std::size_t i) {
                             if (i == kFailing)
                                 throw std::runtime_error("item failed");
                         },
                         [&](std::size_t i) { consumed.push_back(i); }),
                     std::runtime_error);
        // Items 0 to 16 come before the failing one, which makes 17 consumed; items past it may
        // have been produced by other workers but must not be consumed.
        EXPECT_EQ(consumed.size(), kFailing) << jobs << " jobs";
    }
}

} // namespace
