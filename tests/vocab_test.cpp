// The keyword tables and their lookups, also through the built shared library
// from several threads at once.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "qvparseXML.h"
#include "support/fixtures.h"
#include "vocab/keyword_slips.h"
#include "vocab/tables.h"
#include "vocab/vocab.h"

namespace {

using qvparse::evtClassTable;
using qvparse::evtSeverityTable;

// The class table as documented, transcribed: the built table must hold exactly these rows.
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 35> kExpectedClasses = {{
    {"backend_controller", 20}, {"battery", 1},        {"bbu", 2},
    {"blower", 26},             {"clearbay", 34},      {"controller", 4},
    {"cooling_device", 5},      {"ddf", 10},           {"disk_array", 19},
    {"frontend_controller", 7}, {"fw_update", 31},     {"initialization", 8},
    {"logical_drive", 9},       {"lun_copy", 35},      {"media_patrol", 11},
    {"oce", 21},                {"os", 36},            {"pdm", 27},
    {"physical_disk", 13},      {"power_management", 39}, {"psu", 14},
    {"raid_migration", 12},     {"raidlevel_migration", 22}, {"rebuild", 15},
    {"redundancy_check", 3},    {"resource", 25},      {"schedule", 38},
    {"sep", 6},                 {"smart", 16},         {"sparecheck", 29},
    {"stripelevel_migration", 23}, {"subsystem", 17},  {"sync", 18},
    {"temperature", 30},        {"ups", 33},
}};

// The sizes are compared with an ASSERT because the loop uses one index for both tables. Rows are
// matched by position, so their order is checked as well as their content: "raid_migration" stands
// before "raidlevel_migration" because "_" sorts before "l".
TEST(ClassTable, HoldsExactlyTheAgentsRows) {
    ASSERT_EQ(evtClassTable.size(), kExpectedClasses.size());
    for (std::size_t i = 0; i < kExpectedClasses.size(); ++i) {
        EXPECT_EQ(evtClassTable[i].name, kExpectedClasses[i].first) << "row " << i;
        EXPECT_EQ(evtClassTable[i].id, kExpectedClasses[i].second) << "row " << i;
    }
}

// Going from name to id and back works for every row only while no two rows share an id, so a
// duplicate fails here. The start value 0xBEEF is no row's id, which shows that the lookup really
// wrote its result.
TEST(ClassLookup, EveryRowRoundTripsByNameAndById) {
    for (const auto &row : evtClassTable) {
        std::uint16_t id = 0xBEEF;
        EXPECT_EQ(qvparse::getEvtClassId(row.name, &id), EVTCUS_OK) << row.name;
        EXPECT_EQ(id, row.id) << row.name;
        EXPECT_STREQ(qvparse::getEvtClassName(row.id), row.name) << row.id;
    }
}

// No row has the id 0, so a 0 in id cannot be mistaken for a class. The status is checked
// separately.
struct ClassIdCase {
    const char *name;
    const char *key;
    std::uint16_t id;
    std::uint32_t status;
    friend std::ostream &operator<<(std::ostream &out, const ClassIdCase &c) { return out << c.name; }
};

class ClassIdByName : public testing::TestWithParam<ClassIdCase> {};

TEST_P(ClassIdByName, WritesIdAndStatus) {
    const ClassIdCase &c = GetParam();
    std::uint16_t id = 0xBEEF; // a miss must still write 0
    EXPECT_EQ(qvparse::getEvtClassId(c.key, &id), c.status);
    EXPECT_EQ(id, c.id);
}

// The misses are placed around the table: before its first row, after its last, and between rows.
// "raid" begins two rows but equals none, so a comparison that stopped at the end of the key would
// wrongly find one.
INSTANTIATE_TEST_SUITE_P(
    Vocab, ClassIdByName,
    testing::Values(ClassIdCase{"first_row", "backend_controller", 20, EVTCUS_OK},
                    ClassIdCase{"last_row", "ups", 33, EVTCUS_OK},
                    // Sorts before the first row: high must not wrap below position 0.
                    ClassIdCase{"before_first_row", "aaa", 0, EVTCUS_ERR_NULL_ARG},
                    ClassIdCase{"empty_sorts_first", "", 0, EVTCUS_ERR_NULL_ARG},
                    ClassIdCase{"after_last_row", "zzz", 0, EVTCUS_ERR_NULL_ARG},
                    ClassIdCase{"high_byte_after_last_row", "\xff", 0, EVTCUS_ERR_NULL_ARG},
                    ClassIdCase{"prefix_of_rows", "raid", 0, EVTCUS_ERR_NULL_ARG},
                    ClassIdCase{"raid_migration", "raid_migration", 12, EVTCUS_OK},
                    ClassIdCase{"raidlevel_migration", "raidlevel_migration", 22, EVTCUS_OK},
                    ClassIdCase{"case_sensitive", "Battery", 0, EVTCUS_ERR_NULL_ARG},
                    ClassIdCase{"no_text", nullptr, 0, EVTCUS_ERR_NULL_ARG}),
    qvtest::CaseName{});

// 24 is a gap among the ids in use and 39 is the highest of them, so a lookup that assumed ids
// without gaps, or as many ids as rows, would fail on these two.
TEST(ClassLookup, NameOfAnIdWithoutRowIsUnknownClass) {
    EXPECT_STREQ(qvparse::getEvtClassName(24), "unknown class");
    EXPECT_STREQ(qvparse::getEvtClassName(39), "power_management");
    // Every other id: either its row's name or "unknown class".
    for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
        // The expected name comes from a plain walk over the transcribed table, independent of the
        // lookup under test. data() can be used as a C string because each view there covers a
        // whole literal.
        const char *expected = "unknown class";
        for (const auto &row : kExpectedClasses)
            if (row.second == id)
                expected = row.first.data();
        // An ASSERT stops at the first wrong id instead of reporting up to 65536 of them. The
        // counter has 32 bits so that it can pass 0xFFFF and end the loop; a 16-bit one would wrap
        // to 0.
        ASSERT_STREQ(qvparse::getEvtClassName(static_cast<std::uint16_t>(id)), expected) << id;
    }
}

