// `evtcus check`: loads each document as the agent would, on several threads against one
// compiled schema, and reports them in the order named. Exit status 0, 1 or 2 (commands.h).
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "run/check.h"
#include "commands.h"
#include "run/input.h"
#include "run/jobs.h"
#include "reports/report.h"
#include "run/scan.h"
#include "run/shared_schema.h"
#include "explain/text.h"

namespace evtcus {

namespace {

// The options of one command line. CLI11 writes them in place while parsing, and checkAll reads
// them once parsing is over, so the defaults here are what an option not given means.
struct CheckArgs {
    std::vector<std::string> documents;
    bool showTables = false;
    // An empty format likewise means "not given": chosenFormat can then tell a default from an
    // explicit text, which would contradict --json.
    unsigned jobs = 0; // 0: the machine's cores
    std::string format;
};

// A count of jobs: a whole number from 1, said in one line when it is not. Nine digits are
// more jobs than any machine runs, and fit an unsigned.
std::string wholeNumberFromOne(std::string &text) {
    constexpr std::size_t kMostDigits = 9;
    // The length test comes first because it bounds what std::stoul sees: at most 999999999, so
    // the conversion cannot throw or overflow. An empty text is turned away here too, as all_of
    // alone would accept it.
    const bool digits = !text.empty() && text.size() <= kMostDigits &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoul(text) == 0)
        return "takes a whole number from 1, not '" + inert(text) + "'";
    // An empty string tells CLI11 that the value is accepted; a non-empty one is the error text.
    return {};
}

// The names must match the IsMember list in addCheckCommand: a name accepted there but absent here
// would make kFormats.at throw.
const std::map<std::string, Format> kFormats = {
    {"text", Format::Text}, {"json", Format::Json}, {"sarif", Format::Sarif}, {"junit", Format::Junit}};

Format chosenFormat(const CheckArgs &args, const Run &run) {
    if (args.format.empty())
        return run.json ? Format::Json : Format::Text;
    // --json with --format json is no contradiction and passes. Only the subcommand's callback can
    // test the pair, since a validator sees a single option.
    if (run.json && args.format != "json")
        throw CLI::ValidationError("--json", "--json asks for --format json, not --format " + args.format);
    return kFormats.at(args.format);
}

std::unique_ptr<Report> reportFor(Format format, bool showTables) {
    switch (format) {
    case Format::Json:
        return jsonReport(std::cout);
    case Format::Sarif:
        return sarifReport(std::cout);
    case Format::Junit:
        return junitReport(std::cout);
    // Text leaves the switch, so the function ends in a return even for a value outside the
    // enumeration.
    case Format::Text:
        break;
    }
    return textReport(std::cout, showTables);
}

// Checks one target. Standard input was read beforehand, on the calling thread.
DocumentOutcome checkTarget(const Target &target, const DocumentInput *prepared, const SchemaChoice &choice,
                            SharedSchema &schema, bool keepTable, Fixes fixes) {
    DocumentOutcome outcome;
    if (target.problem) {
        outcome.unreadable = Unreadable{target.argument, *target.problem};
        return outcome;
    }
    // Declared outside the choice below because input may refer into it: emplace returns a
    // reference to the object held here, which must live until the function returns. With a
    // prepared input it stays empty.
    std::optional<DocumentInput> own;
    const DocumentInput &input = prepared              ? *prepared
                                 : target.belowFolder ? own.emplace(target.argument, DocumentInput::Found{})
                                                      : own.emplace(target.argument);
    if (input.unreadable()) {
        outcome.unreadable = Unreadable{input.shownAs(), *input.unreadable()};
        return outcome;
    }
    // Kept in a named local for the whole check, as checkDocument gets only the bare pointer from
    // compiled.get().
    const SharedSchema::Compiled compiled = schema.current();
    outcome.result = checkDocument(input.path(), input.shownAs(), choice, compiled.get(), fixes);
    // A document a folder listing found is looked at only when refused: most are accepted,
    // and for those the load's own opening said all there is to say.
    if (target.belowFolder && outcome.result->status != EVTCUS_OK) {
        // A reason found here turns a refusal into an unreadable document. The result is dropped
        // so that only one of the two is set, and the exit status becomes 2 instead of 1.
        if (std::optional<std::string> why = DocumentInput::whyUnreadable(input.path())) {
            outcome.result.reset();
            outcome.unreadable = Unreadable{input.shownAs(), std::move(*why)};
            return outcome;
        }
    }
    // Dropped on the worker, so that outcomes waiting for their turn in the report do not hold
    // tables nobody will show.
    if (!keepTable)
        outcome.result->table.reset();
    return outcome;
}

// Relies on checkTarget setting either unreadable or result on every path; with neither, the
// dereference below would be undefined.
int exitStatusOf(const DocumentOutcome &outcome) {
    if (outcome.unreadable)
        return kExitUsage;
    return outcome.result->status == EVTCUS_OK ? kExitAccepted : kExitRefused;
}

void checkAll(const CheckArgs &args, Run &run) {
    const Format format = chosenFormat(args, run);
    // Both schema checks come before the arguments are expanded, standard input is read or a
    // report is created, so a bad schema gives one line on stderr and no report.
    if (!run.schema.empty() && !fileReadable(run.schema)) {
        std::cerr << "evtcus: cannot read the schema '" << inert(run.schema) << "'\n";
        run.exitStatus = kExitUsage;
        return;
    }
    const SchemaChoice choice = chooseSchema(run.schema);
    if (const std::optional<std::string> missing = missingSchema(choice)) {
        std::cerr << "evtcus: " << *missing << '\n';
        run.exitStatus = kExitUsage;
        return;
    }
    const Scan scan = expandArguments(args.documents);
    const std::vector<Target> &targets = scan.targets;
    // One slot per target, null except for "-". A file named "-" that a folder listing found is an
    // ordinary file, hence the belowFolder test.
    std::vector<std::unique_ptr<DocumentInput>> prepared(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (!targets[i].belowFolder && targets[i].argument == "-")
            prepared[i] = std::make_unique<DocumentInput>(targets[i].argument);

    SharedSchema schema(choice);
    const std::unique_ptr<Report> report = reportFor(format, args.showTables);
    report->foundInFolders(scan.folders, scan.found);
    // Must cover every report that reads the table, because checkTarget discards it otherwise.
    const bool keepTables = format == Format::Json || args.showTables;
    // The text and JUnit reports show no fixes, and do not pay for proving them.
    const Fixes fixes = format == Format::Json || format == Format::Sarif ? Fixes::Proven : Fixes::None;
    // Sized up front, so the workers assign to separate elements and the vector never reallocates
    // under them.
    std::vector<DocumentOutcome> outcomes(targets.size());
    int worst = kExitAccepted;
    forEachInOrder(
        targets.size(), args.jobs ? args.jobs : defaultJobs(),
        [&](std::size_t i) { outcomes[i] = checkTarget(targets[i], prepared[i].get(), choice, schema, keepTables, fixes); },
        [&](std::size_t i) {
            // Taking the maximum works because the exit codes rise with gravity: outcomes 0, 2 and
            // 1 give 2.
            worst = std::max(worst, exitStatusOf(outcomes[i]));
            report->add(outcomes[i]);
            // Frees the problems, the table and any standard input text once reported, so a long
            // run does not pile them up.
            outcomes[i] = DocumentOutcome{};
            prepared[i].reset();
        });
    report->finish();
    run.exitStatus = worst;
}

} // namespace

void addCheckCommand(CLI::App &app, Run &run) {
    CLI::App *cmd = app.add_subcommand("check", "check documents as the agent loads them and explain each problem");
    cmd->fallthrough();
    // Shared, because the options bind to its fields and are filled after this function has
    // returned; the callback's copy of the pointer keeps it alive. Run is captured by reference
    // and must outlive the parsing.
    auto args = std::make_shared<CheckArgs>();
    cmd->add_option("documents", args->documents,
                    "the documents; a folder stands for every *.xml below it; - reads one from standard input")
        ->required()
        ->type_name("DOC.xml|FOLDER");
    cmd->add_flag("--table", args->showTables,
                  "after an accepted document, show the table it gives (the JSON always has it)");
    cmd->add_option("-j,--jobs", args->jobs, "check N documents at once (default: the machine's cores)")
        ->type_name("N")
        ->check(CLI::Validator(wholeNumberFromOne, "N"));
    cmd->add_option("--format", args->format, "the report: text (default), json, sarif or junit")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "json", "sarif", "junit"}));
    cmd->callback([&run, args] { checkAll(*args, run); });
}

} // namespace evtcus
