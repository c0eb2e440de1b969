// Fails libxml2's Nth allocation during a full load, for every N the load makes, each in a
// child process: a run must never crash or leak unless libxml2 alone does the same, and a
// run that ends must end with a known status and write only supplied fields.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "alloc/failing_run.h"
#include "support/fixtures.h"
#include "support/guard.h"
#include "support/xml_doc.h"
#include "xml/init.h"

namespace {

namespace fs = std::filesystem;
using qvalloc::Culprit;
using qvalloc::Outcome;
using qvalloc::Work;

// ---- The blame itself, on faults whose culprit is known --------------------------------

bool acceptAnything(void *, std::uint32_t, std::string &) { return true; }

std::uint32_t crashInLibxml2(void *) {
    // A node pointer into the first page: libxml2 reads its type and faults.
    xmlNodeGetContent(reinterpret_cast<xmlNode *>(16));
    return 0;
}

[[gnu::noinline]] std::uint32_t crashInOurs(void *) {
    volatile int *nowhere = nullptr;
    return static_cast<std::uint32_t>(*nowhere);
}

std::uint32_t doubleFreeInOurs(void *) {
    xmlChar *text = xmlStrdup(reinterpret_cast<const xmlChar *>("text"));
    xmlFree(text);
    xmlFree(text);
    return 0;
}

// The first string is kept and never freed; the second allocation fails.
std::uint32_t leakOfAnEarlierCall(void *) {
    static xmlChar *kept = xmlStrdup(reinterpret_cast<const xmlChar *>("kept"));
    xmlStrdup(reinterpret_cast<const xmlChar *>("refused"));
    return kept ? 0 : 1;
}

struct BlameCase {
    const char *name;
    std::uint32_t (*run)(void *);
    long failAt;
    bool crashed;
    bool leaks;
    Culprit culprit;
    friend std::ostream &operator<<(std::ostream &out, const BlameCase &c) { return out << c.name; }
};

class Blame : public testing::TestWithParam<BlameCase> {};

TEST_P(Blame, NamesTheCodeAtFault) {
    const BlameCase &c = GetParam();
    const Outcome o = qvalloc::runFailingAt(c.failAt, Work{c.run, acceptAnything, nullptr});
    ASSERT_TRUE(o.ran) << o.detail;
    EXPECT_EQ(o.crashed, c.crashed) << o.detail;
    EXPECT_EQ(o.leaked != 0, c.leaks) << o.detail;
    EXPECT_EQ(o.culprit, c.culprit) << o.detail;
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, Blame,
    testing::Values(BlameCase{"crash_in_libxml2", crashInLibxml2, 0, true, false, Culprit::Libxml2},
                    BlameCase{"crash_in_ours", crashInOurs, 0, true, false, Culprit::Ours},
                    BlameCase{"double_free_in_ours", doubleFreeInOurs, 0, true, false, Culprit::Ours},
                    BlameCase{"leak_of_an_earlier_call", leakOfAnEarlierCall, 2, false, true, Culprit::Ours}),
    qvtest::CaseName{});

// A parse in recovery mode hands back a document even when an allocation failed in it;
// dropping that document is the caller's leak, though its blocks come from the failed call.
// The caller goes on calling libxml2 while it holds the document, as a loader does.
void silently(void *, const char *, ...) {}

std::uint32_t dropARecoveredDocument(void *) {
    xmlSetGenericErrorFunc(nullptr, silently); // in the child only: its complaints are expected
    static const char text[] = "<r><a>one</a><b>two</b><c>three</c><d>four</d></r>";
    const xmlDocPtr doc = xmlReadMemory(text, sizeof text - 1, "doc.xml", nullptr, XML_PARSE_RECOVER | XML_PARSE_NONET);
    xmlFree(xmlStrdup(reinterpret_cast<const xmlChar *>("the next call")));
    return doc != nullptr;
}

TEST(Blame, ADocumentHandedBackAndDroppedIsOurs) {
    constexpr long kEnough = 200;
    int handedBack = 0;
    for (long n = 1; n <= kEnough; ++n) {
        const Outcome o = qvalloc::runFailingAt(n, Work{dropARecoveredDocument, acceptAnything, nullptr});
        ASSERT_TRUE(o.ran && !o.crashed) << "allocation " << n << ": " << o.detail;
        if (o.status == 1 && o.leaked != 0) {
            ++handedBack;
            EXPECT_EQ(o.culprit, Culprit::Ours) << "allocation " << n;
        }
    }
    EXPECT_GT(handedBack, 0) << "no failed allocation still gave a document: nothing was proved";
}

// ---- Evidence that a fault is libxml2's own --------------------------------------------------

// libxml2 alone, on the sweep's document and schema, making the calls a load makes for them
// in the load's order, with the same allocation of the same call failing. A crash, or a
// leak of as many blocks, shows that the fault lies in libxml2 whatever the library handed
// it; anything else is the library's.
struct Alone {
    std::string api;
    long allocation;
    std::string schema, document;
};

void silentRelaxNG(void *, const char *, ...) {}

// The document as the loader parses it: no network, compact text nodes.
constexpr int kLoaderParseOptions = XML_PARSE_NONET | XML_PARSE_COMPACT;

std::uint32_t callsAlone(void *context) {
    const auto &a = *static_cast<const Alone *>(context);
    xmlSetGenericErrorFunc(nullptr, silently); // in the child only: its complaints are expected
    const auto failingIn = [&a](const char *api) {
        if (a.api == api)
            qvalloc::failFromHere(a.allocation);
    };
    const qvtest::DocPtr document = qvtest::parseFile(a.document, kLoaderParseOptions);
    failingIn("xmlReadFile");
    const qvtest::DocPtr schemaDoc = qvtest::parseFile(a.schema);
    if (!document || !schemaDoc)
        return 1;
    failingIn("xmlRelaxNGNewDocParserCtxt");
    const qvparse::OwnedRelaxNGParserCtxt parser(xmlRelaxNGNewDocParserCtxt(schemaDoc.get()));
    if (!parser)
        return 1;
    xmlRelaxNGSetParserErrors(parser.get(), silentRelaxNG, silentRelaxNG, nullptr);
    failingIn("xmlRelaxNGParse");
    const qvparse::OwnedRelaxNG schema(xmlRelaxNGParse(parser.get()));
    if (!schema)
        return 1;
    failingIn("xmlRelaxNGNewValidCtxt");
    const qvparse::OwnedRelaxNGValidCtxt valid(xmlRelaxNGNewValidCtxt(schema.get()));
    if (!valid)
        return 1;
    xmlRelaxNGSetValidErrors(valid.get(), silentRelaxNG, silentRelaxNG, nullptr);
    failingIn("xmlRelaxNGValidateDoc");
    return static_cast<std::uint32_t>(xmlRelaxNGValidateDoc(valid.get(), document.get()));
}

bool anyEnd(void *, std::uint32_t, std::string &) {
    xmlCleanupParser();
    return true;
}

// Whether libxml2 alone shows the same fault; why in either case.
bool reproducedAlone(const Outcome &o, const std::string &schema, const std::string &document, std::string &why) {
    if (o.api.empty()) {
        why = "no libxml2 function named for the failed allocation";
        return false;
    }
    Alone alone{o.api, o.allocationOfCall, schema, document};
    const Outcome a = qvalloc::runFailingAt(0, Work{callsAlone, anyEnd, &alone});
    why = "libxml2 alone, allocation " + std::to_string(o.allocationOfCall) + " of " + o.api + " failing: " +
          (!a.ran ? "no report" : a.crashed ? a.detail : std::to_string(a.leaked) + " blocks leaked");
    // A crash in a failure path is mostly a block freed twice or used after it was freed:
    // where it shows depends on the heap, so any crash of libxml2 alone is the same crash.
    return a.ran && (o.crashed ? a.crashed : !a.crashed && a.leaked == o.leaked);
}

// A fault of the library's own after a failed allocation in libxml2 is not excused because
// libxml2 was in the middle of it: libxml2 alone, failing the same allocation, does not
// show it.
const fs::path kEvidenceSchema = fs::path(QVPARSEXML_SOURCE_DIR) / "schema" / "event_TALVO.rng";
const fs::path kEvidenceDocument = qvtest::fixture("alloc/complete.xml");

Alone failingFirstOfValidation() {
    return Alone{"xmlRelaxNGValidateDoc", 1, kEvidenceSchema.string(), kEvidenceDocument.string()};
}

std::uint32_t badPointerAfterAFailure(void *) {
    Alone alone = failingFirstOfValidation();
    callsAlone(&alone);
    return crashInLibxml2(nullptr);
}

std::uint32_t leakAfterAFailure(void *) {
    Alone alone = failingFirstOfValidation();
    const std::uint32_t status = callsAlone(&alone);
    xmlStrdup(reinterpret_cast<const xmlChar *>("dropped"));
    return status;
}

struct EvidenceCase {
    const char *name;
    std::uint32_t (*run)(void *);
    friend std::ostream &operator<<(std::ostream &out, const EvidenceCase &c) { return out << c.name; }
};

class Evidence : public testing::TestWithParam<EvidenceCase> {};

TEST_P(Evidence, AFaultOfOursAmidLibxml2sFailureIsNotExcused) {
    const Outcome o = qvalloc::runFailingAt(0, Work{GetParam().run, anyEnd, nullptr});
    ASSERT_TRUE(o.ran && (o.crashed || o.leaked != 0)) << o.detail;
    EXPECT_EQ(o.api, "xmlRelaxNGValidateDoc");
    EXPECT_EQ(o.allocationOfCall, 1);
    std::string why;
    EXPECT_FALSE(reproducedAlone(o, kEvidenceSchema.string(), kEvidenceDocument.string(), why)) << why;
}

INSTANTIATE_TEST_SUITE_P(Sweep, Evidence,
                         testing::Values(EvidenceCase{"bad_pointer_after_a_failure", badPointerAfterAFailure},
                                         EvidenceCase{"leak_after_a_failure", leakAfterAFailure}),
                         qvtest::CaseName{});

// ---- The sweep ------------------------------------------------------------------------------

struct SweepLoad {
    fs::path document;
    const EvtCusTable *normal; // the table a load without failures gives
    qvtest::TablePtr table;
};

std::uint32_t loadIntoGuardedTable(void *context) {
    auto &s = *static_cast<SweepLoad *>(context);
    s.table = qvtest::makeTable();
    qvtest::fillGuard(s.table.get());
    return qvtest::load(s.table.get(), s.document);
}

bool wellEnded(void *context, std::uint32_t status, std::string &why) {
    const auto &s = *static_cast<SweepLoad *>(context);
    if (!qvtest::isKnownStatus(status)) {
        why = "status outside the status table";
        return false;
    }
    // A load that still succeeds must have read everything: libxml2 reports most
    // failures it recovers from, and the loader then refuses the load.
    if (status == EVTCUS_OK && std::memcmp(s.table.get(), s.normal, sizeof(EvtCusTable)) != 0) {
        why = "success with a table that differs from the normal load";
        return false;
    }
    why = qvtest::strayWrites(*s.table, s.document);
    xmlCleanupParser(); // the check parsed the document too; the child ends right after
    return why.empty();
}

// Shards of the sweep, so that CTest runs them side by side: shard k takes every N with
// N % kShards == k.
constexpr long kShards = 8;
constexpr int kMaxReported = 10;

struct Shard {
    std::string name;
    long index;
    friend std::ostream &operator<<(std::ostream &out, const Shard &s) { return out << s.name; }
};

std::vector<Shard> shards() {
    std::vector<Shard> all;
    for (long k = 0; k < kShards; ++k)
        all.push_back({"shard" + std::to_string(k), k});
    return all;
}

const char *culpritName(Culprit c) { return c == Culprit::Libxml2 ? "libxml2" : "ours"; }

// The runs of a sweep: each either ends cleanly, or faults in a way libxml2 alone shows as
// well (passed over and listed), or fails the test. A run that ends, leak or not, must
// end with a known status and write only supplied fields.
struct Tally {
    std::string schema, document;
    long failures = 0, theirs = 0, succeeded = 0;
    std::string theirsSeen;

