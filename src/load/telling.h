// How readers tell their problems while a load tells every problem: one call per kind of
// check, each a no-op in a plain load. Facts only; the loader's messages are the readers'.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>

#include "load/load_context.h"
#include "vocab/vocab.h"

namespace qvparse {

// A text refused with status (storeCusText's) for a field of fieldSize bytes; also names a
// character without an ISO-8859-1 form that a length or line-feed refusal hides.
void tellText(const LoadContext &load, const xmlNode *element, const char *text, std::size_t fieldSize,
              std::uint32_t status);

// A keyword in attribute (nullptr: the element's text) that the table does not hold, or
// that is absent.
void tellKeyword(const LoadContext &load, const xmlNode *element, const char *attribute, const char *keyword,
                 Vocabulary vocabulary);

// A slot stored from element: a warning when an earlier element of this load stored it.
void tellStored(const LoadContext &load, Slot slot, const xmlNode *element);

// Every pair of equal slots (or events) of kind not told yet, with both elements.
void tellDuplicates(const LoadContext &load, SlotKind kind);

} // namespace qvparse
