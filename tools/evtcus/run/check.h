// One document checked as the agent loads it: the loader's verdict and text, the schema used
// and why, and every problem in the author's terms. Other subcommands build on CheckResult.
#pragma once

#include <libxml/relaxng.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facts.h"
#include "explain/problem.h"
#include "qvparseXML.h"
#include "run/schema_choice.h"

namespace evtcus {

// Gives the table back for the next document (a few are kept), or frees it, with what the
// next one must clear: nothing when untouched, else what the loader told it wrote; by
// default, all of it.
struct FreeTable {
    bool touched = true;
    qvparse::TableWrites written = qvparse::TableWrites::everything();
    void operator()(EvtCusTable *table) const;
};
using TablePtr = std::unique_ptr<EvtCusTable, FreeTable>;

// A zero-filled table, as an agent wanting defaults passes it. A new one is mapped from the
// system, zero as it comes; one given back is cleared by hand where it was written, which
// costs less than the page faults of a fresh mapping for every document of a run.
TablePtr zeroTable();

// How many texts and events a load's table holds: what the agent uses of the document.
struct Customized {
    std::size_t severities = 0, logLocations = 0, classes = 0, events = 0;
};
Customized customizedIn(const EvtCusTable &table);

struct CheckResult {
    std::string file;                   // the document as the report names it
    SchemaChoice schema;
    std::uint32_t status = EVTCUS_OK;   // what loadEvtCus returns for it
    std::string errMsg;                 // the table's errMsg, byte for byte
    std::vector<Problem> problems;      // document order; the deciding ones marked
    TablePtr table;                     // zero-filled before the load
    Customized customized;              // counted from the table, which a report may drop
    // The document's text, read only when the library made a fix for one of its problems.
    std::optional<qvparse::fix::DocumentText> document;
};

// path: a regular, readable file (the caller checked); shownAs: its name in the report.
// compiled: the chosen schema compiled by the caller, who keeps it alive during the call,
// for the load to validate against; nullptr: the load reads the schema itself.
// Whether the problems come with the fixes the library proved: only for a report that
// offers them, as each costs a load of its result.
enum class Fixes : bool { None, Proven };

// An accepted document without warnings costs one load and nothing more; a fix the library
// makes costs a load of its result, and only a proven one is kept.
CheckResult checkDocument(const std::string &path, const std::string &shownAs, const SchemaChoice &schema,
                          xmlRelaxNGPtr compiled = nullptr, Fixes fixes = Fixes::Proven);

// One load and nothing more: with Fixes::Proven the fixes the library made are kept
// unproven and unplaced, for keepProvenFixes; with Fixes::None there are none, which is what
// a proof loads a fix's result with.
CheckResult checkOnce(const std::string &path, const std::string &shownAs, const SchemaChoice &schema,
                      xmlRelaxNGPtr compiled = nullptr, Fixes fixes = Fixes::None);

} // namespace evtcus
