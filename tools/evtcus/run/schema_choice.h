// Which schema a check validates against, and why: --schema, else the machine setting when
// it names a readable schema, else the schema installed with evtcus or its source tree's.
#pragma once

#include <optional>
#include <string>

namespace evtcus {

enum class SchemaSource {
    Option,     // --schema
    Setting,    // what the agent itself would use: its machine setting, else its current folder's
    Installed,  // the install folders' relative path (../share/qvparseXML) from evtcus's folder
    SourceTree, // schema/event_TALVO.rng of the tree evtcus was built from, run from its build folder
    None,       // nothing readable: checking would only refuse every document
};

struct SchemaChoice {
    std::string path;
    SchemaSource source = SchemaSource::None;
    std::string why; // one line for the report
};

SchemaChoice chooseSchema(const std::string &option);

// Why nothing can be checked (one line, for standard error), when the choice found no schema.
std::optional<std::string> missingSchema(const SchemaChoice &choice);

// "option", "setting", "installed", "source-tree", "none"
const char *sourceName(SchemaSource source);

// True when path names a regular file that can be opened and read.
bool fileReadable(const std::string &path);
// Whether path opens for reading, whatever it is: for a file already known to be one.
bool opensForReading(const std::string &path);

} // namespace evtcus
