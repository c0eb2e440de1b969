// The file-backed machine settings, read below a root of each case's own: file layout,
// first line as the value, the 255-byte limit, regular files only, the key per architecture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/store.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using qvparse::platform::kFolderBufSize;
using qvparse::platform::posix::readStoreValue;
using qvparse::platform::posix::schemaFolderIn;

constexpr char kKeyX64[] = "SOFTWARE\\Wow6432Node\\Quorvane\\Tessaron\\AgentSettingPath";
constexpr char kKeyOther[] = "SOFTWARE\\Quorvane\\Tessaron\\AgentSettingPath";
constexpr char kTestKey[] = "SOFTWARE\\qvtest";
constexpr std::uint32_t kReadLimit = 255; // as the schema lookup reads the value

// A settings store below a fresh root: values are files below <root>/HKEY_LOCAL_MACHINE.
class StoreRoot {
  public:
    // The file of value valueName of key (backslashes as folder levels), folders made.
    fs::path valueFile(const std::string &key, const std::string &valueName) const {
        fs::path folder = root_.path() / "HKEY_LOCAL_MACHINE";
        std::string level;
        for (const char c : key + '\\') {
            if (c != '\\') {
                level += c;
                continue;
            }
            folder /= level;
            level.clear();
        }
        fs::create_directories(folder);
        return folder / valueName;
    }
    void write(const std::string &key, const std::string &valueName, const std::string &content) const {
        std::ofstream(valueFile(key, valueName), std::ios::binary) << content;
    }
    std::string root() const { return root_.path().string(); }

  private:
    qvtest::TempDir root_;
};

// ---- One value --------------------------------------------------------------------------

struct ValueCase {
    const char *name;
    const char *fileName; // the value file written; nullptr: none
    const char *readName; // the value asked for
    std::string content;
    bool read;
    std::string value;
    friend std::ostream &operator<<(std::ostream &out, const ValueCase &c) { return out << c.name; }
};

class StoreValue : public testing::TestWithParam<ValueCase> {};

TEST_P(StoreValue, ReadsTheFirstLineWhenItFits) {
    const ValueCase &c = GetParam();
    const StoreRoot store;
    if (c.fileName)
        store.write(kTestKey, c.fileName, c.content);
    struct {
        char out[kReadLimit];
        char after[16];
    } guarded;
    std::memset(&guarded, 0x5A, sizeof guarded);

    const bool read = readStoreValue(store.root().c_str(), kTestKey, c.readName, guarded.out, kReadLimit);

    EXPECT_EQ(read, c.read);
    if (read) {
        EXPECT_EQ(std::string(guarded.out), c.value);
    }
    EXPECT_EQ(std::string(guarded.after, sizeof guarded.after), std::string(16, 0x5A));
}

const std::string k11(11, 'v');
const std::string k254(254, 'v');
const std::string k255(255, 'v');

INSTANTIATE_TEST_SUITE_P(
    Registry, StoreValue,
    testing::Values(ValueCase{"line_feed_not_part_of_value", "CurrentPath", "CurrentPath", k11 + "\n", true, k11},
                    ValueCase{"without_line_feed", "CurrentPath", "CurrentPath", k11, true, k11},
                    ValueCase{"only_first_line", "CurrentPath", "CurrentPath", k11 + "\nsecond line\n", true, k11},
                    ValueCase{"254_with_line_feed", "CurrentPath", "CurrentPath", k254 + "\n", true, k254},
                    ValueCase{"254_without_line_feed", "CurrentPath", "CurrentPath", k254, true, k254},
                    ValueCase{"255_with_line_feed", "CurrentPath", "CurrentPath", k255 + "\n", false, ""},
                    ValueCase{"255_without_line_feed", "CurrentPath", "CurrentPath", k255, false, ""},
                    ValueCase{"300", "CurrentPath", "CurrentPath", std::string(300, 'v') + "\n", false, ""},
                    // Saved on another system: the line ending is CR LF, or a CR ends the file.
                    ValueCase{"cr_lf_not_part_of_value", "CurrentPath", "CurrentPath", k11 + "\r\n", true, k11},
                    ValueCase{"lone_cr_at_the_end", "CurrentPath", "CurrentPath", k11 + "\r", true, k11},
                    ValueCase{"cr_lf_only_first_line", "CurrentPath", "CurrentPath", k11 + "\r\nsecond\r\n", true, k11},
                    ValueCase{"254_with_cr_lf", "CurrentPath", "CurrentPath", k254 + "\r\n", true, k254},
                    ValueCase{"254_with_lone_cr", "CurrentPath", "CurrentPath", k254 + "\r", true, k254},
                    // A CR with more of the line after it is the value's own byte: 256 bytes.
                    ValueCase{"254_cr_and_more_too_long", "CurrentPath", "CurrentPath", k254 + "\rx\n", false, ""},
                    ValueCase{"255_with_cr_lf", "CurrentPath", "CurrentPath", k255 + "\r\n", false, ""},
                    ValueCase{"only_cr_lf", "CurrentPath", "CurrentPath", "\r\n", true, ""},
                    ValueCase{"empty_file", "CurrentPath", "CurrentPath", "", true, ""},
                    ValueCase{"file_absent", nullptr, "CurrentPath", "", false, ""},
                    ValueCase{"other_value_only", "OtherPath", "CurrentPath", k11 + "\n", false, ""},
                    // Only the key's backslashes make folders; in a value name it is a byte.
                    ValueCase{"backslash_in_value_name_is_no_folder", "Current\\Path", "Current\\Path", k11 + "\n",
                              true, k11}),
    qvtest::CaseName{});

