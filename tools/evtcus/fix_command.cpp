// `evtcus fix`: makes every proven fix in each document, in place or shown as a diff, then
// reports what remains as `evtcus check` does. Exit status 0, 1 or 2 (commands.h).
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "check.h"
#include "commands.h"
#include "fix_proof.h"
#include "input.h"
#include "replace_file.h"
#include "report.h"
#include "shared_schema.h"
#include "unified_diff.h"

namespace evtcus {

namespace {

constexpr const char kStandardInput[] = "-";

struct FixArgs {
    std::vector<std::string> documents;
    bool dryRun = false;
    Fixes reported = Fixes::None; // the JSON report of what remains offers the fixes left
};

// The document's text with the proven fixes that go together made, and those fixes' edits.
struct Fixed {
    std::string bytes;
    std::vector<qvparse::fix::TextEdit> edits;
};

std::optional<Fixed> fixedForm(const CheckResult &result, xmlRelaxNGPtr compiled) {
    if (!result.document)
        return std::nullopt;
    const std::vector<qvparse::fix::Candidate> candidates = candidatesOf(result.problems);
    if (candidates.empty())
        return std::nullopt;
    const std::vector<bool> proven(candidates.size(), true); // the check kept only proven ones
    const qvparse::fix::Applied applied = qvparse::fix::applyTogether(
        *result.document, findingsOf(result.problems), candidates, proven, reloadLike(result, compiled));
    if (applied.fixes.empty())
        return std::nullopt;
    Fixed fixed{applied.bytes, {}};
    for (const std::size_t i : applied.fixes)
        fixed.edits.insert(fixed.edits.end(), candidates[i].fix.edits.begin(), candidates[i].fix.edits.end());
    std::stable_sort(fixed.edits.begin(), fixed.edits.end(),
                     [](const auto &a, const auto &b) { return a.at.from < b.at.from; });
    return fixed;
}

DocumentOutcome fixDocument(const std::string &argument, const FixArgs &args, const SchemaChoice &choice,
                            SharedSchema &schema) {
    DocumentOutcome outcome;
    if (argument == kStandardInput) {
        outcome.unreadable = Unreadable{argument, "standard input cannot be fixed in place: name the file"};
        return outcome;
    }
    const DocumentInput input(argument);
    if (input.unreadable()) {
        outcome.unreadable = Unreadable{input.shownAs(), *input.unreadable()};
        return outcome;
    }
    const SharedSchema::Compiled compiled = schema.current();
    CheckResult result = checkDocument(input.path(), input.shownAs(), choice, compiled.get());
    const std::optional<Fixed> fixed = fixedForm(result, compiled.get());
    if (!fixed) {
        outcome.result = std::move(result);
        return outcome;
    }
    if (args.dryRun) {
        std::cout << unifiedDiff(input.shownAs(), result.document->text(), fixed->edits);
        // The verdict the document would have: what the exit status says.
        const TemporaryFile file;
        if (file.path().empty() || !writeFile(file.path(), fixed->bytes))
            outcome.result = std::move(result);
        else
            outcome.result = checkOnce(file.path(), input.shownAs(), choice, compiled.get());
        return outcome;
    }
    if (const std::optional<std::string> why = replaceFile(input.path(), fixed->bytes)) {
        outcome.unreadable = Unreadable{input.shownAs(), "cannot write " + input.shownAs() + ": " + *why};
        return outcome;
    }
    outcome.result = checkDocument(input.path(), input.shownAs(), choice, compiled.get(), args.reported);
    return outcome;
}

int exitStatusOf(const DocumentOutcome &outcome) {
    if (outcome.unreadable)
        return kExitUsage;
    if (!outcome.result)
        return kExitAccepted;
    return outcome.result->status == EVTCUS_OK ? kExitAccepted : kExitRefused;
}

void fixAll(FixArgs &args, Run &run) {
    args.reported = run.json ? Fixes::Proven : Fixes::None;
    if (!run.schema.empty() && !fileReadable(run.schema)) {
        std::cerr << "evtcus: cannot read the schema '" << run.schema << "'\n";
        run.exitStatus = kExitUsage;
        return;
    }
    const SchemaChoice choice = chooseSchema(run.schema);
    SharedSchema schema(choice);
    const std::unique_ptr<Report> report = args.dryRun ? nullptr : run.json ? jsonReport(std::cout) : textReport(std::cout, false);
    int worst = kExitAccepted;
    for (const std::string &document : args.documents) {
        DocumentOutcome outcome = fixDocument(document, args, choice, schema);
        worst = std::max(worst, exitStatusOf(outcome));
        if (report)
            report->add(outcome);
        else if (outcome.unreadable)
            std::cerr << "evtcus: " << outcome.unreadable->file << ": " << outcome.unreadable->reason << '\n';
    }
    if (report)
        report->finish();
    run.exitStatus = worst;
}

} // namespace

void addFixCommand(CLI::App &app, Run &run) {
    CLI::App *cmd = app.add_subcommand("fix", "make every proven fix in the documents, then report what remains");
    cmd->fallthrough();
    auto args = std::make_shared<FixArgs>();
    cmd->add_option("documents", args->documents, "the documents, each fixed in place")->required()->type_name("DOC.xml");
    cmd->add_flag("--dry-run", args->dryRun, "print the changes as a unified diff instead of making them");
    cmd->callback([&run, args] { fixAll(*args, run); });
}

} // namespace evtcus
