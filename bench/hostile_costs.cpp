// Times loadEvtCus on documents made to cost libxml2 or the loader out of proportion to their
// size, against `xmllint --noout` on an ordinary document of the same size. Exits non-zero above 3x.
//
// Usage: qvparse_hostile_costs [--schema-dir=FOLDER] [--runs=N]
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

constexpr double kMaxRatio = 3.0;
constexpr int kAttributes = 60'000;
// Empty sections a load takes within its memory bound, and as many as would pass it (libxml2's
// tree of them alone takes about 125 MB): the second is refused, as cheaply.
constexpr int kSections = 300'000;
constexpr int kTooManySections = 1'000'000;

// The text comes from a function, so it is built only when main reaches the row. The expected
// status is compared exactly, so a load that is quick because it ended in some other result still
// counts as a failure.
struct Hostile {
    const char *name;
    std::string (*document)();
    std::uint32_t status;
};

// The names run from a0 to a59999 and never repeat, so the document stays well-formed and no
// duplicate-attribute error can end the parse early.
std::string manyAttributes() {
    std::string out = "<eventCustomization><events><event class='battery' code='1'";
    for (int i = 0; i < kAttributes; ++i)
        out += " a" + std::to_string(i) + "=''";
    return out + "/></events></eventCustomization>";
}

std::string emptyClassSections(int count) {
    std::string out = "<eventCustomization>";
    for (int i = 0; i < count; ++i)
        out += "<classes/>";
    return out + "</eventCustomization>";
}

std::string someEmptyClassSections() { return emptyClassSections(kSections); }
std::string tooManyEmptyClassSections() { return emptyClassSections(kTooManySections); }

const Hostile kDocuments[] = {
    {"60,000 attributes", manyAttributes, EVTCUS_ERR_XML},
    {"300,000 empty classes", someEmptyClassSections, EVTCUS_OK},
    {"1,000,000 empty classes", tooManyEmptyClassSections, EVTCUS_ERR_XML},
};

// An ordinary document of about the given size: events with their texts.
std::string ordinary(std::size_t bytes) {
    std::string out = "<eventCustomization><events>";
    // The size is tested before each event, so the result overshoots by at most one event and the
    // closing tags. Codes cycle through 0 to 254 and then repeat, which a check for
    // well-formedness alone accepts.
    for (int i = 0; out.size() < bytes; ++i)
        out += "<event class='battery' code='" + std::to_string(i % 255) + "'><name>Event " + std::to_string(i) +
               "</name><description>An ordinary description of the event.</description></event>";
    return out + "</events></eventCustomization>";
}

// The temporary stream closes at the end of the statement, so the file is on hand in full before
// anything opens it.
void write(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

} // namespace

int main(int argc, char **argv) {
    const qvbench::CompareOptions options = qvbench::compareOptions(argc, argv);
    const int runs = options.runs;
    const fs::path schema = qvbench::schemaFolder(options.schemaDir) / "event_TALVO.rng";
    const fs::path dir = fs::temp_directory_path() / ("qvparse-hostile-" + std::to_string(std::rand()));
    fs::create_directories(dir);
    const qvbench::RawTable table = qvbench::rawTable();

    bool ok = true;
    std::printf("%-26s %8s %9s %10s %7s\n", "document", "MB", "load s", "xmllint s", "ratio");
    for (const Hostile &d : kDocuments) {
        const fs::path path = dir / "hostile.xml";
        const fs::path plain = dir / "ordinary.xml";
        const std::string text = d.document();
        write(path, text);
        write(plain, ordinary(text.size()));
        std::uint32_t status = 0;
        const double load = qvbench::medianSeconds(runs, [&] {
            // Cleared before every run so that none sees what the last one stored; the clearing is
            // inside the timed part and counts against the loader.
            std::memset(table.get(), 0, sizeof(EvtCusTable));
            status = qvtest::loadWithSchema(table.get(), path, schema.string().c_str());
        });
        const std::string command = "xmllint --noout '" + plain.string() + "' 2>/dev/null";
        int lintResult = 0;
        // The time includes starting a shell and the xmllint process, while the loader runs inside
        // this one. Only the last run's result is kept.
        const double lint = qvbench::medianSeconds(runs, [&] { lintResult = std::system(command.c_str()); });
        const double ratio = load / lint;
        std::printf("%-26s %8.1f %9.3f %10.3f %7.2f\n", d.name, static_cast<double>(text.size()) / 1e6, load, lint,
                    ratio);
        // A mismatch is recorded without stopping, so the remaining rows are still measured and
        // the folder is still removed.
        if (status != d.status) {
            std::printf("  status %#x, expected %#x\n", status, d.status);
            ok = false;
        }
        // A ratio against an xmllint that failed would mean nothing, so it fails the whole run.
        if (lintResult != 0) {
            std::printf("  xmllint did not run or refused the ordinary document\n");
            ok = false;
        }
        ok = ok && ratio <= kMaxRatio;
    }
    fs::remove_all(dir);
    std::printf(ok ? "every load within %.0fx xmllint\n" : "FAILED: over %.0fx xmllint or a wrong result\n", kMaxRatio);
    return ok ? 0 : 1;
}