// The severity conversions, checked the same way for the linked code and the built library.
using SeverityIdFn = void (*)(const char *, std::uint8_t *);
using SeverityStrFn = const char *(*)(std::uint8_t);

struct SeverityNameCase {
    const char *key;
    std::uint8_t number;
};

// The list is built on the first call. The language lets one thread do that while others wait, and
// afterwards it is only read, so the threads of the shared library test can use it together.
const std::vector<SeverityNameCase> &severityNameCases() {
    static const std::vector<SeverityNameCase> cases = {
        {"unknown", 0}, {"other", 1},    {"info", 2},  {"warning", 3}, {"minor", 4},
        {"major", 5},   {"critical", 6}, {"fatal", 7}, {"Critical", 0}, {"", 0},
        {"severe", 0},  {"aaa", 0},      {"zzz", 0},   {nullptr, 0},
    };
    return cases;
}

// The position in the array is the severity number, so the order must not change. Numbers from 8
// up share the name of 0: 5 gives "major", 8 and 255 give "unknown".
const char *expectedSeverityName(unsigned number) {
    static constexpr std::array<const char *, 8> kNames = {"unknown", "other", "info",  "warning",
                                                           "minor",   "major", "critical", "fatal"};
    return number < kNames.size() ? kNames[number] : "unknown";
}

// Every wrong answer over the name cases and every value 0 to 255, one per line; empty when
// all are right.
std::string severityMismatches(SeverityIdFn toId, SeverityStrFn toName) {
    // Mistakes are gathered as text instead of being asserted here, so the same check serves both
    // sets of functions and can run on several threads, with the caller comparing the result
    // afterwards.
    std::string wrong;
    for (const auto &c : severityNameCases()) {
        // Exactly one byte written: the neighbours keep their fill.
        std::array<std::uint8_t, 3> bytes = {0x11, 0xAA, 0x22};
        // The middle byte starts as 0xAA, so the names that must give 0, the null one among them,
        // pass only if the function wrote that 0.
        toId(c.key, &bytes[1]);
        if (bytes[0] != 0x11 || bytes[1] != c.number || bytes[2] != 0x22)
            wrong += std::string("id of ") + (c.key ? c.key : "(no text)") + ": " + std::to_string(bytes[1]) + "\n";
    }
    for (unsigned v = 0; v <= 255; ++v) {
        const char *name = toName(static_cast<std::uint8_t>(v));
        // The null test comes first because strcmp must not be given a null pointer. A null answer
        // is reported as a mismatch and does not end the run.
        if (name == nullptr || std::strcmp(name, expectedSeverityName(v)) != 0)
            wrong += "name of " + std::to_string(v) + ": " + (name ? name : "(null)") + "\n";
    }
    return wrong;
}

