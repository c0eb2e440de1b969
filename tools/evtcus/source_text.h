// The document's characters as UTF-8, for placing problems at a line and a column: UTF-16
// and ISO-8859-1 documents are converted first. Reads the file once; never writes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "problem.h"

namespace evtcus {

class SourceText {
  public:
    // Empty when the file cannot be read: every lookup then finds nothing.
    static SourceText read(const std::string &path);

    // Where the start tag "<name" of an element begins. libxml2 gives an element the line
    // its start tag ends on, so the lines before it are searched too.
    std::optional<std::size_t> startTag(long line, std::string_view name) const;
    // The first needle at or after from.
    std::optional<std::size_t> find(std::size_t from, std::string_view needle) const;
    // An attribute's name in the start tag that begins at tag.
    std::optional<std::size_t> attribute(std::size_t tag, std::string_view name) const;
    // Where the start tag that begins at tag ends (just after its '>').
    std::optional<std::size_t> afterStartTag(std::size_t tag) const;

    Place placeOf(std::size_t offset) const;
    // Where a line (from 1) begins.
    std::optional<std::size_t> lineStart(long line) const;

  private:
    std::string text_;                    // UTF-8
    std::vector<std::size_t> lineStarts_; // offset of each line's first byte
};

} // namespace evtcus
