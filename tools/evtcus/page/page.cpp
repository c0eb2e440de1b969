// Builds the preview page's model from a loaded table and the check's problems.
// Only reads the table, and only within numEvt and each field's size.
#include "page/page.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "reports/report.h"
#include "facts.h"
#include "explain/present.h"
#include "explain/text.h"

namespace evtcus::render {

namespace {

// Slot 0 of className holds the texts of class names the vocabulary does not know.
constexpr std::uint16_t kUnrecognisedClass = 0;
constexpr std::uint8_t kFirstLocation = 1;

template <std::size_t N> TextCell textCell(const char (&field)[N]) {
    TextCell cell;
    cell.text = latin1ToUtf8(field);
    // The loader measured the document's UTF-8, which is what the conversion gives back.
    cell.bytes = cell.text.size();
    cell.limit = N - 1;
    return cell;
}

VocabularyRow vocabularyRow(const std::string &anchor, unsigned number, const char *keyword, TextCell text) {
    VocabularyRow row;
    row.anchor = anchor;
    row.number = number;
    row.keyword = keyword;
    row.text = std::move(text);
    return row;
}

std::string anchor(std::string_view kind, unsigned index) { return concat({kind, "-", std::to_string(index)}); }

VocabularySection severities(const EvtCusTable &t) {
    VocabularySection s{"Severities", "severity", "severities", {}};
    for (std::uint8_t i = 0; i < EVTCUS_NUM_SEVERITIES; ++i)
        s.rows.push_back(
            vocabularyRow(anchor(s.kind, i), i, getEvtInternalStrSeverity(i), textCell(t.severityName[i])));
    return s;
}

VocabularySection locations(const EvtCusTable &t) {
    VocabularySection s{"Log locations", "location", "log locations", {}};
    for (std::uint8_t i = kFirstLocation; i < EVTCUS_NUM_LOG_LOCATIONS; ++i)
        s.rows.push_back(vocabularyRow(anchor(s.kind, i), i, logLocationKeyword(i), textCell(t.logLocationName[i])));
    return s;
}

// Every class the vocabulary knows, in id order; the slot for unknown names only when it
// holds a text.
VocabularySection classes(const EvtCusTable &t) {
    VocabularySection s{"Classes", "class", "classes", {}};
    if (t.className[kUnrecognisedClass][0])
        s.rows.push_back(vocabularyRow(anchor(s.kind, kUnrecognisedClass), kUnrecognisedClass,
                                       qvparse::getEvtClassName(kUnrecognisedClass),
                                       textCell(t.className[kUnrecognisedClass])));
    auto known = qvparse::evtClassTable;
    std::sort(known.begin(), known.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    for (const auto &row : known)
        s.rows.push_back(vocabularyRow(anchor(s.kind, row.id), row.id, row.name, textCell(t.className[row.id])));
    return s;
}

std::string fieldText(const char *field, std::size_t size) { return latin1ToUtf8(field, size); }

EventRow eventRow(const EvtCusTable &t, std::size_t index) {
    const EvtCusEntry &e = t.evt[index];
    EventRow row;
    row.anchor = anchor("event", static_cast<unsigned>(index));
    row.index = index;
    row.classId = e.classId;
    row.classKeyword = qvparse::getEvtClassName(e.classId);
    if (e.classId < EVTCUS_NUM_CLASSES)
        row.classText = fieldText(t.className[e.classId], sizeof t.className[e.classId]);
    row.code = e.code;
    row.eventId = e.evtId;
    row.severity = e.severity;
    row.severityKeyword = getEvtInternalStrSeverity(e.severity);
    if (e.severity < EVTCUS_NUM_SEVERITIES)
        row.severityText = fieldText(t.severityName[e.severity], sizeof t.severityName[e.severity]);
    for (std::size_t id = kFirstLocation; id < EVTCUS_NUM_LOG_LOCATIONS; ++id)
        if (e.logFlag[id])
            row.logLocations.push_back(logLocationKeyword(id));
    row.name = textCell(e.name);
    row.description = textCell(e.description);
    row.cause = textCell(e.cause);
    row.action = textCell(e.action);
    return row;
}

// Counts the keywords of a section and those with a text; rows below from are no keyword.
void countCustomized(VocabularySection &s, unsigned from) {
    for (const VocabularyRow &r : s.rows)
        if (r.number >= from) {
            ++s.keywords;
            s.customized += !r.text.text.empty();
        }
}

bool anythingStored(const Page &page) {
    if (!page.events.empty())
        return true;
    for (const VocabularySection &s : page.vocabulary)
        for (const VocabularyRow &r : s.rows)
            if (!r.text.text.empty())
                return true;
    return false;
}

std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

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

// The cell of an event that holds the text of a child element; null for other children.
TextCell *eventText(EventRow &row, std::string_view element) {
    const std::pair<std::string_view, TextCell *> cells[] = {
        {"name", &row.name}, {"description", &row.description}, {"cause", &row.cause}, {"action", &row.action}};
    for (const auto &[name, cell] : cells)
        if (name == element)
            return cell;
    return nullptr;
}

// A text the problem quotes goes into its empty cell, as the document wrote it.
void showRefused(TextCell *cell, const Problem &p, std::size_t index) {
    if (!cell || p.value.empty() || !p.attribute.empty() || !cell->text.empty() || cell->refused)
        return;
    const std::size_t limit = p.limit > 0 ? static_cast<std::size_t>(p.limit) : 0;
    const std::size_t fits = limit > 0 ? qvparse::wholeCharacterPrefix(p.value, limit) : p.value.size();
    cell->refused = RefusedText{p.value, fits, limit, index};
}

// A related place where another problem of a shown row stands (the other element of a
// duplicate) names that row too.
void linkRelated(Page &page) {
    std::multimap<std::pair<long, long>, const std::string *> rowsAt;
    for (const ProblemItem &item : page.problems)
        if (!item.target.empty())
            rowsAt.emplace(std::pair{item.problem.line, item.problem.column}, &item.target);
    for (ProblemItem &item : page.problems)
        for (const Related &related : item.problem.related) {
            const auto [from, to] = rowsAt.equal_range({related.place.line, related.place.column});
            for (auto at = from; at != to; ++at)
                if (*at->second != item.target &&
                    std::find(item.related.begin(), item.related.end(), *at->second) == item.related.end())
                    item.related.push_back(*at->second);
        }
}

// Ties each problem to the row it concerns, when the page shows that row.
void linkProblems(Page &page) {
    for (std::size_t i = 0; i < page.problems.size(); ++i) {
        ProblemItem &item = page.problems[i];
        if (!item.problem.slot)
            continue;
        const std::string target = slotAnchor(*item.problem.slot);
        if (item.problem.slot->kind == qvparse::SlotKind::Event) {
            if (item.problem.slot->index < page.events.size()) {
                item.target = target;
                EventRow &row = page.events[item.problem.slot->index];
                row.problems.push_back(i);
                showRefused(eventText(row, item.problem.element), item.problem, i);
            }
            continue;
        }
        for (VocabularySection &section : page.vocabulary)
            for (VocabularyRow &row : section.rows)
                if (row.anchor == target) {
                    item.target = target;
                    row.problems.push_back(i);
                    showRefused(&row.text, item.problem, i);
                }
    }
}

// ---- the lines around a problem ------------------------------------------------------------

// Enough lines to see the element around the place, and few enough for many problems.
constexpr long kLinesAround = 2;
constexpr std::size_t kMostExcerpts = 50;
// A long line (a document on one line) is shown this many characters either side of the column.
constexpr long kCharactersAround = 80;

// The byte at which the given 0-based character starts (text.size() past the end).
std::size_t characterOffset(std::string_view text, std::size_t character) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (startsCharacter(text[i]) && seen++ == character)
            return i;
    return text.size();
}

SourceLine sourceLine(long number, std::string_view bytes, long column) {
    SourceLine line;
    line.number = number;
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.remove_suffix(1);
    // Lines of a document in ISO-8859-1 are converted; UTF-8 ones are kept.
    std::string text = diagnosticsToUtf8(bytes);
    const long characters = static_cast<long>(characterCount(text));
    long from = 0;
    if (characters > 2 * kCharactersAround + 1) {
        const long centre = column > 0 ? column - 1 : 0;
        from = std::clamp(centre - kCharactersAround, 0L, characters - 1);
        const long to = std::min(characters, centre + kCharactersAround + 1);
        const std::size_t begin = characterOffset(text, static_cast<std::size_t>(from));
        const std::size_t end = characterOffset(text, static_cast<std::size_t>(to));
        line.cutBefore = from > 0;
        line.cutAfter = to < characters;
        text = text.substr(begin, end - begin);
    }
    line.text = std::move(text);
    line.caret = column > 0 ? column - from : 0;
    return line;
}

// The document's lines around line; none for a document not read or not in an ASCII-based
// encoding (UTF-16 holds zero bytes).
std::vector<SourceLine> excerpt(std::string_view source, long line, long column) {
    std::vector<SourceLine> lines;
    if (line <= 0 || source.empty() || source.find('\0') != std::string_view::npos)
        return lines;
    long number = 1;
    std::size_t start = 0;
    while (start <= source.size() && number <= line + kLinesAround) {
        const std::size_t end = std::min(source.find('\n', start), source.size());
        if (number >= line - kLinesAround)
            lines.push_back(sourceLine(number, source.substr(start, end - start), number == line ? column : 0));
        if (end == source.size())
            break;
        start = end + 1;
        ++number;
    }
    if (number < line)
        lines.clear(); // the document has fewer lines than the place names
    return lines;
}

void addExcerpts(Page &page, std::string_view source) {
    std::size_t added = 0;
    for (ProblemItem &item : page.problems)
        if (item.target.empty() && added < kMostExcerpts) {
            item.excerpt = excerpt(source, item.problem.line, item.problem.column);
            added += !item.excerpt.empty();
        }
}

ProblemItem problemItem(const Problem &p) {
    const StatusInfo info = statusInfo(p.status);
    return {p, where(p), info.name ? info.name : "unknown status", ""};
}

// Screen readers read the texts in the document's language when it reads as a tag (de,
// pt-BR); anything else is left to the page's own.
bool looksLikeLanguageTag(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

} // namespace

std::string slotAnchor(qvparse::Slot slot) { return anchor(sectionKind(slot.kind), slot.index); }

Page buildPage(const PageInput &in) {
    const EvtCusTable &t = *in.table;
    Page page;
    page.document = in.document;
    page.documentName = std::string(baseName(in.document));
    page.schemaPath = in.schemaPath;
    page.schemaReason = in.schemaReason;
    page.status = in.status;
    const StatusInfo info = statusInfo(in.status);
    page.statusName = info.name ? info.name : "unknown status";
    page.statusMeaning = info.meaning ? info.meaning : "not a status of this library";
    page.complete = in.status == EVTCUS_OK;
    page.diagnostics = diagnosticsToUtf8(std::string_view(t.errMsg, strnlen(t.errMsg, sizeof t.errMsg)));
    // Stored as the document had it: UTF-8 already; the escaping mends a cut character.
    page.language = std::string(t.language, strnlen(t.language, sizeof t.language));
    page.textLanguage = looksLikeLanguageTag(page.language) ? page.language : "";
    page.vocabulary = {severities(t), locations(t), classes(t)};
    countCustomized(page.vocabulary[0], 0);
    countCustomized(page.vocabulary[1], kFirstLocation);
    countCustomized(page.vocabulary[2], kUnrecognisedClass + 1);
    const std::size_t stored = std::min<std::size_t>(t.numEvt, EVTCUS_MAX_EVENTS);
    for (std::size_t i = 0; i < stored; ++i)
        page.events.push_back(eventRow(t, i));
    for (const Problem &p : in.problems)
        page.problems.push_back(problemItem(p));
    linkProblems(page);
    linkRelated(page);
    addExcerpts(page, in.source);
    page.stored = anythingStored(page);
    page.renderedAt = in.renderedAt;
    return page;
}

} // namespace evtcus::render
