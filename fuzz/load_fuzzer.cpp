// libFuzzer harness: arbitrary bytes as the customization document, through loadEvtCus
// with a schema chosen at build time, then again with an observer that asks for every
// place. Aborts on any status outside the table, any byte written outside the fields the
// document supplies, a listened load that differs, or a place outside the document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "facts.h"
#include "support/loading.h"
#include "support/guard.h"

namespace {

// Members are initialised in declaration order, so documents must stay above document, whose path
// is built from it. The one table serves every input and keeps the last load's bytes until it is
// refilled.
struct Harness {
    qvtest::SchemaFolder schema{schemaText()};
    qvtest::TempDir documents;
    std::filesystem::path document = documents.path() / "doc.xml";
    qvtest::TablePtr table = qvtest::makeTable();

    static std::string schemaText() {
#ifdef QVFUZZ_SCHEMA_FILE
        std::string text = qvtest::readFile(QVFUZZ_SCHEMA_FILE);
        // An empty result counts as a failed read and aborts, so a wrong build-time path cannot
        // pass for a schema that refuses everything.
        if (text.empty()) {
            std::fprintf(stderr, "cannot read %s\n", QVFUZZ_SCHEMA_FILE);
            std::abort();
        }
        return text;
#else
        return qvtest::kPermissiveSchema;
#endif
    }
};

[[noreturn]] void fail(const char *what, std::uint32_t status) {
    std::fprintf(stderr, "status 0x%X: %s\n", status, what);
    std::abort();
}

// Not strict: equal places pass, so an empty span is in order. 3:9 to 4:1 passes because the line
// decides first; 4:1 to 3:9 does not.
bool before(const qvparse::SourcePlace &a, const qvparse::SourcePlace &b) {
    return a.line < b.line || (a.line == b.line && a.column <= b.column);
}

// Asks the book for every place of every element a fact names, while it lives.
class PlaceAsker final : public qvparse::LoadObserver {
  public:
    // Lends the asker's own book to the load, so the asker has to outlive the call that uses it.
    qvparse::PlaceBook *placeBook() override { return &book_; }
    void problem(const qvparse::ProblemFact &fact) override {
        // A span whose end line is 0 is taken as no place and skipped.
        for (const qvparse::SourceSpan &at : {fact.at, fact.otherAt})
            if (at.to.line > 0 && !before(at.from, at.to))
                fail("a fact's place ends before it starts", 0);
        for (const xmlNode *element : {fact.element, fact.other})
            if (element)
                askAll(element);
        // The attribute is looked up by name on the element, and one that is not found, or has no
        // span, is passed over. A span may also start at an &, where a reference stands in the
        // source.
        if (fact.element && fact.attribute)
            if (const xmlAttr *a = xmlHasProp(fact.element, reinterpret_cast<const xmlChar *>(fact.attribute)))
                if (const auto span = book_.span(a, qvparse::PlaceRole::Attribute);
                    span && !std::string_view(book_.source()).substr(span->from).starts_with(fact.attribute) &&
                    book_.source()[span->from] != '&')
                    fail("an attribute's span does not start at its name", 0);
    }

  private:
    // A missing span is no failure. Passing 0 as first turns off the test of the opening
    // character, for roles that may start with anything.
    void check(const std::optional<qvparse::ByteSpan> &span, char first) const {
        if (!span)
            return;
        const std::string_view source = book_.source();
        // The bounds are tested before from is used as an index or turned into lines and columns.
        if (span->from > span->to || span->to > source.size())
            fail("a span beyond the document", 0);
        if (first && source[span->from] != first && source[span->from] != '&')
            fail("a start tag's span does not start at its <", 0);
        const qvparse::SourceSpan at = book_.placeOf(*span);
        if (at.from.line < 1 || at.from.column < 1 || !before(at.from, at.to))
            fail("a span's lines and columns out of order", 0);
        if (!book_.fileOffset(span->from))
            fail("a span without an offset in the file", 0);
    }
    void askAll(const xmlNode *element) const {
        using qvparse::PlaceRole;
        check(book_.span(element, PlaceRole::StartTag), '<');
        check(book_.span(element, PlaceRole::Element), '<');
        for (const PlaceRole role : {PlaceRole::Text, PlaceRole::LineFeed, PlaceRole::OutsideLatin1})
            check(book_.span(element, role), 0);
        // libxml2 keeps namespace declarations in nsDef, apart from properties, so xmlns needs the
        // second loop; its spans have to start with x.
        for (const xmlAttr *a = element->properties; a; a = a->next) {
            check(book_.span(a, PlaceRole::Attribute), 0);
            check(book_.span(a, PlaceRole::Value), 0);
        }
        for (const xmlNs *ns = element->nsDef; ns; ns = ns->next)
            check(book_.span(ns, PlaceRole::Namespace), 'x');
        // Spans are half-open, so the last character is at to - 1: an &amp; at offset 10 has from
        // 10 and to 15, with its semicolon at 14.
        if (const auto text = book_.span(element, PlaceRole::Text))
            for (const qvparse::ByteSpan &reference : book_.referencesIn(*text))
                if (book_.source()[reference.from] != '&' || book_.source()[reference.to - 1] != ';')
                    fail("a reference's span is no reference", 0);
    }

    qvparse::PlaceBook book_;
};

// The same document loaded again with every problem told: the same status and table.
void loadListened(const Harness &h, std::uint32_t plainStatus, const EvtCusTable &plain) {
    const qvtest::TablePtr table = qvtest::makeTable(), scratch = qvtest::makeTable();
    // The same guard fill as before the plain load: the comparison below covers the whole struct,
    // including bytes that neither load writes.
    qvtest::fillGuard(table.get());
    PlaceAsker asker;
    qvparse::LoadOptions options;
    // The options hold bare pointers, so both strings need names that live until the load returns.
    const std::string schema = h.schema.file();
    const std::string document = h.document.string();
    options.schemaFile = schema.c_str();
    options.observer = &asker;
    options.everyProblem = true;
    options.scratch = scratch.get();
    const std::uint32_t status = qvparse::loadEvtCusWith(table.get(), document.c_str(), options);
    if (status != plainStatus)
        fail("a load telling every problem returns another status", status);
    if (std::memcmp(table.get(), &plain, sizeof plain) != 0)
        fail("a load telling every problem writes another table", status);
}

// Built on first use and destroyed at exit, which removes its folders.
Harness &harness() {
    static Harness instance;
    return instance;
}

} // namespace

// A refused document is an ordinary result; only a broken rule aborts, which libFuzzer reports as
// a crash on that input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    {
        // One file per process, rewritten for every input: the loader takes a path.
        std::ofstream out(harness().document, std::ios::binary | std::ios::trunc);
        // The stream closes with this block, so the bytes are flushed before the loader opens the
        // path. Truncation matters too: 5 bytes written after an input of 900 leave a file of 5.
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    EvtCusTable *table = harness().table.get();
    // Without a new fill, fields written for the previous input would show up as stray writes for
    // this one.
    qvtest::fillGuard(table);
    const std::uint32_t status = qvtest::load(table, harness().document);
    if (!qvtest::isKnownStatus(status)) {
        std::fprintf(stderr, "status 0x%X is not in the status table\n", status);
        std::abort();
    }
    const std::string stray = qvtest::strayWrites(*table, harness().document);
    if (!stray.empty()) {
        std::fprintf(stderr, "status 0x%X, bytes changed that the document does not supply:\n%s", status,
                     stray.c_str());
        std::abort();
    }
    // Runs last, while the table still holds the plain load's result, which is the reference for
    // the second load.
    loadListened(harness(), status, *table);
    return 0;
}
