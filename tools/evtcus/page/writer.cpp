// Writes the preview page from its model: verdict, facts, problems, events, vocabulary.
// All document texts pass through Html::marked, Html::quoted or an attribute; the page fetches nothing.
#include "page/writer.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>

#include "page/assets.h"
#include "page/escape.h"
#include "page/html.h"
#include "page/sha256.h"
#include "explain/present.h"
#include "explain/text.h"

namespace evtcus::render {

namespace {

// A text this close to its limit is marked when lengths are shown.
constexpr std::size_t kNearLimitPercent = 90;
// Codes are below 255: two hex digits each.
constexpr int kCodeDigits = 2;

// Nothing outside the page may load or run, and of the inline blocks only the page's own
// style and script, named by their hashes: a text that ever got out of its escaping stays inert.
std::string contentPolicy() {
    return concat({"default-src 'none'; style-src ", hashSource(kPageStyle), "; script-src ", hashSource(kPageScript),
                   "; base-uri 'none'; form-action 'none'"});
}

std::string number(std::size_t value) { return std::to_string(value); }

// Event IDs are shown with the hex digits of the largest, in whole bytes, so that they align.
int eventIdDigits(const Page &p) {
    std::uint32_t largest = 0;
    for (const EventRow &e : p.events)
        largest = std::max(largest, e.eventId);
    int digits = 2;
    while (digits < 8 && (largest >> (4 * digits)) != 0)
        digits += 2;
    return digits;
}

std::string problemAnchor(std::size_t index) { return concat({"problem-", number(index + 1)}); }

std::string eventCount(std::size_t n) { return concat({number(n), n == 1 ? " event" : " events"}); }

// ---- the verdict and the facts -------------------------------------------------------------

// The name sits between U+2068 and U+2069 (first-strong and pop isolate), the title bar's
// equivalent of <bdi>.
std::string title(const Page &p) {
    const std::string name = concat({"\u2068", plainMarked(p.documentName), "\u2069"});
    return p.complete ? concat({"Accepted: ", name, " \u2013 event customization preview"})
                      : concat({"Refused (", p.statusName, "): ", name, " \u2013 event customization preview"});
}

void verdict(Html &h, const Page &p) {
    h.open("header", {{"id", "verdict"}, {"class", p.complete ? "verdict accepted" : "verdict refused"}});
    h.markup("<p class=\"tool\">Event customization preview</p>");
    h.open("h1").open("span", {{"class", "word"}});
    h.markup(p.complete ? "<span class=\"icon\" aria-hidden=\"true\">\u2713</span> Accepted"
                        : "<span class=\"icon\" aria-hidden=\"true\">\u2717</span> Refused");
    h.close("span").markup(" ").quoted(p.documentName, {{"class", "name"}}).close("h1");
    h.open("p", {{"class", "status"}}).element("code", p.statusName);
    h.text(concat({" (", hex(p.status), "): ", p.statusMeaning})).close("p");
    if (!p.complete)
        h.element("p",
                  p.stored ? "The agent refuses this document. The tables below show what the table held when the "
                             "load stopped."
                           : "The agent refuses this document. The load stopped before it stored any text or event.",
                  {{"id", "incomplete"}});
    h.close("header");
}

void fact(Html &h, std::string_view term, std::string_view value, Html::Attributes attributes = {}) {
    h.markup("<div>").element("dt", term).open("dd", attributes).quoted(value).close("dd").markup("</div>");
}

void facts(Html &h, const Page &p) {
    h.open("dl", {{"class", "facts"}});
    fact(h, "Document", p.document, {{"id", "document"}});
    fact(h, "Schema", p.schemaReason.empty() ? p.schemaPath : concat({p.schemaPath, " (", p.schemaReason, ")"}));
    fact(h, "Language", p.language.empty() ? "none given" : p.language);
    fact(h, "Events", number(p.events.size()), {{"id", "event-count"}});
    fact(h, "Problems", number(p.problems.size()));
    fact(h, "Rendered", p.renderedAt);
    h.close("dl");
}

// A refused load that stored nothing shows its tables only for a problem they hold a row of.
bool showsTables(const Page &p) {
    return p.complete || p.stored ||
           std::any_of(p.problems.begin(), p.problems.end(), [](const ProblemItem &i) { return !i.target.empty(); });
}

void contents(Html &h, const Page &p) {
    h.open("nav", {{"aria-label", "Contents"}}).markup("<ul class=\"contents\">");
    if (!p.problems.empty())
        h.markup("<li>")
            .element("a", concat({"Problems (", number(p.problems.size()), ")"}), {{"href", "#problems"}})
            .markup("</li>");
    if (!p.diagnostics.empty())
        h.markup("<li><a href=\"#diagnostics\">Diagnostic text</a></li>");
    if (showsTables(p)) {
        h.markup("<li>").element("a", concat({"Events (", number(p.events.size()), ")"}), {{"href", "#events"}});
        h.markup("</li><li><a href=\"#vocabulary\">Vocabulary</a></li>");
    }
    h.markup("</ul>").close("nav");
}

// ---- problems ----------------------------------------------------------------------------

std::string targetLabel(const Page &p, const std::string &target) {
    for (const EventRow &e : p.events)
        if (e.anchor == target)
            return concat({"event ", number(e.index + 1), " (", e.classKeyword, " ", number(e.code), ")"});
    for (const VocabularySection &s : p.vocabulary)
        for (const VocabularyRow &r : s.rows)
            if (r.anchor == target)
                return concat({s.kind, " ", r.keyword});
    return target;
}

// The message, with the value it quotes ("...") isolated on its own: a right-to-left text
// inside the quotes then cannot carry the words around it along.
void message(Html &h, const Problem &problem) {
    h.open("bdi", {{"class", "message"}});
    const std::string quote = concat({"\"", problem.value, "\""});
    const std::size_t at = problem.value.empty() ? std::string::npos : problem.message.find(quote);
    if (at == std::string::npos) {
        h.marked(problem.message);
    } else {
        const std::string_view text = problem.message;
        h.marked(text.substr(0, at + 1));
        h.quoted(problem.value, {{"class", "value"}});
        h.marked(text.substr(at + 1 + problem.value.size()));
    }
    h.close("bdi");
}

// A line's text cut around its caret's character: before it, the character (a space past
// the line's end), after it.
struct CaretSplit {
    std::string_view before, at, after;
};

CaretSplit splitAtCaret(std::string_view text, long caret) {
    std::size_t from = 0;
    for (long seen = 1; from < text.size() && seen < caret; ++seen)
        do
            ++from;
        while (from < text.size() && !startsCharacter(text[from]));
    if (from >= text.size())
        return {text, " ", {}};
    std::size_t to = from + 1;
    while (to < text.size() && !startsCharacter(text[to]))
        ++to;
    return {text.substr(0, from), text.substr(from, to - from), text.substr(to)};
}

void lineText(Html &h, const SourceLine &line, const CaretSplit &split) {
    if (line.cutBefore)
        h.markup("\u2026");
    h.marked(split.before, Layout::Kept);
    if (!split.at.empty())
        h.open("span", {{"class", "col"}}).marked(split.at, Layout::Kept).close("span");
    h.marked(split.after, Layout::Kept);
    if (line.cutAfter)
        h.markup("\u2026");
}

// The lines of the document around the place, numbered, with the place's line marked and
// a caret under its column.
void excerpt(Html &h, const ProblemItem &item) {
    if (item.excerpt.empty())
        return;
    const std::string label = concat({"lines ", number(static_cast<std::size_t>(item.excerpt.front().number)), " to ",
                                      number(static_cast<std::size_t>(item.excerpt.back().number)), " of the document"});
    h.open("pre", {{"class", "excerpt"}, {"aria-label", label}, {"tabindex", "0"}});
    for (const SourceLine &line : item.excerpt) {
        const bool at = line.number == item.problem.line;
        const bool caret = at && line.caret > 0;
        const CaretSplit split = caret ? splitAtCaret(line.text, line.caret) : CaretSplit{line.text, {}, {}};
        h.open("span", {{"class", at ? "line at" : "line"}});
        h.element("span", number(static_cast<std::size_t>(line.number)), {{"class", "ln"}});
        lineText(h, line, split);
        h.close("span").markup("\n");
        if (caret) {
            // The line again, unseen, with the caret on its character: laid out as the line is,
            // right-to-left runs and tabs included, so the caret stands under that character.
            h.open("span", {{"class", "caret"}, {"aria-hidden", "true"}}).markup("<span class=\"ln\"></span>");
            lineText(h, line, split);
            h.close("span").markup("\n");
        }
    }
    h.close("pre");
}

void problemItem(Html &h, const Page &p, std::size_t index) {
    const ProblemItem &item = p.problems[index];
    const bool warning = item.problem.level == Level::Warning;
    std::string classes = warning ? "warning" : "error";
    if (item.problem.deciding)
        classes += " deciding";
    h.open("li", {{"id", problemAnchor(index)}, {"class", classes}});
    h.element("span", warning ? "warning" : "error", {{"class", "level"}}).markup(" ");
    if (item.problem.deciding)
        h.element("span", "this problem decides the verdict", {{"class", "deciding-label"}}).markup(" ");
    h.open("code", {{"class", "place"}}).quoted(item.place).close("code").markup(": ");
    message(h, item.problem);
    // A warning leaves the status as it is: it has none of its own to show.
    if (!warning || item.problem.status != EVTCUS_OK)
        h.markup(" ").element("code", concat({"[", item.statusName, "]"}), {{"class", "status-name"}});
    if (!item.target.empty())
        h.markup(" ").element("a", concat({"see ", targetLabel(p, item.target)}),
                              {{"href", concat({"#", item.target})}, {"class", "see"}});
    for (const std::string &related : item.related)
        h.markup(" ").element("a", concat({"related: ", targetLabel(p, related)}),
                              {{"href", concat({"#", related})}, {"class", "see related"}});
    excerpt(h, item);
    h.close("li");
}

void problems(Html &h, const Page &p) {
    if (!p.problems.empty()) {
        h.open("section", {{"id", "problems"}, {"aria-labelledby", "problems-title"}});
        h.element("h2", concat({"Problems (", number(p.problems.size()), ")"}), {{"id", "problems-title"}});
        h.open("ol", {{"class", "problems"}});
        for (std::size_t i = 0; i < p.problems.size(); ++i)
            problemItem(h, p, i);
        h.close("ol").close("section");
    }
    if (!p.diagnostics.empty()) {
        h.open("section", {{"id", "diagnostics"}, {"aria-labelledby", "diagnostics-title"}});
        h.element("h2", "Diagnostic text (errMsg, as the agent sees it)", {{"id", "diagnostics-title"}});
        h.open("pre", {{"class", "diagnostics"}}).marked(p.diagnostics, Layout::Kept).close("pre");
        h.close("section");
    }
}

// ---- cells shared by the tables ----------------------------------------------------------

// Links from a row back to its problems; text, so they read without colour.
void problemRefs(Html &h, const std::vector<std::size_t> &indexes) {
    for (std::size_t i : indexes)
        h.element("a", concat({"\u26A0 problem ", number(i + 1)}),
                  {{"class", "problem-ref"}, {"href", concat({"#", problemAnchor(i)})}});
}

std::string rowClass(bool customized, bool hasProblem) {
    std::string c = customized ? "customized" : "builtin";
    if (hasProblem)
        c += " has-problem";
    return c;
}

void lengthNote(Html &h, const TextCell &cell) {
    const bool near = cell.bytes * 100 >= cell.limit * kNearLimitPercent;
    h.element("span", concat({number(cell.bytes), " of ", number(cell.limit), " bytes"}),
              {{"class", near ? "len near" : "len"}});
}

// The text the document wrote, the part beyond the limit marked; the table holds none of it.
void refusedText(Html &h, const RefusedText &r) {
    const std::string_view value = r.value;
    h.open("bdi", {{"class", "v refused"}}).marked(value.substr(0, r.fits));
    if (r.fits < value.size())
        h.open("mark", {{"class", "beyond"}}).marked(value.substr(r.fits)).close("mark");
    h.close("bdi");
    const std::size_t beyond = value.size() - r.fits;
    const std::string note =
        r.limit > 0 ? concat({"not stored: ", number(value.size()), " bytes where ", number(r.limit), " fit; the marked ",
                              number(beyond), beyond == 1 ? " byte is" : " bytes are", " beyond the limit (problem ",
                              number(r.problem + 1), ")"})
                    : concat({"not stored (problem ", number(r.problem + 1), ")"});
    h.element("span", note, {{"class", "refused-note"}});
}

// Words this long (a path, a run without spaces) may break anywhere; shorter ones stay whole,
// and their column grows to hold them instead.
constexpr std::size_t kLongWord = 30;

bool hasLongWord(std::string_view text) {
    std::size_t run = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '-' || c == '/')
            run = 0;
        else if (startsCharacter(c) && ++run > kLongWord)
            return true;
    }
    return false;
}

