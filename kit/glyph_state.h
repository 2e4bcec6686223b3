// The three states every stock image of the kit and every tool glyph comes
// in.
#pragma once

#include <cstdint>

namespace kp {

enum TGlyphState : uint8_t {
  gsNone = 0,      // normal
  gsActive = 1,    // hot: under the mouse, or the current choice
  gsDisabled = 2,  // disabled
};
inline constexpr int32_t kGlyphStateCount = 3;

}  // namespace kp
