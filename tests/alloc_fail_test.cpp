// Fails libxml2's Nth allocation during a full load, for every N the load makes: each run
// must end with a known status, leak nothing and write only supplied fields.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>

#include <sys/wait.h>
#include <unistd.h>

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
#include "xml/init.h"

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
// event_TALVO.rng, after libxml2's once-only set-up (made in main, as the library makes
// it once), copies kept fixed so that the numbers keep naming the same calls;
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
        {3879}},
    {"xmlRelaxNGFreeDefine",
     "crashes: frees a half-built define of the schema and follows a dangling pointer",
        {3928, 3976, 4072, 4393}},
    {"xmlRegFreeRegexp",
     "crashes: freeing the schema parser, frees an unset pointer of a pattern whose compilation failed "
     "(only with the C library's allocator; AddressSanitizer's hides it)",
        {5034}},
    {"xmlFAParseAtom",
     "crashes: compiling a pattern, stores a character into an atom it failed to allocate",
        {5336, 5337, 5347, 5348, 6169, 6240, 6316, 6388, 6473, 6566, 6636, 6721, 6810, 6889, 6977, 7041, 7126, 7196,
         7281}},
    {"xmlRegNewParserCtxt",
     "leaks: compiling a pattern, drops the half-built automaton",
        {5680, 5692, 5704, 5742, 5754, 5794, 5806, 5845, 5857, 5869, 5894, 5921, 5947, 6032}},
    {"xmlRegNewState",
     "leaks: compiling a pattern, drops the half-built automaton",
        {5681, 5693, 5705, 5743, 5755, 5795, 5807, 5846, 5858, 5870, 5895, 5922, 5948, 6033, 6173, 6178, 6183, 6189,
         6195, 6202, 6206, 6207, 6244, 6252, 6256, 6257, 6274, 6282, 6296, 6320, 6325, 6330, 6336, 6342, 6349, 6353,
         6354, 6392, 6400, 6404, 6405, 6422, 6430, 6444, 6477, 6482, 6487, 6493, 6499, 6506, 6510, 6511, 6570, 6575,
         6580, 6586, 6592, 6599, 6603, 6604, 6640, 6648, 6652, 6653, 6670, 6678, 6692, 6725, 6730, 6735, 6741, 6747,
         6754, 6758, 6759, 6814, 6819, 6824, 6830, 6836, 6843, 6847, 6848, 6893, 6898, 6903, 6909, 6915, 6922, 6926,
         6927, 6981, 6986, 6991, 6997, 7003, 7010, 7014, 7015, 7045, 7053, 7057, 7058, 7075, 7083, 7097, 7130, 7135,
         7140, 7146, 7152, 7159, 7163, 7164, 7200, 7208, 7212, 7213, 7230, 7238, 7252, 7285, 7290, 7295, 7301, 7307,
         7314, 7318, 7319}},
    {"xmlRegStatePush",
     "leaks: compiling a pattern, drops the state it could not push",
        {5682, 5694, 5706, 5744, 5756, 5792, 5796, 5808, 5847, 5859, 5871, 5896, 5919, 5923, 5949, 5983, 6034, 6171,
         6190, 6208, 6242, 6258, 6283, 6318, 6337, 6355, 6390, 6406, 6431, 6475, 6494, 6512, 6568, 6587, 6605, 6638,
         6654, 6679, 6723, 6742, 6760, 6812, 6831, 6849, 6891, 6910, 6928, 6979, 6998, 7016, 7043, 7059, 7084, 7128,
         7147, 7165, 7198, 7214, 7239, 7283, 7302, 7320}},
    {"xmlRelaxNGValidateState",
     "crashes: validating, uses a state list it failed to allocate",
        {6082, 6085, 6093, 6151, 6160}},
    {"xmlRelaxNGNewStates",
     "leaks: validating, drops the states gathered so far",
        {6158, 6159}},
    {"xmlRegAtomPush",
     "leaks: compiling a pattern, drops the atom it could not push",
        {6174, 6196, 6245, 6284, 6305, 6321, 6343, 6393, 6432, 6453, 6478, 6500, 6571, 6593, 6641, 6680, 6701, 6726,
         6748, 6815, 6837, 6894, 6916, 6982, 7004, 7046, 7085, 7106, 7131, 7153, 7201, 7240, 7261, 7286, 7308}},
};

