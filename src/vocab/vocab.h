// The built-in keyword tables for classes, severities and log locations, and their lookups.
// Read-only constant data: every lookup is safe from any thread.
#pragma once

#include <cstdint>

namespace qvparse {

// Lookups handed no text at all (a missing attribute or element) behave as for an
// unknown name.

// Binary search by name. Found: writes the id, returns 0. Otherwise writes 0 and
// returns EVTCUS_ERR_NULL_ARG, which callers ignore.
std::uint32_t getEvtClassId(const char *name, std::uint16_t *classId);

// The class keyword for an id, or "unknown class".
const char *getEvtClassName(std::uint16_t classId);

// Linear search in the table's own order; writes the id only when a row matches.
// Always returns 0.
std::uint32_t getEvtLogLocationId(const char *name, std::uint8_t *locationId);

} // namespace qvparse
