// What the library says about a file it reads itself (the document, the schema and its
// modules) and could not open, in the words libxml2 uses for its own I/O complaints.
#pragma once

#include <cstddef>

#include "diag/diag.h"
#include "platform/document.h"

namespace qvparse {

// A complaint is one handler message: the handler cuts it there too.
inline constexpr std::size_t kComplaintSize = kHandlerScratchSize;

// False for a file that opened. Otherwise true with the complaint in out, one line: a file
// that is not there gets libxml2's very words, which callers may match; any other reason
// (no permission, no descriptor left) is said after them.
bool openComplaint(platform::DocumentOpen result, const platform::DocumentFile &file, const char *path,
                   char (&out)[kComplaintSize]);

} // namespace qvparse
