// `evtcus check`: loads each document as the agent would, reports each one as soon as it is
// checked, then a summary. Exit status 0, 1 or 2 as commands.h says; reads the documents only.
#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include "check.h"
#include "commands.h"
#include "input.h"
#include "report.h"

namespace evtcus {

namespace {

void checkAll(const std::vector<std::string> &documents, bool showTables, Run &run) {
    if (!run.schema.empty() && !fileReadable(run.schema)) {
        std::cerr << "evtcus: cannot read the schema '" << run.schema << "'\n";
        run.exitStatus = kExitUsage;
        return;
    }
    const SchemaChoice schema = chooseSchema(run.schema);
    const std::unique_ptr<Report> report = run.json ? jsonReport(std::cout) : textReport(std::cout, showTables);
    int worst = kExitAccepted;
    for (const std::string &document : documents) {
        const DocumentInput input(document);
        DocumentOutcome outcome;
        if (input.unreadable()) {
            outcome.unreadable = Unreadable{input.shownAs(), *input.unreadable()};
            worst = kExitUsage;
        } else {
            outcome.result = checkDocument(input.path(), input.shownAs(), schema);
            if (outcome.result->status != EVTCUS_OK)
                worst = std::max(worst, kExitRefused);
        }
        report->add(outcome);
    }
    report->finish();
    run.exitStatus = worst;
}

} // namespace

void addCheckCommand(CLI::App &app, Run &run) {
    CLI::App *cmd = app.add_subcommand("check", "check documents as the agent loads them and explain each problem");
    cmd->fallthrough();
    auto documents = std::make_shared<std::vector<std::string>>();
    cmd->add_option("documents", *documents, "the documents; - reads one from standard input")
        ->required()
        ->type_name("DOC.xml");
    auto showTables = std::make_shared<bool>(false);
    cmd->add_flag("--table", *showTables, "after an accepted document, show the table it gives (the JSON always has it)");
    cmd->callback([&run, documents, showTables] { checkAll(*documents, *showTables, run); });
}

} // namespace evtcus
