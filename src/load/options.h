// What one load carries from its caller down to every reader and rule: where the schema
// comes from and who listens. Internal to the library and its own tools; never exported.
#pragma once

#include <libxml/relaxng.h>
#include <libxml/tree.h>

#include <cstdint>

#include "qvparseXML.h"

namespace qvparse {

// A place in the table that a reader filled: a display-text slot of one string section
// (index = severity number, log location id or class id) or an event entry (index into evt).
enum class SlotKind : std::uint8_t { Severity, LogLocation, Class, Event };

struct Slot {
    SlotKind kind;
    std::uint16_t index;
};

// Told what a load does. Every member does nothing by default, and the loader's status,
// table and text never depend on whether anyone listens. Element pointers are valid only
// during the call that passes them.
class LoadObserver {
  public:
    virtual ~LoadObserver() = default;
    // A reader stored this slot (text slot or event entry) from this element.
    virtual void stored(Slot, const xmlNode * /*element*/) {}
    // A reader refused this element (status non-zero), or warned about it (status 0, an
    // event ID of zero).
    virtual void refused(const xmlNode * /*element*/, std::uint32_t /*status*/) {}
    // A duplicate rule refused the load because these two slots (or two event entries)
    // hold the same text (the same class and code). The pair rule runs after the document
    // is freed, so no element is passed: map slots to elements through stored().
    virtual void collided(Slot /*first*/, Slot /*second*/, std::uint32_t /*status*/) {}
};

struct LoadOptions {
    const char *schemaFile = nullptr; // nullptr: the machine setting, as loadEvtCus does
    LoadObserver *observer = nullptr; // nullptr: nobody listens
    // A schema the caller compiled and keeps alive, unchanged, for the whole call; the load
    // validates against it instead of reading schemaFile. For the library's own tools only:
    // loadEvtCus reads the schema on every call, as libxml2 may be torn down between calls.
    xmlRelaxNGPtr compiledSchema = nullptr;
};

// loadEvtCus with a caller's options: the same statuses, table and text.
std::uint32_t loadEvtCusWith(EvtCusTable *table, const char *path, const LoadOptions &options);

} // namespace qvparse
