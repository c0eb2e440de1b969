// Resolves the schema file from the agent's setting, or falls back to the bare file name.
// Never writes beyond the kPathBufSize path buffer; a failure is silent by design.
#include "validate/schema.h"

#include <cstdio>

#include "platform/platform.h"

namespace qvparse {

namespace {

#if defined(_WIN32)
constexpr const char kJoinFormat[] = "%s\\%s";
#else
constexpr const char kJoinFormat[] = "%s/%s";
#endif

void useBareFileName(char (&buffer)[kPathBufSize]) { std::snprintf(buffer, sizeof buffer, "%s", kSchemaFileName); }

} // namespace

void schemaPathFromFolder(const char *folder, char (&buffer)[kPathBufSize]) {
    if (!folder) {
        useBareFileName(buffer);
        return;
    }
    const int n = std::snprintf(buffer, sizeof buffer, kJoinFormat, folder, kSchemaFileName);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer)
        useBareFileName(buffer);
}

void getSchemaPath(char (&buffer)[kPathBufSize]) {
    char folder[platform::kFolderBufSize];
    schemaPathFromFolder(platform::schemaFolder(folder) ? folder : nullptr, buffer);
}

} // namespace qvparse
