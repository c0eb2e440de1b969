// Converts between byte offsets, the checker's character places and the protocol's
// positions, through marks every few characters. Malformed UTF-8 counts a stray byte as one
// character: never reads beyond the text.
#include "lsp/positions.h"

#include <algorithm>

namespace evtcus::lsp {

namespace {

constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuation = 0x80;
constexpr unsigned char kFourByteLead = 0xF0;
constexpr std::size_t kLongestSequence = 4;
// A look-up finds the nearest mark and then walks at most this many characters, so a smaller
// stride shortens the walk and lengthens marks_.
constexpr std::size_t kStride = 32; // characters between two marks

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & kContinuationMask) == kContinuation; }

// The length of the UTF-8 sequence starting at text[at], within the text: a lead byte and
// the continuation bytes after it; any other byte alone.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // ASCII bytes and continuation bytes with no lead before them both stand alone.
    if (lead < 0xC0)
        return 1;
    std::size_t end = at + 1;
    // The length a lead byte announces is not consulted: C3 before a letter is one byte long, and
    // E2 before three continuation bytes takes all four.
    while (end < text.size() && end - at < kLongestSequence && isContinuation(text[end]))
        ++end;
    return end - at;
}

// Code units of one character: a four-byte UTF-8 sequence lies outside the Basic
// Multilingual Plane and takes a surrogate pair in UTF-16.
std::size_t unitsOf(std::string_view sequence, Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8:
        return sequence.size();
    case Encoding::Utf16:
        // The lead is tested as well as the size, because a malformed run can be four bytes long
        // behind a smaller lead; that run counts as one unit.
        return sequence.size() == 4 && static_cast<unsigned char>(sequence[0]) >= kFourByteLead ? 2 : 1;
    case Encoding::Utf32:
        break;
    }
    return 1;
}

} // namespace

const char *encodingName(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8:
        return "utf-8";
    case Encoding::Utf16:
        return "utf-16";
    case Encoding::Utf32:
        break;
    }
    return "utf-32";
}

LineIndex::LineIndex(std::string_view text, Encoding encoding) : text_(text), encoding_(encoding) {
    // Both tables begin with 0, so an empty text still has one line, and lineOf finds a start at
    // or before whatever offset it is given.
    starts_.push_back(0);
    checkerStarts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            checkerStarts_.push_back(i + 1);
        // The CR of a CR LF pair is passed over; the LF then ends the line and sets the end back
        // onto the CR. "a\r\nb" gives starts_ 0, 3 and ends_ 1, 4. "a\rb" gives starts_ 0, 2,
        // while checkerStarts_ holds 0 alone.
        const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if ((text[i] == '\n' || text[i] == '\r') && !crlf) {
            ends_.push_back(text[i] == '\n' && i > 0 && text[i - 1] == '\r' ? i - 1 : i);
            starts_.push_back(i + 1);
        }
    }
    // The last line has no break of its own; this entry keeps ends_ as long as starts_, so one
    // line index serves both.
    ends_.push_back(text.size());
    Mark mark;
    // marks_[k] stands after k * kStride characters, which markAtCharacter relies on. This first
    // mark, all zeros, gives the binary searches an entry to step back to.
    marks_.push_back(mark);
    for (std::size_t counted = 0; mark.byte < text.size();) {
        mark = nextCharacter(mark);
        if (++counted % kStride == 0)
            marks_.push_back(mark);
    }
}

LineIndex::Mark LineIndex::nextCharacter(Mark mark) const {
    const std::size_t length = sequenceLength(text_, mark.byte);
    mark.units += unitsOf(text_.substr(mark.byte, length), encoding_);
    mark.byte += length;
    ++mark.characters;
    return mark;
}

LineIndex::Mark LineIndex::markAtByte(std::size_t byte) const {
    byte = std::min(byte, text_.size());
    const auto after = std::upper_bound(marks_.begin(), marks_.end(), byte,
                                        [](std::size_t b, const Mark &m) { return b < m.byte; });
    Mark mark = *(after - 1);
    // In ASCII text, byte 40 starts from the mark at 32 and walks 8 characters. For a byte inside
    // a character the walk ends after that character.
    while (mark.byte < byte)
        mark = nextCharacter(mark);
    return mark;
}

