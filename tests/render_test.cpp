// The preview page of evtcus render, without a browser: the escaping of every text, the
// page model built from a table, and the page it writes for hostile and refused documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "render/escape.h"
#include "render/page.h"
#include "render/writer.h"
#include "support/fixtures.h"
#include "support/loading.h"

namespace {

using evtcus::Level;
using evtcus::Problem;
using evtcus::render::buildPage;
using evtcus::render::Page;
using evtcus::render::PageInput;
using evtcus::render::writePage;
using qvparse::Slot;
using qvparse::SlotKind;

// ---- escaping --------------------------------------------------------------------------

struct EscapeCase {
    const char *name;
    std::string text;
    std::string html;
};

class Escape : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, ReadsAsTheSameText) { EXPECT_EQ(evtcus::render::escaped(GetParam().text), GetParam().html); }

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

// ---- the model -------------------------------------------------------------------------

template <std::size_t N> void put(char (&field)[N], const char *text) {
    const std::size_t length = std::min(std::strlen(text), N - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

// Two events of battery and one of an unknown class; German texts in ISO-8859-1.
qvtest::TablePtr sampleTable() {
    qvtest::TablePtr t = qvtest::makeTable(0);
    put(t->language, "de");
    put(t->severityName[3], "Warnung");
    put(t->logLocationName[5], "Meldungsfenster");
    put(t->className[1], "Akku");
    put(t->className[0], "Unbekannt");
    t->numEvt = 3;
    const struct {
        std::uint16_t classId, code;
        std::uint32_t id;
        std::uint8_t severity;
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
    t->evt[0].logFlag[5] = 1;
    t->evt[0].logFlag[3] = 1;
    // Beyond numEvt: never shown.
    put(t->evt[3].name, "stale");
    return t;
}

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
    p.level = status == EVTCUS_OK ? Level::Warning : Level::Error;
    p.status = status;
    p.message = "a problem";
    p.deciding = deciding;
    p.slot = slot;
    return p;
}

const evtcus::render::VocabularyRow *row(const Page &page, const std::string &anchor) {
    for (const auto &section : page.vocabulary)
        for (const auto &r : section.rows)
            if (r.anchor == anchor)
                return &r;
    return nullptr;
}

TEST(RenderModel, EventsAndVocabularyAsTheTableHoldsThem) {
    const auto t = sampleTable();
    const Page page = buildPage(input(*t));
    EXPECT_TRUE(page.complete);
    EXPECT_EQ(page.statusName, "EVTCUS_OK");
    EXPECT_EQ(page.language, "de");
    EXPECT_EQ(page.textLanguage, "de") << "the customized texts are marked as German";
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
    EXPECT_EQ(first.name.bytes, 15u) << "UTF-8 bytes, as the loader counts";
    EXPECT_EQ(first.name.limit, 63u);
    EXPECT_EQ(first.description.limit, 255u);
    EXPECT_EQ(page.events[2].classKeyword, "unknown class");
    EXPECT_EQ(page.events[2].classText, "Unbekannt");

    ASSERT_EQ(page.vocabulary.size(), 3u);
    EXPECT_EQ(page.vocabulary[0].customized, 1u);
    EXPECT_EQ(page.vocabulary[1].customized, 1u);
    EXPECT_EQ(page.vocabulary[2].customized, 1u) << "slot 0 holds unknown names, not a class";
    EXPECT_EQ(page.vocabulary[0].keywords, 8u);
    EXPECT_EQ(page.vocabulary[1].keywords, 5u);
    EXPECT_EQ(page.vocabulary[2].keywords, 35u);
    EXPECT_EQ(page.vocabulary[0].rows.size(), 8u);
    EXPECT_EQ(page.vocabulary[1].rows.size(), 5u);
    EXPECT_EQ(page.vocabulary[2].rows.size(), 36u) << "35 classes and the slot for unknown names";
    ASSERT_NE(row(page, "location-5"), nullptr);
    EXPECT_EQ(row(page, "location-5")->keyword, "popup");
    EXPECT_EQ(row(page, "location-5")->text.text, "Meldungsfenster");
    EXPECT_EQ(row(page, "class-39")->keyword, "power_management");
    EXPECT_EQ(row(page, "class-24"), nullptr) << "no class has id 24";
}

TEST(RenderModel, SlotForUnknownClassNamesOnlyWhenItHoldsAText) {
    auto t = sampleTable();
    t->className[0][0] = '\0';
    EXPECT_EQ(row(buildPage(input(*t)), "class-0"), nullptr);
}

TEST(RenderModel, RefusalLinksProblemsToTheRowsThePageShows) {
    const auto t = sampleTable();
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
    EXPECT_EQ(page.events[1].problems, std::vector<std::size_t>{0});
    EXPECT_EQ(page.problems[1].target, "severity-3");
    EXPECT_EQ(row(page, "severity-3")->problems, std::vector<std::size_t>{1});
    EXPECT_EQ(page.problems[2].target, "") << "event 5 was never stored";
    EXPECT_EQ(page.problems[3].target, "");
    EXPECT_TRUE(page.events[0].problems.empty());
}

// ---- the page --------------------------------------------------------------------------

std::string lowered(std::string text) {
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
    std::size_t n = 0;
    const std::string href = "href=\"";
    for (std::size_t at = html.find(href); at != std::string::npos; at = html.find(href, at + 1))
        n += html.compare(at + href.size(), 1, "#") != 0;
    return n;
}

TEST(RenderPage, HostileTextsRenderAsText) {
    const char *hostile = "</script><script>alert(1)</script>\"><img src=x onerror=alert(2)>&amp;'";
    auto t = sampleTable();
    put(t->evt[0].description, hostile);
    put(t->evt[1].action, hostile);
    put(t->className[1], hostile);
    put(t->severityName[3], hostile);
    put(t->language, "\"><script>x</script>");
    PageInput in = input(*t, EVTCUS_ERR_TOO_LONG, {problemAt(Slot{SlotKind::Event, 0}, EVTCUS_ERR_TOO_LONG, true)});
    in.document = "<b>doc</b>\".xml";
    in.problems[0].message = hostile;
    in.problems[0].file = in.document;
    put(t->errMsg, "Error: string length should be less than 255 for strign </script><script>x\n");
    const std::string html = writePage(buildPage(in));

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
    const std::string html = writePage(buildPage(input(*t)));
    EXPECT_EQ(count(lowered(html), "src="), 0u);
    EXPECT_EQ(outwardLinks(html), 0u) << "links stay inside the page";
    EXPECT_EQ(count(html, "@import") + count(html, "url("), 0u);
    EXPECT_NE(html.find("Content-Security-Policy"), std::string::npos);
    EXPECT_NE(html.find("default-src &#39;none&#39;"), std::string::npos);
}

TEST(RenderPage, RowsCarryTheirAnchorsAndTheRefusalIsMarked) {
    const auto t = sampleTable();
    const std::string accepted = writePage(buildPage(input(*t)));
    EXPECT_EQ(count(accepted, "<tr id=\"event-"), 3u);
    EXPECT_EQ(accepted.find("id=\"incomplete\""), std::string::npos);
    EXPECT_EQ(accepted.find("id=\"problems\""), std::string::npos);

    const std::string refused = writePage(buildPage(
        input(*t, EVTCUS_ERR_DUP_SEVERITY, {problemAt(Slot{SlotKind::Severity, 3}, EVTCUS_ERR_DUP_SEVERITY, true)})));
    EXPECT_NE(refused.find("id=\"incomplete\""), std::string::npos);
    EXPECT_NE(refused.find("<tr id=\"severity-3\" class=\"customized has-problem\">"), std::string::npos);
    EXPECT_NE(refused.find("href=\"#severity-3\""), std::string::npos);
    EXPECT_NE(refused.find("href=\"#problem-1\""), std::string::npos);
    EXPECT_LT(refused.find("id=\"problems\""), refused.find("id=\"vocabulary\"")) << "problems first";

    // An event ID of zero warns but does not refuse: listed, and the table is complete.
    const std::string warned =
        writePage(buildPage(input(*t, EVTCUS_OK, {problemAt(Slot{SlotKind::Event, 2}, EVTCUS_OK, false)})));
    EXPECT_EQ(warned.find("id=\"incomplete\""), std::string::npos);
    EXPECT_NE(warned.find("<li id=\"problem-1\" class=\"warning\"><span class=\"level\">warning</span>"),
              std::string::npos);
    EXPECT_NE(warned.find("<tr id=\"event-2\" class=\"has-problem\""), std::string::npos);
}

} // namespace
