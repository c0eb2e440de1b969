// The document file on Windows: CreateFile on the path (UTF-8 first, as libxml2 reads
// paths, else the ANSI code page), accepted only when it is a file on disk.
#include "platform/document.h"

#include <windows.h>

#include <cstdio>

namespace qvparse::platform {

namespace {

// Wide characters of the longest path tried; a longer one is refused as unopenable.
constexpr int kMaxWidePath = 4096;

// A folder does not open as a file (access denied): it keeps the words of a file that is
// not there, as it always had.
bool isFolder(const wchar_t *wide, const char *path) {
    const DWORD attributes = wide ? GetFileAttributesW(wide) : GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The handle, or INVALID_HANDLE_VALUE with why in error (0: not there).
HANDLE openShared(const char *path, unsigned long &error) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    wchar_t wide[kMaxWidePath];
    const bool utf8 = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, kMaxWidePath) > 0;
    if (!utf8 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE h = utf8 ? CreateFileW(wide, GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                          : CreateFileA(path, GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE)
        return h;
    const DWORD code = GetLastError();
    const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
                         (code == ERROR_ACCESS_DENIED && isFolder(utf8 ? wide : nullptr, path));
    error = missing ? 0 : code;
    return INVALID_HANDLE_VALUE;
}

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

} // namespace

DocumentFile::~DocumentFile() {
    if (handle_ != -1)
        CloseHandle(handleOf(handle_));
}

// A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; pipes and devices (CON, NUL,
// \\.\pipe\...) open but are no disk file.
DocumentOpen DocumentFile::open(const char *path) {
    const HANDLE h = openShared(path, error_);
    if (h == INVALID_HANDLE_VALUE)
        return DocumentOpen::CannotOpen;
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return GetFileType(h) == FILE_TYPE_DISK ? DocumentOpen::Opened : DocumentOpen::NotRegular;
}

// The system's message in the user's language, on one line and without its full stop.
bool DocumentFile::whyNotOpened(char *reason, std::size_t size) const {
    if (error_ == 0 || size == 0)
        return false;
    constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    DWORD n = FormatMessageA(kFlags, nullptr, static_cast<DWORD>(error_), 0, reason, static_cast<DWORD>(size), nullptr);
    while (n > 0 && (reason[n - 1] == ' ' || reason[n - 1] == '.' || reason[n - 1] == '\r' || reason[n - 1] == '\n'))
        --n;
    if (n == 0)
        std::snprintf(reason, size, "system error %lu", error_);
    else
        reason[n] = '\0';
    return true;
}

int DocumentFile::read(void *ctx, char *buffer, int length) {
    const auto *file = static_cast<const DocumentFile *>(ctx);
    DWORD n = 0;
    if (!ReadFile(handleOf(file->handle_), buffer, static_cast<DWORD>(length), &n, nullptr))
        return -1;
    return static_cast<int>(n);
}

} // namespace qvparse::platform
