// Test helpers: temporary folders and documents, a schema the loader is pointed at through
// the platform seam, and a heap table with a known fill.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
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

// Accepts any well-formed document.
extern const char kPermissiveSchema[];

// Points the loader's schema lookup at a folder for the lifetime of the object: the
// machine setting reads as that folder on an x64 machine.
class SchemaFolder {
  public:
    explicit SchemaFolder(const std::string &schemaText = kPermissiveSchema);
    ~SchemaFolder();
    SchemaFolder(const SchemaFolder &) = delete;
    SchemaFolder &operator=(const SchemaFolder &) = delete;
    const TempDir &dir() const { return dir_; }

  private:
    TempDir dir_;
};

struct TableDeleter {
    void operator()(EvtCusTable *t) const;
};
using TablePtr = std::unique_ptr<EvtCusTable, TableDeleter>;

// A table on the heap (it is 750 KiB), every byte set to fill.
TablePtr makeTable(std::uint8_t fill = 0);

// Wraps body in a root element and loads it into table through a temporary file.
std::uint32_t loadBody(EvtCusTable *table, const std::string &body);
std::uint32_t loadText(EvtCusTable *table, const std::string &document);

// Names parameterised cases after their param's name field, so CTest lists them readably.
struct CaseName {
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param> &info) const {
        return info.param.name;
    }
};

// The fixtures folder of the source tree.
std::filesystem::path fixture(const std::string &name);

// The whole content of a file; "" when it cannot be read.
std::string readFile(const std::filesystem::path &path);

} // namespace qvtest
