// The language server's positions without the server: the checker's places, counted by line
// feeds, against the protocol's lines, cut at CR, LF and CR LF, in each encoding.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "lsp/positions.h"
#include "support/fixtures.h"

namespace {

using evtcus::Place;
using evtcus::lsp::Encoding;
using evtcus::lsp::LineIndex;
using evtcus::lsp::Position;

// a b CR LF c d CR e f LF g h: the protocol's lines "ab", "cd", "ef", "gh"; the checker's
// "ab", "cd CR ef", "gh".
const std::string kMixed = "ab\r\ncd\ref\ngh";

struct PlaceCase {
    std::string name;
    Place place;
    Position position;
    friend std::ostream &operator<<(std::ostream &out, const PlaceCase &c) { return out << c.name; }
};

class LspPlaces : public testing::TestWithParam<PlaceCase> {};

TEST_P(LspPlaces, StandOnTheProtocolsLines) {
    const LineIndex lines(kMixed, Encoding::Utf16);
    const Position at = lines.positionOf(GetParam().place);
    EXPECT_EQ(at.line, GetParam().position.line);
    EXPECT_EQ(at.character, GetParam().position.character);
}

INSTANTIATE_TEST_SUITE_P(
    Mixed, LspPlaces,
    testing::Values(PlaceCase{"unknown", {0, 0}, {0, 0}}, PlaceCase{"first", {1, 1}, {0, 0}},
                    PlaceCase{"before_cr_lf", {1, 3}, {0, 2}}, PlaceCase{"beyond_the_line", {1, 9}, {0, 2}},
                    PlaceCase{"after_lf", {2, 1}, {1, 0}}, PlaceCase{"at_a_lone_cr", {2, 3}, {1, 2}},
                    PlaceCase{"after_a_lone_cr", {2, 4}, {2, 0}}, PlaceCase{"within_after_cr", {2, 5}, {2, 1}},
                    PlaceCase{"last_line", {3, 2}, {3, 1}}, PlaceCase{"beyond_the_last_line", {7, 1}, {3, 0}}),
    qvtest::CaseName{});

TEST(LspOffsets, OfPositionsClampedToTheirLine) {
    const LineIndex lines(kMixed, Encoding::Utf16);
    EXPECT_EQ(lines.offsetOf({2, 1}), 8u);
    EXPECT_EQ(lines.offsetOf({1, 99}), 6u); // the end of "cd", before its CR
    EXPECT_EQ(lines.offsetOf({9, 0}), kMixed.size());
    EXPECT_EQ(lines.positionAt(3), (Position{0, 2})); // the LF of a CR LF belongs to the line's end
    EXPECT_EQ(lines.nextLineStart(0), (Position{1, 0}));
    EXPECT_EQ(lines.nextLineStart(3), (Position{3, 2})); // the last line: the text's end
}

TEST(LspOffsets, CountTheNegotiatedUnits) {
    const std::string text = "\xF0\x9F\x98\x80x\xC3\xA9y"; // 😀 x é y
    for (const auto &[encoding, units] : {std::pair{Encoding::Utf16, 3L}, std::pair{Encoding::Utf8, 5L},
                                          std::pair{Encoding::Utf32, 2L}}) {
        const LineIndex lines(text, encoding);
        EXPECT_EQ(lines.positionOf({1, 3}).character, units) << evtcus::lsp::encodingName(encoding);
        EXPECT_EQ(lines.offsetOf({0, units}), 5u) << evtcus::lsp::encodingName(encoding);
    }
    // Inside the surrogate pair: before the character.
    EXPECT_EQ(LineIndex(text, Encoding::Utf16).offsetOf({0, 1}), 0u);
}

// Far into a long line, past many marks, every conversion still agrees with the others.
TEST(LspOffsets, FarIntoALongLine) {
    constexpr int kCharacters = 1000;
    std::string text;
    for (int i = 0; i < kCharacters; ++i)
        text += i % 7 == 0 ? "\xF0\x9F\x98\x80" : "\xC3\xA9";
    const LineIndex lines(text, Encoding::Utf16);
    long units = 0;
    std::size_t bytes = 0;
    for (int column = 1; column <= kCharacters; ++column) {
        const Position at = lines.positionOf({1, column});
        ASSERT_EQ(at, (Position{0, units})) << column;
        ASSERT_EQ(lines.offsetOf(at), bytes) << column;
        ASSERT_EQ(lines.positionAt(bytes), at) << column;
        const bool astral = (column - 1) % 7 == 0;
        units += astral ? 2 : 1;
        bytes += astral ? 4 : 2;
    }
}

} // namespace
