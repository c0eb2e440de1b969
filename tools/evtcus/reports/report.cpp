// Prints check results: a verdict line, one FILE:LINE:COL line per problem, errMsg as the
// agent sees it, and an accepted document's table; or all of that as JSON. Only reads results.
#include "reports/report.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "explain/text.h"
#include "facts.h"

namespace evtcus {

using json = nlohmann::ordered_json;

namespace {

// ---- the table, shared by both renderings ----------------------------------------------

struct Row {
    std::string keyword;
    // The severity number, log location id or class id, which is also the slot's index in the
    // table. rowsJson lets its caller choose the JSON name for it.
    unsigned number;
    // Already UTF-8, but otherwise as the table holds it: printRows passes it through inert, while
    // rowsJson writes it unchanged.
    std::string text;
};

// Customized texts beside their keywords; empty slots were not customized.
std::vector<Row> severityRows(const EvtCusTable &t) {
    std::vector<Row> rows;
    // The index is both the slot and the number reported, so skipped empty slots leave gaps: texts
    // in slots 0 and 2 give rows numbered 0 and 2.
    for (std::uint8_t i = 0; i < EVTCUS_NUM_SEVERITIES; ++i)
        if (t.severityName[i][0])
            rows.push_back({getEvtInternalStrSeverity(i), i, latin1ToUtf8(t.severityName[i])});
    return rows;
}

std::vector<Row> logLocationRows(const EvtCusTable &t) {
    std::vector<Row> rows;
    // Starts at 1, like eventLogs, so slot 0 is not reported in either place.
    for (unsigned i = 1; i < EVTCUS_NUM_LOG_LOCATIONS; ++i)
        if (t.logLocationName[i][0])
            rows.push_back({logLocationKeyword(i), i, latin1ToUtf8(t.logLocationName[i])});
    return rows;
}

std::vector<Row> classRows(const EvtCusTable &t) {
    std::vector<Row> rows;
    for (std::uint16_t i = 0; i < EVTCUS_NUM_CLASSES; ++i)
        if (t.className[i][0])
            rows.push_back({qvparse::getEvtClassName(i), i, latin1ToUtf8(t.className[i])});
    return rows;
}

// Keywords in rising id order. The result is empty when no flag is set, which printEvents shows as
// "-" and tableJson as an empty array.
std::vector<std::string> eventLogs(const EvtCusEntry &e) {
    std::vector<std::string> logs;
    for (std::size_t id = 1; id < EVTCUS_NUM_LOG_LOCATIONS; ++id)
        if (e.logFlag[id])
            logs.emplace_back(logLocationKeyword(id));
    return logs;
}

// Limits the stored count to the size of the array. printEvents and tableJson both loop up to this
// value, so the text and the JSON list the same events and neither reads past the last entry.
std::size_t eventCount(const EvtCusTable &t) { return t.numEvt < EVTCUS_MAX_EVENTS ? t.numEvt : EVTCUS_MAX_EVENTS; }

// ---- text ------------------------------------------------------------------------------

// A column of a table: the text, then spaces to width, or one space when it is wider.
struct Padded {
    // Only a view, so the text must live until the value is printed. A temporary such as
    // numberWithHex(e.code) lasts to the end of its output statement; a Padded kept in a variable
    // beyond that would point to freed text.
    std::string_view text;
    std::size_t width;
};

std::ostream &operator<<(std::ostream &out, const Padded &p) {
    constexpr std::string_view kSpaces = "                                ";
    // "code" at width 11 gets 7 spaces, and a text of 11 or more gets one. substr stops at the end
    // of kSpaces, so a column wider than that string would come out short; the widest one in use
    // is 28. Sizes are in bytes, not in visible characters.
    out << p.text << kSpaces.substr(0, p.text.size() < p.width ? p.width - p.text.size() : 1);
    return out;
}

Padded padded(std::string_view s, std::size_t width) { return {s, width}; }

std::string numberWithHex(std::uint32_t v) { return concat({std::to_string(v), " (", hex(v), ")"}); }

// Shared by the three vocabularies. The title is printed even without rows, so that the reader can
// tell "none customized" from a list left out.
void printRows(const char *title, const std::vector<Row> &rows, std::ostream &out) {
    out << "  " << title << ":";
    if (rows.empty()) {
        out << " none customized\n";
        return;
    }
    out << '\n';
    for (const Row &row : rows)
        out << "    " << padded(concat({row.keyword, " (", std::to_string(row.number), ")"}), 28) << inert(row.text) << '\n';
}

void printEvents(const EvtCusTable &t, std::ostream &out) {
    const std::size_t count = eventCount(t);
    out << "  events: " << count << '\n';
    if (count == 0)
        return;
    // The header and the rows below repeat the same widths and must be changed together. An event
    // ID of 4294967295 (0xFFFFFFFF) takes 23 characters in its column of 22, so it is followed by
    // one space and the rest of that row moves right.
    out << "    " << padded("class", 22) << padded("code", 11) << padded("event ID", 22) << padded("severity", 10)
        << padded("log", 26) << "name\n";
    for (std::size_t i = 0; i < count; ++i) {
        const EvtCusEntry &e = t.evt[i];
        std::string logs;
        for (const std::string &l : eventLogs(e)) {
            // The comma goes before every keyword but the first, so there is none at the end.
            if (!logs.empty())
                logs += ',';
            logs += l;
        }
        out << "    " << padded(qvparse::getEvtClassName(e.classId), 22) << padded(numberWithHex(e.code), 11)
            << padded(numberWithHex(e.evtId), 22) << padded(getEvtInternalStrSeverity(e.severity), 10)
            << padded(logs.empty() ? "-" : logs, 26) << inert(latin1ToUtf8(e.name)) << '\n';
    }
}

void printTable(const EvtCusTable &t, std::ostream &out) {
    // strnlen stops at the end of the field, so a language that fills it without a terminator is
    // not read beyond it.
    out << "  language: " << inert(std::string_view(t.language, strnlen(t.language, sizeof t.language))) << '\n';
    printRows("severities", severityRows(t), out);
    printRows("log locations", logLocationRows(t), out);
    printRows("classes", classRows(t), out);
    printEvents(t, out);
}


// The one place where Echo decides how a document's own text is written: through inert, or as an
// unchanged copy. The problem and errMsg printers below pass such texts through here.
std::string echoed(std::string_view text, Echo echo) { return echo == Echo::Inert ? inert(text) : std::string(text); }

// Gives one line, and a second for the deciding problem. Both start with the same place, so a tool
// that reads lines by their place ties the note to its problem. A problem whose status is
// EVTCUS_OK gets no status in brackets.
void printProblem(const Problem &p, std::ostream &out, Echo echo) {
    const std::string at = echoed(where(p), echo);
    out << at << (p.level == Level::Warning ? ": warning: " : ": error: ") << echoed(p.message, echo);
    if (p.status != EVTCUS_OK)
        out << " [" << statusName(p.status) << ']';
    out << '\n';
    if (p.deciding)
        out << at << ": note: this is what the agent's status " << statusName(p.status) << " reports\n";
}

void printErrMsg(const std::string &errMsg, const std::string &file, std::ostream &out, Echo echo) {
    if (errMsg.empty())
        return;
    out << echoed(file, echo) << ": the agent's errMsg:\n";
    // Converted as a whole before it is split, so that the lines cut out below are already UTF-8.
    const std::string text = diagnosticsToUtf8(errMsg);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        // Each line is echoed without its line break, and the break is written here, so the
        // indentation does not depend on what echoed does to control characters.
        out << "  " << echoed(std::string_view(text).substr(start, stop - start), echo) << '\n';
        // Without a further break, stop is the text's size and start passes it, ending the loop. A
        // break at the very end therefore adds no empty line, while one in the middle, as in
        // "a\n\nb", is kept.
        start = stop + 1;
    }
}

// ---- JSON ------------------------------------------------------------------------------

json statusJson(std::uint32_t status) {
    // For an unlisted status name and meaning are null and are replaced below; value and hex keep
    // the number, so it can still be identified.
    const StatusInfo info = statusInfo(status);
    return {{"name", info.name ? info.name : "unknown status"},
            {"value", status},
            {"hex", hex(status)},
            {"meaning", info.meaning ? info.meaning : "not a status of this library"}};
}

const char *slotKindName(qvparse::SlotKind kind) {
    switch (kind) {
    case qvparse::SlotKind::Severity:
        return "severity";
    case qvparse::SlotKind::LogLocation:
        return "logLocation";
    case qvparse::SlotKind::Class:
        return "class";
    // Shares the return after the switch, which also covers a value outside the enumerators.
    case qvparse::SlotKind::Event:
        break;
    }
    return "event";
}

json placeJson(const Place &p) { return {{"line", p.line}, {"column", p.column}}; }

// The members listed first are always present. The ones added afterwards appear only when they are
// set, so a reader of the JSON must test for each of those keys.
json problemJson(const Problem &p) {
    // Status is null, not a name, for a problem without a status of its own. Both branches are
    // wrapped in json because a conditional needs one common type, which nullptr and a text do not
    // offer.
    json j = {{"file", p.file},
              {"line", p.line},
              {"column", p.column},
              {"severity", p.level == Level::Warning ? "warning" : "error"},
              {"status", p.status == EVTCUS_OK ? json(nullptr) : json(statusName(p.status))},
              {"message", p.message},
              {"element", p.element},
              {"deciding", p.deciding}};
    if (p.slot)
        j["slot"] = {{"kind", slotKindName(p.slot->kind)}, {"index", p.slot->index}};
    if (!p.kind.empty())
        j["kind"] = p.kind;
    // A line of 0 means that no end is known; real lines count from 1. The same idea serves limit
    // below, where 0 means that there is none.
    if (p.end.line > 0)
        j["end"] = placeJson(p.end);
    if (!p.attribute.empty())
        j["attribute"] = p.attribute;
    if (!p.value.empty())
        j["value"] = p.value;
    if (p.limit > 0)
        j["limit"] = p.limit;
    if (!p.related.empty()) {
        json related = json::array();
        for (const Related &r : p.related)
            related.push_back({{"line", r.place.line}, {"column", r.place.column}, {"message", r.message}});
        j["related"] = related;
    }
    if (!p.fixes.empty()) {
        json fixes = json::array();
        for (const Fix &f : p.fixes) {
            // Made afresh for each fix and written even when empty, so "edits" is always an array
            // beside the fix's own from, to and replacement.
            json edits = json::array();
            for (const FixEdit &e : f.edits)
                edits.push_back({{"from", placeJson(e.from)}, {"to", placeJson(e.to)}, {"replacement", e.replacement}});
            fixes.push_back({{"title", f.title}, {"from", placeJson(f.from)}, {"to", placeJson(f.to)},
                             {"replacement", f.replacement}, {"edits", edits}});
        }
        j["fixes"] = fixes;
    }
    return j;
}

// With numberField "id", a row of number 3 becomes an object with keyword, id 3 and text. With
// "number", as for severities, only the middle key changes.
json rowsJson(const std::vector<Row> &rows, const char *numberField) {
    json list = json::array();
    for (const Row &r : rows)
        list.push_back({{"keyword", r.keyword}, {numberField, r.number}, {"text", r.text}});
    return list;
}

json tableJson(const EvtCusTable &t) {
    json events = json::array();
    // Uses the same limit and the same helpers as printTable, but also gives each event's
    // description, cause and action, which the text table leaves out.
    for (std::size_t i = 0; i < eventCount(t); ++i) {
        const EvtCusEntry &e = t.evt[i];
        events.push_back({{"class", qvparse::getEvtClassName(e.classId)},
                          {"classId", e.classId},
                          {"code", e.code},
                          {"eventId", e.evtId},
                          {"severity", getEvtInternalStrSeverity(e.severity)},
                          {"logLocations", eventLogs(e)},
                          {"name", latin1ToUtf8(e.name)},
                          {"description", latin1ToUtf8(e.description)},
                          {"cause", latin1ToUtf8(e.cause)},
                          {"action", latin1ToUtf8(e.action)}});
    }
    // The language is stored as the document had it, UTF-8 already.
    return {{"language", std::string(t.language, strnlen(t.language, sizeof t.language))},
            {"severities", rowsJson(severityRows(t), "number")},
            {"logLocations", rowsJson(logLocationRows(t), "id")},
            {"classes", rowsJson(classRows(t), "id")},
            {"events", events}};
}

json documentJson(const DocumentOutcome &outcome) {
    if (outcome.unreadable) {
        // The reason is put into a Problem so that problemJson gives it the usual shape, and a
        // reader finds it in "problems" like any other. Such a document has no status, errMsg or
        // schema members.
        Problem p;
        p.file = outcome.unreadable->file;
        p.message = outcome.unreadable->reason;
        return {{"file", p.file}, {"verdict", "unreadable"}, {"problems", json::array({problemJson(p)})}};
    }
    // Read without a test: an outcome that is not unreadable must hold a result. The other users
    // of an outcome in this program's reports rely on the same rule.
    const CheckResult &r = *outcome.result;
    json problems = json::array();
    for (const Problem &p : r.problems)
        problems.push_back(problemJson(p));
    json doc = {{"file", r.file},
                {"verdict", r.status == EVTCUS_OK ? "accepted" : "refused"},
                {"status", statusJson(r.status)},
                {"errMsg", diagnosticsToUtf8(r.errMsg)},
                {"schema", {{"path", r.schema.path}, {"source", sourceName(r.schema.source)}, {"why", r.schema.why}}},
                {"problems", problems}};
    // A refused document gets neither member. For an accepted one r.table must be set, as it is
    // followed here without a test.
    if (r.status == EVTCUS_OK) {
        doc["table"] = tableJson(*r.table);
        doc["customizes"] = {{"severities", r.customized.severities},
                             {"logLocations", r.customized.logLocations},
                             {"classes", r.customized.classes},
                             {"events", r.customized.events}};
    }
    return doc;
}

} // namespace

