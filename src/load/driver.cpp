// loadEvtCus, loadEvtCusWith and getNumEvt: parse, validate, walk the sections, report.
// Frees everything it creates on every path; writes only what the document supplies.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>

#include "diag/route.h"
#include "load/attribute_scan.h"
#include "load/parse_guard.h"
#include "load/complaints.h"
#include "load/structure.h"
#include "load/options.h"
#include "load/expansion.h"
#include "load/load_context.h"
#include "load/places.h"
#include "load/readers.h"
#include "text/utf8_cut.h"
#include "xml/xml_text.h"
#include "platform/document.h"
#include "qvparseXML.h"
#include "text/bounded.h"
#include "validate/schema.h"
#include "xml/init.h"
#include "xml/open_complaint.h"
#include "xml/owned.h"
#include "xml/plain_parser.h"

namespace qvparse {

namespace {

// External entities and DTDs stay unloaded and the network is never asked. The tree is
// only read, so short texts may live inside their nodes (COMPACT).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_COMPACT;

// Room for the pair rule's message: the longest class name and code leave most of it free.
constexpr std::size_t kPairMessageSize = 128;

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
        if (!load.named(node, section.name))
            continue;
        const std::size_t storedBefore = load.storedSlots;
        std::uint32_t status = section.read(load, node);
        const bool changed = load.storedSlots != storedBefore;
        if (load.goesOn(status) && section.duplicates && (changed || !rules.passed[i])) {
            const std::uint32_t pairs = section.duplicates(load);
            rules.passed[i] = pairs == EVTCUS_OK;
            if (status == EVTCUS_OK)
                status = pairs;
        }
        return status;
    }
    return EVTCUS_OK;
}

std::uint32_t readDocument(LoadContext &load) {
    const xmlNodePtr root = xmlDocGetRootElement(load.doc);
    RulesPassed rules;
    std::uint32_t status = EVTCUS_OK;
    for (xmlNodePtr node = root ? root->children : nullptr; node && load.goesOn(status); node = node->next) {
        const std::uint32_t read = readSection(load, node, rules);
        if (status == EVTCUS_OK)
            status = read;
    }
    return status;
}

// The schema compiler's first complaint, which the load's text does not carry.
void tellSchemaUnusable(const LoadContext &load, const char *schema, std::string_view messages) {
    ProblemFact fact{ProblemKind::SchemaUnusable};
    fact.value = std::string_view(schema ? schema : "");
    fact.message = messages.substr(0, messages.find('\n'));
    load.tell(fact);
}

// The caller's compiled schema, else the caller's schema file, else the one the machine
// setting names. Validation messages replace the load's text when the document does not conform.
[[gnu::noinline]] std::uint32_t validate(LoadContext &load, HeldComplaints *complaints) {
    char pathBuf[kPathBufSize] = {};
    const char *schema = load.options.schemaFile;
    if (!schema && !load.options.compiledSchema) {
        getSchemaPath(pathBuf);
        schema = pathBuf;
    }
    Diag messages;
    const std::uint32_t status = load.options.compiledSchema
                                     ? validateCompiled(load.options.compiledSchema, load.doc, messages, complaints)
                                     : validateDocument(schema, load.doc, messages, complaints);
    if (messages.outOfMemory())
        load.diag.noteOutOfMemory();
    if (status == EVTCUS_ERR_XML && load.report)
        tellSchemaUnusable(load, schema, messages.view());
    if (status == EVTCUS_ERR_INVALID)
        load.diag.replace(messages.view());
    return status;
}

// The document file, its bytes looked at before libxml2 gets them. libxml2 reads straight
// into its own input buffer, 4,000 bytes at a time: a read-ahead of the library's own would
// have to live on the caller's stack, which may be a small one.
struct ScannedFile {
    platform::DocumentFile file;
    AttributeScan scan;
    ParseBudget budget;
    bool atEnd = false; // the file said so once: libxml2 asks again, the file is not

    // A read error for libxml2 from the piece holding a start tag of too many attributes on,
    // or taking the parse past its budget: libxml2 never sees that piece.
    static int read(void *ctx, char *buffer, int length) {
        auto &self = *static_cast<ScannedFile *>(ctx);
        const int n = self.fill(buffer, length);
        if (n > 0 && (!self.scan.feed(buffer, static_cast<std::size_t>(n)) ||
                      !self.budget.fed(static_cast<std::size_t>(n))))
            return -1;
        return n;
    }

