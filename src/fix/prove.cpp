// Proving fixes by loading their results: findings compared as multisets, so that a fix
// mends one of two equal problems, and a fix that mends one thing and breaks another fails.
#include "fix/prove.h"

#include <algorithm>
#include <map>

namespace qvparse::fix {

namespace {

std::map<std::string, long> counted(const Findings &findings) {
    std::map<std::string, long> counts;
    for (const std::string &f : findings)
        ++counts[f];
    return counts;
}

bool nothingNew(const std::map<std::string, long> &before, const Findings &after) {
    for (const auto &[finding, count] : counted(after)) {
        const auto found = before.find(finding);
        if (found == before.end() || count > found->second)
            return false;
    }
    return true;
}

std::vector<TextEdit> merged(const std::vector<TextEdit> &taken, const std::vector<TextEdit> &more) {
    std::vector<TextEdit> all = taken;
    all.insert(all.end(), more.begin(), more.end());
    std::stable_sort(all.begin(), all.end(), [](const TextEdit &a, const TextEdit &b) { return a.at.from < b.at.from; });
    return all;
}

std::optional<Findings> loaded(const DocumentText &document, const std::vector<TextEdit> &edits, const Reload &reload,
                               std::string *bytesOut = nullptr) {
    const std::optional<std::string> bytes = document.bytesEdited(edits);
    if (!bytes)
        return std::nullopt;
    std::optional<Findings> found = reload(*bytes);
    if (found && bytesOut)
        *bytesOut = *bytes;
    return found;
}

} // namespace

bool mends(const Findings &before, const Findings &after, const std::string &finding) {
    const std::map<std::string, long> was = counted(before);
    const auto target = was.find(finding);
    if (target == was.end() || !nothingNew(was, after))
        return false;
    return std::count(after.begin(), after.end(), finding) < target->second;
}

std::vector<bool> prove(const DocumentText &document, const Findings &before, const std::vector<Candidate> &candidates,
                        const Reload &reload) {
    std::vector<bool> proven(candidates.size(), false);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate &c = candidates[i];
        if (c.fix.edits.empty() || !separate(c.fix.edits))
            continue;
        const std::optional<Findings> after = loaded(document, c.fix.edits, reload);
        proven[i] = after && mends(before, *after, c.finding);
    }
    return proven;
}

Applied applyTogether(const DocumentText &document, const Findings &before, const std::vector<Candidate> &candidates,
                      const std::vector<bool> &proven, const Reload &reload) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (i < proven.size() && proven[i])
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return candidates[a].fix.edits.front().at.from < candidates[b].fix.edits.front().at.from;
    });
    // The first fix of a problem is the one taken; others of it, and overlapping ones, wait.
    Applied all;
    std::vector<TextEdit> edits;
    for (const std::size_t i : order) {
        const std::vector<TextEdit> tried = merged(edits, candidates[i].fix.edits);
        if (!separate(tried))
            continue;
        edits = tried;
        all.fixes.push_back(i);
    }
    const std::map<std::string, long> was = counted(before);
    if (all.fixes.empty()) {
        all.bytes = *document.bytesEdited({});
        return all;
    }
    if (const auto after = loaded(document, edits, reload, &all.bytes); after && nothingNew(was, *after))
        return all;

    Applied stepwise;
    edits.clear();
    Findings now = before;
    for (const std::size_t i : all.fixes) {
        const std::vector<TextEdit> tried = merged(edits, candidates[i].fix.edits);
        std::string bytes;
        const std::optional<Findings> after = loaded(document, tried, reload, &bytes);
        if (!after || !mends(now, *after, candidates[i].finding))
            continue;
        edits = tried;
        now = *after;
        stepwise.fixes.push_back(i);
        stepwise.bytes = std::move(bytes);
    }
    if (stepwise.fixes.empty())
        stepwise.bytes = *document.bytesEdited({});
    return stepwise;
}

} // namespace qvparse::fix
