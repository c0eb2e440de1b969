// Finding the agent's RelaxNG schema file through its machine setting.
// Always leaves a usable, NUL-terminated schema path in the buffer.
#pragma once

#include <cstddef>

namespace qvparse {

inline constexpr std::size_t kPathBufSize = 256;
inline constexpr const char kSchemaFileName[] = "event_TALVO.rng";

// The folder from the setting joined with the file name; the bare file name when the
// setting cannot be read or the joined path would not fit.
void getSchemaPath(char (&buffer)[kPathBufSize]);

// The join and fallback behind getSchemaPath for a folder the setting gave (nullptr: the
// setting could not be read).
void schemaPathFromFolder(const char *folder, char (&buffer)[kPathBufSize]);

// Makes getSchemaPath give path instead of asking the machine setting, for the checker's
// --schema; nullptr restores the lookup. Not exported from the shared library, and never
// set by the library itself. The text is not copied: it must outlive the loads that use
// it. A path that does not fit the buffer is refused (false) and nothing changes.
bool setSchemaPathOverride(const char *path);

} // namespace qvparse
