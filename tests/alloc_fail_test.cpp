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
    // The two below lie between reading the schema file and compiling it, where the library
    // hands the RelaxNG parser the document it read with the network refused; named by that
    // place in the sequence (no other call allocates there).
    {"xmlCopyDoc",
     "leaks: copying the schema document for xmlRelaxNGNewDocParserCtxt, drops the nodes copied so far",
        {2764, 2770, 2774, 2782, 2786, 2790, 2796, 2798, 2804, 2806, 2812, 2814, 2820, 2822, 2828, 2830, 2832, 2834,
         2836, 2838, 2840, 2842, 2850, 2858, 2860, 2862, 2864, 2866, 2868, 2870, 2878, 2886, 2890, 2898, 2906, 2912,
         2914, 2916, 2918, 2920, 2922, 2924, 2926, 2928, 2936, 2944, 2948, 2956, 2964, 2970, 2972, 2974, 2976, 2978,
         2980, 2982, 2984, 2986, 2994, 3002, 3006, 3014, 3022, 3028, 3030, 3032, 3034, 3036, 3038, 3040, 3042, 3044,
         3046, 3048, 3056, 3064, 3068, 3074, 3076, 3078, 3080, 3082, 3090, 3098, 3106, 3112, 3114, 3116, 3124, 3130,
         3132, 3134, 3138, 3142, 3150, 3152, 3160, 3162, 3170, 3172, 3180, 3182, 3194, 3196, 3208, 3210, 3222, 3224,
         3226, 3228, 3230, 3232, 3234, 3236, 3244, 3248, 3256, 3264, 3272, 3280, 3288, 3296, 3304, 3312, 3314, 3322,
         3330, 3338, 3346, 3354, 3362, 3370, 3378, 3380, 3388, 3396, 3404, 3412, 3420, 3428, 3436, 3444, 3446, 3454,
         3462, 3470, 3478, 3486, 3494, 3502, 3510, 3512, 3520, 3528, 3536, 3544, 3552, 3560, 3568, 3576, 3578, 3586,
         3594, 3602, 3610, 3618, 3626, 3634, 3642, 3644, 3652, 3660, 3668, 3676, 3684, 3692, 3700, 3708, 3710, 3718,
         3726, 3734, 3742, 3750, 3758, 3766, 3774, 3776, 3784, 3792, 3800, 3808, 3816, 3824, 3832, 3840, 3842, 3850,
         3858, 3866, 3874, 3882, 3890, 3898, 3906, 3908, 3916, 3924, 3932, 3940, 3948, 3956, 3964, 3972, 3974, 3982,
         3990, 3998, 4006, 4014, 4022, 4030, 4038, 4040, 4048, 4056, 4064, 4072, 4080, 4088, 4096, 4104, 4106, 4114,
         4122, 4130, 4138, 4146, 4154, 4162, 4170, 4172, 4180, 4188, 4196, 4204, 4212, 4220, 4228, 4236, 4238, 4246,
         4254, 4262, 4270, 4278, 4286, 4294, 4302, 4304, 4312, 4320, 4328, 4336, 4344, 4352, 4360, 4368, 4370, 4378,
         4386, 4394, 4402, 4410, 4418, 4426, 4434, 4436, 4444, 4452, 4460, 4468, 4476, 4484, 4492, 4500, 4502, 4510,
         4518, 4526, 4534, 4542, 4550, 4558, 4566, 4568, 4576, 4584, 4592, 4600, 4608, 4616, 4624, 4632, 4634, 4642,
         4650, 4658, 4666, 4674, 4682, 4690, 4698, 4700, 4708, 4716, 4724, 4732, 4740, 4748, 4756, 4764, 4766, 4774,
         4782, 4790, 4798, 4806, 4814, 4822, 4830, 4832, 4840, 4848, 4856, 4864, 4872, 4880, 4888, 4896, 4898, 4906,
         4914, 4922, 4930, 4938, 4946, 4954, 4962, 4964, 4972, 4980, 4988, 4996, 5004, 5012, 5020, 5028, 5030, 5038,
         5046, 5054, 5062, 5070, 5078, 5086, 5094, 5096, 5104, 5112, 5120, 5128, 5136, 5144, 5152, 5160, 5162, 5170,
         5178, 5186, 5194, 5202, 5210, 5218, 5226, 5228, 5236, 5244, 5252, 5260, 5268, 5276, 5284, 5292, 5294, 5302,
         5310, 5318, 5326, 5334, 5342, 5350, 5352, 5358, 5364, 5372, 5374, 5376, 5378, 5380, 5382, 5384, 5392, 5398,
         5404, 5412, 5414, 5416, 5418, 5420, 5422, 5430, 5434, 5442, 5444, 5452, 5454, 5462, 5464, 5472, 5474, 5482,
         5484, 5492, 5494, 5502, 5504, 5512, 5514, 5516, 5518, 5526, 5530, 5538, 5540, 5548, 5550, 5558, 5560, 5568,
         5570, 5578, 5580, 5582, 5584, 5592, 5596, 5604, 5606, 5614, 5616, 5624, 5626, 5634, 5636, 5644, 5646, 5654,
         5656, 5664, 5666, 5674, 5676, 5684, 5686, 5694, 5696, 5704, 5706, 5714, 5716, 5724, 5726, 5734, 5736, 5744,
         5746, 5754, 5756, 5764, 5766, 5774, 5776, 5784, 5786, 5794, 5796, 5804, 5806, 5814, 5816, 5824, 5826, 5834,
         5836, 5844, 5846, 5854, 5856, 5864, 5866, 5874, 5876, 5884, 5886, 5894, 5896, 5904, 5906, 5914, 5916, 5924,
         5926, 5934, 5936, 5944, 5946}},
    {"xmlRelaxNGNewDocParserCtxt",
     "leaks: drops its copy of the schema document when the parser context cannot be allocated",
        {5948}},
    {"xmlRelaxNGNewDefine",
     "crashes: sets the table size before allocating the table; the next define is stored through a null "
     "table",
        {7417}},
    {"xmlRelaxNGFreeDefine",
     "crashes: frees a half-built define of the schema and follows a dangling pointer",
        {7466, 7514, 7610, 7931}},
    {"xmlRegFreeRegexp",
     "crashes: freeing the schema parser, frees an unset pointer of a pattern whose compilation failed "
     "(only with the C library's allocator; AddressSanitizer's hides it)",
        {8572}},
    {"xmlFAParseAtom",
     "crashes: compiling a pattern, stores a character into an atom it failed to allocate",
        {8874, 8875, 8885, 8886, 9707, 9778, 9854, 9926, 10011, 10104, 10174, 10259, 10348, 10427, 10515, 10579, 10664,
         10734, 10819}},
    {"xmlRegNewParserCtxt",
     "leaks: compiling a pattern, drops the half-built automaton",
        {9218, 9230, 9242, 9280, 9292, 9332, 9344, 9383, 9395, 9407, 9432, 9459, 9485, 9570}},
    {"xmlRegNewState",
     "leaks: compiling a pattern, drops the half-built automaton",
        {9219, 9231, 9243, 9281, 9293, 9333, 9345, 9384, 9396, 9408, 9433, 9460, 9486, 9571, 9711, 9716, 9721, 9727,
         9733, 9740, 9744, 9745, 9782, 9790, 9794, 9795, 9812, 9820, 9834, 9858, 9863, 9868, 9874, 9880, 9887, 9891,
         9892, 9930, 9938, 9942, 9943, 9960, 9968, 9982, 10015, 10020, 10025, 10031, 10037, 10044, 10048, 10049, 10108,
         10113, 10118, 10124, 10130, 10137, 10141, 10142, 10178, 10186, 10190, 10191, 10208, 10216, 10230, 10263, 10268,
         10273, 10279, 10285, 10292, 10296, 10297, 10352, 10357, 10362, 10368, 10374, 10381, 10385, 10386, 10431, 10436,
         10441, 10447, 10453, 10460, 10464, 10465, 10519, 10524, 10529, 10535, 10541, 10548, 10552, 10553, 10583, 10591,
         10595, 10596, 10613, 10621, 10635, 10668, 10673, 10678, 10684, 10690, 10697, 10701, 10702, 10738, 10746, 10750,
         10751, 10768, 10776, 10790, 10823, 10828, 10833, 10839, 10845, 10852, 10856, 10857}},
    {"xmlRegStatePush",
     "leaks: compiling a pattern, drops the state it could not push",
        {9220, 9232, 9244, 9282, 9294, 9330, 9334, 9346, 9385, 9397, 9409, 9434, 9457, 9461, 9487, 9521, 9572, 9709,
         9728, 9746, 9780, 9796, 9821, 9856, 9875, 9893, 9928, 9944, 9969, 10013, 10032, 10050, 10106, 10125, 10143,
         10176, 10192, 10217, 10261, 10280, 10298, 10350, 10369, 10387, 10429, 10448, 10466, 10517, 10536, 10554, 10581,
         10597, 10622, 10666, 10685, 10703, 10736, 10752, 10777, 10821, 10840, 10858}},
    {"xmlRelaxNGValidateState",
     "crashes: validating, uses a state list it failed to allocate",
        {9620, 9623, 9631, 9689, 9698}},
    {"xmlRelaxNGNewStates",
     "leaks: validating, drops the states gathered so far",
        {9696, 9697}},
    {"xmlRegAtomPush",
     "leaks: compiling a pattern, drops the atom it could not push",
        {9712, 9734, 9783, 9822, 9843, 9859, 9881, 9931, 9970, 9991, 10016, 10038, 10109, 10131, 10179, 10218, 10239,
         10264, 10286, 10353, 10375, 10432, 10454, 10520, 10542, 10584, 10623, 10644, 10669, 10691, 10739, 10778, 10799,
         10824, 10846}},
};

// The allocations a normal load made when the table above was recorded. Another count
// means another libxml2 build (a security update, say): the numbers no longer name the
// same calls, so the sweep is skipped with a note until the table is made again, rather
// than failing on faults that are libxml2's own.
constexpr long kRecordedAllocations = 11041;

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
