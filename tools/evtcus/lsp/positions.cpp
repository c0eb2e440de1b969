// Converts between byte offsets, the checker's character places and the protocol's
// positions. Malformed UTF-8 counts a byte as one character: never reads beyond the text.
#include "lsp/positions.h"

#include <algorithm>

namespace evtcus::lsp {

namespace {

constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuation = 0x80;
constexpr unsigned char kFourByteLead = 0xF0;

// Continuation bytes have the top bits 10: 0xA9 masked gives 0x80 and is one, 0xC3 masked gives
// 0xC0 and is not.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & kContinuationMask) == kContinuation; }

// The length of the UTF-8 sequence starting at text[at], within the text.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    // Starts one byte on, so the length is at least 1 and the loops that advance by it always end.
    std::size_t end = at + 1;
    while (end < text.size() && isContinuation(text[end]))
        ++end;
    return end - at;
}

// Code units of one character: a four-byte UTF-8 sequence lies outside the Basic
// Multilingual Plane and takes a surrogate pair in UTF-16.
long unitsOf(std::string_view sequence, Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8:
        return static_cast<long>(sequence.size());
    case Encoding::Utf16:
        // Tests the lead byte as well as the length, so four malformed bytes without such a lead
        // count as one unit. U+1F600 counts 4 in UTF-8, 2 in UTF-16 and 1 in UTF-32.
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
    // The first line exists even in an empty text, so starts_.size() - 1 is a valid index
    // everywhere below. The text "a\nb\n" gives starts 0, 2 and 4, the last being an empty line.
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts_.push_back(i + 1);
}

std::string_view LineIndex::lineText(std::size_t line) const {
    if (line >= starts_.size())
        return {};
    const std::size_t begin = starts_[line];
    std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size();
    // The test against begin keeps an empty line from looking at the byte before it.
    if (end > begin && text_[end - 1] == '\r')
        --end;
    return text_.substr(begin, end - begin);
}

Position LineIndex::positionOf(Place place) const {
    if (place.line < 1)
        return {};
    const std::size_t line = std::min(static_cast<std::size_t>(place.line - 1), starts_.size() - 1);
    const std::string_view text = lineText(line);
    long units = 0;
    std::size_t at = 0;
    // Column 1 is the line's start, so the loop steps over column - 1 characters and stops early
    // at the line's end. In UTF-16, column 3 after "a" and U+1F600 gives character 3, from 1 + 2
    // units.
    for (long column = 1; column < place.column && at < text.size(); ++column) {
        const std::size_t length = sequenceLength(text, at);
        units += unitsOf(text.substr(at, length), encoding_);
        at += length;
    }
    return {static_cast<long>(line), units};
}

Position LineIndex::positionAt(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const std::size_t line = static_cast<std::size_t>(next - starts_.begin()) - 1;
    const std::string_view text = lineText(line);
    // An offset within the line break counts as the end of the line's text.
    const std::size_t within = std::min(offset - starts_[line], text.size());
    long units = 0;
    for (std::size_t at = 0; at < within;) {
        const std::size_t length = sequenceLength(text, at);
        units += unitsOf(text.substr(at, length), encoding_);
        at += length;
    }
    return {static_cast<long>(line), units};
}

std::size_t LineIndex::offsetOf(Position position) const {
    if (position.line < 0)
        return 0;
    if (static_cast<std::size_t>(position.line) >= starts_.size())
        return text_.size();
    const std::size_t line = static_cast<std::size_t>(position.line);
    const std::string_view text = lineText(line);
    std::size_t at = 0;
    // A position inside a surrogate pair or a UTF-8 sequence stays before its character.
    for (long units = 0; at < text.size();) {
        const std::size_t length = sequenceLength(text, at);
        units += unitsOf(text.substr(at, length), encoding_);
        // Checked before at moves on, so character 1 on a line starting with U+1F600 gives the
        // line's first byte in UTF-16. A negative character also ends at the line's start.
        if (units > position.character)
            break;
        at += length;
    }
    return starts_[line] + at;
}

Position LineIndex::afterCharacter(Place place) const {
    const Position start = positionOf(place);
    const std::string_view text = lineText(static_cast<std::size_t>(start.line));
    const std::size_t at = offsetOf(start) - starts_[static_cast<std::size_t>(start.line)];
    // Nothing follows at the line's end, so the start comes back and the range is empty instead of
    // reaching into the next line.
    if (at >= text.size())
        return start;
    return {start.line, start.character + unitsOf(text.substr(at, sequenceLength(text, at)), encoding_)};
}

Position LineIndex::lineEnd(long line) const {
    // A negative line becomes the first and one past the end becomes the last, before the value is
    // used as an index.
    const std::size_t clamped = std::min(static_cast<std::size_t>(std::max(line, 0L)), starts_.size() - 1);
    return positionAt(starts_[clamped] + lineText(clamped).size());
}

} // namespace evtcus::lsp
