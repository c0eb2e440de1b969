// Positions in a buffer's text as the protocol counts them: 0-based lines, columns in the
// negotiated code units (UTF-16 by default). Only reads the text it indexes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "explain/problem.h"

namespace evtcus::lsp {

enum class Encoding { Utf8, Utf16, Utf32 };

// The protocol's name for an encoding ("utf-8", "utf-16", "utf-32").
const char *encodingName(Encoding encoding);

struct Position {
    long line = 0;      // 0-based
    long character = 0; // 0-based, in the encoding's code units
    friend bool operator==(const Position &, const Position &) = default;
};

// A UTF-8 text cut into lines as the protocol cuts it: at each carriage return, line feed,
// or the two together. The checker's places count lines by line feeds alone, as the loader
// does, and characters within them; they are taken as that. Positions beyond a line's end
// are taken as its end, as the protocol asks. Every look-up costs the same wherever it
// falls in the text, however long its line.
class LineIndex {
  public:
    LineIndex(std::string_view text, Encoding encoding);

    // A checker's place (1-based line, 1-based column in characters); (0, 0) when unknown.
    Position positionOf(Place place) const;
    Position positionAt(std::size_t offset) const;
    // The byte offset of a position, clamped to its line.
    std::size_t offsetOf(Position position) const;
    // One character on from place, within its line: a range of one character.
    Position afterCharacter(Place place) const;
    // The end of a line's text, before its line break.
    Position lineEnd(long line) const;
    // The start of the line after line; the end of the text when line is the last.
    Position nextLineStart(long line) const;

  private:
    // Where the text stands after some characters: its byte, and the characters and code
    // units before it, counted from the start of the text.
    struct Mark {
        std::size_t byte = 0, characters = 0, units = 0;
    };
    Mark markAtByte(std::size_t byte) const;      // the character holding byte counts as before it
    Mark markAtCharacter(std::size_t characters) const;
    Mark markAtUnits(std::size_t units) const;    // never inside a character
    Mark nextCharacter(Mark mark) const;
    std::size_t lineOf(std::size_t offset) const;
    std::size_t lineEndByte(std::size_t line) const;

    std::string_view text_;
    Encoding encoding_;
    std::vector<std::size_t> starts_;         // the byte where each of the protocol's lines starts
    std::vector<std::size_t> ends_;           // the byte of its line break, or the text's end
    std::vector<std::size_t> checkerStarts_;  // the byte where each line of the checker's starts
    std::vector<Mark> marks_;                 // every kStride characters, from the first
};

} // namespace evtcus::lsp
