// Lets a diagnostic tool learn which element a reader refused, while the document is alive.
// Null by default; the loader's results never depend on whether anyone listens.
#pragma once

#include <libxml/tree.h>

#include <cstdint>

namespace qvparse {

// Told about the element behind a reader's refusal (status non-zero) or warning (status
// 0, e.g. an event ID of zero). The node is valid only during the call. Not exported from
// the shared library; the library itself never installs one.
using ElementObserver = void (*)(const xmlNode *element, std::uint32_t status);

// nullptr removes the observer. One load at a time, as for the loader itself.
void setElementObserver(ElementObserver observer);

// Called by the readers; does nothing when no observer is installed.
void noteElement(const xmlNode *element, std::uint32_t status);

} // namespace qvparse
