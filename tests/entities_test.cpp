// Entity references in a document: internal ones replaced where they stand before the
// document is validated and read; external and undeclared ones refused with their line.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;

// Loads documents whose DTD declares or omits entities and checks what reaches the table. Accepted
// documents are validated against the reference schema, and one field is then compared with the
// text the references stand for. Refused ones must end errMsg with a line naming the entity and
// where it was referenced, and must leave the rest of the table as it was. The status tells the
// two kinds of failure apart: EVTCUS_ERR_XML for a bad reference, EVTCUS_ERR_INVALID for replaced
// markup the schema rejects.
std::string referenceSchema() {
    return qvtest::readFile(fs::path(QVPARSEXML_SOURCE_DIR) / "schema" / "event_TALVO.rng");
}

std::string withEntities(const std::string &declarations, const std::string &body) {
    return "<!DOCTYPE eventCustomization [" + declarations + "]>\n<eventCustomization>" + body +
           "</eventCustomization>\n";
}

// Holds no line break, so copies of it do not shift the line numbers a case expects, and uses
// single quotes so that it can stand inside a double-quoted entity value.
const std::string kEvent = "<event class='battery' code='3'><name>A</name></event>";

// What a table must hold after an accepted load: the field and its text.
struct Replaced {
    std::string name;
    std::string document;
    // Picks the part of the table to compare, so that one test body serves severities, classes,
    // events and the language.
    std::string (*field)(const EvtCusTable &);
    std::string expected;
    friend std::ostream &operator<<(std::ostream &out, const Replaced &c) { return out << c.name; }
};

// Each case loads one document into a zeroed table, so a replacement that got lost shows as
// missing text in the chosen field.
class EntityReplacement : public testing::TestWithParam<Replaced> {};

// Validated against the reference schema and read as what the references stand for.
TEST_P(EntityReplacement, IsValidatedAndReadAsWrittenInPlace) {
    const qvtest::SchemaFolder schema(referenceSchema());
    auto table = qvtest::makeTable();
    ASSERT_EQ(qvtest::loadText(table.get(), GetParam().document), EVTCUS_OK) << table->errMsg;
    EXPECT_EQ(GetParam().field(*table), GetParam().expected);
    // Replacing entities is no cause for a message: an accepted load leaves the text empty.
    EXPECT_STREQ(table->errMsg, "");
}

// Level 'major' is stored in slot 5, and below, class 'controller' in slot 4; the cases must use
// these names for the readers to find their text.
std::string fanSeverity(const EvtCusTable &t) { return t.severityName[5]; }
std::string controllerClass(const EvtCusTable &t) { return t.className[4]; }
std::string language(const EvtCusTable &t) { return t.language; }
// Gives the count, then name/id for each event, so a lost, doubled or reordered event changes the
// string. The second bound keeps the loop inside evt even if the count were wrong.
std::string eventsRead(const EvtCusTable &t) {
    std::string out = std::to_string(t.numEvt);
    for (std::uint32_t i = 0; i < t.numEvt && i < EVTCUS_MAX_EVENTS; ++i)
        out += std::string(" ") + t.evt[i].name + "/" + std::to_string(t.evt[i].evtId);
    return out;
}

// In the nested case, the character references in ol are resolved when it is declared, leaving
// "oller &amp; &#60;A&#62;". That text is parsed again where it is referenced, and the second
// round yields "oller & <A>" as plain text, not an element A. Behind "Contr" it completes
// "Controller & <A>". In the events case the second event has no id and therefore reads 0.
INSTANTIATE_TEST_SUITE_P(
    Entities, EntityReplacement,
    testing::Values(
        Replaced{"text_of_a_severity", withEntities("<!ENTITY ven \"Vendor\">",
                                                    "<severities><severity level='major'>Fan &ven; 2</severity>"
                                                    "</severities>"),
                 fanSeverity, "Fan Vendor 2"},
        Replaced{"nested_and_predefined_references",
                 withEntities("<!ENTITY co 'Contr&ol;'><!ENTITY ol 'oller &amp; &#38;#60;A&#38;#62;'>",
                              "<classes><class id='controller'>&co;</class></classes>"),
                 controllerClass, "Controller & <A>"},
        Replaced{"events_in_a_section",
                 withEntities("<!ENTITY ev \"<event class='battery' code='3'><name>A</name><id>7</id></event>\">"
                              "<!ENTITY ev2 \"<event class='battery' code='4'><name>B</name></event>\">",
                              "<events>\n  &ev;&ev2;\n</events>"),
                 eventsRead, "2 A/7 B/0"},
        Replaced{"event_children", withEntities("<!ENTITY ch '<name>FromEntity</name><id>77</id>'>",
                                                "<events><event class='battery' code='3'>&ch;</event></events>"),
                 eventsRead, "1 FromEntity/77"},
        Replaced{"empty_entity_stands_for_nothing",
                 withEntities("<!ENTITY none ''>", "<language>e&none;n&none;</language>"), language, "en"},
        // Referenced first in an attribute value, where libxml2 keeps no parsed nodes for it.
        Replaced{"first_referenced_in_an_attribute",
                 withEntities("<!ENTITY lv 'major'>", "<severities><severity level='&lv;'>S &lv;</severity>"
                                                      "</severities>"),
                 fanSeverity, "S major"}),
    qvtest::CaseName{});