    // False once enough failures are reported to stop the sweep.
    bool add(long n, const Outcome &o) {
        std::string evidence;
        const bool faulted = o.ran && (o.crashed || o.leaked != 0);
        const bool ended = o.ran && !o.crashed && o.accepted;
        if (faulted && (o.crashed || ended) && reproducedAlone(o, schema, document, evidence)) {
            if (++theirs <= kMaxReported)
                theirsSeen += "  allocation " + std::to_string(n) + ": " +
                              (o.crashed ? o.detail : std::to_string(o.leaked) + " blocks leaked") + "; " + evidence +
                              "\n";
            return true;
        }
        const bool ok = ended && o.leaked == 0;
        EXPECT_TRUE(ok) << "allocation " << n << " failed: status 0x" << std::hex << o.status << std::dec << ", "
                        << o.leaked << " blocks leaked (" << (o.leaked ? culpritName(o.culprit) : "none") << ")"
                        << (o.crashed ? ", crashed" : "") << "\n"
                        << o.detail << (evidence.empty() ? "" : "\n" + evidence);
        succeeded += ok && o.status == EVTCUS_OK;
        return ok || ++failures < kMaxReported;
    }

    void print(long total) const {
        std::printf("%ld allocations; %ld runs with a failed allocation still succeeded; %ld faults in libxml2's "
                    "own code passed over%s\n%s",
                    total, succeeded, theirs, theirs > kMaxReported ? ", the first of them:" : ":",
                    theirsSeen.c_str());
    }
};

const fs::path kSweepDocument = qvtest::fixture("alloc/complete.xml");

// The reference schema that ships: what agents validate against.
std::string sweepSchema() { return qvtest::readFile(fs::path(QVPARSEXML_SOURCE_DIR) / "schema" / "event_TALVO.rng"); }

// The sweep's schema and document, and the table a load without failures gives: every
// load run in a child is judged against it.
class Sweeping : public testing::Test {
  protected:
    void SetUp() override {
        SweepLoad normal{kSweepDocument, nullptr, nullptr};
        ASSERT_EQ(loadIntoGuardedTable(&normal), EVTCUS_OK) << normal.table->errMsg;
        normal_ = std::move(normal.table);
        failing_.normal = normal_.get();
        const Outcome clean = qvalloc::runFailingAt(0, work_);
        ASSERT_TRUE(clean.ran && !clean.crashed && clean.accepted) << clean.detail;
        ASSERT_EQ(clean.status, EVTCUS_OK);
        ASSERT_EQ(clean.leaked, 0) << "a load without failures leaks";
    }

