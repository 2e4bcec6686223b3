#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "raster/fixed_function.h"

using namespace kp;

namespace {

using TSum = TFixedFunction<int64_t(int32_t)>;
static_assert(std::is_trivially_copyable_v<TSum>);
static_assert(std::is_nothrow_constructible_v<TSum, int64_t (*)(int32_t)>);

// A lambda of several references (larger than any small-object buffer of
// the standard function) is kept whole, and the copies share what it
// refers to but not the holder.
TEST(FixedFunctionTest, KeepsALargeCaptureAndItsCopiesCallTheSameTargets) {
  int64_t a = 1, b = 2, c = 3, d = 4, e = 5;
  int32_t calls = 0;
  TSum sum;
  EXPECT_FALSE(sum);
  sum = [&](int32_t x) {
    ++calls;
    return a + b + c + d + e + x;
  };
  ASSERT_TRUE(sum);
  const TSum copy = sum;
  sum = [](int32_t x) -> int64_t { return -x; };
  e = 50;
  EXPECT_EQ(copy(100), 160);
  EXPECT_EQ(sum(7), -7);
  EXPECT_EQ(calls, 1);
}

}  // namespace
