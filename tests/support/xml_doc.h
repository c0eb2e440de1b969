// Documents that tests parse themselves, held by the library's own owning handle: freed
// on every path, including a failed assertion. Header only; never depends on GoogleTest.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <string_view>

#include "xml/owned.h"

namespace qvtest {

using DocPtr = qvparse::OwnedDoc;

// Parsed without network access; null when the text is not well-formed.
inline DocPtr parseFile(const std::filesystem::path &path, int options = XML_PARSE_NONET) {
    return DocPtr(xmlReadFile(path.string().c_str(), nullptr, options));
}

inline DocPtr parseText(std::string_view text, const char *name = "doc.xml", int options = XML_PARSE_NONET) {
    return DocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()), name, nullptr, options));
}

} // namespace qvtest