    // Up to length bytes, fewer only at the end of the file; -1 on a read error.
    int fill(char *buffer, int length) {
        int given = 0;
        while (given < length && !atEnd) {
            const int n = platform::DocumentFile::read(&file, buffer + given, length - given);
            if (n < 0)
                return -1;
            atEnd = n == 0;
            given += n;
        }
        return given;
    }
};

// What libxml2 said about a document cut short is not the document's fault: the text says
// only why it was refused.
void reportTooManyAttributes(Diag &diag, long line) {
    diag.replace("");
    diag.appendOwn("Error: a start tag at line %ld holds more than %u attributes\n", line,
                   static_cast<unsigned>(kMaxAttributes));
}

void reportTooLargeToRead(Diag &diag) {
    diag.replace("");
    diag.appendOwn("Error: reading the document would take more than %u MB of memory\n",
                   static_cast<unsigned>(kMostLoadBytes / (1024 * 1024)));
}

// Exactly the file the path names, and only a regular file: libxml2's own reading would
// retry the path %xx-unescaped and wait forever on a FIFO. The parser context is the
// call's own, steered by none of the thread's parser defaults; its messages name the
// document by the path as given.
[[gnu::noinline]] OwnedDoc parseDocument(Diag &diag, const char *path, LoadObserver *placesTo) {
    ScannedFile scanned;
    char complaint[kComplaintSize];
    if (openComplaint(scanned.file.open(path), scanned.file, path, complaint)) {
        diag.appendAsHandler("%s", complaint);
        return nullptr;
    }
    OwnedDoc doc =
        readPlain(ScannedFile::read, &scanned, path, kParseOptions, placesTo, &scanned.scan, &scanned.budget);
    if (scanned.scan.refused()) {
        doc.reset();
        reportTooManyAttributes(diag, scanned.scan.line());
    } else if (scanned.budget.exceeded()) {
        doc.reset();
        reportTooLargeToRead(diag);
    }
    return doc;
}

// Why the references could not be replaced, at the reference refused (or the attribute
// holding it); at its line alone where the parser saw neither.
[[gnu::noinline]] void tellEntityRefusal(const LoadContext &load, const EntityRefusal &refusal) {
    ProblemKind kind = ProblemKind::EntityRefused;
    switch (refusal.kind) {
    case EntityRefusal::Kind::External:
        kind = ProblemKind::EntityExternal;
        break;
    case EntityRefusal::Kind::Undeclared:
        kind = ProblemKind::EntityUndeclared;
        break;
    case EntityRefusal::Kind::TooLarge:
        kind = ProblemKind::EntityTooLarge;
        break;
    case EntityRefusal::Kind::None:
    case EntityRefusal::Kind::OutOfMemory:
        break;
    }
    ProblemFact fact{kind};
    if (refusal.name)
        fact.value = std::string_view(reinterpret_cast<const char *>(refusal.name));
    if (kind == ProblemKind::EntityTooLarge)
        fact.limit = static_cast<std::uint32_t>(kMaxExpandedBytes);
    fact.at.from.line = fact.at.to.line = refusal.line;
    const SourceSpan at = refusal.reference   ? load.placeOf(refusal.reference, PlaceRole::StartTag)
                          : refusal.attribute ? load.placeOf(refusal.attribute, PlaceRole::Attribute)
                                              : SourceSpan{};
    if (at.from.line > 0)
        fact.at = at;
    fact.message = load.diag.view();
    load.tell(fact);
}

// The load's text, then the pair rule's message over its start: what lies past the
// message's terminator is still the load's text, as callers have always found it.
void writeErrMsg(EvtCusTable &table, std::string_view text, std::string_view pairMessage) {
    if (pairMessage.empty()) {
        copyBounded(table.errMsg, text);
        return;
    }
    const std::size_t textEnd = std::min(text.size(), sizeof table.errMsg - 1);
    const std::size_t pairEnd = std::min(pairMessage.size(), sizeof table.errMsg - 1);
    for (std::size_t i = 0; i <= std::max(textEnd, pairEnd); ++i)
        table.errMsg[i] = i < pairEnd ? pairMessage[i] : i == pairEnd ? '\0' : i < textEnd ? text[i] : '\0';
}