TEST(SeverityLookup, BothDirectionsLinked) {
    EXPECT_EQ(severityMismatches(getEvtInternalSeverityId, getEvtInternalStrSeverity), "");
    std::uint8_t n = 0xAA;
    getEvtInternalSeverityId("critical", &n);
    EXPECT_EQ(n, 6);
    // n still holds 6 from the call before, so the 0 expected next proves that a null name
    // overwrites the old value.
    getEvtInternalSeverityId(nullptr, &n);
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(getEvtInternalStrSeverity(3), "warning");
    EXPECT_STREQ(getEvtInternalStrSeverity(0), "unknown");
    EXPECT_STREQ(getEvtInternalStrSeverity(8), "unknown");
    EXPECT_STREQ(getEvtInternalStrSeverity(255), "unknown");
}

// The built shared library, loaded as the agent would load it.
class SharedLibrary {
  public:
    // A failed load does not throw; it leaves handle_ null. Ask loaded() before symbol().
    explicit SharedLibrary(const char *path) {
#if defined(_WIN32)
        handle_ = LoadLibraryA(path);
#else
        // RTLD_NOW resolves the library's undefined functions during the load, so a missing one
        // makes the load fail here and not at some later call. RTLD_LOCAL keeps its exports from
        // serving libraries loaded afterwards.
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
    }
    // Once the library is released, function pointers taken from symbol() may point at unmapped
    // code, so the object must outlive every use of them.
    ~SharedLibrary() {
        if (!handle_)
            return;
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
        dlclose(handle_);
#endif
    }
    // The object owns the handle: a copy would release it a second time.
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;
    bool loaded() const { return handle_ != nullptr; }
    // Fn is taken on trust: nothing compares it with the function's real signature, so the caller
    // must name the right type. A name the library does not export gives null.
    template <class Fn>
    Fn symbol(const char *name) const {
#if defined(_WIN32)
        return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
#else
        return reinterpret_cast<Fn>(dlsym(handle_, name));
#endif
    }

  private:
    void *handle_ = nullptr;
};

TEST(SeverityLookup, ExportsOfTheBuiltLibraryFromManyThreads) {
    SharedLibrary lib(QVPARSEXML_SHARED_LIBRARY);
    ASSERT_TRUE(lib.loaded()) << QVPARSEXML_SHARED_LIBRARY;
    const auto toId = lib.symbol<SeverityIdFn>("getEvtInternalSeverityId");
    const auto toName = lib.symbol<SeverityStrFn>("getEvtInternalStrSeverity");
    // Both pointers must be known to exist before any thread calls through them.
    ASSERT_NE(toId, nullptr);
    ASSERT_NE(toName, nullptr);
    // The library's own code, not the copy linked into this test.
    EXPECT_NE(reinterpret_cast<void *>(toId), reinterpret_cast<void *>(&getEvtInternalSeverityId));
    EXPECT_NE(reinterpret_cast<void *>(toName), reinterpret_cast<void *>(&getEvtInternalStrSeverity));

    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    // The count must equal the number of threads started. With fewer arrivals, the threads would
    // wait at the latch for ever.
    std::latch start(kThreads);
    // The vector has its full size before the first thread starts, so it never moves its elements.
    // Each thread writes to its own string, and no lock is needed.
    std::vector<std::string> wrong(kThreads); // one slot per thread
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait(); // all threads call in at once
            // A thread stops after its first round with a mistake, which keeps that round's text
            // from being overwritten by a later one.
            for (int r = 0; r < kRounds && wrong[t].empty(); ++r)
                wrong[t] = severityMismatches(toId, toName);
        });
    // Joining comes before the results are read, so all writes to wrong are finished and visible.
    // It is also required because destroying a std::thread that was not joined ends the program.
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[t], "") << "thread " << t;
}

struct LocationCase {
    const char *name;
    const char *key;
    std::uint8_t after; // kUntouched when nothing may be written
    friend std::ostream &operator<<(std::ostream &out, const LocationCase &c) { return out << c.name; }
};
// This value differs from every id the table expects, so a byte that still holds it was not
// written.
constexpr std::uint8_t kUntouched = 0xA5;

