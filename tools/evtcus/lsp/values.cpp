// The places in the document's shape where keywords, codes and event IDs stand, and the
// library's lookups for them. Holds no rule of the loader: numbers come from its functions.
#include "lsp/values.h"

#include <cstring>
#include <string_view>

#include "text.h"
#include "facts.h"

namespace evtcus::lsp {

namespace {

struct ValuePlace {
    std::string_view element;
    std::string_view parent;    // "" for any
    std::string_view attribute; // "" for the element's text
    ValueMeaning meaning;
};

constexpr ValuePlace kValuePlaces[] = {
    {"event", "", "class", {ValueKind::Keyword, Vocabulary::Class}},
    {"event", "", "code", {ValueKind::Code}},
    {"class", "classes", "id", {ValueKind::Keyword, Vocabulary::Class}},
    {"severity", "severities", "level", {ValueKind::Keyword, Vocabulary::Severity}},
    {"log", "logLocations", "location", {ValueKind::Keyword, Vocabulary::LogLocation}},
    {"severity", "event", "", {ValueKind::Keyword, Vocabulary::Severity}},
    {"log", "event", "", {ValueKind::Keyword, Vocabulary::LogLocation}},
    {"id", "event", "", {ValueKind::EventId}},
};

} // namespace

std::optional<ValueMeaning> meaningOf(const AtCursor &at) {
    if (at.tagName)
        return std::nullopt;
    for (const ValuePlace &place : kValuePlaces)
        if (place.element == at.element && place.attribute == at.attribute &&
            (place.parent.empty() || place.parent == at.parent))
            return place.meaning;
    return std::nullopt;
}

std::optional<std::uint16_t> keywordNumber(Vocabulary vocabulary, const char *keyword) {
    switch (vocabulary) {
    case Vocabulary::Class: {
        std::uint16_t id = 0;
        if (qvparse::getEvtClassId(keyword, &id) == EVTCUS_OK)
            return id;
        return std::nullopt;
    }
    case Vocabulary::Severity: {
        // 0 is both "unknown" and the answer for a name the table lacks.
        std::uint8_t number = 0;
        getEvtInternalSeverityId(keyword, &number);
        if (std::strcmp(getEvtInternalStrSeverity(number), keyword) == 0)
            return number;
        return std::nullopt;
    }
    case Vocabulary::LogLocation: {
        std::uint8_t id = 0; // no location has id 0: the lookup writes only on a match
        qvparse::getEvtLogLocationId(keyword, &id);
        if (id != 0)
            return id;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

std::string customizedText(const EvtCusTable &table, Vocabulary vocabulary, std::uint16_t number) {
    switch (vocabulary) {
    case Vocabulary::Class:
        return number < EVTCUS_NUM_CLASSES ? latin1ToUtf8(table.className[number]) : "";
    case Vocabulary::Severity:
        return number < EVTCUS_NUM_SEVERITIES ? latin1ToUtf8(table.severityName[number]) : "";
    case Vocabulary::LogLocation:
        return number < EVTCUS_NUM_LOG_LOCATIONS ? latin1ToUtf8(table.logLocationName[number]) : "";
    }
    return "";
}

} // namespace evtcus::lsp
