// Link groups of layers, read from one byte per layer (the link level).
//
// A group is a layer (its base) together with the consecutive layers
// directly above it whose level is higher than the base's. Groups nest: a
// member with members of its own at a still higher level is the base of a
// sub-group. Position 0 is the bottom layer.
//
// These routines read a snapshot of the levels (CLayerMngr::LinkLevels);
// the manager refreshes the snapshot from its layers and writes it back.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kp {

// One link level per layer, in list order.
using TLinkLevels = std::vector<uint8_t>;

// Highest level a layer may have.
inline constexpr int32_t kMaxLinkLevel = 250;
// Linking is refused once any layer has reached this level.
inline constexpr int32_t kLinkLevelLimit = 249;

// The largest level; 0 for an empty array.
int32_t MaxLevelIn(std::span<const uint8_t> levels);
// The number of consecutive entries after p whose level is greater than
// levels[p] (0 for the last entry); −1 for an invalid p.
int32_t GroupExtent(std::span<const uint8_t> levels, int32_t p);
// The nearest position below p whose level is smaller than levels[p], −1
// when there is none. maxLevel receives the largest level of p and the
// entries between that parent and p (levels[p] when there is no parent).
// p must be valid.
int32_t LinkParent(std::span<const uint8_t> levels, int32_t p, int32_t& maxLevel);
// Whether the layer at p can be linked with the one below it.
bool CanLinkIn(std::span<const uint8_t> levels, int32_t p);

}  // namespace kp
