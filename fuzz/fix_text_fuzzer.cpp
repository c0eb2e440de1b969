// libFuzzer harness for the text the library's fixes edit: any bytes as a document. What it
// decodes writes back byte for byte, places and offsets agree, and an edit changes only itself.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fix/document_text.h"

namespace {

using qvparse::fix::DocumentText;
using qvparse::fix::Encoding;

[[noreturn]] void fail(const char *what, std::size_t size) {
    std::fprintf(stderr, "%s (document of %zu bytes)\n", what, size);
    std::abort();
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Places are the loader's only for a text the parser reads: well-formed UTF-8 (a decoded one
// always is).
bool wellFormed(const std::string &t) {
    for (std::size_t i = 0; i < t.size();) {
        const auto lead = static_cast<unsigned char>(t[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > t.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if (!continuation(t[i + k]))
                return false;
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const auto document = DocumentText::of(bytes);
    if (!document)
        return 0;
    if (document->bytesEdited({}) != bytes)
        fail("the unedited text does not write back as the bytes it came from", size);
    const std::string &text = document->text();
    const std::size_t first = document->offsetOf({1, 1}).value_or(0); // after a UTF-8 byte-order mark
    const bool checkPlaces = document->encoding() != Encoding::Utf8 || wellFormed(text);
    // An edit inside the XML declaration, or in a document's first two characters (which tell
    // UTF-16 without a mark), may change the encoding its bytes are read in; a fix makes neither.
    const bool declared = text.compare(first, 5, "<?xml") == 0;
    const std::size_t close = text.find("?>", first);
    const std::size_t declarationEnd = !declared ? first + 2 : close == std::string::npos ? text.size() : close + 2;
    constexpr std::size_t kEditsTried = 8; // each writes the whole document back
    const std::size_t stride = std::max<std::size_t>(1, text.size() / kEditsTried);
    for (std::size_t at = first; at <= text.size(); ++at) {
        if (at < text.size() && continuation(text[at]))
            continue;
        const qvparse::SourcePlace place = document->placeOf(at);
        const auto back = document->offsetOf(place);
        if (checkPlaces && back != at)
            fail("an offset's place leads to another offset", size);
        // One edit at a character: the text reads back with it and nothing else changed.
        if (checkPlaces && at % stride == 0 && at >= declarationEnd) {
            const auto edited = document->bytesEdited({{{at, at}, "x"}});
            if (!edited)
                fail("an ASCII insertion cannot be written", size);
            const auto again = DocumentText::of(*edited);
            if (!again || again->text() != document->edited({{{at, at}, "x"}}))
                fail("an edited document does not read back as its edited text", size);
        }
    }
    return 0;
}
