// The places the parser told, kept for the few facts that ask for them: appended as told,
// indexed only when first asked. The first place told for a node and role wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "facts.h"

namespace evtcus {

// The parser tells thousands of places for every one a problem asks for, and an accepted
// document asks for none: telling costs an append, the index is built on the first question.
class PlaceBook {
  public:
    void put(const void *node, qvparse::PlaceRole role, qvparse::SourceSpan span) {
        places_.push_back({node, role, span});
    }
    void putAll(std::span<const qvparse::NodePlace> places) { places_.insert(places_.end(), places.begin(), places.end()); }
    qvparse::SourceSpan get(const void *node, qvparse::PlaceRole role) const {
        for (; indexed_ < places_.size(); ++indexed_)
            index_.try_emplace(key(places_[indexed_].node, places_[indexed_].role), indexed_);
        const auto found = index_.find(key(node, role));
        return found != index_.end() ? places_[found->second].span : qvparse::SourceSpan{};
    }

  private:
    static std::uintptr_t key(const void *node, qvparse::PlaceRole role) {
        return reinterpret_cast<std::uintptr_t>(node) * 8 + static_cast<std::uintptr_t>(role);
    }

    std::vector<qvparse::NodePlace> places_; // in the order told
    mutable std::unordered_map<std::uintptr_t, std::size_t> index_;
    mutable std::size_t indexed_ = 0; // places before this one are in index_
};

} // namespace evtcus
