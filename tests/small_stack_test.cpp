// Loads on the small thread stacks an agent may give its workers: the library's own frames
// add little to what libxml2 itself needs to parse and validate the same document.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/relaxng.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/fixtures.h"
#include "xml/owned.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = QVPARSEXML_SOURCE_DIR;

// Sanitizers give every frame red zones and shadow work: the same calls need several
// times the stack, so the sizes grow by this factor and the margin with them.
// ThreadSanitizer also keeps its own state of each thread in the thread's stack.
#if defined(__has_feature)
#define QVTEST_HAS_FEATURE(x) __has_feature(x)
#else
#define QVTEST_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_THREAD__) || QVTEST_HAS_FEATURE(thread_sanitizer)
constexpr std::size_t kSanitizerFactor = 8;
constexpr std::size_t kSanitizerState = 1024 * 1024;
#elif defined(__SANITIZE_ADDRESS__) || QVTEST_HAS_FEATURE(address_sanitizer)
constexpr std::size_t kSanitizerFactor = 8;
constexpr std::size_t kSanitizerState = 0;
#else
constexpr std::size_t kSanitizerFactor = 1;
constexpr std::size_t kSanitizerState = 0;
#endif

constexpr std::size_t kKiB = 1024;
// Windows commits a thread's stack as it grows, within the reservation it was given.
#if defined(_WIN32)
constexpr std::size_t kSmallStack = 32 * kKiB;
#else
constexpr std::size_t kSmallStack = 48 * kKiB * kSanitizerFactor + kSanitizerState;
#endif
constexpr std::size_t kMeasuringStack = 512 * kKiB * kSanitizerFactor + kSanitizerState;
// What the library's own frames may add to libxml2's deepest.
constexpr std::size_t kOwnFrames = 4 * kKiB * kSanitizerFactor;
constexpr unsigned char kPaint = 0xA5;

// The reference schema's 800 events, each with every child.
std::string eightHundredEvents() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<eventCustomization><language>en</language><events>";
    const char *classes[] = {"battery", "bbu", "ups", "psu"};
    for (int i = 0; i < 800; ++i)
        text += std::string("<event class='") + classes[i / 200] + "' code='" + std::to_string(i % 200) +
                "'><name>Event " + std::to_string(i) + "</name><description>What happened</description>"
                "<cause>Why</cause><action>What to do</action><severity>major</severity><log>popup</log>"
                "<id>" + std::to_string(i + 1) + "</id></event>\n";
    return text + "</events></eventCustomization>\n";
}

#if !defined(_WIN32)
// Runs work on a thread whose stack of size bytes (with a guard page below) is painted
// first; gives how many bytes of it were touched.
std::size_t deepestUse(std::size_t size, const std::function<void()> &work) {
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t guard = static_cast<std::size_t>(page);
    void *mapped = mmap(nullptr, size + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return SIZE_MAX;
    auto *base = static_cast<unsigned char *>(mapped);
    mprotect(base, guard, PROT_NONE);
    unsigned char *stack = base + guard;
    std::memset(stack, kPaint, size);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, size);
    pthread_t thread;
    auto run = [](void *arg) -> void * {
        (*static_cast<const std::function<void()> *>(arg))();
        return nullptr;
    };
    const bool started = pthread_create(&thread, &attr, run, const_cast<std::function<void()> *>(&work)) == 0;
    if (started)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    std::size_t untouched = 0;
    while (untouched < size && stack[untouched] == kPaint)
        ++untouched;
    munmap(mapped, size + guard);
    return started ? size - untouched : SIZE_MAX;
}

// What a load needs: parse the file, compile the schema file, validate; libxml2 alone.
void libxml2Alone(const std::string &document, const std::string &schema) {
    const qvparse::OwnedDoc doc(xmlReadFile(document.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_COMPACT));
    const qvparse::OwnedRelaxNGParserCtxt parser(xmlRelaxNGNewParserCtxt(schema.c_str()));
    const qvparse::OwnedRelaxNG compiled(xmlRelaxNGParse(parser.get()));
    const qvparse::OwnedRelaxNGValidCtxt valid(xmlRelaxNGNewValidCtxt(compiled.get()));
    xmlRelaxNGValidateDoc(valid.get(), doc.get());
}

// A crash on a small stack ends only the child that ran it: the test says which document.
int inChild(const std::function<int()> &body) {
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The outcome of work on a thread of a small stack: 0 when it returned, above 128 when a
// signal (SIGSEGV on overflow) ended the child it ran in.
int onSmallStack(const std::function<int()> &work) {
    return inChild([&] {
        int result = 3;
        if (deepestUse(kSmallStack, [&] { result = work(); }) == SIZE_MAX)
            return 3;
        return result;
    });
}
#else
// An overflow ends the test program: the run fails as loudly.
int onSmallStack(const std::function<int()> &work) {
    int result = 3;
    auto run = [](void *arg) -> DWORD {
        auto &[body, out] = *static_cast<std::pair<const std::function<int()> *, int *> *>(arg);
        *out = (*body)();
        return 0;
    };
    std::pair<const std::function<int()> *, int *> arg{&work, &result};
    const HANDLE thread = CreateThread(nullptr, kSmallStack, run, &arg, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        return 3;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return result;
}
#endif

struct StackCase {
    const char *name;
    fs::path (*document)(const qvtest::TempDir &);
    friend std::ostream &operator<<(std::ostream &out, const StackCase &c) { return out << c.name; }
};

class SmallStack : public testing::TestWithParam<StackCase> {
  protected:
    const qvtest::TempDir dir_;
    const std::string document_ = GetParam().document(dir_).string();
    const std::string schema_ = (kSourceDir / "schema/event_TALVO.rng").string();
};

TEST_P(SmallStack, LoadsAsOnAnyStack) {
    auto expected = qvtest::makeTable();
    const std::uint32_t status = qvtest::loadWithSchema(expected.get(), document_, schema_.c_str());
    ASSERT_EQ(status, EVTCUS_OK) << expected->errMsg;
    const int exit = onSmallStack([&] {
        auto table = qvtest::makeTable();
        const std::uint32_t got = qvtest::loadWithSchema(table.get(), document_, schema_.c_str());
        return got == status && std::memcmp(table.get(), expected.get(), sizeof(EvtCusTable)) == 0 ? 0 : 1;
    });
    EXPECT_EQ(exit, 0) << "0: same table; 1: another outcome; 3: no thread; above 128: killed by that signal";
}

#if !defined(_WIN32)
TEST_P(SmallStack, OwnFramesAddLittleToLibxml2s) {
    auto table = qvtest::makeTable();
    const std::size_t libxml2 = deepestUse(kMeasuringStack, [&] { libxml2Alone(document_, schema_); });
    const std::size_t load =
        deepestUse(kMeasuringStack, [&] { qvtest::loadWithSchema(table.get(), document_, schema_.c_str()); });
    ASSERT_NE(libxml2, SIZE_MAX);
    ASSERT_NE(load, SIZE_MAX);
    EXPECT_LE(load, libxml2 + kOwnFrames) << "libxml2 alone " << libxml2 << " bytes, the load " << load;
}

#endif

INSTANTIATE_TEST_SUITE_P(
    Guest, SmallStack,
    testing::Values(StackCase{"complete_example", [](const qvtest::TempDir &) { return kSourceDir / "examples/complete.xml"; }},
                    StackCase{"eight_hundred_events",
                              [](const qvtest::TempDir &dir) { return dir.write("events.xml", eightHundredEvents()); }}),
    qvtest::CaseName{});

} // namespace
