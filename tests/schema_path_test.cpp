// Schema lookup through the platform seam: which key is asked on which machine, and when
// the folder is used or the bare file name stands in. No byte lands outside the path buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "support/fixtures.h"
#include "validate/schema.h"

namespace {

constexpr char kKeyX64[] = "SOFTWARE\\Wow6432Node\\Quorvane\\Tessaron\\AgentSettingPath";
constexpr char kKeyOther[] = "SOFTWARE\\Quorvane\\Tessaron\\AgentSettingPath";
constexpr char kBare[] = "event_TALVO.rng";
#if defined(_WIN32)
constexpr char kSeparator[] = "\\";
#else
constexpr char kSeparator[] = "/"; // a backslash would be part of a file name here
#endif

// The joined path is the folder, one separator and the 15-byte file name.
std::string folderOfLength(std::size_t n) { return "/agent/" + std::string(n - 7, 'f'); }
std::string joined(const std::string &folder) { return folder + kSeparator + kBare; }

// One value stored under one key; everything else reads as absent, as the registry would
// have it. Every request is recorded.
struct Machine {
    std::uint16_t arch = 0;
    std::string storedKey;
    std::string storedName;
    std::string value;
    std::string askedKey;
    std::string askedName;
    std::uint32_t askedCapacity = 0;
    int reads = 0;
};
Machine machine;

std::uint16_t machineArch() { return machine.arch; }

bool machineRead(const char *key, const char *valueName, char *out, std::uint32_t capacity) {
    ++machine.reads;
    machine.askedKey = key;
    machine.askedName = valueName;
    machine.askedCapacity = capacity;
    if (machine.storedKey != key || machine.storedName != valueName || machine.value.size() >= capacity)
        return false;
    std::memcpy(out, machine.value.c_str(), machine.value.size() + 1);
    return true;
}

const qvparse::platform::Ops kMachineOps = {machineArch, machineRead};

struct LookupCase {
    const char *name;
    std::uint16_t arch;
    std::string storedKey;
    std::string storedName;
    std::string value;
    const char *askedKey;
    bool usesFolder; // else the bare file name
    friend std::ostream &operator<<(std::ostream &out, const LookupCase &c) { return out << c.name; }
};

class Lookup : public testing::TestWithParam<LookupCase> {
  protected:
    void SetUp() override { qvparse::platform::setOps(&kMachineOps); }
    void TearDown() override { qvparse::platform::setOps(nullptr); }
};

TEST_P(Lookup, UsesTheFolderOrTheBareName) {
    const LookupCase &c = GetParam();
    machine = Machine{c.arch, c.storedKey, c.storedName, c.value, {}, {}, 0, 0};
    struct {
        char before[16];
        char path[qvparse::kPathBufSize];
        char after[16];
    } guarded;
    std::memset(&guarded, 0x5A, sizeof guarded);

    qvparse::getSchemaPath(guarded.path);

    EXPECT_EQ(std::string(guarded.path), c.usesFolder ? joined(c.value) : std::string(kBare));
    EXPECT_EQ(machine.reads, 1);
    EXPECT_EQ(machine.askedKey, c.askedKey);
    EXPECT_EQ(machine.askedName, "CurrentPath");
    EXPECT_EQ(machine.askedCapacity, 255u);
    EXPECT_EQ(std::string(guarded.before, sizeof guarded.before), std::string(16, 0x5A));
    EXPECT_EQ(std::string(guarded.after, sizeof guarded.after), std::string(16, 0x5A));
}


INSTANTIATE_TEST_SUITE_P(
    SchemaPath, Lookup,
    testing::Values(
        LookupCase{"x64_reads_the_32_bit_view", 9, kKeyX64, "CurrentPath", "/agent/conf", kKeyX64, true},
        LookupCase{"intel_reads_the_plain_key", 0, kKeyOther, "CurrentPath", "/agent/conf", kKeyOther, true},
        LookupCase{"arm64_reads_the_plain_key", 12, kKeyOther, "CurrentPath", "/agent/conf", kKeyOther, true},
        LookupCase{"itanium_reads_the_plain_key", 6, kKeyOther, "CurrentPath", "/agent/conf", kKeyOther, true},
        // The value is there, but under the other view's key only.
        LookupCase{"x64_key_absent", 9, kKeyOther, "CurrentPath", "/agent/conf", kKeyX64, false},
        LookupCase{"intel_key_absent", 0, kKeyX64, "CurrentPath", "/agent/conf", kKeyOther, false},
        LookupCase{"value_absent", 9, kKeyX64, "OtherPath", "/agent/conf", kKeyX64, false},
        LookupCase{"joined_path_of_255_fits", 9, kKeyX64, "CurrentPath", folderOfLength(239), kKeyX64, true},
        LookupCase{"joined_path_of_256_falls_back", 9, kKeyX64, "CurrentPath", folderOfLength(240), kKeyX64, false},
        LookupCase{"value_of_254_read_but_too_long_to_join", 9, kKeyX64, "CurrentPath", folderOfLength(254),
                   kKeyX64, false},
        LookupCase{"value_of_300_falls_back", 9, kKeyX64, "CurrentPath", folderOfLength(300), kKeyX64, false}),
    qvtest::CaseName{});

} // namespace
