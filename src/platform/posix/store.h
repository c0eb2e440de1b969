// The file-backed machine settings of systems without a registry, with the store's root
// as a parameter: the library passes its configured root, the tests a folder of their own.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvparse::platform::posix {

// The native architecture from uname, numbered as Windows numbers it; 0xFFFF when unknown.
std::uint16_t unameArchitecture();

// Reads value valueName of key from the store below root into out, which has room for
// capacity bytes. True only when the whole value was read; out is then NUL-terminated
// within capacity bytes. Only a regular file holds a value.
bool readStoreValue(const char *root, const char *key, const char *valueName, char *out, std::uint32_t capacity);

// The schema folder that the store below root names for a machine of architecture arch.
bool schemaFolderIn(const char *root, std::uint16_t arch, char (&folder)[kFolderBufSize]);

} // namespace qvparse::platform::posix
