// Where each keyword, code and event ID stands in the document's shape, and the limits of
// the numbers: the one table the readers, the explanations, the editor server, the page and
// the template take them from.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string_view>

#include "qvparseXML.h"
#include "vocab/vocab.h"

namespace qvparse {

enum class ValueKind : std::uint8_t { Keyword, Code, EventId };

struct ValuePlace {
    const char *element;
    const char *parent;    // "" for any
    const char *attribute; // "" for the element's text
    ValueKind kind;
    Vocabulary vocabulary = Vocabulary::Class; // for a keyword
};

inline constexpr ValuePlace kEventClass{"event", "events", "class", ValueKind::Keyword, Vocabulary::Class};
inline constexpr ValuePlace kEventCode{"event", "events", "code", ValueKind::Code};
inline constexpr ValuePlace kClassId{"class", "classes", "id", ValueKind::Keyword, Vocabulary::Class};
inline constexpr ValuePlace kSeverityLevel{"severity", "severities", "level", ValueKind::Keyword, Vocabulary::Severity};
inline constexpr ValuePlace kLogLocation{"log", "logLocations", "location", ValueKind::Keyword, Vocabulary::LogLocation};
inline constexpr ValuePlace kEventSeverity{"severity", "event", "", ValueKind::Keyword, Vocabulary::Severity};
inline constexpr ValuePlace kEventLog{"log", "event", "", ValueKind::Keyword, Vocabulary::LogLocation};
inline constexpr ValuePlace kEventId{"id", "event", "", ValueKind::EventId};

inline constexpr std::array kValuePlaces = {kEventClass,    kEventCode, kClassId,  kSeverityLevel,
                                            kLogLocation,   kEventSeverity, kEventLog, kEventId};

// The place of a value in attribute ("" for the text) of element inside parent.
constexpr const ValuePlace *valuePlaceOf(std::string_view element, std::string_view parent, std::string_view attribute) {
    for (const ValuePlace &place : kValuePlaces)
        if (place.element == element && place.attribute == attribute &&
            (std::string_view(place.parent).empty() || place.parent == parent))
            return &place;
    return nullptr;
}

// Codes are 0 up to this, which the map's last column stands for and no event takes.
inline constexpr std::uint32_t kFirstRefusedCode = EVTCUS_NUM_CODES - 1;
// Event IDs: signed 32-bit decimal, or hexadecimal of at most this many digits after 0x.
inline constexpr std::int64_t kLowestDecimalId = INT32_MIN;
inline constexpr std::int64_t kHighestDecimalId = INT32_MAX;
inline constexpr int kMostHexDigits = 8;

} // namespace qvparse
