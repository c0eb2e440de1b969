// Runs a program of the build as a user would, through the shell, and gathers what it did.
// Standard input comes from a file; standard output and error are read back whole.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

struct ProgramRun {
    int exit; // -1 when it did not start or did not exit normally
    std::string out;
    std::string err;
};

// program with args in folder (the current one when empty), input on standard input.
ProgramRun runProgram(const std::filesystem::path &program, const std::vector<std::string> &args,
                      const std::filesystem::path &folder = {}, const std::string &input = "");

} // namespace qvtest
