// The document file on POSIX systems: open without blocking, then fstat to accept regular
// files only. Opens nothing else and never writes.
#include "platform/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qvparse::platform {

DocumentFile::~DocumentFile() {
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

// O_NONBLOCK keeps open() from waiting for a FIFO's writer; it means nothing for the
// regular file that is then read.
DocumentOpen DocumentFile::open(const char *path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return DocumentOpen::CannotOpen;
    handle_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return DocumentOpen::CannotOpen;
    return S_ISREG(st.st_mode) ? DocumentOpen::Opened : DocumentOpen::NotRegular;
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
