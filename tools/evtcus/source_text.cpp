// Placing problems in the document's own characters: converts the file to UTF-8 with
// libxml2's converters and indexes its lines. Only reads the file.
#include "source_text.h"

#include <libxml/encoding.h>
#include <libxml/xmlstring.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "text.h"

namespace evtcus {

namespace {

// Loads a document as UTF-8 and finds tags, attributes and other text in it as byte offsets, which
// placeOf() turns into a line and a column. read() has to come first, since it fills the text and
// the table of line starts the lookups share. The offset startTag() returns is what attribute()
// and afterStartTag() expect to begin from. Offsets count bytes of the converted text, so they
// need not match positions in the file.
constexpr long kStartTagSearchLines = 50; // a start tag spread over more lines is not placed

std::optional<xmlCharEncoding> utf16ByteOrderMark(const std::string &bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return XML_CHAR_ENCODING_UTF16LE;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
        return XML_CHAR_ENCODING_UTF16BE;
    return std::nullopt;
}

// bytes through one of libxml2's input converters; the input unchanged when that fails.
std::string convert(const std::string &bytes, std::size_t skip, int (*input)(unsigned char *, int *,
                                                                                const unsigned char *, int *),
                    std::size_t growth) {
    // Without a converter the bytes after the mark are returned as they are; min() keeps substr()
    // from throwing when skip exceeds the size.
    if (!input || bytes.size() <= skip)
        return bytes.substr(std::min(skip, bytes.size()));
    // Sized for the worst case before the call: 8 bytes of UTF-16 after the mark are 4 units, at
    // most 12 bytes of UTF-8, and get 2 * 8 + 4 = 20.
    std::string out(growth * (bytes.size() - skip) + 4, '\0');
    // outLen goes in as the room available and comes back as the bytes written, which the resize
    // below relies on.
    int outLen = static_cast<int>(out.size());
    int inLen = static_cast<int>(bytes.size() - skip);
    if (input(reinterpret_cast<unsigned char *>(out.data()), &outLen,
              reinterpret_cast<const unsigned char *>(bytes.data() + skip), &inLen) < 0)
        return bytes;
    out.resize(static_cast<std::size_t>(outLen));
    return out;
}

std::string asUtf8(const std::string &bytes) {
    // A UTF-16 unit gives at most three bytes of UTF-8; an ISO-8859-1 byte at most two.
    constexpr std::size_t kUtf16Growth = 2, kLatin1Growth = 2;
    // The order of the tests matters: a byte order mark decides before the content is examined,
    // and ISO-8859-1 comes last because it can read any byte sequence and would never be ruled
    // out.
    if (const auto bom = utf16ByteOrderMark(bytes)) {
        const xmlCharEncodingHandlerPtr handler = xmlGetCharEncodingHandler(*bom);
        return convert(bytes, 2, handler ? handler->input : nullptr, kUtf16Growth);
    }
    constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
    // The mark is dropped so that the first real character of the document stands at column 1.
    if (std::string_view(bytes).starts_with(kUtf8ByteOrderMark))
        return bytes.substr(kUtf8ByteOrderMark.size());
    if (xmlCheckUTF8(reinterpret_cast<const xmlChar *>(bytes.c_str())))
        return bytes;
    return convert(bytes, 0, isolat1ToUTF8, kLatin1Growth);
}

// Bytes from 0x80 up belong to multi-byte characters and count as part of a name, so a name is not
// taken to end before an accented letter. The cast is needed because isalnum() is undefined for
// negative values other than EOF.
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

SourceText SourceText::read(const std::string &path) {
    SourceText source;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    source.text_ = asUtf8(bytes);
    source.lineStarts_.push_back(0);
    for (std::size_t i = 0; i < source.text_.size(); ++i)
        if (source.text_[i] == '\n')
            source.lineStarts_.push_back(i + 1);
    return source;
}

std::optional<std::size_t> SourceText::startTag(long line, std::string_view name) const {
    if (line < 1 || static_cast<std::size_t>(line) > lineStarts_.size())
        return std::nullopt;
    const std::string tag = concat({"<", name});
    // Lines count from 1 and the table from 0, so index line is already the start of the next
    // line; the last line ends with the text.
    const std::size_t end =
        static_cast<std::size_t>(line) < lineStarts_.size() ? lineStarts_[static_cast<std::size_t>(line)] : text_.size();
    const std::size_t first = line > kStartTagSearchLines ? static_cast<std::size_t>(line - kStartTagSearchLines) : 1;
    const std::size_t from = lineStarts_[first - 1];
    // The last such tag that starts before the end of the line and is a whole name.
    for (std::size_t at = text_.rfind(tag, end); at != std::string::npos && at >= from;
         at = at == 0 ? std::string::npos : text_.rfind(tag, at - 1)) {
        // A longer name is passed over: looking for "<event" in "<eventData", the character after
        // the match is D, a name character, so the search goes on backwards. Testing after < end
        // first also keeps the index within the text.
        const std::size_t after = at + tag.size();
        if (after < end && !isNameChar(text_[after]))
            return at;
    }
    return std::nullopt;
}

std::optional<std::size_t> SourceText::find(std::size_t from, std::string_view needle) const {
    const std::size_t at = text_.find(needle, from);
    if (at == std::string::npos)
        return std::nullopt;
    return at;
}

std::optional<std::size_t> SourceText::afterStartTag(std::size_t tag) const {
    const std::size_t end = text_.find('>', tag);
    if (end == std::string::npos)
        return std::nullopt;
    return end + 1;
}

std::optional<std::size_t> SourceText::attribute(std::size_t tag, std::string_view name) const {
    // With no closing '>' end is empty and the loop below does not run, so the answer is nullopt.
    const auto end = afterStartTag(tag);
    for (std::size_t at = text_.find(name, tag); at != std::string::npos && end && at < *end;
         at = text_.find(name, at + 1)) {
        // Both neighbours are tested, so "id" is not found in "guid" or "idx". Reading at - 1
        // relies on tag being the offset of the '<', which puts the name at least one character
        // later.
        const bool wholeName = isNameChar(text_[at - 1]) == false && !isNameChar(text_[at + name.size()]);
        if (wholeName)
            return at;
    }
    return std::nullopt;
}

std::optional<std::size_t> SourceText::lineStart(long line) const {
    if (line < 1 || static_cast<std::size_t>(line) > lineStarts_.size())
        return std::nullopt;
    return lineStarts_[static_cast<std::size_t>(line) - 1];
}

Place SourceText::placeOf(std::size_t offset) const {
    if (offset > text_.size() || lineStarts_.empty())
        return {};
    const auto next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    const std::size_t line = static_cast<std::size_t>(next - lineStarts_.begin());
    long column = 1;
    // Columns count characters, not bytes: UTF-8 continuation bytes, 10xxxxxx in binary, are
    // skipped, so the character after a two-byte letter at the start of a line is at column 2.
    for (std::size_t i = lineStarts_[line - 1]; i < offset; ++i)
        if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80)
            ++column;
    return {static_cast<long>(line), column};
}

} // namespace evtcus
