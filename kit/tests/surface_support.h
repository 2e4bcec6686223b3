// Helpers for surface tests: a surface's pixels as a small picture of one
// channel, so expected images can be written as tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/memory_graphic.h"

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

// A stored picture: the size, then one row of RRGGBB hex values per line.
inline std::string HexRows(const TMemoryGraphic& g) {
  std::ostringstream text;
  text << g.Width() << ' ' << g.Height() << '\n';
  for (int y = 0; y < g.Height(); ++y) {
    for (int x = 0; x < g.Width(); ++x) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%06X", g.GetPixel(x, y) & 0xFFFFFFu);
      text << hex;
    }
    text << '\n';
  }
  return text.str();
}

// Compares the picture with the one stored at path; with KP_WRITE_GOLDENS
// set in the environment it stores the picture instead.
inline void ExpectStoredPicture(const TMemoryGraphic& g, const std::string& path) {
  const std::string text = HexRows(g);
  if (std::getenv("KP_WRITE_GOLDENS") != nullptr) {
    std::ofstream(path) << text;
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_EQ(stored.str(), text);
}

}  // namespace kp::testing
