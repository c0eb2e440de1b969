// Words the loader's facts for authors: what is wrong, where, what to write instead. Every
// verdict, limit and keyword comes from the fact; this only says it.
#pragma once

#include <string>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "facts.h"
#include "problem.h"

namespace evtcus {

using qvparse::Vocabulary;

// The places the parser told, kept for the facts that refer to them. Told in document
// order and asked afterwards: kept in a list, sorted when first asked; the first told wins.
class PlaceBook {
  public:
    void put(const void *node, qvparse::PlaceRole role, qvparse::SourceSpan span) {
        spans_.push_back({key(node, role), span});
        sorted_ = false;
    }
    qvparse::SourceSpan get(const void *node, qvparse::PlaceRole role) const {
        if (!sorted_) {
            std::stable_sort(spans_.begin(), spans_.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
            sorted_ = true;
        }
        const std::uintptr_t k = key(node, role);
        const auto it = std::lower_bound(spans_.begin(), spans_.end(), k, [](const Entry &e, std::uintptr_t v) { return e.key < v; });
        return it != spans_.end() && it->key == k ? it->span : qvparse::SourceSpan{};
    }

  private:
    struct Entry {
        std::uintptr_t key;
        qvparse::SourceSpan span;
    };
    static std::uintptr_t key(const void *node, qvparse::PlaceRole role) {
        return reinterpret_cast<std::uintptr_t>(node) * 8 + static_cast<std::uintptr_t>(role);
    }
    mutable std::vector<Entry> spans_;
    mutable bool sorted_ = true;
};

inline Place placeOf(qvparse::SourcePlace p) { return {p.line, p.column}; }

// The problems one fact gives (a duplicate gives one at each element), without file and
// deciding mark; places from the fact or the book.
std::vector<Problem> explainFact(const qvparse::ProblemFact &fact, const PlaceBook &places);

// "a, b or c" (or "and")
std::string listed(const std::vector<std::string> &names, const char *conjunction);

} // namespace evtcus
