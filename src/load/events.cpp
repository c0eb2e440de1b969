// Reader of the events section: event definitions, the (class, code) map, the event limit,
// and the pair rule's message. Writes only evt, numEvt, the map cells of stored events and,
// for a duplicate pair, errMsg.
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

#include "load/duplicates.h"
#include "load/readers.h"
#include "load/telling.h"
#include "load/value_places.h"
#include "load/values.h"
#include "xml/xml_text.h"
#include "text/bounded.h"
#include "vocab/vocab.h"

namespace qvparse {

namespace {


// "is no allowed": callers match these texts; do not correct them.
constexpr std::string_view kNameLineFeed = "Error: line break is no allowed in customized event name strings.\n";
constexpr std::string_view kDescriptionLineFeed =
    "Error: line break is no allowed in customized description strings.\n";
constexpr std::string_view kCauseLineFeed = "Error: line break is no allowed in customized cause strings.\n";
constexpr std::string_view kActionLineFeed = "Error: line break is no allowed in customized action strings.\n";

// The value is parsed again from the text, so a caller passes only what was written. The parse
// status is not looked at because both callers come here only after the same text parsed well.
// Without a report nothing is worked out.
void tellWrapped(const LoadContext &load, const xmlNode *element, const char *attribute, const char *text) {
    if (!load.report || !hexWraps(text))
        return;
    ProblemFact fact{ProblemKind::NumberWrapped};
    fact.element = element;
    fact.attribute = attribute;
    fact.value = std::string_view(text);
    std::uint32_t value = 0;
    parseNumStr(text, &value);
    fact.number = value;
    load.tell(fact);
}

// N is deduced from the array handed in, so the size limit follows the entry's field by itself,
// both for storing and for the problem told. Passing a pointer instead of the array would not
// compile.
template <std::size_t N>
std::uint32_t storeText(LoadContext &load, xmlNodePtr child, char (&field)[N], std::string_view lineFeedMessage) {
    const XmlText text = elementText(load.doc, child);
    // Lost text is kept apart from absent text: it ends the read with an XML error before the
    // field is touched.
    if (text.lost())
        return EVTCUS_ERR_XML;
    const std::uint32_t status = storeCusText(load.diag, text.get(), text.size(), std::span(field), lineFeedMessage);
    if (status != EVTCUS_OK) {
        tellText(load, child, text.get(), N, status);
    }
    return status;
}

// An unknown keyword does not fail the event: it is told, severity 0 is stored and the status
// stays EVTCUS_OK. Only lost text is an error here.
std::uint32_t readSeverity(LoadContext &load, xmlNodePtr child, EvtCusEntry &entry) {
    const XmlText text = elementText(load.doc, child);
    if (text.lost())
        return EVTCUS_ERR_XML;
    const std::optional<std::uint8_t> severity = severityOf(text.get());
    tellKeyword(load, child, nullptr, text.get(), Vocabulary::Severity, severity.has_value());
    entry.severity = severity.value_or(0);
    return EVTCUS_OK;
}

// A zero id is reported but accepted; a malformed one fails the event. An element with
// no text at all is passed over.
std::uint32_t readEventId(LoadContext &load, xmlNodePtr child, EvtCusEntry &entry) {
    const XmlText text = elementText(load.doc, child);
    if (text.lost())
        return EVTCUS_ERR_XML;
    // Returning before the parse leaves evtId as it was, so an empty second id element does not
    // wipe out the id the first one stored.
    if (!text.get())
        return EVTCUS_OK;
    const std::uint32_t status = parseNumStr(text.get(), &entry.evtId);
    if (status == EVTCUS_OK)
        tellWrapped(load, child, nullptr, text.get());
    // Two cases share the message but not the outcome. For "0" the parse succeeds, the problem is
    // EventIdZero and EVTCUS_OK is returned, so the event goes on; for text that is no number the
    // parse status is returned and fails it.
    if (status != EVTCUS_OK || entry.evtId == 0) {
        const Excerpt quoted = excerptOf(text.get());
        load.diag.appendOwn("Error: EventId %.*s%s is invalid\n", quoted.length, quoted.head, quoted.mark);
        ProblemFact fact{status == EVTCUS_OK ? ProblemKind::EventIdZero : ProblemKind::EventIdMalformed};
        fact.element = child;
        fact.value = std::string_view(text.get());
        fact.number = entry.evtId;
        load.tell(fact);
    }
    return status;
}

// Flags are only ever set; a location the table does not hold is passed over.
std::uint32_t readLogFlag(LoadContext &load, xmlNodePtr child, EvtCusEntry &entry) {
    const XmlText text = elementText(load.doc, child);
    if (text.lost())
        return EVTCUS_ERR_XML;
    std::uint8_t location = 0; // no location has number 0: written only for a keyword found
    getEvtLogLocationId(text.get(), &location);
    tellKeyword(load, child, nullptr, text.get(), Vocabulary::LogLocation, location != 0);
    // The result of the lookup call is not used; the number alone decides. The range test has to
    // come before the write, since location is used directly as an index into logFlag.
    if (location > 0 && location < EVTCUS_NUM_LOG_LOCATIONS)
        entry.logFlag[location] = 1;
    return EVTCUS_OK;
}

// One row of the dispatch table: the element name to match and the reader that stores its content
// in the entry. Each reader returns a status that loadEvtDetail merges.
struct EventChild {
    const char *name;
    std::uint32_t (*read)(LoadContext &, xmlNodePtr, EvtCusEntry &);
    bool addsUp = false; // a second child of the kind adds to the first rather than replacing it
};

// A row's position is also its index in the seen array of loadEvtDetail, which is sized from this
// table, so a new row needs no change there. The lambdas capture nothing, which lets them convert
// to plain function pointers; each one binds a field to its line feed message.
constexpr EventChild kEventChildren[] = {
    {"name", [](LoadContext &l, xmlNodePtr c, EvtCusEntry &e) { return storeText(l, c, e.name, kNameLineFeed); }},
    {"description",
     [](LoadContext &l, xmlNodePtr c, EvtCusEntry &e) { return storeText(l, c, e.description, kDescriptionLineFeed); }},
    {"cause", [](LoadContext &l, xmlNodePtr c, EvtCusEntry &e) { return storeText(l, c, e.cause, kCauseLineFeed); }},
    {"action", [](LoadContext &l, xmlNodePtr c, EvtCusEntry &e) { return storeText(l, c, e.action, kActionLineFeed); }},
    {kEventSeverity.element, readSeverity},
    {kEventId.element, readEventId},
    {kEventLog.element, readLogFlag, true},
};

// Returns the table row for a child, or nullptr for one to pass over, such as the white space text
// between elements. In go-on mode names are matched through load.named instead of plain isElement.
const EventChild *eventChild(const LoadContext &load, xmlNodePtr child) {
    if (child->type != XML_ELEMENT_NODE)
        return nullptr;
    if (!load.goOn) {
        for (const EventChild &kind : kEventChildren)
            if (isElement(child, kind.name))
                return &kind;
        return nullptr;
    }
    for (const EventChild &kind : kEventChildren)
        if (load.named(child, kind.name))
            return &kind;
    return nullptr;
}

// A second child of one kind replaces what the first stored; log children add up.
void tellReplaced(const LoadContext &load, const EventChild &kind, xmlNodePtr child,
                  const xmlNode *(&seen)[std::size(kEventChildren)]) {
    if (!load.report || kind.addsUp)
        return;
    // The index comes from pointer subtraction, so kind must refer to a row of kEventChildren
    // itself, never to a copy. The row for "cause", third in the table, gives 2.
    const auto index = static_cast<std::size_t>(&kind - kEventChildren);
    if (seen[index]) {
        ProblemFact fact{ProblemKind::ChildReplaced};
        fact.element = child;
        fact.other = seen[index];
        load.tell(fact);
    }
    // The latest child is remembered, not the first: with three name elements, the third is told
    // as replacing the second.
    seen[index] = child;
}

// Other children are passed over.
std::uint32_t loadEvtDetail(LoadContext &load, xmlNodePtr event, EvtCusEntry &entry) {
    // Holds the first failure. When goesOn lets the loop run past it, later children are still
    // read, but their statuses no longer change the result: if description fails and then cause
    // fails, description's status is returned.
    std::uint32_t status = EVTCUS_OK;
    const xmlNode *seen[std::size(kEventChildren)]{};
    for (xmlNodePtr child = event->children; child && load.goesOn(status); child = child->next) {
        const EventChild *kind = eventChild(load, child);
        if (!kind)
            continue;
        if (load.report)
            tellReplaced(load, *kind, child, seen);
        const std::uint32_t read = kind->read(load, child, entry);
        if (status == EVTCUS_OK)
            status = read;
    }
    return status;
}

// The code decides where the event goes; a code that is no well-formed number would
// file the event under a value the author never wrote, so it is refused.
std::uint32_t readCode(LoadContext &load, xmlNodePtr event, std::uint32_t *code) {
    const XmlText text = attributeText(event, kEventCode.attribute);
    if (text.lost())
        return EVTCUS_ERR_XML;
    const Excerpt quoted = excerptOf(text.get());
    // Captures by reference, so the fact carries the value code has when tell is called. A missing
    // attribute leaves fact.value unset rather than building a view from a null pointer.
    const auto tell = [&](ProblemKind kind) {
        if (!load.report)
            return;
        ProblemFact fact{kind};
        fact.element = event;
        fact.attribute = kEventCode.attribute;
        if (text.get())
            fact.value = std::string_view(text.get());
        fact.limit = kFirstRefusedCode;
        fact.number = *code;
        load.tell(fact);
    };
    if (parseNumStr(text.get(), code) != EVTCUS_OK) {
        load.diag.appendOwn("Error: event code %.*s%s is invalid\n", quoted.length, quoted.head, quoted.mark);
        tell(ProblemKind::CodeMalformed);
        return EVTCUS_ERR_NUM_FORMAT;
    }
    tellWrapped(load, event, kEventCode.attribute, text.get());
    // Compared while the code still has 32 bits. loadEvent narrows it to 16 only after this test;
    // narrowed first, 0x10005 would pass as 5.
    if (*code >= kFirstRefusedCode) {
        load.diag.appendOwn("Error: event code %.*s%s should be less than %u\n", quoted.length, quoted.head, quoted.mark,
                         static_cast<unsigned>(kFirstRefusedCode));
        tell(ProblemKind::CodeTooLarge);
        return EVTCUS_ERR_CODE_RANGE;
    }
    return EVTCUS_OK;
}

// Told once for each events section, however many events are over the limit; loadEvents clears the
// flag when a section starts. Each such event still returns EVTCUS_ERR_TOO_MANY from loadEvent.
void tellTooMany(const LoadContext &load, xmlNodePtr event) {
    if (!load.report || load.report->tooManyTold)
        return;
    load.report->tooManyTold = true;
    ProblemFact fact{ProblemKind::TooManyEvents};
    fact.element = event;
    fact.limit = EVTCUS_MAX_EVENTS;
    load.tell(fact);
}

std::uint32_t loadEvent(LoadContext &load, xmlNodePtr event) {
    EvtCusTable *table = load.table;
    const XmlText classText = attributeText(event, kEventClass.attribute);
    if (classText.lost())
        return EVTCUS_ERR_XML;
    std::uint16_t classId = 0;
    // An unknown class is told but does not refuse the event; the result goes nowhere else.
    const bool knownClass = getEvtClassId(classText.get(), &classId) == EVTCUS_OK;
    tellKeyword(load, event, kEventClass.attribute, classText.get(), Vocabulary::Class, knownClass);
    // The class goes into the next free entry before the code is known. If the event is then
    // refused, numEvt stays put and the next event writes over the same entry. In a full table
    // there is no free entry, so the write is skipped.
    if (table->numEvt < EVTCUS_MAX_EVENTS) {
        load.writesEvent(table->numEvt); // the entry stored below, if any, is this one
        table->evt[table->numEvt].classId = classId;
    }

    std::uint32_t code = 0;
    std::uint32_t status = readCode(load, event, &code);
    // The limit is tested after the code is read, so in a full table an event with a bad code
    // fails for its code, not for the limit.
    if (status == EVTCUS_OK && table->numEvt >= EVTCUS_MAX_EVENTS) {
        status = EVTCUS_ERR_TOO_MANY;
        tellTooMany(load, event);
    }
    if (status != EVTCUS_OK) {
        if (load.goOn) {
            // The event is not stored, but what is inside it is told all the same.
            EvtCusEntry unstored{};
            // The returned status is dropped: the event has already failed, and the reason it was
            // refused is what the caller gets.
            loadEvtDetail(load, event, unstored);
        }
        return status;
    }

    const std::uint16_t index = table->numEvt;
    EvtCusEntry &entry = table->evt[index];
    entry.code = static_cast<std::uint16_t>(code);
    // Names the entry that problems found in the details belong to. It is reset straight after, so
    // that later problems are not put down to this event.
    if (load.report)
        load.within = Slot{SlotKind::Event, index};
    status = loadEvtDetail(load, event, entry);
    if (load.report)
        load.within.reset();
    // The event counts, and its cell is written, even when its details failed.
    table->evtMap[entry.classId][entry.code].evtId = entry.evtId;
    load.writesCell(entry.classId, entry.code);
    // Advanced only now, so while the details are read numEvt still equals this event's own index.
    table->numEvt = static_cast<std::uint16_t>(index + 1);
    load.stored();
    tellStored(load, Slot{SlotKind::Event, index}, event);
    return status;
}

} // namespace

// Starting from zero means a second events section replaces the events of the first instead of
// adding to them. With a report, the earlier section is told as restarted before the new one is
// remembered.
std::uint32_t loadEvents(LoadContext &load, xmlNodePtr section) {
    load.table->numEvt = 0;
    if (load.report) {
        if (load.report->eventsSection) {
            ProblemFact fact{ProblemKind::EventsRestarted};
            fact.element = section;
            fact.other = load.report->eventsSection;
            load.tell(fact);
        }
        load.report->eventsSection = section;
        load.report->tooManyTold = false;
    }
    std::uint32_t status = EVTCUS_OK;
    for (xmlNodePtr node = section->children; node && load.goesOn(status); node = node->next)
        if (load.named(node, "event")) {
            // Read first, merged second: the event is loaded even when an earlier one failed and
            // goesOn allowed more, and the first failure remains the result.
            const std::uint32_t read = loadEvent(load, node);
            if (status == EVTCUS_OK)
                status = read;
        }
    return status;
}

void tellEvtPairs(LoadContext &load) { tellDuplicates(load, SlotKind::Event); }

// Works on the stored entries, so it has to run after loadEvents. With events (3, 0x10), (4,
// 0x10), (3, 0x10) the pair is entries 0 and 2, and the message gives code 0x10; either entry
// would do, as both hold the same class and code. Without a pair the message is left untouched,
// and a text too long for it is cut by snprintf.
std::uint32_t checkEvtPairs(LoadContext &load, std::span<char> message) {
    const std::optional<Collision> pair = firstDuplicate(*load.table, SlotKind::Event);
    if (!pair)
        return EVTCUS_OK;
    const EvtCusEntry &e = load.table->evt[pair->second.index];
    std::snprintf(message.data(), message.size(), "Error: duplicated event class = %s code = 0x%X\n",
                  getEvtClassName(e.classId), static_cast<unsigned>(e.code));
    return EVTCUS_ERR_DUP_EVENT;
}

} // namespace qvparse