// Only 1 takes the singular: counted(1, "class", "classes") gives "1 class", and 0 gives "0
// classes".
std::string counted(std::size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the agent takes from an accepted document: the texts and events its table holds.
std::string customizes(const Customized &c) {
    return "the agent will use " + counted(c.severities, "severity", "severities") + ", " +
           counted(c.logLocations, "log location", "log locations") + ", " + counted(c.classes, "class", "classes") +
           " and " + counted(c.events, "event", "events") + " as this document customizes them";
}

// One line without a line break or the file's name, since TextReport puts the name before it and
// the JUnit report uses it as a failure's message. For an unlisted status the text after the last
// colon is empty.
std::string verdict(const CheckResult &r) {
    const StatusInfo info = statusInfo(r.status);
    return concat({r.status == EVTCUS_OK ? "accepted" : "refused", " by the agent: ", statusName(r.status), " (",
                   hex(r.status), "): ", info.meaning ? info.meaning : ""});
}

// The problems keep the order they have in the result, and errMsg follows them. When there are no
// problems and errMsg is empty, nothing is written.
void printProblems(const CheckResult &r, std::ostream &out, Echo echo) {
    for (const Problem &p : r.problems)
        printProblem(p, out, echo);
    printErrMsg(r.errMsg, r.file, out, echo);
}

// Must be called once per document. Each call raises exactly one of accepted, refused and
// unreadable, so together they add up to checked.
void Summary::count(const DocumentOutcome &outcome) {
    ++checked;
    if (outcome.unreadable) {
        ++unreadable;
        // An unreadable document counts as one problem, matching the single entry documentJson
        // writes for it.
        ++problems;
        return;
    }
    // The conditional yields the counter itself, not a copy, so the increment reaches the chosen
    // member. An accepted document with two warnings adds 1 to accepted and, below, 2 to problems.
    ++(outcome.result->status == EVTCUS_OK ? accepted : refused);
    problems += outcome.result->problems.size();
}

namespace {

// Writes each document as it arrives and keeps only the counts, so the memory it needs does not
// grow with the number of documents.
class TextReport : public Report {
  public:
    TextReport(std::ostream &out, bool showTables) : out_(out), showTables_(showTables) {}
    void add(const DocumentOutcome &outcome) override {
        summary_.count(outcome);
        print(outcome);
    }
    void finish() override {
        const Summary &s = summary_;
        // Three documents, one of each outcome, with four problems end as "evtcus: 3 documents
        // checked: 1 accepted, 1 refused, 1 unreadable; 4 problems". The parts on folders and
        // unreadable documents are left out when their count is 0.
        out_ << "evtcus: " << s.checked << (s.checked == 1 ? " document" : " documents") << " checked";
        if (s.folders)
            out_ << " (" << s.found << " found in " << s.folders << (s.folders == 1 ? " folder" : " folders") << ')';
        out_ << ": " << s.accepted << " accepted, " << s.refused << " refused";
        if (s.unreadable)
            out_ << ", " << s.unreadable << " unreadable";
        out_ << "; " << s.problems << (s.problems == 1 ? " problem" : " problems") << '\n';
    }

  private:
    void print(const DocumentOutcome &outcome) {
        if (outcome.unreadable) {
            out_ << inert(outcome.unreadable->file) << ": error: " << inert(outcome.unreadable->reason) << '\n';
            return;
        }
        const CheckResult &r = *outcome.result;
        // Made once, because the verdict, schema and customization lines all begin with it.
        // printProblems takes the raw result instead and is told to do the same by Echo::Inert.
        const std::string file = inert(r.file);
        out_ << file << ": " << verdict(r) << '\n';
        out_ << file << ": schema " << inert(r.schema.path) << " (" << inert(r.schema.why) << ")\n";
        if (r.status == EVTCUS_OK)
            out_ << file << ": " << customizes(r.customized) << '\n';
        printProblems(r, out_, Echo::Inert);
        if (r.status == EVTCUS_OK && showTables_)
            printTable(*r.table, out_);
    }

    // Held by reference, so the stream must outlive the report.
    std::ostream &out_;
    bool showTables_;
};

// Nothing is written before finish, because the documents and their summary form one JSON value.
// Without that call there is no output at all.
class JsonReport : public Report {
  public:
    explicit JsonReport(std::ostream &out) : out_(out) {}
    void add(const DocumentOutcome &outcome) override {
        summary_.count(outcome);
        // Converted at once, so that documents_ owns its texts and finish does not need the
        // outcome again.
        documents_.push_back(documentJson(outcome));
    }
    void finish() override {
        const Summary &s = summary_;
        json all = {{"documents", documents_},
                    {"summary",
                     {{"checked", s.checked},
                      {"accepted", s.accepted},
                      {"refused", s.refused},
                      {"unreadable", s.unreadable},
                      {"problems", s.problems}}}};
        // Added after the other members, and ordered_json keeps that order, so folders and found
        // come last in the summary. Both are absent when no folder was searched.
        if (s.folders) {
            all["summary"]["folders"] = s.folders;
            all["summary"]["found"] = s.found;
        }
        // A text cut inside a character by its field must not stop the output.
        out_ << all.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
    }

  private:
    std::ostream &out_;
    // Must start as an array: with no documents the output then holds an empty list rather than
    // null.
    json documents_ = json::array();
};

} // namespace

std::unique_ptr<Report> textReport(std::ostream &out, bool showTables) {
    return std::make_unique<TextReport>(out, showTables);
}
std::unique_ptr<Report> jsonReport(std::ostream &out) { return std::make_unique<JsonReport>(out); }

} // namespace evtcus
