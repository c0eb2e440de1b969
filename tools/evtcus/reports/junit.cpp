// The check report as JUnit XML for CI services: one test case per document, a failure for
// each refused one and an error for each unreadable one, their problems as the text lines.
#include <libxml/xmlwriter.h>

#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report.h"
#include "explain/text.h"

namespace evtcus {

namespace {

constexpr const char kSuite[] = "evtcus check";
constexpr const char kClassName[] = "evtcus.check";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Characters an XML document can hold; control characters of C1 and DEL are allowed but
// mean nothing to a reader of the report, so they are replaced too.
constexpr bool isKept(int code) {
    if (code < 0x20)
        return code == '\t' || code == '\n' || code == '\r';
    if (code >= 0x7F && code < 0xA0)
        return false;
    return code < 0xD800 || (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
}

// text with every character XML cannot hold, and every byte that is not UTF-8, as U+FFFD.
std::string xmlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t length = 1;
        const int code = firstCharacter(text, length);
        if (code >= 0 && isKept(code))
            out.append(text.substr(0, length));
        else
            out.append(kReplacement);
        text.remove_prefix(length);
    }
    return out;
}

// What one test case holds beside its name: nothing, an error, a failure or its output.
struct TestCase {
    enum class Holds { Nothing, Error, Failure, Output };
    std::string name;
    Holds holds = Holds::Nothing;
    std::string type, message, text;
};

const char *elementOf(TestCase::Holds holds) {
    switch (holds) {
    case TestCase::Holds::Error:
        return "error";
    case TestCase::Holds::Failure:
        return "failure";
    case TestCase::Holds::Output:
    case TestCase::Holds::Nothing:
        break;
    }
    return "system-out";
}

const xmlChar *xml(const char *text) { return reinterpret_cast<const xmlChar *>(text); }

struct FreeWriter {
    void operator()(xmlTextWriter *w) const { xmlFreeTextWriter(w); }
};
struct FreeBuffer {
    void operator()(xmlBuffer *b) const { xmlBufferFree(b); }
};

// The document through libxml2's writer, which escapes every text for its place; the texts
// are made XML characters first. Any writer error ends the writing, reported as an exception.
class Writer {
  public:
    Writer() : buffer_(xmlBufferCreate()) {
        if (buffer_)
            writer_.reset(xmlNewTextWriterMemory(buffer_.get(), 0));
        ok(writer_ != nullptr);
        ok(xmlTextWriterSetIndent(writer_.get(), 1) >= 0 && xmlTextWriterSetIndentString(writer_.get(), xml("  ")) >= 0);
        ok(xmlTextWriterStartDocument(writer_.get(), nullptr, "UTF-8", nullptr) >= 0);
    }
    void start(const char *name) { ok(xmlTextWriterStartElement(writer_.get(), xml(name)) >= 0); }
    void attribute(const char *name, std::string_view value) {
        ok(xmlTextWriterWriteAttribute(writer_.get(), xml(name), xml(xmlCharacters(value).c_str())) >= 0);
    }
    void text(std::string_view value) { ok(xmlTextWriterWriteString(writer_.get(), xml(xmlCharacters(value).c_str())) >= 0); }
    void end() { ok(xmlTextWriterEndElement(writer_.get()) >= 0); }
    std::string finished() {
        ok(xmlTextWriterEndDocument(writer_.get()) >= 0);
        writer_.reset(); // flushes into the buffer
        return std::string(reinterpret_cast<const char *>(xmlBufferContent(buffer_.get())),
                           static_cast<std::size_t>(xmlBufferLength(buffer_.get())));
    }

  private:
    static void ok(bool done) {
        if (!done)
            throw std::bad_alloc();
    }
    std::unique_ptr<xmlBuffer, FreeBuffer> buffer_;
    std::unique_ptr<xmlTextWriter, FreeWriter> writer_;
};

class JunitReport : public Report {
  public:
    explicit JunitReport(std::ostream &out) : out_(out) {}

    void add(const DocumentOutcome &outcome) override {
        summary_.count(outcome);
        cases_.push_back(testCase(outcome));
    }

    void finish() override {
        Writer w;
        w.start("testsuites");
        w.attribute("name", kSuite);
        counts(w);
        w.start("testsuite");
        w.attribute("name", kSuite);
        counts(w);
        w.attribute("skipped", "0");
        for (const TestCase &c : cases_)
            write(w, c);
        w.end();
        w.end();
        out_ << w.finished();
    }

  private:
    static TestCase testCase(const DocumentOutcome &outcome) {
        if (outcome.unreadable)
            return {outcome.unreadable->file, TestCase::Holds::Error, "unreadable", outcome.unreadable->reason, {}};
        const CheckResult &r = *outcome.result;
        if (r.status == EVTCUS_OK && r.problems.empty())
            return {r.file, TestCase::Holds::Nothing, {}, {}, {}};
        std::ostringstream lines;
        printProblems(r, lines);
        if (r.status != EVTCUS_OK)
            return {r.file, TestCase::Holds::Failure, statusName(r.status), verdict(r), lines.str()};
        return {r.file, TestCase::Holds::Output, {}, {}, lines.str()};
    }

    static void write(Writer &w, const TestCase &c) {
        w.start("testcase");
        w.attribute("classname", kClassName);
        w.attribute("name", c.name);
        if (c.holds != TestCase::Holds::Nothing) {
            w.start(elementOf(c.holds));
            if (!c.type.empty())
                w.attribute("type", c.type);
            if (!c.message.empty())
                w.attribute("message", c.message);
            if (!c.text.empty())
                w.text(c.text);
            w.end();
        }
        w.end();
    }

    void counts(Writer &w) const {
        w.attribute("tests", std::to_string(summary_.checked));
        w.attribute("failures", std::to_string(summary_.refused));
        w.attribute("errors", std::to_string(summary_.unreadable));
    }

    std::ostream &out_;
    std::vector<TestCase> cases_;
};

} // namespace

std::unique_ptr<Report> junitReport(std::ostream &out) { return std::make_unique<JunitReport>(out); }

} // namespace evtcus
