// The randomised tests' shrinker keeps exactly the steps a failure needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "testing/raster/randomised.h"

namespace kp {
namespace {

TEST(ShrinkFailingList, KeepsOnlyTheStepsTheFailureNeeds) {
  struct Case {
    std::vector<int> needed;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {{7, 13}, {7, 13}},  // two steps far apart
      {{1}, {1}},          // the first
      {{20}, {20}},        // the last
      {{}, {}},            // fails whatever runs: nothing is needed
  };
  std::vector<int> run(20);
  for (int i = 0; i < 20; ++i) run[size_t(i)] = i + 1;
  for (const Case& c : cases) {
    int tries = 0;
    const auto fails = [&](const std::vector<int>& candidate) {
      ++tries;
      return std::all_of(c.needed.begin(), c.needed.end(), [&](int step) {
        return std::find(candidate.begin(), candidate.end(), step) != candidate.end();
      });
    };
    EXPECT_EQ(testing::ShrinkFailingList(run, fails), c.expected);
    EXPECT_LT(tries, 200);
  }
}

}  // namespace
}  // namespace kp
