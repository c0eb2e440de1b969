// Which schema a check validates against, and why: --schema, else the machine setting when
// it names a readable schema, else the schema installed with evtcus.
#pragma once

#include <string>

namespace evtcus {

enum class SchemaSource {
    Option,    // --schema
    Setting,   // the agent's machine setting, as the agent itself would use it
    Installed, // ../share/qvparseXML/event_TALVO.rng beside evtcus's folder
    None,      // nothing readable: the load goes as the agent's would and fails
};

struct SchemaChoice {
    std::string path;
    SchemaSource source = SchemaSource::None;
    std::string why; // one line for the report
};

SchemaChoice chooseSchema(const std::string &option);

// "option", "setting", "installed", "none"
const char *sourceName(SchemaSource source);

// True when path names a regular file that can be opened and read.
bool fileReadable(const std::string &path);
// Whether path opens for reading, whatever it is: for a file already known to be one.
bool opensForReading(const std::string &path);

} // namespace evtcus
