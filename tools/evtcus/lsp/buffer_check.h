// An editor's unsaved text checked exactly as `evtcus check` checks a file: through a
// private temporary file, in the encoding the document declares. Removes what it writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run/check.h"

namespace evtcus::lsp {

// The bytes a file holding text (UTF-8, from the editor) has when saved in the encoding
// its XML declaration names. When that encoding cannot hold a character of the text (or
// libxml2 has no converter for it), the text stays UTF-8 and its declaration says so,
// padded to keep every column: the loader then reports the character the agent cannot store.
std::string savedForm(std::string_view text);

// shownAs: how problems name the document (its URI). Throws std::runtime_error when no
// temporary file can be written.
CheckResult checkBuffer(std::string_view text, const std::string &shownAs, const SchemaChoice &schema);

} // namespace evtcus::lsp
