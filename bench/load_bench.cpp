// Times loadEvtCus against its bare and reading floors on documents of 1, 100 and 800 events,
// and prints the three side by side with their ratios. Exits non-zero if any load or validation fails.
//
// Usage: qvparse_bench [--schema-dir=FOLDER] [Google Benchmark flags]
// The summary table is printed by the console reporter, so --benchmark_format is not honoured;
// --benchmark_out=FILE --benchmark_out_format=json still writes the raw runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "workload.h"

namespace {

using qvbench::Workspace;

// Finalize also looks up 100 and 800 by value and divides by their difference; changing either
// size here means changing the per-event line too.
constexpr int kEventCounts[] = {1, 100, 800};
// These three names are both what main registers and the keys Finalize searches by, so each must
// stay the same in both places.
constexpr const char *kLoader = "loadEvtCus";
constexpr const char *kReading = "reading_floor";
constexpr const char *kBare = "bare_floor";

// The table is raw memory from ::operator new, with no constructor run, so it is released the same
// way, with no destructor.
struct TableDelete {
    void operator()(EvtCusTable *t) const { ::operator delete(t); }
};

void benchLoader(benchmark::State &state, Workspace *work) {
    const std::string &document = work->document(static_cast<int>(state.range(0)));
    // Allocated and cleared once: the agent's table outlives every load.
    std::unique_ptr<EvtCusTable, TableDelete> table(static_cast<EvtCusTable *>(::operator new(sizeof(EvtCusTable))));
    std::memset(table.get(), 0, sizeof(EvtCusTable));
    for (auto _ : state) {
        const std::uint32_t status = qvbench::runLoader(table.get(), document.c_str());
        if (status != EVTCUS_OK) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError(("loadEvtCus failed: " + std::to_string(status) + " " + table->errMsg).c_str());
            break;
        }
    }
    // Catches a load that reports success but stores too few or too many events. It stands after
    // the loop, so it costs no measured time.
    if (table->numEvt != state.range(0))
        state.SkipWithError("loadEvtCus stored the wrong number of events");
}

void benchReading(benchmark::State &state, Workspace *work) {
    const std::string &document = work->document(static_cast<int>(state.range(0)));
    // Surveyed once before the loop, so that the floor is not charged for working out the plan.
    const qvbench::TextPlan plan = qvbench::surveyTexts(document.c_str());
    for (auto _ : state) {
        if (qvbench::runReadingFloor(document.c_str(), work->schemaPath().c_str(), plan) != 0) {
            state.SkipWithError("the reading floor failed");
            break;
        }
    }
}

// The bare floor, each step timed on its own so that the split can be reported.
void benchBare(benchmark::State &state, Workspace *work) {
    using Clock = std::chrono::steady_clock;
    const std::string &document = work->document(static_cast<int>(state.range(0)));
    const char *schemaPath = work->schemaPath().c_str();
    Clock::duration parse{}, compile{}, validate{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        xmlDocPtr doc = qvbench::qvbench_parse(document.c_str());
        const auto t1 = Clock::now();
        xmlRelaxNGPtr schema = qvbench::qvbench_compile(schemaPath);
        const auto t2 = Clock::now();
        // Validation runs only when both earlier steps gave a result; otherwise -1 takes the
        // failure path below, after the releases.
        const int result = doc && schema ? qvbench::qvbench_validate(schema, doc) : -1;
        // Taken before the releases, so freeing the schema and document counts in the benchmark's
        // own time but in none of the three phases.
        const auto t3 = Clock::now();
        qvbench::qvbench_releaseSchema(schema);
        qvbench::qvbench_releaseDocument(doc);
        parse += t1 - t0;
        compile += t2 - t1;
        validate += t3 - t2;
        if (result != 0) {
            state.SkipWithError("the bare floor failed");
            break;
        }
    }
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    // The sums cover all iterations, and kAvgIterations divides them: 50 ms over 20 iterations is
    // reported as 2.5.
    state.counters["parse_ms"] = benchmark::Counter(ms(parse), benchmark::Counter::kAvgIterations);
    state.counters["compile_ms"] = benchmark::Counter(ms(compile), benchmark::Counter::kAvgIterations);
    state.counters["validate_ms"] = benchmark::Counter(ms(validate), benchmark::Counter::kAvgIterations);
}

