// Every problem the library's checks find in a parsed document, not only the first one the
// load stops at: each text, keyword, code and event ID, and every duplicate pair.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <vector>

#include "explain.h"
#include "load/options.h"

namespace evtcus {

struct Finding {
    const xmlNode *node = nullptr; // the element concerned (an attribute's element)
    Explanation explanation;
    bool schemaKind = false;            // a keyword, a code's form or a missing attribute: the schema's to refuse
    std::optional<qvparse::Slot> slot;  // the table row, when the value has one
    const xmlNode *other = nullptr;     // the other element of a duplicate
};

// Document order. Values go through the library's own functions into a scratch table that
// is then asked for its duplicates, as the loader's rules would find them.
std::vector<Finding> walkDocument(xmlDocPtr doc);

// The keywords of one element, which only a schema refuses: a section child's keyword
// attribute, or an event's class and its severity and log children. Cheap enough to ask
// of every element a load stores.
std::vector<Finding> keywordFindings(const xmlNode *element);

} // namespace evtcus
