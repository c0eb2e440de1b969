// What a value at the cursor stands for, from the library's table of where keywords, codes and
// event IDs stand, and the library's lookups for them. Holds no rule of the loader.
#include "lsp/values.h"

#include <cstring>
#include <string_view>

#include "explain/text.h"
#include "facts.h"

namespace evtcus::lsp {

std::optional<ValueMeaning> meaningOf(const AtCursor &at) {
    if (at.tagName)
        return std::nullopt;
    const qvparse::ValuePlace *place = qvparse::valuePlaceOf(at.element, at.parent, at.attribute);
    if (!place)
        return std::nullopt;
    return ValueMeaning{place->kind, place->vocabulary};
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
