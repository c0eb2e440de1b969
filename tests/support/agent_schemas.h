// The agent's own libxml2 work in the guest and thread tests: a RelaxNG and an XML Schema
// it compiles and keeps, and documents it parses itself. Header-only; never calls the library.
#pragma once

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/xmlschemas.h>

#include <cstring>

#include "xml/owned.h"

namespace qvtest {

inline constexpr char kAgentRelaxNG[] = R"(<element name="order" xmlns="http://relaxng.org/ns/structure/1.0"
    datatypeLibrary="http://www.w3.org/2001/XMLSchema-datatypes">
  <attribute name="qty"><data type="positiveInteger"/></attribute><text/>
</element>)";
inline constexpr char kAgentXsd[] = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="order"><xs:complexType><xs:simpleContent><xs:extension base="xs:string">
    <xs:attribute name="qty" type="xs:positiveInteger" use="required"/>
  </xs:extension></xs:simpleContent></xs:complexType></xs:element>
</xs:schema>)";
inline constexpr char kValidOrder[] = "<order qty='3'>pens</order>";
inline constexpr char kInvalidOrder[] = "<order qty='0'>pens</order>";

inline xmlDocPtr parseAgentDocument(const char *text) {
    return xmlReadMemory(text, static_cast<int>(std::strlen(text)), "agent.xml", nullptr, XML_PARSE_NONET);
}

// Both schemas compiled once and kept for the object's lifetime; their messages are dropped.
class AgentSchemas {
  public:
    AgentSchemas() {
        const qvparse::OwnedRelaxNGParserCtxt rng(xmlRelaxNGNewMemParserCtxt(kAgentRelaxNG, sizeof kAgentRelaxNG - 1));
        xmlRelaxNGSetParserStructuredErrors(rng.get(), quiet, nullptr);
        relaxng_.reset(xmlRelaxNGParse(rng.get()));
        const qvparse::OwnedXmlSchemaParserCtxt xsd(xmlSchemaNewMemParserCtxt(kAgentXsd, sizeof kAgentXsd - 1));
        xmlSchemaSetParserStructuredErrors(xsd.get(), quiet, nullptr);
        xsd_.reset(xmlSchemaParse(xsd.get()));
    }
    AgentSchemas(const AgentSchemas &) = delete;
    AgentSchemas &operator=(const AgentSchemas &) = delete;

    bool ready() const { return relaxng_ && xsd_; }

    // libxml2's results: 0 valid, > 0 invalid, < 0 an internal failure.
    int relaxNG(xmlDocPtr doc) const {
        const qvparse::OwnedRelaxNGValidCtxt ctxt(xmlRelaxNGNewValidCtxt(relaxng_.get()));
        xmlRelaxNGSetValidStructuredErrors(ctxt.get(), quiet, nullptr);
        return xmlRelaxNGValidateDoc(ctxt.get(), doc);
    }
    int xsd(xmlDocPtr doc) const {
        const qvparse::OwnedXmlSchemaValidCtxt ctxt(xmlSchemaNewValidCtxt(xsd_.get()));
        xmlSchemaSetValidStructuredErrors(ctxt.get(), quiet, nullptr);
        return xmlSchemaValidateDoc(ctxt.get(), doc);
    }

    // Both schemas still tell the valid order from the invalid one.
    bool stillValidate() const {
        const qvparse::OwnedDoc valid(parseAgentDocument(kValidOrder));
        const qvparse::OwnedDoc invalid(parseAgentDocument(kInvalidOrder));
        return valid && invalid && relaxNG(valid.get()) == 0 && relaxNG(invalid.get()) > 0 && xsd(valid.get()) == 0 &&
               xsd(invalid.get()) > 0;
    }

  private:
    static void quiet(void *, xmlErrorPtr) {}

    qvparse::OwnedRelaxNG relaxng_;
    qvparse::OwnedXmlSchema xsd_;
};

} // namespace qvtest