// The console output, followed by a table of the three variants per document size.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    // Prints the usual console lines first, then keeps what Finalize needs. A failed run stores no
    // result, so its row can drop out of the table, and main exits with 1.
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred) {
                failed_ = true;
                continue;
            }
            // With repetitions the median stands for the family; otherwise the one run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // ArgName makes the argument text "events:800"; the part after the colon gives 800.
            const int events = std::stoi(run.run_name.args.substr(run.run_name.args.find(':') + 1));
            // With repetitions the single runs are reported before their aggregates, so the median
            // overwrites them under the same key.
            Result &r = results_[{run.run_name.function_name, events}];
            r.ms = run.GetAdjustedCPUTime() * msPerUnit(run.time_unit);
            for (const char *phase : {"parse_ms", "compile_ms", "validate_ms"})
                if (auto it = run.counters.find(phase); it != run.counters.end())
                    r.phases[phase] = it->second.value;
        }
    }

    // Called by the library once after the last benchmark, when every result is in.
    void Finalize() override {
        std::FILE *out = stdout;
        std::fflush(out);
        std::fprintf(out, "\nCPU time per load (ms); a = %s, c = %s, b = %s\n", kLoader, kReading, kBare);
        std::fprintf(out, "%7s %10s %10s %10s %7s %7s   bare floor: parse / compile / validate\n", "events", "a",
                     "c", "b", "a/c", "a/b");
        for (int events : kEventCounts) {
            // A benchmark filter can leave a variant out. The ratios need all three, so a size
            // lacking one gets no row.
            const Result *a = find(kLoader, events), *c = find(kReading, events), *b = find(kBare, events);
            if (!a || !b || !c)
                continue;
            const double parse = b->phases.count("parse_ms") ? b->phases.at("parse_ms") : 0;
            const double compile = b->phases.count("compile_ms") ? b->phases.at("compile_ms") : 0;
            const double validate = b->phases.count("validate_ms") ? b->phases.at("validate_ms") : 0;
            // The shares are of the timed phases, not of the whole bare floor, so they add up to
            // 100%: phases of 1, 2 and 1 ms print as 25, 50 and 25. The tests for zero below avoid
            // a division by zero when no phase was recorded.
            const double steps = parse + compile + validate;
            std::fprintf(out, "%7d %10.3f %10.3f %10.3f %7.3f %7.3f   %5.1f%% / %5.1f%% / %5.1f%%\n", events, a->ms,
                         c->ms, b->ms, a->ms / c->ms, a->ms / b->ms, steps > 0 ? 100 * parse / steps : 0,
                         steps > 0 ? 100 * compile / steps : 0, steps > 0 ? 100 * validate / steps : 0);
        }
        std::fprintf(out, "Per event from 100 to 800 events (us):");
        // The slope between two sizes cancels any cost that is the same for every load. With 1 ms
        // at 100 events and 8 ms at 800, it is 1000 * 7 / 700 = 10.00 us per event.
        for (const char *variant : {kLoader, kReading, kBare}) {
            const Result *small = find(variant, 100), *large = find(variant, 800);
            if (small && large)
                std::fprintf(out, " %s %.2f", variant, 1000 * (large->ms - small->ms) / 700);
        }
        std::fprintf(out, "\n");
    }

    // Set only by a run that reported an error; a filter that matches nothing leaves it false.
    bool failed() const { return failed_; }

  private:
    // CPU time per iteration in milliseconds; phases stays empty except for the bare floor, the
    // one variant that sets those counters.
    struct Result {
        double ms = 0;
        std::map<std::string, double> phases;
    };

    // The factor that turns a time in the given unit into milliseconds: 2500 us * 1e-3 = 2.5 ms.
    static double msPerUnit(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e-6;
        case benchmark::kMicrosecond:
            return 1e-3;
        case benchmark::kMillisecond:
            return 1;
        case benchmark::kSecond:
            return 1e3;
        }
        return 1;
    }

    // Null when that variant did not run at that size or failed. The pointer leads into the map
    // and stays valid while the entry exists.
    const Result *find(const std::string &variant, int events) const {
        const auto it = results_.find({variant, events});
        return it == results_.end() ? nullptr : &it->second;
    }

    // Keyed by benchmark name and number of events.
    std::map<std::pair<std::string, int>, Result> results_;
    bool failed_ = false;
};

} // namespace

int main(int argc, char **argv) {
    std::string schemaDir;
    std::vector<char *> args;
    // Starts at 0 because the library expects the program name first. Our own flag is taken out
    // here, or it would be reported as unrecognized below.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--schema-dir=", 13) == 0)
            schemaDir = argv[i] + 13;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    // Removes the flags it knows and lowers count to match, so whatever remains is an error. Exit
    // status 2 means the benchmarks never started; 1 means one failed.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;

    // Declared outside the try block because the registered benchmarks keep a pointer to the
    // workspace, which must live until they have run.
    std::unique_ptr<Workspace> made;
    try {
        made = std::make_unique<Workspace>(qvbench::schemaFolder(schemaDir));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    Workspace &work = *made;
    std::printf("schema: %s\n", work.schemaPath().c_str());
    // Sizes outermost, so that the three variants of one size run close together in time.
    for (int events : kEventCounts) {
        benchmark::RegisterBenchmark(kLoader, benchLoader, &work)->Arg(events)->ArgName("events")->Unit(
            benchmark::kMillisecond);
        benchmark::RegisterBenchmark(kReading, benchReading, &work)
            ->Arg(events)
            ->ArgName("events")
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(kBare, benchBare, &work)->Arg(events)->ArgName("events")->Unit(
            benchmark::kMillisecond);
    }
    SummaryReporter reporter;
    // The reporter given here takes the place of the default console one, and its summary is
    // printed before this call returns.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
