// Settings objects for tests: every value at its default, or read from a
// store.
#pragma once

#include "raster/app_profile.h"

namespace kp::test {

inline CAppProfile ProfileFrom(ISettings& store, const TSystemFacts& facts = {}) {
  CAppProfile profile;
  profile.LoadSettings(store, facts);
  return profile;
}

inline CAppProfile DefaultProfile(const TSystemFacts& facts = {}) {
  MemorySettings empty;
  return ProfileFrom(empty, facts);
}

}  // namespace kp::test
