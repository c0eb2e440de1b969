// The machine settings on systems without a registry: one file per value below a root
// folder fixed at configure time, and the architecture from uname.
#include "platform/posix/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/setting.h"

#ifndef QVPARSEXML_REGISTRY_ROOT
#define QVPARSEXML_REGISTRY_ROOT "/etc/qvparseXML/registry"
#endif

namespace qvparse::platform {

namespace posix {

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

constexpr std::size_t kFilePathSize = 1024;

// <root>/HKEY_LOCAL_MACHINE/<key, backslashes as slashes>/<valueName>. Only the key's
// backslashes separate levels: in the root and the value name they are ordinary bytes.
bool valueFilePath(const char *root, const char *key, const char *valueName, char (&out)[kFilePathSize]) {
    const int keyStart = std::snprintf(out, sizeof out, "%s/HKEY_LOCAL_MACHINE/", root);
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

// Opens the value's file only when it is a regular file. Without O_NONBLOCK a FIFO put
// in its place would block the open, and with it every load, until someone writes.
int openRegularFile(const char *path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Up to capacity bytes of the file; -1 on a read error.
long readUpTo(int fd, char *out, std::uint32_t capacity) {
    std::size_t n = 0;
    while (n < capacity) {
        const ssize_t got = ::read(fd, out + n, capacity - n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        n += static_cast<std::size_t>(got);
    }
    return static_cast<long>(n);
}

} // namespace

std::uint16_t unameArchitecture() {
    struct utsname u {};
    if (uname(&u) != 0)
        return kArchUnknown;
    for (const auto &m : kMachines)
        if (m.machine == u.machine)
            return m.arch;
    return kArchUnknown;
}

// One line of the file: the value. Its line ending (LF, CR LF, or a CR at the end of the
// file, as editors on other systems save it) is not part of it. A value that does not fit
// capacity - 1 bytes counts as unreadable, as the registry reports it.
bool readStoreValue(const char *root, const char *key, const char *valueName, char *out, std::uint32_t capacity) {
    char path[kFilePathSize];
    if (capacity == 0 || !valueFilePath(root, key, valueName, path))
        return false;
    const int fd = openRegularFile(path);
    if (fd < 0)
        return false;
    const long got = readUpTo(fd, out, capacity);
    std::size_t n = got < 0 ? 0 : static_cast<std::size_t>(got);
    // A CR in the last byte read ends the value only if a LF or the end of the file follows.
    char after = '\n';
    const long more = n == capacity && out[n - 1] == '\r' ? readUpTo(fd, &after, 1) : 0;
    ::close(fd);
    if (got < 0 || more < 0)
        return false;
    const void *lf = std::memchr(out, '\n', n);
    const bool ended = lf || n < capacity || more == 0 || after == '\n';
    if (lf)
        n = static_cast<std::size_t>(static_cast<const char *>(lf) - out);
    if (ended && n > 0 && out[n - 1] == '\r')
        --n;
    if (n >= capacity)
        return false;
    out[n] = '\0';
    return true;
}

bool schemaFolderIn(const char *root, std::uint16_t arch, char (&folder)[kFolderBufSize]) {
    return readSchemaFolder(arch, folder, [root](const char *key, const char *valueName, char *out,
                                                 std::uint32_t capacity) {
        return readStoreValue(root, key, valueName, out, capacity);
    });
}

} // namespace posix

bool schemaFolder(char (&folder)[kFolderBufSize]) {
    return posix::schemaFolderIn(QVPARSEXML_REGISTRY_ROOT, posix::unameArchitecture(), folder);
}

} // namespace qvparse::platform
