// Texts split into very many pieces (empty comments or CDATA sections between single bytes):
// a load costs time linear in the document, about what parsing it costs.
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <chrono>
#include <cstring>
#include <string>

#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;

// As many pieces as a load reads within its memory bound (each piece is a node or two of
// libxml2's tree); eight times as many take it past the bound.
constexpr std::size_t kPieces = 100'000;
constexpr std::size_t kPiecesPastTheBound = 800'000;

std::string pieces(const std::string &piece, std::size_t count = kPieces) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

double secondsFor(const auto &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct SplitCase {
    std::string name;
    std::string (*body)();
    std::uint32_t status;
    friend std::ostream &operator<<(std::ostream &out, const SplitCase &c) { return out << c.name; }
};

class SplitText : public testing::TestWithParam<SplitCase> {};

// Joining the pieces one by one, measuring the text so far each time, took 5 s here and
// grew with the square of the pieces; a load now costs a small multiple of the parse.
TEST_P(SplitText, CostsAboutWhatParsingCosts) {
    const qvtest::SchemaFolder schema(
        qvtest::readFile(fs::path(QVPARSEXML_SOURCE_DIR) / "schema" / "event_TALVO.rng"));
    const qvtest::TempDir dir;
    const std::string document =
        "<eventCustomization>" + GetParam().body() + "</eventCustomization>";
    const fs::path path = dir.write("split.xml", document);

    const double parse = secondsFor([&] { xmlFreeDoc(xmlReadFile(path.string().c_str(), nullptr, XML_PARSE_NONET)); });
    auto table = qvtest::makeTable();
    std::uint32_t status = 0;
    const double load = secondsFor([&] { status = qvtest::load(table.get(), path); });

    EXPECT_EQ(status, GetParam().status) << table->errMsg;
    EXPECT_LT(load, 6 * parse + 1.0) << "parse " << parse << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SplitText,
    testing::Values(SplitCase{"language_split_by_comments",
                              [] { return "<language>" + pieces("x<!---->") + "</language>"; }, EVTCUS_OK},
                    SplitCase{"language_split_by_cdata",
                              [] { return "<language>" + pieces("x<![CDATA[y]]>") + "</language>"; }, EVTCUS_OK},
                    SplitCase{"event_name_split_by_comments_and_cdata",
                              [] {
                                  return "<events><event class='battery' code='1'><name>" +
                                         pieces("x<!----><![CDATA[y]]>") + "</name></event></events>";
                              },
                              EVTCUS_ERR_TOO_LONG},
                    SplitCase{"language_split_past_the_memory_bound",
                              [] { return "<language>" + pieces("x<!---->", kPiecesPastTheBound) + "</language>"; },
                              EVTCUS_ERR_XML}),
    qvtest::CaseName{});

TEST(SplitText, PiecesJoinInDocumentOrder) {
    const qvtest::SchemaFolder schema;
    auto table = qvtest::makeTable();
    ASSERT_EQ(qvtest::loadBody(table.get(), "<language>e<!-- a --><![CDATA[n-]]><?pi x?>U&amp;S</language>"),
              EVTCUS_OK)
        << table->errMsg;
    EXPECT_STREQ(table->language, "en-U&S");
}

// However its pieces carry a text or a value (one text node, a CDATA section, several
// pieces, references the load replaces), the table comes out byte for byte the same.
struct PiecesCase {
    std::string name;
    std::string doctype;
    std::string code;  // the event's code attribute as written
    std::string eventName;  // the name element's content as written
    friend std::ostream &operator<<(std::ostream &out, const PiecesCase &c) { return out << c.name; }
};

class SameTable : public testing::TestWithParam<PiecesCase> {};

std::string piecesDocument(const PiecesCase &c) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + c.doctype +
           "<eventCustomization><events><event class=\"battery\" code=\"" + c.code + "\"><name>" + c.eventName +
           "</name><id>12</id><severity>major</severity><log>ram</log></event></events></eventCustomization>\n";
}

TEST_P(SameTable, WhateverThePieces) {
    const qvtest::SchemaFolder schema;
    auto plain = qvtest::makeTable(0x5A);
    auto pieced = qvtest::makeTable(0x5A);
    const PiecesCase plainCase{"plain", "", "0x1A", "Caf\xC3\xA9 low \xC2\xB0" "C"};
    ASSERT_EQ(qvtest::loadText(plain.get(), piecesDocument(plainCase)), EVTCUS_OK) << plain->errMsg;
    ASSERT_STREQ(plain->evt[0].name, "Caf\xE9 low \xB0" "C");
    EXPECT_EQ(qvtest::loadText(pieced.get(), piecesDocument(GetParam())), EVTCUS_OK) << pieced->errMsg;
    EXPECT_EQ(std::memcmp(plain.get(), pieced.get(), sizeof(EvtCusTable)), 0);
}

const std::string kEntities = "<!DOCTYPE eventCustomization [<!ENTITY e \"\xC3\xA9\"><!ENTITY a \"1A\">]>\n";

INSTANTIATE_TEST_SUITE_P(
    SplitText, SameTable,
    testing::Values(PiecesCase{"cdata_section", "", "0x1A", "<![CDATA[Caf\xC3\xA9 low \xC2\xB0" "C]]>"},
                    PiecesCase{"split_by_comment", "", "0x1A", "Caf<!-- x -->\xC3\xA9 low <!---->\xC2\xB0" "C"},
                    PiecesCase{"text_and_cdata", "", "0x1A", "Caf<![CDATA[\xC3\xA9]]> low \xC2\xB0" "C"},
                    PiecesCase{"character_references", "", "0x&#x31;A", "Caf&#xE9; low &#176;C"},
                    PiecesCase{"entity_references", kEntities, "0x&a;", "Caf&e; low \xC2\xB0" "C"}),
    qvtest::CaseName{});

} // namespace
