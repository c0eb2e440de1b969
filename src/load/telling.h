// How readers tell their problems while a load tells every problem: one call per kind of
// check, each a no-op in a plain load. Facts only; the loader's messages are the readers'.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>

#include "load/load_context.h"
#include "vocab/vocab.h"

namespace qvparse {

// The work behind the calls below, done only while every problem is told.
namespace telling {
void text(const LoadContext &load, const xmlNode *element, const char *text, std::size_t fieldSize,
          std::uint32_t status);
void keyword(const LoadContext &load, const xmlNode *element, const char *attribute, const char *keyword,
             Vocabulary vocabulary);
void stored(const LoadContext &load, Slot slot, const xmlNode *element);
void duplicates(const LoadContext &load, SlotKind kind);
} // namespace telling

// Each is a test of one pointer in a plain load.

// A text refused with status (storeCusText's) for a field of fieldSize bytes; also names a
// character without an ISO-8859-1 form that a length or line-feed refusal hides.
inline void tellText(const LoadContext &load, const xmlNode *element, const char *text, std::size_t fieldSize,
                     std::uint32_t status) {
    if (load.report)
        telling::text(load, element, text, fieldSize, status);
}

// A keyword in attribute (nullptr: the element's text) that the table does not hold, or
// that is absent. known: the reader's own lookup found it, which settles it.
inline void tellKeyword(const LoadContext &load, const xmlNode *element, const char *attribute, const char *keyword,
                        Vocabulary vocabulary, bool known) {
    if (load.report && !known)
        telling::keyword(load, element, attribute, keyword, vocabulary);
}

// The same where the reader's lookup does not say whether it found the keyword.
inline void tellKeyword(const LoadContext &load, const xmlNode *element, const char *attribute, const char *keyword,
                        Vocabulary vocabulary) {
    if (load.report)
        tellKeyword(load, element, attribute, keyword, vocabulary, knownKeyword(vocabulary, keyword));
}

// A slot stored from element: a warning when an earlier element of this load stored it.
inline void tellStored(const LoadContext &load, Slot slot, const xmlNode *element) {
    if (load.report)
        telling::stored(load, slot, element);
}

// Every pair of equal slots (or events) of kind not told yet, with both elements.
inline void tellDuplicates(const LoadContext &load, SlotKind kind) {
    if (load.report)
        telling::duplicates(load, kind);
}

} // namespace qvparse
