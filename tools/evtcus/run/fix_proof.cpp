// Proves the library's fixes for a check by loading their results through a temporary file,
// and turns the proven ones' offsets into the lines and columns presenters show.
#include "run/fix_proof.h"

#include <algorithm>

#include "run/input.h"
#include "explain/text.h"

namespace evtcus {

namespace {

using qvparse::fix::DocumentText;
using qvparse::fix::TextEdit;

Place placeAt(const DocumentText &document, std::size_t offset) {
    const qvparse::SourcePlace p = document.placeOf(offset);
    return {p.line, p.column};
}

// Lines and columns for the edits, and the one edit they make together.
void place(Fix &fix, const DocumentText &document) {
    const std::vector<TextEdit> &edits = fix.made.edits;
    fix.edits.clear();
    for (const TextEdit &e : edits)
        fix.edits.push_back({placeAt(document, e.at.from), placeAt(document, e.at.to), e.text});
    const std::size_t from = edits.front().at.from, to = edits.back().at.to;
    std::string together;
    std::size_t at = from;
    for (const TextEdit &e : edits) {
        together.append(document.text(), at, e.at.from - at);
        together += e.text;
        at = e.at.to;
    }
    fix.from = placeAt(document, from);
    fix.to = placeAt(document, to);
    fix.replacement = std::move(together);
}

} // namespace

std::string findingOf(const Problem &p) {
    return concat({p.kind, "\x1F", p.element, "\x1F", p.attribute, "\x1F", std::to_string(p.status)});
}

qvparse::fix::Findings findingsOf(const std::vector<Problem> &problems) {
    qvparse::fix::Findings findings;
    for (const Problem &p : problems)
        findings.push_back(findingOf(p));
    return findings;
}

qvparse::fix::Reload reloadLike(const CheckResult &result, xmlRelaxNGPtr compiled) {
    return [shownAs = result.file, schema = result.schema, compiled](std::string_view bytes) -> std::optional<qvparse::fix::Findings> {
        // Through a file with no name, so that nothing of the document is left behind.
        const AnonymousFile file(bytes);
        if (file.path().empty())
            return std::nullopt;
        return findingsOf(checkOnce(file.path(), shownAs, schema, compiled).problems);
    };
}

std::vector<qvparse::fix::Candidate> candidatesOf(const std::vector<Problem> &problems) {
    std::vector<qvparse::fix::Candidate> candidates;
    for (const Problem &p : problems)
        for (const Fix &f : p.fixes)
            candidates.push_back({f.made, findingOf(p)});
    return candidates;
}

void keepProvenFixes(CheckResult &result, xmlRelaxNGPtr compiled) {
    const bool anyFix = std::any_of(result.problems.begin(), result.problems.end(), [](const Problem &p) { return !p.fixes.empty(); });
    if (!anyFix)
        return;
    std::vector<bool> proven;
    if (result.document)
        proven = qvparse::fix::prove(*result.document, findingsOf(result.problems), candidatesOf(result.problems),
                                     reloadLike(result, compiled));
    std::size_t next = 0;
    for (Problem &p : result.problems) {
        std::vector<Fix> kept;
        for (Fix &f : p.fixes)
            if (next < proven.size() && proven[next++]) {
                place(f, *result.document);
                kept.push_back(std::move(f));
            }
        p.fixes = std::move(kept);
    }
}

} // namespace evtcus
