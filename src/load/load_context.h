// The state of one load that the driver hands to every reader and rule: the caller's
// options, the table, the parsed document and the call's own diagnostic text.
#pragma once

#include <libxml/tree.h>

#include <bitset>
#include <cstdint>
#include <optional>

#include "diag/diag.h"
#include "load/options.h"
#include "qvparseXML.h"

namespace qvparse {

// What the run that tells every problem keeps besides the scratch table: which element
// stored each slot and entry, and which pairs it already told.
struct ReportState {
    explicit ReportState(std::uint32_t plainStatus) : decidingStatus(plainStatus) {}

    std::uint32_t decidingStatus; // what the plain load returned
    bool decided = false;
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
    ReportState *report = nullptr; // set while every problem is told: readers go on after a refusal
    std::optional<Slot> within;    // the slot or event being read, for the facts told meanwhile

    // A reader stops at its first refusal, except while every problem is told.
    bool goesOn(std::uint32_t status) const { return status == EVTCUS_OK || report; }

    void stored(Slot slot, const xmlNode *element) const {
        if (options.observer && !report)
            options.observer->stored(slot, element);
    }
    void refused(const xmlNode *element, std::uint32_t status) const {
        if (options.observer && !report)
            options.observer->refused(element, status);
    }
    void collided(Slot first, Slot second, std::uint32_t status) const {
        if (options.observer && !report)
            options.observer->collided(first, second, status);
    }

    // Places the fact from the parser's record, marks it deciding when it is the first of
    // the plain load's status, and tells it. Only while every problem is told.
    void tell(ProblemFact fact) const;
    SourceSpan placeOf(const void *node, PlaceRole role) const {
        return options.observer ? options.observer->placeOf(node, role) : SourceSpan{};
    }
};

} // namespace qvparse
