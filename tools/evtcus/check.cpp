// Runs loadEvtCus on a zero-filled table with the seams the checker needs set for the call
// and reset afterwards; never touches what the loader itself reads or decides.
#include "check.h"

#include <cstdio>
#include <cstring>

#include "locate.h"
#include "text.h"
#include "validate/schema.h"

namespace evtcus {

namespace {

// The --schema override for the duration of one load.
class SchemaOverride {
  public:
    explicit SchemaOverride(const std::optional<std::string> &path) : set_(path.has_value()) {
        if (set_)
            qvparse::setSchemaPathOverride(path->c_str());
    }
    ~SchemaOverride() {
        if (set_)
            qvparse::setSchemaPathOverride(nullptr);
    }
    SchemaOverride(const SchemaOverride &) = delete;
    SchemaOverride &operator=(const SchemaOverride &) = delete;

  private:
    bool set_;
};

} // namespace

std::size_t maxSchemaPathLength() { return qvparse::kPathBufSize - 1; }

bool fileReadable(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // A folder opens on some systems but reads nothing.
    const bool ok = std::fgetc(f) != EOF || !std::ferror(f);
    std::fclose(f);
    return ok;
}

CheckResult checkDocument(const CheckOptions &options) {
    CheckResult result;
    result.document = options.document;
    result.table = std::make_unique<EvtCusTable>();

    const SchemaOverride schemaOverride(options.schema);
    // Asked here only to name it; the load asks again, as it always does.
    char schemaPath[qvparse::kPathBufSize];
    qvparse::getSchemaPath(schemaPath);
    result.schemaPath = schemaPath;
    result.schemaSource = options.schema                                  ? SchemaSource::Option
                          : result.schemaPath == qvparse::kSchemaFileName ? SchemaSource::Fallback
                                                                          : SchemaSource::Setting;
    result.schemaReadable = fileReadable(result.schemaPath);

    {
        const ElementRecorder recorder(result.elements);
        result.status = loadEvtCus(result.table.get(), options.document.c_str());
    }
    result.diagnostics = diagnosticsToUtf8(
        std::string_view(result.table->errMsg, strnlen(result.table->errMsg, sizeof result.table->errMsg)));
    std::vector<ElementNote> more = result.status == EVTCUS_ERR_INVALID
                                        ? locateInvalid(options.document, result.schemaPath)
                                        : locateDuplicates(options.document, result.status, *result.table);
    for (ElementNote &note : more)
        result.elements.push_back(std::move(note));
    return result;
}

} // namespace evtcus
