// Finds the documents below folder arguments. Reads folder listings only; a link never takes
// the search outside the folder it started in, and links to folders are never entered.
#include "run/scan.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace evtcus {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDocumentExtension = ".xml";

bool namesDocument(const fs::path &path) {
    const std::string ext = path.extension().string();
    return std::equal(ext.begin(), ext.end(), kDocumentExtension.begin(), kDocumentExtension.end(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// True when p lies inside root (both canonical).
bool inside(const fs::path &p, const fs::path &root) {
    auto [rootEnd, pIt] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
    return rootEnd == root.end() && pIt != p.end();
}

// A file below the folder, or a link to a file that stays inside it.
bool isDocument(const fs::directory_entry &entry, const fs::path &root) {
    std::error_code ec;
    if (!namesDocument(entry.path()))
        return false;
    if (!entry.is_symlink(ec))
        return entry.is_regular_file(ec);
    const fs::path target = fs::canonical(entry.path(), ec);
    return !ec && fs::is_regular_file(target, ec) && inside(target, root);
}

std::string reason(const std::error_code &ec) { return "cannot read the folder: " + ec.message(); }

struct Found {
    fs::path path; // below the folder argument, spelt from it
    std::optional<std::string> problem;
};

// Every document below folder, and every folder below it that cannot be listed. Links to
// folders are never entered, so the walk ends and stays inside.
void walk(const fs::path &folder, const fs::path &root, std::vector<Found> &found) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entryError;
        if (isDocument(*it, root))
            found.push_back({it->path(), std::nullopt});
        else if (!it->is_symlink(entryError) && it->is_directory(entryError))
            walk(it->path(), root, found);
    }
    if (ec)
        found.push_back({folder, reason(ec)});
}

void expandFolder(const std::string &folder, std::vector<Target> &targets) {
    std::error_code ec;
    const fs::path root = fs::canonical(fs::path(folder), ec);
    if (ec) {
        targets.push_back({folder, reason(ec), true});
        return;
    }
    std::vector<Found> found;
    walk(fs::path(folder), root, found);
    // Ordered by the path below the folder, each spelt once: comparing paths part by part
    // costs more than the listing of a large folder.
    std::vector<std::pair<std::string, std::size_t>> order;
    order.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        order.emplace_back(found[i].path.lexically_relative(fs::path(folder)).generic_string(), i);
    std::sort(order.begin(), order.end());
    for (const auto &[below, i] : order)
        targets.push_back({found[i].path.make_preferred().string(), std::move(found[i].problem), true});
}

} // namespace

Scan expandArguments(const std::vector<std::string> &arguments) {
    Scan scan;
    for (const std::string &argument : arguments) {
        std::error_code ec;
        if (argument == "-" || !fs::is_directory(fs::path(argument), ec)) {
            scan.targets.push_back({argument, std::nullopt, false});
            continue;
        }
        const std::size_t before = scan.targets.size();
        expandFolder(argument, scan.targets);
        ++scan.folders;
        for (std::size_t i = before; i < scan.targets.size(); ++i)
            scan.found += scan.targets[i].problem ? 0 : 1;
    }
    return scan;
}

} // namespace evtcus
