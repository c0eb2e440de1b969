// The documents a check command names: files and "-" as given, folders as every *.xml below
// them. The list is in a stable order: arguments as given, a folder's documents by path.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace evtcus {

struct Target {
    std::string argument;               // a file, "-", or a document found below a folder
    std::optional<std::string> problem; // a folder that could not be read, with the reason
    bool belowFolder = false;           // found below a folder argument
};

struct Scan {
    std::vector<Target> targets;
    std::size_t folders = 0; // folder arguments
    std::size_t found = 0;   // documents found below them
};

// Every *.xml (any case) below a folder argument, found recursively, sorted by its path
// below the folder. Links to folders are not followed; a link to a file is taken only when
// it leads to a file inside the same folder argument. Anything else stays as given.
Scan expandArguments(const std::vector<std::string> &arguments);

} // namespace evtcus
