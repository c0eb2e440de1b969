// What the cursor stands in: an attribute's value or an element's text, with the element,
// its parent and the value's bytes. A reading of the markup around the cursor only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace evtcus::lsp {

struct AtCursor {
    std::string element;   // the element whose value it is
    std::string parent;    // that element's parent; "" at the root
    std::string attribute; // "" for the element's text
    std::size_t begin = 0; // the value's bytes in the text, without quotes
    std::size_t end = 0;
    std::string_view value;
    bool tagName = false;  // the value is the name of a start tag being written
    std::vector<std::string> ancestors; // the open elements around it, the root first
};

// nullopt when the offset is in other markup (an end tag, a comment) or the text cannot
// be read that far. Comments, processing instructions, CDATA sections and the document type
// declaration are passed over.
std::optional<AtCursor> valueAt(std::string_view text, std::size_t offset);

} // namespace evtcus::lsp
