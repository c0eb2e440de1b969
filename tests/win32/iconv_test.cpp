// The iconv built into libxml2.dll, called as libxml2 calls it: whole characters or a
// precise stop (E2BIG, EILSEQ, EINVAL) with the pointers at the first unconverted byte.
#include "iconv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <ostream>
#include <string>

namespace {

// One conversion and the exact state it must leave behind. For a stopped conversion, output and
// consumed describe only the whole characters finished before the stop. room must be at least
// output.size(), or the tail check in the test would take a substring past the end.
struct ConversionCase {
    const char *name;
    const char *to;
    const char *from;
    std::string input;
    std::size_t room; // bytes of output space
    int error;        // errno of a stopped conversion, 0 when all input was converted
    std::string output;
    std::size_t consumed;
    // Lets GoogleTest print a failing row by its name instead of dumping the object's bytes.
    friend std::ostream &operator<<(std::ostream &out, const ConversionCase &c) { return out << c.name; }
};

class Iconv : public testing::TestWithParam<ConversionCase> {};

TEST_P(Iconv, ConvertsWholeCharactersOrStopsPrecisely) {
    const ConversionCase &c = GetParam();
    const iconv_t cd = iconv_open(c.to, c.from);
    // Must be fatal: going on would hand the error value to iconv and iconv_close as if it were a
    // descriptor.
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << c.from << " to " << c.to;
    // The filler marks untouched output, so a byte written beyond the reported end shows up
    // afterwards.
    std::string in = c.input, out(c.room, '\x7F');
    char *inAt = in.data(), *outAt = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    // Cleared so that a value left by an earlier call cannot pass for the error expected here.
    errno = 0;

    const std::size_t rc = iconv(cd, &inAt, &inLeft, &outAt, &outLeft);

    // iconv returns the number of irreversible conversions, so 0 also demands that no character
    // was replaced by a lookalike.
    EXPECT_EQ(rc, c.error ? static_cast<std::size_t>(-1) : 0u);
    if (c.error) {
        EXPECT_EQ(errno, c.error);
    }
    // Pointer and remaining count are checked separately, because a caller resumes from both and
    // they must agree.
    EXPECT_EQ(static_cast<std::size_t>(inAt - in.data()), c.consumed);
    EXPECT_EQ(inLeft, in.size() - c.consumed);
    EXPECT_EQ(out.substr(0, static_cast<std::size_t>(outAt - out.data())), c.output);
    EXPECT_EQ(outLeft, out.size() - c.output.size());
    // With room 4 and "ab\x80", the euro sign needs three bytes but two are left: the result is
    // E2BIG with "ab" written, and the last two bytes must still be filler.
    EXPECT_EQ(out.substr(c.output.size()), std::string(c.room - c.output.size(), '\x7F')) << "written past the output";
    EXPECT_EQ(iconv_close(cd), 0);
}

// Inputs holding NUL bytes are built with an explicit length, as a plain literal would end at the
// first one. "A\x81" and "B" stay separate literals because B would otherwise be read as another
// hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Win32, Iconv,
    testing::Values(
        ConversionCase{"windows_1252_euro_and_e_acute", "UTF-8", "windows-1252", "\x80 caf\xE9", 16, 0,
                       "\xE2\x82\xAC caf\xC3\xA9", 6},
        ConversionCase{"to_windows_1252", "WINDOWS-1252", "UTF-8", "\xE2\x82\xAC caf\xC3\xA9", 16, 0, "\x80 caf\xE9",
                       9},
        ConversionCase{"iso_8859_15_euro", "UTF-8", "ISO-8859-15", "\xA4", 8, 0, "\xE2\x82\xAC", 1},
        ConversionCase{"iso_8859_16_from_its_table", "UTF-8", "ISO-8859-16", "\xA4\xAA", 8, 0, "\xE2\x82\xAC\xC8\x98",
                       2},
        ConversionCase{"unassigned_iso_8859_11_byte", "UTF-8", "ISO-8859-11", "\xA1\xDB", 8, EILSEQ, "\xE0\xB8\x81", 1},
        ConversionCase{"unassigned_windows_1252_byte", "UTF-8", "CP1252",
                       "A\x81"
                       "B",
                       8, EILSEQ, "A", 1},
        ConversionCase{"character_the_code_page_lacks", "ISO-8859-15", "UTF-8", "A\xE2\x9C\x93", 8, EILSEQ, "A", 1},
        ConversionCase{"malformed_utf8", "windows-1252", "UTF-8", "A\xC3(", 8, EILSEQ, "A", 1},
        ConversionCase{"shift_jis_kanji", "UTF-8", "Shift_JIS", "\x93\xFA\x96\x7B", 16, 0, "\xE6\x97\xA5\xE6\x9C\xAC",
                       4},
        ConversionCase{"shift_jis_ends_inside_a_character", "UTF-8", "SHIFT_JIS", "A\x93", 16, EINVAL, "A", 1},
        ConversionCase{"shift_jis_bad_second_byte", "UTF-8", "SJIS", "\x93\x0A", 16, EILSEQ, "", 0},
        ConversionCase{"output_full_before_a_character", "UTF-8", "windows-1252", "ab\x80", 4, E2BIG, "ab", 2},
        ConversionCase{"utf32_with_byte_order_mark", "UTF-8", "UTF-32", std::string("\xFF\xFE\0\0A\0\0\0", 8), 8, 0,
                       "A", 8},
        ConversionCase{"ucs4_big_endian", "UTF-8", "UCS-4", std::string("\0\0\0A\0\x01\xF6\x00", 8), 8, 0,
                       "A\xF0\x9F\x98\x80", 8},
        ConversionCase{"utf32_surrogate_refused", "UTF-8", "UTF-32LE", std::string("\x00\xD8\0\0", 4), 8, EILSEQ, "",
                       0}),
    [](const testing::TestParamInfo<ConversionCase> &row) { return std::string(row.param.name); });

TEST(IconvOpen, RefusesWhatItCannotConvert) {
    // The middle pair names two charsets that the table above converts to or from UTF-8; with
    // UTF-8 on neither side, the pair is refused.
    const struct {
        const char *to, *from;
    } pairs[] = {{"UTF-8", "x-qvparse-unknown"}, {"windows-1252", "ISO-8859-15"}, {"UTF-8", "UTF-7"}};
    for (const auto &p : pairs) {
        // Reset for each pair, since the previous refusal already left EINVAL behind.
        errno = 0;
        EXPECT_EQ(iconv_open(p.to, p.from), reinterpret_cast<iconv_t>(-1)) << p.from << " to " << p.to;
        EXPECT_EQ(errno, EINVAL);
    }
}

} // namespace
