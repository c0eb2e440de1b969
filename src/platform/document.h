// Opening the customization document the agent names: exactly the file its path names,
// and only a regular file. Read-only; never waits on a pipe or a device.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvparse::platform {

enum class DocumentOpen : std::uint8_t {
    Opened,     // file holds an open regular file
    CannotOpen, // no such file, no permission, or the system refused it
    NotRegular, // a folder, FIFO, socket or device: refused without reading a byte
};

// Room for the reason a file could not be opened, as whyNotOpened gives it.
inline constexpr std::size_t kReasonSize = 128;

// An open document; closed when it goes.
class DocumentFile {
  public:
    DocumentFile() = default;
    ~DocumentFile();
    DocumentFile(const DocumentFile &) = delete;
    DocumentFile &operator=(const DocumentFile &) = delete;

    // The path's bytes as given: no URL unescaping, no second try under another name.
    DocumentOpen open(const char *path);

    // After CannotOpen: why, in the system's words, into reason (NUL-terminated); false
    // when the file is simply not there (no such file or folder), which needs no words.
    bool whyNotOpened(char *reason, std::size_t size) const;

    // libxml2's input read callback: ctx is the DocumentFile. Bytes read, 0 at the end,
    // -1 on a read error.
    static int read(void *ctx, char *buffer, int length);

  private:
    std::intptr_t handle_ = -1;
    unsigned long error_ = 0; // the system's error code of a failed open; 0: not there
};

} // namespace qvparse::platform
