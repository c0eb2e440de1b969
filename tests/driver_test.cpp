// The load driver: arguments, parse failures, the walk over the root's children, language.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

using qvtest::loadBody;
using qvtest::makeTable;

// Runs whole loads and checks which parts of the caller's table they change. Most tests prefill
// the table with the byte 0x5A, so a field the load left alone can be told from one it set to
// zero: an untouched numEvt reads 0x5A5A. They go from refused arguments and unreadable or
// malformed documents to accepted ones, where the language text, the event count and errMsg are
// compared. A SchemaFolder is set up before the loads that get as far as reading a file.
TEST(Driver, MissingArgumentsTouchNothing) {
    auto table = makeTable(0x5A);
    auto before = makeTable(0x5A);
    EXPECT_EQ(loadEvtCus(table.get(), nullptr), EVTCUS_ERR_NULL_ARG);
    // The comparison spans the whole table, errMsg included, so a missing path is reported by the
    // status alone.
    EXPECT_EQ(std::memcmp(table.get(), before.get(), sizeof(EvtCusTable)), 0);
    EXPECT_EQ(loadEvtCus(nullptr, "doc.xml"), EVTCUS_ERR_NULL_ARG);
}

TEST(Driver, GetNumEvtIsAlwaysZero) {
    auto table = makeTable();
    table->numEvt = 7;
    EXPECT_EQ(getNumEvt(nullptr), 0);
    EXPECT_EQ(getNumEvt(table.get()), 0);
    // No object lives at this address; a call that followed the pointer would most likely crash
    // instead of returning 0.
    EXPECT_EQ(getNumEvt(reinterpret_cast<void *>(static_cast<std::uintptr_t>(-1))), 0);
}

TEST(Driver, MissingFileIsAnXmlError) {
    qvtest::SchemaFolder schema;
    auto table = makeTable(0x5A);
    EXPECT_EQ(loadEvtCus(table.get(), "/nonexistent/folder/doc.xml"), EVTCUS_ERR_XML);
    EXPECT_NE(std::string(table->errMsg).find("/nonexistent/folder/doc.xml"), std::string::npos) << table->errMsg;
    // The count keeps its fill, so a failed load has not reset it on the way.
    EXPECT_EQ(table->numEvt, 0x5A5A);
}

TEST(Driver, MalformedDocumentReportsLibxml2TextBounded) {
    qvtest::SchemaFolder schema;
    auto table = makeTable(0x5A);
    EXPECT_EQ(qvtest::loadText(table.get(), "<root><language>en</root>"), EVTCUS_ERR_XML);
    EXPECT_NE(std::string(table->errMsg).find("mismatch"), std::string::npos) << table->errMsg;

    // However many errors a document has, the text stays within 1022 characters.
    std::string many = "<root>";
    // Each element repeats an attribute, which is an error of its own, so 300 of them offer far
    // more text than errMsg can hold.
    for (int i = 0; i < 300; ++i)
        many += "<a b='1' b='2'/>";
    many += "</root";
    EXPECT_EQ(qvtest::loadText(table.get(), many), EVTCUS_ERR_XML);
    EXPECT_LE(strnlen(table->errMsg, sizeof table->errMsg), 1022u);
    // The lower bound shows that messages were gathered until the buffer was well filled, not just
    // the first one kept.
    EXPECT_GT(std::strlen(table->errMsg), 768u);
}

// body is what stands inside the root element; language is the exact text expected in the field,
// without its terminator.
struct LanguageCase {
    const char *name;
    std::string body;
    std::string language;
    friend std::ostream &operator<<(std::ostream &out, const LanguageCase &c) { return out << c.name; }
};

class Language : public testing::TestWithParam<LanguageCase> {};

