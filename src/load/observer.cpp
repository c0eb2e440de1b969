// Holds the one optional element observer and forwards the readers' notes to it.
// Calls nothing else and changes nothing in the loader's own state.
#include "load/observer.h"

namespace qvparse {

namespace {
ElementObserver current = nullptr;
}

void setElementObserver(ElementObserver observer) { current = observer; }

void noteElement(const xmlNode *element, std::uint32_t status) {
    if (current)
        current(element, status);
}

} // namespace qvparse
