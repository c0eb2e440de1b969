// Prepares documents for the loader: a regular file is used where it is; standard input is
// copied to a private temporary file, removed afterwards. Never writes anything else.
#include "input.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

#include "schema_choice.h"

namespace evtcus {

namespace {

namespace fs = std::filesystem;

// Gives the loader a path it can open, whichever way the document arrives. A named file is only
// examined, and the reason it cannot be used is kept in unreadable_. For "-", the constructor
// copies standard input to a temporary file, while shownAs_ keeps a readable name for reports. The
// destructor removes that copy, so the path is good only while the DocumentInput lives.
constexpr const char kStandardInput[] = "-";
constexpr const char kStandardInputName[] = "<stdin>";

} // namespace

std::string newTemporaryFile() {
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    if (ec)
        return {};
#if defined(_WIN32)
    wchar_t name[MAX_PATH];
    // With 0 as the unique number, Windows picks an unused name and creates the empty file itself.
    if (GetTempFileNameW(folder.wstring().c_str(), L"evt", 0, name) == 0)
        return {};
    return fs::path(name).string();
#else
    std::string name = (folder / "evtcus-stdin-XXXXXX").string();
    // mkstemp creates the file and writes the chosen name over the X's in place, so name must be
    // modifiable. The descriptor is closed at once because users reopen the file by path.
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return {};
    close(fd);
    return name;
#endif
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty())
        std::remove(path_.c_str());
}

std::optional<std::string> fileBytes(const std::string &path) {
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (!in)
        return std::nullopt;
    std::string bytes;
    char buffer[1 << 14];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.append(buffer, n);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells a complete
    // read from a broken one.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed)
        return std::nullopt;
    return bytes;
}

bool writeFile(const std::string &path, std::string_view bytes) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Buffered bytes may reach the disk only at fclose, so its result counts too. It is called
    // first, so that the file is closed even after a short write.
    return std::fclose(out) == 0 && written;
}

DocumentInput::DocumentInput(const std::string &argument) : path_(argument), shownAs_(argument) {
    if (argument == kStandardInput) {
        shownAs_ = kStandardInputName;
        readStandardInput();
        return;
    }
    unreadable_ = whyUnreadable(argument);
}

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

void DocumentInput::readStandardInput() {
#if defined(_WIN32)
    // Text mode would turn CR LF into LF and stop at a Ctrl-Z byte, so this must come before the
    // first read.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    path_ = newTemporaryFile();
    std::FILE *out = path_.empty() ? nullptr : std::fopen(path_.c_str(), "wb");
    if (!out) {
        unreadable_ = "cannot make a temporary file for standard input";
        return;
    }
    // Set once the file is open, so the destructor never removes a path the caller named.
    temporary_ = true;
    char buffer[1 << 14];
    bool ok = true;
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
        ok = ok && std::fwrite(buffer, 1, n, out) == n;
    ok = !std::ferror(stdin) && ok;
    // fclose stands left of && so that it runs even when an earlier step failed.
    ok = std::fclose(out) == 0 && ok;
    if (!ok)
        unreadable_ = "cannot copy standard input to a temporary file";
}

DocumentInput::~DocumentInput() {
    if (temporary_)
        std::remove(path_.c_str());
}

} // namespace evtcus
