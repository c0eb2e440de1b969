// The append rules of the diagnostic buffers, at their boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/fixtures.h"
#include "validate/diag.h"

namespace {

using qvparse::evtCusErrBuf;

void fillTo(std::size_t n) {
    qvparse::clearDiag(evtCusErrBuf);
    std::memset(evtCusErrBuf, 'a', n);
}

std::size_t length() { return std::strlen(evtCusErrBuf); }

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
    fillTo(c.before);
    const std::string message(c.messageSize, 'm');
    qvparse::evtCusErrorHandler(nullptr, "%s", message.c_str());
    EXPECT_EQ(length(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Diag, HandlerRule,
                         testing::Values(AppendCase{"full_message_at_767", 767, 255, 1022},
                                         AppendCase{"dropped_at_768", 768, 255, 768},
                                         AppendCase{"long_message_cut_to_255", 0, 400, 255},
                                         AppendCase{"empty_buffer", 0, 10, 10}),
                         qvtest::CaseName{});

class OwnRule : public testing::TestWithParam<AppendCase> {};

TEST_P(OwnRule, AppendsBelowMarkAndCutsToScratch) {
    const AppendCase &c = GetParam();
    fillTo(c.before);
    const std::string message(c.messageSize, 'm');
    qvparse::appendOwnMessage("%s", message.c_str());
    EXPECT_EQ(length(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Diag, OwnRule,
                         testing::Values(AppendCase{"appended_at_895", 895, 127, 1022},
                                         AppendCase{"dropped_at_896", 896, 10, 896},
                                         AppendCase{"cut_to_127", 0, 300, 127}),
                         qvtest::CaseName{});

TEST(Diag, FixedMessageIsCutAtTheBufferEnd) {
    for (std::size_t before : {0u, 960u, 1000u, 1022u, 1023u}) {
        fillTo(before);
        const std::string_view msg = "Error: line break is no allowed in customized severity strings.\n";
        qvparse::appendFixedMessage(msg);
        EXPECT_EQ(length(), std::min<std::size_t>(before + msg.size(), 1023)) << "before " << before;
    }
}

TEST(Diag, HandlerMessagesArriveOnceEach) {
    qvparse::clearDiag(evtCusErrBuf);
    qvparse::evtCusErrorHandler(nullptr, "first %d\n", 1);
    qvparse::evtCusErrorHandler(nullptr, "second %s\n", "two");
    EXPECT_STREQ(evtCusErrBuf, "first 1\nsecond two\n");
    qvparse::clearDiag(qvparse::relaxNGErrBuf);
    qvparse::relaxNGErrorHandler(nullptr, "schema %s\n", "message");
    EXPECT_STREQ(qvparse::relaxNGErrBuf, "schema message\n");
}

TEST(Diag, ExcerptQuotesUpTo63BytesWhole) {
    struct {
        std::size_t size;
        int length;
        const char *mark;
    } cases[] = {{0, 0, ""}, {63, 63, ""}, {64, 60, "..."}, {100, 60, "..."}};
    for (const auto &c : cases) {
        const std::string text(c.size, 'x');
        const qvparse::Excerpt e = qvparse::excerptOf(text.c_str());
        EXPECT_EQ(e.length, c.length) << c.size;
        EXPECT_STREQ(e.mark, c.mark) << c.size;
    }
}

} // namespace
