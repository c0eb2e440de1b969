// An editor's unsaved text checked exactly as `evtcus check` checks a file: through a
// private temporary file, in the encoding the document declares. Removes what it writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "check.h"

namespace evtcus::lsp {

// The bytes a file holding text (UTF-8, from the editor) has when saved in the encoding
// its XML declaration names; nullopt when libxml2 has no converter for that encoding or
// the text has a character it cannot hold, and the file is then written in UTF-8.
std::optional<std::string> savedForm(std::string_view text);

// shownAs: how problems name the document (its URI). Throws std::runtime_error when no
// temporary file can be written.
CheckResult checkBuffer(std::string_view text, const std::string &shownAs, const SchemaChoice &schema);

} // namespace evtcus::lsp
