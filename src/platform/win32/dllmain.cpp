// qvparseXML.dll's entry point for process and thread attach and detach notifications.
// Must never do any work: it runs under the loader lock, and the library keeps no state to set up.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
