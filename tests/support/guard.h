// A guarded table: every byte starts as a known pattern, and after a load every byte
// outside the fields the document supplies must still hold it. Never depends on gtest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "qvparseXML.h"

namespace qvtest {

// The guard byte at an offset of the table. Never 0, and varied enough that no two
// slots hold the same text, so the duplicate rules never fire on guard bytes.
std::uint8_t guardByte(std::size_t offset);

// Sets every byte of the table to its guard byte.
void fillGuard(EvtCusTable *table);

// Where the byte at an offset belongs, for messages: "evt[3].reserved[1]".
std::string fieldAt(std::size_t offset);

// Compares a table that was filled with fillGuard and then loaded with the document at
// path against what the document may supply: the fields its sections, slots and event
// children name (more than a load writes when it stops early, never less). Texts may
// change up to their last terminator and must keep the guard after it. Returns "" when
// nothing else changed, otherwise the stray bytes found (the first few).
std::string strayWrites(const EvtCusTable &after, const std::filesystem::path &document);

// True when status is one of the values in the public status table.
bool isKnownStatus(std::uint32_t status);

struct GuardedLoad {
    std::uint32_t status;
    std::string stray; // "" when only supplied fields changed
};

// Fills a fresh table with the guard, loads the document into it, and checks it.
GuardedLoad loadGuarded(const std::filesystem::path &document);

} // namespace qvtest
