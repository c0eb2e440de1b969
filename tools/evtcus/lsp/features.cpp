// Completion, hover and code actions, all from the library's facts: keyword tables and
// lookups, the number parser, the latest check's table and the problems' fixes.
#include "lsp/features.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "keywords.h"
#include "facts.h"
#include "lsp/cursor.h"
#include "lsp/diagnostics.h"
#include "lsp/rpc.h"
#include "lsp/values.h"
#include "facts.h"
#include "explain/present.h"
#include "explain/text.h"

namespace evtcus::lsp {

namespace {

// The header's map has a column per code and never writes its last one: codes below it.
using qvparse::kFirstRefusedCode;
constexpr int kCompletionValue = 12;   // CompletionItemKind.Value
constexpr int kCompletionElement = 10; // CompletionItemKind.Property
// Hover texts depend on this kind: the backticks from code() and the blank lines between
// paragraphs are Markdown.
constexpr const char kMarkdown[] = "markdown";

// at() throws when a member is missing, so a malformed request ends here and is not read as
// position 0:0.
Position positionParam(const json &params) {
    const json &p = params.at("position");
    return {p.at("line").get<long>(), p.at("character").get<long>()};
}

Position positionJson(const json &p) { return {p.at("line").get<long>(), p.at("character").get<long>()}; }

std::string code(std::string_view s) { return concat({"`", s, "`"}); }

// at.value is a view into the document's text, so a Located must not be kept beyond that text.
struct Located {
    AtCursor at;
    ValueMeaning meaning;
};

// Gives nullopt in two cases: the cursor is in no value, or meaningOf knows no meaning for the
// value it is in.
std::optional<Located> valueAtRequest(const Session &session, const Document &document, const json &params) {
    const LineIndex lines(document.text, session.encoding);
    // The editor's position counts in the session's encoding, while valueAt wants a byte offset,
    // so the index has to convert it first.
    const std::optional<AtCursor> at = valueAt(document.text, lines.offsetOf(positionParam(params)));
    if (!at)
        return std::nullopt;
    const std::optional<ValueMeaning> meaning = meaningOf(*at);
    if (!meaning)
        return std::nullopt;
    return Located{*at, *meaning};
}

// ---- completion ----------------------------------------------------------------------------

json keywordItems(Vocabulary vocabulary, const json &range) {
    json items = json::array();
    const KeywordList list = keywordList(vocabulary);
    // Editors sort by sortText as a string, so one-digit numbers get a leading zero: 3 gives "03"
    // and stays before "12". This keeps numeric order for numbers below 100. The edit replaces the
    // whole value, so nothing of the old keyword is left behind.
    for (const qvparse::EvtNameId &row : byNumber(list))
        items.push_back({{"label", row.name},
                         {"kind", kCompletionValue},
                         {"detail", concat({list.numberIs, " ", std::to_string(row.id)})},
                         {"documentation", meaning(list, row)},
                         {"sortText", concat({row.id < 10 ? "0" : "", std::to_string(row.id)})},
                         {"filterText", row.name},
                         {"textEdit", {{"range", range}, {"newText", row.name}}}});
    return items;
}

// The elements the schema in use allows inside the innermost open element, asked of the
// schema with a document of the open elements alone.
json elementItems(const Session &session, const AtCursor &at, const json &range) {
    json items = json::array();
    // With no open element around the cursor the root's own name is being typed, and there is no
    // parent to ask the schema about.
    if (at.ancestors.empty())
        return items;
    // The document owns the nodes added below, so each early return frees them with it.
    const qvparse::OwnedDoc doc(xmlNewDoc(BAD_CAST "1.0"));
    if (!doc)
        return items;
    xmlNodePtr node = xmlNewDocNode(doc.get(), nullptr, BAD_CAST at.ancestors.front().c_str(), nullptr);
    xmlDocSetRootElement(doc.get(), node);
    // Each name becomes the child of the one before, and node ends at the innermost element.
    // Ancestors a and b give a tree of b inside a, with node at b.
    for (std::size_t i = 1; node && i < at.ancestors.size(); ++i)
        node = xmlNewChild(node, nullptr, BAD_CAST at.ancestors[i].c_str(), nullptr);
    // node is null when libxml2 could not create one of the elements; the loop stops at the first
    // such failure.
    if (!node)
        return items;
    // names stays in scope until the items are built, because allowed is a pointer obtained from
    // it. The schema is the one the session checks with, so a custom schema changes the
    // suggestions too.
    const qvparse::SchemaNames names(session.schema.path);
    const qvparse::SchemaNames::Allowed *allowed = names.inside(node);
    if (!allowed)
        return items;
    for (const std::string &child : allowed->children)
        items.push_back({{"label", child},
                         {"kind", kCompletionElement},
                         {"detail", concat({"allowed in <", at.ancestors.back(), ">"})},
                         {"textEdit", {{"range", range}, {"newText", child}}}});
    return items;
}

// ---- hover -------------------------------------------------------------------------------

std::string numberHover(const std::string &value, std::string_view what) {
    std::uint32_t number = 0;
    // Using the library's own parser makes the hover accept the same notations as the parser does.
    // A value such as 0x1F is shown as 31 decimal along with its hexadecimal form.
    if (qvparse::parseNumStr(value.c_str(), &number) != EVTCUS_OK)
        return concat({what, " ", code(value), " is not a number the agent reads"});
    return concat({what, " ", code(value), ": ", std::to_string(number), " decimal, ", hex(number), " hexadecimal"});
}

std::string codeHover(const std::string &value) {
    // The range is stated for any value, including one that did not parse or lies outside it; no
    // comparison is made here. The highest code named is one below kFirstRefusedCode.
    return concat({numberHover(value, "code"), "\n\ncodes are 0 to ", std::to_string(kFirstRefusedCode - 1), " (",
                   hex(kFirstRefusedCode - 1), "), decimal or 0x hexadecimal, within the event's class"});
}

std::string customization(const Document &document, Vocabulary vocabulary, std::uint16_t number) {
    // The table is absent when no check could be made, so this test must come before it is
    // dereferenced below.
    if (!document.result.table)
        return "not known: the document could not be checked";
    const std::string text = customizedText(*document.result.table, vocabulary, number);
    if (!text.empty())
        return concat({"this document customizes it: \"", text, "\""});
    // After a refusal the table holds only what was loaded up to then, so a missing text does not
    // prove that the document lacks one. The status must be tested before the plain "does not
    // customize" answer.
    if (document.result.status != EVTCUS_OK)
        return "not customized in what the agent loaded before it refused the document";
    return "this document does not customize it: the agent shows its built-in text";
}

const char *noun(Vocabulary vocabulary) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a vocabulary is added. The last return also serves LogLocation.
    switch (vocabulary) {
    case Vocabulary::Class:
        return "class";
    case Vocabulary::Severity:
        return "severity";
    case Vocabulary::LogLocation:
        break;
    }
    return "log location";
}

std::string keywordHover(const Document &document, Vocabulary vocabulary, const std::string &value) {
    const KeywordList list = keywordList(vocabulary);
    // The library's lookup decides whether the value is a keyword; the rows below only add the
    // meaning.
    const std::optional<std::uint16_t> number = keywordNumber(vocabulary, value.c_str());
    if (!number)
        return concat({code(value), " is not a ", noun(vocabulary), " keyword (evtcus keywords lists them all)"});
    // Both number and spelling must match, so that the meaning shown belongs to the very keyword
    // written in the document.
    for (const qvparse::EvtNameId &row : byNumber(list))
        if (row.id == *number && value == row.name)
            return concat({code(value), ": ", list.numberIs, " ", std::to_string(*number), " - ", meaning(list, row),
                           "\n\n", customization(document, vocabulary, *number)});
    // Reached when the lookup accepts a value that no row spells in the same way: the number is
    // still shown, without a meaning.
    return concat({code(value), ": ", list.numberIs, " ", std::to_string(*number), "\n\n",
                   customization(document, vocabulary, *number)});
}

// ---- code actions --------------------------------------------------------------------------

bool overlaps(const json &range, Position from, Position to) {
    const Position start = positionJson(range.at("start")), end = positionJson(range.at("end"));
    const auto before = [](Position a, Position b) { return a.line < b.line || (a.line == b.line && a.character < b.character); };
    // Ranges that only touch count as overlapping, so an empty selection at either edge of a
    // problem still gets its fixes. For a problem from 4:10 to 4:15, a cursor at 4:15 matches and
    // one at 4:16 does not.
    return !before(end, from) && !before(to, start);
}

// Editors send the diagnostics of the cursor's line along; those are asked for too.
bool listed(const json &diagnostic, const json &context) {
    // Only range and message are compared, so a client may drop or alter other members such as
    // data. The contains() tests come first because operator[] on a const json object requires the
    // key to exist.
    for (const json &d : context)
        if (d.is_object() && d.contains("range") && d["range"] == diagnostic.at("range") && d.contains("message") &&
            d["message"] == diagnostic.at("message"))
            return true;
    return false;
}

// A fix as an edit of whole lines, from the start of its first line to the start of the
// line after its last, the text around the change written again: such a range is applied
// right by every client, whatever unit it counts columns in.
json wholeLinesEdit(const Fix &fix, std::string_view text, const LineIndex &lines) {
    const Position from = lines.positionOf(fix.from);
    // A fix without an end replaces nothing: its text is inserted at from.
    const Position to = fix.to.line > 0 ? lines.positionOf(fix.to) : from;
    const Position first{from.line, 0};
    const Position after = lines.nextLineStart(to.line);
    // The offsets run begin, changed, rest, end. Taking the larger value for end keeps end - rest
    // from wrapping around, as these are unsigned, should the next line's start fall before rest.
    const std::size_t begin = lines.offsetOf(first), changed = lines.offsetOf(from), rest = lines.offsetOf(to),
                      end = std::max(lines.offsetOf(after), rest);
    // For the line "ab cd" and its line feed, replacing columns 3 to 5 with "x" gives begin 0,
    // changed 3, rest 5 and end 6. The new text is "ab ", "x" and the line feed, and the range
    // covers the whole line.
    std::string newText(text.substr(begin, changed - begin));
    newText += fix.replacement;
    newText += text.substr(rest, end - rest);
    return {{"range", rangeJson(first, after)}, {"newText", newText}};
}

json fixAction(const Fix &fix, const json &diagnostic, const std::string &uri, std::string_view text,
               const LineIndex &lines, bool preferred) {
    json edit = wholeLinesEdit(fix, text, lines);
    // json::array is spelled out for the one-element lists because bare braces leave the library
    // to decide between a list, an object and a copy.
    return {{"title", fix.title},
            {"kind", "quickfix"},
            {"diagnostics", json::array({diagnostic})},
            {"isPreferred", preferred},
            {"edit", {{"changes", {{uri, json::array({edit})}}}}}};
}

} // namespace