// The second run of a load that tells every problem, after the first refused: the sections
// read again from the parsed document into the scratch table, going on after each refusal,
// with a text nobody reads. The facts the first run told are passed over.
// Where the schema refused the document, the names it refuses come first, and the
// validator's complaints last, once it is known which of them these facts explain.
[[gnu::noinline]] void tellTheRest(const LoadContext &plain, std::size_t toldBefore, HeldComplaints *schemaRefused) {
    ReportState report;
    report.skip = toldBefore;
    report.anyCase = report.schemaRefused = schemaRefused != nullptr;
    report.complaints = schemaRefused;
    report.decidingWithin = schemaRefused ? schemaRefused->first() : nullptr;
    report.decided = !report.decidingWithin;
    LoadContext run{plain.options, plain.options.scratch};
    run.doc = plain.doc;
    run.report = &report;
    run.goOn = true;
    if (schemaRefused) {
        char pathBuf[kPathBufSize] = {};
        const char *schema = plain.options.schemaFile;
        if (!schema) {
            getSchemaPath(pathBuf);
            schema = pathBuf;
        }
        tellStructure(run, schema);
    }
    readDocument(run);
    tellEvtPairs(run);
    if (schemaRefused)
        schemaRefused->tell(run, report.decided);
}

bool tellsEveryProblem(const LoadOptions &options) {
    return options.everyProblem && options.scratch && options.observer;
}

// Parse, replace entity references, validate and read, then the pair rule over the table;
// errMsg is written once, last. Telling every problem, the load tells them as it goes, and
// after a refusal a second run tells the rest; an accepted document is read once.
// report: where the facts told are counted, and complaints: where the validator's are held,
// when every problem is told.
std::uint32_t loadDocumentWith(LoadContext &load, const char *path, ReportState *report,
                               HeldComplaints *complaints) {
    std::uint32_t status = EVTCUS_ERR_XML;
    OwnedDoc doc = parseDocument(load.diag, path, report ? load.options.observer : nullptr);
    load.doc = doc.get();
    load.report = report;
    if (load.doc) {
        EntityRefusal refusal;
        status = replaceEntityReferences(load.doc, load.diag, report ? &refusal : nullptr,
                                         report ? load.options.observer : nullptr);
        if (status != EVTCUS_OK && report)
            tellEntityRefusal(load, refusal);
    }
    const bool entitiesAccepted = load.doc && status == EVTCUS_OK;
    std::uint32_t validity = EVTCUS_ERR_XML;
    std::size_t readersTold = 0;
    if (entitiesAccepted) {
        status = validity = validate(load, complaints);
        if (status == EVTCUS_OK) {
            const std::size_t before = report ? report->told : 0;
            status = readDocument(load);
            readersTold = report ? report->told - before : 0;
        }
        if (status == EVTCUS_OK && load.diag.outOfMemory())
            status = EVTCUS_ERR_XML;
    }
    char pairMessage[kPairMessageSize] = "";
    if (status == EVTCUS_OK) {
        status = checkEvtPairs(load, pairMessage);
        tellEvtPairs(load);
    } else if (report && entitiesAccepted) {
        tellTheRest(load, readersTold, validity == EVTCUS_ERR_INVALID ? complaints : nullptr);
    }
    load.report = nullptr;
    doc.reset();
    load.doc = nullptr;
    writeErrMsg(*load.table, load.diag.view(), pairMessage);
    return status;
}

// The record of what was told and the held complaints are kilobytes: only a load that tells
// every problem keeps them on its stack.
[[gnu::noinline]] std::uint32_t loadTellingEveryProblem(LoadContext &load, const char *path) {
    ReportState report;
    HeldComplaints complaints(load);
    return loadDocumentWith(load, path, &report, &complaints);
}

std::uint32_t loadDocument(LoadContext &load, const char *path) {
    return tellsEveryProblem(load.options) ? loadTellingEveryProblem(load, path) : loadDocumentWith(load, path, nullptr, nullptr);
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