void textCell(Html &h, const TextCell &cell, const std::string &lang) {
    const std::string_view shown = cell.refused ? std::string_view(cell.refused->value) : std::string_view(cell.text);
    h.open("td", {{"class", hasLongWord(shown) ? "text long-words" : "text"}, {"lang", lang}});
    if (cell.refused) {
        refusedText(h, *cell.refused);
    } else if (!cell.text.empty()) {
        // An empty field holds no text of the document: the loader refuses empty ones.
        h.quoted(cell.text, {{"class", "v"}});
        lengthNote(h, cell);
    }
    h.close("td");
}

// ---- events ------------------------------------------------------------------------------

constexpr struct Column {
    std::string_view title;
    bool numeric; // sorts by number
    bool aligned; // shows numbers, right-aligned
} kEventColumns[] = {
    {"#", true, true},         {"Class", false, false}, {"Code", true, true},
    {"Event ID", true, true},  {"Severity", true, false}, {"Log locations", false, false},
    {"Name", false, false},    {"Description", false, false}, {"Cause", false, false},
    {"Action", false, false},
};

// Where the headers are no row of buttons (on a phone), one choice sorts the events.
void sortChoice(Html &h) {
    h.markup("<div class=\"sort-choice\"><label>Sort by <select id=\"sort-column\">");
    for (std::size_t i = 0; i < std::size(kEventColumns); ++i)
        h.open("option", {{"value", number(i)}}).text(i == 0 ? std::string_view("document order") : kEventColumns[i].title)
            .close("option");
    h.markup("</select></label><button type=\"button\" id=\"sort-reverse\" aria-pressed=\"false\">"
             "reverse</button></div>");
}

