// An owned libxml2 document for tests that parse a fixture themselves: freed on every
// path, including a failed assertion. Header only; never depends on GoogleTest.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <memory>
#include <string_view>

namespace qvtest {

struct DocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Parsed without network access; null when the text is not well-formed.
inline DocPtr parseFile(const std::filesystem::path &path, int options = XML_PARSE_NONET) {
    return DocPtr(xmlReadFile(path.string().c_str(), nullptr, options));
}

inline DocPtr parseText(std::string_view text, const char *name = "doc.xml", int options = XML_PARSE_NONET) {
    return DocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()), name, nullptr, options));
}

} // namespace qvtest
