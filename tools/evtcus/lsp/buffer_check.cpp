// Holds a buffer in a file with no name on disk and runs the checker on it. The encoding is
// left to libxml2's converters; nothing of the buffer outlives the check.
#include "lsp/buffer_check.h"

#include <libxml/encoding.h>

#include <cctype>
#include <stdexcept>

#include "run/input.h"

namespace evtcus::lsp {

namespace {

constexpr std::size_t kDeclarationSearch = 256; // an XML declaration stands at the very start

// Closes the converter libxml2 may have opened for the name.
struct Handler {
    explicit Handler(const std::string &name) : handler(xmlFindCharEncodingHandler(name.c_str())) {}
    ~Handler() {
        if (handler)
            xmlCharEncCloseFunc(handler);
    }
    Handler(const Handler &) = delete;
    Handler &operator=(const Handler &) = delete;
    xmlCharEncodingHandlerPtr handler;
};

// Where the name of the encoding an XML declaration gives stands: its first byte and its
// length; nullopt when there is none.
std::optional<std::pair<std::size_t, std::size_t>> declaredEncoding(std::string_view text) {
    if (!text.starts_with("<?xml"))
        return std::nullopt;
    const std::string_view head = text.substr(0, std::min(text.find("?>"), kDeclarationSearch));
    const std::size_t at = head.find("encoding");
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t quote = head.find_first_of("\"'", at);
    if (quote == std::string_view::npos)
        return std::nullopt;
    const std::size_t end = head.find(head[quote], quote + 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::pair{quote + 1, end - quote - 1};
}

// The text with its declaration naming UTF-8, spaces after it making up the length.
std::string declaredUtf8(std::string_view text, std::pair<std::size_t, std::size_t> name) {
    constexpr std::string_view kUtf8 = "UTF-8";
    std::string out(text);
    const std::size_t padding = name.second > kUtf8.size() ? name.second - kUtf8.size() : 0;
    out.replace(name.first, name.second, kUtf8);
    out.insert(name.first + kUtf8.size() + 1, std::string(padding, ' '));
    return out;
}

// text in the encoding, through libxml2's converter; nullopt when it cannot be.
std::optional<std::string> converted(std::string_view text, const std::string &encoding) {
    const Handler converter(encoding);
    if (!converter.handler || !converter.handler->output)
        return std::nullopt;
    // No encoding libxml2 converts to takes more than four bytes for one UTF-8 byte.
    constexpr std::size_t kGrowth = 4;
    std::string out(text.size() * kGrowth + 4, '\0');
    int outLength = static_cast<int>(out.size());
    int inLength = static_cast<int>(text.size());
    const int result = converter.handler->output(reinterpret_cast<unsigned char *>(out.data()), &outLength,
                                                 reinterpret_cast<const unsigned char *>(text.data()), &inLength);
    if (result < 0 || inLength != static_cast<int>(text.size()))
        return std::nullopt;
    out.resize(static_cast<std::size_t>(outLength));
    return out;
}

std::string upper(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// libxml2 reads a UTF-16 file by its byte order mark; its converters write none.
std::string byteOrderMark(const std::string &encoding) {
    if (encoding == "UTF-16BE")
        return "\xFE\xFF";
    if (encoding.starts_with("UTF-16"))
        return "\xFF\xFE";
    return {};
}

} // namespace

std::string savedForm(std::string_view text) {
    const auto name = declaredEncoding(text);
    if (!name)
        return std::string(text);
    const std::string encoding = upper(std::string(text.substr(name->first, name->second)));
    if (encoding == "UTF-8")
        return std::string(text);
    if (const std::optional<std::string> bytes = converted(text, encoding))
        return byteOrderMark(encoding) + *bytes;
    return declaredUtf8(text, *name);
}

CheckResult checkBuffer(std::string_view text, const std::string &shownAs, const SchemaChoice &schema) {
    const AnonymousFile file(savedForm(text));
    if (file.path().empty())
        throw std::runtime_error("cannot hold the document in a file for the loader");
    return checkDocument(file.path(), shownAs, schema);
}

} // namespace evtcus::lsp
