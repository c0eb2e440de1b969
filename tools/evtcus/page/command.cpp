// `evtcus render`: loads a document as the agent would and writes the preview page of the
// table it gives. Reads the document and schema only; writes the one page it is asked for.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "run/check.h"
#include "commands.h"
#include "run/input.h"
#include "run/output.h"
#include "page/page.h"
#include "page/writer.h"
#include "explain/text.h"

namespace evtcus {

namespace {

// The command is registered once and runs later: addRenderCommand's callback passes the parsed
// arguments to renderOne and stores the status it returns in the shared Run, from which main takes
// the exit status. renderOne goes one way: turn down unusable arguments and inputs, check the
// document, copy the outcome into a PageInput, then build and write the page. Those early refusals
// all come before the check and before any output, so they leave an existing output file as it
// was.
struct RenderArgs {
    std::string document;
    std::string output; // empty or "-": standard output
};

// Minutes are enough for a reviewer; UTC so that pages made anywhere compare.
std::string utcNow() {
    using namespace std::chrono;
    // floor cuts and never rounds: 14:05:59 becomes 14:05. The day is floored from the same value,
    // so the time left lies between 00:00 and 23:59.
    const auto now = floor<minutes>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    // A four-digit year gives 20 characters, as in "2025-01-02 03:04 UTC", so the text and its
    // terminator fit.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d UTC", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
    return text;
}

// Only the exact text "-" is special; "./-" names a file.
bool toStandardOutput(const std::string &output) { return output.empty() || output == "-"; }

// Standard output's errors are told when the command ends (run/output.h).
bool writeOut(const std::string &page, const std::string &output) {
    if (toStandardOutput(output)) {
        std::cout << page;
        return true;
    }
    if (const std::optional<std::string> why = writeFile(output, page)) {
        std::cerr << "evtcus: cannot write '" << output << "': " << *why << '\n';
        return false;
    }
    return true;
}

int renderOne(const RenderArgs &args, const Run &run) {
    // The flag belongs to the app and the parser accepts it with any subcommand, so it has to be
    // refused here.
    if (run.json) {
        std::cerr << "evtcus: render writes an HTML page; --json does not apply (see evtcus render --help)\n";
        return kExitUsage;
    }
    // Applies only to a schema named by the user; an empty one leaves the choice to chooseSchema
    // below.
    if (!run.schema.empty() && !fileReadable(run.schema)) {
        std::cerr << "evtcus: cannot read the schema '" << inert(run.schema) << "'\n";
        return kExitUsage;
    }
    const DocumentInput document(args.document);
    if (document.unreadable()) {
        std::cerr << "evtcus: " << inert(document.shownAs()) << ": " << *document.unreadable() << '\n';
        return kExitUsage;
    }
    const SchemaChoice schema = chooseSchema(run.schema);
    if (const std::optional<std::string> missing = missingSchema(schema)) {
        std::cerr << "evtcus: " << *missing << '\n';
        return kExitUsage;
    }
    // Must come before writeOut, which would otherwise replace the document or the schema. It
    // compares with the chosen schema's path, so one found without --schema is covered too.
    if (!toStandardOutput(args.output)) {
        const std::vector<Input> inputs = {{"the document", document.path()}, {"the schema in use", schema.path}};
        if (const std::optional<std::string> why = overwritesInput(args.output, inputs)) {
            std::cerr << "evtcus: will not write the page over an input: " << *why << '\n';
            return kExitUsage;
        }
    }
    const CheckResult result = checkDocument(document.path(), document.shownAs(), schema, nullptr, Fixes::None);
    render::PageInput input;
    input.document = result.file;
    input.schemaPath = result.schema.path;
    input.schemaReason = result.schema.why;
    input.status = result.status;
    // Borrowed: result keeps the table and must stay alive until buildPage has returned.
    input.table = result.table.get();
    input.problems = result.problems;
    input.renderedAt = utcNow();
    // The document's bytes, for the lines the page shows around a problem no row shows.
    if (!input.problems.empty())
        input.source = document.bytes();
    // A failed write outranks the verdict: a refused document whose page cannot be written ends
    // with kExitUsage, not kExitRefused.
    if (!writeOut(render::writePage(render::buildPage(input)), args.output))
        return kExitUsage;
    return result.status == EVTCUS_OK ? kExitAccepted : kExitRefused;
}

} // namespace

void addRenderCommand(CLI::App &app, Run &run) {
    CLI::App *cmd =
        app.add_subcommand("render", "write an HTML page that previews the table the agent would load from a document");
    // Lets options of the app, such as --schema, also stand after "render"; CLI11 would otherwise
    // not look for them there.
    cmd->fallthrough();
    cmd->footer("--schema FILE (before or after the subcommand) validates against FILE, as for check.\n"
                "The page is self-contained: open it from a file or an attachment, offline. It is written\n"
                "also for a refused document, with its problems first; the exit status is then 1.");
    // The options keep references to these fields and the callback runs after this function has
    // returned, so the lambda's copy of the pointer keeps them alive. run is held by reference and
    // must outlive the parsing.
    auto args = std::make_shared<RenderArgs>();
    cmd->add_option("document", args->document, "the document to preview; - reads it from standard input")->required()->type_name("DOC.xml");
    cmd->add_option("-o,--output", args->output, "write the page to FILE instead of standard output")
        ->type_name("FILE");
    cmd->callback([&run, args] { run.exitStatus = renderOne(*args, run); });
}

} // namespace evtcus
