// Documents in the encodings agents' editors write, loaded against the reference schema:
// each gives the table its UTF-8 twin gives, and the same table on every platform.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>

#include "qvparseXML.h"
#include "support/fixtures.h"

namespace {

using qvtest::TablePtr;

enum class Encoding { Utf8, Windows1252, Iso8859_15, Iso8859_1, Utf16Le, Utf16Be, UsAscii, ShiftJis };

// The document as its author means it, in UTF-8; the name of its first event varies.
std::string documentText(const char *declared, const std::string &eventName) {
    return std::string("<?xml version=\"1.0\" encoding=\"") + declared + "\"?>\n" +
           "<!-- Preise in € -->\n"
           "<eventCustomization>\n"
           "  <language>fr</language>\n"
           "  <classes><class id=\"battery\">Batterie épuisée</class></classes>\n"
           "  <events>\n"
           "    <event class=\"battery\" code=\"3\">\n"
           "      <name>" +
           eventName +
           "</name>\n"
           "      <severity>warning</severity>\n"
           "      <id>0x1003</id>\n"
           "      <description>La charge est tombée sous 30 %.</description>\n"
           "      <log>popup</log>\n"
           "    </event>\n"
           "  </events>\n"
           "</eventCustomization>\n";
}

std::u32string codePoints(const std::string &utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        out += c;
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::string characterReference(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "&#x%X;", static_cast<unsigned>(c));
    return text;
}

// Bytes of a character in a code page, or "" when it has none.
std::string inCodePage(Encoding e, char32_t c) {
    static const std::map<char32_t, std::string> kShiftJis = {
        {U'日', "\x93\xFA"}, {U'本', "\x96\x7B"}, {U'語', "\x8C\xEA"}};
    if (c < 0x80)
        return std::string(1, static_cast<char>(c));
    switch (e) {
    case Encoding::Windows1252:
        if (c == U'€')
            return "\x80";
        [[fallthrough]];
    case Encoding::Iso8859_1:
        return c >= 0xA0 && c <= 0xFF ? std::string(1, static_cast<char>(c)) : "";
    case Encoding::Iso8859_15:
        if (c == U'€')
            return "\xA4";
        return c >= 0xA0 && c <= 0xFF &&
                       std::u32string_view(U"\xA4\xA6\xA8\xB4\xB8\xBC\xBD\xBE").find(c) == std::u32string_view::npos
                   ? std::string(1, static_cast<char>(c))
                   : "";
    case Encoding::ShiftJis: {
        const auto found = kShiftJis.find(c);
        return found == kShiftJis.end() ? "" : found->second;
    }
    default:
        return "";
    }
}

void appendUtf16(std::string &out, char32_t unit, bool bigEndian) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

// The document's bytes in an encoding. A character the encoding lacks is written as a
// character reference (inside the comment it stays text, which no table holds).
std::string encode(Encoding e, const std::string &utf8) {
    std::string out;
    const bool bigEndian = e == Encoding::Utf16Be;
    switch (e) {
    case Encoding::Utf8:
        return utf8;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
        appendUtf16(out, 0xFEFF, bigEndian);
        for (const char32_t c : codePoints(utf8))
            appendUtf16(out, c, bigEndian); // the document holds no character beyond the BMP
        return out;
    default:
        for (const char32_t c : codePoints(utf8)) {
            const std::string bytes = inCodePage(e, c);
            out += bytes.empty() ? characterReference(c) : bytes;
        }
        return out;
    }
}

// FNV-1a over the table without errMsg, whose text may name the document's path.
std::uint64_t digestWithoutErrMsg(const EvtCusTable &table) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(&table);
    const std::size_t skipFrom = offsetof(EvtCusTable, errMsg), skipTo = skipFrom + sizeof table.errMsg;
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < sizeof table; ++i) {
        if (i >= skipFrom && i < skipTo)
            continue;
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

constexpr char kFrenchName[] = "Café brûlé";
constexpr char kEuroName[] = "Prix 5 €";
constexpr char kJapaneseName[] = "日本語";

// The same digests on every platform: the tables agree byte for byte.
constexpr std::uint64_t kFrenchTable = 0x907c76c6f02b56e4;
// A refused name leaves what the load stored before it: the same whichever character it was.
constexpr std::uint64_t kNameRefused = 0x9038aa6f976cf90c;

struct EncodingCase {
    const char *name;
    Encoding encoding;
    const char *declared;
    const char *eventName;
    std::uint32_t status;
    std::uint64_t digest;
    friend std::ostream &operator<<(std::ostream &out, const EncodingCase &c) { return out << c.name; }
};

class Encodings : public testing::TestWithParam<EncodingCase> {
  protected:
    static void SetUpTestSuite() {
        schema_ = new qvtest::SchemaFolder(
            qvtest::readFile(std::filesystem::path(QVPARSEXML_SOURCE_DIR) / "schema" / "event_TALVO.rng"));
    }
    static void TearDownTestSuite() {
        delete schema_;
        schema_ = nullptr;
    }
    static qvtest::SchemaFolder *schema_;
};
qvtest::SchemaFolder *Encodings::schema_ = nullptr;

TEST_P(Encodings, SameTableAsTheUtf8TwinOnEveryPlatform) {
    const EncodingCase &c = GetParam();
    const TablePtr twin = qvtest::makeTable(), table = qvtest::makeTable();
    const std::uint32_t twinStatus = qvtest::loadText(twin.get(), documentText("UTF-8", c.eventName));

    const std::uint32_t status =
        qvtest::loadText(table.get(), encode(c.encoding, documentText(c.declared, c.eventName)));

    EXPECT_EQ(status, c.status) << std::hex << "0x" << status << ": " << table->errMsg;
    EXPECT_EQ(status, twinStatus) << table->errMsg;
    EXPECT_EQ(std::memcmp(table.get(), twin.get(), sizeof *table), 0) << "errMsg: " << table->errMsg;
    EXPECT_EQ(digestWithoutErrMsg(*table), c.digest) << "0x" << std::hex << digestWithoutErrMsg(*table);
}

INSTANTIATE_TEST_SUITE_P(
    Document, Encodings,
    testing::Values(
        EncodingCase{"utf8", Encoding::Utf8, "UTF-8", kFrenchName, EVTCUS_OK, kFrenchTable},
        EncodingCase{"windows_1252", Encoding::Windows1252, "windows-1252", kFrenchName, EVTCUS_OK, kFrenchTable},
        EncodingCase{"iso_8859_15", Encoding::Iso8859_15, "ISO-8859-15", kFrenchName, EVTCUS_OK, kFrenchTable},
        EncodingCase{"iso_8859_1", Encoding::Iso8859_1, "ISO-8859-1", kFrenchName, EVTCUS_OK, kFrenchTable},
        EncodingCase{"utf16le_with_bom", Encoding::Utf16Le, "UTF-16", kFrenchName, EVTCUS_OK, kFrenchTable},
        EncodingCase{"utf16be_with_bom", Encoding::Utf16Be, "UTF-16", kFrenchName, EVTCUS_OK, kFrenchTable},
        EncodingCase{"us_ascii", Encoding::UsAscii, "US-ASCII", kFrenchName, EVTCUS_OK, kFrenchTable},
        // Read, then refused by the ISO-8859-1 copy: the table holds no euro sign nor kanji.
        EncodingCase{"windows_1252_euro_in_a_name", Encoding::Windows1252, "windows-1252", kEuroName, EVTCUS_ERR_XML,
                     kNameRefused},
        EncodingCase{"shift_jis_japanese_name", Encoding::ShiftJis, "Shift_JIS", kJapaneseName, EVTCUS_ERR_XML,
                     kNameRefused}),
    qvtest::CaseName{});

// Documents no converter reads: refused before anything is stored, the same way everywhere.
struct UnreadableCase {
    const char *name;
    std::string bytes;
    const char *message; // part of errMsg
    friend std::ostream &operator<<(std::ostream &out, const UnreadableCase &c) { return out << c.name; }
};

class Unreadable : public testing::TestWithParam<UnreadableCase> {};

TEST_P(Unreadable, RefusedWithTheTableUntouched) {
    const UnreadableCase &c = GetParam();
    qvtest::SchemaFolder schema;
    const TablePtr table = qvtest::makeTable(), before = qvtest::makeTable();

    EXPECT_EQ(qvtest::loadText(table.get(), c.bytes), EVTCUS_ERR_XML) << table->errMsg;

    EXPECT_TRUE(qvtest::onlyErrMsgChanged(*table, *before));
    EXPECT_NE(std::strstr(table->errMsg, c.message), nullptr) << table->errMsg;
}

INSTANTIATE_TEST_SUITE_P(
    Document, Unreadable,
    testing::Values(UnreadableCase{"unknown_encoding",
                                   "<?xml version=\"1.0\" encoding=\"x-qvparse-unknown\"?>\n<e>text</e>\n",
                                   "Unsupported encoding x-qvparse-unknown"},
                    // 0x81 is no character of windows-1252, whatever a converter could map it to.
                    UnreadableCase{"windows_1252_unassigned_byte",
                                   "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<e>A\x81</e>\n",
                                   "conversion failed"}),
    qvtest::CaseName{});

} // namespace
