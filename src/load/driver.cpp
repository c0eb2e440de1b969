// loadEvtCus, loadEvtCusWith and getNumEvt: parse, validate, walk the sections, report.
// Frees everything it creates on every path; writes only what the document supplies.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <iterator>

#include "diag/route.h"
#include "load/attribute_scan.h"
#include "load/options.h"
#include "load/expansion.h"
#include "load/load_context.h"
#include "load/readers.h"
#include "text/utf8_cut.h"
#include "xml/xml_text.h"
#include "platform/document.h"
#include "qvparseXML.h"
#include "text/bounded.h"
#include "validate/schema.h"
#include "xml/init.h"
#include "xml/owned.h"
#include "xml/plain_parser.h"

namespace qvparse {

namespace {

// External entities and DTDs stay unloaded and the network is never asked. The tree is
// only read, so short texts may live inside their nodes (COMPACT).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_COMPACT;

std::uint32_t loadLanguage(LoadContext &load, xmlNodePtr element) {
    const XmlText text = elementText(load.doc, element);
    if (text.lost())
        return EVTCUS_ERR_XML;
    // Cut where a whole character ends: the field stays valid UTF-8.
    const std::string_view language = text.get() ? text.get() : "";
    copyBounded(load.table->language,
                language.substr(0, wholeCharacterPrefix(language, sizeof load.table->language - 1)));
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

constexpr std::size_t kSectionCount = std::size(kSections);

// A duplicate rule compares the slots of its own section, which only that section's reader
// writes: once it passed, its verdict holds until the section stores something again. A
// million empty sections cost a million rule runs otherwise.
struct RulesPassed {
    bool passed[kSectionCount] = {};
};

std::uint32_t readSection(LoadContext &load, xmlNodePtr node, RulesPassed &rules) {
    for (std::size_t i = 0; i < kSectionCount; ++i) {
        const Section &section = kSections[i];
        if (!isElement(node, section.name))
            continue;
        const std::size_t storedBefore = load.storedSlots;
        std::uint32_t status = section.read(load, node);
        const bool changed = load.storedSlots != storedBefore;
        if (status == EVTCUS_OK && section.duplicates && (changed || !rules.passed[i])) {
            status = section.duplicates(load);
            rules.passed[i] = status == EVTCUS_OK;
        }
        return status;
    }
    return EVTCUS_OK;
}

std::uint32_t readDocument(LoadContext &load) {
    const xmlNodePtr root = xmlDocGetRootElement(load.doc);
    RulesPassed rules;
    std::uint32_t status = EVTCUS_OK;
    for (xmlNodePtr node = root ? root->children : nullptr; node && status == EVTCUS_OK; node = node->next)
        status = readSection(load, node, rules);
    return status;
}

// The caller's compiled schema, else the caller's schema file, else the one the machine
// setting names. Validation messages replace the load's text when the document does not conform.
std::uint32_t validate(LoadContext &load) {
    char pathBuf[kPathBufSize] = {};
    const char *schema = load.options.schemaFile;
    if (!schema && !load.options.compiledSchema) {
        getSchemaPath(pathBuf);
        schema = pathBuf;
    }
    Diag messages;
    const std::uint32_t status = load.options.compiledSchema
                                     ? validateCompiled(load.options.compiledSchema, load.doc, messages)
                                     : validateDocument(schema, load.doc, messages);
    if (messages.outOfMemory())
        load.diag.noteOutOfMemory();
    if (status == EVTCUS_ERR_INVALID)
        load.diag.replace(messages.view());
    return status;
}

// The document file, its bytes looked at before libxml2 gets them.
struct ScannedFile {
    platform::DocumentFile file;
    AttributeScan scan;

    // A read error for libxml2 from the piece holding a start tag of too many attributes on:
    // libxml2 never sees that tag.
    static int read(void *ctx, char *buffer, int length) {
        auto &self = *static_cast<ScannedFile *>(ctx);
        const int n = platform::DocumentFile::read(&self.file, buffer, length);
        if (n > 0 && !self.scan.feed(buffer, static_cast<std::size_t>(n)))
            return -1;
        return n;
    }
};

// What libxml2 said about a document cut short is not the document's fault: the text says
// only why it was refused.
void reportTooManyAttributes(Diag &diag, long line) {
    diag.replace("");
    diag.appendOwn("Error: a start tag at line %ld holds more than %u attributes\n", line,
                   static_cast<unsigned>(kMaxAttributes));
}

// Exactly the file the path names, and only a regular file: libxml2's own reading would
// retry the path %xx-unescaped and wait forever on a FIFO. The parser context is the
// call's own, steered by none of the thread's parser defaults; its messages name the
// document by the path as given.
OwnedDoc parseDocument(Diag &diag, const char *path) {
    ScannedFile scanned;
    switch (scanned.file.open(path)) {
    case platform::DocumentOpen::Opened:
        break;
    case platform::DocumentOpen::CannotOpen:
        // libxml2's own words for a document it cannot open: callers may match them.
        diag.appendAsHandler("I/O warning : failed to load external entity \"%s\"\n", path);
        return nullptr;
    case platform::DocumentOpen::NotRegular:
        diag.appendAsHandler("I/O error : \"%s\" is not a regular file; only regular files are read\n", path);
        return nullptr;
    }
    OwnedDoc doc = readPlain(ScannedFile::read, &scanned, path, kParseOptions);
    if (scanned.scan.refused()) {
        doc.reset();
        reportTooManyAttributes(diag, scanned.scan.line());
    }
    return doc;
}

// Parse, replace entity references, validate and read; the document is freed before the
// pair rule runs.
std::uint32_t loadDocument(LoadContext &load, const char *path) {
    std::uint32_t status = EVTCUS_ERR_XML;
    OwnedDoc doc = parseDocument(load.diag, path);
    load.doc = doc.get();
    if (load.doc)
        status = replaceEntityReferences(load.doc, load.diag);
    if (load.doc && status == EVTCUS_OK) {
        status = validate(load);
        if (status == EVTCUS_OK)
            status = readDocument(load);
        if (status == EVTCUS_OK && load.diag.outOfMemory())
            status = EVTCUS_ERR_XML;
    }
    copyBounded(load.table->errMsg, load.diag.view());
    doc.reset();
    load.doc = nullptr;
    if (status == EVTCUS_OK)
        status = checkEvtPairs(load);
    return status;
}

} // namespace

std::uint32_t loadEvtCusWith(EvtCusTable *table, const char *path, const LoadOptions &options) {
    if (!path || !table)
        return EVTCUS_ERR_NULL_ARG;
    prepareLibxml2();
    LoadContext load{options, table};
    const ErrorRoute route(load.diag);
    return loadDocument(load, path);
}

} // namespace qvparse

extern "C" QVPARSEXML_API std::uint32_t loadEvtCus(EvtCusTable *table, const char *path) {
    return qvparse::loadEvtCusWith(table, path, qvparse::LoadOptions{});
}

extern "C" QVPARSEXML_API std::int32_t getNumEvt(void *) { return 0; }
