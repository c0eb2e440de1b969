// A whole fleet's documents checked at once: evtcus check FOLDER, at the default jobs and at
// -j 1, against xmllint --noout --relaxng given the same files in one process. Wall and CPU.
// Usage: qvparse_fleet [--documents=N] [--runs=N] [--keep=FOLDER] [--schema-dir=FOLDER] [--write-only]
//   --write-only  writes the fleet into --keep's FOLDER, with the paths xmllint is given in
//                 documents.txt, and measures nothing (bench/instructions counts it)
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "workload.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultDocuments = 2000;
constexpr int kDefaultRuns = 5;
constexpr int kMostEvents = 800;
constexpr int kRefusedEvery = 10;     // one document in ten is refused
constexpr int kDocumentsPerFolder = 100; // a product line's folder
constexpr double kWallTarget = 5.0;   // at 12 cores or more
constexpr unsigned kFullTargetCores = 12;
constexpr double kWallTargetPerCore = 0.4;

// Sizes spread evenly on a log scale from 1 to 800 events, in a fixed shuffled order.
int eventsOf(int index, int count) {
    const int position = static_cast<int>((static_cast<long long>(index) * 7919) % count);
    const double fraction = count > 1 ? static_cast<double>(position) / (count - 1) : 0.0;
    return std::max(1, static_cast<int>(std::lround(std::exp(fraction * std::log(kMostEvents)))));
}

// The last event's element `tag` with its text replaced.
void replaceLastText(std::string &doc, const std::string &tag, const std::string &text) {
    const std::string open = "<" + tag + ">";
    const std::size_t start = doc.rfind(open) + open.size();
    doc.replace(start, doc.find("</" + tag + ">", start) - start, text);
}

// Four ways an author's document is refused, two by the schema and two by the loader's
// own rules, each found only at the last event.
std::string refusedDocument(int events, int kind) {
    std::string doc = qvbench::makeDocument(events);
    switch (kind % 4) {
    case 0:
        replaceLastText(doc, "severity", "Critcal");
        break;
    case 1: {
        const std::size_t code = doc.rfind("code=\"") + 6;
        doc.replace(code, doc.find('"', code) - code, "0x1FF");
        break;
    }
    case 2: {
        const std::size_t first = doc.find("    <event ");
        const std::size_t end = doc.find("</event>\n", first) + 9;
        doc.insert(doc.rfind("  </events>"), doc.substr(first, end - first));
        break;
    }
    default:
        replaceLastText(doc, "name", std::string(100, 'n'));
        break;
    }
    return doc;
}

struct Fleet {
    fs::path folder;
    std::vector<std::string> documents; // relative to the working folder, as given to xmllint
    int refused = 0;
};

Fleet writeFleet(const fs::path &work, int count) {
    Fleet fleet{work / "fleet", {}, 0};
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "line-%02d/doc-%04d.xml", i / kDocumentsPerFolder, i);
        const fs::path path = fleet.folder / name;
        fs::create_directories(path.parent_path());
        const bool refuse = i % kRefusedEvery == kRefusedEvery - 1;
        fleet.refused += refuse ? 1 : 0;
        std::ofstream(path, std::ios::binary)
            << (refuse ? refusedDocument(eventsOf(i, count), i / kRefusedEvery) : qvbench::makeDocument(eventsOf(i, count)));
        fleet.documents.push_back(fs::path("fleet").append(name).string());
    }
    return fleet;
}

struct Cost {
    double wall = 0, cpu = 0; // seconds
    int exit = -1;
};

