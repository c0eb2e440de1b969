// The tools tell libxml2's complaints apart by domain and code, as the loader passes them:
// no file under tools/ holds the text of one of libxml2's messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Pieces of libxml2's parser, validator and I/O messages, each long enough to be libxml2's alone.
const std::vector<std::string> kLibxml2Texts = {
    "' not defined",          "EntityRef: expecting",      "xmlParseEntityRef",     "StartTag: invalid",
    "Unsupported encoding",   "Unsupported version",       "Opening and ending tag", "Premature end of data",
    "Expecting element ",     "Expecting an element",      "Extra element ",        "in interleave",
    "doesn't allow value",    "Error validating",          "failed to validate",    "Did not expect",
    "Invalid attribute ",     "Extra content at the end",  "Start tag expected",    "AttValue: \" or ' expected",
    "failed to load external", "Document is empty",        "Char 0x",               "invalid character in attribute",
};

TEST(ToolSources, HoldNoLibxml2MessageText) {
    const fs::path tools = fs::path(QVPARSEXML_SOURCE_DIR) / "tools";
    std::size_t read = 0;
    for (const auto &entry : fs::recursive_directory_iterator(tools)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ++read;
        for (const std::string &piece : kLibxml2Texts)
            EXPECT_EQ(text.find(piece), std::string::npos) << entry.path() << " holds \"" << piece << "\"";
    }
    ASSERT_GT(read, 0u) << "no file read under " << tools;
}

} // namespace
