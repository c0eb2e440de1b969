// Words the loader's facts for authors: what is wrong, where, what to write instead. Every
// verdict, limit and keyword comes from the fact; this only says it.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "facts.h"
#include "problem.h"

namespace evtcus {

// The places the parser told, kept for the facts that refer to them.
class PlaceBook {
  public:
    void put(const void *node, qvparse::PlaceRole role, qvparse::SourceSpan span) { spans_[key(node, role)] = span; }
    qvparse::SourceSpan get(const void *node, qvparse::PlaceRole role) const {
        const auto it = spans_.find(key(node, role));
        return it == spans_.end() ? qvparse::SourceSpan{} : it->second;
    }

  private:
    static std::uintptr_t key(const void *node, qvparse::PlaceRole role) {
        return reinterpret_cast<std::uintptr_t>(node) * 8 + static_cast<std::uintptr_t>(role);
    }
    std::unordered_map<std::uintptr_t, qvparse::SourceSpan> spans_;
};

inline Place placeOf(qvparse::SourcePlace p) { return {p.line, p.column}; }

// The problems one fact gives (a duplicate gives one at each element), without file and
// deciding mark; places from the fact or the book.
std::vector<Problem> explainFact(const qvparse::ProblemFact &fact, const PlaceBook &places);

// "a, b or c" (or "and")
std::string listed(const std::vector<std::string> &names, const char *conjunction);

} // namespace evtcus
