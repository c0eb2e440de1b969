// Proving fixes by loading their results: findings compared as multisets, so that a fix
// mends one of two equal problems, and a fix that mends one thing and breaks another fails.
#include "fix/prove.h"

#include <algorithm>
#include <map>

namespace qvparse::fix {

namespace {

// Turns a list of findings into a count of each distinct one, so order no longer matters but
// repeats do: A, B, A becomes A:2, B:1.
std::map<std::string, long> counted(const Findings &findings) {
    std::map<std::string, long> counts;
    for (const std::string &f : findings)
        ++counts[f];
    return counts;
}

// True when no finding occurs more often in `after` than in `before`; fewer is fine. With A:2, B:1
// before, A, B passes, while A, C fails on C and A, A, A fails on the count.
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
    // Stable, so edits that start at the same offset keep their order, those already taken before
    // the new ones. The result may still overlap; callers ask separate() before using it.
    std::stable_sort(all.begin(), all.end(), [](const TextEdit &a, const TextEdit &b) { return a.at.from < b.at.from; });
    return all;
}

// Applies the edits to the original document and loads the result. nullopt means either that the
// edits could not be written or that the reload gave no findings; `bytesOut` is written only on
// success.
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

// Two conditions: nothing may be added, and `finding` itself must become rarer. Going from A, A to
// A counts as mended; a finding that `before` does not hold cannot be.
bool mends(const Findings &before, const Findings &after, const std::string &finding) {
    const std::map<std::string, long> was = counted(before);
    const auto target = was.find(finding);
    if (target == was.end() || !nothingNew(was, after))
        return false;
    return std::count(after.begin(), after.end(), finding) < target->second;
}

namespace {

bool sameEdits(const Fix &a, const Fix &b) {
    return a.edits.size() == b.edits.size() &&
           std::equal(a.edits.begin(), a.edits.end(), b.edits.begin(), [](const TextEdit &x, const TextEdit &y) {
               return x.at.from == y.at.from && x.at.to == y.at.to && x.text == y.text;
           });
}

// One fix and the findings of every candidate it is.
struct Group {
    // Points into the caller's candidates, which have to outlive the group.
    const Fix *fix;
    std::vector<std::size_t> candidates;
};

// Holds references to its arguments, so it is meant to live no longer than the call that makes it.
// `proven_` has one flag per candidate, by index, and starts all false.
class Proof {
  public:
    Proof(const DocumentText &document, const Findings &before, const std::vector<Candidate> &candidates,
          const Reload &reload)
        : document_(document), before_(counted(before)), candidates_(candidates), reload_(reload),
          proven_(candidates.size(), false) {}

    std::vector<bool> run() {
        std::vector<Group> groups;
        for (std::size_t i = 0; i < candidates_.size(); ++i) {
            const Fix &fix = candidates_[i].fix;
            // A candidate skipped here joins no group, so its flag stays false.
            if (fix.edits.empty() || !separate(fix.edits))
                continue;
            // Identical edits offered for several findings are tried once, since as separate
            // groups they would clash with each other in a joint load.
            const auto same = std::find_if(groups.begin(), groups.end(), [&](const Group &g) { return sameEdits(*g.fix, fix); });
            if (same != groups.end())
                same->candidates.push_back(i);
            else
                groups.push_back({&fix, {i}});
        }
        proveAll(groups);
        return proven_;
    }

  private:
    // All the groups' fixes in one load; where that does not prove them all, each half on
    // its own: a document whose fixes are all sound costs one load, however many it has.
    void proveAll(const std::vector<Group> &groups) {
        if (groups.empty())
            return;
        if (mendTogether(groups)) {
            for (const Group &g : groups)
                for (const std::size_t i : g.candidates)
                    proven_[i] = true;
            return;
        }
        // A lone group that fails is unsound by itself and stays unproven. Stopping here also ends
        // the recursion, as two or more groups always split into two non-empty halves.
        if (groups.size() == 1)
            return;
        const auto middle = groups.begin() + static_cast<std::ptrdiff_t>(groups.size() / 2);
        proveAll({groups.begin(), middle});
        proveAll({middle, groups.end()});
    }

    // Each group's findings one fewer and nothing more of anything.
    bool mendTogether(const std::vector<Group> &groups) const {
        std::vector<TextEdit> edits;
        // What the reloaded document may still contain: the original counts, less one for each
        // finding a group is to mend.
        std::map<std::string, long> allowed = before_;
        for (const Group &g : groups) {
            edits = merged(edits, g.fix->edits);
            std::vector<std::string> targets;
            // Candidates in one group with the same finding ask for one fewer of it, not one each.
            for (const std::size_t i : g.candidates)
                if (std::find(targets.begin(), targets.end(), candidates_[i].finding) == targets.end())
                    targets.push_back(candidates_[i].finding);
            for (const std::string &t : targets)
                if (--allowed[t] < 0)
                    return false;
        }
        if (!separate(edits))
            return false;
        const std::optional<Findings> after = loaded(document_, edits, reload_);
        if (!after)
            return false;
        for (const auto &[finding, count] : counted(*after)) {
            const auto found = allowed.find(finding);
            if (found == allowed.end() || count > found->second)
                return false;
        }
        return true;
    }

    const DocumentText &document_;
    const std::map<std::string, long> before_;
    const std::vector<Candidate> &candidates_;
    const Reload &reload_;
    std::vector<bool> proven_;
};

} // namespace

std::vector<bool> prove(const DocumentText &document, const Findings &before, const std::vector<Candidate> &candidates,
                        const Reload &reload) {
    return Proof(document, before, candidates, reload).run();
}

Applied applyTogether(const DocumentText &document, const Findings &before, const std::vector<Candidate> &candidates,
                      const std::vector<bool> &proven, const Reload &reload) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (i < proven.size() && proven[i])
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // front() needs at least one edit; prove() marks no candidate without edits.
        return candidates[a].fix.edits.front().at.from < candidates[b].fix.edits.front().at.from;
    });
    // The first fix of a problem is the one taken; others of it, and overlapping ones, wait.
    Applied all;
    std::vector<TextEdit> edits;
    for (const std::size_t i : order) {
        // Taken in document order, so where two fixes clash the one starting earlier wins, and at
        // equal starts the earlier candidate.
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
    // Fixes proven in different halves have not been loaded together, so the chosen set gets a
    // load of its own.
    if (const auto after = loaded(document, edits, reload, &all.bytes); after && nothingNew(was, *after))
        return all;

    Applied stepwise;
    edits.clear();
    Findings now = before;
    // The set failed as a whole, so the fixes are added one at a time, with a load for each. Each
    // is measured against the findings left by those accepted before it, and one whose finding has
    // already gone is dropped.
    for (const std::size_t i : all.fixes) {
        const std::vector<TextEdit> tried = merged(edits, candidates[i].fix.edits);
        std::string bytes;
        const std::optional<Findings> after = loaded(document, tried, reload, &bytes);
        if (!after || !mends(now, *after, candidates[i].finding))
            continue;
        edits = tried;
        now = *after;
        stepwise.fixes.push_back(i);
        // Holds the whole document with every fix accepted so far, so the last accepted step
        // leaves the final bytes.
        stepwise.bytes = std::move(bytes);
    }
    if (stepwise.fixes.empty())
        stepwise.bytes = *document.bytesEdited({});
    return stepwise;
}

} // namespace qvparse::fix
