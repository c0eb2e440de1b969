// The machine settings on Windows: the registry under HKEY_LOCAL_MACHINE and the
// native system information. Read-only; every opened key is closed again.
#include "platform/win32/registry.h"

#include <windows.h>

#include <cstring>

#include "platform/setting.h"

namespace qvparse::platform {

namespace win32 {

namespace {

using GetNativeSystemInfoFn = void(WINAPI *)(LPSYSTEM_INFO);

// Installers write folders such as %ProgramFiles%\Agent as REG_EXPAND_SZ: the variables
// are the process's own, replaced in place. False when the result does not fit capacity.
bool expandInPlace(char *value, std::uint32_t capacity) {
    char expanded[kFolderBufSize];
    const std::uint32_t room = capacity < sizeof expanded ? capacity : static_cast<std::uint32_t>(sizeof expanded);
    const DWORD needed = ExpandEnvironmentStringsA(value, expanded, room);
    if (needed == 0 || needed > room)
        return false;
    std::memcpy(value, expanded, needed);
    return true;
}

} // namespace

std::uint16_t nativeArchitecture() {
    SYSTEM_INFO info{};
    // Looked up at run time: systems that predate it only have GetSystemInfo.
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const FARPROC proc = kernel ? GetProcAddress(kernel, "GetNativeSystemInfo") : nullptr;
    if (proc)
        reinterpret_cast<GetNativeSystemInfoFn>(reinterpret_cast<void *>(proc))(&info);
    else
        GetSystemInfo(&info);
    return info.wProcessorArchitecture;
}

bool readRegistryString(const char *key, const char *valueName, char *out, std::uint32_t capacity) {
    if (capacity == 0)
        return false;
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return false;
    DWORD size = capacity;
    DWORD type = REG_NONE;
    const LONG rc = RegQueryValueExA(handle, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(out), &size);
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS || size > capacity)
        return false;
    // The value need not carry its own terminator: supply one, and refuse a value
    // that leaves no room for it.
    if (size == 0 || out[size - 1] != '\0') {
        if (size >= capacity)
            return false;
        out[size] = '\0';
    }
    return type != REG_EXPAND_SZ || expandInPlace(out, capacity);
}

bool schemaFolderFor(std::uint16_t arch, char (&folder)[kFolderBufSize]) {
    return readSchemaFolder(arch, folder, readRegistryString);
}

} // namespace win32

bool schemaFolder(char (&folder)[kFolderBufSize]) {
    return win32::schemaFolderFor(win32::nativeArchitecture(), folder);
}

} // namespace qvparse::platform
