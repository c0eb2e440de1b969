// Finds the schema a check uses. Asks the library's own lookup for the machine setting and
// finds the installed or the source tree's schema from the executable's own place.
#include "run/schema_choice.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "explain/text.h"
#include "facts.h"

namespace evtcus {

namespace {

namespace fs = std::filesystem;

// The installed layout, from the install folders the build was configured with (by default
// bin/ and share/qvparseXML/, as in the Debian package and the Windows zip).
const fs::path kInstalledSchema = fs::path(EVTCUS_INSTALLED_SCHEMA_DIR) / qvparse::kSchemaFileName;

// Written beside the checker in its build folder only, never installed: one line naming
// the source tree's reference schema, so that a checker run where it was built checks as
// the installed one does.
constexpr const char kBuildTreeNote[] = "evtcus-source-schema.txt";

fs::path executablePath() {
#if defined(_WIN32)
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    return n > 0 && n < std::size(buffer) ? fs::path(std::wstring(buffer, n)) : fs::path();
#else
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
#endif
}

fs::path installedSchema(const fs::path &self) {
    if (self.empty())
        return {};
    return (self.parent_path() / kInstalledSchema).lexically_normal();
}

// The schema the build folder's note names, or nothing.
std::string sourceTreeSchema(const fs::path &self) {
    if (self.empty())
        return {};
    std::ifstream note(self.parent_path() / kBuildTreeNote);
    std::string path;
    std::getline(note, path);
    return path;
}

} // namespace

bool opensForReading(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

bool fileReadable(const std::string &path) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec) && opensForReading(path);
}

SchemaChoice chooseSchema(const std::string &option) {
    if (!option.empty())
        return {option, SchemaSource::Option, "given with --schema"};
    char setting[qvparse::kPathBufSize];
    qvparse::getSchemaPath(setting);
    const std::string fromSetting = setting;
    const bool hasSetting = fromSetting != qvparse::kSchemaFileName;
    if (hasSetting && fileReadable(fromSetting))
        return {fromSetting, SchemaSource::Setting, "named by the agent's machine setting"};
    const std::string settingSays =
        hasSetting ? concat({"the machine setting names ", fromSetting, ", which cannot be read"})
                   : std::string("no machine setting names a schema folder");
    const fs::path self = executablePath();
    const std::string installed = installedSchema(self).string();
    if (!installed.empty() && fileReadable(installed))
        return {installed, SchemaSource::Installed, concat({"installed with evtcus: ", settingSays})};
    const std::string tree = sourceTreeSchema(self);
    if (!tree.empty() && fileReadable(tree))
        return {tree, SchemaSource::SourceTree,
                concat({"the source tree's, for evtcus run from its build folder: ", settingSays})};
    // Without a setting the agent looks for the bare file name in its current folder.
    if (!hasSetting && fileReadable(fromSetting))
        return {fromSetting, SchemaSource::Setting,
                "in the current folder, where the agent looks when no machine setting names a schema folder"};
    const std::string notInstalled = concat({"no schema is installed at ", installed});
    return {fromSetting, SchemaSource::None,
            hasSetting ? concat({settingSays, ", and ", notInstalled})
                       : concat({settingSays, ", ", notInstalled, ", and ", qvparse::kSchemaFileName,
                                 " is not in the current folder"})};
}

std::optional<std::string> missingSchema(const SchemaChoice &choice) {
    if (choice.source != SchemaSource::None)
        return std::nullopt;
    // Said on the terminal: the folders it names are shown inert, whatever bytes they hold.
    return concat({"no schema to check against: ", inert(choice.why), "; give one with --schema FILE"});
}

const char *sourceName(SchemaSource source) {
    switch (source) {
    case SchemaSource::Option:
        return "option";
    case SchemaSource::Setting:
        return "setting";
    case SchemaSource::Installed:
        return "installed";
    case SchemaSource::SourceTree:
        return "source-tree";
    case SchemaSource::None:
        break;
    }
    return "none";
}

} // namespace evtcus
