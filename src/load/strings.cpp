// Readers of the severities, logLocations and classes sections and their duplicate rules.
// Each writes only the display-text slots of its own section.
#include <cstring>
#include <optional>
#include <string_view>

#include "load/observer.h"
#include "load/readers.h"
#include "load/values.h"
#include "load/xml_text.h"
#include "validate/diag.h"
#include "vocab/vocab.h"

namespace qvparse {

namespace {

using SlotLookup = std::optional<std::size_t> (*)(const char *keyword);

struct StringSection {
    const char *child;
    const char *keywordAttribute;
    SlotLookup slotOf;
    std::string_view lineFeedMessage;
};

// A severity or class keyword that the table does not hold (or no keyword at all)
// lands in slot 0, as the tables' unknown entry.
std::optional<std::size_t> severitySlot(const char *keyword) {
    std::uint8_t severity = 0;
    getEvtInternalSeverityId(keyword, &severity);
    return severity;
}

std::optional<std::size_t> classSlot(const char *keyword) {
    std::uint16_t classId = 0;
    getEvtClassId(keyword, &classId);
    return classId;
}

// An unknown location has no slot: its element is passed over.
std::optional<std::size_t> logLocationSlot(const char *keyword) {
    std::uint8_t location = 0;
    getEvtLogLocationId(keyword, &location);
    if (location == 0 || location >= EVTCUS_NUM_LOG_LOCATIONS)
        return std::nullopt;
    return location;
}

constexpr StringSection kSeverities{"severity", "level", severitySlot,
                                    "Error: line break is no allowed in customized severity strings.\n"};
constexpr StringSection kLogLocations{"log", "location", logLocationSlot,
                                      "Error: line break is no allowed in customized logLocation strings.\n"};
constexpr StringSection kClasses{"class", "id", classSlot,
                                 "Error: line break is no allowed in customized class strings.\n"};

template <std::size_t Rows, std::size_t Size>
std::uint32_t readStrings(xmlDocPtr doc, xmlNodePtr section, const StringSection &kind, char (&slots)[Rows][Size]) {
    std::uint32_t status = EVTCUS_OK;
    for (xmlNodePtr node = section->children; node && status == EVTCUS_OK; node = node->next) {
        if (!isElement(node, kind.child))
            continue;
        std::optional<std::size_t> slot = kind.slotOf(attributeText(node, kind.keywordAttribute).get());
        if (!slot || *slot >= Rows)
            continue;
        const XmlText text = elementText(doc, node);
        status = storeCusText(text.get(), slots[*slot], kind.lineFeedMessage);
        if (status != EVTCUS_OK)
            noteElement(node, status);
    }
    return status;
}

// The slot's text; a slot the caller left without a terminator is read only to its end.
template <std::size_t Size>
std::string_view slotText(const char (&slot)[Size]) {
    return {slot, strnlen(slot, Size)};
}

// Reports the first pair of equal, non-empty slots between first and last.
template <std::size_t Rows, std::size_t Size>
std::uint32_t firstDuplicate(const char (&slots)[Rows][Size], std::size_t first, std::size_t last, std::uint32_t status,
                             const char *format) {
    static_assert(Rows > 0);
    for (std::size_t i = first; i < last; ++i) {
        const std::string_view a = slotText(slots[i]);
        if (a.empty())
            continue;
        for (std::size_t j = i + 1; j <= last; ++j) {
            if (a != slotText(slots[j]))
                continue;
            appendOwnMessage(format, static_cast<int>(a.size()), a.data());
            return status;
        }
    }
    return EVTCUS_OK;
}

} // namespace

std::uint32_t loadSeverities(xmlDocPtr doc, xmlNodePtr section, EvtCusTable *table) {
    return readStrings(doc, section, kSeverities, table->severityName);
}

std::uint32_t loadLogLocations(xmlDocPtr doc, xmlNodePtr section, EvtCusTable *table) {
    return readStrings(doc, section, kLogLocations, table->logLocationName);
}

std::uint32_t loadClasses(xmlDocPtr doc, xmlNodePtr section, EvtCusTable *table) {
    return readStrings(doc, section, kClasses, table->className);
}

std::uint32_t checkSeverityDups(const EvtCusTable *table) {
    return firstDuplicate(table->severityName, 0, EVTCUS_NUM_SEVERITIES - 1, EVTCUS_ERR_DUP_SEVERITY,
                          "Error: Duplicated string of severity - %.*s\n");
}

// Slot 0 of the locations belongs to no location, slot 0 of the classes collects
// unknown class names: neither takes part.
std::uint32_t checkLogLocationDups(const EvtCusTable *table) {
    return firstDuplicate(table->logLocationName, 1, EVTCUS_NUM_LOG_LOCATIONS - 1, EVTCUS_ERR_DUP_LOCATION,
                          "Error: Duplicated string of loglocation - %.*s\n");
}

std::uint32_t checkClassDups(const EvtCusTable *table) {
    return firstDuplicate(table->className, 1, EVTCUS_NUM_CLASSES - 1, EVTCUS_ERR_DUP_CLASS,
                          "Error: Duplicated string of class - %.*s\n");
}

} // namespace qvparse
