// The built-in keyword tables for classes, severities and log locations, and their lookups.
// Read-only constant data: every lookup is safe from any thread.
#pragma once

#include <cstdint>
#include <optional>

namespace qvparse {

// Lookups handed no text at all (a missing attribute or element) behave as for an
// unknown name.

// Binary search by name. Found: writes the id, returns 0. Otherwise writes 0 and
// returns EVTCUS_ERR_NULL_ARG, which callers ignore.
std::uint32_t getEvtClassId(const char *name, std::uint16_t *classId);

// Binary search by name: the severity's number, or nothing for a name the table lacks.
std::optional<std::uint8_t> severityOf(const char *name);

// The class keyword for an id, or "unknown class".
const char *getEvtClassName(std::uint16_t classId);

// Linear search in the table's own order; writes the id only when a row matches.
// Always returns 0.
std::uint32_t getEvtLogLocationId(const char *name, std::uint8_t *locationId);

} // namespace qvparse

#include <array>
#include <string_view>

namespace qvparse {

enum class Vocabulary : std::uint8_t { Class, Severity, LogLocation };

inline constexpr std::size_t kMostNearestKeywords = 3;

// Whether the table holds the keyword exactly as the loader's lookup compares it.
bool knownKeyword(Vocabulary vocabulary, const char *keyword);

// The table's keywords closest to value (case and spaces aside, then by edit distance),
// best first, only those close enough to be a slip; empty views fill the rest.
std::array<std::string_view, kMostNearestKeywords> nearestKeywords(Vocabulary vocabulary, std::string_view value);

} // namespace qvparse
