// The file-backed machine settings below the build tree: file layout, value, 255-byte limit.
// Each case writes only inside a key folder of its own and removes it again.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "support/fixtures.h"
#include "validate/schema.h"

namespace qvparse::platform {
extern const Ops posixStoreOps; // this build's copy of the store, reading below QVTEST_REGISTRY_ROOT
}

namespace {

namespace fs = std::filesystem;
using qvparse::platform::posixStoreOps;

const fs::path kMachine = fs::path(QVTEST_REGISTRY_ROOT) / "HKEY_LOCAL_MACHINE";

// A key's folder with at most one value file, removed again with the object. Each case
// has a key of its own, so cases may run side by side.
class KeyFolder {
  public:
    explicit KeyFolder(fs::path folder) : folder_(std::move(folder)) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~KeyFolder() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    KeyFolder(const KeyFolder &) = delete;
    KeyFolder &operator=(const KeyFolder &) = delete;
    void write(const std::string &valueName, const std::string &content) const {
        std::ofstream(folder_ / valueName, std::ios::binary) << content;
    }

  private:
    fs::path folder_;
};

struct StoreCase {
    const char *name;
    const char *fileName; // the value file written
    const char *readName; // the value asked for
    const char *content;   // nullptr: no file
    std::size_t repeat;    // content is this many 'v' and then the content
    bool read;
    std::size_t valueLength;
    friend std::ostream &operator<<(std::ostream &out, const StoreCase &c) { return out << c.name; }
};

class Store : public testing::TestWithParam<StoreCase> {};

TEST_P(Store, ReadsTheFirstLineWhenItFits) {
    const StoreCase &c = GetParam();
    const KeyFolder key(kMachine / "SOFTWARE" / "qvtest" / c.name);
    if (c.content)
        key.write(c.fileName, std::string(c.repeat, 'v') + c.content);
    struct {
        char out[255];
        char after[16];
    } guarded;
    std::memset(&guarded, 0x5A, sizeof guarded);

    const std::string keyPath = std::string("SOFTWARE\\qvtest\\") + c.name;
    const bool read = posixStoreOps.readMachineString(keyPath.c_str(), c.readName, guarded.out, 255);

    EXPECT_EQ(read, c.read);
    if (read) {
        EXPECT_EQ(std::string(guarded.out), std::string(c.valueLength, 'v'));
    }
    EXPECT_EQ(std::string(guarded.after, sizeof guarded.after), std::string(16, 0x5A));
}

INSTANTIATE_TEST_SUITE_P(
    Registry, Store,
    testing::Values(StoreCase{"line_feed_not_part_of_value", "CurrentPath", "CurrentPath", "\n", 11, true, 11},
                    StoreCase{"without_line_feed", "CurrentPath", "CurrentPath", "", 11, true, 11},
                    StoreCase{"only_first_line", "CurrentPath", "CurrentPath", "\nsecond line\n", 11, true, 11},
                    StoreCase{"254_with_line_feed", "CurrentPath", "CurrentPath", "\n", 254, true, 254},
                    StoreCase{"254_without_line_feed", "CurrentPath", "CurrentPath", "", 254, true, 254},
                    StoreCase{"255_with_line_feed", "CurrentPath", "CurrentPath", "\n", 255, false, 0},
                    StoreCase{"255_without_line_feed", "CurrentPath", "CurrentPath", "", 255, false, 0},
                    StoreCase{"300", "CurrentPath", "CurrentPath", "\n", 300, false, 0},
                    // Saved on another system: the line ending is CR LF, or a CR ends the file.
                    StoreCase{"cr_lf_not_part_of_value", "CurrentPath", "CurrentPath", "\r\n", 11, true, 11},
                    StoreCase{"lone_cr_at_the_end", "CurrentPath", "CurrentPath", "\r", 11, true, 11},
                    StoreCase{"cr_lf_only_first_line", "CurrentPath", "CurrentPath", "\r\nsecond\r\n", 11, true, 11},
                    StoreCase{"254_with_cr_lf", "CurrentPath", "CurrentPath", "\r\n", 254, true, 254},
                    StoreCase{"254_with_lone_cr", "CurrentPath", "CurrentPath", "\r", 254, true, 254},
                    // A CR with more of the line after it is the value's own byte: 256 bytes.
                    StoreCase{"254_cr_and_more_too_long", "CurrentPath", "CurrentPath", "\rx\n", 254, false, 0},
                    StoreCase{"255_with_cr_lf", "CurrentPath", "CurrentPath", "\r\n", 255, false, 0},
                    StoreCase{"empty_file", "CurrentPath", "CurrentPath", "", 0, true, 0},
                    StoreCase{"only_cr_lf", "CurrentPath", "CurrentPath", "\r\n", 0, true, 0},
                    StoreCase{"file_absent", "CurrentPath", "CurrentPath", nullptr, 0, false, 0},
                    StoreCase{"other_value_only", "OtherPath", "CurrentPath", "\n", 11, false, 0},
                    // Only the key's backslashes make folders; in a value name it is a byte.
                    StoreCase{"backslash_in_value_name_is_no_folder", "Current\\Path", "Current\\Path", "\n", 11,
                              true, 11}),
    qvtest::CaseName{});

TEST(Registry, AbsentKeyReadsAsAbsent) {
    char out[255];
    EXPECT_FALSE(posixStoreOps.readMachineString("SOFTWARE\\qvtest\\no such key", "CurrentPath", out, sizeof out));
}

// The whole way from the documented file to the schema path, on each machine's key.
struct SettingCase {
    const char *name;
    std::uint16_t arch;
    fs::path keyFolder;
    const char *content;
    const char *path;
    friend std::ostream &operator<<(std::ostream &out, const SettingCase &c) { return out << c.name; }
};

std::uint16_t settingArch = 0;
std::uint16_t settingArchitecture() { return settingArch; }

class Setting : public testing::TestWithParam<SettingCase> {
  protected:
    void SetUp() override { qvparse::platform::setOps(&ops_); }
    void TearDown() override { qvparse::platform::setOps(nullptr); }

  private:
    const qvparse::platform::Ops ops_ = {settingArchitecture, posixStoreOps.readMachineString};
};

TEST_P(Setting, NamesTheSchemaInTheConfiguredFolder) {
    const SettingCase &c = GetParam();
    settingArch = c.arch;
    const KeyFolder key(kMachine / c.keyFolder);
    key.write("CurrentPath", c.content);
    char path[qvparse::kPathBufSize];
    qvparse::getSchemaPath(path);
    EXPECT_STREQ(path, c.path);
}

const fs::path kVendorKey = fs::path("Quorvane") / "Tessaron" / "AgentSettingPath";

// An empty value is the root folder written without its trailing separator, as every
// other folder is: the join names the schema at the root.
INSTANTIATE_TEST_SUITE_P(
    Registry, Setting,
    testing::Values(SettingCase{"x64", 9, "SOFTWARE" / ("Wow6432Node" / kVendorKey), "/agent/conf\n",
                                "/agent/conf/event_TALVO.rng"},
                    SettingCase{"other_machine_empty_value", 12, "SOFTWARE" / kVendorKey, "", "/event_TALVO.rng"}),
    qvtest::CaseName{});

} // namespace
