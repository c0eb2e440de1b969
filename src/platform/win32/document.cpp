// The document file on Windows: CreateFile on the path (UTF-8 first, as libxml2 reads
// paths, else the ANSI code page), accepted only when it is a file on disk.
#include "platform/document.h"

#include <windows.h>

namespace qvparse::platform {

namespace {

// Wide characters of the longest path tried; a longer one is refused as unopenable.
constexpr int kMaxWidePath = 4096;

HANDLE openShared(const char *path) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    wchar_t wide[kMaxWidePath];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, kMaxWidePath) > 0)
        return CreateFileW(wide, GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        return INVALID_HANDLE_VALUE;
    return CreateFileA(path, GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    const HANDLE h = openShared(path);
    if (h == INVALID_HANDLE_VALUE)
        return DocumentOpen::CannotOpen;
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return GetFileType(h) == FILE_TYPE_DISK ? DocumentOpen::Opened : DocumentOpen::NotRegular;
}

int DocumentFile::read(void *ctx, char *buffer, int length) {
    const auto *file = static_cast<const DocumentFile *>(ctx);
    DWORD n = 0;
    if (!ReadFile(handleOf(file->handle_), buffer, static_cast<DWORD>(length), &n, nullptr))
        return -1;
    return static_cast<int>(n);
}

} // namespace qvparse::platform
