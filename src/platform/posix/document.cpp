// The document file on POSIX systems: open without blocking, then fstat to accept regular
// files only. Opens nothing else and never writes.
#include "platform/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qvparse::platform {

namespace {

// No such file, or a part of the path is no folder: the file is not there.
bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// strerror_r comes in two forms: the GNU one may return a constant string instead of
// filling the buffer, the POSIX one returns 0 when it filled it.
[[maybe_unused]] const char *reasonOf(int result, const char *buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char *reasonOf(const char *result, const char *) { return result; }

} // namespace

DocumentFile::~DocumentFile() {
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

// O_NONBLOCK keeps open() from waiting for a FIFO's writer; it means nothing for the
// regular file that is then read.
DocumentOpen DocumentFile::open(const char *path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error_ = isMissing(errno) ? 0 : static_cast<unsigned long>(errno);
        return DocumentOpen::CannotOpen;
    }
    handle_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error_ = static_cast<unsigned long>(errno);
        return DocumentOpen::CannotOpen;
    }
    return S_ISREG(st.st_mode) ? DocumentOpen::Opened : DocumentOpen::NotRegular;
}

// strerror is not safe beside other threads; strerror_r is.
bool DocumentFile::whyNotOpened(char *reason, std::size_t size) const {
    if (error_ == 0 || size == 0)
        return false;
    const int code = static_cast<int>(error_);
    const char *text = reasonOf(strerror_r(code, reason, size), reason);
    if (!text)
        std::snprintf(reason, size, "system error %d", code);
    else if (text != reason)
        std::snprintf(reason, size, "%s", text);
    return true;
}

int DocumentFile::read(void *ctx, char *buffer, int length) {
    const auto *file = static_cast<const DocumentFile *>(ctx);
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file->handle_), buffer, static_cast<std::size_t>(length));
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR)
            return -1;
    }
}

} // namespace qvparse::platform
