// Prepares documents for the loader: a regular file is used where it is; standard input is
// held in a file with no name on disk (input.h). Never writes anything else.
#include "run/input.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "run/schema_choice.h"

namespace evtcus {

namespace {

namespace fs = std::filesystem;

constexpr const char kStandardInput[] = "-";
constexpr const char kStandardInputName[] = "<stdin>";

#if defined(_WIN32)

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A new file in the temporary folder that goes when its last handle closes; the loader
// opens it again sharing delete, as it opens every document.
HANDLE newDeleteOnCloseFile(std::string &path) {
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    if (ec)
        return INVALID_HANDLE_VALUE;
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        wchar_t name[MAX_PATH];
        // With a non-zero number GetTempFileNameW only composes a name. Given zero it would create
        // the file itself, and CREATE_NEW below would then find it taken, so 1 replaces zero.
        // Adding the attempt changes the number on each pass.
        const UINT unique = (GetTickCount() ^ (GetCurrentProcessId() << 12)) + static_cast<UINT>(attempt);
        if (GetTempFileNameW(folder.wstring().c_str(), L"evt", unique ? unique : 1, name) == 0)
            return INVALID_HANDLE_VALUE;
        const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE | DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const std::u8string utf8 = fs::path(name).u8string();
            path.assign(utf8.begin(), utf8.end());
            return file;
        }
        // Only a name already in use is worth another number; a refusal for some other reason ends
        // the search at once.
        if (GetLastError() != ERROR_FILE_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE file, std::string_view bytes) {
    // WriteFile counts in 32 bits, so a larger size_t must be split before the cast: 2.5 GiB goes
    // out as 1, 1 and 0.5 GiB.
    constexpr std::size_t kMostAtOnce = 1u << 30;
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(bytes.size() < kMostAtOnce ? bytes.size() : kMostAtOnce);
        // A success that wrote nothing counts as failure too, since bytes would never shrink and
        // the loop would not end.
        if (!WriteFile(file, bytes.data(), size, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

#else

// Repeats until everything is out, as write may take only part: of 10000 bytes with 4096 taken,
// 5904 remain for the next pass. A call interrupted by a signal before writing anything is simply
// made again. Empty input succeeds without a write.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A temporary file, removed when this object goes: where no memory file can be opened.
int newTemporaryFile(std::string &path) {
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    if (ec)
        return -1;
    path = (folder / "evtcus-stdin-XXXXXX").string();
    // mkstemp replaces the six X in place with the name it created, so path must be a writable
    // string and holds the real name afterwards.
    const int fd = mkstemp(path.data());
    if (fd < 0)
        path.clear();
    return fd;
}

// A file in memory only; the loader opens it again through the process's own descriptor
// table, which gives it a reading position of its own. -1 where there is none (no /proc).
int newMemoryFile(std::string &path) {
#if defined(__linux__)
    const int fd = memfd_create("evtcus-stdin", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    // The path names a descriptor of this process, so it works only inside it and only while fd
    // stays open. The access call finds out whether /proc is there to resolve it.
    path = "/proc/self/fd/" + std::to_string(fd);
    if (::access(path.c_str(), R_OK) == 0)
        return fd;
    ::close(fd);
    path.clear();
#else
    (void)path;
#endif
    return -1;
}

#endif

} // namespace

// An empty path_ is the one sign of failure here, since nothing is thrown for a file that cannot
// be made or written. The handle stays open for the object's whole life, because path_ depends on
// it for a memory file or a delete-on-close one.
AnonymousFile::AnonymousFile(std::string_view bytes) {
#if defined(_WIN32)
    const HANDLE file = newDeleteOnCloseFile(path_);
    if (file == INVALID_HANDLE_VALUE) {
        path_.clear();
        return;
    }
    // Stored before the write, so that the destructor closes the handle even when writing fails.
    handle_ = reinterpret_cast<std::intptr_t>(file);
    if (!writeAll(file, bytes))
        path_.clear();
#else
    int fd = newMemoryFile(path_);
    if (fd < 0) {
        fd = newTemporaryFile(path_);
        named_ = fd >= 0;
    }
    if (fd < 0) {
        path_.clear();
        return;
    }
    handle_ = fd;
    if (!writeAll(fd, bytes)) {
        // The name has to be used before path_ is cleared, or the partly written file would stay
        // in the folder. Clearing named_ then leaves the destructor only the descriptor to close.
        if (named_)
            std::remove(path_.c_str());
        named_ = false;
        path_.clear();
    }
#endif
}

AnonymousFile::~AnonymousFile() {
    if (handle_ == -1)
        return;
#if defined(_WIN32)
    CloseHandle(handleOf(handle_));
#else
    ::close(static_cast<int>(handle_));
#endif
    if (named_ && !path_.empty())
        std::remove(path_.c_str());
}

namespace {

// Opened for reading as the loader opens a document: on Windows sharing delete too, so that
// a file that goes when its last handle closes can be read again while it is held.
std::FILE *openForReading(const std::string &path) {
#if defined(_WIN32)
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // UTF-16 never needs more units than UTF-8 has bytes (a two-byte letter becomes one unit, a
    // four-byte character two), so this size suffices, with one more for the terminator that
    // length -1 includes.
    std::wstring wide(path.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide.data(),
                                           static_cast<int>(wide.size()));
    // A length of 0 means the path is not valid UTF-8; it is then tried in the system's ANSI code
    // page.
    const HANDLE h = length > 0
                         ? CreateFileW(wide.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                         : CreateFileA(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    // Ownership moves with each step: the descriptor takes over the handle, then the stream takes
    // over the descriptor. A failure therefore closes only the outermost owner so far, and closing
    // the stream releases all three.
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE *in = _fdopen(fd, "rb");
    if (!in)
        _close(fd);
    return in;
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

} // namespace

std::optional<std::string> fileBytes(const std::string &path) {
    std::FILE *in = openForReading(path);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char buffer[1 << 14];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.append(buffer, n);
    // fread returns 0 both at the end and on an error, so the error flag decides, and it must be
    // read before fclose ends the stream. An empty file gives an empty string, not nullopt.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed)
        return std::nullopt;
    return bytes;
}

DocumentInput::DocumentInput(const std::string &argument) : path_(argument), shownAs_(argument) {
    if (argument == kStandardInput) {
        shownAs_ = kStandardInputName;
        readStandardInput();
        return;
    }
    unreadable_ = whyUnreadable(argument);
}

DocumentInput::~DocumentInput() = default;

// The order picks the message: existence first, then the kind of file, and only then a try at
// opening it, so a pipe or device is never opened here. fs::status follows links, so a link to a
// regular file passes.
std::optional<std::string> DocumentInput::whyUnreadable(const std::string &path) {
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(path), ec);
    if (ec || !fs::exists(status))
        return "cannot read the document: no such file";
    if (!fs::is_regular_file(status))
        return "not a regular file (a folder, pipe or device); the agent's loader refuses it too: save the "
               "document to a file, or give - to read it from standard input";
    if (!opensForReading(path))
        return "cannot read the document: permission denied";
    return std::nullopt;
}

std::string DocumentInput::bytes() const {
    // Standard input can be read only once, so its bytes come from the copy kept in memory; a
    // named file is read afresh on each call.
    if (anonymous_)
        return standardInput_;
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void DocumentInput::readStandardInput() {
#if defined(_WIN32)
    // In text mode Windows would turn CR LF into LF and stop at a Ctrl-Z, so the bytes would
    // differ from those sent.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    char buffer[1 << 14];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
        standardInput_.append(buffer, n);
    if (std::ferror(stdin)) {
        unreadable_ = "cannot read standard input";
        return;
    }
    anonymous_ = std::make_unique<AnonymousFile>(standardInput_);
    // Replaces the "-" taken from the argument, so that the loader opens the held file while
    // shownAs_ keeps the name for the report.
    path_ = anonymous_->path();
    if (path_.empty())
        unreadable_ = "cannot hold standard input in a file for the loader";
}

} // namespace evtcus