// What the validator sees is what is read: markup an entity stands for is checked too.
TEST(Entities, MarkupInsideAnEntityIsValidated) {
    // The reference schema is needed here, since the test depends on an element it does not allow.
    const qvtest::SchemaFolder schema(referenceSchema());
    auto table = qvtest::makeTable(0x5A);
    auto before = qvtest::makeTable(0x5A);
    EXPECT_EQ(qvtest::loadText(table.get(), withEntities("<!ENTITY x '<bogus attr=\"1\"><deeper/></bogus>'>",
                                                         "\n&x;")),
              EVTCUS_ERR_INVALID);
    const std::string text = table->errMsg;
    // The validator names the element that came out of the entity, which shows that it saw the
    // replaced markup and not just a reference.
    EXPECT_NE(text.find("bogus"), std::string::npos) << text;
    EXPECT_TRUE(qvtest::onlyErrMsgChanged(*table, *before));
}

// document and message belong together: a line break added to the document's text changes the line
// number the message must give.
struct Refused {
    std::string name;
    std::string document;
    std::string message; // the library's own line, at the end of errMsg
    friend std::ostream &operator<<(std::ostream &out, const Refused &c) { return out << c.name; }
};

// These documents get past the parser's syntax checks or name entities it does not read, so the
// refusal comes from the library's own line.
class RefusedReferences : public testing::TestWithParam<Refused> {};

// Refused before validation: status, message naming the entity and its line, and a
// table that kept everything but its text.
TEST_P(RefusedReferences, NameTheEntityAndItsLine) {
    const qvtest::SchemaFolder schema(referenceSchema());
    auto table = qvtest::makeTable(0x5A);
    auto before = qvtest::makeTable(0x5A);
    EXPECT_EQ(qvtest::loadText(table.get(), GetParam().document), EVTCUS_ERR_XML) << table->errMsg;
    const std::string text = table->errMsg;
    const std::string &message = GetParam().message;
    // Without this check a shorter text would make the unsigned subtraction below wrap round, and
    // substr would throw instead of reporting the text.
    ASSERT_GE(text.size(), message.size()) << text;
    // Only the end is compared, because libxml2 may have put messages of its own in front.
    EXPECT_EQ(text.substr(text.size() - message.size()), message) << text;
    EXPECT_TRUE(qvtest::onlyErrMsgChanged(*table, *before));
}

INSTANTIATE_TEST_SUITE_P(
    Entities, RefusedReferences,
    testing::Values(
        Refused{"external_system_entity",
                "<!DOCTYPE eventCustomization [<!ENTITY ext SYSTEM 'missing.xml'>]>\n"
                "<eventCustomization>\n<language>&ext;</language></eventCustomization>",
                "Error: entity &ext; at line 3 is external; external entities are not read\n"},
        Refused{"external_public_entity_in_a_nested_one",
                "<!DOCTYPE eventCustomization [<!ENTITY pub PUBLIC '-//X//Y' 'y.xml'>"
                "<!ENTITY outer '<language>&pub;</language>'>]>\n"
                "<eventCustomization>\n\n&outer;</eventCustomization>",
                "Error: entity &pub; at line 4 is external; external entities are not read\n"},
        // No entity declared, but an external subset that could declare it is named.
        Refused{"undeclared_beside_an_external_subset",
                "<!DOCTYPE eventCustomization SYSTEM 'missing.dtd'>"
                "<eventCustomization><language>&u;</language></eventCustomization>",
                "Error: entity &u; at line 1 is not declared\n"},
        Refused{"undeclared_in_an_attribute_value",
                "<!DOCTYPE eventCustomization SYSTEM 'missing.dtd' [<!ENTITY ma 'ma'>]>\n"
                "<eventCustomization><severities>\n<severity level='&ma;&lv;'>t</severity></severities>"
                "</eventCustomization>",
                "Error: entity &lv; at line 3 is not declared\n"},
        Refused{"second_of_two_in_a_row_reported_on_its_line",
                "<!DOCTYPE eventCustomization SYSTEM 'missing.dtd' [<!ENTITY ev \"" + kEvent +
                    "\">]>\n<eventCustomization>\n<events>" + kEvent + "\n  " + kEvent +
                    "\n\n  &ev;&u;</events>\n</eventCustomization>\n",
                "Error: entity &u; at line 6 is not declared\n"},
        Refused{"long_name_quoted_as_excerpt",
                "<!DOCTYPE eventCustomization [<!ENTITY " + std::string(100, 'n') +
                    " SYSTEM 'n.xml'>]><eventCustomization><language>&" + std::string(100, 'n') +
                    ";</language></eventCustomization>",
                "Error: entity &" + std::string(40, 'n') +
                    "...; at line 1 is external; external entities are not read\n"}),
    qvtest::CaseName{});

// Attribute values keep their substitution, and predefined entities and character
// references in content are text, not reference nodes.
TEST(Entities, AttributeValuesAndCharacterReferencesAreRead) {
    // The declared entity stands only in the attribute, and must resolve to 'major' for the text
    // to land in slot 5. The content holds just &amp; and &#33;, which must come out as "&" and
    // "!" without being taken for undeclared entities.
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
