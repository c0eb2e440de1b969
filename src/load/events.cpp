// Reader of the events section: event definitions, the (class, code) map, the event limit,
// and the duplicate pair rule. Writes only evt, numEvt and the map cells of stored events.
#include <bitset>
#include <cstdio>
#include <string_view>

#include "load/observer.h"
#include "load/readers.h"
#include "load/values.h"
#include "load/xml_text.h"
#include "validate/diag.h"
#include "vocab/vocab.h"

namespace qvparse {

namespace {

constexpr std::uint32_t kCodeLimit = 255; // codes are 0 to 254; column 255 stays unwritten

std::uint32_t storeText(xmlDocPtr doc, xmlNodePtr child, std::span<char> field, std::string_view lineFeedMessage) {
    const XmlText text = elementText(doc, child);
    const std::uint32_t status = storeCusText(text.get(), field, lineFeedMessage);
    if (status != EVTCUS_OK)
        noteElement(child, status);
    return status;
}

void readSeverity(xmlDocPtr doc, xmlNodePtr child, EvtCusEntry &entry) {
    const XmlText text = elementText(doc, child);
    getEvtInternalSeverityId(text.get(), &entry.severity);
}

// A zero id is reported but accepted; a malformed one fails the event. An element with
// no text at all is passed over.
std::uint32_t readEventId(xmlDocPtr doc, xmlNodePtr child, EvtCusEntry &entry) {
    const XmlText text = elementText(doc, child);
    if (!text.get())
        return EVTCUS_OK;
    const std::uint32_t status = parseNumStr(text.get(), &entry.evtId);
    if (status != EVTCUS_OK || entry.evtId == 0) {
        const Excerpt quoted = excerptOf(text.get());
        appendOwnMessage("Error: EventId %.*s%s is invalid\n", quoted.length, quoted.head, quoted.mark);
        noteElement(child, status);
    }
    return status;
}

// Flags are only ever set; a location the table does not hold is passed over.
void readLogFlag(xmlDocPtr doc, xmlNodePtr child, EvtCusEntry &entry) {
    const XmlText text = elementText(doc, child);
    std::uint8_t location = 0;
    getEvtLogLocationId(text.get(), &location);
    if (location > 0 && location < EVTCUS_NUM_LOG_LOCATIONS)
        entry.logFlag[location] = 1;
}

std::uint32_t readEventChild(xmlDocPtr doc, xmlNodePtr child, EvtCusEntry &entry) {
    if (isElement(child, "name"))
        return storeText(doc, child, entry.name, "Error: line break is no allowed in customized event name strings.\n");
    if (isElement(child, "description"))
        return storeText(doc, child, entry.description,
                         "Error: line break is no allowed in customized description strings.\n");
    if (isElement(child, "cause"))
        return storeText(doc, child, entry.cause, "Error: line break is no allowed in customized cause strings.\n");
    if (isElement(child, "action"))
        return storeText(doc, child, entry.action, "Error: line break is no allowed in customized action strings.\n");
    if (isElement(child, "severity"))
        readSeverity(doc, child, entry);
    else if (isElement(child, "id"))
        return readEventId(doc, child, entry);
    else if (isElement(child, "log"))
        readLogFlag(doc, child, entry);
    return EVTCUS_OK;
}

// The code decides where the event goes; a code that is no well-formed number would
// file the event under a value the author never wrote, so it is refused.
std::uint32_t readCode(xmlNodePtr event, std::uint32_t *code) {
    const XmlText text = attributeText(event, "code");
    const Excerpt quoted = excerptOf(text.get());
    if (parseNumStr(text.get(), code) != EVTCUS_OK) {
        appendOwnMessage("Error: event code %.*s%s is invalid\n", quoted.length, quoted.head, quoted.mark);
        return EVTCUS_ERR_NUM_FORMAT;
    }
    if (*code >= kCodeLimit) {
        appendOwnMessage("Error: event code %.*s%s should be less than %u\n", quoted.length, quoted.head, quoted.mark,
                         static_cast<unsigned>(kCodeLimit));
        return EVTCUS_ERR_CODE_RANGE;
    }
    return EVTCUS_OK;
}

std::uint32_t loadEvent(xmlDocPtr doc, xmlNodePtr event, EvtCusTable *table) {
    std::uint16_t classId = 0;
    getEvtClassId(attributeText(event, "class").get(), &classId);
    if (table->numEvt < EVTCUS_MAX_EVENTS)
        table->evt[table->numEvt].classId = classId;

    std::uint32_t code = 0;
    std::uint32_t status = readCode(event, &code);
    if (status == EVTCUS_OK && table->numEvt >= EVTCUS_MAX_EVENTS)
        status = EVTCUS_ERR_TOO_MANY;
    if (status != EVTCUS_OK) {
        noteElement(event, status);
        return status;
    }

    const std::uint16_t index = table->numEvt;
    EvtCusEntry &entry = table->evt[index];
    entry.code = static_cast<std::uint16_t>(code);
    status = loadEvtDetail(doc, event, table, index);
    // The event counts, and its cell is written, even when its details failed.
    table->evtMap[entry.classId][entry.code].evtId = entry.evtId;
    table->numEvt = static_cast<std::uint16_t>(index + 1);
    return status;
}

} // namespace

std::uint32_t loadEvtDetail(xmlDocPtr doc, xmlNodePtr event, EvtCusTable *table, std::uint16_t index) {
    EvtCusEntry &entry = table->evt[index];
    std::uint32_t status = EVTCUS_OK;
    for (xmlNodePtr child = event->children; child && status == EVTCUS_OK; child = child->next)
        status = readEventChild(doc, child, entry);
    return status;
}

std::uint32_t loadEvents(xmlDocPtr doc, xmlNodePtr section, EvtCusTable *table) {
    table->numEvt = 0;
    std::uint32_t status = EVTCUS_OK;
    for (xmlNodePtr node = section->children; node && status == EVTCUS_OK; node = node->next)
        if (isElement(node, "event"))
            status = loadEvent(doc, node, table);
    return status;
}

// Runs over the table as it stands, which may hold the caller's own entries: it never
// reads past evt and never indexes outside its scratch map.
std::uint32_t checkEvtPairs(EvtCusTable *table) {
    std::bitset<EVTCUS_NUM_CODES> seen[EVTCUS_NUM_CLASSES];
    const std::size_t count = table->numEvt < EVTCUS_MAX_EVENTS ? table->numEvt : EVTCUS_MAX_EVENTS;
    for (std::size_t i = 0; i < count; ++i) {
        const EvtCusEntry &e = table->evt[i];
        if (e.classId >= EVTCUS_NUM_CLASSES || e.code >= EVTCUS_NUM_CODES)
            continue;
        if (seen[e.classId].test(e.code)) {
            std::snprintf(table->errMsg, sizeof table->errMsg, "Error: duplicated event class = %s code = 0x%X\n",
                          getEvtClassName(e.classId), static_cast<unsigned>(e.code));
            return EVTCUS_ERR_DUP_EVENT;
        }
        seen[e.classId].set(e.code);
    }
    return EVTCUS_OK;
}

} // namespace qvparse
