// The schema path from the folder the setting gave: the folder joined with the file name,
// or the bare file name when there is none or the join does not fit. No byte lands outside
// the path buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "support/fixtures.h"
#include "validate/schema.h"

namespace {

constexpr char kBare[] = "event_TALVO.rng";
#if defined(_WIN32)
constexpr char kSeparator[] = "\\";
#else
constexpr char kSeparator[] = "/"; // a backslash would be part of a file name here
#endif

// The joined path is the folder, one separator and the 15-byte file name.
std::string folderOfLength(std::size_t n) { return "/agent/" + std::string(n - 7, 'f'); }

struct JoinCase {
    const char *name;
    std::optional<std::string> folder; // nullopt: the setting could not be read
    bool usesFolder;                   // else the bare file name
    friend std::ostream &operator<<(std::ostream &out, const JoinCase &c) { return out << c.name; }
};

class Join : public testing::TestWithParam<JoinCase> {};

TEST_P(Join, UsesTheFolderOrTheBareName) {
    const JoinCase &c = GetParam();
    struct {
        char before[16];
        char path[qvparse::kPathBufSize];
        char after[16];
    } guarded;
    std::memset(&guarded, 0x5A, sizeof guarded);

    qvparse::schemaPathFromFolder(c.folder ? c.folder->c_str() : nullptr, guarded.path);

    EXPECT_EQ(std::string(guarded.path), c.usesFolder ? *c.folder + kSeparator + kBare : std::string(kBare));
    EXPECT_EQ(std::string(guarded.before, sizeof guarded.before), std::string(16, 0x5A));
    EXPECT_EQ(std::string(guarded.after, sizeof guarded.after), std::string(16, 0x5A));
}

// An empty value is the root folder written without its trailing separator, as every
// other folder is: the join names the schema at the root.
INSTANTIATE_TEST_SUITE_P(SchemaPath, Join,
                         testing::Values(JoinCase{"folder", "/agent/conf", true},
                                         JoinCase{"no_setting", std::nullopt, false},
                                         JoinCase{"empty_folder_is_the_root", "", true},
                                         JoinCase{"joined_path_of_255_fits", folderOfLength(239), true},
                                         JoinCase{"joined_path_of_256_falls_back", folderOfLength(240), false},
                                         JoinCase{"folder_of_254_too_long_to_join", folderOfLength(254), false}),
                         qvtest::CaseName{});

} // namespace
