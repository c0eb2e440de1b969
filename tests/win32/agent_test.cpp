// qvparseXML.dll driven the way the agent drives it: LoadLibraryA by name, every entry point
// from GetProcAddress, the schema found through the real registry, the table read at fixed
// byte offsets. Never links the library nor reads its header: the agent was built apart.
#include "agent_setting.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::win32::AgentSetting;

// Before any case changes the current folder.
const fs::path kSource = fs::absolute(QVPARSEXML_SOURCE_DIR);

// ---- The agent's view of the library ----------------------------------------------------

using LoadEvtCusFn = std::uint32_t (*)(void *table, const char *path);

constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t kErrXml = 0x80000;
constexpr std::uint32_t kErrInvalid = 0x80002;

// The table as the agent's compiler laid it out.
constexpr std::size_t kTableSize = 767592;
constexpr std::size_t kLanguage = 0;
constexpr std::size_t kNumEvt = 32;
constexpr std::size_t kErrMsg = 40;
constexpr std::size_t kClassName = 1064, kClassNameSize = 64;
constexpr std::size_t kSeverityName = 3624, kSeverityNameSize = 32;
constexpr std::size_t kLogLocationName = 3880, kLogLocationNameSize = 32;
constexpr std::size_t kEvt = 4072, kEvtSize = 852;
constexpr std::size_t kEvtName = 0, kEvtDescription = 64, kEvtId = 832, kEvtCode = 836, kEvtClassId = 838,
                      kEvtLogFlag = 840, kEvtSeverity = 846;
constexpr std::size_t kEvtMap = 685672, kEvtMapCellSize = 8, kCodesPerClass = 256;

struct Table {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kTableSize, 0); // zero-filled, as the agent does

    std::string text(std::size_t offset, std::size_t size) const {
        const auto *start = reinterpret_cast<const char *>(bytes.data() + offset);
        return std::string(start, strnlen(start, size));
    }
    template <typename T>
    T number(std::size_t offset) const {
        T value;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
    std::size_t evt(std::size_t index, std::size_t field) const { return kEvt + index * kEvtSize + field; }
    std::uint32_t mappedEvtId(std::uint16_t classId, std::uint16_t code) const {
        return number<std::uint32_t>(kEvtMap + (classId * kCodesPerClass + code) * kEvtMapCellSize);
    }
};

class Agent : public testing::Test {
  protected:
    static void SetUpTestSuite() { module_ = LoadLibraryA("qvparseXML.dll"); }
    static void TearDownTestSuite() {
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(module_, nullptr) << "LoadLibraryA: error " << GetLastError(); }

    static std::uint32_t load(Table &table, const fs::path &document) {
        const auto loadEvtCus =
            reinterpret_cast<LoadEvtCusFn>(reinterpret_cast<void *>(GetProcAddress(module_, "loadEvtCus")));
        if (!loadEvtCus) {
            ADD_FAILURE() << "no loadEvtCus";
            return ~0u;
        }
        return loadEvtCus(table.bytes.data(), document.string().c_str());
    }

    static HMODULE module_;
};
HMODULE Agent::module_ = nullptr;

// Names parameterised cases after their name field. A lambda in the macro would shadow
// one of its parameters.
struct ByName {
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param> &info) const {
        return info.param.name;
    }
};

// ---- Entry points -----------------------------------------------------------------------

struct EntryPoint {
    WORD ordinal;
    const char *name;
    friend std::ostream &operator<<(std::ostream &out, const EntryPoint &c) { return out << c.name; }
};

class AgentEntryPoint : public Agent, public testing::WithParamInterface<EntryPoint> {};

TEST_P(AgentEntryPoint, SameFunctionByNameAndOrdinal) {
    const FARPROC byName = GetProcAddress(module_, GetParam().name);
    ASSERT_NE(byName, nullptr) << GetParam().name;
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(GetParam().ordinal)), byName);
}

INSTANTIATE_TEST_SUITE_P(Win32, AgentEntryPoint,
                         testing::Values(EntryPoint{1, "getEvtInternalSeverityId"},
                                         EntryPoint{2, "getEvtInternalStrSeverity"}, EntryPoint{3, "getNumEvt"},
                                         EntryPoint{4, "loadEvtCus"}, EntryPoint{5, "validateRelaxNG"}),
                         ByName{});

// ---- Loads with the schema the registry names -------------------------------------------

// A folder of the agent's installation, removed with its content at the end.
class InstallFolder {
  public:
    InstallFolder() {
        std::mt19937_64 rng{std::random_device{}()};
        do
            path_ = fs::temp_directory_path() / ("qvparse-agent-" + std::to_string(rng()));
        while (!fs::create_directory(path_));
    }
    ~InstallFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    InstallFolder(const InstallFolder &) = delete;
    InstallFolder &operator=(const InstallFolder &) = delete;
    const fs::path &path() const { return path_; }
    void addSchema() const { fs::copy_file(kSource / "schema" / "event_TALVO.rng", path_ / "event_TALVO.rng"); }

  private:
    fs::path path_;
};

// The process's current folder for the lifetime of the object.
class CurrentFolder {
  public:
    explicit CurrentFolder(const fs::path &folder) : saved_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(saved_); }
    CurrentFolder(const CurrentFolder &) = delete;
    CurrentFolder &operator=(const CurrentFolder &) = delete;

  private:
    fs::path saved_;
};

