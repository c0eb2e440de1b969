// The start-tag attribute count fed in pieces of every size: the verdict and the line of
// the refused tag must not depend on where the pieces end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>

#include "load/attribute_scan.h"
#include "support/fixtures.h"

namespace {

// " a0='v' a1='v' ..." with n attributes of the given value.
std::string attributes(int n, const std::string &value) {
    std::string out;
    // The index makes each name distinct, so no tag repeats an attribute. The value goes in
    // unescaped and must hold no single quote, which would end it early.
    for (int i = 0; i < n; ++i)
        out += " a" + std::to_string(i) + "='" + value + "'";
    return out;
}

struct ScanCase {
    std::string name;
    std::string document;
    bool refused;
    // Where the count passes the bound, which may be below the tag's first line; cases that are
    // accepted give 0, which is not compared.
    long line; // of the refused tag
    // GoogleTest prints a failing parameter through this, so a report shows the case's name and
    // not a dump of the struct.
    friend std::ostream &operator<<(std::ostream &out, const ScanCase &c) { return out << c.name; }
};

class AttributeScanPieces : public testing::TestWithParam<ScanCase> {};

TEST_P(AttributeScanPieces, GiveTheSameVerdictForEveryPieceSize) {
    const std::string &document = GetParam().document;
    constexpr std::size_t kLargestPiece = 40;
    // Sizes 1 to 40 are tried as they are; the extra round, 41, stands for the whole document in
    // one piece.
    for (std::size_t piece = 1; piece <= kLargestPiece + 1; ++piece) {
        const std::size_t size = piece > kLargestPiece ? document.size() : piece;
        // A new scan for each size, as it carries its state from one piece to the next.
        qvparse::AttributeScan scan;
        // A false from feed ends the feeding. The min cuts the last piece at the document's end:
        // 100 bytes in pieces of 40 go in as 40, 40 and 20.
        for (std::size_t at = 0; at < document.size() && scan.feed(document.data() + at, std::min(size, document.size() - at));)
            at += size;
        EXPECT_EQ(scan.refused(), GetParam().refused) << "pieces of " << size;
        if (GetParam().refused) {
            EXPECT_EQ(scan.line(), GetParam().line) << "pieces of " << size;
        }
    }
}

const std::string kLines(40, '\n'); // more line feeds than one counting step holds
constexpr int kBound = static_cast<int>(qvparse::kMaxAttributes);

INSTANTIATE_TEST_SUITE_P(
    Scan, AttributeScanPieces,
    testing::Values(
        ScanCase{"bound_accepted", "<r><x" + attributes(kBound, "v") + "/></r>", false, 0},
        ScanCase{"one_over_the_bound_refused", "<r>" + kLines + "<x" + attributes(kBound + 1, "v") + "/>\n\n</r>",
                 true, 41},
        ScanCase{"line_feeds_inside_the_tag", "<r>\n<x\n" + attributes(kBound + 1, "v\n") + "/></r>", true,
                 kBound + 3},
        ScanCase{"quoted_equals_and_closers", "<r><x" + attributes(kBound - 40, "=>\"") + " b=\"'>'='\"" +
                                                  attributes(39, "<=") + "/></r>", false, 0},
        ScanCase{"closer_in_a_value_keeps_the_tag_open", "<r><x b='>'" + attributes(kBound, "") + "/></r>", true, 1},
        ScanCase{"namespace_declarations_count",
                 "<r xmlns='urn:r'" + std::string(" xmlns:p='urn:p'") + attributes(kBound - 1, "") + "/>", true, 1},
        ScanCase{"comments_cdata_and_instructions",
                 "<?pi " + std::string(300, '=') + " ?>?><r>\n<!-- a=1 -- -> --->\n<![CDATA[" +
                     std::string(300, '=') + " ]> ]]]>\n<?pi a='>' " + std::string(300, '=') + "?></r>",
                 false, 0},
        ScanCase{"tag_after_a_comment_counts", "<!-- -->\n<x" + attributes(kBound + 1, "") + "/>", true, 2},
        // Counted where the entity is used, as libxml2 then reads it.
        ScanCase{"literals_of_declarations_passed_over",
                 "<!DOCTYPE r [\n<!ENTITY e \"<x" + attributes(kBound + 1, "") + "/>\">]><r/>", false, 0},
        ScanCase{"tag_after_the_declarations_counts",
                 "<!DOCTYPE r [\n<!ENTITY e \"<x a='>'\">]>\n<r" + attributes(kBound + 1, "") + "/>", true, 3},
        ScanCase{"no_tag_after_a_lone_lt", "<r>< " + attributes(kBound * 2, "") + "</r>", false, 0}),
    qvtest::CaseName{});

} // namespace
