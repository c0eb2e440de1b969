// loadEvtCus, loadEvtCusWith and getNumEvt: parse, validate, walk the sections, report.
// Frees everything it creates on every path; writes only what the document supplies.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "diag/route.h"
#include "load/context.h"
#include "load/expansion.h"
#include "load/load_context.h"
#include "load/readers.h"
#include "load/xml_text.h"
#include "qvparseXML.h"
#include "validate/schema.h"

namespace qvparse {

namespace {

// External entities and DTDs stay unloaded and the network is never asked, whatever
// another libxml2 user in the process set as defaults.
constexpr int kParseOptions = XML_PARSE_NONET;

std::uint32_t loadLanguage(LoadContext &load, xmlNodePtr element) {
    const XmlText text = elementText(load.doc, element);
    if (text.lost())
        return EVTCUS_ERR_XML;
    copyBounded(load.table->language, text.get() ? text.get() : "");
    return EVTCUS_OK;
}

using SectionReader = std::uint32_t (*)(LoadContext &, xmlNodePtr);
using DuplicateRule = std::uint32_t (*)(LoadContext &);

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
    {"language", loadLanguage, nullptr},
};

std::uint32_t readSection(LoadContext &load, xmlNodePtr node) {
    for (const Section &section : kSections) {
        if (!isElement(node, section.name))
            continue;
        std::uint32_t status = section.read(load, node);
        if (status == EVTCUS_OK && section.duplicates)
            status = section.duplicates(load);
        return status;
    }
    return EVTCUS_OK;
}

std::uint32_t readDocument(LoadContext &load) {
    const xmlNodePtr root = xmlDocGetRootElement(load.doc);
    std::uint32_t status = EVTCUS_OK;
    for (xmlNodePtr node = root ? root->children : nullptr; node && status == EVTCUS_OK; node = node->next)
        status = readSection(load, node);
    return status;
}

// The caller's schema file, or the one the machine setting names. Validation messages
// replace the load's text when the document does not conform.
std::uint32_t validate(LoadContext &load) {
    char pathBuf[kPathBufSize];
    const char *schema = load.options.schemaFile;
    if (!schema) {
        getSchemaPath(pathBuf);
        schema = pathBuf;
    }
    Diag messages;
    const std::uint32_t status = validateDocument(schema, load.doc, messages);
    if (messages.outOfMemory())
        load.diag.noteOutOfMemory();
    if (status == EVTCUS_ERR_INVALID)
        load.diag.replace(messages.view());
    return status;
}

// Parse, validate and read; the document is freed before the pair rule runs.
std::uint32_t loadDocument(LoadContext &load, const char *path) {
    std::uint32_t status = EVTCUS_ERR_XML;
    load.doc = xmlReadFile(path, nullptr, kParseOptions);
    if (load.doc && !entityExpansionBounded(load.doc)) {
        load.diag.appendOwn("Error: entity references expand to more than %u bytes or %u references\n",
                            static_cast<unsigned>(kMaxExpandedBytes), static_cast<unsigned>(kMaxEntityReferences));
    } else if (load.doc) {
        status = validate(load);
        if (status == EVTCUS_OK)
            status = readDocument(load);
        if (status == EVTCUS_OK && load.diag.outOfMemory())
            status = EVTCUS_ERR_XML;
    }
    copyBounded(load.table->errMsg, load.diag.view());
    xmlFreeDoc(load.doc);
    load.doc = nullptr;
    xmlCleanupParser();
    if (status == EVTCUS_OK)
        status = checkEvtPairs(load);
    return status;
}

} // namespace

std::uint32_t loadEvtCusWith(EvtCusTable *table, const char *path, const LoadOptions &options) {
    if (!path || !table)
        return EVTCUS_ERR_NULL_ARG;
    LoadContext load{options, table};
    const ErrorRoute route(load.diag);
    xmlResetLastError();
    return loadDocument(load, path);
}

} // namespace qvparse

extern "C" QVPARSEXML_API std::uint32_t loadEvtCus(EvtCusTable *table, const char *path) {
    return qvparse::loadEvtCusWith(table, path, qvparse::LoadOptions{});
}

extern "C" QVPARSEXML_API std::int32_t getNumEvt(void *) { return 0; }
