// What a value in the document stands for to the agent: a keyword of a vocabulary, an
// event's code or an event ID, told by where it stands. Numbers come from the library.
#pragma once

#include <cstdint>
#include <optional>

#include "explain/explain.h"
#include "facts.h"
#include "lsp/cursor.h"
#include "qvparseXML.h"

namespace evtcus::lsp {

using ValueKind = qvparse::ValueKind;

struct ValueMeaning {
    ValueKind kind;
    Vocabulary vocabulary = Vocabulary::Class; // for a keyword
};

std::optional<ValueMeaning> meaningOf(const AtCursor &at);

// The keyword's number, asked of the library's own lookups; nullopt for an unknown one.
std::optional<std::uint16_t> keywordNumber(Vocabulary vocabulary, const char *keyword);

// The display text the document gave the keyword numbered number, as the load stored it
// (UTF-8); empty when it gave none.
std::string customizedText(const EvtCusTable &table, Vocabulary vocabulary, std::uint16_t number);

} // namespace evtcus::lsp
