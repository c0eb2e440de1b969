// `evtcus keywords`: every class, severity and log location keyword with its number, read
// from the library's own tables, as text or JSON. Writes nothing but stdout.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <vector>

#include "commands.h"
#include "keywords.h"
#include "explain/text.h"
#include "facts.h"

namespace evtcus {

namespace {

// What each log location keyword stands for; the numbers come from the table.
const char *logLocationMeaning(std::string_view keyword) {
    // Keywords are matched exactly, character for character, so an entry here has to be spelled as
    // the library's table spells it.
    constexpr std::pair<std::string_view, const char *> kMeanings[] = {
        {"buzzer", "the controller's audible alarm"},
        {"ram", "the event log kept in memory"},
        {"ddf", "the event log kept in the disks' metadata (DDF)"},
        {"nvram", "the event log kept in non-volatile memory"},
        {"popup", "a message window on the management console"},
    };
    for (const auto &[name, meaning] : kMeanings)
        if (name == keyword)
            return meaning;
    // A keyword without an entry gets an empty meaning, not an error: the text listing ends its
    // row after the number, and the JSON has "meaning": "".
    return "";
}

} // namespace

std::string meaning(const KeywordList &v, const qvparse::EvtNameId &row) {
    // Wrapping section in a string_view compares characters; comparing two const char pointers
    // would compare addresses. The names tested here must stay equal to those set in keywordLists,
    // or the rows of a renamed section get the class wording at the end.
    if (std::string_view(v.section) == "logLocations")
        return logLocationMeaning(row.name);
    if (std::string_view(v.section) == "severities")
        return concat({"severity ", std::to_string(row.id), " of 0 (lowest) to 7 (highest)"});
    return concat({"events of class ", row.name});
}

std::vector<KeywordList> keywordLists() {
    using namespace qvparse;
    // Each entry holds a pointer and a count into a library table, so no rows are copied. The
    // order here is the order of the text and JSON output, and the first entry is what keywordList
    // falls back to.
    return {
        {Vocabulary::Class, "classes", "class keywords: <class id=\"...\"> and <event class=\"...\">", "class id",
         evtClassTable.data(), evtClassTable.size()},
        {Vocabulary::Severity, "severities", "severity keywords: <severity level=\"...\"> and an event's <severity>", "severity number",
         evtSeverityTable.data(), evtSeverityTable.size()},
        {Vocabulary::LogLocation, "logLocations", "log location keywords: <log location=\"...\"> and an event's <log>", "log location id",
         evtLogLocationTable.data(), evtLogLocationTable.size()},
    };
}

// By number: the order the agent knows them in.
std::vector<qvparse::EvtNameId> byNumber(const KeywordList &v) {
    // Sorting works on a copy, since the rows are reached through a pointer to const and the table
    // keeps its own order.
    std::vector<qvparse::EvtNameId> rows(v.rows, v.rows + v.count);
    // std::sort is not stable, so rows that share a number may come out in either order.
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return rows;
}

KeywordList keywordList(Vocabulary vocabulary) {
    for (const KeywordList &list : keywordLists())
        if (list.vocabulary == vocabulary)
            return list;
    // A vocabulary with no entry gets the class list. The returned value is copied before the
    // temporary vector is destroyed.
    return keywordLists().front();
}

namespace {

void printText(std::ostream &out) {
    for (const KeywordList &v : keywordLists()) {
        out << v.title << " (keyword, " << v.numberIs << ", meaning)\n";
        // The left and right settings stay on the stream while setw covers one item, so alignment
        // is switched back before the number. A keyword longer than 24 characters is not cut; it
        // only pushes its row to the right.
        for (const qvparse::EvtNameId &row : byNumber(v))
            out << "  " << std::left << std::setw(24) << row.name << std::right << std::setw(3) << row.id << "  "
                << meaning(v, row) << '\n';
        out << '\n';
    }
    out << "Keywords are compared exactly: lower case, no spaces.\n";
}

void printJson(std::ostream &out) {
    // ordered_json keeps keys in the order they are added; plain json would sort them by name.
    nlohmann::ordered_json all = nlohmann::ordered_json::object();
    for (const KeywordList &v : keywordLists()) {
        // Starting from an explicit array makes an empty table print as [] and not as null.
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const qvparse::EvtNameId &row : byNumber(v))
            rows.push_back({{"keyword", row.name}, {"number", row.id}, {"meaning", meaning(v, row)}});
        all[v.section] = rows;
    }
    out << all.dump(2) << '\n';
}

} // namespace

void addKeywordsCommand(CLI::App &app, Run &run) {
    CLI::App *cmd = app.add_subcommand("keywords", "list every class, severity and log location keyword");
    // Options that the subcommand does not know are passed up to the parent command, so they may
    // also follow the word "keywords".
    cmd->fallthrough();
    // run is held by reference, so it must outlive the parsing of the command line. run.json is
    // read when the callback runs, not when the command is registered.
    cmd->callback([&run] {
        if (run.json)
            printJson(std::cout);
        else
            printText(std::cout);
        run.exitStatus = kExitAccepted;
    });
}

} // namespace evtcus
