// The name of a dispatch level in the names of parameterised test cases
// ("Levels/SpanLevels.X/avx2" and the like).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "raster/pixelspans.h"

namespace kp::test {

inline std::string SimdLevelParamName(const ::testing::TestParamInfo<TSimdLevel>& info) {
  return SimdLevelName(info.param);
}

}  // namespace kp::test