// Choices for the class and severity filters: what the events use, in first-use order.
void options(Html &h, const Page &p, bool classes) {
    std::set<unsigned> seen;
    h.markup("<option value=\"\">all</option>");
    for (const EventRow &e : p.events) {
        const unsigned key = classes ? e.classId : e.severity;
        if (!seen.insert(key).second)
            continue;
        const std::string &keyword = classes ? e.classKeyword : e.severityKeyword;
        const std::string &text = classes ? e.classText : e.severityText;
        h.open("option", {{"value", number(key)}});
        // An option holds text only: markers as plain text.
        h.text(plainMarked(text.empty() ? keyword : concat({keyword, " \u2013 ", text}))).close("option");
    }
}

void controls(Html &h, const Page &p) {
    // Shown by the script: without it the table still reads, unsorted and unfiltered.
    h.open("div", {{"class", "controls"}, {"id", "event-controls"}, {"role", "search"}, {"hidden", "hidden"}});
    h.markup("<label>Filter <input type=\"search\" id=\"filter\" placeholder=\"any text, keyword or ID\" "
             "autocomplete=\"off\" spellcheck=\"false\"></label>");
    h.markup("<label>Class <select id=\"class-filter\">");
    options(h, p, true);
    h.markup("</select></label><label>Severity <select id=\"severity-filter\">");
    options(h, p, false);
    h.markup("</select></label>");
    h.markup("<label><input type=\"checkbox\" id=\"show-lengths\"> Show text lengths</label>");
    h.markup("<button type=\"button\" id=\"export-csv\">Export shown rows as CSV</button>");
    sortChoice(h);
    h.markup("<output id=\"shown\" aria-live=\"polite\"></output>");
    h.markup("<p class=\"keys\" id=\"row-keys\">In the table, the right arrow key goes from an event's number to "
             "its copy link, the left arrow key back.</p>");
    h.close("div");
}

