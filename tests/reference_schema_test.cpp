// The shipped reference schema: what it accepts, what it refuses, and that the complete
// example passes it through the loader.
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/xml_doc.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSchema = fs::path(QVPARSEXML_SOURCE_DIR) / "schema" / "event_TALVO.rng";

// One document and the verdict expected of it. The stream operator makes GoogleTest print the
// short name for a parameter, where it would otherwise print the bytes of the object.
struct SchemaCase {
    std::string name;
    std::string document;
    bool valid;
    friend std::ostream &operator<<(std::ostream &out, const SchemaCase &c) { return out << c.name; }
};

// GoogleTest allows only letters, digits and underscores in a parameter's name, so a file stem
// such as "bad-code.v2" becomes "bad_code_v2". Two stems that differ just in punctuation would
// collide.
std::string identifier(std::string s) {
    for (char &c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return s;
}

// The folder a document lies in is its expected verdict: kind[0] is 'a' for accept. A new case
// needs nothing but a new file. A missing folder makes directory_iterator throw while the suite is
// being registered.
std::vector<SchemaCase> fileCases() {
    std::vector<SchemaCase> cases;
    for (const char *kind : {"accept", "reject"})
        for (const auto &entry : fs::directory_iterator(qvtest::fixture("schema") / kind))
            cases.push_back({std::string(kind) + "_" + identifier(entry.path().stem().string()),
                             qvtest::readFile(entry.path()), kind[0] == 'a'});
    return cases;
}

// values.tsv: "place NAME DOC-with-@" rows, then "accept|reject NAME "VALUE"" rows.
std::vector<SchemaCase> valueCases() {
    std::vector<SchemaCase> cases;
    std::map<std::string, std::string> places;
    std::ifstream in(qvtest::fixture("schema") / "values.tsv");
    std::string line;
    int row = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines and comments are skipped, so the number in a test's name is
        // the line in values.tsv.
        ++row;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream cols(line);
        std::string kind, place, rest;
        std::getline(cols, kind, '\t');
        std::getline(cols, place, '\t');
        std::getline(cols, rest);
        if (kind == "place") {
            places[place] = rest;
            continue;
        }
        // A place row must stand above the rows that use it, as at() throws for an unknown place.
        std::string doc = places.at(place);
        // The quotes in the file keep leading and trailing blanks visible. They are stripped here:
        // for "0x5" with its quotes, five characters, substr(1, 3) gives 0x5. The value replaces
        // the first '@' of the document as raw XML, so references in it are resolved by the
        // parser.
        doc.replace(doc.find('@'), 1, rest.substr(1, rest.size() - 2));
        cases.push_back({kind + "_" + place + "_row" + std::to_string(row), doc, kind == "accept"});
    }
    return cases;
}

class ReferenceSchema : public testing::TestWithParam<SchemaCase> {};

TEST_P(ReferenceSchema, AcceptsOrRefusesWithMessages) {
    const SchemaCase &c = GetParam();
    const qvtest::DocPtr doc = qvtest::parseText(c.document, "case.xml");
    ASSERT_NE(doc, nullptr) << c.document;
    // A marker text, so that the accepted case can prove that validation left the message buffer
    // alone.
    char errText[1024] = "untouched";
    const std::uint32_t status = validateRelaxNG(kSchema.string().c_str(), errText, doc.get());
    if (c.valid) {
        EXPECT_EQ(status, EVTCUS_OK) << c.document;
        EXPECT_STREQ(errText, "untouched");
    } else {
        EXPECT_EQ(status, EVTCUS_ERR_INVALID) << c.document;
        const std::string text(errText);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReferenceSchema, testing::ValuesIn(fileCases()), qvtest::CaseName{});
INSTANTIATE_TEST_SUITE_P(Values, ReferenceSchema, testing::ValuesIn(valueCases()), qvtest::CaseName{});

TEST(ReferenceSchema, CompleteExampleLoads) {
    qvtest::SchemaFolder schema(qvtest::readFile(kSchema));
    auto table = qvtest::makeTable();
    const fs::path example = fs::path(QVPARSEXML_SOURCE_DIR) / "examples" / "complete.xml";
    EXPECT_EQ(qvtest::load(table.get(), example), EVTCUS_OK) << table->errMsg;
    EXPECT_GT(table->numEvt, 0);
    EXPECT_STREQ(table->errMsg, "");
}

// libxml2 validates interleave slowly, and \d in a pattern is any Unicode digit, not 0-9.
TEST(ReferenceSchema, AvoidsWhatLibxml2HandlesBadly) {
    const std::string schema = qvtest::readFile(kSchema);
    EXPECT_EQ(schema.find("<interleave"), std::string::npos);
    std::istringstream lines(schema);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("<param name=\"pattern\">") != std::string::npos) {
            EXPECT_EQ(line.find("\\d"), std::string::npos) << line;
        }
    }
}

} // namespace
