// Anti-aliased shapes, colour ramps, colour fields and hue discs of the
// drawing surface.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/color_convert.h"
#include "kit/memory_graphic.h"

namespace kp {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// WritePixel, with the blend of colour over kept alpha (what the pickers
// draw with) inlined.
inline void WriteShapePixel(uint32_t* pixel, uint32_t colour, float colourWeight, float alphaWeight,
                            TColourOp colourOp, TAlphaOp alphaOp) {
  if (colourOp.Apply == &ChannelBlend && alphaOp.Apply == &ChannelKeep) {
    const uint32_t d = *pixel;
    *pixel = MakeBGRA(ChannelBlend(static_cast<uint8_t>(ChannelB(d)), static_cast<uint8_t>(ChannelB(colour)),
                                   colourWeight),
                      ChannelBlend(static_cast<uint8_t>(ChannelG(d)), static_cast<uint8_t>(ChannelG(colour)),
                                   colourWeight),
                      ChannelBlend(static_cast<uint8_t>(ChannelR(d)), static_cast<uint8_t>(ChannelR(colour)),
                                   colourWeight),
                      ChannelA(d));
    return;
  }
  WritePixel(pixel, colour, colourWeight, alphaWeight, colourOp, alphaOp);
}

// Writes a pixel by the coverage rule: full at a ≥ 1, both weights scaled by
// a below that, untouched at a ≤ 0.
inline void Cover(uint32_t* pixel, uint32_t colour, float colourWeight, double a,
                  TColourOp colourOp, TAlphaOp alphaOp) {
  if (!(a > 0)) return;
  if (a >= 1) {
    WriteShapePixel(pixel, colour, colourWeight, 1.0f, colourOp, alphaOp);
  } else {
    const float f = static_cast<float>(a);
    WriteShapePixel(pixel, colour, colourWeight * f, f, colourOp, alphaOp);
  }
}

inline float AlphaWeight(uint32_t colour) { return ChannelA(colour) / 255.0f; }

// The alpha byte of a colour field: opacity × 255 + 0.5, truncated.
inline uint8_t OpacityByte(float opacity) {
  return static_cast<uint8_t>(ClampInt(SaturateToInt32(opacity * 255.0 + 0.5), 0, 255));
}

// A colour of the model with the hue given as its units (HueUnits).
inline uint32_t HsxUnitsPixel(THsx model, int32_t u, float s, float vl, uint8_t alpha) {
  uint8_t r, g, b;
  if (model == THsx::HSV)
    HSVUnitsToRGBBytes(r, g, b, u, s, vl);
  else
    HSLUnitsToRGBBytes(r, g, b, u, s, vl);
  return MakePixel(b, g, r, alpha);
}

inline uint32_t HsxPixel(THsx model, float h, float s, float vl, uint8_t alpha) {
  return HsxUnitsPixel(model, HueUnits(h), s, vl, alpha);
}

// atan2 within 1e-5 (a polynomial for the arctangent of the smaller over
// the larger component, then the octant).
inline double RoughAtan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double big = std::max(ax, ay);
  if (big == 0) return 0;
  const double z = std::min(ax, ay) / big, z2 = z * z;
  double t = z * (0.9998660 + z2 * (-0.3302995 + z2 * (0.1801410 + z2 * (-0.0851330 + z2 * 0.0208351))));
  if (ay > ax) t = std::numbers::pi / 2 - t;
  if (x < 0) t = std::numbers::pi - t;
  return y < 0 ? -t : t;
}

// The hue units of the angle atan2(y, x) + offset taken as a float, as
// HueUnits gives them. The units never decrease as the angle grows, so
// when both ends of the rough angle's error band give the same units the
// exact angle gives them too; only near a unit boundary is atan2 called.
inline int32_t AngleHueUnits(double y, double x, float offset) {
  constexpr double kBand = 1e-4;  // ten times the rough angle's error
  const double rough = RoughAtan2(y, x);
  const int32_t low = UnwrappedHueUnits(static_cast<float>(rough - kBand + offset));
  const int32_t high = UnwrappedHueUnits(static_cast<float>(rough + kBand + offset));
  if (low == high) return WrapHueUnits(low);
  return WrapHueUnits(UnwrappedHueUnits(static_cast<float>(std::atan2(y, x) + offset)));
}