void eventHead(Html &h) {
    h.markup("<thead><tr>");
    for (const Column &c : kEventColumns) {
        h.open("th", {{"scope", "col"},
                      {"class", c.aligned ? "num" : ""},
                      {"aria-sort", "none"},
                      {"data-type", c.numeric ? "number" : "text"}});
        h.open("button", {{"type", "button"}}).text(c.title);
        h.markup("<span class=\"dir\" aria-hidden=\"true\"></span>").close("button");
        // Printed instead of the button, whose text Chromium leaves out of a repeated header.
        h.element("span", c.title, {{"class", "print-name"}, {"aria-hidden", "true"}}).close("th");
    }
    h.markup("</tr></thead>");
}

void keywordCell(Html &h, const std::string &sortKey, const std::string &keyword, const std::string &text,
                 const std::string &lang) {
    h.open("td", {{"data-sort", sortKey}}).element("code", keyword);
    if (!text.empty())
        h.quoted(text, {{"class", hasLongWord(text) ? "custom long-words" : "custom"}, {"lang", lang}});
    h.close("td");
}

// A number in hex and, under it, in decimal: both are what documents and manuals write.
void numberCell(Html &h, std::uint32_t value, int digits) {
    h.open("td", {{"class", "num"}, {"data-sort", number(value)}});
    h.element("span", hex(value, digits), {{"class", "hex"}}).element("span", number(value), {{"class", "dec"}});
    h.close("td");
}

