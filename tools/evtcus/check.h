// One document checked as the agent loads it: the loader's verdict and text, the schema used
// and why, and every problem in the author's terms. Other subcommands build on CheckResult.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "problem.h"
#include "qvparseXML.h"
#include "schema_choice.h"

namespace evtcus {

struct CheckResult {
    std::string file;                   // the document as the report names it
    SchemaChoice schema;
    std::uint32_t status = EVTCUS_OK;   // what loadEvtCus returns for it
    std::string errMsg;                 // the table's errMsg, byte for byte
    std::vector<Problem> problems;      // document order; the deciding ones marked
    std::unique_ptr<EvtCusTable> table; // zero-filled before the load, as an agent wanting defaults passes it
};

// path: a regular, readable file (the caller checked); shownAs: its name in the report.
// An accepted document without warnings costs one load and nothing more.
CheckResult checkDocument(const std::string &path, const std::string &shownAs, const SchemaChoice &schema);

} // namespace evtcus
