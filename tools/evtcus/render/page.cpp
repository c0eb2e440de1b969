// Builds the preview page's model from a loaded table and the check's problems.
// Only reads the table, and only within numEvt and each field's size.
#include "render/page.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "report.h"
#include "text.h"
#include "facts.h"

namespace evtcus::render {

namespace {

// Slot 0 of className holds the texts of class names the vocabulary does not know.
constexpr std::uint16_t kUnrecognisedClass = 0;
// Slot 0 is no row of its own: the location rows, the event flags and the count of customized
// locations all start here.
constexpr std::uint8_t kFirstLocation = 1;

// Takes the array by reference, so N is the field's declared size and no caller has to pass one.
template <std::size_t N> TextCell textCell(const char (&field)[N]) {
    TextCell cell;
    cell.text = latin1ToUtf8(field);
    // The loader measured the document's UTF-8, which is what the conversion gives back.
    cell.bytes = cell.text.size();
    // One byte of the field is kept for the terminating null, so a char[64] field gives a limit of
    // 63.
    cell.limit = N - 1;
    return cell;
}

// Searches by id instead of indexing, so the table's order does not matter. An id without a row
// gives "none".
const char *locationKeyword(std::size_t id) {
    for (const auto &row : qvparse::evtLogLocationTable)
        if (row.id == id)
            return row.name;
    return "none";
}

// The row's problem list stays empty here; linkProblems fills it once all rows exist.
VocabularyRow vocabularyRow(const std::string &anchor, unsigned number, const char *keyword, TextCell text) {
    VocabularyRow row;
    row.anchor = anchor;
    row.number = number;
    row.keyword = keyword;
    row.text = std::move(text);
    return row;
}

// Joins kind and index with a hyphen, as in "severity-3". Rows take their ids from here and
// slotAnchor builds its targets here too, so a problem finds its row by comparing these strings.
std::string anchor(std::string_view kind, unsigned index) { return concat({kind, "-", std::to_string(index)}); }

VocabularySection severities(const EvtCusTable &t) {
    // The kind is part of each row's anchor, so it has to be the word sectionKind gives for the
    // same slot kind; otherwise problems no longer link to these rows.
    VocabularySection s{"Severities", "severity", {}};
    // Each slot gets a row, customized or not, and the row's number is its index in severityName.
    for (std::uint8_t i = 0; i < EVTCUS_NUM_SEVERITIES; ++i)
        s.rows.push_back(
            vocabularyRow(anchor(s.kind, i), i, getEvtInternalStrSeverity(i), textCell(t.severityName[i])));
    return s;
}

VocabularySection locations(const EvtCusTable &t) {
    VocabularySection s{"Log locations", "location", {}};
    for (std::uint8_t i = kFirstLocation; i < EVTCUS_NUM_LOG_LOCATIONS; ++i)
        s.rows.push_back(vocabularyRow(anchor(s.kind, i), i, locationKeyword(i), textCell(t.logLocationName[i])));
    return s;
}

// Every class the vocabulary knows, in id order; the slot for unknown names only when it
// holds a text.
VocabularySection classes(const EvtCusTable &t) {
    VocabularySection s{"Classes", "class", {}};
    if (t.className[kUnrecognisedClass][0])
        s.rows.push_back(vocabularyRow(anchor(s.kind, kUnrecognisedClass), kUnrecognisedClass,
                                       qvparse::getEvtClassName(kUnrecognisedClass),
                                       textCell(t.className[kUnrecognisedClass])));
    // Sorts a copy, so the shared class table keeps its own order.
    auto known = qvparse::evtClassTable;
    std::sort(known.begin(), known.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    // The id indexes className directly, so the class table may only hold ids below that array's
    // size.
    for (const auto &row : known)
        s.rows.push_back(vocabularyRow(anchor(s.kind, row.id), row.id, row.name, textCell(t.className[row.id])));
    return s;
}

std::string fieldText(const char *field, std::size_t size) { return latin1ToUtf8(field, size); }

// The index is zero-based, and so is the anchor: the first event is "event-0". Class and severity
// texts are copied into the row, so it can be written without a look into the vocabulary.
EventRow eventRow(const EvtCusTable &t, std::size_t index) {
    const EvtCusEntry &e = t.evt[index];
    EventRow row;
    row.anchor = anchor("event", static_cast<unsigned>(index));
    row.index = index;
    row.classId = e.classId;
    row.classKeyword = qvparse::getEvtClassName(e.classId);
    // The id comes from the entry, so it is checked before it indexes className. An id out of
    // range leaves the text empty and the row shows the keyword alone.
    if (e.classId < EVTCUS_NUM_CLASSES)
        row.classText = fieldText(t.className[e.classId], sizeof t.className[e.classId]);
    row.code = e.code;
    row.eventId = e.evtId;
    row.severity = e.severity;
    row.severityKeyword = getEvtInternalStrSeverity(e.severity);
    if (e.severity < EVTCUS_NUM_SEVERITIES)
        row.severityText = fieldText(t.severityName[e.severity], sizeof t.severityName[e.severity]);
    // Goes through the flags by rising id, so the keywords come out in that order whatever order
    // the document used.
    for (std::size_t id = kFirstLocation; id < EVTCUS_NUM_LOG_LOCATIONS; ++id)
        if (e.logFlag[id])
            row.logLocations.push_back(locationKeyword(id));
    row.name = textCell(e.name);
    row.description = textCell(e.description);
    row.cause = textCell(e.cause);
    row.action = textCell(e.action);
    return row;
}

// Counts rows with a text whose number is at least from. Classes pass 1, which leaves out the slot
// for unknown names even when it has a row.
std::size_t countCustomized(const VocabularySection &s, unsigned from) {
    return static_cast<std::size_t>(std::count_if(s.rows.begin(), s.rows.end(), [&](const VocabularyRow &r) {
        return r.number >= from && !r.text.text.empty();
    }));
}

// Gives "a.xml:12:5", "a.xml:12" when the column is unknown and "a.xml" when the line is. A column
// without a line is dropped, as it would read as a line number.
std::string place(const Problem &p) {
    std::string where = p.file;
    if (p.line > 0) {
        where.append(":").append(std::to_string(p.line));
        if (p.column > 0)
            where.append(":").append(std::to_string(p.column));
    }
    return where;
}

// These words have to match the kinds set in severities, locations and classes, and the "event"
// that eventRow uses.
const char *sectionKind(qvparse::SlotKind kind) {
    switch (kind) {
    case qvparse::SlotKind::Severity:
        return "severity";
    case qvparse::SlotKind::LogLocation:
        return "location";
    case qvparse::SlotKind::Class:
        return "class";
    case qvparse::SlotKind::Event:
        break;
    }
    return "event";
}

// Ties each problem to the row it concerns, when the page shows that row.
void linkProblems(Page &page) {
    // Links are made both ways: the problem gets the row's anchor, the row gets the problem's
    // position. Those positions are indexes into page.problems, so that list must not be reordered
    // afterwards.
    for (std::size_t i = 0; i < page.problems.size(); ++i) {
        ProblemItem &item = page.problems[i];
        if (!item.problem.slot)
            continue;
        const std::string target = slotAnchor(*item.problem.slot);
        if (item.problem.slot->kind == qvparse::SlotKind::Event) {
            // An event's slot index is also its position in page.events. A slot past the stored
            // events has no row, so the target stays empty and no link is written.
            if (item.problem.slot->index < page.events.size()) {
                item.target = target;
                page.events[item.problem.slot->index].problems.push_back(i);
            }
            continue;
        }
        // Vocabulary rows are matched by anchor, not position: location rows start at 1 and class
        // rows follow the ids, so a slot index does not tell where its row stands.
        for (VocabularySection &section : page.vocabulary)
            for (VocabularyRow &row : section.rows)
                if (row.anchor == target) {
                    item.target = target;
                    row.problems.push_back(i);
                }
    }
}

ProblemItem problemItem(const Problem &p) {
    const StatusInfo info = statusInfo(p.status);
    return {p, place(p), info.name ? info.name : "unknown status", ""};
}

// Screen readers read the texts in the document's language when it reads as a tag (de,
// pt-BR); anything else is left to the page's own.
bool looksLikeLanguageTag(std::string_view text) {
    // Tests the characters only, not the form of a tag: "pt-BR" passes, "pt_BR" and an empty text
    // do not.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

} // namespace

std::string slotAnchor(qvparse::Slot slot) { return anchor(sectionKind(slot.kind), slot.index); }

// The table pointer must not be null. A refused document is built the same way, from whatever the
// table holds.
Page buildPage(const PageInput &in) {
    const EvtCusTable &t = *in.table;
    Page page;
    page.document = in.document;
    page.schemaPath = in.schemaPath;
    page.schemaReason = in.schemaReason;
    page.status = in.status;
    const StatusInfo info = statusInfo(in.status);
    page.statusName = info.name ? info.name : "unknown status";
    page.statusMeaning = info.meaning ? info.meaning : "not a status of this library";
    page.complete = in.status == EVTCUS_OK;
    // strnlen stops at the array's end, so a message that fills the field without a null is still
    // read within bounds.
    page.diagnostics = diagnosticsToUtf8(std::string_view(t.errMsg, strnlen(t.errMsg, sizeof t.errMsg)));
    // Stored as the document had it: UTF-8 already; the escaping mends a cut character.
    page.language = std::string(t.language, strnlen(t.language, sizeof t.language));
    page.textLanguage = looksLikeLanguageTag(page.language) ? page.language : "";
    // The counts below pick the sections by position, so this order and those indexes have to
    // change together.
    page.vocabulary = {severities(t), locations(t), classes(t)};
    page.customizedSeverities = countCustomized(page.vocabulary[0], 0);
    page.customizedLocations = countCustomized(page.vocabulary[1], kFirstLocation);
    page.customizedClasses = countCustomized(page.vocabulary[2], 1);
    // Caps the count at EVTCUS_MAX_EVENTS, so a larger numEvt does not lead the loop past that
    // many entries.
    const std::size_t stored = std::min<std::size_t>(t.numEvt, EVTCUS_MAX_EVENTS);
    for (std::size_t i = 0; i < stored; ++i)
        page.events.push_back(eventRow(t, i));
    for (const Problem &p : in.problems)
        page.problems.push_back(problemItem(p));
    // Has to come after vocabulary, events and problems are filled, since it searches the first
    // two and writes into all three.
    linkProblems(page);
    page.renderedAt = in.renderedAt;
    return page;
}

} // namespace evtcus::render
