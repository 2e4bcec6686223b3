// Helpers shared by the tiled-image tests: comparisons with flat rasters,
// the used-area invariant, and random rectangles that often fall on whole
// tiles.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "raster/blockvch.h"
#include "raster/blockvmtc.h"

namespace kp::testing_support {

// The tiled image drawn into a flat raster of its size.
inline std::unique_ptr<TMTC> Flatten(const CBlockVMTC& image) {
  auto out = std::make_unique<TMTC>(image.Width(), image.Height());
  out->Fill(0x5A5A5A5A);
  image.DrawTo(*out, 0, 0, 255, false);
  return out;
}

inline std::unique_ptr<TChannel> Flatten(const CBlockVCH& image) {
  auto out = std::make_unique<TChannel>(image.Width(), image.Height());
  out->Fill(0x5A);
  image.CopyAllToChannel(*out, 0, 0, false);
  return out;
}

// Every pixel equal, through the flat copy and through GetPixel.
template <class Tiled, class Flat>
::testing::AssertionResult SamePixels(const Tiled& image, const Flat& reference) {
  if (image.Width() != reference.Width || image.Height() != reference.Height)
    return ::testing::AssertionFailure() << "sizes differ";
  const auto flat = Flatten(image);
  const Flat& out = *flat;
  for (int32_t y = 0; y < reference.Height; ++y)
    for (int32_t x = 0; x < reference.Width; ++x) {
      const uint32_t want = reference.GetPixel(x, y);
      if (out.GetPixel(x, y) != want || image.GetPixel(x, y) != want)
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << "): tiled " << std::hex << image.GetPixel(x, y)
               << ", drawn " << out.GetPixel(x, y) << ", flat " << want;
    }
  return ::testing::AssertionSuccess();
}

// At most four rectangles, no two touching, covering the visible rect of
// every tile that is allocated or has a Uniform with alpha.
inline ::testing::AssertionResult UsedAreaHolds(const CBlockVMTC& image) {
  const TUpdateRegion& area = image.UsedArea();
  if (area.Count < 0 || area.Count > 4) return ::testing::AssertionFailure() << "count " << area.Count;
  for (int32_t i = 0; i < area.Count; ++i)
    for (int32_t j = i + 1; j < area.Count; ++j)
      if (RectGapSquared(area.Rects[i], area.Rects[j]) == 0)
        return ::testing::AssertionFailure() << "rects " << i << " and " << j << " touch";
  for (int32_t n = 0; n < image.TileCount(); ++n) {
    const TBlockTile& tile = image.TileAt(n);
    if (!tile.Allocated() && (tile.Uniform >> 24) == 0) continue;
    TRectLTRB r;
    XYWHToLTRB(image.TileVisibleRect(tile), r);
    bool covered = false;
    for (int32_t i = 0; i < area.Count; ++i) {
      const TRectLTRB& u = area.Rects[i];
      covered |= u.l <= r.l && u.t <= r.t && r.r <= u.r && r.b <= u.b;
    }
    if (!covered) return ::testing::AssertionFailure() << "tile " << n << " not covered";
  }
  return ::testing::AssertionSuccess();
}

class RandomOps {
 public:
  explicit RandomOps(uint32_t seed) : gen_(seed) {}
  int32_t Int(int32_t low, int32_t high) {  // inclusive
    return std::uniform_int_distribution<int32_t>(low, high)(gen_);
  }
  uint32_t Word() { return static_cast<uint32_t>(gen_()); }
  bool Chance(int32_t percent) { return Int(0, 99) < percent; }
  // A rect over an area of width × height: sometimes whole tiles of
  // tileSize, sometimes reaching outside.
  TRectXYWH Rect(int32_t width, int32_t height, int32_t tileSize) {
    if (Chance(35)) {
      const int32_t x = Int(0, (width - 1) / tileSize) * tileSize;
      const int32_t y = Int(0, (height - 1) / tileSize) * tileSize;
      return {x, y, Int(1, 3) * tileSize, Int(1, 3) * tileSize};
    }
    return {Int(-20, width + 5), Int(-20, height + 5), Int(0, 90), Int(0, 90)};
  }
  TPoint Point(int32_t width, int32_t height) { return {Int(-30, width), Int(-30, height)}; }

 private:
  std::mt19937 gen_;
};

}  // namespace kp::testing_support
