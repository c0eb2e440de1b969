// The preview page's model: what one load put into a table, and what was wrong with the
// document, as display-ready UTF-8 rows. Reads the table and the document's bytes only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "explain/problem.h"
#include "qvparseXML.h"

namespace evtcus::render {

// What the page is made from: the library's verdict and the table it filled.
struct PageInput {
    std::string document;     // as named on the command line
    std::string schemaPath;   // the schema the load used
    std::string schemaReason; // why that schema, in a few words
    std::uint32_t status = EVTCUS_OK;
    const EvtCusTable *table = nullptr;
    std::vector<Problem> problems;
    std::string renderedAt; // the rendering date, as it is to be shown
    std::string source;     // the document's bytes, for the lines around a problem; may be empty
};

// A text the load refused, as the document wrote it: its field holds nothing.
struct RefusedText {
    std::string value;
    std::size_t fits = 0;    // the bytes of value within its limit, cut at a character
    std::size_t limit = 0;   // the limit it broke; 0 when not refused for its length
    std::size_t problem = 0; // index into Page::problems
};

// A customized text with its length as the loader counts it (UTF-8 bytes of the
// document's text) and the most its field takes.
struct TextCell {
    std::string text;
    std::size_t bytes = 0;
    std::size_t limit = 0;
    std::optional<RefusedText> refused;
};

// The rows of the page link to problems and back through these anchors.
std::string slotAnchor(qvparse::Slot slot);

struct VocabularyRow {
    std::string anchor;                // "severity-3", "location-5", "class-1"
    unsigned number = 0;               // severity number, log location id or class id
    std::string keyword;               // the built-in name, from the library's vocabulary
    TextCell text;                     // the customized text; empty when not customized
    std::vector<std::size_t> problems; // indexes into Page::problems
};

struct VocabularySection {
    std::string title; // "Severities", "Log locations", "Classes"
    std::string kind;  // "severity", "location", "class"
    std::string noun;  // "severities", "log locations", "classes"
    std::vector<VocabularyRow> rows;
    std::size_t keywords = 0;   // the vocabulary's keywords (the slot for unknown class names is none)
    std::size_t customized = 0; // of those, the ones with a text
};

struct EventRow {
    std::string anchor;    // "event-0" for evt[0]
    std::size_t index = 0; // position in the document's event list
    unsigned classId = 0;
    std::string classKeyword;
    std::string classText; // the class's customized text, "" when none
    unsigned code = 0;
    std::uint32_t eventId = 0;
    unsigned severity = 0;
    std::string severityKeyword;
    std::string severityText;
    std::vector<std::string> logLocations; // keywords, in location id order
    TextCell name, description, cause, action;
    std::vector<std::size_t> problems;
};

// One line of the document, as UTF-8, around a problem that no row of the page shows.
struct SourceLine {
    long number = 0;
    std::string text;
    bool cutBefore = false, cutAfter = false; // a long line is shown around the column only
    long caret = 0; // on the problem's line: the 1-based character the column points at; else 0
};

struct ProblemItem {
    Problem problem;
    std::string place;      // "FILE:LINE:COL", as far as known
    std::string statusName; // "EVTCUS_ERR_TOO_LONG"
    std::string target;     // the anchor of the row it concerns, "" when none is shown
    std::vector<std::string> related{}; // anchors of the rows of the other places it concerns
    std::vector<SourceLine> excerpt{}; // the lines around it, when no row shows it
};

struct Page {
    std::string document;
    std::string documentName; // the file's name without its folder
    std::string schemaPath;
    std::string schemaReason;
    std::uint32_t status = EVTCUS_OK;
    std::string statusName;
    std::string statusMeaning;
    bool complete = true;    // false: the load stopped, the table is what it held then
    bool stored = true;      // false: the load stopped before it stored any text or event
    std::string diagnostics; // errMsg as the agent sees it, in UTF-8
    std::string language;
    std::string textLanguage; // the language as a tag for the customized texts, "" when it is none
    std::vector<VocabularySection> vocabulary;
    std::vector<EventRow> events;
    std::vector<ProblemItem> problems; // in the order the check found them
    std::string renderedAt;
};

// input.table must not be null.
Page buildPage(const PageInput &input);

} // namespace evtcus::render