TEST_P(Language, StoresTheLastTextThatFits) {
    qvtest::SchemaFolder schema;
    auto table = makeTable(0x5A);
    ASSERT_EQ(loadBody(table.get(), GetParam().body), EVTCUS_OK) << table->errMsg;
    EXPECT_EQ(std::string(table->language), GetParam().language);
    EXPECT_EQ(table->numEvt, 0x5A5A);
    EXPECT_STREQ(table->errMsg, "");
    // Byte 31 is the field's last. A text of 31 characters puts its terminator there; after a
    // shorter one the byte still holds the fill, so the store writes no padding behind the
    // terminator.
    EXPECT_EQ(table->language[31], GetParam().language.size() == 31 ? '\0' : 0x5A);
}

// The field takes 31 bytes of text. With 30 letters, a two-byte character would end at 32, so it
// is left out whole and 30 bytes remain; with 29 letters it ends at 31 and stays. In the same way
// 29 + 3 and 28 + 4 both make 32, leaving 29 and 28 bytes.
INSTANTIATE_TEST_SUITE_P(
    Driver, Language,
    testing::Values(LanguageCase{"only_language", "<language>en</language>", "en"},
                    LanguageCase{"last_one_wins", "<language>de</language><other/><language>fr</language>", "fr"},
                    LanguageCase{"empty_element", "<language/>", ""},
                    LanguageCase{"cut_to_field", "<language>" + std::string(40, 'x') + "</language>",
                                 std::string(31, 'x')},
                    // Cut where a whole character ends: the field stays valid UTF-8.
                    LanguageCase{"two_byte_character_across_the_cut",
                                 "<language>" + std::string(30, 'x') + "\xC3\xA9zz</language>", std::string(30, 'x')},
                    LanguageCase{"two_byte_character_ending_at_the_cut",
                                 "<language>" + std::string(29, 'x') + "\xC3\xA9zzz</language>",
                                 std::string(29, 'x') + "\xC3\xA9"},
                    LanguageCase{"three_byte_character_across_the_cut",
                                 "<language>" + std::string(29, 'x') + "\xE2\x9C\x93z</language>",
                                 std::string(29, 'x')},
                    LanguageCase{"four_byte_character_across_the_cut",
                                 "<language>" + std::string(28, 'x') + "\xF0\x9F\x98\x80z</language>",
                                 std::string(28, 'x')},
                    LanguageCase{"utf8_unconverted", "<language>fran\xC3\xA7" "ais</language>",
                                 "fran\xC3\xA7" "ais"},
                    // Read as a section, the instruction would leave an empty language.
                    LanguageCase{"processing_instruction_named_like_it_passed_over",
                                 "<language>en</language><?language fr?>", "en"},
                    LanguageCase{"capitalised_events_passed_over",
                                 "<Events><event class='battery' code='1'/></Events><language>en</language>", "en"}),
    qvtest::CaseName{});

// The order matters: the capitalised section is loaded first, while numEvt still holds its fill.
// After the lower-case one the count is 0, and a later load could no longer show that it was left
// alone.
TEST(Driver, EventsSectionResetsCountButCapitalisedOneIsPassedOver) {
    qvtest::SchemaFolder schema;
    auto table = makeTable(0x5A);
    ASSERT_EQ(loadBody(table.get(), "<Events/>"), EVTCUS_OK);
    EXPECT_EQ(table->numEvt, 0x5A5A);
    ASSERT_EQ(loadBody(table.get(), "<events/>"), EVTCUS_OK);
    EXPECT_EQ(table->numEvt, 0);
}

TEST(Driver, PathLongerThanThePathBufferIsParsedAsGiven) {
    qvtest::SchemaFolder schema;
    qvtest::TempDir dir;
    std::filesystem::path deep = dir.path();
    // Six folder names of 60 letters with their separators add 366 characters, which passes the
    // 300 asserted below wherever the temporary folder lies, while each single name stays short
    // enough for common file systems.
    for (int i = 0; i < 6; ++i)
        deep /= std::string(60, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    const std::filesystem::path doc = deep / "doc.xml";
    ASSERT_GT(doc.string().size(), 300u);
    { std::ofstream(doc) << "<root><language>en</language></root>"; }
    auto table = makeTable();
    EXPECT_EQ(qvtest::load(table.get(), doc), EVTCUS_OK) << table->errMsg;
    EXPECT_STREQ(table->language, "en");
}

} // namespace
