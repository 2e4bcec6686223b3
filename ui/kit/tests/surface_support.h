// Helpers for surface tests: a surface's pixels as a small picture of one
// channel, so expected images can be written as tables.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/kit/memory_graphic.h"

namespace kp::testing {

using Picture = std::vector<std::vector<int>>;

// Channel 0 blue, 1 green, 2 red, 3 alpha.
inline Picture ChannelPicture(const TMemoryGraphic& g, int channel) {
  Picture p(static_cast<size_t>(g.Height()), std::vector<int>(static_cast<size_t>(g.Width())));
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x)
      p[static_cast<size_t>(y)][static_cast<size_t>(x)] =
          static_cast<int>((g.GetPixel(x, y) >> (8 * channel)) & 0xFF);
  return p;
}

// The blue channel; tests that draw grey or white use it as the picture.
inline Picture Grey(const TMemoryGraphic& g) { return ChannelPicture(g, 0); }

inline Picture Alpha(const TMemoryGraphic& g) { return ChannelPicture(g, 3); }

}  // namespace kp::testing
