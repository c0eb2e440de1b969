// Pins qvparseXML.dll in the process on first use: FreeLibrary then never unloads it.
// Invariant: the pin is taken before the first TLS index or libxml2 set-up is.
#include "platform/module.h"

#include <windows.h>

#include <atomic>

namespace qvparse::platform {

// The static winpthreads and libxml2.dll take TLS indexes and memory on first use that
// nothing gives back when the DLL goes; without the pin a host that loads and frees the DLL
// per use runs out of TLS indexes after some hundred cycles and aborts.
void keepLoaded() {
    static std::atomic<bool> pinned{false};
    if (pinned.load(std::memory_order_acquire))
        return;
    HMODULE self = nullptr;
    // Two first calls at once both pin: the second is a no-op.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&keepLoaded), &self))
        pinned.store(true, std::memory_order_release);
}

} // namespace qvparse::platform