std::string joined(const std::vector<std::string> &words) {
    std::string s;
    for (const std::string &w : words)
        s.append(s.empty() ? "" : ", ").append(w);
    return s;
}

void eventRow(Html &h, const EventRow &e, const std::string &lang, int idDigits) {
    const std::string position = number(e.index + 1);
    // The hex forms as a document may write them, for the filter: the shown ones are padded.
    const std::string terms = concat({hex(e.code), " ", hex(e.eventId)});
    h.open("tr", {{"id", e.anchor},
                  {"class", e.problems.empty() ? "" : "has-problem"},
                  {"data-class", number(e.classId)},
                  {"data-severity", number(e.severity)},
                  {"data-terms", terms}});
    h.open("td", {{"class", "num row-head"}, {"data-sort", number(e.index)}});
    h.element("a", position, {{"class", "row-link"}, {"href", concat({"#", e.anchor})}});
    h.open("button", {{"type", "button"}, {"class", "copy-link"}, {"tabindex", "-1"}}).text("copy link");
    h.element("span", concat({" to event ", position}), {{"class", "sr-only"}}).close("button");
    problemRefs(h, e.problems);
    h.close("td");
    keywordCell(h, e.classKeyword, e.classKeyword, e.classText, lang);
    numberCell(h, e.code, kCodeDigits);
    numberCell(h, e.eventId, idDigits);
    keywordCell(h, number(e.severity), e.severityKeyword, e.severityText, lang);
    h.element("td", joined(e.logLocations), {{"class", "locations"}});
    for (const TextCell *cell : {&e.name, &e.description, &e.cause, &e.action})
        textCell(h, *cell, lang);
    h.close("tr");
}

