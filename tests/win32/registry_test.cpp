// The schema path as the library's own system calls find it in the real registry of an x64
// machine, and the key each architecture reads. Each case lays the setting out itself and
// removes it again.
#include "agent_setting.h"
#include "platform/win32/registry.h"
#include "support/fixtures.h"
#include "validate/schema.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qvtest::win32::AgentSetting;
using qvtest::win32::kSettingKey;
using qvtest::win32::kSettingValue;

constexpr char kBare[] = "event_TALVO.rng";
// The size getSchemaPath reads the value with.
constexpr std::uint32_t kReadLimit = 255;

// Stores the value with size bytes of text and no terminator among them. The byte after
// them must not be NUL: RegSetValueExA, on Windows as under Wine, counts a terminator the
// caller left out if it finds one right behind the data.
bool setUnterminated(AgentSetting &setting, const std::string &text) {
    const std::string stored = text + 'X';
    return setting.setRaw(kSettingValue, stored.data(), static_cast<DWORD>(text.size()));
}

class RealRegistry {
  protected:
    void requireSetting() {
        ASSERT_TRUE(setting_.usable()) << setting_.why();
    }
    AgentSetting setting_;
};

// ---- The joined path --------------------------------------------------------------------

struct PathCase {
    const char *name;
    bool (*arrange)(AgentSetting &);
    const char *expected;
    friend std::ostream &operator<<(std::ostream &out, const PathCase &c) { return out << c.name; }
};

class SchemaPathFromRegistry : public RealRegistry, public testing::TestWithParam<PathCase> {};

TEST_P(SchemaPathFromRegistry, FolderOrBareName) {
    requireSetting();
    ASSERT_TRUE(GetParam().arrange(setting_)) << setting_.why();
    char path[qvparse::kPathBufSize];
    std::memset(path, 0x5A, sizeof path);

    qvparse::getSchemaPath(path);

    ASSERT_NE(std::memchr(path, '\0', sizeof path), nullptr) << "path not terminated";
    EXPECT_EQ(std::string(path), GetParam().expected);
}

const PathCase kPathCases[] = {
    // Read from the Wow6432Node key: GetNativeSystemInfo, found at run time, said x64.
    {"folder", [](AgentSetting &s) { return s.setFolder("C:\\Agent\\conf"); }, "C:\\Agent\\conf\\event_TALVO.rng"},
    {"key_absent", [](AgentSetting &s) { return s.remove(); }, kBare},
    {"value_absent", [](AgentSetting &s) { return s.createKeyOnly(); }, kBare},
    {"value_of_300", [](AgentSetting &s) { return s.setFolder("C:\\" + std::string(297, 'f')); }, kBare},
    {"unterminated_value", [](AgentSetting &s) { return setUnterminated(s, "C:\\Agent\\conf"); },
     "C:\\Agent\\conf\\event_TALVO.rng"},
};

INSTANTIATE_TEST_SUITE_P(Win32, SchemaPathFromRegistry, testing::ValuesIn(kPathCases), qvtest::CaseName{});

// ---- Environment strings ----------------------------------------------------------------

// Only a REG_EXPAND_SZ value has its variables replaced, with the process's environment;
// an expansion that does not fit counts as no setting.
struct ExpandCase {
    const char *name;
    DWORD type;
    std::string stored;
    const char *expected;
    friend std::ostream &operator<<(std::ostream &out, const ExpandCase &c) { return out << c.name; }
};

