// Whether a fix mends what it is for: its result, loaded again, lacks the finding it was
// made for and holds no finding the document did not. Only proven fixes are offered.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fix/document_text.h"
#include "fix/fix.h"

namespace qvparse::fix {

// What one load of a document found, one entry per problem, places left out so that an
// edit that moves a problem does not make it new.
using Findings = std::vector<std::string>;

// Loads the bytes as the document and tells what it finds; nullopt when they cannot be loaded.
using Reload = std::function<std::optional<Findings>(std::string_view bytes)>;

// A fix and the finding it is made for.
struct Candidate {
    Fix fix;
    std::string finding;
};

// Whether `after` lacks one of the findings `before` held as `finding` and holds nothing more
// of any other.
bool mends(const Findings &before, const Findings &after, const std::string &finding);

// Which candidates are proven on the original document. Candidates with the same edits are
// one fix, proven when all their findings go. The fixes are first tried together in one
// load; where that brings a finding in or leaves one, each half is tried on its own, down
// to single fixes: a fix is proven only by a load whose result lacks its finding and holds
// nothing the document did not.
std::vector<bool> prove(const DocumentText &document, const Findings &before, const std::vector<Candidate> &candidates,
                        const Reload &reload);

// The proven fixes applied together, in document order: one that overlaps a fix already taken
// is left out, and so is one whose addition, loaded again, would bring in a finding. All are
// first tried in one load; one at a time only when that brings one in.
struct Applied {
    std::vector<std::size_t> fixes; // indexes into the candidates applied
    std::string bytes;              // the document's bytes with their edits made
};
Applied applyTogether(const DocumentText &document, const Findings &before, const std::vector<Candidate> &candidates,
                      const std::vector<bool> &proven, const Reload &reload);

} // namespace qvparse::fix
