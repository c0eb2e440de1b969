// The shortest line edit script between two texts (Myers' greedy algorithm, cheap for the
// few lines fixes change), grouped into hunks whose context meets.
#include "reports/unified_diff.h"

#include <algorithm>
#include <vector>

#include "explain/text.h"

namespace evtcus {

namespace {

constexpr std::size_t kContext = 3;
constexpr std::string_view kNoNewline = "\\ No newline at end of file\n";

// Each line keeps its newline, so a last line "x" and a last line "x\n" compare as different. An
// empty text gives no lines. The views point into the caller's text.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t n = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, n));
        text.remove_prefix(n);
    }
    return lines;
}

// The values are the characters emit() puts before a line.
enum class Op : char { Same = ' ', Removed = '-', Added = '+' };

struct Step {
    Op op;
    // For an added line, before is the index of the next old line, which may be one past the end;
    // for a removed line, after is the same in the new text.
    std::size_t before, after; // the line's index in each text (the one it is in)
};

// The edit script from a to b, in order.
std::vector<Step> script(const std::vector<std::string_view> &a, const std::vector<std::string_view> &b) {
    const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size()), offset = n + m + 1;
    // Indexed by diagonal k = x - y: the furthest x reached on it. One spare slot at each end
    // keeps k - 1 and k + 1 in range when k is n + m or its negative.
    std::vector<long> v(static_cast<std::size_t>(2 * offset + 1), 0);
    std::vector<std::vector<long>> trace;
    const auto at = [&](std::vector<long> &row, long k) -> long & { return row[static_cast<std::size_t>(k + offset)]; };
    long found = -1;
    for (long d = 0; d <= n + m && found < 0; ++d) {
        // Saved before round d changes it, so trace[d] holds what round d - 1 reached, which the
        // walk back needs.
        trace.push_back(v);
        // Round d touches only diagonals of its own parity, so the neighbours it reads still hold
        // round d - 1's values.
        for (long k = -d; k <= d; k += 2) {
            long x = (k == -d || (k != d && at(v, k - 1) < at(v, k + 1))) ? at(v, k + 1) : at(v, k - 1) + 1;
            long y = x - k;
            while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)])
                ++x, ++y;
            at(v, k) = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    std::vector<Step> steps;
    long x = n, y = m;
    for (long d = found; d > 0; --d) {
        std::vector<long> &row = trace[static_cast<std::size_t>(d)];
        const long k = x - y;
        // The same test as in the forward pass; were they to differ, the walk back would leave the
        // path found.
        const bool down = k == -d || (k != d && at(row, k - 1) < at(row, k + 1));
        const long previousK = down ? k + 1 : k - 1;
        const long previousX = at(row, previousK), previousY = previousX - previousK;
        // Undoes the run of equal lines that followed this round's edit, stopping just after the
        // edit.
        while (x > previousX + (down ? 0 : 1) && y > previousY + (down ? 1 : 0)) {
            --x, --y;
            steps.push_back({Op::Same, static_cast<std::size_t>(x), static_cast<std::size_t>(y)});
        }
        if (down) {
            --y;
            steps.push_back({Op::Added, static_cast<std::size_t>(x), static_cast<std::size_t>(y)});
        } else {
            --x;
            steps.push_back({Op::Removed, static_cast<std::size_t>(x), static_cast<std::size_t>(y)});
        }
    }
    // The equal lines both texts begin with, matched in round 0 before any edit.
    while (x > 0 && y > 0) {
        --x, --y;
        steps.push_back({Op::Same, static_cast<std::size_t>(x), static_cast<std::size_t>(y)});
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

void emit(std::string &out, Op op, std::string_view line) {
    out += static_cast<char>(op);
    out += line;
    if (!line.ends_with('\n')) {
        out += '\n';
        out += kNoNewline;
    }
}

// Line numbers start at 1, so range(4, 2) gives "5,2"; an empty side names the line before it, so
// an empty text gives "0,0".
std::string range(std::size_t first, std::size_t count) {
    return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

} // namespace

std::string unifiedDiff(const std::string &name, std::string_view before, std::string_view after) {
    if (before == after)
        return "";
    const std::vector<std::string_view> a = linesOf(before), b = linesOf(after);
    const std::vector<Step> steps = script(a, b);
    std::string out = concat({"--- ", name, "\n+++ ", name, "\n"});
    for (std::size_t i = 0; i < steps.size();) {
        if (steps[i].op == Op::Same) {
            ++i;
            continue;
        }
        // A hunk: context before, the changes, and the changes after them that are no more
        // than twice the context away, then context after.
        const std::size_t start = i >= kContext ? i - kContext : 0;
        std::size_t lastChange = i;
        // Changes at steps 10 and 16 share a hunk. With 10 and 17 the first ends before step 14,
        // where the second starts, so hunks never overlap.
        for (std::size_t k = i; k < steps.size() && k - lastChange <= 2 * kContext; ++k)
            if (steps[k].op != Op::Same)
                lastChange = k;
        const std::size_t end = std::min(steps.size(), lastChange + 1 + kContext);
        std::size_t oldCount = 0, newCount = 0;
        std::string body;
        for (std::size_t k = start; k < end; ++k) {
            const Step &s = steps[k];
            emit(body, s.op, s.op == Op::Added ? b[s.after] : a[s.before]);
            oldCount += s.op != Op::Added ? 1 : 0;
            newCount += s.op != Op::Removed ? 1 : 0;
        }
        out += concat({"@@ -", range(steps[start].before, oldCount), " +", range(steps[start].after, newCount), " @@\n", body});
        i = end;
    }
    return out;
}

} // namespace evtcus
