// What one load carries from its caller down to every reader and rule: where the schema
// comes from and who listens. Internal to the library and its own tools; never exported.
#pragma once

#include <libxml/relaxng.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "load/place_book.h"
#include "load/problems.h"
#include "qvparseXML.h"

namespace qvparse {

// Told what a load meets, as facts: the one channel from the loader to its tools. Every
// member does nothing by default, and the loader's status, table and text never depend on
// whether anyone listens. Element pointers are valid only during the call that passes them.
class LoadObserver {
  public:
    virtual ~LoadObserver() = default;
    // With LoadOptions::everyProblem: each problem the load meets, in the order it meets
    // them, the deciding one marked.
    virtual void problem(const ProblemFact & /*fact*/) {}

    // Where the load records the places of the document it parses, for the facts to carry
    // and the observer to ask; nullptr: none are recorded, and facts carry lines alone.
    // The same book for the whole load, which records into it only while it tells every
    // problem; one book serves one load.
    virtual PlaceBook *placeBook() { return nullptr; }
};

// What a load wrote into a table that was zero before it, and into its scratch. Raised by
// every load it is given to, never lowered: start from zero.
struct TableWrites {
    // One past the furthest entry of evt written. It may exceed numEvt, as a second events
    // section starts the list over.
    std::uint16_t eventEntries = 0;
    // The map cells written, as class id * EVTCUS_NUM_CODES + code, in the order written:
    // the table's and the scratch's, a section started over included. Counted on beyond
    // what the list holds, where the whole map is to be cleared. Most documents customize
    // a few dozen events; the list stays small, as a caller keeps one with every table.
    static constexpr std::size_t kCellsKept = 64;
    std::uint16_t cellsWritten = 0;
    std::uint16_t cells[kCellsKept] = {};

    // The cells went past the list: the whole map is to be cleared.
    bool wholeMap() const { return cellsWritten > kCellsKept; }
    // All a load may write: what a table whose loads were not told needs cleared.
    static TableWrites everything() {
        TableWrites all;
        all.eventEntries = EVTCUS_MAX_EVENTS;
        all.cellsWritten = kCellsKept + 1;
        return all;
    }
};

// Puts a table that was zero before the loads told in writes back to zero, writing only
// where they wrote: most documents customize a few dozen events in a table of 800, and
// the map's 80 KiB are mostly zero.
void clearWritten(EvtCusTable &table, const TableWrites &writes);

struct LoadOptions {
    const char *schemaFile = nullptr; // nullptr: the machine setting, as loadEvtCus does
    LoadObserver *observer = nullptr; // nullptr: nobody listens
    // Go on after a refusal and tell the observer every problem. The caller's status, table
    // and errMsg stay those of a plain load: the going on writes into scratch, a table the
    // caller provides (no problems are told without one) holding what the caller's table
    // holds before the load, byte for byte. It is not copied here, as a caller checking
    // document after document keeps two zero tables at hand; the load writes into scratch
    // only when it refuses the document.
    bool everyProblem = false;
    EvtCusTable *scratch = nullptr;
    // Where given, told what the load wrote into the table and scratch, so that a caller who
    // loads document after document into two zero tables puts them back with clearWritten.
    TableWrites *written = nullptr;
    // A schema the caller compiled and keeps alive, unchanged, for the whole call; the load
    // validates against it instead of reading schemaFile. For the library's own tools only:
    // loadEvtCus reads the schema on every call, as libxml2 may be torn down between calls.
    xmlRelaxNGPtr compiledSchema = nullptr;
};

// loadEvtCus with a caller's options: the same statuses, table and text.
std::uint32_t loadEvtCusWith(EvtCusTable *table, const char *path, const LoadOptions &options);

} // namespace qvparse
