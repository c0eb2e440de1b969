// Loads into a guarded table leave every byte the document does not supply as it was:
// reserved bytes, other slots, column 255 of the map, the cells' counters, absent children.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/guard.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = QVPARSEXML_SOURCE_DIR;

// The checker must not be vacuous: each stray byte below is reported by its field.
TEST(Guard, CheckerNamesEveryStrayByte) {
    qvtest::SchemaFolder schema;
    qvtest::TempDir dir;
    const fs::path doc = dir.write("doc.xml", "<r><severities><severity level='major'>Schwer</severity></severities>"
                                              "<events><event class='battery' code='7'><name>N</name></event>"
                                              "</events></r>");
    auto table = qvtest::makeTable();
    qvtest::fillGuard(table.get());
    ASSERT_EQ(qvtest::load(table.get(), doc), EVTCUS_OK) << table->errMsg;
    ASSERT_EQ(qvtest::strayWrites(*table, doc), "");

    struct Poke {
        void *at;
        const char *field;
    };
    EvtCusTable &t = *table;
    const Poke pokes[] = {
        {&t.reserved[2], "reserved[2]"},
        {&t.severityName[4][0], "severityName[4][0]"},
        {&t.evt[0].reserved[4], "evt[0].reserved[4]"},
        {&t.evt[0].cause[0], "evt[0].cause[0]"},
        {&t.evt[1].classId, "evt[1].classId[0]"},
        {&t.evtMap[1][255].evtId, "evtMap[1][255].evtId"},
        {&t.evtMap[1][7].useCount, "evtMap[1][7].useCount"},
        {&t.severityName[5][20], "severityName[5][20]"}, // after the text's terminator
    };
    for (const Poke &p : pokes) {
        auto *byte = static_cast<unsigned char *>(p.at);
        const unsigned char kept = *byte;
        *byte = 'x';
        EXPECT_NE(qvtest::strayWrites(t, doc).find(p.field), std::string::npos) << p.field;
        *byte = kept;
    }
}

struct DocumentCase {
    std::string name;
    fs::path document;
    bool referenceSchema;
    friend std::ostream &operator<<(std::ostream &out, const DocumentCase &c) { return out << c.name; }
};

// Every document the suite and the examples hold, under both schemas: the permissive one
// lets the readers see everything, the reference one is what the agent uses.
std::vector<DocumentCase> everyDocument() {
    std::vector<DocumentCase> cases;
    for (const fs::path &folder : {kSourceDir / "tests" / "fixtures", kSourceDir / "examples"}) {
        if (!fs::exists(folder))
            continue;
        for (const auto &entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().extension() != ".xml")
                continue;
            std::string name = fs::relative(entry.path(), kSourceDir).replace_extension().string();
            const auto punctuation = [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); };
            std::replace_if(name.begin(), name.end(), punctuation, '_');
            cases.push_back({name + "_permissive", entry.path(), false});
            cases.push_back({name + "_reference", entry.path(), true});
        }
    }
    std::sort(cases.begin(), cases.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return cases;
}

class Untouched : public testing::TestWithParam<DocumentCase> {};

TEST_P(Untouched, OnlySuppliedFieldsChange) {
    const DocumentCase &c = GetParam();
    qvtest::SchemaFolder schema(c.referenceSchema ? qvtest::readFile(kSourceDir / "schema" / "event_TALVO.rng")
                                                  : qvtest::kPermissiveSchema);
    const qvtest::GuardedLoad load = qvtest::loadGuarded(c.document);
    EXPECT_TRUE(qvtest::isKnownStatus(load.status)) << std::hex << load.status;
    EXPECT_EQ(load.stray, "");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Untouched, testing::ValuesIn(everyDocument()), qvtest::CaseName{});

} // namespace
