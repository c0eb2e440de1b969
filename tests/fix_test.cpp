// The library's fixes below the checker: a document's text in each encoding it is rewritten
// in, edits written back byte for byte, the proof's comparison and the dry run's diff.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "facts.h"
#include "support/fixtures.h"
#include "reports/unified_diff.h"

namespace {

using qvparse::fix::DocumentText;
using qvparse::fix::Encoding;
using qvparse::fix::TextEdit;

// Puts a byte order mark in front and then splits each unit into two bytes. The letter C, 0x0043,
// becomes 43 00 in little endian and 00 43 in big endian. Surrogates are copied as they come,
// paired or not, which lets a test build malformed text.
std::string utf16(const std::u16string &units, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : units) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

struct EncodingCase {
    std::string name;
    std::string before; // holds "Critcal" once
    std::string after;  // the same bytes with "critical" there
    Encoding encoding;
    // Lines and columns start at 1 and count characters, whatever their size in the file. In the
    // UTF-16 rows the emoji takes two units but one column, so the word stands at 11. A byte order
    // mark takes no column: after one, the word behind <a> is still at 4.
    long line, column; // where "Critcal" stands, as the loader counts
    friend std::ostream &operator<<(std::ostream &out, const EncodingCase &c) { return out << c.name; }
};

// Holds a CR LF and a character outside the basic plane, so both line counting and surrogate pairs
// are exercised in either byte order.
const std::u16string kUtf16Before = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a b=\"\U0001F600\u00E9\">Critcal</a>";
const std::u16string kUtf16After = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a b=\"\U0001F600\u00E9\">critical</a>";

const EncodingCase kEncodings[] = {
    {"Utf8", "<a>\n  <b>Critcal</b></a>", "<a>\n  <b>critical</b></a>", Encoding::Utf8, 2, 6},
    {"Utf8MarkCrLf", "\xEF\xBB\xBF<a>Critcal\r\n</a>", "\xEF\xBB\xBF<a>critical\r\n</a>", Encoding::Utf8, 1, 4},
    {"Utf8Accented", "<a b=\"\xC3\xA9\xC3\xA9\">Critcal</a>", "<a b=\"\xC3\xA9\xC3\xA9\">critical</a>", Encoding::Utf8, 1, 11},
    {"Latin1", "<?xml version='1.0' encoding='iso-8859-1'?>\n<a b=\"\xE9\">Critcal</a>",
     "<?xml version='1.0' encoding='iso-8859-1'?>\n<a b=\"\xE9\">critical</a>", Encoding::Latin1, 2, 10},
    {"Ascii", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>Critcal</a>",
     "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>critical</a>", Encoding::Ascii, 1, 45},
    {"Utf16LE", utf16(kUtf16Before, false), utf16(kUtf16After, false), Encoding::Utf16LE, 2, 11},
    {"Utf16BE", utf16(kUtf16Before, true), utf16(kUtf16After, true), Encoding::Utf16BE, 2, 11},
};

class DocumentTextIn : public testing::TestWithParam<EncodingCase> {};

// Follows one word from its offset to its place and back, then edits it. Offsets refer to text(),
// not to the bytes of the file, so they hold for every encoding in the table.
TEST_P(DocumentTextIn, PlacesOffsetsAndEditsAgree) {
    const EncodingCase &c = GetParam();
    const auto document = DocumentText::of(c.before);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->encoding(), c.encoding);
    const std::size_t at = document->text().find("Critcal");
    ASSERT_NE(at, std::string::npos);
    const qvparse::SourcePlace place = document->placeOf(at);
    EXPECT_EQ(place.line, c.line);
    EXPECT_EQ(place.column, c.column);
    EXPECT_EQ(document->offsetOf(place), at);
    // An empty list of edits must return the input unchanged, with its mark, line ends and
    // encoding.
    EXPECT_EQ(document->bytesEdited({}), c.before);
    // The range excludes its end: "Critcal" has seven letters. The replacement has eight, so the
    // bytes behind it must move along intact.
    EXPECT_EQ(document->bytesEdited({TextEdit{{at, at + 7}, "critical"}}), c.after);
}

INSTANTIATE_TEST_SUITE_P(Encodings, DocumentTextIn, testing::ValuesIn(kEncodings), qvtest::CaseName());

// A document is turned down at the start if its encoding is not handled or its bytes do not fit
// the encoding. Otherwise a single set of edits can still be turned down, and then no bytes come
// back at all.
TEST(DocumentText, LeavesAloneWhatItCannotWriteBack) {
    EXPECT_FALSE(DocumentText::of("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>"));
    EXPECT_FALSE(DocumentText::of(utf16(u"<a>\xD800</a>", false))) << "an unpaired surrogate";
    EXPECT_FALSE(DocumentText::of("<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>\xE9</a>"));

    const auto latin1 = DocumentText::of("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>x</a>");
    ASSERT_TRUE(latin1);
    const std::size_t x = latin1->text().find('x');
    EXPECT_FALSE(latin1->bytesEdited({TextEdit{{x, x + 1}, "\xE2\x82\xAC"}})) << "the euro sign has no ISO-8859-1 form";
    // Replacements are given in UTF-8 whatever the document's encoding; é takes two bytes here and
    // has a one-byte form in ISO-8859-1.
    EXPECT_TRUE(latin1->bytesEdited({TextEdit{{x, x + 1}, "\xC3\xA9"}}));
    EXPECT_FALSE(latin1->bytesEdited({TextEdit{{x, x + 1}, "a"}, TextEdit{{x, x + 1}, "b"}})) << "overlapping edits";
    // A place past the end of its line, or on a line the document lacks, has no offset; it is not
    // moved to the nearest one.
    EXPECT_FALSE(latin1->offsetOf({1, 999}));
    EXPECT_FALSE(latin1->offsetOf({2, 1}));
}