// Returns a reference into the session, good only while the document stays in it. A URI that is
// not open raises an RpcError with the invalid-parameters code, so the callers need no check of
// their own.
const Document &requestedDocument(const Session &session, const json &params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto found = session.documents.find(uri);
    if (found == session.documents.end())
        throw RpcError(rpc_error::kInvalidParams, "the document is not open: " + uri);
    return found->second;
}

json completion(const Session &session, const json &params) {
    const Document &document = requestedDocument(session, params);
    const LineIndex lines(document.text, session.encoding);
    const std::optional<AtCursor> at = valueAt(document.text, lines.offsetOf(positionParam(params)));
    if (!at)
        return json::array();
    // The range spans the value on both sides of the cursor, so accepting an item replaces the
    // part after the cursor as well.
    const json range = rangeJson(lines.positionAt(at->begin), lines.positionAt(at->end));
    // An unfinished tag name is not a value, so it is handled before meaningOf is asked.
    if (at->tagName)
        return elementItems(session, *at, range);
    const std::optional<ValueMeaning> value = meaningOf(*at);
    // Codes and event IDs have no fixed list to choose from, so only keywords are completed.
    if (!value || value->kind != ValueKind::Keyword)
        return json::array();
    return keywordItems(value->vocabulary, range);
}

json hover(const Session &session, const json &params) {
    const Document &document = requestedDocument(session, params);
    const std::optional<Located> located = valueAtRequest(session, document, params);
    // A null result is the protocol's way to say that there is nothing to show.
    if (!located)
        return nullptr;
    // The number parser and the keyword lookup take C strings, and a view into the document has no
    // closing zero after the value.
    const std::string value(located->at.value);
    std::string text;
    switch (located->meaning.kind) {
    case ValueKind::Code:
        text = codeHover(value);
        break;
    case ValueKind::EventId:
        text = numberHover(value, "event ID");
        break;
    case ValueKind::Keyword:
        text = keywordHover(document, located->meaning.vocabulary, value);
        break;
    }
    const LineIndex lines(document.text, session.encoding);
    return {{"contents", {{"kind", kMarkdown}, {"value", text}}},
            {"range", rangeJson(lines.positionAt(located->at.begin), lines.positionAt(located->at.end))}};
}

json codeActions(const Session &session, const json &params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const Document &document = requestedDocument(session, params);
    const json &range = params.at("range");
    const Position from = positionJson(range.at("start")), to = positionJson(range.at("end"));
    // The context and its diagnostics may be missing and then count as an empty list, whereas
    // range is required and at() throws without it.
    const json context = params.value("context", json::object()).value("diagnostics", json::array());
    const LineIndex lines(document.text, session.encoding);
    json actions = json::array();
    for (const Problem &p : document.result.problems) {
        if (p.fixes.empty())
            continue;
        // The diagnostic is rebuilt from the stored problem, and this copy, not the editor's, is
        // attached to the action.
        const json d = diagnostic(p, lines, uri);
        if (!overlaps(d.at("range"), from, to) && !listed(d, context))
            continue;
        // The first fix alone is marked as preferred, so the order of a problem's fixes matters:
        // two fixes give one preferred action and one ordinary one.
        for (std::size_t i = 0; i < p.fixes.size(); ++i)
            actions.push_back(fixAction(p.fixes[i], d, uri, document.text, lines, i == 0));
    }
    return actions;
}

} // namespace evtcus::lsp
