// Positions in a buffer's text as the protocol counts them: 0-based lines, columns in the
// negotiated code units (UTF-16 by default). Only reads the text it indexes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "problem.h"

namespace evtcus::lsp {

enum class Encoding { Utf8, Utf16, Utf32 };

// The protocol's name for an encoding ("utf-8", "utf-16", "utf-32").
const char *encodingName(Encoding encoding);

struct Position {
    long line = 0;      // 0-based
    long character = 0; // 0-based, in the encoding's code units
    friend bool operator==(const Position &, const Position &) = default;
};

// A UTF-8 text cut into lines at each line feed (a carriage return before it belongs to
// the line's end). Positions beyond a line's end are taken as its end, as the protocol asks.
class LineIndex {
  public:
    LineIndex(std::string_view text, Encoding encoding);

    // A checker's place (1-based line, 1-based column in characters); (0, 0) when unknown.
    Position positionOf(Place place) const;
    Position positionAt(std::size_t offset) const;
    // The byte offset of a position, clamped to the text.
    std::size_t offsetOf(Position position) const;
    // One character on from place, within its line: a range of one character.
    Position afterCharacter(Place place) const;
    // The end of a line's text, before its line break.
    Position lineEnd(long line) const;

  private:
    std::string_view lineText(std::size_t line) const;

    std::string_view text_;
    Encoding encoding_;
    std::vector<std::size_t> starts_; // byte offset of each line's first byte
};

} // namespace evtcus::lsp