// The box (Floor(c − extent − 0.5), size Ceil(2 × extent) + 2) around a
// centre, clipped to the surface.
bool ClipShapeBox(const TMemoryGraphic& g, TFloatPoint centre, double extent, TRectXYWH& clipped) {
  const int32_t size = SaturateToInt32(std::ceil(2 * extent) + 2);
  const TRectXYWH box{FloorToInt(centre.x - extent - 0.5), FloorToInt(centre.y - extent - 0.5),
                      size, size};
  return g.ClipBounds(box, clipped);
}

// Visits the disc inscribed in the square (topLeft, size), clipped to the
// surface: n is the smaller side of the clipped square, the disc has radius
// R = (n − 1) / 2 about ((n − 1) / 2, (n − 1) / 2) of the clipped square.
// With a positive inner radius R − thickness the visit is a ring: pixels
// inside the inner radius are skipped and the inner edge is softened. Calls
// pixel(address, coverage, column, row, distance, R, n) for every pixel with
// a positive coverage. False when nothing is left or n < minSize.
template <class Pixel>
bool WalkDisc(TMemoryGraphic& g, TPoint topLeft, int32_t size, double thickness, bool ring,
              int32_t minSize, Pixel pixel) {
  TRectXYWH c;
  if (!g.ClipBounds({topLeft.x, topLeft.y, size, size}, c)) return false;
  const int32_t n = std::min(c.w, c.h);
  if (n < minSize) return false;
  const double R = (n - 1) / 2.0;
  const double r = R - thickness;
  if (r <= 0) ring = false;
  auto visit = [&](int32_t i, int32_t j, double d, uint32_t* row) {
    if (ring && d < r) return;
    double a = R - d + 1;
    if (ring && d - r <= 1) a = a > 1 ? d - r : (a >= 0 ? (d - r) * a : 0);
    if (a > 0) pixel(row + i, a, i, j, d, R, n);
  };
  if (ring) {
    // A ring leaves most of its square alone: each row visits only the
    // columns that may lie in the band. The skipped columns are found with
    // a margin (squared distances a billionth inside the band's edges), so
    // every pixel the band can touch is still visited and tested as above.
    const double inner2 = r * r * (1 - 1e-9) - 1e-9;
    const double outer2 = (R + 1) * (R + 1) * (1 + 1e-9) + 1e-9;
    for (int32_t j = 0; j < n; ++j) {
      uint32_t* row = g.PixelAddress(c.x, c.y + j);
      const double dy = j - R, dy2 = dy * dy;
      const double outer = std::sqrt(std::max(0.0, outer2 - dy2));
      const int32_t first = std::max(0, static_cast<int32_t>(std::ceil(R - outer)));
      const int32_t last = std::min(n - 1, static_cast<int32_t>(std::floor(R + outer)));
      int32_t holeFirst = n, holeLast = -1;  // the columns surely inside the hole
      if (inner2 - dy2 > 0) {
        const double inner = std::sqrt(inner2 - dy2);
        holeFirst = static_cast<int32_t>(std::floor(R - inner)) + 1;
        holeLast = static_cast<int32_t>(std::ceil(R + inner)) - 1;
      }
      for (int32_t i = first; i <= last; ++i) {
        if (i >= holeFirst && i <= holeLast) {
          i = holeLast;
          continue;
        }
        visit(i, j, std::hypot(i - R, dy), row);
      }
    }
    return true;
  }
  // The distance is symmetric about the centre: rows j and n − 1 − j, and
  // columns i and n − 1 − i, have the same distances (the offsets from the
  // centre are exact halves and hypot ignores their signs), so the upper
  // left quarter serves the whole disc. hypot ignores the order of its
  // arguments too: the quarter is mirrored about its diagonal, when it is
  // small enough to be kept whole (else it is made row by row).
  const int32_t half = (n + 1) / 2;
  const bool whole = half <= 1024;
  auto distances = GuardedAllocArray<double>(whole ? uint64_t(half) * half : uint64_t(half));
  if (!distances) {
    for (int32_t j = 0; j < n; ++j) {
      uint32_t* row = g.PixelAddress(c.x, c.y + j);
      for (int32_t i = 0; i < n; ++i) visit(i, j, std::hypot(i - R, j - R), row);
    }
    return true;
  }
  double* quarter = distances.get();
  if (whole)
    for (int32_t j = 0; j < half; ++j)
      for (int32_t i = j; i < half; ++i)
        quarter[int64_t{i} * half + j] = quarter[int64_t{j} * half + i] = std::hypot(i - R, j - R);
  for (int32_t j = 0; j < half; ++j) {
    double* dist = quarter;
    if (whole)
      dist += int64_t{j} * half;
    else
      for (int32_t i = 0; i < half; ++i) dist[i] = std::hypot(i - R, j - R);
    auto visitRow = [&](int32_t jj) {
      uint32_t* row = g.PixelAddress(c.x, c.y + jj);
      for (int32_t i = 0; i < half; ++i) visit(i, jj, dist[i], row);
      for (int32_t i = half; i < n; ++i) visit(i, jj, dist[n - 1 - i], row);
    };
    visitRow(j);
    if (n - 1 - j != j) visitRow(n - 1 - j);
  }
  return true;
}

