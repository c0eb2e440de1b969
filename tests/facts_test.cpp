// A load that tells every problem: the same status, table and text as a plain load, and
// each problem as a fact, in the order the load meets them, at the place the parser saw.
#include <gtest/gtest.h>

#include <libxml/relaxng.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "facts.h"
#include "support/fixtures.h"
#include "support/loading.h"

namespace {

namespace fs = std::filesystem;
using qvparse::PlaceRole;
using qvparse::ProblemKind;
using qvparse::SourceSpan;

const fs::path kSource = QVPARSEXML_SOURCE_DIR;
const fs::path kReferenceSchema = kSource / "schema" / "event_TALVO.rng";

// What a listener keeps of one fact. In an expected row an endColumn of 0 means the end is not
// compared, and an otherLine of 0 goes with a fact that has no second place.
struct Told {
    ProblemKind kind;
    long line, column, endColumn;
    bool deciding;
    std::string value;
    long otherLine;
};

// Collects facts in the order the loader reports them. It owns the place book the loader is given,
// so a listener has to outlive its load, and each load needs a fresh one, because told is never
// emptied.
class Listener : public qvparse::LoadObserver {
  public:
    qvparse::PlaceBook *placeBook() override { return &places; }
    void problem(const qvparse::ProblemFact &f) override {
        // The value is copied into a string of the listener's own, so the tests can read it after
        // the load has returned. A fact without a value becomes "(none)", which keeps it apart
        // from one whose value is empty.
        told.push_back({f.kind, f.at.from.line, f.at.from.column, f.at.to.column, f.deciding,
                        f.value ? std::string(*f.value) : "(none)", f.otherAt.from.line});
    }
    qvparse::PlaceBook places;
    std::vector<Told> told;
};

// Not zero, so that a zero the loader writes shows as well as any other byte.
constexpr unsigned char kFill = 0x5A;

// The outcome of one load together with both tables it was given. It owns them, so they can still
// be examined byte by byte once the options are gone.
struct Loaded {
    std::uint32_t status;
    qvtest::TablePtr table;
    qvtest::TablePtr scratch;
};

// The table starts with every byte set, so that a byte either load writes differently shows.
Loaded loadWith(const fs::path &doc, const fs::path &schema, Listener *listener,
                qvparse::TableWrites *written = nullptr, unsigned char fill = kFill) {
    // Table and scratch get the same fill, so two loads begin from identical bytes and a later
    // difference can only come from what the loads wrote.
    Loaded out{0, qvtest::makeTable(fill), qvtest::makeTable(fill)};
    qvparse::LoadOptions options;
    // The options hold a bare pointer to the path's characters. The named string keeps them alive
    // until the load below; taking c_str() of a temporary would leave the pointer dangling after
    // its own statement.
    const std::string schemaPath = schema.string();
    options.schemaFile = schemaPath.c_str();
    options.observer = listener;
    // The listener alone chooses the kind of load: null gives the plain load, anything else the
    // one that reports every problem. The scratch table is passed in both cases.
    options.everyProblem = listener != nullptr;
    options.scratch = out.scratch.get();
    options.written = written;
    out.status = qvparse::loadEvtCusWith(out.table.get(), doc.string().c_str(), options);
    return out;
}

// Loads one document twice, plainly and with every problem told, and compares the results. The
// plain load is the reference here, so no expected status has to be written down for a document.
void expectSameAsPlain(const fs::path &doc, const fs::path &schema) {
    Listener listener;
    const Loaded plain = loadWith(doc, schema, nullptr);
    const Loaded every = loadWith(doc, schema, &listener);
    EXPECT_EQ(every.status, plain.status) << doc;
    // Compares the whole structure and not only its fields' meaning: bytes after a text's
    // terminator and entries nobody filled count too. This works only because both tables started
    // with the same fill.
    EXPECT_EQ(std::memcmp(every.table.get(), plain.table.get(), sizeof(EvtCusTable)), 0) << doc;
    if (plain.status != EVTCUS_OK) {
        // For a refused document at most one fact may be marked as deciding. Each bool adds 0 or
        // 1, so the sum is the number of marks; none at all also passes here, and the tables of
        // cases below pin the exact marks.
        int deciding = 0;
        for (const Told &t : listener.told)
            deciding += t.deciding;
        EXPECT_LE(deciding, 1) << doc;
    }
}

std::string wrapped(const std::string &body) { return "<eventCustomization>\n" + body + "\n</eventCustomization>\n"; }

// Runs the comparison over the complete example, everything in the folder of broken ones, and
// three documents written here. Each is loaded under the reference schema and under a permissive
// one, since a document the schema refuses may go further under the other.
TEST(EveryProblem, KeepsThePlainStatusTableAndText) {
    std::vector<fs::path> docs{kSource / "examples" / "complete.xml"};
    // The order in which a directory is listed is unspecified. That does no harm, as each document
    // is compared only with itself.
    for (const auto &entry : fs::directory_iterator(kSource / "examples" / "broken"))
        docs.push_back(entry.path());
    // Declared before the documents are written and alive to the end of the test, since docs holds
    // paths into this folder.
    const qvtest::TempDir dir;
    // Zero IDs leave a text longer than the pair rule's message, whose bytes past its
    // terminator stay those of the load's text; a second events section starts over.
    const std::string zeroIds = "<events><event class='battery' code='1'><id>0</id></event>"
                                "<event class='bbu' code='1'><id>0</id></event>"
                                "<event class='battery' code='1'><id>0</id></event></events>";
    docs.push_back(dir.write("pair.xml", wrapped(zeroIds)));
    docs.push_back(dir.write("many.xml", wrapped("<classes><class id='ups'>A</class><class id='ups'>B</class>"
                                                  "<class id='psu'>B</class></classes>" + zeroIds)));
    docs.push_back(dir.write("not-xml.xml", "<eventCustomization><events></eventCustomization>"));
    const fs::path permissive = dir.write("any.rng", qvtest::kPermissiveSchema);
    for (const fs::path &doc : docs)
        for (const fs::path &schema : {kReferenceSchema, permissive})
            expectSameAsPlain(doc, schema);
}

// A caller clearing its tables for the next load clears evt only as far as the load says it
// wrote: nothing beyond may differ from what the caller put there, in the table or the scratch.
// The loads of a check run reuse two zero tables: what a load tells it wrote is all that is
// cleared for the next one, so it must cover every byte written, over and over included.
TEST(EveryProblem, TellsWhatItWroteSoThatClearingLeavesZero) {
    // One document body and what the load should say it wrote. The field moreCellsThanKept is
    // false unless a row sets it.
    struct Case {
        const char *name;
        std::string body;
        // How many entries at the front of evt were touched, whether or not they were accepted or
        // survived. In "second section starts over" the first section fills three entries and the
        // second only one, yet 3 is expected, because the second and third still hold bytes of the
        // first. In "code refused" the refused event counts as the third.
        std::uint16_t entries;
        bool moreCellsThanKept = false;
    };
    const std::string two = "<event class='battery' code='1'><name>first</name></event>"
                            "<event class='battery' code='2'><cause>why</cause></event>";
    // One section with exactly as many events as the table holds. Repeating it three times in one
    // document writes the same entries over and over, which drives the count of written cells past
    // what the record keeps while the entries stay at the maximum.
    std::string many = "<events>";
    for (int i = 0; i < EVTCUS_MAX_EVENTS; ++i)
        many += "<event class='ups' code='" + std::to_string(i % 200) + "'/>";
    many += "</events>";
    const std::vector<Case> cases{
        {"accepted", "<events>" + two + "</events>", 2},
        {"second section starts over", "<events>" + two + "<event class='ups' code='3'/></events><events>" +
                                           "<event class='psu' code='4'><name>n</name></event></events>", 3},
        {"code refused", "<events>" + two + "<event class='ups' code='0x1FF'><name>x</name></event></events>", 3},
        {"refused, then read on", "<events><event class='ups' code='1'><name>a\nb</name></event>" + two +
                                      "</events>", 3},
        {"a second name, shorter", "<events><event class='ups' code='1'><name>longer name</name><name>n</name>"
                                   "</event></events>", 1},
        {"the same class and code twice", "<events>" + two + two + "</events>", 4},
        {"more cells than kept", many + many + many, EVTCUS_MAX_EVENTS, true},
        {"texts of the other sections", "<severities><severity level='info'>Info</severity></severities>", 0},
    };
    const qvtest::TempDir dir;
    for (const Case &c : cases) {
        Listener listener;
        // Filled in by the load through the options. The first load checks its counts, the second
        // one checks that clearing by them is enough.
        qvparse::TableWrites written;
        const fs::path doc = dir.write("doc.xml", wrapped(c.body));
        const Loaded filled = loadWith(doc, kReferenceSchema, &listener, &written);
        EXPECT_EQ(written.eventEntries, c.entries) << c.name;
        EXPECT_EQ(written.cellsWritten > qvparse::TableWrites::kCellsKept, c.moreCellsThanKept) << c.name;
        for (const EvtCusTable *t : {filled.table.get(), filled.scratch.get()}) {
            // Looks at the raw bytes from the first entry not reported up to evtMap, padding
            // included. With no entry reported the range begins at evt[0]; with all of them
            // reported it begins at the end of evt.
            const auto *from = reinterpret_cast<const unsigned char *>(&t->evt[written.eventEntries]);
            const auto *to = reinterpret_cast<const unsigned char *>(t->evtMap);
            EXPECT_EQ(std::count(from, to, kFill), to - from) << c.name << ": an entry beyond those told";
        }
        // The second load gets its own record and listener, so nothing left from the first can
        // make the clearing look more complete than it is.
        qvparse::TableWrites fromZero;
        Listener again;
        // Starting from zero turns the check round: whatever is not zero after clearing was
        // written by the load but missing from its record.
        const Loaded zero = loadWith(doc, kReferenceSchema, &again, &fromZero, 0);
        for (EvtCusTable *t : {zero.table.get(), zero.scratch.get()}) {
            // One record has to serve both the table and the scratch, so it must cover the writes
            // made to either.
            qvparse::clearWritten(*t, fromZero);
            const auto *bytes = reinterpret_cast<const unsigned char *>(t);
            // Every byte must be zero again, so a single byte left over anywhere in the structure
            // fails the case.
            EXPECT_EQ(std::count(bytes, bytes + sizeof *t, 0), static_cast<std::ptrdiff_t>(sizeof *t)) << c.name;
        }
    }
}

struct FactCase {
    const char *name;
    std::string body; // the root's start tag stands alone on line 1
    // The complete list in order: a fact too many, one missing or two swapped all fail.
    std::vector<Told> told;
    friend std::ostream &operator<<(std::ostream &out, const FactCase &c) { return out << c.name; }
};

class Facts : public testing::TestWithParam<FactCase> {};

// Loads the case's body under the permissive schema, so that the expected lists need no complaints
// of a validator beside the loader's own facts.
TEST_P(Facts, InTheOrderTheLoadMeetsThemAtTheirPlaces) {
    const qvtest::TempDir dir;
    Listener listener;
    loadWith(dir.write("doc.xml", wrapped(GetParam().body)), dir.write("any.rng", qvtest::kPermissiveSchema), &listener);
    // Has to stop the test on a mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(listener.told.size(), GetParam().told.size());
    for (std::size_t i = 0; i < listener.told.size(); ++i) {
        const Told &got = listener.told[i];
        const Told &want = GetParam().told[i];
        // Compares names where the kinds themselves would do, so that a failure prints something
        // readable.
        EXPECT_EQ(qvparse::kindInfo(got.kind).name, qvparse::kindInfo(want.kind).name) << i;
        EXPECT_EQ(std::make_pair(got.line, got.column), std::make_pair(want.line, want.column)) << i;
        // Rows that leave the end at 0 skip this check; their start is still compared.
        if (want.endColumn) {
            EXPECT_EQ(got.endColumn, want.endColumn) << i;
        }
        EXPECT_EQ(got.deciding, want.deciding) << i;
        EXPECT_EQ(got.value, want.value) << i;
        EXPECT_EQ(got.otherLine, want.otherLine) << i;
    }
}

// Long enough to be refused, and free of line breaks and of characters beyond Latin-1, so its
// length is the only problem it raises.
const std::string kLong(70, 'x');

// Columns start at 1 and count characters, and an end is one past the last. In
// "references_placed_where_they_stand" the tag <name> fills columns 1 to 6 and A is 7, so the five
// characters of &#10; run from 8 to an end of 13. In "characters_counted_not_bytes" the opening
// quote is at 51; counting bytes would give 53, as each é before it takes two. A text that is too
// long is placed at its element, a bad character at itself.
INSTANTIATE_TEST_SUITE_P(
    Load, Facts,
    testing::Values(
        FactCase{"every_refusal_first_deciding",
                 "<severities><severity level='info'>" + kLong + "</severity>\n"
                 "<severity level='minor'>a\nb</severity></severities>",
                 {{ProblemKind::TextTooLong, 2, 13, 0, true, kLong, 0},
                  {ProblemKind::TextLineBreak, 3, 26, 1, false, "a\nb", 0}}},
        FactCase{"references_placed_where_they_stand",
                 "<events><event class='battery' code='1'>\n<name>A&#10;B</name><cause>C &#x20AC;</cause></event></events>",
                 {{ProblemKind::TextLineBreak, 3, 8, 13, true, "A\nB", 0},
                  {ProblemKind::TextNotLatin1, 3, 30, 38, false, "C \xE2\x82\xAC", 0}}},
        FactCase{"characters_counted_not_bytes",
                 "<events><event class='battery' code='1'><name>\xC3\xA9t\xC3\xA9 \xE2\x80\x9Cx\xE2\x80\x9D</name></event></events>",
                 {{ProblemKind::TextNotLatin1, 2, 51, 52, true, "\xC3\xA9t\xC3\xA9 \xE2\x80\x9Cx\xE2\x80\x9D", 0}}},
        FactCase{"first_beyond_latin1_after_latin1_letters",
                 "<events><event class='battery' code='1'><name>45 \xC2\xB0\x43 \xC3\xBC \xE2\x80\x93 x</name></event></events>",
                 {{ProblemKind::TextNotLatin1, 2, 55, 56, true, "45 \xC2\xB0\x43 \xC3\xBC \xE2\x80\x93 x", 0}}},
        FactCase{"code_and_keyword_at_their_attributes",
                 "<events><event class='batery' code='300'/>\n<event class='battery' code='05'/></events>",
                 {{ProblemKind::KeywordUnknown, 2, 16, 30, false, "batery", 0},
                  {ProblemKind::CodeTooLarge, 2, 31, 41, true, "300", 0},
                  {ProblemKind::CodeMalformed, 3, 24, 33, false, "05", 0}}},
        FactCase{"attributes_on_lines_of_their_own",
                 "<events><event\n  class='batery'\n  code='300'/></events>",
                 {{ProblemKind::KeywordUnknown, 3, 3, 17, false, "batery", 0},
                  {ProblemKind::CodeTooLarge, 4, 3, 13, true, "300", 0}}},
        FactCase{"line_ends_written_as_cr_lf",
                 "<events><event class='battery' code='1'><cause>a\r\nb \xE2\x82\xAC</cause></event></events>",
                 // the line feed is the whole CR LF pair the parser made it of
                 {{ProblemKind::TextLineBreak, 2, 49, 1, true, "a\nb \xE2\x82\xAC", 0},
                  {ProblemKind::TextNotLatin1, 3, 3, 4, false, "a\nb \xE2\x82\xAC", 0}}},
        FactCase{"silent_replacements",
                 "<events><event class='battery' code='1'/></events>\n"
                 "<events><event class='battery' code='1'><name>A</name>\n<name>B</name></event></events>\n"
                 "<classes><class id='ups'>A</class>\n<class id='ups'>B</class></classes>",
                 {{ProblemKind::EventsRestarted, 3, 1, 0, false, "(none)", 2},
                  {ProblemKind::ChildReplaced, 4, 1, 0, false, "(none)", 3},
                  {ProblemKind::TextReplaced, 6, 1, 0, false, "(none)", 5}}},
        FactCase{"duplicates_with_both_elements",
                 "<events><event class='battery' code='1'/>\n<event class='battery' code='0x1'/></events>",
                 {{ProblemKind::DuplicateEvent, 3, 1, 0, true, "battery", 2}}},
        FactCase{"zero_id_and_wrapping_hex_are_warnings",
                 "<events><event class='battery' code='1'><id>0</id></event>\n"
                 "<event class='bbu' code='1'><id>0x100000005</id></event></events>",
                 {{ProblemKind::EventIdZero, 2, 41, 0, false, "0", 0},
                  {ProblemKind::NumberWrapped, 3, 29, 0, false, "0x100000005", 0}}},
        FactCase{"not_well_formed",
                 "<events>caf&oacute;</events>",
                 {{ProblemKind::NotWellFormed, 2, 20, 0, true, "(none)", 0}}}),
    qvtest::CaseName{});

} // namespace

