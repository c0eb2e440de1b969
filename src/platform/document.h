// Opening the customization document the agent names: exactly the file its path names,
// and only a regular file. Read-only; never waits on a pipe or a device.
#pragma once

#include <cstdint>

namespace qvparse::platform {

enum class DocumentOpen : std::uint8_t {
    Opened,     // file holds an open regular file
    CannotOpen, // no such file, no permission, or the system refused it
    NotRegular, // a folder, FIFO, socket or device: refused without reading a byte
};

// An open document; closed when it goes.
class DocumentFile {
  public:
    DocumentFile() = default;
    ~DocumentFile();
    DocumentFile(const DocumentFile &) = delete;
    DocumentFile &operator=(const DocumentFile &) = delete;

    // The path's bytes as given: no URL unescaping, no second try under another name.
    DocumentOpen open(const char *path);

    // libxml2's input read callback: ctx is the DocumentFile. Bytes read, 0 at the end,
    // -1 on a read error.
    static int read(void *ctx, char *buffer, int length);

  private:
    std::intptr_t handle_ = -1;
};

} // namespace qvparse::platform