    Tally tallyOfThisSweep() const {
        Tally tally;
        tally.schema = schema_.file();
        tally.document = kSweepDocument.string();
        return tally;
    }

    const qvtest::SchemaFolder schema_{sweepSchema()};
    SweepLoad failing_{kSweepDocument, nullptr, nullptr};
    const Work work_{loadIntoGuardedTable, wellEnded, &failing_};
    qvtest::TablePtr normal_;
};

class AllocationFailure : public Sweeping, public testing::WithParamInterface<Shard> {};

TEST_P(AllocationFailure, EveryFailedAllocationEndsCleanly) {
    qvalloc::allocationsSinceLastAsked();
    ASSERT_EQ(loadIntoGuardedTable(&failing_), EVTCUS_OK);
    const long total = qvalloc::allocationsSinceLastAsked();
    ASSERT_GT(total, 100) << "libxml2's allocations do not reach the counting allocator";

    Tally tally = tallyOfThisSweep();
    for (long n = GetParam().index == 0 ? kShards : GetParam().index; n <= total; n += kShards)
        if (!tally.add(n, qvalloc::runFailingAt(n, work_)))
            break;
    tally.print(total);
}

INSTANTIATE_TEST_SUITE_P(Sweep, AllocationFailure, testing::ValuesIn(shards()), qvtest::CaseName{});

// An agent's structured error handler is preferred by libxml2 over any generic one: were it
// left in place during a load, the out-of-memory reports would reach the agent and a parse
// that silently lost a node would pass. Every failed allocation of the parse must still be
// caught, with the agent's handler installed around the load.
class AllocationFailureUnderAgentsHandler : public Sweeping {};

TEST_F(AllocationFailureUnderAgentsHandler, EveryFailedAllocationOfTheParseIsCaught) {
    // The allocations of parsing the document alone: the first ones of a load.
    qvalloc::allocationsSinceLastAsked();
    ASSERT_NE(qvtest::parseFile(kSweepDocument), nullptr);
    const long parse = qvalloc::allocationsSinceLastAsked();
    ASSERT_GT(parse, 50);

    xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
    Tally tally = tallyOfThisSweep();
    for (long n = 1; n <= parse; ++n)
        if (!tally.add(n, qvalloc::runFailingAt(n, work_)))
            break;
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    tally.print(parse);
}

} // namespace

// libxml2 seeds its hash tables from time(); with a fixed clock every load makes the
// same allocations in the same order, so a reported allocation number names the same
// call when the run is repeated. The executable's definition takes the place of the C
// library's.
extern "C" std::time_t time(std::time_t *out) {
    constexpr std::time_t kFixed = 1700000000;
    if (out)
        *out = kFixed;
    return kFixed;
}

int main(int argc, char **argv) {
    if (!qvalloc::installCountingAllocator())
        return 2;
    // libxml2's process-wide set-up is made once and kept, as the library keeps it: made
    // here, before anything is counted.
    qvparse::prepareLibxml2();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
