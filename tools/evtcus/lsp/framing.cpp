// Reads and writes Content-Length framed messages. Header names are compared without case;
// other headers (Content-Type) are passed over, as the protocol allows.
#include "lsp/framing.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace evtcus::lsp {

namespace {

constexpr std::string_view kContentLength = "content-length";
constexpr std::size_t kMaxHeaderLine = 1024;

// One header line without its CR LF; nullopt at the end of the stream.
std::optional<std::string> readHeaderLine(std::istream &in) {
    std::string line;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        if (line.size() < kMaxHeaderLine)
            line.push_back(static_cast<char>(c));
    }
    if (line.empty())
        return std::nullopt;
    return line;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The announced length, when the header is one and its value a plain number.
std::optional<std::size_t> contentLength(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || lower(trimmed(line.substr(0, colon))) != kContentLength)
        return std::nullopt;
    const std::string_view value = trimmed(line.substr(colon + 1));
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error != std::errc() || end != value.data() + value.size() || value.empty())
        return std::nullopt;
    return length;
}

} // namespace

std::optional<Frame> readFrame(std::istream &in) {
    std::optional<std::size_t> length;
    bool sawHeader = false, badLength = false;
    for (;;) {
        std::optional<std::string> line = readHeaderLine(in);
        if (!line)
            return sawHeader ? std::optional<Frame>(Frame{"", "the stream ended inside a message's header"})
                             : std::nullopt;
        if (line->empty()) {
            if (sawHeader)
                break;
            continue; // stray line breaks between messages
        }
        sawHeader = true;
        // After a frame without a length its body runs into the next header: the stream
        // is back in step at that header.
        const std::size_t header = lower(*line).find(kContentLength);
        if (header != std::string::npos && header > 0)
            line->erase(0, header);
        if (const auto n = contentLength(*line))
            length = n;
        else if (lower(*line).starts_with(kContentLength))
            badLength = true;
    }
    if (!length || badLength)
        return Frame{"", "the message has no valid Content-Length header"};
    if (*length > kMaxBody) {
        in.ignore(static_cast<std::streamsize>(*length));
        return Frame{"", "the message is larger than the server takes"};
    }
    Frame frame;
    frame.body.resize(*length);
    in.read(frame.body.data(), static_cast<std::streamsize>(*length));
    if (static_cast<std::size_t>(in.gcount()) != *length)
        return Frame{"", "the stream ended inside a message"};
    return frame;
}

void writeFrame(std::ostream &out, std::string_view body) {
    out << "Content-Length: " << body.size() << "\r\n\r\n";
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.flush();
}

} // namespace evtcus::lsp