// The two radii of an ellipse in the order larger, smaller.
void SortRadii(TFloatPoint radii, double& A, double& B) {
  A = std::max(radii.x, radii.y);
  B = std::min(radii.x, radii.y);
}

// Coverage of point p by the ellipse with foci f1, f2, larger radius A and
// smaller radius B: min(1, (2A − |p − f1| − |p − f2|) × A / 2B + 1).
inline double EllipseCoverage(double px, double py, double f1x, double f1y, double f2x, double f2y,
                              double A, double B) {
  const double sum = std::hypot(px - f1x, py - f1y) + std::hypot(px - f2x, py - f2y);
  return std::min(1.0, (2 * A - sum) * A / (2 * B) + 1);
}

// The parameter of a ramp along an axis of n pixels at index i: i / (n − 1),
// reversed for directions 1 and 3; a one-pixel axis takes the start value.
inline float RampParameter(int32_t i, int32_t n, int32_t direction) {
  const bool reversed = direction == 1 || direction == 3;
  if (n < 2) return reversed ? 1.0f : 0.0f;
  const double t = static_cast<double>(i) / (n - 1);
  return static_cast<float>(reversed ? 1 - t : t);
}

inline float HueAlong(int32_t i, int32_t n, int32_t direction, float offset) {
  const double step = static_cast<double>(i) * kTwoPi / n;
  return static_cast<float>(direction == 1 || direction == 3 ? offset - step : offset + step);
}

// Directions of the three components of a ramp or field; kFixed for a
// component that does not vary.
constexpr int32_t kFixed = -1;

bool FillField(TMemoryGraphic& g, const TRectLTRB& rect, int32_t hueDirection, int32_t sDirection,
               int32_t vDirection, THsx model, TColourOp colourOp, TAlphaOp alphaOp, float opacity,
               float h, float s, float v) {
  const int32_t directions[3] = {hueDirection, sDirection, vDirection};
  // Directions 0 and 1 follow the row index, 2 and 3 the column index.
  bool byRow = false, byColumn = false;
  for (int32_t d : directions) {
    if (d == kFixed) continue;
    if (d < 0 || d > 3) return false;
    (d <= 1 ? byRow : byColumn) = true;
  }
  TRectXYWH c;
  if (!g.ClipRect(rect, c)) return false;
  const uint8_t alpha = OpacityByte(opacity);
  auto colourAt = [&](int32_t x, int32_t y) {
    float hsx[3] = {h, s, v};
    for (int k = 0; k < 3; ++k) {
      const int32_t d = directions[k];
      if (d == kFixed) continue;
      const int32_t i = d <= 1 ? y : x, n = d <= 1 ? c.h : c.w;
      hsx[k] = k == 0 ? HueAlong(i, n, d, h) : RampParameter(i, n, d);
    }
    return HsxPixel(model, hsx[0], hsx[1], hsx[2], alpha);
  };
  auto writeRow = [&](int32_t y, const uint32_t* colours, uint32_t single) {
    uint32_t* p = g.PixelAddress(c.x, c.y + y);
    for (int32_t x = 0; x < c.w; ++x)
      WritePixel(p + x, colours ? colours[x] : single, opacity, 1.0f, colourOp, alphaOp);
  };
  if (!byRow) {
    // Every row is the same: compute it once.
    auto row = GuardedAllocArray<uint32_t>(static_cast<uint64_t>(c.w));
    if (!row) return false;
    for (int32_t x = 0; x < c.w; ++x) row.get()[x] = colourAt(x, 0);
    for (int32_t y = 0; y < c.h; ++y) writeRow(y, row.get(), 0);
    return true;
  }
  for (int32_t y = 0; y < c.h; ++y) {
    if (!byColumn) {
      writeRow(y, nullptr, colourAt(0, y));
      continue;
    }
    uint32_t* p = g.PixelAddress(c.x, c.y + y);
    for (int32_t x = 0; x < c.w; ++x)
      WritePixel(p + x, colourAt(x, y), opacity, 1.0f, colourOp, alphaOp);
  }
  return true;
}

