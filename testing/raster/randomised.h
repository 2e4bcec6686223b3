// What the randomised tests share: their seeded numbers and the shrinking
// of a failing run to the steps the failure needs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kp::testing {

// Seeded numbers (splitmix64): the same seed draws the same run everywhere.
class SeededRng {
 public:
  explicit SeededRng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in [low, high].
  int32_t In(int32_t low, int32_t high) {
    return low + static_cast<int32_t>(Next() % static_cast<uint64_t>(int64_t{high} - low + 1));
  }
  bool Chance(int32_t percent) { return In(0, 99) < percent; }
  uint32_t Colour() { return static_cast<uint32_t>(Next()) & 0xFFFFFF; }

 private:
  uint64_t state_;
};

// The smallest list that still fails: delta debugging over a failing run's
// steps. `fails(candidate)` runs a shorter list and answers whether it fails
// the same way; chunks are dropped while it does, in halves, then quarters,
// down to single steps.

template <typename T, typename Fails>
std::vector<T> ShrinkFailingList(std::vector<T> list, Fails&& fails) {
  size_t n = 2;
  while (list.size() >= 2) {
    const size_t chunk = (list.size() + n - 1) / n;
    bool reduced = false;
    for (size_t start = 0; start < list.size(); start += chunk) {
      std::vector<T> complement(list.begin(), list.begin() + long(start));
      complement.insert(complement.end(), list.begin() + long(std::min(start + chunk, list.size())), list.end());
      if (fails(complement)) {
        list = std::move(complement);
        n = std::max<size_t>(n - 1, 2);
        reduced = true;
        break;
      }
    }
    if (!reduced) {
      if (n >= list.size()) break;
      n = std::min(list.size(), n * 2);
    }
  }
  if (list.size() == 1 && fails(std::vector<T>{})) list.clear();
  return list;
}

}  // namespace kp::testing
