// Compiles a RelaxNG schema and validates a parsed document against it, gathering
// libxml2's messages. Frees everything it creates; never writes past the caller's text.
#include <libxml/relaxng.h>
#include <libxml/xmlmemory.h>

#include <cstring>

#include "qvparseXML.h"
#include "validate/diag.h"
#include "validate/schema_source.h"

namespace {

using qvparse::relaxNGErrorHandler;
using qvparse::relaxNGErrBuf;

// The schema is compiled afresh for every call: a changed file takes effect at once. The
// compiler works on its own copy of the document.
xmlRelaxNGPtr compileSchema(const char *schemaPath) {
    xmlDocPtr source = qvparse::readSchemaDocument(schemaPath);
    xmlRelaxNGParserCtxtPtr parser = source ? xmlRelaxNGNewDocParserCtxt(source) : nullptr;
    xmlFreeDoc(source);
    if (!parser)
        return nullptr;
    xmlRelaxNGSetParserErrors(parser, relaxNGErrorHandler, relaxNGErrorHandler, nullptr);
    xmlRelaxNGPtr schema = xmlRelaxNGParse(parser);
    xmlRelaxNGFreeParserCtxt(parser);
    return schema;
}

// 0 when the document conforms; otherwise libxml2's messages replace errText.
std::uint32_t validateAgainst(xmlRelaxNGPtr schema, char *errText, xmlDocPtr doc) {
    xmlRelaxNGValidCtxtPtr valid = xmlRelaxNGNewValidCtxt(schema);
    const int result = valid ? (xmlRelaxNGSetValidErrors(valid, relaxNGErrorHandler, relaxNGErrorHandler, nullptr),
                                xmlRelaxNGValidateDoc(valid, doc))
                             : -1;
    xmlRelaxNGFreeValidCtxt(valid);
    if (result == 0)
        return EVTCUS_OK;
    if (errText) {
        const std::size_t n = strnlen(relaxNGErrBuf, sizeof relaxNGErrBuf - 1);
        std::memcpy(errText, relaxNGErrBuf, n);
        errText[n] = '\0';
    }
    return EVTCUS_ERR_INVALID;
}

} // namespace

extern "C" QVPARSEXML_API std::uint32_t validateRelaxNG(const char *schemaPath, char *errText, struct _xmlDoc *doc) {
    qvparse::clearDiag(relaxNGErrBuf);
    std::uint32_t status = EVTCUS_ERR_XML;
    xmlRelaxNGPtr schema = schemaPath ? compileSchema(schemaPath) : nullptr;
    if (schema) {
        status = validateAgainst(schema, errText, doc);
        xmlRelaxNGFree(schema);
    }
    xmlRelaxNGCleanupTypes();
    xmlMemoryDump();
    return status;
}
