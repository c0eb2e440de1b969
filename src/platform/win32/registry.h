// The registry backend's parts below the one platform call, for the tests that drive them
// on a given architecture against the real registry. Internal to the library.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvparse::platform::win32 {

// The native processor architecture (wProcessorArchitecture).
std::uint16_t nativeArchitecture();

// Reads value valueName of key under HKEY_LOCAL_MACHINE into out, which has room for
// capacity bytes. True only when the whole value was read; out is then NUL-terminated
// within capacity bytes, whether or not the value was stored with its terminator. A
// REG_EXPAND_SZ value comes back with its environment variables expanded (and counts as
// unreadable when the expansion does not fit); every other type as it is stored.
bool readRegistryString(const char *key, const char *valueName, char *out, std::uint32_t capacity);

// The schema folder that the registry names for a machine of architecture arch.
bool schemaFolderFor(std::uint16_t arch, char (&folder)[kFolderBufSize]);

} // namespace qvparse::platform::win32
