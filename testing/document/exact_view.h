// The view a paper shows as the exact area average of its canvas: each
// view pixel the mean of the square of side 1 / zoom about the canvas
// point of its centre (the corners turned with the view and truncated to
// 16.16 as the view makes them), over the backdrop where the paper hides
// its background colour, the outside colour where the square misses the
// canvas. The reference an anti-aliased view is held to.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "document/canvas_math.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "raster/scaleimage.h"

namespace kp::testing {

inline std::vector<uint32_t> ExactAreaView(const TPaperState& paper, const TPaperView& view) {
  const int32_t w = view.ClientWidth, h = view.ClientHeight;
  int32_t cx, cy;
  view.ViewCenter(w, h, cx, cy);
  auto fixed = [](double v) { return static_cast<int64_t>(std::nearbyint(v * 65536.0)); };
  auto mul = [](int64_t a, int64_t b) { return (a * b) >> 16; };
  const int64_t s = fixed(view.AngleSin), c = fixed(view.AngleCos);
  const int64_t g = fixed(1.0 / view.ZoomRatio()), half = g / 2;
  CScaleImageTMTC scaler(&paper.CanvasImage(), nullptr);
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < h; ++y) {
    const int64_t v = mul(int64_t{y} * 65536 + 0x8000 - int64_t{h} * 0x8000, g);
    for (int32_t x = 0; x < w; ++x) {
      const int64_t u = mul(int64_t{x} * 65536 + 0x8000 - int64_t{w} * 0x8000, g);
      const int64_t left = (int64_t{cx} << 16) + mul(u, c) - mul(v, s) - half;
      const int64_t top = (int64_t{cy} << 16) + mul(u, s) + mul(v, c) - half;
      uint32_t p = 0;
      if (!scaler.SampleArea64(reinterpret_cast<uint8_t*>(&p), left, top, left + g, top + g))
        p = paper.OutsideColor();
      else if (!paper.ShowBackgroundColor)
        BackdropPixel(p, x, y, paper.CheckerBackdrop != 0);
      pixels.push_back(p);
    }
  }
  return pixels;
}

}  // namespace kp::testing
