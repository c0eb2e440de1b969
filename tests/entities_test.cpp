// Entity references in a document: refused where element content stands (the validator
// would pass over what they stand for), substituted in attribute values.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;

std::string referenceSchema() {
    return qvtest::readFile(fs::path(QVPARSEXML_SOURCE_DIR) / "schema" / "event_TALVO.rng");
}

struct ContentReference {
    std::string name;
    std::string document;
    std::string message; // the library's own line, at the end of errMsg
    friend std::ostream &operator<<(std::ostream &out, const ContentReference &c) { return out << c.name; }
};

class ContentReferences : public testing::TestWithParam<ContentReference> {};

// Refused before validation: status, message naming the entity and its line, and a
// table that kept everything but its text.
TEST_P(ContentReferences, AreRefusedWithTheEntityAndItsLine) {
    const qvtest::SchemaFolder schema(referenceSchema());
    auto table = qvtest::makeTable(0x5A);
    auto before = qvtest::makeTable(0x5A);
    EXPECT_EQ(qvtest::loadText(table.get(), GetParam().document), EVTCUS_ERR_XML) << table->errMsg;
    const std::string text = table->errMsg;
    const std::string &message = GetParam().message;
    ASSERT_GE(text.size(), message.size()) << text;
    EXPECT_EQ(text.substr(text.size() - message.size()), message) << text;
    EXPECT_TRUE(qvtest::onlyErrMsgChanged(*table, *before));
}

const std::string kEvent = "<event class='battery' code='3'><name>A</name></event>";

INSTANTIATE_TEST_SUITE_P(
    Entities, ContentReferences,
    testing::Values(
        ContentReference{"events_in_a_section",
                         "<!DOCTYPE eventCustomization [<!ENTITY ev \"" + kEvent +
                             "\">]>\n<eventCustomization>\n<events>\n  &ev;&ev;\n</events>\n</eventCustomization>\n",
                         "Error: entity reference &ev; at line 4 stands where content is expected\n"},
        ContentReference{"second_of_two_in_a_row_reported_on_its_line",
                         "<!DOCTYPE eventCustomization [<!ENTITY ev \"" + kEvent +
                             "\">]>\n<eventCustomization>\n<events>" + kEvent + "\n  " + kEvent +
                             "\n\n  &ev;&ev;</events>\n</eventCustomization>\n",
                         "Error: entity reference &ev; at line 6 stands where content is expected\n"},
        ContentReference{"markup_under_the_root",
                         "<!DOCTYPE eventCustomization [<!ENTITY x '<bogus attr=\"1\"><deeper/></bogus>'>]>"
                         "<eventCustomization>&x;</eventCustomization>",
                         "Error: entity reference &x; at line 1 stands where content is expected\n"},
        ContentReference{"event_children",
                         "<!DOCTYPE eventCustomization [<!ENTITY ch '<name>FromEntity</name><id>77</id>'>]>\n"
                         "<eventCustomization><events>\n<event class='battery' code='3'>&ch;</event>"
                         "</events></eventCustomization>",
                         "Error: entity reference &ch; at line 3 stands where content is expected\n"},
        ContentReference{"text_of_a_value",
                         "<!DOCTYPE eventCustomization [<!ENTITY co 'Controller'>]><eventCustomization><classes>"
                         "<class id='controller'>&co; A</class></classes></eventCustomization>",
                         "Error: entity reference &co; at line 1 stands where content is expected\n"},
        ContentReference{"external_entity_stays_unloaded",
                         "<!DOCTYPE eventCustomization [<!ENTITY ext SYSTEM 'missing.xml'>]>"
                         "<eventCustomization><language>&ext;</language></eventCustomization>",
                         "Error: entity reference &ext; at line 1 stands where content is expected\n"},
        // No entity declared, but an external subset that could declare it is named.
        ContentReference{"undeclared_beside_an_external_subset",
                         "<!DOCTYPE eventCustomization SYSTEM 'missing.dtd'>"
                         "<eventCustomization><language>&u;</language></eventCustomization>",
                         "Error: entity reference &u; at line 1 stands where content is expected\n"},
        ContentReference{"long_name_quoted_as_excerpt",
                         "<!DOCTYPE eventCustomization [<!ENTITY " + std::string(100, 'n') +
                             " 'en'>]><eventCustomization><language>&" + std::string(100, 'n') +
                             ";</language></eventCustomization>",
                         "Error: entity reference &" + std::string(40, 'n') +
                             "...; at line 1 stands where content is expected\n"}),
    qvtest::CaseName{});

// Attribute values keep their substitution, and predefined entities and character
// references in content are text, not reference nodes.
TEST(Entities, AttributeValuesAndCharacterReferencesAreRead) {
    const qvtest::SchemaFolder schema(referenceSchema());
    auto table = qvtest::makeTable();
    ASSERT_EQ(qvtest::loadText(table.get(), "<!DOCTYPE eventCustomization [<!ENTITY lv 'major'>]>"
                                            "<eventCustomization><severities><severity level='&lv;'>"
                                            "Schwer &amp; mehr&#33;</severity></severities></eventCustomization>"),
              EVTCUS_OK)
        << table->errMsg;
    EXPECT_STREQ(table->severityName[5], "Schwer & mehr!");
    EXPECT_STREQ(table->errMsg, "");
}

} // namespace
