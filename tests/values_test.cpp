// The value checks and conversions: length, line feeds, ISO-8859-1 copy, numbers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "diag/diag.h"
#include "load/number_forms.h"
#include "load/values.h"
#include "qvparseXML.h"
#include "support/fixtures.h"

namespace {

// n bytes that differ from position to position, so an excerpt shows where it was cut.
std::string textOf(std::size_t n) {
    // The alphabet has 62 characters, so the pattern restarts at position 62: textOf(64) ends in
    // "Z01". An excerpt of 60 bytes ends in "X", and a cut one byte early or late would show at
    // once.
    static constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += kAlphabet[i % kAlphabet.size()];
    return s;
}

// The callers pass the field size less one as limit, the most bytes that fit beside the
// terminator: 31 for a field of 32. The result is compared with the diagnostic as a whole, so the
// wording here must stay letter for letter what storeCusText writes, final line feed included.
std::string lengthMessage(int limit, const std::string &excerpt) {
    return "Error: string length should be less than " + std::to_string(limit) + " for strign " + excerpt + "\n";
}

// A field with a fill that no stored text contains; compared byte for byte.
template <std::size_t N>
struct Field {
    // Being a std::array, the field can be copied before a call and compared whole afterwards,
    // which the tests for refused and shorter texts do.
    std::array<char, N> bytes;
    Field() { bytes.fill('\x7F'); }
    // The size is part of the span's type. A test with its field size known only at run time
    // therefore has to choose among ready-made fields, as storeInFieldOf does.
    std::span<char, N> span() { return std::span<char, N>(bytes); }
};

// GoogleTest builds a new fixture object for each test and each parameter, so diag_ starts fresh
// and no message leaks from one case into the next.
class Values : public testing::Test {
  protected:
    std::string diag() const { return std::string(diag_.view()); }
    qvparse::Diag diag_;
};

// For a text that fits, excerptSize and ellipsis are not looked at, and the table gives them as 0
// and false. fieldSize must be one of the sizes storeInFieldOf knows.
struct LengthCase {
    const char *name;
    std::size_t textSize;
    std::uint16_t fieldSize;
    std::uint32_t status;
    std::size_t excerptSize; // bytes of the text quoted in the message
    bool ellipsis;
    friend std::ostream &operator<<(std::ostream &out, const LengthCase &c) { return out << c.name; }
};

// storeCusText receives this text as an argument, and the tests expect the same text back in the
// diagnostic, so both sides of the comparison come from this one constant.
constexpr std::string_view kLineFeedMessage = "Error: line break is no allowed in customized test strings.\n";

// The length test of storeCusText against each field size of the table.
std::uint32_t storeInFieldOf(qvparse::Diag &diag, const std::string &text, std::uint16_t fieldSize) {
    // The fields end with the call: callers learn the status and, through diag, the message, but
    // not what was stored. StoreCusText below checks the stored bytes.
    Field<32> small;
    Field<64> medium;
    Field<256> large;
    switch (fieldSize) {
    case 32:
        return qvparse::storeCusText(diag, text.c_str(), small.span(), kLineFeedMessage);
    case 64:
        return qvparse::storeCusText(diag, text.c_str(), medium.span(), kLineFeedMessage);
    case 256:
        return qvparse::storeCusText(diag, text.c_str(), large.span(), kLineFeedMessage);
    // A case with another field size is a mistake in the table. ADD_FAILURE marks the test as
    // failed and lets the function go on to return a value, which GoogleTest's fatal assertions
    // cannot do outside void functions.
    default:
        ADD_FAILURE() << "no field of " << fieldSize << " bytes";
        return 0;
    }
}

class LengthTest : public Values, public testing::WithParamInterface<LengthCase> {};

TEST_P(LengthTest, StatusAndExactMessage) {
    const LengthCase &c = GetParam();
    const std::string text = textOf(c.textSize);
    EXPECT_EQ(storeInFieldOf(diag_, text, c.fieldSize), c.status);
    // A text that fits must leave the diagnostic empty. Otherwise the message is built from the
    // case: 100 bytes for a field of 64 give limit 63 and the first 60 bytes followed by "...".
    const std::string expected =
        c.status == EVTCUS_OK
            ? ""
            : lengthMessage(c.fieldSize - 1, text.substr(0, c.excerptSize) + (c.ellipsis ? "..." : ""));
    EXPECT_EQ(diag(), expected);
}

// The cases sit on both sides of two borders. 31 bytes and a terminator just fill a field of 32,
// and 32 bytes no longer fit. A refused text is quoted whole up to 63 bytes; from 64 on it is cut
// to 60 bytes plus "...", which again makes 63.
INSTANTIATE_TEST_SUITE_P(Values, LengthTest,
                         testing::Values(LengthCase{"fits_31_of_32", 31, 32, EVTCUS_OK, 0, false},
                                         LengthCase{"refused_32_of_32", 32, 32, EVTCUS_ERR_TOO_LONG, 32, false},
                                         LengthCase{"excerpt_whole_at_63", 63, 32, EVTCUS_ERR_TOO_LONG, 63, false},
                                         LengthCase{"excerpt_cut_at_64", 64, 32, EVTCUS_ERR_TOO_LONG, 60, true},
                                         LengthCase{"excerpt_cut_at_100", 100, 64, EVTCUS_ERR_TOO_LONG, 60, true},
                                         LengthCase{"fits_255_of_256", 255, 256, EVTCUS_OK, 0, false},
                                         LengthCase{"refused_256_of_256", 256, 256, EVTCUS_ERR_TOO_LONG, 60, true}),
                         qvtest::CaseName{});

// A refusal must add its message behind earlier ones and not replace them. The 40 bytes are too
// long for the field but below the 64 where excerpts are cut, so the text is quoted whole.
TEST_F(Values, LengthMessageAppendsToWhatIsThere) {
    diag_.appendFixed("earlier\n");
    EXPECT_EQ(storeInFieldOf(diag_, textOf(40), 32), EVTCUS_ERR_TOO_LONG);
    EXPECT_EQ(diag(), "earlier\n" + lengthMessage(31, textOf(40)));
}


// storeCusText through all its outcomes; expected is the field's content afterwards
// (nullptr: the field keeps its fill byte for byte).
struct StoreCase {
    const char *name;
    std::string text;
    // A std::string cannot stand for a null pointer, so this flag makes the test pass nullptr and
    // ignore text.
    bool noText;
    std::uint32_t status;
    std::string message;
    // This is a bare pointer, so what it points to must outlive the case: a literal or a constant
    // of this file. The test measures it with strlen, so an expected text cannot hold a zero byte.
    const char *stored;
    friend std::ostream &operator<<(std::ostream &out, const StoreCase &c) { return out << c.name; }
};

class StoreCusText : public Values, public testing::WithParamInterface<StoreCase> {};

TEST_P(StoreCusText, StatusMessageAndField) {
    const StoreCase &c = GetParam();
    Field<32> field;
    // The copy is taken before the call so that a refusal can be checked over the whole field,
    // including texts whose first bytes alone would have been acceptable.
    const auto before = field.bytes;
    EXPECT_EQ(qvparse::storeCusText(diag_, c.noText ? nullptr : c.text.c_str(), field.span(), kLineFeedMessage), c.status);
    EXPECT_EQ(diag(), c.message);
    if (!c.stored) {
        EXPECT_EQ(field.bytes, before);
        return;
    }
    // The comparison covers n + 1 bytes, so the terminator is checked along with the text.
    // Everything behind it must still be the fill: a store that padded the field with zeros would
    // fail here.
    const std::size_t n = std::strlen(c.stored);
    EXPECT_EQ(std::string(field.bytes.data(), n + 1), std::string(c.stored, n + 1));
    for (std::size_t i = n + 1; i < field.bytes.size(); ++i)
        EXPECT_EQ(field.bytes[i], '\x7F') << "byte " << i << " written";
}

// Each round adds one character that takes two bytes in UTF-8 and one in ISO-8859-1. Twenty of
// them make 40 bytes before conversion and 20 after it, which tells a length test on the input
// from one on the result.
const std::string kTwentyE = [] {
    std::string s;
    for (int i = 0; i < 20; ++i)
        s += "\xC3\xA9";
    return s;
}();
// 30 bytes are fifteen whole characters; an odd count would cut one in half. This must stay below
// kTwentyE, because constants of one file that need run-time initialisation are set up in the
// order they are defined.
const std::string kFifteenE = kTwentyE.substr(0, 30);
// The same fifteen characters after conversion, one byte each. It is a named constant because a
// case keeps the pointer from its c_str().
const std::string kFifteenLatin1(15, '\xE9');

// With "e_across_step_and_rest" the text has 17 bytes: the two-byte character starts at position
// 15, the last of the second step of eight, and ends at position 16, in the rest. Some literals
// are split in two, as in "\xA9" "cd", because a hexadecimal escape takes in every hexadecimal
// digit that follows it.
INSTANTIATE_TEST_SUITE_P(
    Values, StoreCusText,
    testing::Values(
        StoreCase{"ascii", "Battery low", false, EVTCUS_OK, "", "Battery low"},
        StoreCase{"no_text", "", true, EVTCUS_ERR_NO_TEXT, "", nullptr},
        StoreCase{"line_feed", "two\nlines", false, EVTCUS_ERR_LINE_BREAK, std::string(kLineFeedMessage), nullptr},
        StoreCase{"line_feed_at_end", "text\n", false, EVTCUS_ERR_LINE_BREAK, std::string(kLineFeedMessage),
                  nullptr},
        StoreCase{"carriage_return_accepted", "a\rb", false, EVTCUS_OK, "", "a\rb"},
        StoreCase{"cr_lf_refused", "a\r\nb", false, EVTCUS_ERR_LINE_BREAK, std::string(kLineFeedMessage), nullptr},
        // The length test comes first: its message, not the line-feed message.
        StoreCase{"too_long_with_line_feed", textOf(20) + "\n" + textOf(20), false, EVTCUS_ERR_TOO_LONG,
                  lengthMessage(31, textOf(20) + "\n" + textOf(20)), nullptr},
        StoreCase{"cafe_to_latin1", "Caf\xC3\xA9", false, EVTCUS_OK, "", "Caf\xE9"},
        StoreCase{"fifteen_e_fit", kFifteenE, false, EVTCUS_OK, "", kFifteenLatin1.c_str()},
        // 40 bytes of UTF-8, 20 after conversion: the length counts UTF-8 bytes.
        StoreCase{"twenty_e_refused", kTwentyE, false, EVTCUS_ERR_TOO_LONG, lengthMessage(31, kTwentyE), nullptr},
        // ASCII before the check mark must not reach the field either.
        StoreCase{"check_mark_refused", "abc\xE2\x9C\x93", false, EVTCUS_ERR_XML, "", nullptr},
        StoreCase{"malformed_utf8_refused", "Caf\xC3(", false, EVTCUS_ERR_XML, "", nullptr},
        // The non-ASCII test reads eight bytes a step and the rest one by one: a
        // character in a later step or in the rest must be found all the same.
        StoreCase{"e_in_second_step", "12345678\xC3\xA9z", false, EVTCUS_OK, "", "12345678\xE9z"},
        StoreCase{"e_across_step_and_rest", "123456789012345\xC3\xA9", false, EVTCUS_OK, "",
                  "123456789012345\xE9"},
        StoreCase{"e_in_rest", "1234567890123456\xC3\xA9", false, EVTCUS_OK, "", "1234567890123456\xE9"},
        StoreCase{"check_mark_in_second_step", "12345678\xE2\x9C\x93" "abcde", false, EVTCUS_ERR_XML, "", nullptr},
        StoreCase{"check_mark_in_rest", "1234567890123456\xE2\x9C\x93", false, EVTCUS_ERR_XML, "", nullptr},
        // Only the non-ASCII runs between ASCII runs are converted: each one is checked.
        StoreCase{"e_then_check_mark", "\xC3\xA9 and \xE2\x9C\x93", false, EVTCUS_ERR_XML, "", nullptr},
        StoreCase{"lone_continuation_byte", "ab\xA9" "cd", false, EVTCUS_ERR_XML, "", nullptr},
        StoreCase{"cut_at_the_end", "abc \xC3\xA9 \xC3", false, EVTCUS_ERR_XML, "", nullptr},
        StoreCase{"runs_of_two", "x\xC3\xA9\xC3\xA8y\xC2\xB0", false, EVTCUS_OK, "", "x\xE9\xE8y\xB0"},
        StoreCase{"line_feed_after_first_step", "123456789\nabc", false, EVTCUS_ERR_LINE_BREAK,
                  std::string(kLineFeedMessage), nullptr}),
    qvtest::CaseName{});

// The counterpart of the length test above for the other message: what the diagnostic already held
// must stay in front of it.
TEST_F(Values, LineFeedMessageAppendsToWhatIsThere) {
    diag_.appendFixed("earlier\n");
    Field<32> field;
    EXPECT_EQ(qvparse::storeCusText(diag_, "a\nb", field.span(), kLineFeedMessage), EVTCUS_ERR_LINE_BREAK);
    EXPECT_EQ(diag(), "earlier\n" + std::string(kLineFeedMessage));
}

// A shorter text over a longer one reads back exactly as the shorter text, on
// both the plain and the converting path; bytes behind its terminator stay as they were.
TEST_F(Values, ShorterTextOverLongerText) {
    // stored is a view with an explicit length because the terminator belongs to the comparison.
    // The second text goes in as five bytes of UTF-8 and is stored as three characters and a
    // terminator, hence 4.
    struct Case {
        const char *text;
        std::string_view stored; // with its terminator
    };
    for (const Case c : {Case{"short", {"short\0", 6}}, Case{"\xC3\xA9t\xC3\xA9", {"\xE9t\xE9\0", 4}}}) {
        Field<64> field;
        const std::string_view longer = "a much longer text that was stored before";
        // The old text takes 41 bytes, and the one added copies its terminator too. The view
        // covers a string literal, so that byte exists.
        std::memcpy(field.bytes.data(), longer.data(), longer.size() + 1);
        // The expected field is the old one with just the new text and its terminator laid over
        // it. After "short" the first six bytes are new and " longer text that was stored before"
        // still follows the terminator.
        auto expected = field.bytes;
        std::memcpy(expected.data(), c.stored.data(), c.stored.size());
        EXPECT_EQ(qvparse::storeCusText(diag_, c.text, field.span(), kLineFeedMessage), EVTCUS_OK);
        EXPECT_EQ(field.bytes, expected) << c.text;
        EXPECT_STREQ(field.bytes.data(), std::string(c.stored.substr(0, c.stored.size() - 1)).c_str());
    }
}

// value is checked for refused texts too, so it states what parseNumStr leaves behind on an error
// and not just on success.
struct NumberCase {
    const char *name;
    const char *text;
    std::uint32_t value;
    std::uint32_t status;
    friend std::ostream &operator<<(std::ostream &out, const NumberCase &c) { return out << c.name; }
};

class ParseNumStr : public testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumStr, ValueAndStatus) {
    const NumberCase &c = GetParam();
    // No case expects this start value, so a call that left the variable alone would fail, also
    // where the expected result is 0.
    std::uint32_t value = 0xDEADBEEF; // written in every case
    EXPECT_EQ(qvparse::parseNumStr(c.text, &value), c.status);
    EXPECT_EQ(value, c.value);
}

