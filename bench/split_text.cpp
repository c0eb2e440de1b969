// Times loadEvtCus on documents whose texts are split into 1.6 million one-byte pieces, against
// `xmllint --noout --relaxng` on the same files and schema. Exits non-zero above 3x or on a wrong status.
//
// Usage: qvparse_split_text [--schema-dir=FOLDER] [--runs=N]
// Writes only into a temporary folder of its own; needs xmllint (libxml2-utils) on PATH.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/loading.h"
#include "workload.h"

namespace {

namespace fs = std::filesystem;

// With the 8-byte piece this makes a document of about 12.8 MB, and with the 14-byte CDATA piece
// about 22.4 MB.
constexpr std::size_t kPieces = 1'600'000;
constexpr double kMaxRatio = 3.0;

// The file is before, then piece kPieces times, then after. status is the exact code the loader
// must return, so a refusal can be the expected result.
struct SplitDocument {
    const char *name;
    const char *before;
    const char *piece;
    const char *after;
    std::uint32_t status;
};

constexpr SplitDocument kDocuments[] = {
    {"language, empty comments", "<eventCustomization><language>", "x<!---->", "</language></eventCustomization>",
     EVTCUS_OK},
    {"language, CDATA sections", "<eventCustomization><language>", "x<![CDATA[y]]>",
     "</language></eventCustomization>", EVTCUS_OK},
    // Refused for its length once joined: the join itself must still be linear.
    {"event name, empty comments", "<eventCustomization><events><event class='battery' code='1'><name>", "x<!---->",
     "</name></event></events></eventCustomization>", EVTCUS_ERR_TOO_LONG},
};

// Streams the pieces instead of building the text in memory. The stream closes on return, so the
// file is complete before anything is timed.
void write(const fs::path &path, const SplitDocument &d) {
    std::ofstream out(path, std::ios::binary);
    out << d.before;
    for (std::size_t i = 0; i < kPieces; ++i)
        out << d.piece;
    out << d.after;
}

} // namespace

int main(int argc, char **argv) {
    const qvbench::CompareOptions options = qvbench::compareOptions(argc, argv);
    const int runs = options.runs;
    const fs::path schemas = qvbench::schemaFolder(options.schemaDir);
    const fs::path schema = schemas / "event_TALVO.rng";
    const fs::path dir = fs::temp_directory_path() / ("qvparse-split-" + std::to_string(std::rand()));
    fs::create_directories(dir);
    const qvbench::RawTable table = qvbench::rawTable();

    bool ok = true;
    std::printf("%-28s %10s %10s %10s %7s\n", "document", "MB", "load s", "xmllint s", "ratio");
    // Each document overwrites the same file, so the folder holds only one of them at a time.
    for (const SplitDocument &d : kDocuments) {
        const fs::path path = dir / "split.xml";
        write(path, d);
        std::uint32_t status = 0;
        // Clearing the table is inside the timed work and counts towards the load. It gives each
        // run the same starting table; status keeps the last run's result.
        const double load = qvbench::medianSeconds(runs, [&] {
            std::memset(table.get(), 0, sizeof(EvtCusTable));
            status = qvtest::loadWithSchema(table.get(), path, schema.string().c_str());
        });
        const std::string command =
            "xmllint --noout --relaxng '" + schema.string() + "' '" + path.string() + "' 2>/dev/null";
        int lintResult = 0;
        // This time includes starting the shell and the xmllint process, not just the parsing and
        // validation.
        const double lint = qvbench::medianSeconds(runs, [&] { lintResult = std::system(command.c_str()); });
        const double ratio = load / lint;
        std::printf("%-28s %10.1f %10.3f %10.3f %7.2f\n", d.name, static_cast<double>(fs::file_size(path)) / 1e6,
                    load, lint, ratio);
        if (status != d.status) {
            std::printf("  status %#x, expected %#x\n", status, d.status);
            ok = false;
        }
        // -1 means no child process could be started. A non-zero exit counts only for documents
        // expected to load, because xmllint may rightly refuse the over-long name.
        if (lintResult == -1 || (d.status == EVTCUS_OK && lintResult != 0)) {
            std::printf("  xmllint did not run or refused the document\n");
            ok = false;
        }
        // One slow document fails the whole run: 0.9 s against 0.25 s is 3.6, above the limit.
        // Later documents are still measured and printed.
        ok = ok && ratio <= kMaxRatio;
    }
    fs::remove_all(dir);
    std::printf(ok ? "every load within %.0fx xmllint\n" : "FAILED: over %.0fx xmllint or a wrong result\n", kMaxRatio);
    return ok ? 0 : 1;
}
