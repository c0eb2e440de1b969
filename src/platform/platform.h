// The only view the library has of the operating system: the native processor
// architecture and one string value under the machine's settings. Read-only.
#pragma once

#include <cstdint>

namespace qvparse::platform {

inline constexpr std::uint16_t kArchAmd64 = 9; // PROCESSOR_ARCHITECTURE_AMD64

// The operating system's calls, behind a table so that tests can stand in for them.
struct Ops {
    // The native processor architecture, numbered as Windows numbers it.
    std::uint16_t (*nativeArchitecture)();
    // Reads value valueName of key (under HKEY_LOCAL_MACHINE) into out, which has room
    // for capacity bytes. True only when the whole value was read; out is then
    // NUL-terminated within capacity bytes.
    bool (*readMachineString)(const char *key, const char *valueName, char *out, std::uint32_t capacity);
};

// The real calls of the system the library was built for.
extern const Ops systemOps;

// The calls in use: systemOps unless a test replaced them.
const Ops &ops();

// Replaces the calls (tests only; not exported from the shared library). nullptr
// restores systemOps.
void setOps(const Ops *replacement);

} // namespace qvparse::platform