constexpr std::uint32_t kFmt = EVTCUS_ERR_NUM_FORMAT;

// A refusal can still deliver a number: "0x1G" gives 1 and "12a" gives 12, what was read before
// the bad character, and "042" gives 42. Negative numbers come back as their 32-bit pattern, so
// "-5" is 4294967296 - 5 = 4294967291. In "0x100000001" the ninth digit pushes the first one out
// and 1 remains, while decimals beyond the range stop at its nearest end.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseNumStr,
    testing::Values(
        // The documented examples.
        NumberCase{"hex_0x1A", "0x1A", 26, EVTCUS_OK}, NumberCase{"hex_0XfF", "0XfF", 255, EVTCUS_OK},
        NumberCase{"hex_prefix_alone", "0x", 0, EVTCUS_OK}, NumberCase{"hex_bad_digit", "0x1G", 1, kFmt},
        NumberCase{"decimal_42", "42", 42, EVTCUS_OK}, NumberCase{"zero", "0", 0, EVTCUS_OK},
        NumberCase{"double_zero", "00", 0, kFmt}, NumberCase{"nine_digits", "999999999", 999999999u, EVTCUS_OK},
        NumberCase{"ten_digits", "1000000000", 1000000000u, EVTCUS_OK},
        NumberCase{"digits_then_letter", "12a", 12, kFmt}, NumberCase{"leading_zero", "042", 42, kFmt},
        NumberCase{"minus_5", "-5", 4294967291u, EVTCUS_OK}, NumberCase{"minus_1", "-1", 4294967295u, EVTCUS_OK},
        NumberCase{"letters", "abc", 0, kFmt}, NumberCase{"plus_sign", "+5", 5, kFmt},
        NumberCase{"leading_space", " 5", 5, kFmt}, NumberCase{"trailing_space", "5 ", 5, kFmt},
        NumberCase{"minus_zero", "-0", 0, kFmt}, NumberCase{"empty", "", 0, kFmt},
        // Hexadecimal prefix anywhere: refused at the third character, nothing accumulated.
        NumberCase{"prefix_inside", "10x5", 0, kFmt},
        // Hexadecimal wraps in 32 bits without a test.
        NumberCase{"hex_largest", "0xFFFFFFFF", 4294967295u, EVTCUS_OK},
        NumberCase{"hex_wraps", "0x100000001", 1, EVTCUS_OK},
        // Decimal range, identical on every platform; beyond it saturates like a 32-bit atol.
        NumberCase{"int32_max", "2147483647", 2147483647u, EVTCUS_OK},
        NumberCase{"above_int32_max", "2147483648", 2147483647u, kFmt},
        NumberCase{"int32_min", "-2147483648", 2147483648u, EVTCUS_OK},
        NumberCase{"below_int32_min", "-2147483649", 2147483648u, kFmt},
        NumberCase{"far_above", "99999999999999999999999", 2147483647u, kFmt},
        NumberCase{"far_below", "-99999999999999999999999", 2147483648u, kFmt},
        NumberCase{"unsigned_spelling_of_minus_1", "4294967295", 2147483647u, kFmt},
        NumberCase{"no_text", nullptr, 0, kFmt}),
    qvtest::CaseName{});

} // namespace

