// `evtcus check`: loads each document as the agent would and reports the verdicts, then a
// summary. Exit status 0, 1 or 2 as commands.h says; reads the documents only.
#include <iostream>
#include <memory>
#include <vector>

#include "check.h"
#include "commands.h"
#include "report.h"

namespace evtcus {

namespace {

int checkOne(const std::string &document, const Run &run) {
    CheckOptions options{document, run.schema.empty() ? std::nullopt : std::optional<std::string>(run.schema)};
    if (!fileReadable(document)) {
        std::cerr << "evtcus: cannot read the document '" << document << "'\n";
        return kExitUsage;
    }
    if (options.schema && !fileReadable(*options.schema)) {
        std::cerr << "evtcus: cannot read the schema '" << *options.schema << "'\n";
        return kExitUsage;
    }
    const CheckResult result = checkDocument(options);
    const nlohmann::ordered_json model = toJson(result);
    if (run.json)
        printJson(model, std::cout);
    else
        printText(model, std::cout);
    return result.status == EVTCUS_OK ? kExitAccepted : kExitRefused;
}

} // namespace

void addCheckCommand(CLI::App &app, Run &run) {
    CLI::App *cmd = app.add_subcommand("check", "check documents as the agent loads them and explain each problem");
    cmd->fallthrough();
    auto documents = std::make_shared<std::vector<std::string>>();
    cmd->add_option("documents", *documents, "the documents; - reads one from standard input")
        ->required()
        ->type_name("DOC.xml...");
    cmd->callback([&run, documents] {
        int worst = kExitAccepted;
        for (const std::string &document : *documents)
            worst = std::max(worst, checkOne(document, run));
        run.exitStatus = worst;
    });
}

} // namespace evtcus
