// Where the agent keeps its schema folder, the same on every backend: the key for the
// native architecture and the value name. Each backend supplies only the read itself.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvparse::platform {

inline constexpr std::uint16_t kArchAmd64 = 9; // PROCESSOR_ARCHITECTURE_AMD64

// A 64-bit module is not redirected, so on x64 it names the 32-bit view's key itself.
inline constexpr char kKeyX64[] = "SOFTWARE\\Wow6432Node\\Quorvane\\Tessaron\\AgentSettingPath";
inline constexpr char kKeyOther[] = "SOFTWARE\\Quorvane\\Tessaron\\AgentSettingPath";
inline constexpr char kValueName[] = "CurrentPath";
inline constexpr std::uint32_t kValueLimit = kFolderBufSize - 1;

constexpr const char *settingKeyFor(std::uint16_t arch) { return arch == kArchAmd64 ? kKeyX64 : kKeyOther; }

// read(key, valueName, out, capacity) is true only when the whole value was read and
// NUL-terminated within capacity bytes, as the backends' machine-string reads are.
template <class Read>
bool readSchemaFolder(std::uint16_t arch, char (&folder)[kFolderBufSize], Read read) {
    if (!read(settingKeyFor(arch), kValueName, folder, kValueLimit))
        return false;
    folder[kValueLimit] = '\0';
    return true;
}

} // namespace qvparse::platform