TEST(Registry, AbsentKeyReadsAsAbsent) {
    const StoreRoot store;
    char out[kReadLimit];
    EXPECT_FALSE(readStoreValue(store.root().c_str(), "SOFTWARE\\qvtest\\no such key", "CurrentPath", out,
                                sizeof out));
}

// Anything but a regular file counts as no setting, at once: a FIFO would block the read
// (and every load) until someone writes to it.
TEST(Registry, OnlyARegularFileHoldsAValue) {
    const StoreRoot store;
    const fs::path fifo = store.valueFile(kTestKey, "Fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    fs::create_directories(store.valueFile(kTestKey, "Folder"));
    char out[kReadLimit];
    EXPECT_FALSE(readStoreValue(store.root().c_str(), kTestKey, "Fifo", out, sizeof out));
    EXPECT_FALSE(readStoreValue(store.root().c_str(), kTestKey, "Folder", out, sizeof out));
}

#if defined(__x86_64__)
// The machine the suite runs on is one the table names: the Wow6432Node key is read here.
TEST(Registry, ThisX64MachineIsX64) { EXPECT_EQ(qvparse::platform::posix::unameArchitecture(), 9); }
#endif

// ---- The schema folder per architecture -------------------------------------------------

struct FolderCase {
    const char *name;
    std::uint16_t arch;
    const char *storedKey;
    const char *storedName;
    std::string value;
    bool found; // else the store names no folder
    std::string ending = "\n";
    friend std::ostream &operator<<(std::ostream &out, const FolderCase &c) { return out << c.name; }
};

class SchemaFolderIn : public testing::TestWithParam<FolderCase> {};

TEST_P(SchemaFolderIn, ReadsTheKeyOfTheArchitecture) {
    const FolderCase &c = GetParam();
    const StoreRoot store;
    store.write(c.storedKey, c.storedName, c.value + c.ending);
    char folder[kFolderBufSize];
    std::memset(folder, 0x5A, sizeof folder);

    const bool found = schemaFolderIn(store.root().c_str(), c.arch, folder);

    EXPECT_EQ(found, c.found);
    if (found) {
        EXPECT_EQ(std::string(folder), c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Registry, SchemaFolderIn,
    testing::Values(FolderCase{"x64_reads_the_32_bit_view", 9, kKeyX64, "CurrentPath", "/agent/conf", true},
                    FolderCase{"x64_saved_with_cr_lf", 9, kKeyX64, "CurrentPath", "/agent/conf", true, "\r\n"},
                    FolderCase{"intel_reads_the_plain_key", 0, kKeyOther, "CurrentPath", "/agent/conf", true},
                    FolderCase{"arm64_reads_the_plain_key", 12, kKeyOther, "CurrentPath", "/agent/conf", true},
                    FolderCase{"itanium_reads_the_plain_key", 6, kKeyOther, "CurrentPath", "/agent/conf", true},
                    FolderCase{"unknown_machine_reads_the_plain_key", 0xFFFF, kKeyOther, "CurrentPath",
                               "/agent/conf", true},
                    // The value is there, but under the other view's key only.
                    FolderCase{"x64_key_absent", 9, kKeyOther, "CurrentPath", "/agent/conf", false},
                    FolderCase{"intel_key_absent", 0, kKeyX64, "CurrentPath", "/agent/conf", false},
                    FolderCase{"value_absent", 9, kKeyX64, "OtherPath", "/agent/conf", false},
                    FolderCase{"value_of_254", 9, kKeyX64, "CurrentPath", std::string(254, 'f'), true},
                    FolderCase{"value_of_255", 9, kKeyX64, "CurrentPath", std::string(255, 'f'), false},
                    FolderCase{"value_of_300", 9, kKeyX64, "CurrentPath", std::string(300, 'f'), false}),
    qvtest::CaseName{});

} // namespace
