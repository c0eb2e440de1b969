// The append rules of the diagnostic buffers, at their boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/fixtures.h"
#include "diag/diag.h"
#include "text/bounded.h"

namespace {

// Checks how many characters each way of appending leaves in a Diag. The two parameterised suites
// fill a buffer to a chosen size with filledTo, append one message through the error handler or
// appendOwn, and compare the resulting length. The remaining tests cover fixed text that runs into
// the buffer's end, the exact text the handlers leave, and the shortening of long excerpts.
// filledTo itself uses appendFixed, so the starting sizes of the other cases depend on that
// method.
qvparse::Diag filledTo(std::size_t n) {
    qvparse::Diag diag;
    diag.appendFixed(std::string(n, 'a'));
    return diag;
}

// A dropped message shows as after equal to before; a cut one as a growth smaller than
// messageSize.
struct AppendCase {
    const char *name;
    std::size_t before;      // characters already in the buffer
    std::size_t messageSize; // characters in the message
    std::size_t after;       // characters in the buffer afterwards
    friend std::ostream &operator<<(std::ostream &out, const AppendCase &c) { return out << c.name; }
};

class HandlerRule : public testing::TestWithParam<AppendCase> {};

TEST_P(HandlerRule, AppendsBelowMarkAndCutsToScratch) {
    const AppendCase &c = GetParam();
    qvparse::Diag diag = filledTo(c.before);
    const std::string message(c.messageSize, 'm');
    qvparse::evtCusErrorHandler(&diag, "%s", message.c_str());
    EXPECT_EQ(diag.view().size(), c.after);
}

// At 767 the 255 characters are still taken whole, giving 1022. With one character more in the
// buffer the message is dropped, not cut to fit.
INSTANTIATE_TEST_SUITE_P(Diag, HandlerRule,
                         testing::Values(AppendCase{"full_message_at_767", 767, 255, 1022},
                                         AppendCase{"dropped_at_768", 768, 255, 768},
                                         AppendCase{"long_message_cut_to_255", 0, 400, 255},
                                         AppendCase{"empty_buffer", 0, 10, 10}),
                         qvtest::CaseName{});

class OwnRule : public testing::TestWithParam<AppendCase> {};

TEST_P(OwnRule, AppendsBelowMarkAndCutsToScratch) {
    const AppendCase &c = GetParam();
    qvparse::Diag diag = filledTo(c.before);
    const std::string message(c.messageSize, 'm');
    diag.appendOwn("%s", message.c_str());
    EXPECT_EQ(diag.view().size(), c.after);
}

// The mark is later and the scratch smaller than for the handler: 895 + 127 again ends at 1022,
// while at 896 even ten characters are dropped although the buffer has room for them.
INSTANTIATE_TEST_SUITE_P(Diag, OwnRule,
                         testing::Values(AppendCase{"appended_at_895", 895, 127, 1022},
                                         AppendCase{"dropped_at_896", 896, 10, 896},
                                         AppendCase{"cut_to_127", 0, 300, 127}),
                         qvtest::CaseName{});

TEST(Diag, FixedMessageIsCutAtTheBufferEnd) {
    // The message has 64 characters, so from 960 it would reach 1024 and loses one. From 1022 a
    // single character fits, and from 1023 none.
    for (std::size_t before : {0u, 960u, 1000u, 1022u, 1023u}) {
        qvparse::Diag diag = filledTo(before);
        const std::string_view msg = "Error: line break is no allowed in customized severity strings.\n";
        diag.appendFixed(msg);
        EXPECT_EQ(diag.view().size(), std::min<std::size_t>(before + msg.size(), 1023)) << "before " << before;
    }
}

TEST(Diag, HandlerMessagesArriveOnceEach) {
    qvparse::Diag load;
    qvparse::evtCusErrorHandler(&load, "first %d\n", 1);
    qvparse::evtCusErrorHandler(&load, "second %s\n", "two");
    EXPECT_STREQ(load.c_str(), "first 1\nsecond two\n");
    qvparse::Diag schema;
    qvparse::relaxNGErrorHandler(&schema, "schema %s\n", "message");
    EXPECT_STREQ(schema.c_str(), "schema message\n");
}

TEST(Diag, ExcerptQuotesUpTo63BytesWhole) {
    struct {
        std::size_t size;
        int length;
        const char *mark;
    } cases[] = {{0, 0, ""}, {63, 63, ""}, {64, 60, "..."}, {100, 60, "..."}};
    // Both outcomes print at most 63 characters: 63 are quoted whole, while 64 become 60 plus the
    // three dots.
    for (const auto &c : cases) {
        const std::string text(c.size, 'x');
        const qvparse::Excerpt e = qvparse::excerptOf(text.c_str());
        EXPECT_EQ(e.length, c.length) << c.size;
        EXPECT_STREQ(e.mark, c.mark) << c.size;
    }
}

} // namespace
