// The smallest list that still fails: delta debugging over a failing run's
// steps, shared by the randomised tests. `fails(candidate)` runs a shorter
// list and answers whether it fails the same way; chunks are dropped while
// it does, in halves, then quarters, down to single steps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kp::testing {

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
