// Compiles a RelaxNG schema and validates a parsed document against it, gathering libxml2's
// messages and its structured errors. Frees everything it creates; never writes past the caller's text.
#include <libxml/relaxng.h>

#include <cstdarg>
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

// Where one validation's complaints go: the messages, and each one's structured error when
// someone listens.
struct ComplaintSink {
    Diag &messages;
    SchemaComplaints *complaints;
};

// libxml2 records each complaint as the thread's last error (domain, code, the names it gives,
// the element) before it hands the message to the generic function: the listener hears the
// whole record, and the messages stay exactly as without a listener.
void takeComplaint(void *ctx, const char *fmt, ...) {
    auto &sink = *static_cast<ComplaintSink *>(ctx);
    std::va_list args;
    va_start(args, fmt);
    takeHandlerMessage(sink.messages, fmt, args);
    va_end(args);
    const xmlError *last = xmlGetLastError();
    if (!last || last->domain != XML_FROM_RELAXNGV || !last->message)
        return;
    const auto *node = static_cast<const xmlNode *>(last->node);
    if (node && node->type == XML_ELEMENT_NODE)
        sink.complaints->complaint(node, *last);
}

// 0 when the document conforms; -1 when no validation context could be made. With
// complaints, one pass tells each with its structured error as well.
int validateAgainst(xmlRelaxNGPtr schema, xmlDocPtr doc, Diag &messages, SchemaComplaints *complaints) {
    const OwnedRelaxNGValidCtxt valid(xmlRelaxNGNewValidCtxt(schema));
    if (!valid)
        return -1;
    ComplaintSink sink{messages, complaints};
    if (complaints)
        xmlRelaxNGSetValidErrors(valid.get(), takeComplaint, takeComplaint, &sink);
    else
        xmlRelaxNGSetValidErrors(valid.get(), relaxNGErrorHandler, relaxNGErrorHandler, &messages);
    return xmlRelaxNGValidateDoc(valid.get(), doc);
}

} // namespace

std::uint32_t validateDocument(const char *schemaPath, xmlDocPtr doc, Diag &messages,
                               SchemaComplaints *complaints) {
    messages.clear();
    const OwnedRelaxNG schema = schemaPath ? compileSchema(schemaPath, messages) : nullptr;
    if (!schema)
        return EVTCUS_ERR_XML;
    return validateAgainst(schema.get(), doc, messages, complaints) == 0 ? EVTCUS_OK : EVTCUS_ERR_INVALID;
}

OwnedRelaxNG compileSchemaFile(const char *schemaPath, Diag &messages) {
    messages.clear();
    return schemaPath ? compileSchema(schemaPath, messages) : nullptr;
}

std::uint32_t validateCompiled(xmlRelaxNGPtr schema, xmlDocPtr doc, Diag &messages,
                               SchemaComplaints *complaints) {
    messages.clear();
    return validateAgainst(schema, doc, messages, complaints) == 0 ? EVTCUS_OK : EVTCUS_ERR_INVALID;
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