enum class DiscKind : uint8_t { Hue, HueSaturation, HueValue };

bool FillHueDiscKind(TMemoryGraphic& g, TPoint topLeft, int32_t size, double thickness, bool ring,
                     DiscKind kind, THsx model, TColourOp colourOp, TAlphaOp alphaOp, float opacity,
                     float s, float vl, float hueOffset) {
  const uint8_t alpha = OpacityByte(opacity);
  const int32_t minSize = kind == DiscKind::Hue ? 1 : 2;
  // A hue ring or disc of one saturation and value has one colour per hue
  // unit: each is converted once, when first met.
  uint32_t colours[1536];
  bool known[1536] = {};
  return WalkDisc(g, topLeft, size, thickness, ring, minSize,
                  [&](uint32_t* p, double a, int32_t i, int32_t j, double d, double R, int32_t n) {
                    const double half = n / 2.0;
                    const int32_t u = AngleHueUnits(half - j, i - half, hueOffset);
                    uint32_t colour;
                    if (kind == DiscKind::Hue) {
                      if (!known[u]) {
                        colours[u] = HsxUnitsPixel(model, u, s, vl, alpha);
                        known[u] = true;
                      }
                      colour = colours[u];
                    } else {
                      const float radial = static_cast<float>(std::min(1.0, d / R));
                      const float ss = kind == DiscKind::HueSaturation ? radial : s;
                      const float vv = kind == DiscKind::HueValue ? radial : vl;
                      colour = HsxUnitsPixel(model, u, ss, vv, alpha);
                    }
                    Cover(p, colour, opacity, a, colourOp, alphaOp);
                  });
}

}  // namespace

// ---- discs and rings -------------------------------------------------------------

bool TMemoryGraphic::FillCircle(TFloatPoint centre, float radius, uint32_t colour,
                                TColourOp colourOp, TAlphaOp alphaOp) {
  TRectXYWH c;
  if (!ClipShapeBox(*this, centre, radius, c)) return false;
  const float weight = AlphaWeight(colour);
  for (int32_t y = c.y; y < c.y + c.h; ++y) {
    uint32_t* p = PixelAddress(0, y);
    for (int32_t x = c.x; x < c.x + c.w; ++x) {
      const double d =
          std::hypot(x - static_cast<double>(centre.x), y - static_cast<double>(centre.y));
      Cover(p + x, colour, weight, radius - d + 1, colourOp, alphaOp);
    }
  }
  return true;
}

bool TMemoryGraphic::FillEllipseRect(TPoint topLeft, int32_t size, uint32_t colour,
                                     TColourOp colourOp, TAlphaOp alphaOp) {
  const float weight = AlphaWeight(colour);
  return WalkDisc(*this, topLeft, size, 0, false, 1,
                  [&](uint32_t* p, double a, int32_t, int32_t, double, double, int32_t) {
                    Cover(p, colour, weight, a, colourOp, alphaOp);
                  });
}

bool TMemoryGraphic::FillRing(TPoint topLeft, int32_t size, uint32_t colour, float thickness,
                              TColourOp colourOp, TAlphaOp alphaOp) {
  const float weight = AlphaWeight(colour);
  return WalkDisc(*this, topLeft, size, thickness, true, 1,
                  [&](uint32_t* p, double a, int32_t, int32_t, double, double, int32_t) {
                    Cover(p, colour, weight, a, colourOp, alphaOp);
                  });
}

// ---- rotated ellipses ------------------------------------------------------------

