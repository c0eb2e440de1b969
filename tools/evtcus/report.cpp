// Builds the checker's model of a load and prints it as JSON or as text.
// Only reads the table; every text in the model is UTF-8.
#include "report.h"

#include <cstdio>
#include <cstring>
#include <iomanip>
#include <string>

#include "text.h"
#include "vocab/tables.h"
#include "vocab/vocab.h"

namespace evtcus {

using json = nlohmann::ordered_json;

namespace {

// Turns one entry of EVTCUS_STATUS_MAP into a table row, with #name giving the status's own
// spelling as its text. The rows of kStatuses thus come straight from that map, and a status added
// there needs no edit here.
#define EVTCUS_STATUS_INFO_ROW(name, value, meaning) StatusInfo{#name, value, meaning},
constexpr StatusInfo kStatuses[] = {EVTCUS_STATUS_MAP(EVTCUS_STATUS_INFO_ROW)};
#undef EVTCUS_STATUS_INFO_ROW

// Upper-case digits without leading zeros: 0 gives "0x0" and 255 gives "0xFF". The longest result,
// "0xFFFFFFFF", takes 10 characters and a terminator, so it fits the 16 bytes.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

json statusJson(std::uint32_t status) {
    // statusInfo leaves name and meaning null for a status it does not list. Both are replaced by
    // texts below, since a JSON string cannot be built from a null pointer, while value and hex
    // still show the number itself.
    const StatusInfo info = statusInfo(status);
    return {{"name", info.name ? info.name : "unknown status"},
            {"value", status},
            {"hex", hex(status)},
            {"meaning", info.meaning ? info.meaning : "not a status of this library"}};
}

const char *schemaSourceName(SchemaSource source) {
    switch (source) {
    case SchemaSource::Option:
        return "option";
    case SchemaSource::Setting:
        return "setting";
    // Leaves the switch so that the return below serves both Fallback and any value outside the
    // enumerators.
    case SchemaSource::Fallback:
        break;
    }
    return "fallback";
}

// Searches by the id stored in each row, not by position, so the order of the table does not
// matter. An id without a row gives "none".
const char *logLocationKeyword(std::size_t id) {
    for (const auto &row : qvparse::evtLogLocationTable)
        if (row.id == id)
            return row.name;
    return "none";
}

// Customized texts beside their keywords; empty slots were not customized.
json severitiesJson(const EvtCusTable &t) {
    // Starts as an explicit array, because a default json value is null and a table without
    // customized texts would then print null instead of [].
    json rows = json::array();
    for (std::uint8_t i = 0; i < EVTCUS_NUM_SEVERITIES; ++i)
        if (t.severityName[i][0])
            rows.push_back(
                {{"keyword", getEvtInternalStrSeverity(i)}, {"number", i}, {"text", latin1ToUtf8(t.severityName[i])}});
    return rows;
}

json logLocationsJson(const EvtCusTable &t) {
    json rows = json::array();
    // Slot 0 is passed over, as it is for the flags in eventJson, so both report the same range of
    // ids.
    for (std::size_t i = 1; i < EVTCUS_NUM_LOG_LOCATIONS; ++i)
        if (t.logLocationName[i][0])
            rows.push_back(
                {{"keyword", logLocationKeyword(i)}, {"id", i}, {"text", latin1ToUtf8(t.logLocationName[i])}});
    return rows;
}

json classesJson(const EvtCusTable &t) {
    json rows = json::array();
    for (std::uint16_t i = 0; i < EVTCUS_NUM_CLASSES; ++i)
        if (t.className[i][0])
            rows.push_back(
                {{"keyword", qvparse::getEvtClassName(i)}, {"id", i}, {"text", latin1ToUtf8(t.className[i])}});
    return rows;
}

// The flags are indexed by log location id: with logFlag[1] and logFlag[3] set, logLocations holds
// the keywords of ids 1 and 3 in that order. An event with no flag set gets an empty array.
json eventJson(const EvtCusEntry &e) {
    json logs = json::array();
    for (std::size_t id = 1; id < EVTCUS_NUM_LOG_LOCATIONS; ++id)
        if (e.logFlag[id])
            logs.push_back(logLocationKeyword(id));
    return {{"class", qvparse::getEvtClassName(e.classId)},
            {"classId", e.classId},
            {"code", e.code},
            {"eventId", e.evtId},
            {"severity", getEvtInternalStrSeverity(e.severity)},
            {"logLocations", logs},
            {"name", latin1ToUtf8(e.name)},
            {"description", latin1ToUtf8(e.description)},
            {"cause", latin1ToUtf8(e.cause)},
            {"action", latin1ToUtf8(e.action)}};
}

json tableJson(const EvtCusTable &t) {
    json events = json::array();
    // Both limits are needed: numEvt ends the used entries, and EVTCUS_MAX_EVENTS keeps a larger
    // count from reading past the array.
    for (std::size_t i = 0; i < t.numEvt && i < EVTCUS_MAX_EVENTS; ++i)
        events.push_back(eventJson(t.evt[i]));
    // The language is stored as the document had it, UTF-8 already.
    return {{"language", std::string(t.language, strnlen(t.language, sizeof t.language))},
            {"severities", severitiesJson(t)},
            {"logLocations", logLocationsJson(t)},
            {"classes", classesJson(t)},
            {"events", events}};
}

// ---- text ------------------------------------------------------------------------------

std::string str(const json &j) { return j.is_string() ? j.get<std::string>() : j.dump(); }

// At least one space always follows, so columns never run together: "code" at width 11 gets 7
// spaces, a text of 11 or more gets one. The width counts bytes, so a UTF-8 character of two bytes
// uses up two places.
std::string padded(const std::string &s, std::size_t width) {
    return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// 255 becomes "255 (0xFF)". The JSON value must be a number, or get throws.
std::string numberWithHex(const json &j) {
    const auto v = j.get<std::uint32_t>();
    return std::to_string(v) + " (" + hex(v) + ")";
}

void printIndented(const std::string &text, std::ostream &out) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        out << "  " << text.substr(start, stop - start) << '\n';
        // Steps over the line break. Without one, stop is the text's size and start passes it,
        // which ends the loop. "a\nb\n" gives two lines, as the final break opens no third one.
        start = stop + 1;
    }
}

// idField names the member that holds the row's number: "number" for severities, "id" for log
// locations and classes. It must match what the functions above wrote, because operator[] on a
// const json does not allow for a missing key.
void printVocabulary(const char *title, const json &rows, const char *idField, std::ostream &out) {
    out << title << ":";
    if (rows.empty()) {
        out << " none customized\n";
        return;
    }
    out << '\n';
    for (const json &row : rows)
        out << "  " << padded(str(row["keyword"]) + " (" + str(row[idField]) + ")", 28) << str(row["text"]) << '\n';
}

void printEvents(const json &events, std::ostream &out) {
    out << "events: " << events.size() << '\n';
    if (events.empty())
        return;
    // These widths must stay equal to those of the rows below. A longer value only pushes its own
    // row to the right: "4096 (0x1000)" has 13 characters in a column of 11.
    out << "  " << padded("class", 22) << padded("code", 11) << padded("event ID", 22) << padded("severity", 10)
        << padded("log", 26) << "name\n";
    for (const json &e : events) {
        std::string logs;
        for (const json &l : e["logLocations"])
            logs += (logs.empty() ? "" : ",") + str(l);
        out << "  " << padded(str(e["class"]), 22) << padded(numberWithHex(e["code"]), 11)
            << padded(numberWithHex(e["eventId"]), 22) << padded(str(e["severity"]), 10)
            << padded(logs.empty() ? "-" : logs, 26) << str(e["name"]) << '\n';
    }
}

} // namespace

