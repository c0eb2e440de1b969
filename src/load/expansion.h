// Entity references in a parsed document, replaced in the document's own tree before
// anything (validation included) looks at it, so the validator checks what the readers read.
// Never recurses along the element tree; never loads an entity from outside the document.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>

#include "diag/diag.h"
#include "load/options.h"

namespace qvparse {

// More text than the whole table holds, and more references than any customization needs.
inline constexpr std::size_t kMaxExpandedBytes = 1'000'000;
inline constexpr std::size_t kMaxEntityReferences = 10'000;

// Why the references of a document were refused, for a tool that explains it.
struct EntityRefusal {
    enum class Kind : std::uint8_t { None, External, Undeclared, TooLarge, OutOfMemory };
    Kind kind = Kind::None;
    const xmlChar *name = nullptr;        // the entity named; lives as long as the document
    long line = 0;                        // the reference's line
    const xmlNode *reference = nullptr;   // the reference refused, when it stands as content
    const xmlAttr *attribute = nullptr;   // the attribute value holding it, otherwise
};

// Replaces every reference to an internal entity that stands as element content with a
// copy of what the entity holds (text, or elements that are then validated and read like
// markup written in place), nested references included. References in attribute values
// stay: libxml2 substitutes them whenever a value is read. EVTCUS_OK, or EVTCUS_ERR_XML with
// the reason appended to diag when a reference names an external (SYSTEM or PUBLIC) or an
// undeclared entity, when the references together expand to more than either bound above
// (libxml2 catches reference loops and exponential nesting while parsing, but not one large
// entity referenced thousands of times), or when a copy could not be allocated; a given
// refusal, when given, learns what was refused. Given places, every node copied from an
// entity is placed where its reference stands: what an author can mend is the reference.
std::uint32_t replaceEntityReferences(xmlDocPtr doc, Diag &diag, EntityRefusal *refusal = nullptr,
                                      LoadObserver *places = nullptr);

} // namespace qvparse
