// evtcus: checks an event customization document the way the agent loads it.
// Exit status 0 when the agent would accept it, 1 when it would refuse it, 2 for bad use.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "check.h"
#include "report.h"

namespace {

constexpr int kAccepted = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;

constexpr const char kHelp[] = R"(Usage: evtcus check DOC.xml [--schema FILE] [--json]
       evtcus --help

Loads an event customization document exactly as the agent does (validation against the
RelaxNG schema, then the loader's own rules) into an empty table and reports the outcome:
the status with its meaning, the diagnostic text, the schema file used, the line of the
element a refusal points at and, when the document is accepted, the table it gives.

Options:
  --schema FILE  validate against FILE instead of the schema the machine setting names
  --json         print the report as JSON
  -h, --help     print this help

Exit status: 0 accepted, 1 refused by the agent, 2 bad usage or a file that cannot be read.
)";

struct UsageError {
    std::string message;
};

struct Command {
    bool help = false;
    bool json = false;
    evtcus::CheckOptions check;
};

bool isHelp(std::string_view a) { return a == "-h" || a == "--help"; }

Command parse(const std::vector<std::string_view> &args) {
    Command cmd;
    if (args.empty())
        throw UsageError{"no command given"};
    if (isHelp(args[0]) || args[0] == "help") {
        cmd.help = true;
        return cmd;
    }
    if (args[0] != "check")
        throw UsageError{"unknown command '" + std::string(args[0]) + "'"};
    std::optional<std::string> document;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (isHelp(a)) {
            cmd.help = true;
            return cmd;
        }
        if (a == "--json") {
            cmd.json = true;
        } else if (a == "--schema" || a.starts_with("--schema=")) {
            if (cmd.check.schema)
                throw UsageError{"--schema given more than once"};
            std::string_view file;
            if (a == "--schema") {
                if (i + 1 == args.size())
                    throw UsageError{"--schema needs a file"};
                file = args[++i];
            } else {
                file = a.substr(std::string_view("--schema=").size());
            }
            if (file.empty())
                throw UsageError{"--schema needs a file"};
            cmd.check.schema = std::string(file);
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError{"unknown option '" + std::string(a) + "'"};
        } else if (document) {
            throw UsageError{"more than one document given ('" + *document + "' and '" + std::string(a) + "')"};
        } else {
            document = std::string(a);
        }
    }
    if (!document)
        throw UsageError{"no document given"};
    cmd.check.document = *document;
    return cmd;
}

// A file named on the command line that cannot be read is the user's mistake, not a
// document the agent would refuse.
std::optional<std::string> unreadableInput(const evtcus::CheckOptions &check) {
    if (!evtcus::fileReadable(check.document))
        return "cannot read the document '" + check.document + "'";
    if (check.schema) {
        if (check.schema->size() > evtcus::maxSchemaPathLength())
            return "the schema path is longer than the " + std::to_string(evtcus::maxSchemaPathLength()) +
                   " bytes the loader takes";
        if (!evtcus::fileReadable(*check.schema))
            return "cannot read the schema '" + *check.schema + "'";
    }
    return std::nullopt;
}

int fail(const std::string &message, bool hint) {
    std::cerr << "evtcus: " << message << (hint ? " (see evtcus --help)\n" : "\n");
    return kUsage;
}

} // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
    // Texts are printed as UTF-8.
    SetConsoleOutputCP(CP_UTF8);
#endif
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    Command cmd;
    try {
        cmd = parse(args);
    } catch (const UsageError &e) {
        return fail(e.message, true);
    }
    if (cmd.help) {
        std::cout << kHelp;
        return kAccepted;
    }
    if (const auto problem = unreadableInput(cmd.check))
        return fail(*problem, false);

    const evtcus::CheckResult result = evtcus::checkDocument(cmd.check);
    const nlohmann::ordered_json model = evtcus::toJson(result);
    if (cmd.json)
        evtcus::printJson(model, std::cout);
    else
        evtcus::printText(model, std::cout);
    std::cout.flush();
    return result.status == EVTCUS_OK ? kAccepted : kRefused;
}
