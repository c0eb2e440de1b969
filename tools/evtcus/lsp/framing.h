// The protocol's base layer: messages framed by a Content-Length header over a byte stream.
// Reads at most the length a header announces, and never more than kMaxBody for one message.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace evtcus::lsp {

// The largest message body taken: far more than any document the agent loads.
inline constexpr std::size_t kMaxBody = std::size_t{64} << 20;

struct Frame {
    std::string body;  // the JSON text, when the frame was sound
    std::string fault; // why the frame was refused; empty when it was sound
};

// The next message; nullopt at the end of the stream. A frame without a usable
// Content-Length, or one that ends early, comes back with its fault, so that the server
// can answer it and read on: the stream stays in step at the next header.
std::optional<Frame> readFrame(std::istream &in);

// Writes one message and flushes it: the client waits for it.
void writeFrame(std::ostream &out, std::string_view body);

} // namespace evtcus::lsp
