// A document named on the command line, made ready for the loader, which reads a path:
// standard input ("-") goes through a temporary file; anything but a regular file is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace evtcus {

// A new, empty file only this process knows the name of; empty when none can be made.
std::string newTemporaryFile();

// A new temporary file, removed when it goes; path() is empty when none could be made.
class TemporaryFile {
  public:
    TemporaryFile() : path_(newTemporaryFile()) {}
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// The whole file's bytes; nullopt when it cannot be read.
std::optional<std::string> fileBytes(const std::string &path);

// Writes the bytes as the whole file; false when any of it could not be written.
bool writeFile(const std::string &path, std::string_view bytes);

class DocumentInput {
  public:
    explicit DocumentInput(const std::string &argument);
    // A document a folder listing found: not looked at before the load, which opens only a
    // regular file it can read; a caller asks whyUnreadable when the load refuses it.
    struct Found {};
    DocumentInput(const std::string &path, Found) : path_(path), shownAs_(path) {}
    ~DocumentInput(); // removes the temporary file, if any
    DocumentInput(const DocumentInput &) = delete;
    DocumentInput &operator=(const DocumentInput &) = delete;

    const std::string &path() const { return path_; }       // what the loader opens
    const std::string &shownAs() const { return shownAs_; } // what the report names
    // Why the document cannot be checked; nullopt when it can.
    const std::optional<std::string> &unreadable() const { return unreadable_; }

    // Why the file at path cannot be checked, as looked at now: missing, not a regular
    // file, not readable; nullopt when it can be.
    static std::optional<std::string> whyUnreadable(const std::string &path);

  private:
    void readStandardInput();

    std::string path_;
    std::string shownAs_;
    std::optional<std::string> unreadable_;
    bool temporary_ = false;
};

} // namespace evtcus
