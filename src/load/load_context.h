// The state of one load that the driver hands to every reader and rule: the caller's
// options, the table, the parsed document and the call's own diagnostic text.
#pragma once

#include <libxml/tree.h>

#include <cstddef>

#include "diag/diag.h"
#include "load/options.h"
#include "qvparseXML.h"

namespace qvparse {

struct LoadContext {
    LoadContext(const LoadOptions &callerOptions, EvtCusTable *callerTable)
        : options(callerOptions), table(callerTable) {}

    const LoadOptions &options;
    EvtCusTable *table;
    xmlDocPtr doc = nullptr; // the document being read; null once freed
    Diag diag;               // becomes the table's errMsg
    std::size_t storedSlots = 0; // slots and entries the readers stored so far

    void stored(Slot slot, const xmlNode *element) {
        ++storedSlots;
        if (options.observer)
            options.observer->stored(slot, element);
    }
    void refused(const xmlNode *element, std::uint32_t status) const {
        if (options.observer)
            options.observer->refused(element, status);
    }
    void collided(Slot first, Slot second, std::uint32_t status) const {
        if (options.observer)
            options.observer->collided(first, second, status);
    }
};

} // namespace qvparse
