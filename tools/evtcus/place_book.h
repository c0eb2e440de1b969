// The places the parser told, kept for the few facts that ask for them: appended as told,
// indexed only when first asked. The first place told for a node and role wins.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "facts.h"

namespace evtcus {

// The parser tells thousands of places for every one a problem asks for, and an accepted
// document asks for none: telling costs an append, the index is sorted on the first question.
// A large document's places outgrow the cache, so each is kept in half the size of a
// NodePlace.
class PlaceBook {
  public:
    void put(const void *node, qvparse::PlaceRole role, qvparse::SourceSpan span) {
        const std::uintptr_t k = key(node, role);
        if (fits(span))
            places_.push_back({k, narrow(span.from.line), narrow(span.from.column), narrow(span.to.line),
                               narrow(span.to.column)});
        else if (wide_.try_emplace(k, span).second)
            places_.push_back({k, kWide, kWide, kWide, kWide});
    }
    void putAll(std::span<const qvparse::NodePlace> places) {
        for (const qvparse::NodePlace &p : places)
            put(p.node, p.role, p.span);
    }
    qvparse::SourceSpan get(const void *node, qvparse::PlaceRole role) const {
        if (index_.size() != places_.size())
            buildIndex();
        const std::uintptr_t k0 = key(node, role);
        const auto found = std::lower_bound(index_.begin(), index_.end(), std::pair<std::uintptr_t, std::size_t>{k0, 0});
        if (found == index_.end() || found->first != k0)
            return {};
        const Kept &k = places_[found->second];
        if (k.fromLine == kWide)
            return wide_.at(k.key);
        return {{wide(k.fromLine), wide(k.fromColumn)}, {wide(k.toLine), wide(k.toColumn)}};
    }

  private:
    struct Kept {
        std::uintptr_t key;
        std::uint32_t fromLine, fromColumn, toLine, toColumn;
    };
    // Marks a place kept whole in wide_: a line or column beyond what 32 bits hold.
    static constexpr std::uint32_t kWide = std::numeric_limits<std::uint32_t>::max();

    static std::uintptr_t key(const void *node, qvparse::PlaceRole role) {
        return reinterpret_cast<std::uintptr_t>(node) * 8 + static_cast<std::uintptr_t>(role);
    }
    static bool fits(long value) { return value >= 0 && static_cast<unsigned long>(value) < kWide; }
    static bool fits(const qvparse::SourceSpan &s) {
        return fits(s.from.line) && fits(s.from.column) && fits(s.to.line) && fits(s.to.column);
    }
    static std::uint32_t narrow(long value) { return static_cast<std::uint32_t>(value); }
    // Exact: a kept value came from a long.
    static long wide(std::uint32_t value) { return static_cast<long>(value); }
    // Sorted by key, then by the order told: the first of a key is the one that wins. Places
    // told after a question are sorted on their own and merged in.
    void buildIndex() const {
        const std::size_t from = index_.size();
        for (std::size_t i = from; i < places_.size(); ++i)
            index_.emplace_back(places_[i].key, i);
        const auto middle = index_.begin() + static_cast<std::ptrdiff_t>(from);
        std::sort(middle, index_.end());
        std::inplace_merge(index_.begin(), middle, index_.end());
    }

    std::vector<Kept> places_; // in the order told
    std::unordered_map<std::uintptr_t, qvparse::SourceSpan> wide_;
    mutable std::vector<std::pair<std::uintptr_t, std::size_t>> index_; // of places_, built when first asked
};

} // namespace evtcus
