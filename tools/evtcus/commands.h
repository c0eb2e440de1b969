// The checker's subcommands: each one registers itself on the command line with its options
// and its work. main.cpp adds them all; a subcommand reports its outcome through Run.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace evtcus {

inline constexpr int kExitAccepted = 0; // every document accepted, or a command that did its work
inline constexpr int kExitRefused = 1;  // the agent would refuse at least one document
inline constexpr int kExitUsage = 2;    // bad usage, or a file that cannot be read or written

// What the whole command line shares. --json and --schema may stand before or after the
// subcommand (subcommands fall through to the top level for them).
struct Run {
    bool json = false;          // machine-readable output on stdout, nothing else there
    std::string schema;         // --schema FILE; empty: the machine setting, then the installed schema
    int exitStatus = kExitAccepted;
};

void addCheckCommand(CLI::App &app, Run &run);
// Makes the proven fixes in documents (fix_command.cpp).
void addFixCommand(CLI::App &app, Run &run);
void addKeywordsCommand(CLI::App &app, Run &run);
void addTemplateCommand(CLI::App &app, Run &run);
// The HTML preview of a document (page/command.cpp).
void addRenderCommand(CLI::App &app, Run &run);
// The language server for editors (lsp/command.cpp).
void addLspCommand(CLI::App &app, Run &run);

} // namespace evtcus
