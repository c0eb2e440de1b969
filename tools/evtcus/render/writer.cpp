// Writes the preview page from its model: header, problems, vocabulary, events.
// All document texts pass through Html::text or an attribute; the page fetches nothing.
#include "render/writer.h"

#include <cstdio>
#include <set>
#include <string_view>

#include "render/assets.h"
#include "render/html.h"
#include "text.h"

namespace evtcus::render {

namespace {

// Nothing outside the page may load or run: inline style and script only.
constexpr std::string_view kPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";
// A text this close to its limit is marked when lengths are shown.
constexpr std::size_t kNearLimitPercent = 90;

// Upper-case digits without padding: 31 gives "0x1F". The longest result, "0xFFFFFFFF", takes 11
// bytes with its null, so the buffer is large enough.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

std::string number(std::size_t value) { return std::to_string(value); }

// Writes one term and its value; the caller must have a dl open around it.
void fact(Html &h, std::string_view term, std::string_view value, Html::Attributes attributes = {}) {
    h.element("dt", term).element("dd", value, attributes);
}

void header(Html &h, const Page &p) {
    h.open("header").element("h1", "Event customization preview");
    h.open("dl", {{"class", "facts"}});
    fact(h, "Document", p.document, {{"id", "document"}});
    fact(h, "Schema", p.schemaReason.empty() ? p.schemaPath : concat({p.schemaPath, " (", p.schemaReason, ")"}));
    // Puts the word, the status name, its number and its meaning on one line, in the form
    // "refused: NAME (0x1F), meaning".
    const std::string verdict =
        concat({p.complete ? "accepted: " : "refused: ", p.statusName, " (", hex(p.status), "), ", p.statusMeaning});
    fact(h, "Verdict", verdict, {{"id", "verdict"}, {"class", p.complete ? "" : "verdict-refused"}});
    // Shows the language as the document gave it, even when it does not read as a tag; the lang
    // attributes use textLanguage instead.
    fact(h, "Language", p.language.empty() ? "none given" : p.language);
    fact(h, "Events", number(p.events.size()), {{"id", "event-count"}});
    fact(h, "Customized severities", number(p.customizedSeverities));
    fact(h, "Customized log locations", number(p.customizedLocations));
    fact(h, "Customized classes", number(p.customizedClasses));
    fact(h, "Rendered", p.renderedAt);
    h.close("dl").close("header");
}

// Takes a zero-based index and counts from one, so index 0 is "problem-1" and the id agrees with
// the number shown in problemRefs. Both the list item's id and the links to it are made here.
std::string problemAnchor(std::size_t index) { return concat({"problem-", number(index + 1)}); }

// Finds the row behind an anchor and names it for a reader, events first, then vocabulary. Anchors
// count events from zero and the label from one, so "event-0" reads as "event 1", the number in
// that row's first cell.
std::string targetLabel(const Page &p, const std::string &target) {
    for (const EventRow &e : p.events)
        if (e.anchor == target)
            return concat({"event ", number(e.index + 1), " (", e.classKeyword, " ", number(e.code), ")"});
    for (const VocabularySection &s : p.vocabulary)
        for (const VocabularyRow &r : s.rows)
            if (r.anchor == target)
                return concat({s.kind, " ", r.keyword});
    // With no row for the anchor, the anchor itself serves as the label, so the link still has a
    // text.
    return target;
}

// The index is the problem's position in the page's list; it gives the item the id that the rows'
// links point to.
void problemItem(Html &h, const Page &p, std::size_t index) {
    const ProblemItem &item = p.problems[index];
    const bool warning = item.problem.level == Level::Warning;
    std::string classes = warning ? "warning" : "error";
    if (item.problem.deciding)
        classes += " deciding";
    h.open("li", {{"id", problemAnchor(index)}, {"class", classes}});
    // The level is written out as a word as well as set as a class, so it can be told without the
    // style.
    h.element("span", warning ? "warning" : "error", {{"class", "level"}}).markup(" ");
    if (item.problem.deciding)
        h.element("span", "deciding", {{"class", "deciding-label"}}).markup(" ");
    h.element("code", item.place).markup(": ").text(item.problem.message).markup(" ");
    h.element("code", concat({"[", item.statusName, "]"}));
    // The target is set only when linkProblems found the row, so a link is not written to an id
    // the page lacks.
    if (!item.target.empty())
        h.markup(" ").element("a", concat({"see ", targetLabel(p, item.target)}),
                              {{"href", concat({"#", item.target})}});
    h.close("li");
}

// The three parts depend on separate conditions: an accepted document can still list warnings, and
// a refused one gets its notice even when no problem is listed.
void problems(Html &h, const Page &p) {
    if (!p.complete)
        h.element("p",
                  "Incomplete: the agent refuses this document. The tables below show what the table held "
                  "when the load stopped.",
                  {{"class", "incomplete"}, {"id", "incomplete"}, {"role", "alert"}});
    // contents tests the same conditions for this section and the next. Keep the two in step, or
    // the contents list links to a section that was not written.
    if (!p.problems.empty()) {
        h.open("section", {{"id", "problems"}, {"aria-labelledby", "problems-title"}});
        h.element("h2", concat({"Problems (", number(p.problems.size()), ")"}), {{"id", "problems-title"}});
        h.open("ol", {{"class", "problems"}});
        for (std::size_t i = 0; i < p.problems.size(); ++i)
            problemItem(h, p, i);
        h.close("ol").close("section");
    }
    if (!p.diagnostics.empty()) {
        h.open("section", {{"id", "diagnostics"}});
        h.element("h2", "Diagnostic text (errMsg, as the agent sees it)");
        h.element("pre", p.diagnostics, {{"class", "diagnostics"}});
        h.close("section");
    }
}

// Links from a row back to its problems; text, so they read without colour.
void problemRefs(Html &h, const std::vector<std::size_t> &indexes) {
    for (std::size_t i : indexes)
        h.element("a", concat({"\u26A0 problem ", number(i + 1)}),
                  {{"class", "problem-ref"}, {"href", concat({"#", problemAnchor(i)})}});
}

// The space goes in only between two names, so the result is "", "customized", "has-problem" or
// "customized has-problem".
std::string rowClass(bool customized, bool hasProblem) {
    std::string c = customized ? "customized" : "";
    if (hasProblem)
        c += c.empty() ? "has-problem" : " has-problem";
    return c;
}

void lengthNote(Html &h, const TextCell &cell) {
    // Multiplies both sides instead of dividing, so nothing is lost to rounding. With a limit of
    // 63 the bound is 5670: 56 bytes give 5600 and are not near, 57 give 5700 and are.
    const bool near = cell.bytes * 100 >= cell.limit * kNearLimitPercent;
    h.element("span", concat({number(cell.bytes), " of ", number(cell.limit), " bytes"}),
              {{"class", near ? "len near" : "len"}});
}

// Serves both the vocabulary and the event tables. The length note is always written for a text
// and carries its own class, so it can be styled apart from the text.
void textCell(Html &h, const TextCell &cell, const std::string &lang) {
    h.open("td", {{"class", "text"}, {"lang", lang}}).text(cell.text);
    // An empty field holds no text of the document: the loader refuses empty ones.
    if (!cell.text.empty())
        lengthNote(h, cell);
    h.close("td");
}

void vocabularyTable(Html &h, const VocabularySection &s, const std::string &lang) {
    h.open("table", {{"id", concat({s.kind, "-table"})}});
    h.element("caption", s.title);
    // markup is for fixed strings like this one; anything that comes from the model goes through
    // text, element or an attribute.
    h.markup("<thead><tr><th scope=\"col\">No.</th><th scope=\"col\">Keyword</th>"
             "<th scope=\"col\">Customized text</th><th scope=\"col\">State</th></tr></thead><tbody>");
    for (const VocabularyRow &r : s.rows) {
        // The same test as in countCustomized, so the rows marked here agree with the header's
        // counts, apart from the slot for unknown class names, which is marked but not counted.
        const bool customized = !r.text.text.empty();
        // The anchor becomes the row's id, which is where a problem's "see" link lands.
        h.open("tr", {{"id", r.anchor}, {"class", rowClass(customized, !r.problems.empty())}});
        h.open("td", {{"class", "num"}}).text(number(r.number));
        problemRefs(h, r.problems);
        h.close("td");
        h.open("td").element("code", r.keyword).close("td");
        // Either branch writes exactly one cell, which keeps the State column in its place.
        if (customized)
            textCell(h, r.text, lang);
        else
            h.element("td", "");
        h.element("td", customized ? "customized" : "built-in", {{"class", "state"}});
        h.close("tr");
    }
    h.markup("</tbody>").close("table");
}

void vocabulary(Html &h, const Page &p) {
    h.open("section", {{"id", "vocabulary"}, {"aria-labelledby", "vocabulary-title"}});
    h.element("h2", "Vocabulary", {{"id", "vocabulary-title"}});
    h.open("div", {{"class", "vocabulary"}});
    for (const VocabularySection &s : p.vocabulary)
        vocabularyTable(h, s, p.textLanguage);
    h.close("div").close("section");
}

// Choices for the class and severity filters: what the events use, in first-use order.
void options(Html &h, const Page &p, bool classes) {
    // Holds the ids already offered. Events with classes 5, 2, 5 give the options 5 and 2, and the
    // first event of each id supplies its keyword and text.
    std::set<unsigned> seen;
    h.markup("<option value=\"\">all</option>");
    for (const EventRow &e : p.events) {
        // One function serves both filters: the flag picks the id here and the matching keyword
        // and text below.
        const unsigned key = classes ? e.classId : e.severity;
        if (!seen.insert(key).second)
            continue;
        const std::string &keyword = classes ? e.classKeyword : e.severityKeyword;
        const std::string &text = classes ? e.classText : e.severityText;
        const std::string value = number(key);
        // The value is the decimal id, the same form eventRow writes into data-class and
        // data-severity, so an option can be compared with a row directly.
        h.open("option", {{"value", value}});
        h.text(text.empty() ? keyword : concat({keyword, " \u2013 ", text})).close("option");
    }
}

void controls(Html &h, const Page &p) {
    // Shown by the script: without it the table still reads, unsorted and unfiltered.
    h.open("div", {{"class", "controls"}, {"id", "event-controls"}, {"role", "search"}, {"hidden", "hidden"}});
    h.markup("<label>Filter <input type=\"search\" id=\"filter\" placeholder=\"any text\"></label>");
    h.markup("<label>Class <select id=\"class-filter\">");
    options(h, p, true);
    h.markup("</select></label><label>Severity <select id=\"severity-filter\">");
    options(h, p, false);
    h.markup("</select></label>");
    h.markup("<label><input type=\"checkbox\" id=\"show-lengths\"> Show text lengths</label>");
    h.markup("<output id=\"shown\" aria-live=\"polite\"></output>");
    h.close("div");
}

// The order has to match the cells eventRow writes, one entry for each. The numeric flag describes
// the sort key, not the visible text: Severity shows a keyword but sorts by its number, while
// Class sorts by its keyword.
constexpr struct Column {
    std::string_view title;
    bool numeric;
} kEventColumns[] = {
    {"#", true},        {"Class", false},         {"Code", true},  {"Event ID", true},
    {"Severity", true}, {"Log locations", false}, {"Name", false}, {"Description", false},
    {"Cause", false},   {"Action", false},
};

void eventHead(Html &h) {
    h.markup("<thead><tr>");
    for (const Column &c : kEventColumns) {
        // Each column starts as unsorted for assistive technology; data-type says whether its keys
        // compare as numbers or as text.
        h.open("th", {{"scope", "col"}, {"aria-sort", "none"}, {"data-type", c.numeric ? "number" : "text"}});
        // A real button in the heading can be reached and pressed from the keyboard, which a plain
        // th cannot.
        h.element("button", c.title, {{"type", "button"}}).close("th");
    }
    h.markup("</tr></thead>");
}

// The sort key is separate from what the cell shows: the class passes its keyword, the severity
// its number, so that severities need not sort by spelling.
void keywordCell(Html &h, const std::string &sortKey, const std::string &keyword, const std::string &text,
                 const std::string &lang) {
    h.open("td", {{"data-sort", sortKey}}).element("code", keyword);
    if (!text.empty())
        h.element("span", text, {{"class", "custom"}, {"lang", lang}});
    h.close("td");
}

// The separator goes before every word after the first, so one word stands alone and an empty list
// gives an empty cell.
std::string joined(const std::vector<std::string> &words) {
    std::string s;
    for (const std::string &w : words)
        s.append(s.empty() ? "" : ", ").append(w);
    return s;
}

// Cells are written in the order of kEventColumns; a cell added or moved here needs the same
// change there.
void eventRow(Html &h, const EventRow &e, const std::string &lang) {
    // Event rows pass false for customized, since that mark belongs to the vocabulary; only a
    // problem gives an event row a class.
    h.open("tr", {{"id", e.anchor},
                  {"class", rowClass(false, !e.problems.empty())},
                  {"data-class", number(e.classId)},
                  {"data-severity", number(e.severity)}});
    // Shows the number from one but sorts by the zero-based index; both give the same order, and
    // sorting by it brings back the table's order.
    h.open("td", {{"class", "num"}, {"data-sort", number(e.index)}}).text(number(e.index + 1));
    problemRefs(h, e.problems);
    h.close("td");
    keywordCell(h, e.classKeyword, e.classKeyword, e.classText, lang);
    // A code of 31 shows as "0x1F (31)", which does not read as one number, so the plain decimal
    // goes into data-sort.
    h.element("td", concat({hex(e.code), " (", number(e.code), ")"}),
              {{"class", "num"}, {"data-sort", number(e.code)}});
    h.element("td", hex(e.eventId), {{"class", "num"}, {"data-sort", number(e.eventId)}});
    keywordCell(h, number(e.severity), e.severityKeyword, e.severityText, lang);
    h.element("td", joined(e.logLocations));
    // The four texts fill the last four columns, so this order is that of the headings.
    for (const TextCell *cell : {&e.name, &e.description, &e.cause, &e.action})
        textCell(h, *cell, lang);
    h.close("tr");
}

void events(Html &h, const Page &p) {
    h.open("section", {{"id", "events"}, {"aria-labelledby", "events-title"}});
    h.element("h2", "Events", {{"id", "events-title"}});
    controls(h, p);
    h.open("table", {{"id", "events-table"}});
    // The caption repeats that the table is incomplete, so a reader who jumps straight to the
    // events still learns it.
    h.element("caption", concat({number(p.events.size()), " events",
                                 p.complete ? "" : ", incomplete: what the table held when the load stopped"}));
    eventHead(h);
    h.markup("<tbody>");
    for (const EventRow &e : p.events)
        eventRow(h, e, p.textLanguage);
    h.markup("</tbody>").close("table").close("section");
}

// Vocabulary and Events are linked without a test because their sections are written for every
// page, even with no events.
void contents(Html &h, const Page &p) {
    h.open("nav", {{"aria-label", "Contents"}}).markup("<ul class=\"contents\">");
    if (!p.problems.empty())
        h.markup("<li>")
            .element("a", concat({"Problems (", number(p.problems.size()), ")"}), {{"href", "#problems"}})
            .markup("</li>");
    if (!p.diagnostics.empty())
        h.markup("<li><a href=\"#diagnostics\">Diagnostic text</a></li>");
    h.markup("<li><a href=\"#vocabulary\">Vocabulary</a></li>");
    h.markup("<li>").element("a", concat({"Events (", number(p.events.size()), ")"}), {{"href", "#events"}});
    h.markup("</li>");
    h.markup("</ul>").close("nav");
}

} // namespace

// Everything is appended to one Html in the order of the finished page, so the calls below set the
// layout, and an element opened here has to be closed here or by a later call.
std::string writePage(const Page &p) {
    Html h;
    h.markup("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    // A policy given in a meta element governs only what comes after it, so it has to stay ahead
    // of the style and the script.
    h.open("meta", {{"http-equiv", "Content-Security-Policy"}, {"content", kPolicy}}).markup("\n");
    h.markup("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    h.element("title", concat({"Preview of ", p.document})).markup("\n");
    // Style and script go in through markup because browsers do not decode character references
    // inside these elements; escaping would change the code. For the same reason neither asset may
    // contain its own closing tag.
    h.markup("<style>").markup(kPageStyle).markup("</style>\n</head>\n<body>\n");
    header(h, p);
    contents(h, p);
    h.markup("\n<main>\n");
    problems(h, p);
    vocabulary(h, p);
    events(h, p);
    // The script comes last, so the tables and controls are already in the document when it runs.
    h.markup("\n</main>\n<script>").markup(kPageScript).markup("</script>\n</body>\n</html>\n");
    return h.take();
}

} // namespace evtcus::render