namespace {

struct EllipseFrame {
  double A, B, ux, uy;  // radii and the unit vector of the larger axis
  double f1x, f1y, f2x, f2y;
};

// False when the ellipse has no area: a smaller radius that is not positive
// would divide the coverage by zero.
bool MakeEllipseFrame(TFloatPoint centre, TFloatPoint radii, float angle, double scale,
                      EllipseFrame& e) {
  SortRadii(radii, e.A, e.B);
  e.A *= scale;
  e.B *= scale;
  if (!(e.B > 0)) return false;
  const double f = std::sqrt(e.A * e.A - e.B * e.B);
  e.ux = std::cos(static_cast<double>(angle));
  e.uy = std::sin(static_cast<double>(angle));
  e.f1x = centre.x + f * e.ux;
  e.f1y = centre.y + f * e.uy;
  e.f2x = centre.x - f * e.ux;
  e.f2y = centre.y - f * e.uy;
  return true;
}

inline double Coverage(const EllipseFrame& e, double x, double y) {
  return EllipseCoverage(x, y, e.f1x, e.f1y, e.f2x, e.f2y, e.A, e.B);
}

template <class Pixel>
bool WalkEllipse(TMemoryGraphic& g, TFloatPoint centre, const EllipseFrame& e, Pixel pixel) {
  TRectXYWH c;
  if (!ClipShapeBox(g, centre, e.A, c)) return false;
  for (int32_t y = c.y; y < c.y + c.h; ++y) {
    uint32_t* row = g.PixelAddress(0, y);
    for (int32_t x = c.x; x < c.x + c.w; ++x) {
      const double a = Coverage(e, x, y);
      if (a > 0) pixel(row + x, a, x, y);
    }
  }
  return true;
}

}  // namespace

bool TMemoryGraphic::FillEllipse(TFloatPoint centre, TFloatPoint radii, float angle,
                                 uint32_t colour, TColourOp colourOp, TAlphaOp alphaOp) {
  EllipseFrame e;
  if (!IsValid() || !MakeEllipseFrame(centre, radii, angle, 1, e)) return false;
  const float weight = AlphaWeight(colour);
  return WalkEllipse(*this, centre, e, [&](uint32_t* p, double a, int32_t, int32_t) {
    Cover(p, colour, weight, a, colourOp, alphaOp);
  });
}

bool TMemoryGraphic::FillEllipseGradient(TFloatPoint centre, TFloatPoint radii, float angle,
                                         float innerScale, uint32_t outerColour,
                                         uint32_t innerColour, TColourOp colourOp,
                                         TAlphaOp alphaOp) {
  if (innerScale >= 1) return FillEllipse(centre, radii, angle, innerColour, colourOp, alphaOp);
  double A, B;
  SortRadii(radii, A, B);
  if (!(innerScale * B >= 1.0 / 255))
    return FillEllipse(centre, radii, angle, outerColour, colourOp, alphaOp);
  EllipseFrame outer, inner;
  if (!IsValid() || !MakeEllipseFrame(centre, radii, angle, 1, outer) ||
      !MakeEllipseFrame(centre, radii, angle, innerScale, inner))
    return false;
  return WalkEllipse(*this, centre, outer, [&](uint32_t* p, double a, int32_t x, int32_t y) {
    const double q = Coverage(inner, x, y);
    uint32_t colour;
    if (q <= 0) {
      colour = outerColour;
    } else if (q >= 1) {
      colour = innerColour;
    } else {
      const float w = static_cast<float>(q);
      auto mix = [&](uint32_t o, uint32_t i) {
        return colourOp.Apply(static_cast<uint8_t>(o), static_cast<uint8_t>(i), w);
      };
      colour = MakeBGRA(mix(ChannelB(outerColour), ChannelB(innerColour)),
                        mix(ChannelG(outerColour), ChannelG(innerColour)),
                        mix(ChannelR(outerColour), ChannelR(innerColour)),
                        alphaOp.Apply(static_cast<uint8_t>(ChannelA(outerColour)),
                                      static_cast<uint8_t>(ChannelA(innerColour)), w));
    }
    const float m = static_cast<float>(std::min(a, 1.0));
    WritePixel(p, colour, AlphaWeight(colour) * m, m, colourOp, alphaOp);
  });
}

