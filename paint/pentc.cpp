#include "paint/pentc.h"

#include <algorithm>
#include <cmath>

namespace kp {

namespace {
// Window half sizes beyond this are refused: the window would not fit the
// guarded allocator anyway, and the arithmetic below stays in 32 bits.
constexpr float kMaxWindowRadius = 16384.0f;
// Positions whose truncation or window edges would leave the int32 range.
constexpr float kMaxWindowPosition = 1.0e9f;
}  // namespace

CPenTC::CPenTC() { Reset(); }

void CPenTC::Reset() {
  CentreX = CentreY = 0;
  HalfWidth = HalfHeight = 0;
  RadiusX = RadiusY = 0;
  FractionX = FractionY = 0;
}

bool CPenTC::Fill(const TMTC& image, float x, float y, float radius) {
  if (!(radius >= 0 && radius <= kMaxWindowRadius) || !(std::fabs(x) < kMaxWindowPosition) ||
      !(std::fabs(y) < kMaxWindowPosition))
    return false;
  RadiusX = RadiusY = radius;
  HalfWidth = HalfHeight = static_cast<int32_t>(std::ceil(radius)) + 3;
  CentreX = x;
  CentreY = y;
  Left = static_cast<int32_t>(x) - HalfWidth;
  Top = static_cast<int32_t>(y) - HalfHeight;
  WindowWidth = WindowHeight = 2 * HalfWidth + 1;
  FractionX = x - std::floor(x);
  FractionY = y - std::floor(y);
  return CopyFrom(image);
}

bool CPenTC::CopyFrom(const TMTC& image) {
  if (!Resize(WindowWidth, WindowHeight)) return false;
  if (!image.IsValid() || image.Width <= 0 || image.Height <= 0) return false;
  const int32_t w = image.Width, h = image.Height;
  // Columns of the window inside the image, the rest repeating the edges.
  const int64_t inLeft = std::clamp<int64_t>(int64_t{0} - Left, 0, Width);
  const int64_t inRight = std::clamp<int64_t>(int64_t{w} - Left, inLeft, Width);
  // The image's pixels the window reads: its rect clamped into the image.
  const int64_t x0 = std::clamp<int64_t>(Left, 0, w - 1), x1 = std::clamp<int64_t>(int64_t{Left} + Width - 1, 0, w - 1);
  const int64_t y0 = std::clamp<int64_t>(Top, 0, h - 1), y1 = std::clamp<int64_t>(int64_t{Top} + Height - 1, 0, h - 1);
  image.Touch({static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0 + 1),
               static_cast<int32_t>(y1 - y0 + 1)});
  for (int32_t j = 0; j < Height; ++j) {
    const int32_t sy = static_cast<int32_t>(std::clamp<int64_t>(int64_t{Top} + j, 0, h - 1));
    const uint32_t* src = PixelAddress32(image, 0, sy);
    uint32_t* dst = PixelAddress32(*this, 0, j);
    int64_t i = 0;
    // The edge pixels only where the window reaches past them.
    if (inLeft > 0) {
      const uint32_t first = src[0];
      for (; i < inLeft; ++i) dst[i] = first;
    }
    for (; i < inRight; ++i) dst[i] = src[Left + i];
    if (i < Width) {
      const uint32_t last = src[w - 1];
      for (; i < Width; ++i) dst[i] = last;
    }
  }
  return true;
}

bool CPenTC::WindowOffset(TPoint& offset, float radius) const {
  if (!(std::ceil(radius) <= HalfWidth)) return false;
  offset.x = std::max(HalfWidth - static_cast<int32_t>(std::ceil(radius - FractionX)), 0);
  offset.y = std::max(HalfHeight - static_cast<int32_t>(std::ceil(radius - FractionY)), 0);
  return true;
}

bool CPenTC::WindowOffset16(TPoint& offset, int32_t rx, int32_t ry) const {
  if (FixedCeil(rx) > HalfWidth || FixedCeil(ry) > HalfHeight) return false;
  offset.x = std::max(HalfWidth - FixedCeil(SubWrap(rx, FloatToFixed(FractionX))), 0);
  offset.y = std::max(HalfHeight - FixedCeil(SubWrap(ry, FloatToFixed(FractionY))), 0);
  return true;
}

}  // namespace kp