LineIndex::Mark LineIndex::markAtCharacter(std::size_t characters) const {
    // Character 70 starts from marks_[2], at 64, and walks 6 more. A count beyond the text starts
    // from the last mark and stops at the text's end.
    Mark mark = marks_[std::min(characters / kStride, marks_.size() - 1)];
    while (mark.characters < characters && mark.byte < text_.size())
        mark = nextCharacter(mark);
    return mark;
}

LineIndex::Mark LineIndex::markAtUnits(std::size_t units) const {
    const auto after = std::upper_bound(marks_.begin(), marks_.end(), units,
                                        [](std::size_t u, const Mark &m) { return u < m.units; });
    Mark mark = *(after - 1);
    while (mark.byte < text_.size()) {
        const Mark next = nextCharacter(mark);
        // The character that would pass the target is not taken: in UTF-16, unit 1 of a surrogate
        // pair at the start of the text gives byte 0.
        if (next.units > units)
            break;
        mark = next;
    }
    return mark;
}

std::size_t LineIndex::lineOf(std::size_t offset) const {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
}

std::size_t LineIndex::lineEndByte(std::size_t line) const { return ends_[std::min(line, ends_.size() - 1)]; }

Position LineIndex::positionOf(Place place) const {
    if (place.line < 1)
        return {};
    const std::size_t line = std::min(static_cast<std::size_t>(place.line - 1), checkerStarts_.size() - 1);
    std::size_t end = line + 1 < checkerStarts_.size() ? checkerStarts_[line + 1] - 1 : text_.size();
    // The checker's lines are cut at the LF only, so the CR of a CR LF pair is still inside the
    // line and is left out here.
    if (end > checkerStarts_[line] && text_[end - 1] == '\r')
        --end;
    const Mark start = markAtByte(checkerStarts_[line]);
    const std::size_t column = static_cast<std::size_t>(std::max(place.column, 1L) - 1);
    return positionAt(std::min(markAtCharacter(start.characters + column).byte, end));
}

Position LineIndex::positionAt(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const std::size_t line = lineOf(offset);
    // An offset on the LF of a CR LF pair lies past the line's end and is taken back to the CR.
    const std::size_t within = std::min(offset, lineEndByte(line));
    return {static_cast<long>(line), static_cast<long>(markAtByte(within).units - markAtByte(starts_[line]).units)};
}

std::size_t LineIndex::offsetOf(Position position) const {
    if (position.line < 0)
        return 0;
    if (static_cast<std::size_t>(position.line) >= starts_.size())
        return text_.size();
    const std::size_t line = static_cast<std::size_t>(position.line);
    const std::size_t units = markAtByte(starts_[line]).units + static_cast<std::size_t>(std::max(position.character, 0L));
    // A position inside a surrogate pair or a UTF-8 sequence stays before its character.
    return std::min(markAtUnits(units).byte, lineEndByte(line));
}

Position LineIndex::afterCharacter(Place place) const {
    const Position start = positionOf(place);
    const std::size_t at = offsetOf(start);
    // At the line's end there is no character to cover, so the range comes out empty instead of
    // reaching over the line break.
    if (at >= lineEndByte(static_cast<std::size_t>(start.line)))
        return start;
    return positionAt(nextCharacter(markAtByte(at)).byte);
}

Position LineIndex::lineEnd(long line) const {
    // A negative line is taken as the first and one past the end as the last.
    const std::size_t clamped = std::min(static_cast<std::size_t>(std::max(line, 0L)), starts_.size() - 1);
    return positionAt(lineEndByte(clamped));
}

Position LineIndex::nextLineStart(long line) const {
    const std::size_t next = static_cast<std::size_t>(std::max(line, 0L)) + 1;
    if (next >= starts_.size())
        return positionAt(text_.size());
    return {static_cast<long>(next), 0};
}

} // namespace evtcus::lsp
