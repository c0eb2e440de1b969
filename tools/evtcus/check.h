// One run of the checker: loads a document through loadEvtCus exactly as the agent would
// and gathers what it needs to explain the outcome. Never reimplements the loader's rules.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qvparseXML.h"

namespace evtcus {

// An element of the document that a status or a warning points at.
struct ElementNote {
    long line;            // as libxml2 counts it; 0 when unknown
    std::string element;  // the element's name
    std::string context;  // start tag with its attributes, and the event it belongs to
    std::uint32_t status; // 0 for a warning that did not stop the load
};

enum class SchemaSource {
    Option,  // --schema
    Setting, // the machine setting named a folder
    Fallback // no usable setting: the bare file name, resolved in the current directory
};

struct CheckResult {
    std::string document;
    std::string schemaPath;
    SchemaSource schemaSource = SchemaSource::Fallback;
    bool schemaReadable = false;
    std::uint32_t status = EVTCUS_OK;
    std::string diagnostics; // the table's errMsg, shown as UTF-8
    std::vector<ElementNote> elements;
    std::unique_ptr<EvtCusTable> table; // zero-filled before the load, as an agent wanting defaults passes it
};

struct CheckOptions {
    std::string document;
    std::optional<std::string> schema;
};

// The caller has made sure that the document and any --schema file can be read and that
// the schema path fits the loader's path buffer.
CheckResult checkDocument(const CheckOptions &options);

// The longest --schema path the loader can take.
std::size_t maxSchemaPathLength();

// True when path names a file that can be opened and read (a folder cannot).
bool fileReadable(const std::string &path);

} // namespace evtcus