// The allocations a normal load made when the table above was recorded. Another count
// means another libxml2 build (a security update, say): the numbers no longer name the
// same calls, so the sweep is skipped with a note until the table is made again, rather
// than failing on faults that are libxml2's own.
constexpr long kRecordedAllocations = 7503;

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
    run.status = loadEvtCus(run.table.get(), document.string().c_str());
    allocations.failAt = 0;
    // The thread's last libxml2 error keeps copies of its texts until the next error or
    // reset: libxml2's record, not a block the load lost.
    xmlResetLastError();
    run.leaked = allocations.live - liveBefore;
    return run;
}

struct Verdict {
    bool succeeded = false; // the load returned EVTCUS_OK all the same
    std::string problem;    // empty when the run ended cleanly
};

// What one load failing at allocation n did wrong, if anything.
Verdict judge(long n, const fs::path &document, const EvtCusTable &normal) {
    const LoadRun run = loadFailingAt(n, document);
    const std::string stray = qvtest::strayWrites(*run.table, document);
    // A load that still succeeds must have read everything: libxml2 reports most failures
    // it recovers from, and the loader then refuses the load.
    const bool whole = run.status != EVTCUS_OK || std::memcmp(run.table.get(), &normal, sizeof(EvtCusTable)) == 0;
    Verdict verdict{run.status == EVTCUS_OK, ""};
    if (qvtest::isKnownStatus(run.status) && run.leaked == 0 && stray.empty() && whole)
        return verdict;
    std::ostringstream out;
    out << "status 0x" << std::hex << run.status << std::dec << ", " << run.leaked << " blocks leaked"
        << (whole ? "" : ", success with a table that differs from the normal load") << "\n"
        << stray;
    verdict.problem = out.str();
    return verdict;
}

// libxml2 is set up once and never torn down, and a failed allocation can change what it
// keeps between calls (and so the allocations of later loads): each failing load runs in a
// child of its own, from the state a normal load leaves, so that every number names the
// same call. The child's verdict comes back through a pipe; a crash is a verdict too.
Verdict failInChild(long n, const fs::path &document, const EvtCusTable &normal) {
    int fds[2];
    if (pipe(fds) != 0)
        return {false, "pipe failed"};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Verdict verdict = judge(n, document, normal);
        const std::string message = (verdict.succeeded ? "1" : "0") + verdict.problem;
        const ssize_t written = write(fds[1], message.data(), message.size());
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(got));
    close(fds[0]);
    int wstatus = 0;
    if (pid < 0 || waitpid(pid, &wstatus, 0) != pid)
        return {false, "fork failed"};
    if (WIFSIGNALED(wstatus))
        return {false, "the load crashed with signal " + std::to_string(WTERMSIG(wstatus))};
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0 || message.empty())
        return {false, "the child ended without a verdict"};
    return {message[0] == '1', message.substr(1)};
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
        const Verdict verdict = failInChild(n, document, *normal.table);
        EXPECT_EQ(verdict.problem, "") << "allocation " << n << " of " << total << " failed";
        if (!verdict.problem.empty() && ++failures >= 10)
            break;
        succeeded += verdict.succeeded;
    }
    std::printf("%ld allocations in a load; %ld runs with a failed allocation still succeeded\n", total, succeeded);
}

INSTANTIATE_TEST_SUITE_P(Sweep, AllocationFailure, testing::ValuesIn(shards()), qvtest::CaseName{});

// An agent's structured error handler is preferred by libxml2 over any generic one: were it
// left in place during a load, the out-of-memory reports would reach the agent and a parse
// that silently lost a node would pass. Every failed allocation of the parse must still be
// caught, with the agent's handler installed around the load.
TEST(AllocationFailureUnderAgentsHandler, EveryFailedAllocationOfTheParseIsCaught) {
    qvtest::SchemaFolder schema(qvtest::readFile(qvtest::fixture("alloc/event_TALVO.rng")));
    const fs::path document = qvtest::fixture("alloc/complete.xml");
    const LoadRun normal = loadFailingAt(0, document);
    ASSERT_EQ(normal.status, EVTCUS_OK) << normal.table->errMsg;

    // The allocations of parsing the document alone: the first ones of a load.
    allocations.made = 0;
    xmlFreeDoc(xmlReadFile(document.string().c_str(), nullptr, XML_PARSE_NONET));
    const long parse = allocations.made;
    ASSERT_GT(parse, 50);

    xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
    long failures = 0;
    for (long n = 1; n <= parse; ++n) {
        const Verdict verdict = failInChild(n, document, *normal.table);
        EXPECT_EQ(verdict.problem, "") << "allocation " << n << " of the parse's " << parse << " failed";
        if (!verdict.problem.empty() && ++failures >= 10)
            break;
    }
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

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
    // libxml2's process-wide set-up is made once and kept, as the library keeps it: made
    // here, it is no part of any load's allocations.
    qvparse::prepareLibxml2();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
