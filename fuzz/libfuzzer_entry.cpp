// libFuzzer's entry of one target, the one named at build time
// (KP_FUZZ_TARGET); the coverage build makes an executable of it for each.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kp::fuzz::Target* const target = [] {
    const kp::fuzz::Target* found = kp::fuzz::FindTarget(KP_FUZZ_TARGET);
    if (!found) kp::fuzz::Fail("no fuzz target " KP_FUZZ_TARGET);
    return found;
  }();
  return target->run(data, size);
}