struct MendsCase {
    std::string name;
    qvparse::fix::Findings before, after;
    bool mends;
    friend std::ostream &operator<<(std::ostream &out, const MendsCase &c) { return out << c.name; }
};

// Findings are compared by how often each occurs. With "a" as the finding to mend, going from two
// to one is enough, but in "GoneButOneMoreOfAnother" b rises from one to two, which spoils the fix
// although a is gone.
const MendsCase kMends[] = {
    {"Gone", {"a", "b"}, {"b"}, true},
    {"StillThere", {"a", "b"}, {"a", "b"}, false},
    {"OneOfTwoEqual", {"a", "a"}, {"a"}, true},
    {"GoneButAnotherCameIn", {"a"}, {"c"}, false},
    {"GoneButOneMoreOfAnother", {"a", "b"}, {"b", "b"}, false},
    {"AllGone", {"a", "b"}, {}, true},
};

class ProofMends : public testing::TestWithParam<MendsCase> {};

TEST_P(ProofMends, OnlyWhenTheFindingGoesAndNothingComes) {
    EXPECT_EQ(qvparse::fix::mends(GetParam().before, GetParam().after, "a"), GetParam().mends);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProofMends, testing::ValuesIn(kMends), qvtest::CaseName());

// A fake load: each of the letters a, b, c and x the text holds is a finding.
struct LetterLoads {
    int loads = 0;
    // The returned function counts its calls in this object, so the object must outlive it.
    qvparse::fix::Reload reload() {
        return [this](std::string_view bytes) -> std::optional<qvparse::fix::Findings> {
            ++loads;
            qvparse::fix::Findings found;
            // Repeated letters give repeated findings. The element in the test is named r, so its
            // tags add none.
            for (const char c : bytes)
                if (c == 'a' || c == 'b' || c == 'c' || c == 'x')
                    found.emplace_back(1, c);
            return found;
        };
    }
};

// Replaces the single byte at the given offset; an empty replacement removes it. The finding is
// what the fix claims to mend, and nothing here checks that claim.
qvparse::fix::Candidate removing(std::size_t at, const std::string &with, const std::string &finding) {
    return {qvparse::fix::Fix{"fix " + finding, {TextEdit{{at, at + 1}, with}}}, finding};
}

TEST(Proof, AllSoundFixesTakeOneLoadAndABadOneIsFoundByHalves) {
    // The tag <r> takes offsets 0 to 2, so a, b and c stand at 3, 4 and 5.
    const auto document = DocumentText::of("<r>abc</r>");
    ASSERT_TRUE(document);
    const qvparse::fix::Findings before = {"a", "b", "c"};
    LetterLoads sound;
    EXPECT_EQ(qvparse::fix::prove(*document, before, {removing(3, "", "a"), removing(4, "", "b"), removing(5, "", "c")},
                                  sound.reload()),
              (std::vector<bool>{true, true, true}));
    // One load suffices only if all the edits are tried together, giving <r></r> with no finding
    // left.
    EXPECT_EQ(sound.loads, 1);
    LetterLoads oneBad;
    EXPECT_EQ(qvparse::fix::prove(*document, before, {removing(3, "", "a"), removing(4, "x", "b"), removing(5, "", "c")},
                                  oneBad.reload()),
              (std::vector<bool>{true, false, true})) << "b's fix brings in x";
    // Both candidates carry the same edit, which removes a. The result <r>bc</r> still has c, so
    // the second claim is false, and neither candidate is accepted.
    LetterLoads same;
    EXPECT_EQ(qvparse::fix::prove(*document, before, {removing(3, "", "a"), removing(3, "", "c")}, same.reload()),
              (std::vector<bool>{false, false})) << "one fix for two findings mends only one";
}

std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

TEST(UnifiedDiff, OneHunkForChangesNearEachOtherAndOneForEachFarApart) {
    const std::string before = numberedLines(20);
    std::string after = before;
    after.replace(after.find("line 18\n"), 8, "18\nextra\n");
    after.replace(after.find("line 4\nline 5\n"), 14, "four and five\n");
    after.replace(after.find("line 2\n"), 7, "two\n");
    EXPECT_EQ(evtcus::unifiedDiff("d.xml", before, after),
              "--- d.xml\n+++ d.xml\n"
              "@@ -1,8 +1,7 @@\n line 1\n-line 2\n+two\n line 3\n-line 4\n-line 5\n+four and five\n line 6\n line 7\n line 8\n"
              "@@ -15,6 +14,7 @@\n line 15\n line 16\n line 17\n-line 18\n+18\n+extra\n line 19\n line 20\n");
}

// Also covers the two extremes: equal texts give an empty string without even the headers, and an
// empty old text is written as the range 0,0.
TEST(UnifiedDiff, SaysWhenTheLastLineHasNoLineFeed) {
    EXPECT_EQ(evtcus::unifiedDiff("d.xml", "a\nb", "a\nc"),
              "--- d.xml\n+++ d.xml\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n");
    EXPECT_EQ(evtcus::unifiedDiff("d.xml", "a\nb", "a\nb"), "");
    EXPECT_EQ(evtcus::unifiedDiff("d.xml", "", "a\n"), "--- d.xml\n+++ d.xml\n@@ -0,0 +1,1 @@\n+a\n");
}

} // namespace
