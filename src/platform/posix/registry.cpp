// The machine settings on systems without a registry: one file per value under a folder
// fixed at configure time, and the architecture from uname.
#include "platform/platform.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#ifndef QVPARSEXML_REGISTRY_ROOT
#define QVPARSEXML_REGISTRY_ROOT "/etc/qvparseXML/registry"
#endif

namespace qvparse::platform {

namespace {

constexpr std::uint16_t kArchIntel = 0;   // PROCESSOR_ARCHITECTURE_INTEL
constexpr std::uint16_t kArchArm = 5;     // PROCESSOR_ARCHITECTURE_ARM
constexpr std::uint16_t kArchArm64 = 12;  // PROCESSOR_ARCHITECTURE_ARM64
constexpr std::uint16_t kArchUnknown = 0xFFFF;

struct MachineArch {
    std::string_view machine;
    std::uint16_t arch;
};
constexpr MachineArch kMachines[] = {
    {"x86_64", kArchAmd64}, {"amd64", kArchAmd64}, {"i386", kArchIntel}, {"i486", kArchIntel},
    {"i586", kArchIntel},   {"i686", kArchIntel},  {"aarch64", kArchArm64}, {"arm64", kArchArm64},
    {"armv7l", kArchArm},   {"armv6l", kArchArm},
};

std::uint16_t unameArchitecture() {
    struct utsname u {};
    if (uname(&u) != 0)
        return kArchUnknown;
    for (const auto &m : kMachines)
        if (m.machine == u.machine)
            return m.arch;
    return kArchUnknown;
}

constexpr std::size_t kFilePathSize = 1024;

// <root>/HKEY_LOCAL_MACHINE/<key, backslashes as slashes>/<valueName>. Only the key's
// backslashes separate levels: in the root and the value name they are ordinary bytes.
bool valueFilePath(const char *key, const char *valueName, char (&out)[kFilePathSize]) {
    const int keyStart = std::snprintf(out, sizeof out, "%s/HKEY_LOCAL_MACHINE/", QVPARSEXML_REGISTRY_ROOT);
    if (keyStart < 0 || static_cast<std::size_t>(keyStart) >= sizeof out)
        return false;
    const std::size_t room = sizeof out - static_cast<std::size_t>(keyStart);
    char *const keyPart = out + keyStart;
    const int n = std::snprintf(keyPart, room, "%s/%s", key, valueName);
    if (n < 0 || static_cast<std::size_t>(n) >= room)
        return false;
    for (char *p = keyPart, *end = keyPart + std::strlen(key); p != end; ++p)
        if (*p == '\\')
            *p = '/';
    return true;
}

// One line of the file: the value. Its line ending (LF, CR LF, or a CR at the end of the
// file, as editors on other systems save it) is not part of it. A value that does not fit
// capacity - 1 bytes counts as unreadable, as the registry reports it.
bool readValueFile(const char *key, const char *valueName, char *out, std::uint32_t capacity) {
    char path[kFilePathSize];
    if (capacity == 0 || !valueFilePath(key, valueName, path))
        return false;
    std::FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::size_t n = std::fread(out, 1, capacity, f);
    // A CR in the last byte read ends the value only if a LF or the end of the file follows.
    const int after = n == capacity && out[n - 1] == '\r' ? std::fgetc(f) : EOF;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return false;
    const void *lf = std::memchr(out, '\n', n);
    const bool ended = lf || n < capacity || after == '\n' || after == EOF;
    if (lf)
        n = static_cast<std::size_t>(static_cast<const char *>(lf) - out);
    if (ended && n > 0 && out[n - 1] == '\r')
        --n;
    if (n >= capacity)
        return false;
    out[n] = '\0';
    return true;
}

} // namespace

const Ops systemOps = {unameArchitecture, readValueFile};

} // namespace qvparse::platform
