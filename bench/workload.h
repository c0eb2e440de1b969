// The benchmarks' workload: generated customization documents and the three ways of loading them.
// Deterministic (the same document for the same count, every run); writes only inside its own temporary folder.
#pragma once

#include <libxml/relaxng.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qvparseXML.h"

namespace qvbench {

// A document with every section present and `events` events; the events are the same
// for every count, so a smaller document is a prefix of a larger one.
std::string makeDocument(int events);

// The schema folder the benchmarks load with: the given one, or the source tree's
// reference schema.
std::filesystem::path schemaFolder(const std::string &requested = {});

// A temporary folder of generated documents; the loader is pointed at the schema folder
// while it lives.
class Workspace {
  public:
    explicit Workspace(const std::filesystem::path &schemaDir);
    ~Workspace();
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    // The document of `events` events, written on first use.
    const std::string &document(int events);
    const std::string &schemaPath() const { return schemaPath_; }

  private:
    std::filesystem::path dir_;
    std::string schemaPath_;
    std::map<int, std::string> documents_;
};

// (a) The library's entry point. Returns its status.
std::uint32_t runLoader(EvtCusTable *table, const char *document);

// (b) Only what libxml2 must do: parse, compile the schema, validate, free, clean up.
// Returns xmlRelaxNGValidateDoc's result (-1 when parsing or compiling failed).
int runBareFloor(const char *document, const char *schema);

// What the reading floor knows of each text the loader reads, in document order, so that
// it can make the loader's calls without looking at the text: its length in bytes and
// whether the loader converts it (a display text with a non-ASCII byte).
struct TextPlan {
    struct Text {
        int length;
        bool convert;
    };
    std::vector<Text> texts;
};

// Parses the document once, outside any measurement, and records its texts.
TextPlan surveyTexts(const char *document);

// (c) The bare floor plus, for every attribute and text the loader reads, the same
// libxml2 calls (xmlGetProp, xmlNodeListGetString, UTF8Toisolat1, xmlFree) and the walk
// that finds them. Returns the validation result; a negative value also when the
// document does not match its plan.
int runReadingFloor(const char *document, const char *schema, const TextPlan &plan);

// The bare floor's steps, each a call of its own (never inlined) so that a profile can attribute them.
extern "C" {
xmlDocPtr qvbench_parse(const char *document);
xmlRelaxNGPtr qvbench_compile(const char *schema);
int qvbench_validate(xmlRelaxNGPtr schema, xmlDocPtr doc);
void qvbench_releaseSchema(xmlRelaxNGPtr schema);
void qvbench_releaseDocument(xmlDocPtr doc);
}

// The reading floor's reads over a parsed, valid document; 0, or -1 when an expected
// text was missing.
extern "C" int qvbench_readAll(xmlDocPtr doc, const TextPlan *plan);

// ---- What the benchmarks that compare with xmllint share ----------------------------------

// --schema-dir=DIR and --runs=N.
struct CompareOptions {
    std::string schemaDir;
    int runs = 3;
};
CompareOptions compareOptions(int argc, char **argv);

// The median of `runs` timings of work, in wall seconds.
template <class Work>
double medianSeconds(int runs, Work work) {
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// A table whose bytes are left as they come, as an agent's own memory may be.
struct TableDelete {
    void operator()(EvtCusTable *t) const { ::operator delete(t); }
};
using RawTable = std::unique_ptr<EvtCusTable, TableDelete>;
inline RawTable rawTable() { return RawTable(static_cast<EvtCusTable *>(::operator new(sizeof(EvtCusTable)))); }

} // namespace qvbench
