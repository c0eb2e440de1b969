// Readers of the severities, logLocations and classes sections; their duplicate rules are
// in duplicates.cpp. Each writes only the display-text slots of its own section.
#include <optional>
#include <string_view>

#include "load/duplicates.h"
#include "load/readers.h"
#include "load/telling.h"
#include "load/value_places.h"
#include "load/values.h"
#include "xml/xml_text.h"
#include "vocab/vocab.h"

namespace qvparse {

namespace {

using SlotLookup = std::optional<std::size_t> (*)(const char *keyword);

// What differs between the three sections, so that one template, readStrings, can read them all.
// child and keywordAttribute pick out the elements and their keyword, slotOf turns the keyword
// into a row, and kind and vocabulary serve the telling of problems.
struct StringSection {
    SlotKind kind;
    const char *child;
    const char *keywordAttribute;
    SlotLookup slotOf;
    std::string_view lineFeedMessage;
    Vocabulary vocabulary;
};

// A severity or class keyword that the table does not hold (or no keyword at all)
// lands in slot 0, as the tables' unknown entry.
std::optional<std::size_t> severitySlot(const char *keyword) {
    // The lookup's own result is dropped, so a miss comes back as a plain 0. That is why
    // readStrings calls the tellKeyword overload that checks the keyword for itself.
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
    // The 0 set above stands for a miss here, and the upper bound keeps the index inside the
    // table.
    if (location == 0 || location >= EVTCUS_NUM_LOG_LOCATIONS)
        return std::nullopt;
    return location;
}

// "is no allowed": callers match these texts; do not correct them.
constexpr StringSection kSeverities{SlotKind::Severity, kSeverityLevel.element, kSeverityLevel.attribute, severitySlot,
                                    "Error: line break is no allowed in customized severity strings.\n",
                                    Vocabulary::Severity};
constexpr StringSection kLogLocations{SlotKind::LogLocation, kLogLocation.element, kLogLocation.attribute, logLocationSlot,
                                      "Error: line break is no allowed in customized logLocation strings.\n",
                                      Vocabulary::LogLocation};
constexpr StringSection kClasses{SlotKind::Class, kClassId.element, kClassId.attribute, classSlot,
                                 "Error: line break is no allowed in customized class strings.\n",
                                 Vocabulary::Class};

// Rows and Size are deduced from the table's array, so the row check and the length limit follow
// its declaration. A refusal met first keeps its status even when the loop goes on: if the second
// and fourth elements are refused, the second's status comes back.
template <std::size_t Rows, std::size_t Size>
std::uint32_t readStrings(LoadContext &load, xmlNodePtr section, const StringSection &kind,
                          char (&slots)[Rows][Size]) {
    std::uint32_t status = EVTCUS_OK;
    for (xmlNodePtr node = section->children; node && load.goesOn(status); node = node->next) {
        if (!load.named(node, kind.child))
            continue;
        const XmlText keyword = attributeText(node, kind.keywordAttribute);
        // Ends the section at once, whatever goesOn would allow, and takes the place of an earlier
        // refusal's status.
        if (keyword.lost())
            return EVTCUS_ERR_XML;
        // Comes before the slot test, so that an unknown location is told although its element is
        // then skipped.
        tellKeyword(load, node, kind.keywordAttribute, keyword.get(), kind.vocabulary);
        std::optional<std::size_t> slot = kind.slotOf(keyword.get());
        if (!slot || *slot >= Rows)
            continue;
        const XmlText text = elementText(load.doc, node);
        if (text.lost())
            return EVTCUS_ERR_XML;
        // A refused text leaves the slot as it was. An accepted one overwrites it, so of two
        // elements with the same keyword the later one wins.
        const std::uint32_t stored = storeCusText(load.diag, text.get(), text.size(), std::span(slots[*slot]),
                                                    kind.lineFeedMessage);
        const Slot filled{kind.kind, static_cast<std::uint16_t>(*slot)};
        if (stored == EVTCUS_OK) {
            load.stored();
            tellStored(load, filled, node);
        } else {
            // LoadContext::tell gives within to facts that name no slot, which is how tellText's
            // facts learn theirs. It is reset afterwards, or later facts would carry it too.
            load.within = filled;
            tellText(load, node, text.get(), Size, stored);
            load.within.reset();
        }
        if (status == EVTCUS_OK)
            status = stored;
    }
    return status;
}

// The first pair of equal slots refuses the load; the message quotes the earlier slot's
// text after the section's noun.
std::uint32_t reportDuplicate(LoadContext &load, SlotKind kind, std::uint32_t status, const char *noun) {
    // Tells every pair first where problems are told; the lookup below then settles the status
    // from one pair alone.
    tellDuplicates(load, kind);
    const std::optional<Collision> pair = firstDuplicate(*load.table, kind);
    if (!pair)
        return EVTCUS_OK;
    const std::string_view text = slotText(*load.table, pair->first);
    load.diag.appendOwn("Error: Duplicated string of %s - %.*s\n", noun, static_cast<int>(text.size()), text.data());
    return status;
}

} // namespace

std::uint32_t loadSeverities(LoadContext &load, xmlNodePtr section) {
    return readStrings(load, section, kSeverities, load.table->severityName);
}

std::uint32_t loadLogLocations(LoadContext &load, xmlNodePtr section) {
    return readStrings(load, section, kLogLocations, load.table->logLocationName);
}

std::uint32_t loadClasses(LoadContext &load, xmlNodePtr section) {
    return readStrings(load, section, kClasses, load.table->className);
}

// Compares what the table holds at the time of the call, so the section has to be read first.
std::uint32_t checkSeverityDups(LoadContext &load) {
    return reportDuplicate(load, SlotKind::Severity, EVTCUS_ERR_DUP_SEVERITY, "severity");
}

std::uint32_t checkLogLocationDups(LoadContext &load) {
    return reportDuplicate(load, SlotKind::LogLocation, EVTCUS_ERR_DUP_LOCATION, "loglocation");
}

std::uint32_t checkClassDups(LoadContext &load) {
    return reportDuplicate(load, SlotKind::Class, EVTCUS_ERR_DUP_CLASS, "class");
}

} // namespace qvparse
