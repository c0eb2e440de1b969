// Replaces a document's bytes in place without ever leaving it half written: a new file in
// the same folder, renamed over it. Whatever fails, no temporary file stays behind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace evtcus {

// Writes bytes as the file's whole content, keeping its permissions; a link is followed to
// the file it names. nullopt when done, else why not, for "cannot write FILE: REASON".
std::optional<std::string> replaceFile(const std::string &path, std::string_view bytes);

} // namespace evtcus
