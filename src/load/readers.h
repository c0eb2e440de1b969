// The section readers the load driver dispatches to. Each writes only the table fields
// its section owns, and tells the load's observer what it stored and refused.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <span>

#include "load/load_context.h"

namespace qvparse {

std::uint32_t loadSeverities(LoadContext &load, xmlNodePtr section);
std::uint32_t loadLogLocations(LoadContext &load, xmlNodePtr section);
std::uint32_t loadClasses(LoadContext &load, xmlNodePtr section);
std::uint32_t loadEvents(LoadContext &load, xmlNodePtr section);

// Duplicate text rules over the table's slots as they stand, run after a reader returned
// 0: the first pair found refuses the load, appends its message and is told to the observer.
std::uint32_t checkSeverityDups(LoadContext &load);
std::uint32_t checkLogLocationDups(LoadContext &load);
std::uint32_t checkClassDups(LoadContext &load);

// The duplicate (class, code) rule, run after the document is freed: for the first pair,
// the message that replaces errMsg goes into message.
std::uint32_t checkEvtPairs(LoadContext &load, std::span<char> message);

// Every (class, code) pair, told while the document still stands.
void tellEvtPairs(LoadContext &load);

} // namespace qvparse
