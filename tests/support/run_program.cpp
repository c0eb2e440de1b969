// Starts a program through the system's shell with its arguments quoted, its output and
// error captured through files in a temporary folder of the test's own.
#include "support/run_program.h"

#include <cstdlib>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include "support/loading.h"

namespace qvtest {

namespace {

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

} // namespace

ProgramRun runProgram(const std::filesystem::path &program, const std::vector<std::string> &args,
                      const std::filesystem::path &folder, const std::string &input) {
    const TempDir dir;
    const std::filesystem::path in = dir.write("stdin.txt", input);
    const std::filesystem::path out = dir.path() / "stdout.txt";
    const std::filesystem::path err = dir.path() / "stderr.txt";
    std::string command;
    if (!folder.empty()) {
#if defined(_WIN32)
        command = "cd /d " + quoted(folder.string()) + " && ";
#else
        command = "cd " + quoted(folder.string()) + " && ";
#endif
    }
    command += quoted(program.string());
    for (const std::string &a : args)
        command += " " + quoted(a);
    command += " <" + quoted(in.string()) + " >" + quoted(out.string()) + " 2>" + quoted(err.string());
#if defined(_WIN32)
    command = "\"" + command + "\""; // cmd strips the outer pair
#endif
#if defined(_WIN32)
    // Under Wine on a busy machine the shell now and then fails to start at all, or starts
    // and cannot start the program (cmd's own status then, which no program of the build
    // gives).
    constexpr int kStartAttempts = 3;
    constexpr int kShellCouldNotStartIt = 9009;
    int status = -1;
    for (int attempt = 0; attempt < kStartAttempts && (status == -1 || status == kShellCouldNotStartIt); ++attempt)
        status = std::system(command.c_str());
    const int exit = status;
#else
    const int status = std::system(command.c_str());
    const int exit = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return {exit, readFile(out), readFile(err)};
}

} // namespace qvtest
