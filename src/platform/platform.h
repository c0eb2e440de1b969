// The only view the library has of the operating system: the folder that the agent's
// machine setting names for its schema. Read-only; one backend per system.
#pragma once

#include <cstddef>

namespace qvparse::platform {

// Room for the folder and its terminator; the setting is read with one byte less, as
// the registry read always was: a folder of 255 characters or more is unreadable.
inline constexpr std::size_t kFolderBufSize = 256;

// The folder named by the setting for this machine's architecture, NUL-terminated in
// folder. False when the key or value is absent or the value does not fit; folder's
// content is then unspecified.
bool schemaFolder(char (&folder)[kFolderBufSize]);

} // namespace qvparse::platform