namespace {

// slips is a set of bits, so one text can carry several, joined with |. Where plain is null the
// test returns early and slips is not compared.
struct FormCase {
    const char *name;
    std::string written;
    const char *plain; // nullptr: no plain form
    std::uint16_t slips;
    friend std::ostream &operator<<(std::ostream &out, const FormCase &c) { return out << c.name; }
};

class PlainNumbers : public testing::TestWithParam<FormCase> {};

// The plain form is one the loader reads; what cannot be told apart from a word or a fraction
// gets none.
TEST_P(PlainNumbers, AsTheLoaderReadsThem) {
    const auto plain = qvparse::plainNumber(GetParam().written);
    // A missing result also covers a text that is already plain, such as "42". The early return
    // keeps the lines below from reading a result that does not exist.
    if (!GetParam().plain) {
        EXPECT_FALSE(plain) << plain->written();
        return;
    }
    // This has to be an ASSERT: the next lines read through the result, so the test must stop here
    // when there is none.
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->written(), GetParam().plain);
    EXPECT_EQ(plain->slips, GetParam().slips);
}

// Separators count when the groups behind them have three digits: "65,538" qualifies and "12,34"
// does not. "1F" is taken as hexadecimal, but "abc", without a decimal digit, might be a word.
// "99,999,999,999" is grouped properly, yet its value does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Forms, PlainNumbers,
    testing::Values(FormCase{"thousands_comma", "65,538", "65538", qvparse::kGroupSeparators},
                    FormCase{"thin_spaces", "1\xE2\x80\x89" "000", "1000", qvparse::kGroupSeparators},
                    FormCase{"apostrophes", "1'000'000", "1000000", qvparse::kGroupSeparators},
                    FormCase{"uneven_groups", "12,34", nullptr, 0},
                    FormCase{"fraction", "1.5", nullptr, 0},
                    FormCase{"point_and_zeros", "5.00", "5", qvparse::kDecimalPoint},
                    FormCase{"devanagari", "\xE0\xA5\xA7\xE0\xA5\xA8", "12", qvparse::kOtherDigits},
                    FormCase{"c_suffix_decimal", "10U", "10", qvparse::kCSuffix},
                    FormCase{"h_suffix", "1A021h", "0x1A021", qvparse::kHSuffix},
                    FormCase{"hex_without_mark", "1F", "0x1F", qvparse::kHexWithoutMark},
                    FormCase{"letters_alone", "abc", nullptr, 0},
                    FormCase{"plus_and_spaces", " +7 ", "7", qvparse::kPlusSign | qvparse::kBlanks},
                    FormCase{"plain_already", "42", nullptr, 0},
                    FormCase{"too_large_for_an_id", "99,999,999,999", nullptr, 0}),
    qvtest::CaseName{});

} // namespace
