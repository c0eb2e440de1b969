// The checker's renderings of its results: compiler-style text lines, a JSON document, and
// SARIF and JUnit XML for CI services. Text is written straight from the results.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "explain/present.h"
#include "run/check.h"

namespace evtcus {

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
    std::size_t folders = 0, found = 0; // folders named, and the documents found below them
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
    // Before the first document: how many of the documents were found below folders.
    void foundInFolders(std::size_t folders, std::size_t documents) {
        summary_.folders = folders;
        summary_.found = documents;
    }

  protected:
    Summary summary_;
};

enum class Format { Text, Json, Sarif, Junit };

// showTables: an accepted document's table follows its verdict.
std::unique_ptr<Report> textReport(std::ostream &out, bool showTables);
std::unique_ptr<Report> jsonReport(std::ostream &out);
// SARIF 2.1.0: one result per problem, located relative to the working folder.
std::unique_ptr<Report> sarifReport(std::ostream &out);
// JUnit XML: one test case per document, a failure for each refused one.
std::unique_ptr<Report> junitReport(std::ostream &out);

// What the renderings share (beside explain/present.h): a document's problem lines and
// errMsg as the text report has them.
// Echo::Inert: the document's and file names' bytes in them as inert() gives them, for a terminal.
enum class Echo { AsIs, Inert };
void printProblems(const CheckResult &result, std::ostream &out, Echo echo = Echo::AsIs);
// "refused by the agent: EVTCUS_ERR_INVALID (0x80002): the document does not conform ..."
std::string verdict(const CheckResult &result);

} // namespace evtcus
