// Initialises libxml2's parser and its RelaxNG and XML Schema type libraries exactly once.
// Never cleans them up: compiled schemas of the agent point into these tables.
#include "xml/init.h"

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/xmlschemastypes.h>

#include <mutex>

#include "platform/module.h"

namespace qvparse {

// xmlInitParser takes a lock of its own, but the two type libraries take none: two first
// validations at once would race on their tables.
void prepareLibxml2() {
    // Before call_once: on Windows that takes a TLS index which unloading would lose.
    platform::keepLoaded();
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSchemaInitTypes();
        xmlRelaxNGInitTypes();
    });
}

} // namespace qvparse
