// The check report as JUnit XML for CI services: one test case per document, a failure for
// each refused one and an error for each unreadable one, their problems as the text lines.
#include <sstream>
#include <string>

#include "render/escape.h"
#include "report.h"

namespace evtcus {

namespace {

constexpr const char kSuite[] = "evtcus check";
constexpr const char kClassName[] = "evtcus.check";

using render::escaped;

// Test cases gather in cases_ rather than going straight to out_, because the testsuite start tags
// carry the totals and these are known only after the last document. So add() comes once per
// document and finish() once, after all of them.
class JunitReport : public Report {
  public:
    explicit JunitReport(std::ostream &out) : out_(out) {}

    void add(const DocumentOutcome &outcome) override {
        summary_.count(outcome);
        // Must be tested first: result is dereferenced below without a check, so an outcome that
        // is not unreadable has to hold one.
        if (outcome.unreadable) {
            open(outcome.unreadable->file);
            cases_ << "      <error type=\"unreadable\" message=\"" << escaped(outcome.unreadable->reason) << "\"/>\n";
            close();
            return;
        }
        const CheckResult &r = *outcome.result;
        // An accepted document that still has problems does not stop here; it gets an open test
        // case with its lines in system-out and no failure element.
        if (r.status == EVTCUS_OK && r.problems.empty()) {
            cases_ << "    <testcase classname=\"" << kClassName << "\" name=\"" << escaped(r.file) << "\"/>\n";
            return;
        }
        // The lines go to their own stream first so that they can be escaped as one text before
        // entering the XML.
        std::ostringstream lines;
        printProblems(r, lines);
        open(r.file);
        if (r.status != EVTCUS_OK)
            cases_ << "      <failure type=\"" << escaped(statusName(r.status)) << "\" message=\""
                   << escaped(verdict(r)) << "\">" << escaped(lines.str()) << "</failure>\n";
        else
            cases_ << "      <system-out>" << escaped(lines.str()) << "</system-out>\n";
        close();
    }

    void finish() override {
        // The only suite holds every case, so both start tags take the same totals.
        const std::string counts = countsAttributes();
        out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             << "<testsuites name=\"" << kSuite << "\"" << counts << ">\n"
             << "  <testsuite name=\"" << kSuite << "\"" << counts << " skipped=\"0\">\n"
             << cases_.str() << "  </testsuite>\n"
             << "</testsuites>\n";
    }

  private:
    void open(const std::string &file) {
        cases_ << "    <testcase classname=\"" << kClassName << "\" name=\"" << escaped(file) << "\">\n";
    }
    void close() { cases_ << "    </testcase>\n"; }

    std::string countsAttributes() const {
        const Summary &s = summary_;
        return " tests=\"" + std::to_string(s.checked) + "\" failures=\"" + std::to_string(s.refused) +
               "\" errors=\"" + std::to_string(s.unreadable) + "\"";
    }

    // Held by reference: the stream must outlive the report.
    std::ostream &out_;
    std::ostringstream cases_;
};

} // namespace

std::unique_ptr<Report> junitReport(std::ostream &out) { return std::make_unique<JunitReport>(out); }

} // namespace evtcus