bool TMemoryGraphic::FillEllipseFalloff(TFloatPoint centre, TFloatPoint radii, float angle,
                                        uint32_t colour, const TFalloff& falloff,
                                        TColourOp colourOp, TAlphaOp alphaOp) {
  EllipseFrame e;
  if (!IsValid() || !MakeEllipseFrame(centre, radii, angle, 1, e)) return false;
  const float weight = AlphaWeight(colour);
  const bool shaped = falloff.Core < 1 && falloff.Floor < 1;
  // The elliptic radius stretches the smaller axis to the larger, both grown
  // by 2 pixels so that the soft edge stays inside the drawn pixels.
  const double stretch = (e.A + 2) / (e.B + 2);
  return WalkEllipse(*this, centre, e, [&](uint32_t* p, double a, int32_t x, int32_t y) {
    if (shaped) {
      const double dx = x - static_cast<double>(centre.x), dy = y - static_cast<double>(centre.y);
      const double along = dx * e.ux + dy * e.uy;
      const double across = (dy * e.ux - dx * e.uy) * stretch;
      const double rho = std::hypot(along, across) / (e.A + 2);
      a *= ApplyFalloff(static_cast<float>(rho), falloff);
    }
    Cover(p, colour, weight, a, colourOp, alphaOp);
  });
}

// ---- lines -----------------------------------------------------------------------

bool TMemoryGraphic::DrawLine(TFloatPoint a, TFloatPoint b, uint32_t colour, TColourOp colourOp,
                              TAlphaOp alphaOp) {
  if (!IsValid()) return false;
  // Bounding box of the two points, clipped. A purely horizontal or vertical
  // line has a box of zero height or width and is still drawn.
  const int64_t l = std::max<int64_t>(FloorToInt(std::min(a.x, b.x)), 0);
  const int64_t t = std::max<int64_t>(FloorToInt(std::min(a.y, b.y)), 0);
  const int64_t r = std::min<int64_t>(CeilToInt(std::max(a.x, b.x)), width_);
  const int64_t bt = std::min<int64_t>(CeilToInt(std::max(a.y, b.y)), height_);
  const int64_t cw = r - l, ch = bt - t;
  if (cw < 0 || ch < 0) return false;
  if (!((cw > 0 && ch > 0) || cw > 1 || ch > 1)) return false;
  auto clampX = [&](float v) {
    return std::clamp<double>(v, static_cast<double>(l), static_cast<double>(r));
  };
  auto clampY = [&](float v) {
    return std::clamp<double>(v, static_cast<double>(t), static_cast<double>(bt));
  };
  double ax = clampX(a.x), ay = clampY(a.y), bx = clampX(b.x), by = clampY(b.y);
  const bool xMajor = std::fabs(bx - ax) >= std::fabs(by - ay);
  // (major, minor) of the start and end, the start having the smaller major
  // coordinate.
  double m1 = xMajor ? ax : ay, n1 = xMajor ? ay : ax;
  double m2 = xMajor ? bx : by, n2 = xMajor ? by : bx;
  if (m2 < m1) {
    std::swap(m1, m2);
    std::swap(n1, n2);
  }
  const int64_t step = m2 == m1 ? 0 : RoundToInt((n2 - n1) / (m2 - m1) * 65536.0);
  int64_t minor = RoundToInt(n1 * 65536.0);
  const int32_t first = RoundToInt(m1), last = RoundToInt(m2);
  const double divisor = 255.0 * 65535.0;
  const uint32_t alpha = ChannelA(colour);
  auto plot = [&](int32_t major, int64_t minorPos, double weight) {
    const int32_t x = xMajor ? major : static_cast<int32_t>(minorPos);
    const int32_t y = xMajor ? static_cast<int32_t>(minorPos) : major;
    if (Contains(x, y)) {
      const float w = static_cast<float>(weight);
      WritePixel(PixelAddress(x, y), colour, w, w, colourOp, alphaOp);
    }
  };
  for (int32_t m = first; m <= last; ++m) {
    const int64_t f = minor & 0xFFFF, base = minor >> 16;
    int64_t near, far;
    if (m == last) {  // the end pixel at about a quarter strength
      far = f >> 2;
      near = 16383 - far;
    } else {
      far = f;
      near = 65535 - f;
    }
    plot(m, base, static_cast<double>(near) * alpha / divisor);
    plot(m, base + 1, static_cast<double>(far) * alpha / divisor);
    minor += step;
  }
  return true;
}

