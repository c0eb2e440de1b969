// `evtcus fix`: makes every proven fix in each document, in place or shown as a diff, then
// reports what remains as `evtcus check` does. Exit status 0, 1 or 2 (commands.h).
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "run/check.h"
#include "commands.h"
#include "run/fix_proof.h"
#include "run/input.h"
#include "run/replace_file.h"
#include "reports/report.h"
#include "run/shared_schema.h"
#include "reports/unified_diff.h"

namespace evtcus {

namespace {

constexpr const char kStandardInput[] = "-";

struct FixArgs {
    std::vector<std::string> documents;
    bool dryRun = false;
    Fixes reported = Fixes::None; // the JSON report of what remains offers the fixes left
};

// A fix left out for overlapping another one is made in a later round, on the document as
// the earlier rounds left it.
constexpr int kMostRounds = 4;

// The bytes of the checked document with its proven fixes that go together made; nullopt
// when there are none.
std::optional<std::string> fixedBytes(const CheckResult &result, xmlRelaxNGPtr compiled) {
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
    return applied.bytes;
}

// The document after every round of fixes, and the check of it as it then stands.
struct Fixed {
    std::string bytes;
    CheckResult result;
};

std::optional<Fixed> fixedDocument(const CheckResult &first, const DocumentInput &input, const SchemaChoice &choice,
                                   xmlRelaxNGPtr compiled) {
    std::optional<Fixed> fixed;
    const CheckResult *last = &first;
    for (int round = 0; round < kMostRounds; ++round) {
        std::optional<std::string> bytes = fixedBytes(*last, compiled);
        if (!bytes || (fixed && *bytes == fixed->bytes))
            break;
        const AnonymousFile file(*bytes);
        if (file.path().empty())
            break;
        CheckResult now = checkDocument(file.path(), input.shownAs(), choice, compiled, Fixes::Proven);
        fixed = Fixed{std::move(*bytes), std::move(now)};
        last = &fixed->result;
    }
    return fixed;
}

// The text of the document's bytes as the diff shows it; the bytes themselves when they
// are in no encoding the fixes rewrite, which a fixed document never is.
std::string textOf(const std::string &bytes) {
    const std::optional<qvparse::fix::DocumentText> document = qvparse::fix::DocumentText::of(bytes);
    return document ? document->text() : bytes;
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
    CheckResult result = checkDocument(input.path(), input.shownAs(), choice, compiled.get(), Fixes::Proven);
    std::optional<Fixed> fixed = fixedDocument(result, input, choice, compiled.get());
    if (!fixed) {
        outcome.result = std::move(result);
        return outcome;
    }
    if (args.dryRun) {
        std::cout << unifiedDiff(input.shownAs(), result.document->text(), textOf(fixed->bytes));
        outcome.result = std::move(fixed->result); // the verdict the document would have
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
    if (args.dryRun && run.json)
        throw CLI::ValidationError("--dry-run", "--dry-run prints a diff, not a JSON report: leave out --json");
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
