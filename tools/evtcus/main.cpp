// evtcus: checks event customization documents the way the agent loads them, lists the
// vocabulary and writes a starting document. Exit status: see commands.h.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "commands.h"
#include "facts.h"
#include "run/output.h"

namespace {

constexpr const char kDescription[] =
    "evtcus checks event customization documents exactly as the agent loads them (validation\n"
    "against the RelaxNG schema, then the loader's own rules) and explains every problem in\n"
    "the author's terms.";

constexpr const char kExamples[] = R"(
Examples:
  evtcus check doc.xml                 check one document; problems as FILE:LINE:COL: error: ...
  evtcus check a.xml b.xml --json      several documents, the report as JSON
  evtcus check docs/ --format sarif    every *.xml below docs/, on every core, as SARIF for CI
  evtcus check docs/ --format junit -j 4   the same as JUnit XML, four documents at a time
  cat doc.xml | evtcus check -         a document from standard input
  evtcus fix doc.xml                   make every proven fix in doc.xml, then check it again
  evtcus fix doc.xml --dry-run         the same fixes as a unified diff; doc.xml stays as it is
  evtcus check doc.xml --schema a.rng  validate against a.rng instead of the agent's schema
  evtcus keywords                      every class, severity and log location keyword
  evtcus template > start.xml          a complete starting document that passes the check
  evtcus render doc.xml -o page.html   an HTML page of the table, to sort, filter and print
  evtcus lsp                           a language server for editors (docs/editors.md)

Schema: --schema; else the one the machine setting names, when it can be read; else the
schema installed with evtcus (../share/qvparseXML/event_TALVO.rng beside its folder); run
from its build folder, the source tree's; none at all: status 2.
Exit status: 0 all accepted, 1 any refused by the agent, 2 bad usage, an unreadable file or a
failed write.)";

// The release as every package names it, and beside it the DLL's version strings, which
// spell the same numbers the way the agent's installers show them.
constexpr const char kVersion[] =
    "evtcus " QVPARSEXML_VERSION_STRING " (qvparseXML; DLL version strings " QVPARSEXML_VERSION_TEXT ")";

int usageError(const std::string &message) {
    std::cerr << "evtcus: " << message << " (see evtcus --help)\n";
    return evtcus::kExitUsage;
}

// Runs the command line; the exit status, before standard output is known to be written.
int runCommandLine(CLI::App &app, const evtcus::Run &run, int argc, char **argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        // CLI11 reports a misspelt command as a missing one.
        const std::vector<std::string> unknown = app.remaining();
        if (app.get_subcommands().empty() && !unknown.empty())
            return usageError("unknown command '" + unknown.front() + "'");
        return usageError(e.what());
    } catch (const std::exception &e) {
        std::cerr << "evtcus: " << e.what() << '\n';
        return evtcus::kExitUsage;
    }
    return run.exitStatus;
}

} // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
    // Texts are printed as UTF-8, with the same line ends as everywhere: a template or a
    // JSON report redirected to a file is the same file on every system.
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    evtcus::takeStandardOutput();
    evtcus::Run run;
    CLI::App app{kDescription, "evtcus"};
    // A document path such as /work/doc.xml must stay a path on Windows too; subcommands
    // take this from the app when they are added.
    app.allow_windows_style_options(false);
    app.footer(kExamples);
    app.set_version_flag("--version", kVersion, "print the version and exit");
    app.add_flag("--json", run.json, "print the report as JSON");
    app.add_option("--schema", run.schema, "validate against FILE instead of the agent's schema")
        ->type_name("FILE");
    app.require_subcommand(1);
    evtcus::addCheckCommand(app, run);
    evtcus::addFixCommand(app, run);
    evtcus::addKeywordsCommand(app, run);
    evtcus::addTemplateCommand(app, run);
    evtcus::addRenderCommand(app, run);
    evtcus::addLspCommand(app, run);
    const int status = runCommandLine(app, run, argc, argv);
    return evtcus::standardOutputWritten() ? status : evtcus::kExitUsage;
}
