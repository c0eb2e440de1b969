// The places the parser told, kept for the few facts that ask for them: appended as told,
// indexed only when first asked. The first place told for a node and role wins.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "facts.h"

namespace evtcus {

class PlaceBook {
  public:
    void put(const void *node, qvparse::PlaceRole role, qvparse::SourceSpan span) {
        const qvparse::NodePlace place{node, role, span};
        putAll({&place, 1});
    }
    // Kept as bytes in blocks that never move, copied whole: the parser tells thousands of
    // places for every one asked for, and a vector of records would copy them one by one.
    void putAll(std::span<const qvparse::NodePlace> places) {
        while (!places.empty()) {
            if (count_ % kPerBlock == 0)
                blocks_.emplace_back(new std::byte[kPerBlock * sizeof(qvparse::NodePlace)]);
            const std::size_t room = kPerBlock - count_ % kPerBlock;
            const std::size_t n = std::min(room, places.size());
            std::memcpy(blocks_.back().get() + (count_ % kPerBlock) * sizeof(qvparse::NodePlace), places.data(),
                        n * sizeof(qvparse::NodePlace));
            count_ += n;
            places = places.subspan(n);
        }
    }
    qvparse::SourceSpan get(const void *node, qvparse::PlaceRole role) const {
        if (count_ == 0)
            return {};
        if (indexed_ < count())
            indexRest();
        const std::uint32_t found = slots_[slotOf(node, role)];
        return found ? entry(found - 1).span : qvparse::SourceSpan{};
    }

  private:
    static constexpr std::size_t kFewestSlots = 64;
    static constexpr std::size_t kPerBlock = 1024;
    static constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15ULL; // Fibonacci hashing

    // The slot holding the node's place in the role, or the empty one where it would go:
    // open addressing, probing on.
    std::size_t slotOf(const void *node, qvparse::PlaceRole role) const {
        const std::uint64_t key = reinterpret_cast<std::uintptr_t>(node) * 8 + static_cast<std::uint64_t>(role);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = static_cast<std::size_t>((key * kSpread) >> 32) & mask;; s = (s + 1) & mask) {
            if (slots_[s] == 0)
                return s;
            const qvparse::NodePlace e = entry(slots_[s] - 1);
            if (e.node == node && e.role == role)
                return s;
        }
    }
    // Indexes the entries told since the last question; at most half the slots are taken.
    void indexRest() const {
        if (slots_.size() < 2 * count()) {
            slots_.assign(std::bit_ceil(std::max(kFewestSlots, 4 * count())), 0);
            indexed_ = 0;
        }
        for (; indexed_ < count(); ++indexed_) {
            const qvparse::NodePlace e = entry(indexed_);
            std::uint32_t &slot = slots_[slotOf(e.node, e.role)];
            if (slot == 0)
                slot = static_cast<std::uint32_t>(indexed_ + 1);
        }
    }

    static_assert(std::is_trivially_copyable_v<qvparse::NodePlace>);
    std::size_t count() const { return count_; }
    qvparse::NodePlace entry(std::size_t i) const {
        qvparse::NodePlace place;
        std::memcpy(&place, blocks_[i / kPerBlock].get() + (i % kPerBlock) * sizeof place, sizeof place);
        return place;
    }

    std::vector<std::unique_ptr<std::byte[]>> blocks_; // the places, in the order told
    std::size_t count_ = 0;
    mutable std::vector<std::uint32_t> slots_;  // entry number + 1, 0 for none
    mutable std::size_t indexed_ = 0;           // entries before this are in slots_
};

} // namespace evtcus
