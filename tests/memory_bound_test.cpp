// What a load may take of the agent's memory, whatever the document: its peak resident size
// measured in a process of its own, for documents of blanks and of very many nodes.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;

// AddressSanitizer keeps freed blocks aside for a while and pads every block: what libxml2
// frees as its buffers grow stays resident, up to about twice the peak of a plain build.
// ThreadSanitizer's shadow of every byte is resident too, about five times.
#if defined(__has_feature)
#define QVTEST_HAS_FEATURE(x) __has_feature(x)
#else
#define QVTEST_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_THREAD__) || QVTEST_HAS_FEATURE(thread_sanitizer)
constexpr std::size_t kSanitizerFactor = 6;
#elif defined(__SANITIZE_ADDRESS__) || QVTEST_HAS_FEATURE(address_sanitizer)
constexpr std::size_t kSanitizerFactor = 2;
#else
constexpr std::size_t kSanitizerFactor = 1;
#endif

// Above the caller's table, whatever the document.
constexpr std::size_t kMostAboveTheTable = 64 * kMiB * kSanitizerFactor;

// A document written in pieces (head, then fill repeated to size bytes, then tail),
// never whole in the test's memory.
struct Padded {
    const char *name;
    std::string head;
    std::string fill;
    std::size_t size;
    std::string tail;
    std::uint32_t status; // what the load gives
    friend std::ostream &operator<<(std::ostream &out, const Padded &c) { return out << c.name; }
};

fs::path write(const qvtest::TempDir &dir, const Padded &c) {
    const fs::path path = dir.path() / "doc.xml";
    std::ofstream out(path, std::ios::binary);
    out << c.head;
    std::string block;
    while (block.size() < kMiB)
        block += c.fill;
    for (std::size_t written = 0; written < c.size; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), c.size - written)));
    out << c.tail;
    return path;
}

// A field of /proc/self/status, in bytes.
std::size_t statusBytes(const char *field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stoul(line.substr(std::strlen(field))) * 1024;
    return 0;
}

// The status and how far the peak resident size rose above what the process held before,
// in a child: the peak is reset there first (clear_refs 5), so what the test process held
// before does not count, and the memory it freed is given back, so that none of it is
// used again without counting.
std::string peakOfLoad(const fs::path &document, const qvtest::SchemaFolder &schema) {
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        auto table = qvtest::makeTable();
        // Free memory the test process kept would be used again unseen: it goes back first.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::size_t before = statusBytes("VmRSS:");
        const std::uint32_t status = qvtest::loadWithSchema(table.get(), document, schema.file().c_str());
        const std::size_t peak = statusBytes("VmHWM:");
        const std::string said = std::to_string(status) + " " + std::to_string(peak > before ? peak - before : 0) +
                                 " " + table->errMsg;
        const bool written = ::write(ends[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        _exit(written ? 0 : 1);
    }
    close(ends[1]);
    std::string heard;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        heard.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? heard : "child failed";
}

class MemoryBound : public testing::TestWithParam<Padded> {};

TEST_P(MemoryBound, PeakStaysWithin64MBAboveTheTable) {
    const Padded &c = GetParam();
    const qvtest::TempDir dir;
    const qvtest::SchemaFolder schema;
    const fs::path document = write(dir, c);
    const std::string heard = peakOfLoad(document, schema);
    std::istringstream words(heard);
    std::uint32_t status = 1;
    std::size_t rise = SIZE_MAX;
    ASSERT_TRUE(words >> status >> rise) << heard;
    EXPECT_EQ(status, c.status) << heard;
    EXPECT_LE(rise, kMostAboveTheTable) << heard;
    if (status != EVTCUS_OK) {
        EXPECT_GT(heard.size(), std::to_string(status).size() + std::to_string(rise).size() + 2)
            << "refused without a word";
    }
    fs::remove(document);
}

constexpr std::size_t kBig = 400 * kMiB;
// Just below libxml2's limits of a text, a value and what it looks ahead (10,000,000 bytes).
constexpr std::size_t kLongest = 9'900'000;

INSTANTIATE_TEST_SUITE_P(
    Guest, MemoryBound,
    testing::Values(Padded{"blanks_in_content", "<r>", " ", kBig, "</r>", EVTCUS_ERR_XML},
                    Padded{"blanks_in_a_comment", "<r><!--", " ", kBig, "--></r>", EVTCUS_ERR_XML},
                    Padded{"line_feeds_after_the_root", "<r/>", "\n", kBig, "", EVTCUS_ERR_XML},
                    Padded{"blanks_inside_a_start_tag", "<r", " ", kBig, "/>", EVTCUS_ERR_XML},
                    Padded{"blanks_in_an_attribute_value", "<r a='", " ", kBig, "'/>", EVTCUS_ERR_XML},
                    Padded{"blanks_in_an_instruction", "<r><?pi ", " ", kBig, "?></r>", EVTCUS_ERR_XML},
                    Padded{"blanks_in_cdata", "<r><![CDATA[", " ", kBig, "]]></r>", EVTCUS_ERR_XML},
                    Padded{"letters_in_a_comment", "<r><!--", "a", kBig, "--></r>", EVTCUS_ERR_XML},
                    Padded{"very_many_elements", "<r>", "<a/>", 64 * kMiB, "</r>", EVTCUS_ERR_XML},
                    Padded{"text_in_very_many_pieces", "<r>", "x<!---->", 64 * kMiB, "</r>", EVTCUS_ERR_XML},
                    // Within what a load reads: accepted.
                    Padded{"long_texts_within_the_bound", "<r>", std::string(9 * kMiB, 'a') + "<a/>", 27 * kMiB,
                           "</r>", EVTCUS_OK},
                    Padded{"blanks_libxml2_accepts", "<r>", std::string(4096, ' ') + "<a/>", 8 * kMiB, "</r>",
                           EVTCUS_OK},
                    // The most libxml2 reads without reporting a node: blanks to its lookahead,
                    // then a comment or a value to its limit.
                    Padded{"blanks_then_a_long_comment_libxml2_accepts", "<r/>" + std::string(kLongest, ' ') + "<!--",
                           "a", kLongest, "-->", EVTCUS_OK},
                    Padded{"long_value_libxml2_accepts", "<r a='", " ", kLongest, "'/>", EVTCUS_OK}),
    qvtest::CaseName{});

} // namespace
