// The agent's own libxml2 work in the guest and thread tests: a RelaxNG and an XML Schema
// it compiles and keeps, and documents it parses itself. Header-only; never calls the library.
#pragma once

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/xmlschemas.h>

#include <cstring>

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
        xmlRelaxNGParserCtxtPtr rng = xmlRelaxNGNewMemParserCtxt(kAgentRelaxNG, sizeof kAgentRelaxNG - 1);
        xmlRelaxNGSetParserStructuredErrors(rng, quiet, nullptr);
        relaxng_ = xmlRelaxNGParse(rng);
        xmlRelaxNGFreeParserCtxt(rng);
        xmlSchemaParserCtxtPtr xsd = xmlSchemaNewMemParserCtxt(kAgentXsd, sizeof kAgentXsd - 1);
        xmlSchemaSetParserStructuredErrors(xsd, quiet, nullptr);
        xsd_ = xmlSchemaParse(xsd);
        xmlSchemaFreeParserCtxt(xsd);
    }
    ~AgentSchemas() {
        xmlRelaxNGFree(relaxng_);
        xmlSchemaFree(xsd_);
    }
    AgentSchemas(const AgentSchemas &) = delete;
    AgentSchemas &operator=(const AgentSchemas &) = delete;

    bool ready() const { return relaxng_ && xsd_; }

    // libxml2's results: 0 valid, > 0 invalid, < 0 an internal failure.
    int relaxNG(xmlDocPtr doc) const {
        xmlRelaxNGValidCtxtPtr ctxt = xmlRelaxNGNewValidCtxt(relaxng_);
        xmlRelaxNGSetValidStructuredErrors(ctxt, quiet, nullptr);
        const int result = xmlRelaxNGValidateDoc(ctxt, doc);
        xmlRelaxNGFreeValidCtxt(ctxt);
        return result;
    }
    int xsd(xmlDocPtr doc) const {
        xmlSchemaValidCtxtPtr ctxt = xmlSchemaNewValidCtxt(xsd_);
        xmlSchemaSetValidStructuredErrors(ctxt, quiet, nullptr);
        const int result = xmlSchemaValidateDoc(ctxt, doc);
        xmlSchemaFreeValidCtxt(ctxt);
        return result;
    }

    // Both schemas still tell the valid order from the invalid one.
    bool stillValidate() const {
        xmlDocPtr valid = parseAgentDocument(kValidOrder);
        xmlDocPtr invalid = parseAgentDocument(kInvalidOrder);
        const bool ok = valid && invalid && relaxNG(valid) == 0 && relaxNG(invalid) > 0 && xsd(valid) == 0 &&
                        xsd(invalid) > 0;
        xmlFreeDoc(valid);
        xmlFreeDoc(invalid);
        return ok;
    }

  private:
    static void quiet(void *, xmlErrorPtr) {}

    xmlRelaxNGPtr relaxng_ = nullptr;
    xmlSchemaPtr xsd_ = nullptr;
};

} // namespace qvtest
