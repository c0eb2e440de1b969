// The preview page of evtcus render, without a browser: the escaping of every text, the
// page model built from a table, and the page it writes for hostile and refused documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "page/assets.h"
#include "page/escape.h"
#include "page/page.h"
#include "page/sha256.h"
#include "page/writer.h"
#include "support/fixtures.h"
#include "support/loading.h"

namespace {

using evtcus::Level;
using evtcus::Problem;
using evtcus::render::buildPage;
using evtcus::render::Page;
using evtcus::render::PageInput;
using evtcus::render::SourceLine;
using evtcus::render::writePage;
using qvparse::Slot;
using qvparse::SlotKind;

// ---- escaping --------------------------------------------------------------------------

struct EscapeCase {
    const char *name;
    // A std::string with an explicit length where needed, so that a case can hold a NUL byte:
    // std::string("a\0b", 3) keeps all three bytes, while a plain literal would end after the a.
    std::string text;
    std::string html;
    // gtest prints a parameter through this operator when a test fails. The name alone keeps raw
    // control bytes and broken sequences of the text out of the test log.
    friend std::ostream &operator<<(std::ostream &out, const EscapeCase &c) { return out << c.name; }
};

class Escape : public testing::TestWithParam<EscapeCase> {};

// Compares bytes, so both halves count: markup characters become references, and bytes that are no
// valid UTF-8 become U+FFFD (EF BF BD) while their neighbours stay. The byte E9 before '!' gives
// one U+FFFD and the '!' survives.
TEST_P(Escape, ReadsAsTheSameText) { EXPECT_EQ(evtcus::render::escaped(GetParam().text), GetParam().html); }

// Expected strings that go on with a hex digit after an escape are split in two literals: in
// "\xBD" "b" the b would otherwise be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Render, Escape,
    testing::Values(EscapeCase{"script_tag", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
                    EscapeCase{"both_quotes", "a\"b'c", "a&quot;b&#39;c"},
                    EscapeCase{"ampersand_and_reference", "R&D &amp;", "R&amp;D &amp;amp;"},
                    EscapeCase{"attribute_breakout", "\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
                    EscapeCase{"non_ascii_kept", "Caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80",
                               "Caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
                    EscapeCase{"latin1_byte_replaced", "Caf\xE9!", "Caf\xEF\xBF\xBD!"},
                    EscapeCase{"cut_sequence_replaced", "ab\xC3", "ab\xEF\xBF\xBD"},
                    EscapeCase{"controls_replaced_whitespace_kept", std::string("a\x01\tb\n\x7F", 6),
                               "a\xEF\xBF\xBD\tb\n\xEF\xBF\xBD"},
                    EscapeCase{"nul_replaced", std::string("a\0b", 3),
                               "a\xEF\xBF\xBD"
                               "b"}),
    qvtest::CaseName{});

// Control characters and the characters that show nothing or steer the text's direction
// become markers with their code points; Kept leaves tabs and line breaks to a block of lines.
struct MarkCase {
    const char *name;
    std::string text;
    // Decides about tab and line feed. Marked turns both into markers; Kept leaves them as they
    // are. A carriage return becomes a marker under either one, as the case lines_kept_in_a_block
    // shows for Kept.
    evtcus::render::Layout layout;
    std::string html;
    friend std::ostream &operator<<(std::ostream &out, const MarkCase &c) { return out << c.name; }
};

class Mark : public testing::TestWithParam<MarkCase> {};

// marked() does the work of escaped() as well: markup characters still become references and
// broken bytes U+FFFD, while invisible characters get a span with the code point.
TEST_P(Mark, ShowsInvisibleCharacters) {
    EXPECT_EQ(evtcus::render::marked(GetParam().text, GetParam().layout), GetParam().html);
}

constexpr auto kMarked = evtcus::render::Layout::Marked;
constexpr auto kKept = evtcus::render::Layout::Kept;

// Code points are written with at least four hex digits, so NUL is 0000 and F3 A0 80 81 is E0001.
// A broken sequence costs one U+FFFD for each of its bytes here: E2 82 at the end gives two. The
// no-break space (C2 A0) counts as visible text and stays unmarked.
INSTANTIATE_TEST_SUITE_P(
    Render, Mark,
    testing::Values(
        MarkCase{"right_to_left_override", "a\xE2\x80\xAE" "b", kMarked,
                 "a<span class=\"cp\" data-cp=\"202E\">U+202E</span>b"},
        MarkCase{"zero_width_space_and_bom", "\xE2\x80\x8B\xEF\xBB\xBF", kMarked,
                 "<span class=\"cp\" data-cp=\"200B\">U+200B</span><span class=\"cp\" data-cp=\"FEFF\">U+FEFF</span>"},
        MarkCase{"isolate_and_tag_characters", "\xE2\x81\xA6\xF3\xA0\x80\x81", kMarked,
                 "<span class=\"cp\" data-cp=\"2066\">U+2066</span><span class=\"cp\" data-cp=\"E0001\">U+E0001</span>"},
        MarkCase{"controls_and_soft_hyphen", std::string("\0\t\r\xC2\xAD", 5), kMarked,
                 "<span class=\"cp\" data-cp=\"0000\">U+0000</span><span class=\"cp\" data-cp=\"0009\">U+0009</span>"
                 "<span class=\"cp\" data-cp=\"000D\">U+000D</span><span class=\"cp\" data-cp=\"00AD\">U+00AD</span>"},
        MarkCase{"lines_kept_in_a_block", "a\tb\nc\r", kKept, "a\tb\nc<span class=\"cp\" data-cp=\"000D\">U+000D</span>"},
        MarkCase{"markup_and_broken_bytes_as_before", "<\xC3&\xE2\x82", kMarked, "&lt;\xEF\xBF\xBD&amp;\xEF\xBF\xBD\xEF\xBF\xBD"},
        MarkCase{"visible_text_unchanged", "Caf\xC3\xA9 \xE2\x9C\x93 \xC2\xA0", kMarked, "Caf\xC3\xA9 \xE2\x9C\x93 \xC2\xA0"}),
    qvtest::CaseName{});

// A title element holds text and no elements, so the marker is [U+202E] in place of a span. The
// '<' comes back unescaped: this function does not make HTML, and whoever puts its result into a
// page still has to escape it.
TEST(RenderEscape, PlainTextMarkersForTheTitle) {
    EXPECT_EQ(evtcus::render::plainMarked("doc\xE2\x80\xAE.xml<"), "doc[U+202E].xml<");
}

// ---- the hash the content security policy names ------------------------------------------

struct HashCase {
    const char *name;
    std::string data;
    const char *base64;
    friend std::ostream &operator<<(std::ostream &out, const HashCase &c) { return out << c.name; }
};

class Sha256 : public testing::TestWithParam<HashCase> {};

TEST_P(Sha256, KnownAnswers) {
    // 32 hash bytes make 44 base64 characters, the last of them one '=' of padding. The string is
    // built from data and size, so the test does not rely on a terminating NUL.
    const auto encoded = evtcus::render::base64(evtcus::render::sha256(GetParam().data));
    EXPECT_EQ(std::string(encoded.data(), encoded.size()), GetParam().base64);
}

// The standard's examples, and lengths either side of a block's room for the length.
INSTANTIATE_TEST_SUITE_P(
    Render, Sha256,
    testing::Values(HashCase{"empty", "", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
                    HashCase{"abc", "abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
                    HashCase{"two_blocks_448_bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                             "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
                    HashCase{"one_block_55_bytes", std::string(55, 'a'), "n0OQ+NMMLdkuyfCVtl4rmumwqSWlJY4kHJ8ekQ9zQxg="},
                    HashCase{"a_whole_block", std::string(64, 'a'), "/+BU/nrgy23GXDr5th1SCfQ5hR20PQulmXM33xVGaOs="},
                    HashCase{"a_million", std::string(1000000, 'a'), "zcduXJkU+5KBocfihNc+Z/GAmkiklyAOBG05zMcRLNA="}),
    qvtest::CaseName{});

// Usable at compile time, and base64 pads a short tail.
static_assert(evtcus::render::sha256("abc")[0] == 0xBA && evtcus::render::sha256("abc")[31] == 0xAD);
// One byte 'f' encodes to "Zg==", so index 2 is already padding; two bytes "fo" encode to "Zm8=",
// so index 2 still carries data and the padding is one character.
static_assert(evtcus::render::base64(std::array<std::uint8_t, 1>{'f'})[2] == '=' &&
              evtcus::render::base64(std::array<std::uint8_t, 2>{'f', 'o'})[2] == '8');

// ---- the model -------------------------------------------------------------------------

template <std::size_t N> void put(char (&field)[N], const char *text) {
    // Cuts at N - 1 bytes to leave room for the terminator, so a long test text can go into a
    // short field without running into the next one. The cut is by bytes and may split a UTF-8
    // character; bytes after the terminator keep their old content.
    const std::size_t length = std::min(std::strlen(text), N - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

// Two events of battery and one of an unknown class; German texts in ISO-8859-1.
qvtest::TablePtr sampleTable() {
    // Array indexes are the ids the tests look up later: severity 3 is warning, log location 5 is
    // popup, class 1 is battery. Changing an index here changes the anchors expected below, such
    // as "location-5".
    qvtest::TablePtr t = qvtest::makeTable(0);
    put(t->language, "de");
    put(t->severityName[3], "Warnung");
    put(t->logLocationName[5], "Meldungsfenster");
    put(t->className[1], "Akku");
    put(t->className[0], "Unbekannt");
    // Has to agree with the three rows of events and with the bound of the loop below. The page
    // takes this number of events, and their positions 0 to 2 become the anchors event-0 to
    // event-2.
    t->numEvt = 3;
    const struct {
        std::uint16_t classId, code;
        // In these rows the id is the class times 0x1000 plus the code: class 1 with code 10 gives
        // 0x100A, class 0 with code 7 gives 7. The table gets the ids as written here; nothing
        // computes them.
        std::uint32_t id;
        std::uint8_t severity;
        // The byte E4 is the a-umlaut in ISO-8859-1 and not valid UTF-8 before a 'c', so the page
        // model has to convert it. The literal is split because that 'c' would otherwise belong to
        // the hex escape.
        const char *name;
    } events[] = {{1, 3, 0x1003, 3,
                   "Akku schw\xE4"
                   "cher"},
                  {1, 10, 0x100A, 2, "Lernzyklus"},
                  {0, 7, 7, 0, "Fremd"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EvtCusEntry &e = t->evt[i];
        e.classId = events[i].classId;
        e.code = events[i].code;
        e.evtId = events[i].id;
        e.severity = events[i].severity;
        put(e.name, events[i].name);
    }
    // Location 5 is set before location 3, so the expected list {"buzzer", "popup"} shows that the
    // model goes by the index of the flag.
    t->evt[0].logFlag[5] = 1;
    t->evt[0].logFlag[3] = 1;
    // Beyond numEvt: never shown.
    put(t->evt[3].name, "stale");
    return t;
}

// Stores the address of the table and no copy, so the table has to live until buildPage has read
// it. The source stays unset, so tests that want lines of the document around a problem set it
// themselves. The time is a fixed text, which keeps the page the same on every run.
PageInput input(const EvtCusTable &t, std::uint32_t status = EVTCUS_OK, std::vector<Problem> problems = {}) {
    PageInput in;
    in.document = "doc.xml";
    in.schemaPath = "event_TALVO.rng";
    in.schemaReason = "given with --schema";
    in.status = status;
    in.table = &t;
    in.problems = std::move(problems);
    in.renderedAt = "2026-01-02 03:04 UTC";
    return in;
}

Problem problemAt(std::optional<Slot> slot, std::uint32_t status, bool deciding) {
    Problem p;
    p.file = "doc.xml";
    p.line = 12;
    p.column = 5;
    // EVTCUS_OK is how a test asks for a warning: a problem that is listed but refuses nothing.
    // Any other status makes an error.
    p.level = status == EVTCUS_OK ? Level::Warning : Level::Error;
    p.status = status;
    p.message = "a problem";
    p.deciding = deciding;
    // The table entry the problem belongs to, by kind and index; nullopt stands for a problem that
    // no entry can show.
    p.slot = slot;
    return p;
}

// The anchor carries the kind as well as the id ("severity-3", "class-39"), so one search over all
// sections finds the row. The result points into the page, so it is valid only as long as that
// page lives.
const evtcus::render::VocabularyRow *row(const Page &page, const std::string &anchor) {
    for (const auto &section : page.vocabulary)
        for (const auto &r : section.rows)
            if (r.anchor == anchor)
                return &r;
    // An absent row is a result the tests ask for, as with class-24, and not an error of the
    // lookup.
    return nullptr;
}

TEST(RenderModel, EventsAndVocabularyAsTheTableHoldsThem) {
    const auto t = sampleTable();
    const Page page = buildPage(input(*t));
    EXPECT_TRUE(page.complete);
    EXPECT_EQ(page.statusName, "EVTCUS_OK");
    EXPECT_EQ(page.language, "de");
    EXPECT_EQ(page.textLanguage, "de") << "the customized texts are marked as German";
    // ASSERT and not EXPECT: the lines below index the events 0 and 2, which would read past the
    // end of a shorter list.
    ASSERT_EQ(page.events.size(), 3u);

    const auto &first = page.events[0];
    EXPECT_EQ(first.anchor, "event-0");
    EXPECT_EQ(first.classKeyword, "battery");
    EXPECT_EQ(first.classText, "Akku");
    EXPECT_EQ(first.code, 3u);
    EXPECT_EQ(first.eventId, 0x1003u);
    EXPECT_EQ(first.severityKeyword, "warning");
    EXPECT_EQ(first.severityText, "Warnung");
    EXPECT_EQ(first.logLocations, (std::vector<std::string>{"buzzer", "popup"})); // by location id: 3, 5
    EXPECT_EQ(first.name.text, "Akku schw\xC3\xA4"
                               "cher");
    // The stored text has 14 bytes in ISO-8859-1. The umlaut takes two bytes in UTF-8, which makes
    // 15; this count is the one to hold against the limit of 63.
    EXPECT_EQ(first.name.bytes, 15u) << "UTF-8 bytes, as the loader counts";
    EXPECT_EQ(first.name.limit, 63u);
    EXPECT_EQ(first.description.limit, 255u);
    // Class 0 has no keyword of its own, so the model puts a fixed phrase here, while the text
    // beside it still comes from the table's className[0].
    EXPECT_EQ(page.events[2].classKeyword, "unknown class");
    EXPECT_EQ(page.events[2].classText, "Unbekannt");

    ASSERT_EQ(page.vocabulary.size(), 3u);
    EXPECT_EQ(page.vocabulary[0].customized, 1u);
    EXPECT_EQ(page.vocabulary[1].customized, 1u);
    EXPECT_EQ(page.vocabulary[2].customized, 1u) << "slot 0 holds unknown names, not a class";
    EXPECT_EQ(page.vocabulary[0].keywords, 8u);
    EXPECT_EQ(page.vocabulary[1].keywords, 5u);
    // Counts keywords and not rows: the slot for unknown names has a row but no keyword, hence 35
    // here and 36 rows below.
    EXPECT_EQ(page.vocabulary[2].keywords, 35u);
    EXPECT_EQ(page.vocabulary[0].rows.size(), 8u);
    EXPECT_EQ(page.vocabulary[1].rows.size(), 5u);
    EXPECT_EQ(page.vocabulary[2].rows.size(), 36u) << "35 classes and the slot for unknown names";
    ASSERT_NE(row(page, "location-5"), nullptr);
    EXPECT_EQ(row(page, "location-5")->keyword, "popup");
    EXPECT_EQ(row(page, "location-5")->text.text, "Meldungsfenster");
    // The number in an anchor is the class id and not the position of the row: the ids have gaps,
    // so 35 classes can reach id 39.
    EXPECT_EQ(row(page, "class-39")->keyword, "power_management");
    EXPECT_EQ(row(page, "class-24"), nullptr) << "no class has id 24";
}

TEST(RenderModel, SlotForUnknownClassNamesOnlyWhenItHoldsAText) {
    auto t = sampleTable();
    // An empty string is how the table says that a slot holds no text. The third event still has
    // class 0, so the test also shows that an event using the class does not bring the row back.
    t->className[0][0] = '\0';
    // The page is a temporary that lives to the end of this statement. That is enough to compare
    // the pointer with nullptr, but the pointer must not be kept.
    EXPECT_EQ(row(buildPage(input(*t)), "class-0"), nullptr);
}

TEST(RenderModel, RefusalLinksProblemsToTheRowsThePageShows) {
    const auto t = sampleTable();
    // Four problems for the four outcomes: an event that is in the table, a vocabulary row, an
    // event index past numEvt, and no slot at all. Their order matters, since rows refer to
    // problems by position in this list.
    const Page page = buildPage(input(*t, EVTCUS_ERR_TOO_LONG,
                                      {problemAt(Slot{SlotKind::Event, 1}, EVTCUS_ERR_TOO_LONG, true),
                                       problemAt(Slot{SlotKind::Severity, 3}, EVTCUS_ERR_DUP_SEVERITY, false),
                                       problemAt(Slot{SlotKind::Event, 5}, EVTCUS_ERR_CODE_RANGE, false),
                                       problemAt(std::nullopt, EVTCUS_ERR_INVALID, false)}));
    EXPECT_FALSE(page.complete);
    EXPECT_EQ(page.statusName, "EVTCUS_ERR_TOO_LONG");
    ASSERT_EQ(page.problems.size(), 4u);
    EXPECT_EQ(page.problems[0].place, "doc.xml:12:5");
    EXPECT_EQ(page.problems[0].statusName, "EVTCUS_ERR_TOO_LONG");
    EXPECT_EQ(page.problems[0].target, "event-1");
    // Rows hold positions counted from 0 in page.problems, whereas the anchors on the written page
    // count from 1: position 0 is problem-1 there.
    EXPECT_EQ(page.events[1].problems, std::vector<std::size_t>{0});
    EXPECT_EQ(page.problems[1].target, "severity-3");
    EXPECT_EQ(row(page, "severity-3")->problems, std::vector<std::size_t>{1});
    // The slot says 5 and the table holds three events, so there is no row to link to. The target
    // stays empty, which avoids a link that leads nowhere.
    EXPECT_EQ(page.problems[2].target, "") << "event 5 was never stored";
    EXPECT_EQ(page.problems[3].target, "");
    EXPECT_TRUE(page.events[0].problems.empty());
}

// Each problem of a pair names the other's row as related, found by the other's place.
TEST(RenderModel, PairNamesTheOtherRowAsRelated) {
    const auto t = sampleTable();
    Problem earlier = problemAt(Slot{SlotKind::Event, 0}, EVTCUS_ERR_DUP_EVENT, true);
    Problem later = problemAt(Slot{SlotKind::Event, 2}, EVTCUS_ERR_DUP_EVENT, true);
    // Both problems come from problemAt with the same place. Without another line the two could
    // not be told apart, because a related entry names its partner by line and column only.
    later.line = 20;
    earlier.related = {{{later.line, later.column}, "the same event"}};
    later.related = {{{earlier.line, earlier.column}, "the same event"}};
    // This one stands at 12:5 just as earlier does, but has no slot. The entry in later that
    // points to 12:5 must therefore still give event-0 and nothing else.
    Problem elsewhere = problemAt(std::nullopt, EVTCUS_ERR_DUP_EVENT, false);
    elsewhere.related = {{{30, 1}, "a place no problem stands at"}};
    const Page page = buildPage(input(*t, EVTCUS_ERR_DUP_EVENT, {earlier, later, elsewhere}));
    EXPECT_EQ(page.problems[0].target, "event-0");
    EXPECT_EQ(page.problems[0].related, std::vector<std::string>{"event-2"});
    EXPECT_EQ(page.problems[1].target, "event-2");
    EXPECT_EQ(page.problems[1].related, std::vector<std::string>{"event-0"});
    EXPECT_TRUE(page.problems[2].related.empty());
    const std::string html = writePage(page);
    // The link goes to the anchor event-2, counted from 0, while its text says event 3, counted
    // from 1 for the reader.
    EXPECT_NE(html.find("<a href=\"#event-2\" class=\"see related\">related: event 3"), std::string::npos);
}

// A text the load refused goes into its empty cell, cut at its limit on a character.
TEST(RenderModel, RefusedTextGoesIntoItsEmptyCell) {
    const auto t = sampleTable();
    // Builds a problem as a refused text reports it: the element picks the cell in the row of the
    // slot, the value is the text that was not stored, and the limit is in bytes. A limit of 0
    // stands for a refusal that is not about length.
    auto refusal = [](Slot slot, const char *element, std::string value, long limit) {
        Problem p = problemAt(slot, EVTCUS_ERR_TOO_LONG, false);
        p.element = element;
        p.value = std::move(value);
        p.limit = limit;
        return p;
    };
    // 254 letters and an a-umlaut: byte 255 and 256 hold the umlaut, which does not fit.
    const std::string description = std::string(254, 'x') + "\xC3\xA4!";
    // Same slot as the problems before it, and the element names a real cell, so the attribute set
    // on the next line is all that keeps this value out of the cell.
    Problem onAttribute = refusal(Slot{SlotKind::Event, 1}, "cause", "on an attribute", 0);
    onAttribute.attribute = "code";
    const Page page = buildPage(input(*t, EVTCUS_ERR_TOO_LONG,
                                      {refusal(Slot{SlotKind::Event, 1}, "description", description, 255),
                                       refusal(Slot{SlotKind::Severity, 5}, "severity", std::string(40, 's'), 31),
                                       refusal(Slot{SlotKind::Event, 0}, "name", "stored already", 63),
                                       refusal(Slot{SlotKind::Event, 1}, "action", "line\nbreak", 0), onAttribute}));
    const auto &refused = page.events[1].description.refused;
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->value, description);
    // The text has 254 + 2 + 1 = 257 bytes. A plain cut at 255 would keep the first byte of the
    // umlaut alone, which is not valid UTF-8, so the cut goes back to 254.
    EXPECT_EQ(refused->fits, 254u) << "the umlaut is beyond the limit as a whole";
    EXPECT_EQ(refused->limit, 255u);
    EXPECT_EQ(refused->problem, 0u);
    ASSERT_TRUE(row(page, "severity-5")->text.refused);
    // All letters are one byte long, so the cut falls exactly on the limit: 31 of the 40 bytes
    // fit.
    EXPECT_EQ(row(page, "severity-5")->text.refused->fits, 31u);
    EXPECT_FALSE(page.events[0].name.refused) << "the cell holds the stored text";
    ASSERT_TRUE(page.events[1].action.refused) << "refused for another reason than its length";
    // With a limit of 0 there is no length to cut at, so all 10 bytes count as fitting and nothing
    // gets marked as beyond.
    EXPECT_EQ(page.events[1].action.refused->fits, std::string("line\nbreak").size());
    EXPECT_FALSE(page.events[1].cause.refused) << "an attribute's value is no text of a cell";

    const std::string html = writePage(page);
    EXPECT_NE(html.find(std::string(254, 'x') + "<mark class=\"beyond\">\xC3\xA4!</mark>"), std::string::npos);
    // The 3 marked bytes are 257 - 254, counted from the cut and not from the limit, which would
    // give 2. The problem number is its position 0 plus one.
    EXPECT_NE(html.find("not stored: 257 bytes where 255 fit; the marked 3 bytes are beyond the limit (problem 1)"),
              std::string::npos);
    // A cell is no block of lines, so the line feed in the refused text shows as a marker.
    EXPECT_NE(html.find("line<span class=\"cp\" data-cp=\"000A\">U+000A</span>break"), std::string::npos);
}

// Problems no row shows get the document's lines around them.
TEST(RenderModel, LinesAroundAProblemThatNoRowShows) {
    const auto t = sampleTable();
    Problem unplaced = problemAt(std::nullopt, EVTCUS_ERR_XML, true);
    unplaced.line = 3;
    unplaced.column = 4;
    // The second problem has the same status as the first but a slot with a row, so it must stay
    // without lines: the row decides, not the status.
    PageInput in = input(*t, EVTCUS_ERR_XML, {unplaced, problemAt(Slot{SlotKind::Event, 0}, EVTCUS_ERR_XML, false)});
    // Six lines with the problem in the third, so the window of two lines on each side, 1 to 5,
    // leaves out the last one. The second line ends in CR LF, and E9 before 'x' is not valid
    // UTF-8.
    in.source = "l1\nl2\r\nl3 \xE9x\nl4\nl5\nl6\n";
    const Page page = buildPage(in);
    const auto &lines = page.problems[0].excerpt;
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.front().number, 1);
    EXPECT_EQ(lines.back().number, 5);
    EXPECT_EQ(lines[1].text, "l2") << "a carriage return ends the line";
    EXPECT_EQ(lines[2].text, "l3 \xC3\xA9x") << "a line in ISO-8859-1 is converted";
    // The caret is a column counted from 1, so 0 is free to mean that the line has none, as on the
    // neighbour checked next.
    EXPECT_EQ(lines[2].caret, 4);
    EXPECT_EQ(lines[1].caret, 0);
    EXPECT_TRUE(page.problems[1].excerpt.empty()) << "its row shows it";

    // The same input goes on with a single problem; each step below changes one part of the source
    // or the place and builds the page anew.
    in.problems = {unplaced};
    in.problems[0].line = 1;
    in.problems[0].column = 500;
    in.source = std::string(1000, 'x');
    // Copied by value on purpose: the page is a temporary, and a reference to its line would
    // dangle after this statement. at(0) throws when there is no line, where [0] would be
    // undefined.
    const SourceLine one = buildPage(in).problems[0].excerpt.at(0);
    EXPECT_TRUE(one.cutBefore && one.cutAfter) << "a long line is shown around its column";
    // 80 characters on each side of column 500 and the one at the column make 161, which puts the
    // caret at 81, the middle of what is shown.
    EXPECT_EQ(one.text.size(), 161u);
    EXPECT_EQ(one.caret, 81);

    // The bytes of "<e" in UTF-16, low byte first. The explicit length is needed because the text
    // holds NUL bytes.
    in.source = std::string("<\0e\0", 4);
    EXPECT_TRUE(buildPage(in).problems[0].excerpt.empty()) << "UTF-16 is not shown as bytes";
    in.source = "one line";
    in.problems[0].line = 7;
    EXPECT_TRUE(buildPage(in).problems[0].excerpt.empty()) << "a line the document does not have";
    in.source.clear();
    in.problems[0].line = 1;
    EXPECT_TRUE(buildPage(in).problems[0].excerpt.empty()) << "a document that could not be read";
}

// ---- the page --------------------------------------------------------------------------

std::string lowered(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes from 0x80 up would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::size_t count(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Links that leave the page: every href must start with '#'.
std::size_t outwardLinks(const std::string &html) {
    // Looks at the one character after each href=" and counts the link unless it is '#'. An href
    // with an empty value counts as well, since the closing quote is not a '#'.
    std::size_t n = 0;
    const std::string href = "href=\"";
    for (std::size_t at = html.find(href); at != std::string::npos; at = html.find(href, at + 1))
        n += html.compare(at + href.size(), 1, "#") != 0;
    return n;
}

// The caret stands on its character in a copy of the line, so that it sits under that
// character whatever the line's direction: [line, column, the character marked].
TEST(RenderPage, CaretMarksItsCharacterInTheLine) {
    const auto t = sampleTable();
    const struct {
        const char *line;
        // Counted in characters and not bytes: in the second line "<n>" takes columns 1 to 3, the
        // two Hebrew letters 4 and 5, the space 6 and the ampersand 7, though it is the ninth
        // byte.
        long column;
        // The HTML of the character: the ampersand has to sit in the span as the whole reference
        // "&amp;". Past the end of the line there is no character, so a blank carries the mark.
        const char *marked;
    } cases[] = {
        {"<a>x</b>", 4, "x"},
        {"<n>\xD7\xA9\xD7\x9C & \xD7\x95</n>", 7, "&amp;"}, // after a right-to-left word
        {"<a/>", 9, " "},                                       // past the line's end
    };
    for (const auto &c : cases) {
        Problem p = problemAt(std::nullopt, EVTCUS_ERR_XML, true);
        p.line = 1;
        p.column = c.column;
        PageInput in = input(*t, EVTCUS_ERR_XML, {p});
        in.source = c.line;
        const std::string html = writePage(buildPage(in));
        const std::string marked = std::string("<span class=\"col\">") + c.marked + "</span>";
        EXPECT_EQ(count(html, marked), 2u) << c.line << ": in the line and in its caret's copy";
        EXPECT_NE(html.find("<span class=\"caret\" aria-hidden=\"true\">"), std::string::npos) << c.line;
    }
}

TEST(RenderPage, HostileTextsRenderAsText) {
    // Tries several ways out of its place: ending a script element, closing an attribute with a
    // quote, and an image with a handler. The "&amp;" at its end has to come out as "&amp;amp;",
    // or the reader would see a different text than the document holds.
    const char *hostile = "</script><script>alert(1)</script>\"><img src=x onerror=alert(2)>&amp;'";
    auto t = sampleTable();
    put(t->evt[0].description, hostile);
    put(t->evt[1].action, hostile);
    put(t->className[1], hostile);
    put(t->severityName[3], hostile);
    // The language would end up in a lang attribute, so this text begins with the quote that would
    // close it.
    put(t->language, "\"><script>x</script>");
    PageInput in = input(*t, EVTCUS_ERR_TOO_LONG, {problemAt(Slot{SlotKind::Event, 0}, EVTCUS_ERR_TOO_LONG, true)});
    in.document = "<b>doc</b>\".xml";
    in.problems[0].message = hostile;
    in.problems[0].file = in.document;
    put(t->errMsg, "Error: string length should be less than 255 for strign </script><script>x\n");
    const std::string html = writePage(buildPage(in));

    // Searched in lower case because HTML tag names ignore case, so "<SCRIPT" would count too. The
    // escaped copies begin with "&lt;" and do not match.
    EXPECT_EQ(count(lowered(html), "<script"), 1u) << "only the page's own script";
    EXPECT_EQ(count(lowered(html), "<img"), 0u);
    EXPECT_NE(
        html.find("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;&quot;&gt;&lt;img src=x onerror=alert(2)&gt;"
                  "&amp;amp;&#39;"),
        std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;doc&lt;/b&gt;&quot;.xml"), std::string::npos);
    EXPECT_EQ(html.find(" lang=\"&quot;"), std::string::npos) << "a language that is no tag marks no text";
}

TEST(RenderPage, LoadsNothingFromOutside) {
    const auto t = sampleTable();
    // Takes the plain sample table: the hostile text contains "src=" and would still match after
    // escaping, as harmless text.
    const std::string html = writePage(buildPage(input(*t)));
    EXPECT_EQ(count(lowered(html), "src="), 0u);
    EXPECT_EQ(outwardLinks(html), 0u) << "links stay inside the page";
    EXPECT_EQ(count(html, "@import") + count(html, "url("), 0u);
    EXPECT_NE(html.find("Content-Security-Policy"), std::string::npos);
    // The policy stands in an attribute of the page and is escaped like other texts, so its quotes
    // have to be searched as &#39;.
    EXPECT_NE(html.find("default-src &#39;none&#39;"), std::string::npos);
}

TEST(RenderPage, RowsCarryTheirAnchorsAndTheRefusalIsMarked) {
    const auto t = sampleTable();
    const std::string accepted = writePage(buildPage(input(*t)));
    // Three rows for numEvt = 3, although the table also has a name in its fourth entry.
    EXPECT_EQ(count(accepted, "<tr id=\"event-"), 3u);
    EXPECT_EQ(accepted.find("id=\"incomplete\""), std::string::npos);
    EXPECT_EQ(accepted.find("id=\"problems\""), std::string::npos);

    const std::string refused = writePage(buildPage(
        input(*t, EVTCUS_ERR_DUP_SEVERITY, {problemAt(Slot{SlotKind::Severity, 3}, EVTCUS_ERR_DUP_SEVERITY, true)})));
    EXPECT_NE(refused.find("id=\"incomplete\""), std::string::npos);
    // Both classes are expected: severity 3 has a text in the sample table, and the problem adds
    // the second class to the same row.
    EXPECT_NE(refused.find("<tr id=\"severity-3\" class=\"customized has-problem\">"), std::string::npos);
    EXPECT_NE(refused.find("href=\"#severity-3\""), std::string::npos);
    // Links go both ways: the problem leads to its row, and the row leads back to the problem.
    EXPECT_NE(refused.find("href=\"#problem-1\""), std::string::npos);
    EXPECT_LT(refused.find("id=\"problems\""), refused.find("id=\"vocabulary\"")) << "problems first";

    // An event ID of zero warns but does not refuse: listed, and the table is complete.
    const std::string warned =
        writePage(buildPage(input(*t, EVTCUS_OK, {problemAt(Slot{SlotKind::Event, 2}, EVTCUS_OK, false)})));
    EXPECT_EQ(warned.find("id=\"incomplete\""), std::string::npos);
    EXPECT_NE(warned.find("<li id=\"problem-1\" class=\"warning\"><span class=\"level\">warning</span>"),
              std::string::npos);
    EXPECT_EQ(warned.find("[EVTCUS_OK]"), std::string::npos) << "a warning has no status of its own";
    // The pattern stops before the end of the tag, so further attributes on the row do not matter.
    EXPECT_NE(warned.find("<tr id=\"event-2\" class=\"has-problem\""), std::string::npos);
}

// Only the page's own script and style can run or apply: the policy names their hashes.
TEST(RenderPage, PolicyNamesTheScriptAndStyleByTheirHashes) {
    const auto t = sampleTable();
    const std::string html = writePage(buildPage(input(*t)));
    // The expected source is computed from the same constant the page embeds, so a change to the
    // script needs no change here. It is escaped because the policy is written into an attribute.
    const std::string policy = evtcus::render::escaped(
        "script-src " + evtcus::render::hashSource(evtcus::render::kPageScript));
    EXPECT_NE(html.find(policy), std::string::npos);
    EXPECT_NE(html.find(evtcus::render::escaped("style-src " + evtcus::render::hashSource(evtcus::render::kPageStyle))),
              std::string::npos);
    EXPECT_EQ(html.find("unsafe-inline"), std::string::npos);
    const std::size_t open = html.find("<script>") + std::strlen("<script>");
    // Takes what lies between the first opening tag and the next closing one. A browser hashes
    // exactly this text, so a single line break added around the script would change the hash and
    // stop the script from running. A closing tag within the script would cut the text short and
    // fail here too.
    EXPECT_EQ(html.substr(open, html.find("</script>") - open), evtcus::render::kPageScript)
        << "the hash is of the very bytes the page carries";
    const std::size_t style = html.find("<style>") + std::strlen("<style>");
    EXPECT_EQ(html.substr(style, html.find("</style>") - style), evtcus::render::kPageStyle)
        << "the style sheet's file holds nothing that ends its element early";
}

TEST(RenderPage, TitleAndBannerSayTheVerdict) {
    const auto t = sampleTable();
    PageInput in = input(*t);
    // The folder is there to show that the title keeps the file name alone. The override character
    // would reverse how the rest of the title reads.
    in.document = "dir/doc\xE2\x80\xAE.xml";
    const std::string accepted = writePage(buildPage(in));
    // E2 81 A8 and E2 81 A9 are U+2068 and U+2069, which open and close an isolate in plain text;
    // a title cannot use a bdi element for that.
    EXPECT_NE(accepted.find("<title>Accepted: \xE2\x81\xA8" "doc[U+202E].xml\xE2\x81\xA9 \xE2\x80\x93 event"),
              std::string::npos)
        << "the name isolated, its override shown";
    EXPECT_NE(accepted.find("<header id=\"verdict\" class=\"verdict accepted\">"), std::string::npos);
    EXPECT_NE(accepted.find("35 classes, 1 customized"), std::string::npos);

    in.status = EVTCUS_ERR_TOO_LONG;
    in.problems = {problemAt(Slot{SlotKind::Event, 0}, EVTCUS_ERR_TOO_LONG, true)};
    const std::string refused = writePage(buildPage(in));
    EXPECT_NE(refused.find("<title>Refused (EVTCUS_ERR_TOO_LONG): "), std::string::npos);
    EXPECT_NE(refused.find("<header id=\"verdict\" class=\"verdict refused\">"), std::string::npos);
    EXPECT_LT(refused.find("id=\"verdict\""), refused.find("<dl class=\"facts\">")) << "the verdict comes first";
    EXPECT_LT(refused.find("id=\"events\""), refused.find("id=\"vocabulary\"")) << "the events before the vocabulary";
}

// The value a message quotes sits in a <bdi> of its own inside the message's.
TEST(RenderPage, QuotedValueIsIsolatedInItsMessage) {
    const auto t = sampleTable();
    Problem p = problemAt(std::nullopt, EVTCUS_ERR_INVALID, true);
    // Repeats the bytes between the quotes of the message below, override included. The inner bdi
    // encloses just this part, and the quotes stay outside it as &quot;.
    p.value = "a\xE2\x80\xAE" "b";
    p.message = "class \"a\xE2\x80\xAE" "b\" is not a class keyword";
    const std::string html = writePage(buildPage(input(*t, EVTCUS_ERR_INVALID, {p})));
    EXPECT_NE(html.find("<bdi class=\"message\">class &quot;<bdi class=\"value\">a<span class=\"cp\" data-cp=\"202E\">"
                        "U+202E</span>b</bdi>&quot; is not a class keyword</bdi>"),
              std::string::npos);
}

// A load refused before it stored anything has no tables to show, unless a problem has a row there.
TEST(RenderPage, NoEmptyTablesWhenNothingWasStored) {
    const qvtest::TablePtr empty = qvtest::makeTable(0);
    const std::string unparsed =
        writePage(buildPage(input(*empty, EVTCUS_ERR_XML, {problemAt(std::nullopt, EVTCUS_ERR_XML, true)})));
    // The problem has no slot, so it asks for no row; with no text and no event stored either, the
    // page writes a sentence in place of the tables.
    EXPECT_EQ(unparsed.find("<table"), std::string::npos);
    EXPECT_NE(unparsed.find("The load stopped before it stored any text or event."), std::string::npos);
    const std::string tooLong = writePage(
        buildPage(input(*empty, EVTCUS_ERR_TOO_LONG, {problemAt(Slot{SlotKind::Severity, 6}, EVTCUS_ERR_TOO_LONG, true)})));
    // The table is just as empty here, but the problem links to severity 6, so the row has to
    // exist for the link to lead somewhere.
    EXPECT_NE(tooLong.find("<tr id=\"severity-6\""), std::string::npos);
}

} // namespace
