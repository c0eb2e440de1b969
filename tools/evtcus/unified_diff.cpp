// Builds the hunks of a unified diff straight from the edits: the lines each edit touches
// are removed and written anew, edits whose context meets share a hunk.
#include "unified_diff.h"

#include <algorithm>

#include "text.h"

namespace evtcus {

namespace {

using qvparse::fix::TextEdit;

constexpr std::size_t kContext = 3;
constexpr std::string_view kNoNewline = "\\ No newline at end of file\n";

// Line numbers here count from 0. A final newline opens no further line, so "a\nb\n" has starts 0
// and 2 and a count of 2.
struct Lines {
    explicit Lines(std::string_view t) : text(t) {
        starts.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n' && i + 1 < text.size())
                starts.push_back(i + 1);
    }
    std::size_t count() const { return text.empty() ? 0 : starts.size(); }
    // The last start not beyond the offset gives the line; an offset at the very end of the text
    // falls on the last line.
    std::size_t lineOf(std::size_t offset) const {
        return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
    }
    // Past the last line this yields the text's end, so start(n + 1) closes the last line too.
    std::size_t start(std::size_t line) const { return line < starts.size() ? starts[line] : text.size(); }
    std::string_view line(std::size_t n) const { return text.substr(start(n), start(n + 1) - start(n)); }
    std::string_view text;
    std::vector<std::size_t> starts;
};

// Edits on whole lines: the lines [first, last] of the text, and what the edits make of them.
struct Change {
    std::size_t first, last;
    std::string becomes;
};

// The marker for a missing newline goes out with its line and adds nothing to a hunk's counts.
void emit(std::string &out, char mark, std::string_view line) {
    out += mark;
    out += line;
    if (!line.ends_with('\n')) {
        out += '\n';
        out += kNoNewline;
    }
}

// Has to agree with the number of lines emitLines writes, as hunk headers rely on it: "a\nb" is 2,
// "a\n" is 1.
std::size_t lineCount(std::string_view s) {
    if (s.empty())
        return 0;
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')) + (s.ends_with('\n') ? 0 : 1);
}

void emitLines(std::string &out, char mark, std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t n = end == std::string_view::npos ? text.size() : end + 1;
        emit(out, mark, text.substr(0, n));
        text.remove_prefix(n);
    }
}

// Edits that meet on a line form one Change, so that line is removed and rewritten once. Comparing
// with the previous edit is enough because the edits are sorted and don't overlap.
std::vector<Change> changesOf(const Lines &lines, const std::vector<TextEdit> &edits) {
    std::vector<Change> changes;
    std::vector<const TextEdit *> group;
    const auto close = [&] {
        if (group.empty())
            return;
        const std::size_t first = lines.lineOf(group.front()->at.from);
        const TextEdit &lastEdit = *group.back();
        const std::size_t last = lines.lineOf(lastEdit.at.to > lastEdit.at.from ? lastEdit.at.to - 1 : lastEdit.at.to);
        std::string becomes;
        std::size_t at = lines.start(first);
        for (const TextEdit *e : group) {
            // Keeps the untouched text between edits. On "abc\n", [0, 1) to "X" and [2, 3) to "Y"
            // give "XbY\n". An overlap would make this unsigned length wrap.
            becomes.append(lines.text.substr(at, e->at.from - at));
            becomes += e->text;
            at = e->at.to;
        }
        becomes.append(lines.text.substr(at, lines.start(last + 1) - at));
        changes.push_back({first, last, std::move(becomes)});
        group.clear();
    };
    for (const TextEdit &e : edits) {
        if (!group.empty()) {
            const TextEdit &previous = *group.back();
            const std::size_t previousLast = lines.lineOf(previous.at.to > previous.at.from ? previous.at.to - 1 : previous.at.to);
            if (lines.lineOf(e.at.from) > previousLast)
                close();
        }
        group.push_back(&e);
    }
    close();
    return changes;
}

} // namespace

std::string unifiedDiff(const std::string &name, std::string_view text, const std::vector<TextEdit> &edits) {
    const Lines lines(text);
    std::vector<Change> changes = changesOf(lines, edits);
    // Must come before the grouping, or a change that rewrites its lines identically would still
    // get a hunk.
    std::erase_if(changes, [&](const Change &c) {
        return c.becomes == text.substr(lines.start(c.first), lines.start(c.last + 1) - lines.start(c.first));
    });
    if (changes.empty())
        return "";
    std::string out = concat({"--- ", name, "\n+++ ", name, "\n"});
    long shift = 0; // lines the changes before add to the new text
    for (std::size_t i = 0; i < changes.size();) {
        std::size_t j = i; // the changes [i, j] share a hunk
        while (j + 1 < changes.size() && changes[j + 1].first <= changes[j].last + 2 * kContext + 1)
            ++j;
        const std::size_t from = changes[i].first > kContext ? changes[i].first - kContext : 0;
        const std::size_t to = std::min(changes[j].last + kContext, lines.count() - 1);
        std::string body;
        std::size_t oldCount = 0, newCount = 0;
        std::size_t line = from;
        long hunkShift = 0;
        // line runs through the old text once, across all changes of the hunk: context counts on
        // both sides, removed lines on the old, added lines on the new.
        for (std::size_t k = i; k <= j; ++k) {
            for (; line < changes[k].first; ++line, ++oldCount, ++newCount)
                emit(body, ' ', lines.line(line));
            for (; line <= changes[k].last; ++line, ++oldCount)
                emit(body, '-', lines.line(line));
            emitLines(body, '+', changes[k].becomes);
            const std::size_t added = lineCount(changes[k].becomes);
            newCount += added;
            hunkShift += static_cast<long>(added) - static_cast<long>(changes[k].last - changes[k].first + 1);
        }
        for (; line <= to; ++line, ++oldCount, ++newCount)
            emit(body, ' ', lines.line(line));
        // Headers number lines from 1, but an empty side names the line before it: deleting both
        // lines of a two-line text gives "-1,2 +0,0".
        const auto start = [](std::size_t first, std::size_t count) {
            return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
        };
        out += concat({"@@ -", start(from, oldCount), " +",
                       start(static_cast<std::size_t>(static_cast<long>(from) + shift), newCount), " @@\n", body});
        // Added only after the header is written, since a hunk's new start depends on earlier
        // hunks alone. It is signed because deletions move later lines up.
        shift += hunkShift;
        i = j + 1;
    }
    return out;
}

} // namespace evtcus
