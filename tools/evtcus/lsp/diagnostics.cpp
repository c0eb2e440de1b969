// Builds diagnostics from problems. Every field comes from the problem; a range without an
// end in the problem is one character wide, so that every editor can show it.
#include "lsp/diagnostics.h"

#include <cstdio>

#include "reports/report.h"

namespace evtcus::lsp {

namespace {

// These are the protocol's DiagnosticSeverity numbers and go to the editor as they are.
constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;
constexpr const char kSource[] = "evtcus";

std::string statusCode(std::uint32_t status) {
    const StatusInfo info = statusInfo(status);
    if (info.name)
        return info.name;
    // The longest text is "0x", eight digits and the closing zero, 11 bytes. A nameless status of
    // 31 becomes "0x1F".
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(status));
    return text;
}

bool known(Place place) { return place.line > 0; }

json placeRange(Place from, Place to, const LineIndex &lines) {
    if (!known(from))
        return rangeJson({0, 0}, lines.lineEnd(0));
    const Position start = lines.positionOf(from);
    const Position end = known(to) ? lines.positionOf(to) : lines.afterCharacter(from);
    // An end that lies before the start is replaced by the start: from 4:10 to 4:7 becomes the
    // empty range 4:10 to 4:10.
    return rangeJson(start, end.line > start.line || (end.line == start.line && end.character >= start.character)
                                ? end
                                : start);
}

// What a presentation may want beyond the message; only the fields the problem has.
json problemData(const Problem &p) {
    // "deciding" is sent with each problem; the other keys appear only when set, so a reader has
    // to allow for their absence. A limit of 0 counts as no limit.
    json data = {{"deciding", p.deciding}};
    if (!p.element.empty())
        data["element"] = p.element;
    if (!p.attribute.empty())
        data["attribute"] = p.attribute;
    if (!p.value.empty())
        data["value"] = p.value;
    if (p.limit != 0)
        data["limit"] = p.limit;
    return data;
}

} // namespace

json rangeJson(Position start, Position end) {
    return {{"start", {{"line", start.line}, {"character", start.character}}},
            {"end", {{"line", end.line}, {"character", end.character}}}};
}

json problemRange(const Problem &problem, const LineIndex &lines) {
    return placeRange({problem.line, problem.column}, problem.end, lines);
}

// codeActions builds the diagnostic again and compares its range and message with those the editor
// sends back. The same problem and text must therefore give the same JSON each time.
json diagnostic(const Problem &p, const LineIndex &lines, const std::string &uri) {
    json d = {{"range", problemRange(p, lines)},
              {"severity", p.level == Level::Error ? kSeverityError : kSeverityWarning},
              {"source", kSource},
              {"message", p.message},
              {"data", problemData(p)}};
    // Status 0 is no refusal, so such a problem carries no code.
    if (p.status != 0)
        d["code"] = statusCode(p.status);
    if (!p.related.empty()) {
        json related = json::array();
        // Related places have no end, so the empty second place makes each range one character
        // wide. They are all reported under the document's own URI.
        for (const Related &r : p.related)
            related.push_back({{"location", {{"uri", uri}, {"range", placeRange(r.place, {}, lines)}}},
                               {"message", r.message}});
        d["relatedInformation"] = related;
    }
    return d;
}

json publishedDiagnostics(const std::string &uri, const Document &document, Encoding encoding) {
    // One index serves the whole list, as each place is converted against the same text.
    const LineIndex lines(document.text, encoding);
    // With no problems this stays an empty array, which makes the editor clear the diagnostics it
    // showed before.
    json list = json::array();
    for (const Problem &p : document.result.problems)
        list.push_back(diagnostic(p, lines, uri));
    return {{"uri", uri}, {"version", document.version}, {"diagnostics", list}};
}

} // namespace evtcus::lsp
