// Where the commands' output goes: standard output, written straight to its descriptor, or
// a named file; a write that fails is remembered with its reason and said once, exit 2.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace evtcus {

// From here on std::cout writes to standard output through a buffer that keeps the first
// error of a write; a terminal gets each line as it is printed. Call once, before any output.
void takeStandardOutput();

// Flushes std::cout. When a write to it failed, says "cannot write standard output: REASON"
// on standard error and returns false; a reader that went away (a closed pipe) is not told.
bool standardOutputWritten();

// Writes bytes to the file at path, replacing what it held. The reason when that failed.
std::optional<std::string> writeFile(const std::string &path, std::string_view bytes);

// A file a command reads, and what it is to the command ("the document").
struct Input {
    const char *what;
    std::string path;
};

// Why target must not be written: it is one of inputs, the same file by device and inode
// whatever links lead to it ("'own.xml' is the document"). nullopt when it is none of them;
// a target or input that does not exist is none.
std::optional<std::string> overwritesInput(const std::string &target, const std::vector<Input> &inputs);

} // namespace evtcus