enum class Install {
    SchemaInSettingFolder, // CurrentPath names the folder holding the schema
    SettingFolderEmpty,    // CurrentPath names a folder without it
    NoSetting,             // no key; the schema lies in the current folder
};

struct LoadCase {
    const char *name;
    Install install;
    const char *document; // in the source tree
    std::uint32_t status;
    friend std::ostream &operator<<(std::ostream &out, const LoadCase &c) { return out << c.name; }
};

class AgentLoad : public Agent, public testing::WithParamInterface<LoadCase> {};

TEST_P(AgentLoad, StatusAndMessage) {
    const LoadCase &c = GetParam();
    AgentSetting setting;
    ASSERT_TRUE(setting.usable()) << setting.why();
    InstallFolder install;
    if (c.install != Install::SettingFolderEmpty)
        install.addSchema();
    if (c.install == Install::NoSetting) {
        ASSERT_TRUE(setting.remove());
    } else {
        ASSERT_TRUE(setting.setFolder(install.path().string())) << setting.why();
    }
    const CurrentFolder current(c.install == Install::NoSetting ? install.path() : fs::current_path());
    Table table;

    const std::uint32_t status = load(table, kSource / c.document);

    EXPECT_EQ(status, c.status) << std::hex << "0x" << status << ": " << table.text(kErrMsg, 1024);
    if (c.status == kErrInvalid) {
        EXPECT_NE(table.text(kErrMsg, 1024), "") << "no validation messages";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Win32, AgentLoad,
    testing::Values(
        LoadCase{"complete", Install::SchemaInSettingFolder, "examples/complete.xml", kOk},
        LoadCase{"non_conforming", Install::SchemaInSettingFolder,
                 "tests/fixtures/schema/reject/event-without-code.xml", kErrInvalid},
        LoadCase{"schema_not_in_setting_folder", Install::SettingFolderEmpty, "examples/complete.xml", kErrXml},
        // The bare file name the library falls back to is resolved against the current folder.
        LoadCase{"no_setting_schema_in_current_folder", Install::NoSetting, "examples/complete.xml", kOk}),
    ByName{});

// The bytes the agent reads after loading the complete example: texts converted to
// ISO-8859-1, numbers in their fields, the (class, code) map pointing at the vendor's IDs.
TEST_F(Agent, CompleteExampleAtTheAgentsOffsets) {
    AgentSetting setting;
    ASSERT_TRUE(setting.usable()) << setting.why();
    InstallFolder install;
    install.addSchema();
    ASSERT_TRUE(setting.setFolder(install.path().string())) << setting.why();
    Table table;

    ASSERT_EQ(load(table, kSource / "examples" / "complete.xml"), kOk) << table.text(kErrMsg, 1024);

    EXPECT_EQ(table.text(kLanguage, 32), "de");
    EXPECT_EQ(table.number<std::uint16_t>(kNumEvt), 10);
    EXPECT_EQ(table.text(kClassName + 1 * kClassNameSize, kClassNameSize), "Akku");
    EXPECT_EQ(table.text(kClassName + 16 * kClassNameSize, kClassNameSize), "S.M.A.R.T.-\xDC" "berwachung");
    EXPECT_EQ(table.text(kSeverityName + 4 * kSeverityNameSize, kSeverityNameSize), "Geringf\xFCgig");
    EXPECT_EQ(table.text(kLogLocationName + 4 * kLogLocationNameSize, kLogLocationNameSize),
              "Nichtfl\xFC" "chtiger Speicher");

    // The first event: battery (class 1), code 3, warning, logged to nvram (4) and popup (5).
    EXPECT_EQ(table.text(table.evt(0, kEvtName), 64), "Akku schwach");
    EXPECT_EQ(table.text(table.evt(0, kEvtDescription), 256),
              "Die Ladung des Controller-Akkus ist unter 30 % gefallen.");
    EXPECT_EQ(table.number<std::uint32_t>(table.evt(0, kEvtId)), 0x1003u);
    EXPECT_EQ(table.number<std::uint16_t>(table.evt(0, kEvtCode)), 3);
    EXPECT_EQ(table.number<std::uint16_t>(table.evt(0, kEvtClassId)), 1);
    EXPECT_EQ(table.number<std::uint8_t>(table.evt(0, kEvtSeverity)), 3);
    const std::vector<unsigned char> logFlags(table.bytes.begin() + table.evt(0, kEvtLogFlag),
                                              table.bytes.begin() + table.evt(0, kEvtLogFlag) + 6);
    EXPECT_EQ(logFlags, (std::vector<unsigned char>{0, 0, 0, 0, 1, 1}));

    // The last event: controller (class 4), code 0x0a.
    EXPECT_EQ(table.number<std::uint32_t>(table.evt(9, kEvtId)), 0x4000Au);
    EXPECT_EQ(table.number<std::uint16_t>(table.evt(9, kEvtClassId)), 4);
    EXPECT_EQ(table.number<std::uint16_t>(table.evt(9, kEvtCode)), 0x0a);

    EXPECT_EQ(table.mappedEvtId(1, 3), 0x1003u);
    EXPECT_EQ(table.mappedEvtId(30, 0xfe), 0x300FEu); // temperature, the highest code
    EXPECT_EQ(table.mappedEvtId(4, 0x0a), 0x4000Au);
}

} // namespace
