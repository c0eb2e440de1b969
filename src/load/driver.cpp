// loadEvtCus and getNumEvt: parse, validate, walk the sections, report.
// Frees everything it creates on every path; writes only what the document supplies.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

#include "load/expansion.h"
#include "load/readers.h"
#include "load/xml_text.h"
#include "qvparseXML.h"
#include "validate/diag.h"
#include "validate/schema.h"

namespace qvparse {

namespace {

// External entities and DTDs stay unloaded and the network is never asked, whatever
// another libxml2 user in the process set as defaults. The tree is only read, so short
// texts may live inside their nodes (COMPACT).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_COMPACT;

std::uint32_t loadLanguage(xmlDocPtr doc, xmlNodePtr element, EvtCusTable *table) {
    const XmlText text = elementText(doc, element);
    if (text.lost())
        return EVTCUS_ERR_XML;
    copyBounded(table->language, text.get() ? text.get() : "");
    return EVTCUS_OK;
}

using SectionReader = std::uint32_t (*)(xmlDocPtr, xmlNodePtr, EvtCusTable *);
using DuplicateRule = std::uint32_t (*)(const EvtCusTable *);

struct Section {
    const char *name;
    SectionReader read;
    DuplicateRule duplicates; // nullptr: no rule follows the reader
};

constexpr Section kSections[] = {
    {"severities", loadSeverities, checkSeverityDups},
    {"logLocations", loadLogLocations, checkLogLocationDups},
    {"classes", loadClasses, checkClassDups},
    {"events", loadEvents, nullptr},
};

std::uint32_t readSection(xmlDocPtr doc, xmlNodePtr node, EvtCusTable *table) {
    for (const Section &section : kSections) {
        if (!isElement(node, section.name))
            continue;
        std::uint32_t status = section.read(doc, node, table);
        if (status == EVTCUS_OK && section.duplicates)
            status = section.duplicates(table);
        return status;
    }
    if (isElement(node, "language"))
        return loadLanguage(doc, node, table);
    return EVTCUS_OK;
}

std::uint32_t readDocument(xmlDocPtr doc, EvtCusTable *table) {
    const xmlNodePtr root = xmlDocGetRootElement(doc);
    std::uint32_t status = EVTCUS_OK;
    for (xmlNodePtr node = root ? root->children : nullptr; node && status == EVTCUS_OK; node = node->next)
        status = readSection(doc, node, table);
    return status;
}

// Parse, validate and read; the document is freed before the pair rule runs.
std::uint32_t loadDocument(EvtCusTable *table, const char *path) {
    // The caller's path goes to the parser as it is, so no length limit applies to it;
    // this buffer only ever holds the schema path.
    char pathBuf[kPathBufSize];
    std::uint32_t status = EVTCUS_ERR_XML;
    xmlDocPtr doc = xmlReadFile(path, nullptr, kParseOptions);
    if (doc && !entityExpansionBounded(doc)) {
        appendOwnMessage("Error: entity references expand to more than %u bytes or %u references\n",
                         static_cast<unsigned>(kMaxExpandedBytes), static_cast<unsigned>(kMaxEntityReferences));
    } else if (doc) {
        getSchemaPath(pathBuf);
        status = validateRelaxNG(pathBuf, evtCusErrBuf, doc);
        if (status == EVTCUS_OK)
            status = readDocument(doc, table);
        if (status == EVTCUS_OK && outOfMemoryReported())
            status = EVTCUS_ERR_XML;
    }
    copyBounded(table->errMsg, std::string_view(evtCusErrBuf, strnlen(evtCusErrBuf, sizeof evtCusErrBuf)));
    xmlFreeDoc(doc);
    xmlCleanupParser();
    if (status == EVTCUS_OK)
        status = checkEvtPairs(table);
    return status;
}

} // namespace

} // namespace qvparse

extern "C" QVPARSEXML_API std::uint32_t loadEvtCus(EvtCusTable *table, const char *path) {
    if (!path || !table)
        return EVTCUS_ERR_NULL_ARG;
    qvparse::clearDiag(qvparse::evtCusErrBuf);
    qvparse::clearOutOfMemory();
    xmlSetGenericErrorFunc(nullptr, qvparse::evtCusErrorHandler);
    return qvparse::loadDocument(table, path);
}

extern "C" QVPARSEXML_API std::int32_t getNumEvt(void *) { return 0; }
