// A document's text as the parser reads it (UTF-8) beside its bytes:
// places turned into offsets and back, edits made and written in the file's own encoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "load/problems.h"

namespace qvparse::fix {

// Byte offsets into the text: from `from` up to (not including) `to`.
struct TextSpan {
    std::size_t from = 0;
    std::size_t to = 0;
};

// Replace the span's bytes with `text` (UTF-8); an empty span inserts.
struct TextEdit {
    TextSpan at;
    std::string text;
};

// The encodings whose documents are rewritten: every other one is left alone.
enum class Encoding : unsigned char { Utf8, Utf16LE, Utf16BE, Latin1, Ascii };

class DocumentText {
  public:
    // nullopt when the bytes are in an encoding not rewritten here, or do not decode.
    static std::optional<DocumentText> of(std::string bytes);

    // UTF-8: a UTF-8 document's bytes as they are, its byte-order mark included; a UTF-16 or
    // ISO-8859-1 one's characters converted, without the mark.
    const std::string &text() const { return encoding_ == Encoding::Utf8 ? bytes_ : converted_; }
    Encoding encoding() const { return encoding_; }

    // The offset of a place the loader told (1-based line, column in characters); nullopt
    // when the document has no such place.
    std::optional<std::size_t> offsetOf(SourcePlace place) const;
    std::optional<TextSpan> spanOf(SourceSpan span) const;
    // The place of an offset, in the loader's terms.
    SourcePlace placeOf(std::size_t offset) const;

    // The text with the edits made (sorted, none overlapping another).
    std::string edited(const std::vector<TextEdit> &edits) const;
    // The file's bytes with the edits made: its encoding and byte-order mark kept, every
    // byte outside the edits as it was. nullopt when an edit's text has a character the
    // encoding lacks, or the edits overlap.
    std::optional<std::string> bytesEdited(const std::vector<TextEdit> &edits) const;

  private:
    DocumentText(std::string bytes, std::string converted, Encoding encoding, std::size_t mark);
    std::optional<std::string> encoded(std::string_view text) const;

    std::string bytes_;
    std::string converted_; // the text where it is not the bytes themselves; else empty
    Encoding encoding_;
    std::size_t markLength_; // the byte-order mark's bytes at the file's start
    std::vector<std::size_t> lineStarts_; // offsets into text_
};

// Whether the edits are sorted by place and none overlaps another.
bool separate(const std::vector<TextEdit> &edits);

} // namespace qvparse::fix
