// The machine settings on Windows: the registry under HKEY_LOCAL_MACHINE and the
// native system information. Read-only; every opened key is closed again.
#include "platform/platform.h"

#include <windows.h>

namespace qvparse::platform {

namespace {

using GetNativeSystemInfoFn = void(WINAPI *)(LPSYSTEM_INFO);

std::uint16_t windowsArchitecture() {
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
    const LONG rc = RegQueryValueExA(handle, valueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(out), &size);
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS || size > capacity)
        return false;
    // The value need not carry its own terminator: supply one, and refuse a value
    // that leaves no room for it.
    if (size > 0 && out[size - 1] == '\0')
        return true;
    if (size >= capacity)
        return false;
    out[size] = '\0';
    return true;
}

} // namespace

const Ops systemOps = {windowsArchitecture, readRegistryString};

} // namespace qvparse::platform
