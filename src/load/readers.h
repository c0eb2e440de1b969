// The section readers the load driver dispatches to, and the rules that follow them.
// Each writes only the table fields its section owns.
#pragma once

#include <libxml/tree.h>

#include <cstdint>

#include "qvparseXML.h"

namespace qvparse {

std::uint32_t loadSeverities(xmlDocPtr doc, xmlNodePtr section, EvtCusTable *table);
std::uint32_t loadLogLocations(xmlDocPtr doc, xmlNodePtr section, EvtCusTable *table);
std::uint32_t loadClasses(xmlDocPtr doc, xmlNodePtr section, EvtCusTable *table);

// Duplicate text rules over the table's slots as they stand.
std::uint32_t checkSeverityDups(const EvtCusTable *table);
std::uint32_t checkLogLocationDups(const EvtCusTable *table);
std::uint32_t checkClassDups(const EvtCusTable *table);

std::uint32_t loadEvents(xmlDocPtr doc, xmlNodePtr section, EvtCusTable *table);
std::uint32_t loadEvtDetail(xmlDocPtr doc, xmlNodePtr event, EvtCusTable *table, std::uint16_t index);

// The duplicate (class, code) rule; replaces errMsg when it finds a pair.
std::uint32_t checkEvtPairs(EvtCusTable *table);

} // namespace qvparse