StatusInfo statusInfo(std::uint32_t status) {
    for (const StatusInfo &info : kStatuses)
        if (info.value == status)
            return info;
    // Null name and meaning mark an unlisted status, so callers must test both before using them
    // as text.
    return {nullptr, status, nullptr};
}

// Everything printText shows comes from this model, so a key renamed here must be renamed there
// too.
json toJson(const CheckResult &r) {
    json elements = json::array();
    for (const ElementNote &n : r.elements)
        elements.push_back({{"line", n.line},
                            {"element", n.element},
                            {"context", n.context},
                            {"status", statusJson(n.status)["name"]},
                            {"warning", n.status == EVTCUS_OK}});
    json model = {
        {"document", r.document},
        {"schema",
         {{"path", r.schemaPath}, {"source", schemaSourceName(r.schemaSource)}, {"readable", r.schemaReadable}}},
        {"status", statusJson(r.status)},
        {"accepted", r.status == EVTCUS_OK},
        {"diagnostics", r.diagnostics},
        {"elements", elements}};
    // r.table is followed only for EVTCUS_OK, and must be set then. The missing "table" key is how
    // printText knows that there is nothing more to print.
    if (r.status == EVTCUS_OK)
        model["table"] = tableJson(*r.table);
    return model;
}

void printJson(const json &model, std::ostream &out) {
    // A text cut inside a character by its field must not stop the output.
    out << model.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

void printText(const json &m, std::ostream &out) {
    out << "document: " << str(m["document"]) << '\n';
    const json &schema = m["schema"];
    // Compared below with the words schemaSourceName returns. Any word other than "option" and
    // "setting" gets the text for the fallback.
    const std::string source = str(schema["source"]);
    out << "schema:   " << str(schema["path"])
        << (source == "option"    ? " (--schema)"
            : source == "setting" ? " (from the machine setting)"
                                  : " (no machine setting: looked up in the current directory)")
        << '\n';
    const json &status = m["status"];
    out << "status:   " << str(status["name"]) << " (" << str(status["hex"]) << "): " << str(status["meaning"]) << '\n';
    // Printed only when the schema is unreadable and the document was refused as well; an accepted
    // document gets no such note.
    if (!schema["readable"].get<bool>() && !m["accepted"].get<bool>())
        out << "note:     the schema file cannot be read\n";
    for (const json &e : m["elements"])
        out << (e["warning"].get<bool>() ? "warning:  line " : "element:  line ") << str(e["line"]) << ": "
            << str(e["context"]) << '\n';
    const std::string diagnostics = str(m["diagnostics"]);
    if (!diagnostics.empty()) {
        out << "diagnostics:\n";
        printIndented(diagnostics, out);
    }
    if (!m.contains("table"))
        return;
    const json &t = m["table"];
    out << '\n' << "language: " << str(t["language"]) << '\n';
    printVocabulary("severities", t["severities"], "number", out);
    printVocabulary("log locations", t["logLocations"], "id", out);
    printVocabulary("classes", t["classes"], "id", out);
    printEvents(t["events"], out);
}

} // namespace evtcus
