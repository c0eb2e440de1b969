// Resolves the schema file from the agent's setting, or falls back to the bare file name.
// Never writes beyond the kPathBufSize path buffer; a failure is silent by design.
#include "validate/schema.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace qvparse {

namespace {

// A 64-bit module is not redirected, so on x64 it names the 32-bit view's key itself.
constexpr const char kKeyX64[] = "SOFTWARE\\Wow6432Node\\Quorvane\\Tessaron\\AgentSettingPath";
constexpr const char kKeyOther[] = "SOFTWARE\\Quorvane\\Tessaron\\AgentSettingPath";
constexpr const char kValueName[] = "CurrentPath";
constexpr std::uint32_t kValueLimit = 255;

#if defined(_WIN32)
constexpr const char kJoinFormat[] = "%s\\%s";
#else
constexpr const char kJoinFormat[] = "%s/%s";
#endif

void useBareFileName(char (&buffer)[kPathBufSize]) { std::snprintf(buffer, sizeof buffer, "%s", kSchemaFileName); }

} // namespace

void getSchemaPath(char (&buffer)[kPathBufSize]) {
    const platform::Ops &os = platform::ops();
    const char *key = os.nativeArchitecture() == platform::kArchAmd64 ? kKeyX64 : kKeyOther;
    char folder[kValueLimit + 1] = {};
    if (!os.readMachineString(key, kValueName, folder, kValueLimit)) {
        useBareFileName(buffer);
        return;
    }
    folder[kValueLimit] = '\0';
    const int n = std::snprintf(buffer, sizeof buffer, kJoinFormat, folder, kSchemaFileName);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer)
        useBareFileName(buffer);
}

} // namespace qvparse
