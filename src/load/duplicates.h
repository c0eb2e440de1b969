// The duplicate rules over a table's slots and events: which two slots hold the same text,
// which two entries the same (class, code). Reads the table only.
#pragma once

#include <optional>
#include <string_view>

#include "load/options.h"
#include "qvparseXML.h"

namespace qvparse {

struct Collision {
    Slot first;  // the earlier slot or entry
    Slot second; // the later one, equal to it
};

// Visits, in the order the rule meets them, every pair the rule for kind finds:
//   Severity, LogLocation, Class: two non-empty display-text slots with the same bytes,
//     within the slots the rule compares (severities 0-7, locations 1-5, classes 1-39);
//   Event: an entry whose (class, code) an earlier entry among the first numEvt has, with
//     the first entry of that pair.
void forEachDuplicate(const EvtCusTable &table, SlotKind kind, void (*visit)(void *ctx, Slot first, Slot second),
                      void *ctx);

// The pair the loader's rule refuses: the first forEachDuplicate would visit.
std::optional<Collision> firstDuplicate(const EvtCusTable &table, SlotKind kind);

// The text of a display-text slot; a slot the caller left without a terminator is read
// only to its end. Empty for an event entry or an index outside the section.
std::string_view slotText(const EvtCusTable &table, Slot slot);

} // namespace qvparse
