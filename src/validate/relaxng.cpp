// Compiles a RelaxNG schema and validates a parsed document against it, gathering
// libxml2's messages. Frees everything it creates; never writes past the caller's text.
#include <libxml/relaxng.h>

#include <cstring>

#include "diag/route.h"
#include "qvparseXML.h"
#include "facts.h"
#include "validate/schema.h"
#include "validate/schema_source.h"
#include "xml/init.h"
#include "xml/owned.h"

namespace qvparse {

namespace {

// The schema is compiled afresh for every call: a changed file takes effect at once. The
// compiler works on its own copy of the document.
OwnedRelaxNG compileSchema(const char *schemaPath, Diag &messages) {
    const OwnedDoc source(readSchemaDocument(schemaPath));
    const OwnedRelaxNGParserCtxt parser(source ? xmlRelaxNGNewDocParserCtxt(source.get()) : nullptr);
    if (!parser)
        return nullptr;
    xmlRelaxNGSetParserErrors(parser.get(), relaxNGErrorHandler, relaxNGErrorHandler, &messages);
    return OwnedRelaxNG(xmlRelaxNGParse(parser.get()));
}

// 0 when the document conforms; -1 when no validation context could be made.
int validateAgainst(xmlRelaxNGPtr schema, xmlDocPtr doc, Diag &messages) {
    const OwnedRelaxNGValidCtxt valid(xmlRelaxNGNewValidCtxt(schema));
    if (!valid)
        return -1;
    xmlRelaxNGSetValidErrors(valid.get(), relaxNGErrorHandler, relaxNGErrorHandler, &messages);
    return xmlRelaxNGValidateDoc(valid.get(), doc);
}

void tellComplaint(void *sink, xmlErrorPtr error) {
    const auto *node = static_cast<const xmlNode *>(error->node);
    if (node && node->type == XML_ELEMENT_NODE)
        static_cast<SchemaComplaints *>(sink)->complaint(node, error->message ? error->message : "");
}

// The complaints with their elements, which the messages above do not carry.
void tellComplaints(xmlRelaxNGPtr schema, xmlDocPtr doc, SchemaComplaints &complaints) {
    const OwnedRelaxNGValidCtxt valid(xmlRelaxNGNewValidCtxt(schema));
    if (!valid)
        return;
    xmlRelaxNGSetValidStructuredErrors(valid.get(), tellComplaint, &complaints);
    xmlRelaxNGValidateDoc(valid.get(), doc);
}

} // namespace

std::uint32_t validateDocument(const char *schemaPath, xmlDocPtr doc, Diag &messages,
                               SchemaComplaints *complaints) {
    messages.clear();
    const OwnedRelaxNG schema = schemaPath ? compileSchema(schemaPath, messages) : nullptr;
    if (!schema)
        return EVTCUS_ERR_XML;
    if (validateAgainst(schema.get(), doc, messages) == 0)
        return EVTCUS_OK;
    if (complaints)
        tellComplaints(schema.get(), doc, *complaints);
    return EVTCUS_ERR_INVALID;
}

OwnedRelaxNG compileSchemaFile(const char *schemaPath, Diag &messages) {
    messages.clear();
    return schemaPath ? compileSchema(schemaPath, messages) : nullptr;
}

std::uint32_t validateCompiled(xmlRelaxNGPtr schema, xmlDocPtr doc, Diag &messages,
                               SchemaComplaints *complaints) {
    messages.clear();
    if (validateAgainst(schema, doc, messages) == 0)
        return EVTCUS_OK;
    if (complaints)
        tellComplaints(schema, doc, *complaints);
    return EVTCUS_ERR_INVALID;
}

OwnedRelaxNG compileSchemaForLoads(const char *schemaPath) {
    prepareLibxml2();
    Diag messages;
    Diag generic;
    OwnedRelaxNG schema;
    {
        const ErrorRoute route(generic);
        schema = compileSchemaFile(schemaPath, messages);
    }
    if (!schema || !messages.view().empty() || !generic.view().empty())
        return nullptr;
    return schema;
}

} // namespace qvparse

// libxml2's generic errors during the call (reading the schema file, say) are the call's
// own: they go to a text nobody reads rather than to the agent's handlers.
extern "C" QVPARSEXML_API std::uint32_t validateRelaxNG(const char *schemaPath, char *errText, struct _xmlDoc *doc) {
    qvparse::prepareLibxml2();
    qvparse::Diag messages;
    qvparse::Diag generic;
    std::uint32_t status;
    {
        const qvparse::ErrorRoute route(generic);
        status = qvparse::validateDocument(schemaPath, doc, messages);
    }
    if (status == EVTCUS_ERR_INVALID && errText) {
        const std::string_view text = messages.view();
        std::memcpy(errText, text.data(), text.size());
        errText[text.size()] = '\0';
    }
    return status;
}
