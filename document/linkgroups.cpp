#include "document/linkgroups.h"

namespace kp {

int32_t MaxLevelIn(std::span<const uint8_t> levels) {
  int32_t result = 0;
  for (uint8_t v : levels)
    if (v > result) result = v;
  return result;
}

int32_t GroupExtent(std::span<const uint8_t> levels, int32_t p) {
  const int32_t count = static_cast<int32_t>(levels.size());
  if (p < 0 || p >= count) return -1;
  const uint8_t base = levels[p];
  int32_t n = 0;
  while (p + 1 + n < count && levels[p + 1 + n] > base) ++n;
  return n;
}

int32_t LinkParent(std::span<const uint8_t> levels, int32_t p, int32_t& maxLevel) {
  const int32_t level = levels[p];
  maxLevel = level;
  int32_t j = p - 1;
  while (j >= 0 && levels[j] >= level) --j;
  if (j < 0) return -1;
  for (int32_t k = j + 1; k < p; ++k)
    if (levels[k] > maxLevel) maxLevel = levels[k];
  return j;
}

bool CanLinkIn(std::span<const uint8_t> levels, int32_t p) {
  const int32_t count = static_cast<int32_t>(levels.size());
  if (p <= 0 || p >= count) return false;
  // One more level would pass the limit.
  if (MaxLevelIn(levels) >= kLinkLevelLimit) return false;
  int32_t maxLevel = 0;
  const int32_t j = LinkParent(levels, p, maxLevel);
  if (j < 0) return true;
  // The layer below must not already be this layer's base, and the parent
  // must lie below the deepest level between it and this layer.
  return levels[p - 1] >= levels[p] && levels[j] < maxLevel;
}

}  // namespace kp
