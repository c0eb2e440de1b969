// Maps a refusal back to the document's elements: the loader's observer for the readers'
// refusals, a second reading of the document for the duplicate rules. Changes no table.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "load/context.h"

namespace evtcus {

// The element's line, name and start tag; an event's child also names its event.
ElementNote describeElement(const xmlNode *element, std::uint32_t status);

// Collects the elements the readers refuse, as a load's observer.
class ElementRecorder : public qvparse::LoadObserver {
  public:
    explicit ElementRecorder(std::vector<ElementNote> &sink) : sink_(sink) {}
    void refused(const xmlNode *element, std::uint32_t status) override;

  private:
    std::vector<ElementNote> &sink_;
};

// The duplicate rules look at the table's slots and events, after the elements are gone:
// this reads the document again and returns the elements that carry the duplicated text
// or (class, code) pair that table shows. Empty for any other status.
std::vector<ElementNote> locateDuplicates(const std::string &document, std::uint32_t status, const EvtCusTable &table);

// The loader gathers libxml2's validation messages without their places: this validates
// the document again, with the same schema, and returns the elements libxml2 refused.
std::vector<ElementNote> locateInvalid(const std::string &document, const std::string &schema);

} // namespace evtcus