class LogLocationByName : public testing::TestWithParam<LocationCase> {};

TEST_P(LogLocationByName, WritesOnlyOnAMatch) {
    const LocationCase &c = GetParam();
    std::uint8_t id = kUntouched;
    // The status is EVTCUS_OK for unknown and null names too, unlike getEvtClassId. The untouched
    // byte is the one sign of a miss.
    EXPECT_EQ(qvparse::getEvtLogLocationId(c.key, &id), EVTCUS_OK);
    EXPECT_EQ(id, c.after);
}

// "ddf" is a name in two vocabularies: 2 as a log location here, 10 in the class table. The case
// would fail if the lookup searched the wrong table.
INSTANTIATE_TEST_SUITE_P(Vocab, LogLocationByName,
                         testing::Values(LocationCase{"buzzer", "buzzer", 3}, LocationCase{"ram", "ram", 1},
                                         LocationCase{"ddf_also_a_class", "ddf", 2},
                                         LocationCase{"nvram", "nvram", 4}, LocationCase{"popup", "popup", 5},
                                         LocationCase{"unknown_fan", "fan", kUntouched},
                                         LocationCase{"case_sensitive", "RAM", kUntouched},
                                         LocationCase{"empty", "", kUntouched},
                                         LocationCase{"no_text", nullptr, kUntouched}),
                         qvtest::CaseName{});

} // namespace

namespace {

using qvparse::KeywordSlip;
using qvparse::Vocabulary;

struct AdviceCase {
    const char *name;
    Vocabulary vocabulary;
    std::string value;
    KeywordSlip slip;
    std::vector<std::string> keywords; // best first
    friend std::ostream &operator<<(std::ostream &out, const AdviceCase &c) { return out << c.name; }
};

class KeywordAdvice : public testing::TestWithParam<AdviceCase> {};

// What a value most likely meant, by the most certain rule that applies; a number with no
// keyword and a translated word get none.
TEST_P(KeywordAdvice, ByTheMostCertainRule) {
    const auto advice = qvparse::keywordAdvice(GetParam().vocabulary, GetParam().value);
    EXPECT_EQ(advice.slip, GetParam().slip);
    std::vector<std::string> keywords;
    // Unused places in advice.keywords are empty and are skipped, so a case lists just the real
    // suggestions. Their order is kept, and the comparison below checks it.
    for (const std::string_view k : advice.keywords)
        if (!k.empty())
            keywords.emplace_back(k);
    EXPECT_EQ(keywords, GetParam().keywords);
}

// When two rules could apply, the case pins which one is reported: a hidden character together
// with a wrong capital counts as Invisible, not Case. Numbers go through the keyword's id, so
// "0x5" leads to "major" and "13" to "physical_disk", while "99" is still a Number but has no
// suggestion. "popup; NVRAM" yields both keywords in the order written.
INSTANTIATE_TEST_SUITE_P(
    Slips, KeywordAdvice,
    testing::Values(
        AdviceCase{"case", Vocabulary::Severity, "MAJOR", KeywordSlip::Case, {"major"}},
        AdviceCase{"zero_width_space_and_case", Vocabulary::Class, "Bat\xE2\x80\x8Btery", KeywordSlip::Invisible,
                   {"battery"}},
        AdviceCase{"number", Vocabulary::Class, "13", KeywordSlip::Number, {"physical_disk"}},
        AdviceCase{"number_in_hexadecimal", Vocabulary::Severity, "0x5", KeywordSlip::Number, {"major"}},
        AdviceCase{"number_no_keyword_has", Vocabulary::Class, "99", KeywordSlip::Number, {}},
        AdviceCase{"several", Vocabulary::LogLocation, "popup; NVRAM", KeywordSlip::Several, {"popup", "nvram"}},
        AdviceCase{"scoped_name", Vocabulary::Class, "EvtClass::ups", KeywordSlip::LastPart, {"ups"}},
        AdviceCase{"translated", Vocabulary::Severity, "\xCE\xBA\xCF\x81\xCE\xAF\xCF\x83\xCE\xB9\xCE\xBC\xCE\xBF",
                   KeywordSlip::Translated, {}},
        AdviceCase{"misspelt", Vocabulary::Class, "temprature", KeywordSlip::Near, {"temperature"}}),
    qvtest::CaseName{});

} // namespace