bool TMemoryGraphic::DrawPolyline(std::span<const TFloatPoint> points, uint32_t colour,
                                  TColourOp colourOp, TAlphaOp alphaOp) {
  bool drawn = false;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    if (!DrawLine(points[i], points[i + 1], colour, colourOp, alphaOp)) break;
    drawn = true;
  }
  return drawn;
}

// ---- triangles -------------------------------------------------------------------

namespace {

// The triangle in its own frame: `across` lines (rows for a triangle whose
// apex points left or right) of `along` pixels each, lines paired from both
// ends towards the middle. Calls line(lineIndex, pairIndex, pixels covered,
// coverage(k)) where k counts the pixels from the apex side (along − 1 at the
// base).
struct TriangleFrame {
  int32_t across, along, half;
  double u, t, o;
  double Coverage(int32_t j, int32_t k) const {
    return (t * (2 * k + 1) + o + u * (2 * j + 1)) / 4;
  }
  // Pixels of a line of pair j with positive coverage, counted from the base.
  int32_t Covered(int32_t j) const {
    int32_t count = 0;
    for (int32_t k = along - 1; k >= 0 && Coverage(j, k) > 0; --k) ++count;
    return count;
  }
};

TriangleFrame MakeTriangleFrame(int32_t across, int32_t along) {
  TriangleFrame f{across, along, across / 2, 0, 0, 0};
  if (f.half < along) {
    f.u = 1;
    f.t = (across / 2.0) / along;
    f.o = 2 - across;
  } else {
    f.u = along / (across / 2.0);
    f.t = 1;
    f.o = 2 - 2.0 * along;
  }
  return f;
}

// Fills a triangle; colours holds one colour, or three for a gradient.
bool FillTriangleShape(TMemoryGraphic& g, const TRectLTRB& rect, const uint32_t* colours,
                       bool gradient, int32_t direction, TColourOp colourOp, TAlphaOp alphaOp) {
  if (direction < 0 || direction > 3) return false;
  TRectXYWH c;
  if (!g.ClipRect(rect, c)) return false;
  const bool horizontal = direction >= 2;  // apex right or left: lines are rows
  const TriangleFrame f = horizontal ? MakeTriangleFrame(c.h, c.w) : MakeTriangleFrame(c.w, c.h);
  // Address of pixel k (counted from the apex side) of line `line`.
  auto address = [&](int32_t line, int32_t k) {
    int32_t x, y;
    if (horizontal) {
      y = line;
      x = direction == 2 ? f.along - 1 - k : k;
    } else {
      x = line;
      y = direction == 0 ? k : f.along - 1 - k;
    }
    return g.PixelAddress(c.x + x, c.y + y);
  };
  auto drawLine = [&](int32_t line, int32_t j, uint32_t baseColour, uint32_t edgeColour) {
    const int32_t count = gradient ? f.Covered(j) : f.along;
    for (int32_t m = 0; m < count; ++m) {
      const int32_t k = f.along - 1 - m;
      const double a = f.Coverage(j, k);
      if (a <= 0) break;
      uint32_t colour = baseColour;
      if (gradient && count > 1)
        colour = LerpColor(baseColour, edgeColour,
                           static_cast<float>(m) / static_cast<float>(count - 1));
      Cover(address(line, k), colour, AlphaWeight(colour), a, colourOp, alphaOp);
    }
  };
  const uint32_t first = colours[0];
  const uint32_t second = gradient ? colours[1] : first, third = gradient ? colours[2] : first;
  for (int32_t j = 0; j < f.half; ++j) {
    const float w = static_cast<float>(j * 2.0 / (f.across - 1));
    drawLine(j, j, LerpColor(first, second, w / 2), LerpColor(first, third, w));
    drawLine(f.across - 1 - j, j, LerpColor(second, first, w / 2), LerpColor(second, third, w));
  }
  if (f.across % 2 == 1) drawLine(f.half, f.half, LerpColor(first, second, 0.5f), third);
  return true;
}

}  // namespace

bool TMemoryGraphic::FillTriangle(const TRectLTRB& rect, uint32_t colour, int32_t direction,
                                  TColourOp colourOp, TAlphaOp alphaOp) {
  return FillTriangleShape(*this, rect, &colour, false, direction, colourOp, alphaOp);
}

bool TMemoryGraphic::FillTriangleGradient(const TRectLTRB& rect, uint32_t first, uint32_t second,
                                          uint32_t third, int32_t direction, TColourOp colourOp,
                                          TAlphaOp alphaOp) {
  const uint32_t colours[3] = {first, second, third};
  return FillTriangleShape(*this, rect, colours, true, direction, colourOp, alphaOp);
}

