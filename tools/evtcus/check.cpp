// Runs the loader on a zero-filled table with the checker's options (schema file, observer);
// never touches what the loader itself reads or decides.
#include "check.h"

#include <cstdio>
#include <cstring>

#include "load/context.h"
#include "locate.h"
#include "text.h"
#include "validate/schema.h"

namespace evtcus {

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

    if (options.schema) {
        result.schemaPath = *options.schema;
    } else {
        // Asked here only to name it; the load asks again, as it always does.
        char schemaPath[qvparse::kPathBufSize];
        qvparse::getSchemaPath(schemaPath);
        result.schemaPath = schemaPath;
    }
    result.schemaSource = options.schema                                  ? SchemaSource::Option
                          : result.schemaPath == qvparse::kSchemaFileName ? SchemaSource::Fallback
                                                                          : SchemaSource::Setting;
    result.schemaReadable = fileReadable(result.schemaPath);

    {
        ElementRecorder recorder(result.elements);
        qvparse::LoadOptions load;
        load.schemaFile = options.schema ? options.schema->c_str() : nullptr;
        load.observer = &recorder;
        result.status = qvparse::loadEvtCusWith(result.table.get(), options.document.c_str(), load);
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
