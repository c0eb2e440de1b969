// The state of one load that the driver hands to every reader and rule: the caller's
// options, the table, the parsed document and the call's own diagnostic text.
#pragma once

#include <libxml/tree.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "diag/diag.h"
#include "load/options.h"
#include "text/case.h"
#include "xml/xml_text.h"
#include "qvparseXML.h"

namespace qvparse {

class HeldComplaints;

// What the run that tells every problem keeps besides the scratch table: which element
// stored each slot and entry, and which pairs it already told.
struct ReportState {
    bool decided = false;  // the problem behind the verdict was told
    std::size_t told = 0;  // facts told so far
    std::size_t skip = 0;  // facts still to pass over: a second run told them already
    bool anyCase = false;  // element names in the wrong case count too
    // The schema refused the document: a keyword, a number's form or a name is one of its
    // reasons, an error with its status; only such a reason inside the element of the
    // validator's first complaint may decide, and it explains the complaints it stands in.
    bool schemaRefused = false;
    const xmlNode *decidingWithin = nullptr;
    HeldComplaints *complaints = nullptr;
    const xmlNode *severities[EVTCUS_NUM_SEVERITIES]{};
    const xmlNode *logLocations[EVTCUS_NUM_LOG_LOCATIONS]{};
    const xmlNode *classes[EVTCUS_NUM_CLASSES]{};
    const xmlNode *events[EVTCUS_MAX_EVENTS]{};
    const xmlNode *eventsSection = nullptr;
    bool tooManyTold = false;
    std::bitset<EVTCUS_NUM_CLASSES * EVTCUS_NUM_CLASSES> toldPairs[3];

    const xmlNode *&storedBy(Slot slot);
};

struct LoadContext {
    LoadContext(const LoadOptions &callerOptions, EvtCusTable *callerTable)
        : options(callerOptions), table(callerTable) {}

    const LoadOptions &options;
    EvtCusTable *table;
    xmlDocPtr doc = nullptr;       // the document being read; null once freed
    Diag diag;                     // becomes the table's errMsg
    ReportState *report = nullptr; // set while every problem is told
    bool goOn = false;             // the second run of such a load: readers go on after a refusal
    std::optional<Slot> within;    // the slot or event being read, for the facts told meanwhile
    std::size_t storedSlots = 0;   // slots and entries the readers stored so far

    // In the run that goes on after the schema refused a document, an element name in the
    // wrong case counts too, so that what is inside it is told in the same run; every other
    // run compares byte for byte.
    bool named(xmlNodePtr node, const char *name) const {
        if (!goOn || !report->anyCase)
            return isElement(node, name);
        return node->type == XML_ELEMENT_NODE && equalIgnoringCase(reinterpret_cast<const char *>(node->name), name);
    }

    // A reader stops at its first refusal, except while every problem is told.
    bool goesOn(std::uint32_t status) const { return status == EVTCUS_OK || goOn; }

    void writesEvent(std::uint16_t index) const {
        if (options.written && options.written->eventEntries <= index)
            options.written->eventEntries = static_cast<std::uint16_t>(index + 1);
    }
    void writesCell(std::uint16_t classId, std::uint16_t code) const {
        if (!options.written)
            return;
        TableWrites &w = *options.written;
        if (w.wholeMap())
            return;
        if (w.cellsWritten < TableWrites::kCellsKept)
            w.cells[w.cellsWritten] = static_cast<std::uint16_t>(classId * EVTCUS_NUM_CODES + code);
        ++w.cellsWritten;
    }
    void stored() { ++storedSlots; }

    // Places the fact from the parser's record, marks it deciding when it is the first
    // refusal, and tells it. Only while every problem is told.
    void tell(ProblemFact fact) const;
    SourceSpan placeOf(const void *node, PlaceRole role) const {
        const PlaceBook *book = options.observer ? options.observer->placeBook() : nullptr;
        return book ? book->place(node, role) : SourceSpan{};
    }
};

} // namespace qvparse
