// `evtcus lsp`: the checker as a language server on standard input and output, with the
// schema chosen as `check` chooses it. Writes nothing but protocol messages to stdout.
#include <cstdio>
#include <iostream>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "commands.h"
#include "lsp/server.h"
#include "run/schema_choice.h"

namespace evtcus {

namespace {

void serveStandardStreams(Run &run) {
    if (!run.schema.empty() && !fileReadable(run.schema)) {
        std::cerr << "evtcus: cannot read the schema '" << run.schema << "'\n";
        run.exitStatus = kExitUsage;
        return;
    }
#if defined(_WIN32)
    // Content-Length counts bytes: no line ends may be translated on the way.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::ios::sync_with_stdio(false);
    run.exitStatus = lsp::serve(std::cin, std::cout, chooseSchema(run.schema));
}

} // namespace

void addLspCommand(CLI::App &app, Run &run) {
    CLI::App *cmd = app.add_subcommand("lsp", "serve editors as a language server on standard input and output");
    cmd->fallthrough();
    cmd->callback([&run] { serveStandardStreams(run); });
}

} // namespace evtcus
