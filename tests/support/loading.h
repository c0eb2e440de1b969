// Test helpers without GoogleTest, shared by the tests, fuzzers and benchmarks: temporary
// folders, file contents, heap tables, and loads against a schema the test chose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "qvparseXML.h"

namespace qvtest {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path write(const std::string &name, const std::string &content) const;

  private:
    std::filesystem::path path_;
};

// The whole content of a file; "" when it cannot be read.
std::string readFile(const std::filesystem::path &path);

// The fixtures folder of the source tree.
std::filesystem::path fixture(const std::string &name);

// Accepts any well-formed document.
extern const char kPermissiveSchema[];

// While the object lives, load() validates against this schema text (written to a file
// of its own) instead of asking the machine setting. Objects nest: the newest wins.
class SchemaFolder {
  public:
    explicit SchemaFolder(const std::string &schemaText = kPermissiveSchema);
    ~SchemaFolder();
    SchemaFolder(const SchemaFolder &) = delete;
    SchemaFolder &operator=(const SchemaFolder &) = delete;
    const TempDir &dir() const { return dir_; }
    const std::string &file() const { return file_; }

  private:
    TempDir dir_;
    std::string file_;
    const SchemaFolder *previous_;
};

struct TableDeleter {
    void operator()(EvtCusTable *t) const;
};
using TablePtr = std::unique_ptr<EvtCusTable, TableDeleter>;

// A table on the heap (it is 750 KiB), every byte set to fill.
TablePtr makeTable(std::uint8_t fill = 0);

// Every byte but errMsg as it was: what a refused load leaves of a table.
bool onlyErrMsgChanged(const EvtCusTable &after, const EvtCusTable &before);

// loadEvtCus against the newest live SchemaFolder's schema; without one, as loadEvtCus
// itself, through the machine setting.
std::uint32_t load(EvtCusTable *table, const char *path);
std::uint32_t load(EvtCusTable *table, const std::filesystem::path &path);

// loadEvtCus validating against schemaFile; nullptr: through the machine setting.
std::uint32_t loadWithSchema(EvtCusTable *table, const std::filesystem::path &path, const char *schemaFile);

// Writes the document to a temporary file and loads it; loadBody wraps body in a root
// element first.
std::uint32_t loadText(EvtCusTable *table, const std::string &document);
std::uint32_t loadBody(EvtCusTable *table, const std::string &body);

} // namespace qvtest