// Runs argv in work with standard output and error into files; wall time and the child's
// CPU time (user and system, all its threads).
Cost measure(const std::vector<std::string> &argv, const fs::path &work, const std::string &outName) {
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(work.c_str()) != 0)
            _exit(127);
        const int out = open((outName + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((outName + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Cost cost;
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    cost.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    cost.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return cost;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string lastLine(const fs::path &file) {
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    return last;
}

struct Arguments {
    int documents = kDefaultDocuments;
    int runs = kDefaultRuns;
    std::string keep;
    std::string schemaDir;
    bool writeOnly = false;
};

Arguments parse(int argc, char **argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char *prefix) { return arg.substr(std::string(prefix).size()); };
        if (arg.rfind("--documents=", 0) == 0)
            a.documents = std::stoi(value("--documents="));
        else if (arg.rfind("--runs=", 0) == 0)
            a.runs = std::stoi(value("--runs="));
        else if (arg.rfind("--keep=", 0) == 0)
            a.keep = value("--keep=");
        else if (arg.rfind("--schema-dir=", 0) == 0)
            a.schemaDir = value("--schema-dir=");
        else if (arg == "--write-only")
            a.writeOnly = true;
        else
            throw std::runtime_error("unknown argument " + arg);
    }
    return a;
}

void printRow(const char *what, const std::vector<Cost> &costs) {
    std::vector<double> wall, cpu;
    for (const Cost &c : costs) {
        wall.push_back(c.wall);
        cpu.push_back(c.cpu);
    }
    std::printf("| %-44s | %8.2f | %8.2f |\n", what, median(wall), median(cpu));
}

} // namespace

int main(int argc, char **argv) try {
    const Arguments args = parse(argc, argv);
    const fs::path work = args.keep.empty() ? fs::temp_directory_path() / ("qvfleet-" + std::to_string(getpid()))
                                            : fs::absolute(args.keep);
    fs::create_directories(work);
    const std::string schema = (qvbench::schemaFolder(args.schemaDir) / "event_TALVO.rng").string();
    const Fleet fleet = writeFleet(work, args.documents);
    if (args.writeOnly) {
        if (args.keep.empty())
            throw std::runtime_error("--write-only needs --keep=FOLDER");
        std::ofstream list(work / "documents.txt");
        for (const std::string &d : fleet.documents)
            list << d << '\n';
        return 0;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

    std::vector<std::string> xmllint = {"xmllint", "--noout", "--relaxng", schema};
    xmllint.insert(xmllint.end(), fleet.documents.begin(), fleet.documents.end());
    const std::vector<std::string> evtcus = {QVBENCH_EVTCUS, "check", "fleet", "--schema", schema};
    std::vector<std::string> evtcusOne = evtcus;
    evtcusOne.insert(evtcusOne.end(), {"-j", "1"});

    // xmllint and -j 1 run next to each other, in turns first, so that a pair sees the same
    // machine: on a shared one the speed of a core moves by a fifth from minute to minute.
    std::vector<Cost> lint, all, one;
    for (int run = 0; run < args.runs; ++run) {
        if (run % 2 == 0) {
            lint.push_back(measure(xmllint, work, "xmllint"));
            one.push_back(measure(evtcusOne, work, "evtcus-j1"));
        } else {
            one.push_back(measure(evtcusOne, work, "evtcus-j1"));
            lint.push_back(measure(xmllint, work, "xmllint"));
        }
        all.push_back(measure(evtcus, work, "evtcus"));
    }
    // xmllint exits 3 when a document does not validate; evtcus 1 when one is refused.
    if (lint.back().exit != 3 || all.back().exit != 1 || one.back().exit != 1)
        throw std::runtime_error("unexpected exit status: xmllint " + std::to_string(lint.back().exit) + ", evtcus " +
                                 std::to_string(all.back().exit) + " and " + std::to_string(one.back().exit));
    std::printf("%d documents of 1 to %d events (%d refused), %u cores, medians of %d runs\n\n", args.documents,
                kMostEvents, fleet.refused, cores, args.runs);
    std::printf("| %-44s | %8s | %8s |\n|---|---:|---:|\n", "", "wall s", "CPU s");
    printRow("xmllint --noout --relaxng, one process", lint);
    printRow("evtcus check FOLDER (default jobs)", all);
    printRow("evtcus check FOLDER -j 1", one);
    std::printf("\nevtcus: %s\n", lastLine(work / "evtcus.out").c_str());

    const auto wallOf = [](const std::vector<Cost> &c) {
        std::vector<double> v;
        for (const Cost &x : c)
            v.push_back(x.wall);
        return median(v);
    };
    const auto cpuOf = [](const std::vector<Cost> &c) {
        std::vector<double> v;
        for (const Cost &x : c)
            v.push_back(x.cpu);
        return median(v);
    };
    const double wallTarget = cores >= kFullTargetCores ? kWallTarget : kWallTargetPerCore * cores;
    const double speedup = wallOf(lint) / wallOf(all);
    std::vector<double> pairs;
    for (std::size_t i = 0; i < one.size(); ++i)
        pairs.push_back(one[i].cpu / lint[i].cpu);
    const double cpuRatio = median(pairs);
    std::printf("wall: xmllint / evtcus = %.2f (target >= %.1f): %s\n", speedup, wallTarget,
                speedup >= wallTarget ? "met" : "NOT met");
    std::printf("CPU: evtcus -j 1 / xmllint = %.3f, the median of %zu pairs run next to each other (of the medians: %.3f) "
                "(target <= 1): %s\n",
                cpuRatio, pairs.size(), cpuOf(one) / cpuOf(lint), cpuRatio <= 1.0 ? "met" : "NOT met");
    if (args.keep.empty())
        fs::remove_all(work);
    return speedup >= wallTarget && cpuRatio <= 1.0 ? 0 : 1;
} catch (const std::exception &e) {
    std::cerr << "qvparse_fleet: " << e.what() << '\n';
    return 2;
}
