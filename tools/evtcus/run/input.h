// A document named on the command line, made ready for the loader, which reads a path:
// standard input ("-") goes through a file with no name; anything but a regular file is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace evtcus {

// Bytes the loader opens by a path, kept where no copy outlives the process however it
// ends: a memory file on Linux, a file the system deletes when its last handle closes on
// Windows; only where neither can be had (no /proc), a temporary file removed when this
// object goes.
class AnonymousFile {
  public:
    // Holds bytes; path() is empty when no such file could be made or written.
    explicit AnonymousFile(std::string_view bytes);
    ~AnonymousFile();
    AnonymousFile(const AnonymousFile &) = delete;
    AnonymousFile &operator=(const AnonymousFile &) = delete;

    const std::string &path() const { return path_; }

  private:
    std::intptr_t handle_ = -1;
    std::string path_;
    bool named_ = false; // a temporary file in a folder, to be removed
};

// The whole file's bytes; nullopt when it cannot be read.
std::optional<std::string> fileBytes(const std::string &path);

class DocumentInput {
  public:
    explicit DocumentInput(const std::string &argument);
    // A document a folder listing found: not looked at before the load, which opens only a
    // regular file it can read; a caller asks whyUnreadable when the load refuses it.
    struct Found {};
    DocumentInput(const std::string &path, Found) : path_(path), shownAs_(path) {}
    ~DocumentInput();
    DocumentInput(const DocumentInput &) = delete;
    DocumentInput &operator=(const DocumentInput &) = delete;

    const std::string &path() const { return path_; }       // what the loader opens
    const std::string &shownAs() const { return shownAs_; } // what the report names
    // Why the document cannot be checked; nullopt when it can.
    const std::optional<std::string> &unreadable() const { return unreadable_; }
    // The document's bytes, as the loader reads them; empty when they cannot be read.
    std::string bytes() const;

    // Why the file at path cannot be checked, as looked at now: missing, not a regular
    // file, not readable; nullopt when it can be.
    static std::optional<std::string> whyUnreadable(const std::string &path);

  private:
    void readStandardInput();

    std::string path_;
    std::string shownAs_;
    std::optional<std::string> unreadable_;
    std::string standardInput_;
    std::unique_ptr<AnonymousFile> anonymous_; // standard input's bytes, for the loader
};

} // namespace evtcus