class ExpandedSetting : public RealRegistry, public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandedSetting, OnlyOfTheExpandableType) {
    const ExpandCase &c = GetParam();
    requireSetting();
    ASSERT_TRUE(SetEnvironmentVariableA("QVTEST_AGENT", "C:\\Agent"));
    ASSERT_TRUE(SetEnvironmentVariableA("QVTEST_LONG", std::string(260, 'l').c_str()));
    ASSERT_TRUE(setting_.setFolderAs(c.stored, c.type)) << setting_.why();
    char path[qvparse::kPathBufSize];
    qvparse::getSchemaPath(path);
    SetEnvironmentVariableA("QVTEST_AGENT", nullptr);
    SetEnvironmentVariableA("QVTEST_LONG", nullptr);
    EXPECT_EQ(std::string(path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Win32, ExpandedSetting,
    testing::Values(ExpandCase{"expandable", REG_EXPAND_SZ, "%QVTEST_AGENT%\\conf", "C:\\Agent\\conf\\event_TALVO.rng"},
                    ExpandCase{"plain_string_kept", REG_SZ, "%QVTEST_AGENT%\\conf", "%QVTEST_AGENT%\\conf\\event_TALVO.rng"},
                    ExpandCase{"unknown_variable_kept", REG_EXPAND_SZ, "%QVTEST_NONE%\\conf",
                               "%QVTEST_NONE%\\conf\\event_TALVO.rng"},
                    ExpandCase{"expansion_too_long", REG_EXPAND_SZ, "C:\\%QVTEST_LONG%", kBare}),
    qvtest::CaseName{});

// ---- The key of each architecture ---------------------------------------------------------

// Only the Wow6432Node key holds the setting: x64 finds it, every other machine asks the
// plain key, which is absent.
struct ArchCase {
    const char *name;
    std::uint16_t arch;
    bool found;
    friend std::ostream &operator<<(std::ostream &out, const ArchCase &c) { return out << c.name; }
};

class SchemaFolderFor : public RealRegistry, public testing::TestWithParam<ArchCase> {};

TEST_P(SchemaFolderFor, ReadsTheKeyOfTheArchitecture) {
    requireSetting();
    ASSERT_TRUE(setting_.setFolder("C:\\Agent\\conf")) << setting_.why();
    char folder[qvparse::platform::kFolderBufSize];
    const bool found = qvparse::platform::win32::schemaFolderFor(GetParam().arch, folder);
    EXPECT_EQ(found, GetParam().found);
    if (found) {
        EXPECT_STREQ(folder, "C:\\Agent\\conf");
    }
}

INSTANTIATE_TEST_SUITE_P(Win32, SchemaFolderFor,
                         testing::Values(ArchCase{"x64", 9, true}, ArchCase{"intel", 0, false},
                                         ArchCase{"arm64", 12, false}, ArchCase{"itanium", 6, false}),
                         qvtest::CaseName{});

// ---- The value read itself --------------------------------------------------------------

// What the registry holds decides what lands in the buffer, never beyond its size, and
// the value comes back terminated whether or not it was stored with a terminator.
struct ReadCase {
    const char *name;
    std::string text;
    bool terminated;
    bool read; // else refused
    friend std::ostream &operator<<(std::ostream &out, const ReadCase &c) { return out << c.name; }
};

class ReadMachineString : public RealRegistry, public testing::TestWithParam<ReadCase> {};

TEST_P(ReadMachineString, TerminatedWithinTheBuffer) {
    const ReadCase &c = GetParam();
    requireSetting();
    ASSERT_TRUE(c.terminated ? setting_.setFolder(c.text) : setUnterminated(setting_, c.text)) << setting_.why();
    struct {
        char out[kReadLimit];
        char after[16];
    } guarded;
    std::memset(&guarded, 0x5A, sizeof guarded);

    const bool read = qvparse::platform::win32::readRegistryString(kSettingKey, kSettingValue, guarded.out,
                                                                    kReadLimit);

    EXPECT_EQ(read, c.read);
    if (read) {
        ASSERT_NE(std::memchr(guarded.out, '\0', kReadLimit), nullptr) << "value not terminated";
        EXPECT_EQ(std::string(guarded.out), c.text);
    }
    EXPECT_EQ(std::string(guarded.after, sizeof guarded.after), std::string(16, 0x5A));
}

INSTANTIATE_TEST_SUITE_P(
    Win32, ReadMachineString,
    testing::Values(ReadCase{"short_unterminated", "C:\\Agent\\conf", false, true},
                    ReadCase{"unterminated_one_short_of_the_buffer", std::string(254, 'f'), false, true},
                    // No room left for the terminator the library would have to add.
                    ReadCase{"unterminated_filling_the_buffer", std::string(255, 'f'), false, false},
                    ReadCase{"terminated_filling_the_buffer", std::string(254, 'f'), true, true},
                    ReadCase{"terminated_one_over_the_buffer", std::string(255, 'f'), true, false},
                    ReadCase{"empty", "", true, true},
                    ReadCase{"empty_unterminated", "", false, true}),
    qvtest::CaseName{});

} // namespace
