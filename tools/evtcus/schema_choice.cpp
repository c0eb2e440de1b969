// Finds the schema a check uses. Asks the library's own lookup for the machine setting and
// finds the installed schema from the executable's own place; reads no schema itself.
#include "schema_choice.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "text.h"
#include "facts.h"

namespace evtcus {

namespace {

namespace fs = std::filesystem;

// The installed layout, the same in the Debian package and the Windows zip: the tool in
// bin/, the schema in share/qvparseXML/.
const fs::path kInstalledSchema = fs::path("..") / "share" / "qvparseXML" / qvparse::kSchemaFileName;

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

fs::path installedSchema() {
    const fs::path self = executablePath();
    if (self.empty())
        return {};
    return (self.parent_path() / kInstalledSchema).lexically_normal();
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
    const std::string installed = installedSchema().string();
    if (!installed.empty() && fileReadable(installed))
        return {installed, SchemaSource::Installed, concat({"installed with evtcus: ", settingSays})};
    return {fromSetting, SchemaSource::None, concat({settingSays, ", and no schema is installed at ", installed})};
}

const char *sourceName(SchemaSource source) {
    switch (source) {
    case SchemaSource::Option:
        return "option";
    case SchemaSource::Setting:
        return "setting";
    case SchemaSource::Installed:
        return "installed";
    case SchemaSource::None:
        break;
    }
    return "none";
}

} // namespace evtcus
