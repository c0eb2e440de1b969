// The platform stand-in behind pointSchemaLookupAt: an x64 machine whose setting reads as
// one folder. Never touches the real registry or settings store.
#include "support/schema_seam.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace qvtest {

namespace {

std::string schemaFolderPath;

std::uint16_t x64() { return qvparse::platform::kArchAmd64; }

bool readFolder(const char *, const char *, char *out, std::uint32_t capacity) {
    if (schemaFolderPath.size() >= capacity)
        return false;
    std::memcpy(out, schemaFolderPath.c_str(), schemaFolderPath.size() + 1);
    return true;
}

const qvparse::platform::Ops kFolderOps = {x64, readFolder};

} // namespace

void pointSchemaLookupAt(const std::string &folder) {
    schemaFolderPath = folder;
    qvparse::platform::setOps(&kFolderOps);
}

void restoreSchemaLookup() { qvparse::platform::setOps(nullptr); }

} // namespace qvtest
