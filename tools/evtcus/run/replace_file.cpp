// The one way evtcus writes over a file: to a temporary file beside it, flushed and closed,
// then renamed over the original, which stays as it was on every failure.
#include "run/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace evtcus {

namespace {

namespace fs = std::filesystem;

// Takes an errno value on POSIX and a GetLastError code on Windows; the system category words
// both.
std::string systemReason(int error) { return std::system_category().message(error); }

#if defined(_WIN32)

std::optional<std::string> replaceFileAt(const fs::path &target, std::string_view bytes) {
    wchar_t name[MAX_PATH];
    // With 0 as its third argument the call also creates the file, so it is opened below with
    // TRUNCATE_EXISTING and deleted by fail.
    if (GetTempFileNameW(target.parent_path().wstring().c_str(), L"evt", 0, name) == 0)
        return systemReason(static_cast<int>(GetLastError()));
    const fs::path temporary(name);
    const auto fail = [&temporary](DWORD error) -> std::optional<std::string> {
        DeleteFileW(temporary.wstring().c_str());
        return systemReason(static_cast<int>(error));
    };
    HANDLE out = CreateFileW(temporary.wstring().c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return fail(GetLastError());
    DWORD written = 0;
    const BOOL wrote = bytes.empty() || WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Saved at once, because the flush and CloseHandle can overwrite the thread's last error.
    const DWORD writeError = GetLastError();
    const BOOL flushed = wrote && FlushFileBuffers(out);
    const DWORD flushError = GetLastError();
    CloseHandle(out);
    // A short write that reports success sets no error code, hence ERROR_WRITE_FAULT.
    if (!wrote || written != bytes.size())
        return fail(wrote ? ERROR_WRITE_FAULT : writeError);
    if (!flushed)
        return fail(flushError);
    if (!MoveFileExW(temporary.wstring().c_str(), target.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(GetLastError());
    return std::nullopt;
}

#else

constexpr const char kTemporarySuffix[] = ".evtcus-XXXXXX";

std::optional<std::string> replaceFileAt(const fs::path &target, std::string_view bytes) {
    struct stat original {};
    if (stat(target.c_str(), &original) != 0)
        return systemReason(errno);
    // Beside the target because rename cannot cross file systems. mkstemp fills in the six X's
    // inside name, so later calls use the real file name.
    std::string name = target.string() + kTemporarySuffix;
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return systemReason(errno);
    const auto fail = [&name, fd](int error) -> std::optional<std::string> {
        if (fd >= 0)
            close(fd);
        unlink(name.c_str());
        return systemReason(error);
    };
    // write may take only a part: if 4 of 10 bytes go out, the next round offers 6 from offset 4.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as an I/O error, since retrying it could loop forever.
        if (n <= 0)
            return fail(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    // mkstemp gives access to the owner only, so the original's mode is copied: 0100644 masked
    // with 07777 is 0644. Both calls precede the rename, so the target's name never shows the
    // wrong permissions.
    if (fchmod(fd, original.st_mode & 07777) != 0 || fsync(fd) != 0)
        return fail(errno);
    // Does not use fail, which would close the descriptor a second time, when its number may
    // already belong to another thread's file.
    if (close(fd) != 0) {
        const int error = errno;
        unlink(name.c_str());
        return systemReason(error);
    }
    if (rename(name.c_str(), target.c_str()) != 0) {
        const int error = errno;
        unlink(name.c_str());
        return systemReason(error);
    }
    return std::nullopt;
}

#endif

} // namespace

std::optional<std::string> replaceFile(const std::string &path, std::string_view bytes) {
    std::error_code ec;
    // Resolving links first makes the rename replace the file itself and not the link. A missing
    // path fails here, so no new file is created.
    const fs::path target = fs::canonical(fs::path(path), ec);
    if (ec)
        return ec.message();
    return replaceFileAt(target, bytes);
}

} // namespace evtcus