// ---- ramps and fields ------------------------------------------------------------

bool TMemoryGraphic::FillHueRamp(const TRectLTRB& rect, int32_t direction, THsx model,
                                 TColourOp colourOp, TAlphaOp alphaOp, float opacity, float s,
                                 float vl, float hueOffset) {
  return FillField(*this, rect, direction, kFixed, kFixed, model, colourOp, alphaOp, opacity,
                   hueOffset, s, vl);
}

bool TMemoryGraphic::FillSaturationRamp(const TRectLTRB& rect, int32_t direction, THsx model,
                                        TColourOp colourOp, TAlphaOp alphaOp, float opacity,
                                        float h, float vl) {
  return FillField(*this, rect, kFixed, direction, kFixed, model, colourOp, alphaOp, opacity, h, 0,
                   vl);
}

bool TMemoryGraphic::FillValueRamp(const TRectLTRB& rect, int32_t direction, THsx model,
                                   TColourOp colourOp, TAlphaOp alphaOp, float opacity, float h,
                                   float s) {
  return FillField(*this, rect, kFixed, kFixed, direction, model, colourOp, alphaOp, opacity, h, s,
                   0);
}

bool TMemoryGraphic::FillHueValueField(const TRectLTRB& rect, int32_t hueDirection,
                                       int32_t valueDirection, THsx model, TColourOp colourOp,
                                       TAlphaOp alphaOp, float opacity, float s, float hueOffset) {
  return FillField(*this, rect, hueDirection, kFixed, valueDirection, model, colourOp, alphaOp,
                   opacity, hueOffset, s, 0);
}

bool TMemoryGraphic::FillHueSaturationField(const TRectLTRB& rect, int32_t hueDirection,
                                            int32_t saturationDirection, THsx model,
                                            TColourOp colourOp, TAlphaOp alphaOp, float opacity,
                                            float vl, float hueOffset) {
  return FillField(*this, rect, hueDirection, saturationDirection, kFixed, model, colourOp, alphaOp,
                   opacity, hueOffset, 0, vl);
}

bool TMemoryGraphic::FillSaturationValueField(const TRectLTRB& rect, int32_t saturationDirection,
                                              int32_t valueDirection, THsx model,
                                              TColourOp colourOp, TAlphaOp alphaOp, float opacity,
                                              float h) {
  return FillField(*this, rect, kFixed, saturationDirection, valueDirection, model, colourOp,
                   alphaOp, opacity, h, 0, 0);
}

bool TMemoryGraphic::FillHueDisc(TPoint topLeft, int32_t size, THsx model, TColourOp colourOp,
                                 TAlphaOp alphaOp, float opacity, float vl, float s,
                                 float hueOffset) {
  return FillHueDiscKind(*this, topLeft, size, 0, false, DiscKind::Hue, model, colourOp, alphaOp,
                         opacity, s, vl, hueOffset);
}

bool TMemoryGraphic::FillHueSaturationDisc(TPoint topLeft, int32_t size, THsx model,
                                           TColourOp colourOp, TAlphaOp alphaOp, float opacity,
                                           float vl, float hueOffset) {
  return FillHueDiscKind(*this, topLeft, size, 0, false, DiscKind::HueSaturation, model, colourOp,
                         alphaOp, opacity, 0, vl, hueOffset);
}

bool TMemoryGraphic::FillHueValueDisc(TPoint topLeft, int32_t size, THsx model, TColourOp colourOp,
                                      TAlphaOp alphaOp, float opacity, float s, float hueOffset) {
  return FillHueDiscKind(*this, topLeft, size, 0, false, DiscKind::HueValue, model, colourOp,
                         alphaOp, opacity, s, 0, hueOffset);
}

bool TMemoryGraphic::FillHueRing(TPoint topLeft, int32_t size, THsx model, TColourOp colourOp,
                                 TAlphaOp alphaOp, float opacity, float vl, float s,
                                 float hueOffset, float thickness) {
  return FillHueDiscKind(*this, topLeft, size, thickness, true, DiscKind::Hue, model, colourOp,
                         alphaOp, opacity, s, vl, hueOffset);
}

}  // namespace kp