void events(Html &h, const Page &p) {
    h.open("section", {{"id", "events"}, {"aria-labelledby", "events-title"}});
    h.element("h2", concat({"Events (", number(p.events.size()), ")"}), {{"id", "events-title"}});
    controls(h, p);
    // Said by the script while columns lie beyond the box's right edge.
    h.markup("<p class=\"more-columns\" id=\"more-columns\" hidden></p>");
    // The box scrolls on its own when the table is wider than the page; the page never does.
    h.open("div", {{"class", "table-box events-box"}, {"role", "region"}, {"aria-labelledby", "events-title"},
                   {"tabindex", "0"}});
    h.open("table", {{"id", "events-table"}, {"data-csv", concat({p.documentName, "-events.csv"})}});
    h.element("caption", concat({eventCount(p.events.size()),
                                 p.complete ? "" : ", incomplete: what the table held when the load stopped"}));
    eventHead(h);
    h.markup("<tbody>");
    const int idDigits = eventIdDigits(p);
    for (const EventRow &e : p.events)
        eventRow(h, e, p.textLanguage, idDigits);
    h.markup("</tbody>").close("table").close("div").close("section");
}

// ---- vocabulary --------------------------------------------------------------------------

std::string foldSummary(const VocabularySection &s) {
    const std::string customized = s.customized == 0              ? std::string("none customized")
                                   : s.customized == s.keywords ? std::string("all customized")
                                                                  : concat({number(s.customized), " customized"});
    return concat({number(s.keywords), " ", s.noun, ", ", customized});
}

void vocabularyTable(Html &h, const VocabularySection &s, const std::string &lang) {
    const std::string id = concat({s.kind, "-table"});
    h.open("div", {{"class", "vocab"}});
    h.open("div", {{"class", "table-box"}, {"role", "region"}, {"aria-label", s.title}, {"tabindex", "0"}});
    h.open("table", {{"id", id}});
    // The script folds the rows that only show a built-in keyword; this button unfolds them.
    h.open("caption").text(s.title).open("span", {{"class", "summary"}}).text(foldSummary(s));
    if (s.customized < s.rows.size())
        h.markup("<span class=\"fold\" hidden> \u2014 ")
            .element("button", "show all",
                     {{"type", "button"}, {"class", "unfold"}, {"aria-controls", id}, {"aria-expanded", "true"}})
            .markup("</span>");
    h.close("span");
    h.close("caption");
    h.markup("<thead><tr><th scope=\"col\" class=\"num\">No.</th><th scope=\"col\">Keyword</th>"
             "<th scope=\"col\">Customized text</th><th scope=\"col\">State</th></tr></thead><tbody>");
    for (const VocabularyRow &r : s.rows) {
        const bool customized = !r.text.text.empty();
        h.open("tr", {{"id", r.anchor}, {"class", rowClass(customized, !r.problems.empty())}});
        h.open("td", {{"class", "num"}}).text(number(r.number));
        problemRefs(h, r.problems);
        h.close("td");
        h.open("td").element("code", r.keyword).close("td");
        textCell(h, r.text, lang);
        h.element("td", customized ? "customized" : "built-in", {{"class", "state"}});
        h.close("tr");
    }
    h.markup("</tbody>").close("table").close("div").close("div");
}

void vocabulary(Html &h, const Page &p) {
    h.open("section", {{"id", "vocabulary"}, {"aria-labelledby", "vocabulary-title"}});
    h.element("h2", "Vocabulary", {{"id", "vocabulary-title"}});
    h.open("div", {{"class", "vocabulary"}});
    for (const VocabularySection &s : p.vocabulary)
        vocabularyTable(h, s, p.textLanguage);
    h.close("div").close("section");
}

} // namespace

std::string writePage(const Page &p) {
    Html h;
    h.markup("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    h.open("meta", {{"http-equiv", "Content-Security-Policy"}, {"content", contentPolicy()}}).markup("\n");
    h.markup("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    h.element("title", title(p)).markup("\n");
    h.markup("<style>").markup(kPageStyle).markup("</style>\n</head>\n");
    h.open("body", {{"class", p.complete ? "accepted" : "refused"}}).markup("\n");
    verdict(h, p);
    facts(h, p);
    contents(h, p);
    h.markup("\n<main>\n");
    problems(h, p);
    if (showsTables(p)) {
        events(h, p);
        vocabulary(h, p);
    }
    h.markup("\n</main>\n<script>").markup(kPageScript).markup("</script>\n</body>\n</html>\n");
    return h.take();
}

} // namespace evtcus::render
