// The checker's two renderings of its results: compiler-style text lines and a JSON document.
// Text is written straight from the results; only --json builds a JSON model.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "check.h"

namespace evtcus {

struct StatusInfo {
    const char *name; // nullptr for a value the header does not list
    std::uint32_t value;
    const char *meaning;
};
StatusInfo statusInfo(std::uint32_t status);

// A document the checker could not read, with the reason.
struct Unreadable {
    std::string file;
    std::string reason;
};

// What one document gave: a check, or the reason it could not be checked.
struct DocumentOutcome {
    std::optional<CheckResult> result;
    std::optional<Unreadable> unreadable;
};

struct Summary {
    std::size_t checked = 0, accepted = 0, refused = 0, unreadable = 0, problems = 0;
    void count(const DocumentOutcome &outcome);
};

// Takes the documents one by one, so that no result outlives its document, and ends with
// the summary. Text goes out at once; JSON is one document written at the end and always
// holds an accepted document's table.
class Report {
  public:
    virtual ~Report() = default;
    virtual void add(const DocumentOutcome &outcome) = 0;
    virtual void finish() = 0;
};

// showTables: an accepted document's table follows its verdict.
std::unique_ptr<Report> textReport(std::ostream &out, bool showTables);
std::unique_ptr<Report> jsonReport(std::ostream &out);

} // namespace evtcus
