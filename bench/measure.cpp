// One load of one generated document by one variant, for counting instructions under callgrind
// (bench/instructions). Only qvbench_measured is meant to be counted; exits non-zero when the load fails.
//
// Usage: qvparse_measure loader|reading|bare EVENTS [--schema-dir=FOLDER]
//        qvparse_measure --print-schema [--schema-dir=FOLDER]
//        qvparse_measure --print-document=EVENTS   (the generated document, to standard output)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "workload.h"

namespace {

enum class Variant { Loader, Reading, Bare };

struct Job {
    Variant variant;
    EvtCusTable *table;
    const char *document;
    const char *schema;
    const qvbench::TextPlan *plan;
};

int run(const Job &job) {
    switch (job.variant) {
    case Variant::Loader:
        return static_cast<int>(qvbench::runLoader(job.table, job.document));
    case Variant::Reading:
        return qvbench::runReadingFloor(job.document, job.schema, *job.plan);
    case Variant::Bare:
        return qvbench::runBareFloor(job.document, job.schema);
    }
    return -1;
}

} // namespace

// The counted call; kept out of line so that callgrind can switch counting on and off at it.
extern "C" __attribute__((noinline)) int qvbench_measured(const Job *job) { return run(*job); }

int main(int argc, char **argv) {
    std::string schemaDir;
    bool printSchema = false;
    std::string positional[2];
    int given = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--schema-dir=", 13) == 0)
            schemaDir = argv[i] + 13;
        else if (std::strcmp(argv[i], "--print-schema") == 0)
            printSchema = true;
        else if (std::strncmp(argv[i], "--print-document=", 17) == 0) {
            std::fputs(qvbench::makeDocument(std::atoi(argv[i] + 17)).c_str(), stdout);
            return 0;
        }
        else if (given < 2)
            positional[given++] = argv[i];
    }
    if (printSchema) {
        std::printf("%s\n", (qvbench::schemaFolder(schemaDir) / "event_TALVO.rng").c_str());
        return 0;
    }
    Variant variant;
    const std::string &name = positional[0];
    if (given == 2 && name == "loader")
        variant = Variant::Loader;
    else if (given == 2 && name == "reading")
        variant = Variant::Reading;
    else if (given == 2 && name == "bare")
        variant = Variant::Bare;
    else {
        std::fprintf(stderr, "usage: %s loader|reading|bare EVENTS [--schema-dir=FOLDER] | --print-schema\n", argv[0]);
        return 2;
    }
    const int events = std::atoi(positional[1].c_str());

    std::unique_ptr<qvbench::Workspace> made;
    try {
        made = std::make_unique<qvbench::Workspace>(qvbench::schemaFolder(schemaDir));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    qvbench::Workspace &work = *made;
    auto *table = static_cast<EvtCusTable *>(std::calloc(1, sizeof(EvtCusTable)));
    const std::string &document = work.document(events);
    const qvbench::TextPlan plan = qvbench::surveyTexts(document.c_str());
    const Job job{variant, table, document.c_str(), work.schemaPath().c_str(), &plan};
    // The first load pays for lazy symbol binding and first-touch of the table; the
    // counted one is the second, as every load after the agent's first would be.
    int rc = run(job);
    if (rc == 0)
        rc = qvbench_measured(&job);
    if (rc != 0)
        std::fprintf(stderr, "%s on %d events failed: %d %s\n", name.c_str(), events, rc, table->errMsg);
    else if (variant == Variant::Loader && table->numEvt != events)
        rc = 1, std::fprintf(stderr, "loader stored %u events, not %d\n", table->numEvt, events);
    std::free(table);
    return rc == 0 ? 0 : 1;
}