namespace {

// What a fact says of itself besides its place: the loader's level, status, deciding mark,
// whether a complaint was explained, and libxml2's code and first name.
struct Ruled {
    // The last three arguments have defaults, so a row for a fact without a libxml2 error gives
    // just kind, deciding, warning and status.
    Ruled(ProblemKind k, bool d, bool w, std::uint32_t s, bool e = false, int c = 0, std::string s1 = "")
        : kind(k), deciding(d), warning(w), status(s), explained(e), code(c), str1(std::move(s1)) {}
    ProblemKind kind;
    bool deciding;
    bool warning;
    std::uint32_t status;
    bool explained;
    int code;
    std::string str1;
};

// Lets whole lists be compared at once. A field added to Ruled has to be added to both ties, or
// differences in it go unnoticed.
bool operator==(const Ruled &a, const Ruled &b) {
    return std::tie(a.kind, a.deciding, a.warning, a.status, a.explained, a.code, a.str1) ==
           std::tie(b.kind, b.deciding, b.warning, b.status, b.explained, b.code, b.str1);
}
// Used by the test framework when a comparison fails; without it the rows would be printed as raw
// bytes.
std::ostream &operator<<(std::ostream &out, const Ruled &r) {
    return out << qvparse::kindInfo(r.kind).name << (r.deciding ? " deciding" : "") << (r.warning ? " warning" : "")
               << " status " << r.status << (r.explained ? " explained" : "") << " code " << r.code << " '" << r.str1
               << "'";
}

// Replaces the recording of places with that of rulings, so told stays empty here. The place book
// is still the one inherited from Listener.
class RuleListener : public Listener {
  public:
    void problem(const qvparse::ProblemFact &f) override {
        // Copies the error's code and first string while the callback runs, so the list does not
        // depend on the fact afterwards.
        ruled.push_back({f.kind, f.deciding, f.warning, f.status, f.explained, f.error.code, std::string(f.error.str1)});
    }
    std::vector<Ruled> ruled;
};

struct RuleCase {
    const char *name;
    std::string document;
    // Chooses the schema: true for the one that lets everything through, false for the reference
    // schema. The same keyword is an error under one and a warning under the other.
    bool permissive;
    std::vector<Ruled> ruled;
    friend std::ostream &operator<<(std::ostream &out, const RuleCase &c) { return out << c.name; }
};

class LoaderRules : public testing::TestWithParam<RuleCase> {};

// Compares the full list of rulings, so number, order and every field of the facts must match.
// Unlike the cases above, a document here is given whole, so that one of them can begin with an
// XML declaration.
TEST_P(LoaderRules, LevelDecidingAndLibxml2sCodeComeWithTheFact) {
    const qvtest::TempDir dir;
    RuleListener listener;
    const fs::path schema = GetParam().permissive ? dir.write("any.rng", qvtest::kPermissiveSchema) : kReferenceSchema;
    loadWith(dir.write("doc.xml", GetParam().document), schema, &listener);
    EXPECT_EQ(listener.ruled, GetParam().ruled);
}

// Where a fact of the loader's own explains a validator's complaint, both are reported, the
// explanation first and deciding, the complaint marked as explained. Thus an unknown keyword
// yields two rows under the reference schema, but one under the permissive schema, a warning with
// status EVTCUS_OK.
INSTANTIATE_TEST_SUITE_P(
    Load, LoaderRules,
    testing::Values(
        // The keyword stands for the validator's complaint about its element, and decides.
        RuleCase{"keyword_explains_the_complaint", wrapped("<events><event class='bat' code='1'/></events>"), false,
                 {{ProblemKind::KeywordUnknown, true, false, EVTCUS_ERR_INVALID},
                  {ProblemKind::SchemaRefused, false, false, EVTCUS_ERR_INVALID, true, XML_RELAXNG_ERR_ATTRVALID, "event"}}},
        RuleCase{"name_explains_the_complaint", wrapped("<events><evnt class='battery' code='1'/></events>"), false,
                 {{ProblemKind::ElementNotAllowed, true, false, EVTCUS_ERR_INVALID},
                  {ProblemKind::SchemaRefused, false, false, EVTCUS_ERR_INVALID, true, XML_RELAXNG_ERR_ELEMWRONG, "evnt"}}},
        // Nothing else explains text between events: the complaint itself decides.
        RuleCase{"complaint_nothing_explains", wrapped("<events>hello<event class='battery' code='1'/></events>"), false,
                 {{ProblemKind::SchemaRefused, true, false, EVTCUS_ERR_INVALID, false, XML_RELAXNG_ERR_TEXTWRONG,
                   "events"}}},
        // A schema that lets the keyword through leaves it a warning.
        RuleCase{"keyword_the_schema_lets_through", wrapped("<events><event class='bat' code='1'/></events>"), true,
                 {{ProblemKind::KeywordUnknown, false, true, EVTCUS_OK}}},
        RuleCase{"parse_error_by_code", wrapped("<events>caf&oacute;</events>"), false,
                 {{ProblemKind::NotWellFormed, true, false, EVTCUS_ERR_XML, false, XML_ERR_UNDECLARED_ENTITY, "oacute"}}},
        RuleCase{"parse_warning_of_an_accepted_document", "<?xml version='1.1'?>" + wrapped(""), false,
                 {{ProblemKind::ParseWarning, false, true, EVTCUS_OK, false, XML_WAR_UNKNOWN_VERSION, "1.1"}}}),
    qvtest::CaseName{});

} // namespace
