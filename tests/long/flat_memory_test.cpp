// 100,000 loads in one process, a success and every refusal in turn, end with the resident
// size they had after the first 100: nothing a load does stays behind. Minutes long, so
// outside the default run (see README).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = QVPARSEXML_SOURCE_DIR;

// Resident bytes, from /proc/self/statm.
long residentBytes() {
    long pages = 0, resident = 0;
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

TEST(FlatMemory, HundredThousandLoadsKeepTheResidentSize) {
    constexpr long kLoads = 100'000;
    constexpr long kWarmUp = 100;
    constexpr long kSlack = 512 * 1024;
    const qvtest::SchemaFolder schema(qvtest::readFile(kSourceDir / "schema/event_TALVO.rng"));
    const qvtest::TempDir dir;
    std::vector<std::string> documents = {(kSourceDir / "examples/complete.xml").string(),
                                          (dir.path() / "missing.xml").string(), dir.path().string()};
    for (const auto &entry : fs::directory_iterator(kSourceDir / "examples/broken"))
        documents.push_back(entry.path().string());
    auto table = qvtest::makeTable();
    long after = -1;
    for (long i = 0; i < kLoads; ++i) {
        qvtest::load(table.get(), documents[static_cast<std::size_t>(i) % documents.size()].c_str());
        if (i + 1 == kWarmUp)
            after = residentBytes();
    }
    const long end = residentBytes();
    ASSERT_GT(after, 0);
    std::printf("resident after %ld loads: %ld kB; after %ld: %ld kB\n", kWarmUp, after / 1024, kLoads, end / 1024);
    EXPECT_LE(end - after, kSlack);
}

} // namespace
