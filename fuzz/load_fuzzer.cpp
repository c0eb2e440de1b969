// libFuzzer harness: arbitrary bytes as the customization document, through loadEvtCus
// with a schema chosen at build time. Aborts on any status outside the table or any byte
// written outside the fields the document supplies.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/loading.h"
#include "support/guard.h"

namespace {

struct Harness {
    qvtest::SchemaFolder schema{schemaText()};
    qvtest::TempDir documents;
    std::filesystem::path document = documents.path() / "doc.xml";
    qvtest::TablePtr table = qvtest::makeTable();

    static std::string schemaText() {
#ifdef QVFUZZ_SCHEMA_FILE
        std::string text = qvtest::readFile(QVFUZZ_SCHEMA_FILE);
        if (text.empty()) {
            std::fprintf(stderr, "cannot read %s\n", QVFUZZ_SCHEMA_FILE);
            std::abort();
        }
        return text;
#else
        return qvtest::kPermissiveSchema;
#endif
    }
};

// Built on first use and destroyed at exit, which removes its folders.
Harness &harness() {
    static Harness instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    {
        // One file per process, rewritten for every input: the loader takes a path.
        std::ofstream out(harness().document, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    EvtCusTable *table = harness().table.get();
    qvtest::fillGuard(table);
    const std::uint32_t status = qvtest::load(table, harness().document);
    if (!qvtest::isKnownStatus(status)) {
        std::fprintf(stderr, "status 0x%X is not in the status table\n", status);
        std::abort();
    }
    const std::string stray = qvtest::strayWrites(*table, harness().document);
    if (!stray.empty()) {
        std::fprintf(stderr, "status 0x%X, bytes changed that the document does not supply:\n%s", status,
                     stray.c_str());
        std::abort();
    }
    return 0;
}
