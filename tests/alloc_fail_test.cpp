// Fails libxml2's Nth allocation during a full load, for every N the load makes: each run
// must end with a known status, leak nothing and write only supplied fields.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/guard.h"

namespace {

namespace fs = std::filesystem;

// libxml2's allocator, replaced in main before libxml2 does anything: plain malloc and
// free with a countdown, and a count of the blocks that are out.
struct Allocations {
    long made = 0;   // allocations asked for since the last reset
    long failAt = 0; // the allocation that fails; 0: none
    long live = 0;   // blocks handed out and not yet freed
} allocations;

bool refuse() { return ++allocations.made == allocations.failAt; }

void *countingMalloc(std::size_t size) {
    if (refuse())
        return nullptr;
    void *p = std::malloc(size);
    allocations.live += p != nullptr;
    return p;
}

void *countingRealloc(void *block, std::size_t size) {
    if (refuse())
        return nullptr;
    void *p = std::realloc(block, size);
    allocations.live += (block == nullptr && p != nullptr) - (block != nullptr && size == 0 && p == nullptr);
    return p;
}

char *countingStrdup(const char *text) {
    if (refuse())
        return nullptr;
    char *p = strdup(text);
    allocations.live += p != nullptr;
    return p;
}

void countingFree(void *block) {
    allocations.live -= block != nullptr;
    std::free(block);
}

const fs::path kSourceDir = QVPARSEXML_SOURCE_DIR;

// The allocations at which libxml2 2.9.14 itself mishandles the failure, crashing or
// leaking in its own code whatever its caller does; later releases fixed these failure
// paths. All lie in RelaxNG schema compilation and validation. Each number counts the
// allocations of one load of fixtures/alloc/complete.xml against fixtures/alloc/
// event_TALVO.rng, copies kept fixed so that the numbers keep naming the same calls;
// the test prints the number of any new fault, and a debug build of libxml2 from
// Debian's sources (same allocations) names its function.
struct Libxml2Fault {
    const char *function;
    const char *what;
    std::vector<long> allocations;
};
const Libxml2Fault kLibxml2Faults[] = {
    {"xmlRelaxNGNewDefine",
     "crashes: sets the table size before allocating the table; the next define is stored through a null "
     "table",
        {3903}},
    {"xmlRelaxNGFreeDefine",
     "crashes: frees a half-built define of the schema and follows a dangling pointer",
        {3953, 4002, 4101, 4422}},
    {"xmlRegFreeRegexp",
     "crashes: freeing the schema parser, frees an unset pointer of a pattern whose compilation failed "
     "(only with the C library's allocator; AddressSanitizer's hides it)",
        {5063}},
    {"xmlHashCreate",
     "leaks: xmlSchemaInitTypes ignores the failed type table; the built-in types are never freed",
        {5363, 5364}},
    {"xmlSchemaInitTypes",
     "crashes: uses a built-in type that it failed to allocate",
        {5365, 5516, 5522, 5528}},
    {"xmlSchemaAddParticle",
     "leaks: xmlSchemaInitTypes gives up half-way without marking itself initialised; what it built is "
     "never freed",
        {5368, 5370}},
    {"xmlSchemaInitTypes",
     "leaks: gives up half-way without marking itself initialised; what it built is never freed",
        {5369, 5371, 5372}},
    {"xmlHashAddEntry3",
     "leaks: xmlSchemaInitBasicType ignores a failed insertion; the type is lost and never freed, and the "
     "load goes on",
        {5383, 5417, 5421, 5425, 5429, 5436, 5449, 5453, 5460, 5470, 5474, 5484, 5488, 5492, 5496, 5509, 5513,
         5519, 5525, 5531}},
    {"xmlFAParseAtom",
     "crashes: compiling a pattern, stores a character into an atom it failed to allocate",
        {5536, 5537, 5547, 5548, 6370, 6441, 6517, 6589, 6674, 6767, 6837, 6922, 7011, 7090, 7178, 7242, 7327,
         7397, 7482}},
    {"xmlRegNewParserCtxt",
     "leaks: compiling a pattern, drops the half-built automaton",
        {5881, 5893, 5905, 5943, 5955, 5995, 6007, 6046, 6058, 6070, 6095, 6122, 6148, 6233}},
    {"xmlRegNewState",
     "leaks: compiling a pattern, drops the half-built automaton",
        {5882, 5894, 5906, 5944, 5956, 5996, 6008, 6047, 6059, 6071, 6096, 6123, 6149, 6234, 6374, 6379, 6384,
         6390, 6396, 6403, 6407, 6408, 6445, 6453, 6457, 6458, 6475, 6483, 6497, 6521, 6526, 6531, 6537, 6543,
         6550, 6554, 6555, 6593, 6601, 6605, 6606, 6623, 6631, 6645, 6678, 6683, 6688, 6694, 6700, 6707, 6711,
         6712, 6771, 6776, 6781, 6787, 6793, 6800, 6804, 6805, 6841, 6849, 6853, 6854, 6871, 6879, 6893, 6926,
         6931, 6936, 6942, 6948, 6955, 6959, 6960, 7015, 7020, 7025, 7031, 7037, 7044, 7048, 7049, 7094, 7099,
         7104, 7110, 7116, 7123, 7127, 7128, 7182, 7187, 7192, 7198, 7204, 7211, 7215, 7216, 7246, 7254, 7258,
         7259, 7276, 7284, 7298, 7331, 7336, 7341, 7347, 7353, 7360, 7364, 7365, 7401, 7409, 7413, 7414, 7431,
         7439, 7453, 7486, 7491, 7496, 7502, 7508, 7515, 7519, 7520}},
    {"xmlRegStatePush",
     "leaks: compiling a pattern, drops the state it could not push",
        {5883, 5895, 5907, 5945, 5957, 5993, 5997, 6009, 6048, 6060, 6072, 6097, 6120, 6124, 6150, 6184, 6235,
         6372, 6391, 6409, 6443, 6459, 6484, 6519, 6538, 6556, 6591, 6607, 6632, 6676, 6695, 6713, 6769, 6788,
         6806, 6839, 6855, 6880, 6924, 6943, 6961, 7013, 7032, 7050, 7092, 7111, 7129, 7180, 7199, 7217, 7244,
         7260, 7285, 7329, 7348, 7366, 7399, 7415, 7440, 7484, 7503, 7521}},
    {"xmlRelaxNGValidateState",
     "crashes: validating, uses a state list it failed to allocate",
        {6283, 6286, 6294, 6352, 6361}},
    {"xmlRelaxNGNewStates",
     "leaks: validating, drops the states gathered so far",
        {6359, 6360}},
    {"xmlRegAtomPush",
     "leaks: compiling a pattern, drops the atom it could not push",
        {6375, 6397, 6446, 6485, 6506, 6522, 6544, 6594, 6633, 6654, 6679, 6701, 6772, 6794, 6842, 6881, 6902,
         6927, 6949, 7016, 7038, 7095, 7117, 7183, 7205, 7247, 7286, 7307, 7332, 7354, 7402, 7441, 7462, 7487, 7509}},
};

// The allocations a normal load made when the table above was recorded. Another count
// means another libxml2 build (a security update, say): the numbers no longer name the
// same calls, so the sweep is skipped with a note until the table is made again, rather
// than failing on faults that are libxml2's own.
constexpr long kRecordedAllocations = 7703;

bool isLibxml2Fault(long n) {
    for (const Libxml2Fault &f : kLibxml2Faults)
        if (std::find(f.allocations.begin(), f.allocations.end(), n) != f.allocations.end())
            return true;
    return false;
}

struct LoadRun {
    std::uint32_t status;
    long leaked;
    qvtest::TablePtr table;
};

LoadRun loadFailingAt(long n, const fs::path &document) {
    LoadRun run{0, 0, qvtest::makeTable()};
    qvtest::fillGuard(run.table.get());
    const long liveBefore = allocations.live;
    allocations.made = 0;
    allocations.failAt = n;
    run.status = qvtest::load(run.table.get(), document);
    allocations.failAt = 0;
    run.leaked = allocations.live - liveBefore;
    return run;
}

// Shards of the sweep, so that CTest runs them side by side: shard k takes every N with
// N % kShards == k.
constexpr long kShards = 8;

struct Shard {
    std::string name;
    long index;
    friend std::ostream &operator<<(std::ostream &out, const Shard &s) { return out << s.name; }
};

std::vector<Shard> shards() {
    std::vector<Shard> all;
    for (long k = 0; k < kShards; ++k)
        all.push_back({"shard" + std::to_string(k), k});
    return all;
}

class AllocationFailure : public testing::TestWithParam<Shard> {};

TEST_P(AllocationFailure, EveryFailedAllocationEndsCleanly) {
    qvtest::SchemaFolder schema(qvtest::readFile(qvtest::fixture("alloc/event_TALVO.rng")));
    const fs::path document = qvtest::fixture("alloc/complete.xml");

    const LoadRun normal = loadFailingAt(0, document);
    ASSERT_EQ(normal.status, EVTCUS_OK) << normal.table->errMsg;
    ASSERT_EQ(normal.leaked, 0);
    const long total = allocations.made;
    ASSERT_GT(total, 100);
    if (total != kRecordedAllocations)
        GTEST_SKIP() << "a normal load made " << total << " allocations, not the " << kRecordedAllocations
                     << " the libxml2 fault table was recorded for: rebuild the table for this libxml2";

    long failures = 0, succeeded = 0;
    for (long n = GetParam().index == 0 ? kShards : GetParam().index; n <= total; n += kShards) {
        if (isLibxml2Fault(n))
            continue;
        const LoadRun run = loadFailingAt(n, document);
        const std::string stray = qvtest::strayWrites(*run.table, document);
        xmlCleanupParser(); // the check parsed the document too
        // A load that still succeeds must have read everything: libxml2 reports most
        // failures it recovers from, and the loader then refuses the load.
        const bool whole = run.status != EVTCUS_OK ||
                           std::memcmp(run.table.get(), normal.table.get(), sizeof(EvtCusTable)) == 0;
        const bool ok = qvtest::isKnownStatus(run.status) && run.leaked == 0 && stray.empty() && whole;
        EXPECT_TRUE(ok) << "allocation " << n << " of " << total << " failed: status 0x" << std::hex << run.status
                        << std::dec << ", " << run.leaked << " blocks leaked"
                        << (whole ? "" : ", success with a table that differs from the normal load") << "\n"
                        << stray;
        if (!ok && ++failures >= 10)
            break;
        succeeded += run.status == EVTCUS_OK;
    }
    std::printf("%ld allocations in a load; %ld runs with a failed allocation still succeeded\n", total, succeeded);
}

INSTANTIATE_TEST_SUITE_P(Sweep, AllocationFailure, testing::ValuesIn(shards()), qvtest::CaseName{});

} // namespace

// libxml2 seeds its hash tables from time(); with a fixed clock every load makes the
// same allocations in the same order, so an allocation's number names the same call in
// every run. The executable's definition takes the place of the C library's.
extern "C" std::time_t time(std::time_t *out) {
    constexpr std::time_t kFixed = 1700000000;
    if (out)
        *out = kFixed;
    return kFixed;
}

int main(int argc, char **argv) {
    // Before any other libxml2 call: the allocator is process-wide and must not change
    // between libxml2's initialisation and its clean-up.
    if (xmlMemSetup(countingFree, countingMalloc, countingRealloc, countingStrdup) != 0)
        return 2;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
