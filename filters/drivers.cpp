#include "filters/drivers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/mask.h"
#include "raster/color.h"
#include "raster/pixelops.h"

namespace kp {

namespace {

// ---- the walk over the work rectangle ---------------------------------------------------------

// The coverage of n pixels of block row y from x0. The two routines of the
// context builder are read a row at a time (the mask by its tiles, without
// allocating); any other routine pixel by pixel.
void CoverageRow(const SFltContext& c, int32_t y, int32_t x0, int32_t n, uint8_t* out) {
  if (c.Coverage == FullCoverage) {
    std::memset(out, 255, static_cast<size_t>(n));
    return;
  }
  if (c.Coverage != MaskCoverage) {
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(ClampInt(c.CoverageAt(x0 + i, y), 0, 255));
    return;
  }
  std::memset(out, 0, static_cast<size_t>(n));
  if (!CMaskData::HasMask(c.Mask)) return;
  const CBlockVCH& channel = *c.Mask->Channel;
  // Block → canvas → channel.
  const int64_t cy = int64_t{y} - c.Origin.y + c.Mask->OffsetY;
  if (cy < 0 || cy >= channel.Height()) return;
  const int64_t cx0 = int64_t{x0} - c.Origin.x + c.Mask->OffsetX;
  for (int64_t i = std::max<int64_t>(0, -cx0); i < n;) {
    const int64_t cx = cx0 + i;
    if (cx >= channel.Width()) break;
    const int32_t x = static_cast<int32_t>(cx), row = static_cast<int32_t>(cy);
    const int64_t run = std::min<int64_t>({n - i, kMaskTileSize - (x & (kMaskTileSize - 1)), channel.Width() - cx});
    const TBlockTile* tile = channel.TileAtPixel(x, row);
    if (tile && tile->Allocated)
      std::memcpy(out + i,
                  PixelAddress8(CBlockVCH::ViewOf(*tile), x & (kMaskTileSize - 1), row & (kMaskTileSize - 1)),
                  static_cast<size_t>(run));
    else if (tile)
      std::memset(out + i, static_cast<uint8_t>(tile->Uniform), static_cast<size_t>(run));
    i += run;
  }
}

bool AllZero(const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// fn(pixel address, x, y, coverage) for every pixel of the work rectangle
// whose coverage is not 0, a tile row piece at a time (pieces with no
// coverage at all leave their tile alone). False when a tile could not be
// had or the progress asked to cancel.
template <class Fn>
bool WalkCovered(SFltContext& c, Fn&& fn) {
  const TRectLTRB w = c.WorkRect;
  const int32_t n = w.r - w.l;
  std::vector<uint8_t> coverage(static_cast<size_t>(n));
  CBlockImage::TOperation operation(*c.Pixels);
  for (int32_t y = w.t; y < w.b; ++y) {
    CoverageRow(c, y, w.l, n, coverage.data());
    for (int32_t x = w.l; x < w.r;) {
      const int32_t run = std::min(kLayerTileSize - (x & (kLayerTileSize - 1)), w.r - x);
      const uint8_t* cov = coverage.data() + (x - w.l);
      if (!AllZero(cov, run)) {
        if (uint32_t* p = c.Pixels->PixelPtr(x, y)) {
          for (int32_t k = 0; k < run; ++k)
            if (cov[k]) fn(p + k, x + k, y, cov[k]);
        }
      }
      x += run;
    }
    if (!StepFltRow(c)) return false;
  }
  return !operation.Failed();
}

// One walk per write kind, so the choice is made once.
template <class NewColor>
bool WalkWriting(SFltContext& c, bool keepAlpha, NewColor newColor) {
  if (keepAlpha)
    return WalkCovered(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t cov) {
      BlendPixel(p, newColor(*p, x, y), cov);
    });
  return WalkCovered(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t cov) {
    BlendPixelLerpAlpha(p, newColor(*p, x, y), cov);
  });
}

inline uint32_t ClampByte64(int64_t v) { return v < 0 ? 0u : (v > 255 ? 255u : static_cast<uint32_t>(v)); }

}  // namespace

// ---- table look-ups ---------------------------------------------------------------------------

bool ApplyChannelLut(SFltContext& c, const TChannelLut& lut, bool keepAlpha) {
  if (!CheckFltContext(c)) return false;
  return WalkWriting(c, keepAlpha, [&](uint32_t p, int32_t, int32_t) {
    return (lut[ChannelB(p)] & 0xFFu) | (lut[ChannelG(p)] & 0xFF00u) | (lut[ChannelR(p)] & 0xFF0000u) |
           (lut[ChannelA(p)] & 0xFF000000u);
  });
}

bool ApplyColorTable(SFltContext& c, const TColorTable& table, bool keepAlpha) {
  if (!CheckFltContext(c)) return false;
  return WalkWriting(c, keepAlpha, [&](uint32_t p, int32_t, int32_t) { return table[GrayOfValue(p)]; });
}

bool ApplyColorTableAlpha(SFltContext& c, const TColorTable& table, bool keepAlpha) {
  if (!CheckFltContext(c)) return false;
  return WalkWriting(c, keepAlpha, [&](uint32_t p, int32_t, int32_t) {
    return (table[GrayOfValue(p)] & 0x00FFFFFFu) | (table[ChannelA(p)] & 0xFF000000u);
  });
}

// ---- convolution --------------------------------------------------------------------------------

bool CompactKernel(std::span<const int32_t> weights, const TRectXYWH& shape, TCompactKernel& out) {
  if (shape.w <= 0 || shape.h <= 0 || shape.w > kMaxKernelSide || shape.h > kMaxKernelSide) return false;
  if (weights.size() < static_cast<size_t>(shape.w * shape.h)) return false;
  int32_t l = shape.w, t = shape.h, r = -1, b = -1;
  for (int32_t j = 0; j < shape.h; ++j)
    for (int32_t i = 0; i < shape.w; ++i)
      if (weights[static_cast<size_t>(j * shape.w + i)] != 0) {
        l = std::min(l, i);
        r = std::max(r, i);
        t = std::min(t, j);
        b = std::max(b, j);
      }
  out = TCompactKernel{};
  if (r < 0) return true;
  out.Empty = false;
  // The offsets come with the shape (recorded); they stay far from the
  // int32 limits only when they are sane, so they wrap rather than trap.
  out.Shape = {AddWrap(shape.x, l), AddWrap(shape.y, t), r - l + 1, b - t + 1};
  for (int32_t j = 0; j < out.Shape.h; ++j)
    for (int32_t i = 0; i < out.Shape.w; ++i)
      out.Weights[j * out.Shape.w + i] = weights[static_cast<size_t>((t + j) * shape.w + l + i)];
  return true;
}

namespace {

// The window of a kernel at (x, y): each kernel row's source row (rows
// outside the block take the nearest one) and the kernel columns that fall
// left of, inside and right of the block. Cells outside take the edge
// pixel: their weights are summed and applied to it once (a span).
struct TWindow {
  const uint32_t* rows[kMaxKernelSide];
  int64_t left;      // block column of the kernel's first column
  int32_t leftCells;  // kernel columns left of column 0
  int32_t rightCells; // kernel columns right of the last column
};

inline TWindow WindowAt(const TMTC& source, const TRasterSize& block, const TCompactKernel& k, int32_t x,
                        int32_t y) {
  TWindow w;
  for (int32_t j = 0; j < k.Shape.h; ++j) {
    const int64_t row = std::clamp<int64_t>(int64_t{y} + k.Shape.y + j, 0, block.Height - 1);
    w.rows[j] = PixelAddress32(source, 0, static_cast<int32_t>(row));
  }
  w.left = int64_t{x} + k.Shape.x;
  const int64_t right = w.left + k.Shape.w - 1;
  w.leftCells = static_cast<int32_t>(std::clamp<int64_t>(-w.left, 0, k.Shape.w));
  w.rightCells = static_cast<int32_t>(std::clamp<int64_t>(right - (block.Width - 1), 0, k.Shape.w));
  return w;
}

// visit(weight, pixel) over the window, spans outside the block once per
// kernel row with their summed weight.
template <class Acc, class Visit>
inline void VisitWindow(const TWindow& w, const TRasterSize& block, const TCompactKernel& k, Visit visit) {
  const int32_t kw = k.Shape.w;
  for (int32_t j = 0; j < k.Shape.h; ++j) {
    const uint32_t* row = w.rows[j];
    const int32_t* weights = k.Weights + j * kw;
    if (w.leftCells == 0 && w.rightCells == 0) {
      const uint32_t* p = row + w.left;
      for (int32_t i = 0; i < kw; ++i) visit(Acc{weights[i]}, p[i]);
      continue;
    }
    Acc leftSum = 0, rightSum = 0;
    for (int32_t i = 0; i < w.leftCells; ++i) leftSum += weights[i];
    for (int32_t i = kw - w.rightCells; i < kw; ++i) rightSum += weights[i];
    // A kernel narrower than the edge it straddles may lie wholly outside.
    for (int32_t i = w.leftCells; i < kw - w.rightCells; ++i) visit(Acc{weights[i]}, row[w.left + i]);
    if (w.leftCells) visit(leftSum, row[0]);
    if (w.rightCells) visit(rightSum, row[block.Width - 1]);
  }
}

// The largest Σ|w| for which 32-bit sums of w × 255 × 255 cannot overflow.
constexpr int64_t kNarrowSumLimit = INT32_MAX / (255 * 255);

int64_t AbsWeightSum(const TCompactKernel& k) {
  int64_t s = 0;
  for (int32_t i = 0; i < k.Shape.w * k.Shape.h; ++i) s += k.Weights[i] < 0 ? -int64_t{k.Weights[i]} : k.Weights[i];
  return s;
}

template <class Acc>
uint32_t ConvolveAlphaAt(const TMTC& source, const TRasterSize& block, const TCompactKernel& k, int32_t x,
                         int32_t y, int32_t offset) {
  const TWindow w = WindowAt(source, block, k, x, y);
  Acc sw = 0, sa = 0, sb = 0, sg = 0, sr = 0;
  VisitWindow<Acc>(w, block, k, [&](Acc weight, uint32_t p) {
    const Acc wa = weight * static_cast<Acc>(ChannelA(p));
    sw += weight;
    sa += wa;
    sb += wa * static_cast<Acc>(ChannelB(p));
    sg += wa * static_cast<Acc>(ChannelG(p));
    sr += wa * static_cast<Acc>(ChannelR(p));
  });
  if (sa != 0 && sw != 0) {
    return MakeBGRA(ClampByte64(int64_t{offset} + sb / sa), ClampByte64(int64_t{offset} + sg / sa),
                    ClampByte64(int64_t{offset} + sr / sa), ClampByte64(int64_t{offset} + sa / sw));
  }
  // The source pixel nearest the centre inside the (clamped) window.
  const int64_t l = std::clamp<int64_t>(w.left, 0, block.Width - 1);
  const int64_t r = std::clamp<int64_t>(w.left + k.Shape.w - 1, 0, block.Width - 1);
  const int64_t t = std::clamp<int64_t>(int64_t{y} + k.Shape.y, 0, block.Height - 1);
  const int64_t b = std::clamp<int64_t>(int64_t{y} + k.Shape.y + k.Shape.h - 1, 0, block.Height - 1);
  const uint32_t p = source.GetPixel(static_cast<int32_t>(std::clamp<int64_t>(x, l, r)),
                                     static_cast<int32_t>(std::clamp<int64_t>(y, t, b)));
  return MakeBGRA(ClampByte64(int64_t{offset} + ChannelB(p)), ClampByte64(int64_t{offset} + ChannelG(p)),
                  ClampByte64(int64_t{offset} + ChannelR(p)), ClampByte64(int64_t{offset} + ChannelA(p)));
}

template <class Acc>
uint32_t ConvolvePlainAt(const TMTC& source, const TRasterSize& block, const TCompactKernel& k, int32_t x,
                         int32_t y, int32_t offset, int32_t divisor) {
  const TWindow w = WindowAt(source, block, k, x, y);
  Acc sb = 0, sg = 0, sr = 0;
  VisitWindow<Acc>(w, block, k, [&](Acc weight, uint32_t p) {
    sb += weight * static_cast<Acc>(ChannelB(p));
    sg += weight * static_cast<Acc>(ChannelG(p));
    sr += weight * static_cast<Acc>(ChannelR(p));
  });
  const int64_t d = divisor;
  return MakeBGRA(ClampByte64(int64_t{offset} + int64_t{sb} / d), ClampByte64(int64_t{offset} + int64_t{sg} / d),
                  ClampByte64(int64_t{offset} + int64_t{sr} / d), 0);
}

}  // namespace

uint32_t ConvolvePixelAlpha(const TMTC& source, const TRasterSize& block, const TCompactKernel& k, int32_t x,
                            int32_t y, int32_t offset) {
  return ConvolveAlphaAt<int64_t>(source, block, k, x, y, offset);
}

uint32_t ConvolvePixel(const TMTC& source, const TRasterSize& block, const TCompactKernel& k, int32_t x, int32_t y,
                       int32_t offset, int32_t divisor) {
  return ConvolvePlainAt<int64_t>(source, block, k, x, y, offset, divisor);
}

bool Convolve3x3(SFltContext& c, std::span<const int32_t> weights, const TRectXYWH& shape, int32_t offset) {
  if (!CheckFltContext(c)) return false;
  TCompactKernel k;
  if (!CompactKernel(weights, shape, k)) return false;
  if (k.Empty) return true;
  const TMTC& source = *c.Source;
  const TRasterSize block = c.Pixels->SizeRef();
  // 32-bit sums where they cannot overflow: the same results, faster.
  if (AbsWeightSum(k) <= kNarrowSumLimit)
    return WalkWriting(c, c.KeepAlpha, [&](uint32_t, int32_t x, int32_t y) {
      return ConvolveAlphaAt<int32_t>(source, block, k, x, y, offset);
    });
  return WalkWriting(c, c.KeepAlpha, [&](uint32_t, int32_t x, int32_t y) {
    return ConvolveAlphaAt<int64_t>(source, block, k, x, y, offset);
  });
}

bool ConvolveKernel(SFltContext& c, std::span<const int32_t> weights, const TRectXYWH& shape, int32_t offset,
                    int32_t divisor) {
  if (!CheckFltContext(c) || divisor == 0) return false;
  TCompactKernel k;
  if (!CompactKernel(weights, shape, k)) return false;
  if (k.Empty) {
    // Every sum is 0: each colour channel becomes the clamped offset.
    k.Shape = {0, 0, 1, 1};
    k.Weights[0] = 0;
  }
  const TMTC& source = *c.Source;
  const TRasterSize block = c.Pixels->SizeRef();
  if (AbsWeightSum(k) <= kNarrowSumLimit)
    return WalkWriting(c, true, [&](uint32_t, int32_t x, int32_t y) {
      return ConvolvePlainAt<int32_t>(source, block, k, x, y, offset, divisor);
    });
  return WalkWriting(c, true, [&](uint32_t, int32_t x, int32_t y) {
    return ConvolvePlainAt<int64_t>(source, block, k, x, y, offset, divisor);
  });
}

// ---- area sampling -----------------------------------------------------------------------------

void FadeColorToward(uint32_t& pixel, uint32_t second, float factor) {
  // A float times a byte and their sum are exact in double precision.
  const double f = factor, g = 1.0 - f;
  auto mix = [&](uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(ClampInt(RoundToInt(f * a + g * b), 0, 255));
  };
  pixel = MakeBGRA(mix(ChannelB(pixel), ChannelB(second)), mix(ChannelG(pixel), ChannelG(second)),
                   mix(ChannelR(pixel), ChannelR(second)), ChannelA(pixel));
}

void FadeAlpha(uint32_t& pixel, uint32_t, float factor) {
  const uint32_t a = static_cast<uint32_t>(ClampInt(RoundToInt(static_cast<double>(factor) * ChannelA(pixel)), 0, 255));
  pixel = (pixel & 0x00FFFFFFu) | (a << 24);
}

namespace {

constexpr int64_t kHalf = 0x8000;

// (w × h) >> 16 without overflow, saturated to 64 bits.
int64_t FixedArea(int64_t w, int64_t h) {
  const __int128 a = (static_cast<__int128>(w) * h) >> 16;
  if (a > INT64_MAX) return INT64_MAX;
  if (a < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(a);
}

// The clip in 64 bits, cut to the scaler's source.
TFixedBox ClipInSource(const CScaleImage& scaler, const TRectLTRB& clip) {
  TFixedBox c{clip.l, clip.t, clip.r, clip.b};
  c.l = std::max<int64_t>(c.l, 0);
  c.t = std::max<int64_t>(c.t, 0);
  c.r = std::min<int64_t>(c.r, int64_t{std::max(scaler.SourceWidth, 0)} << 16);
  c.b = std::min<int64_t>(c.b, int64_t{std::max(scaler.SourceHeight, 0)} << 16);
  return c;
}

// Clamps v into low .. high, low winning when the range is empty.
inline int64_t ClampLow(int64_t v, int64_t low, int64_t high) { return v < low ? low : (v > high ? std::max(high, low) : v); }

void SampleAndFade(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade, const TFixedBox& box,
                   const TFixedBox& clamped, bool always) {
  const int64_t full = FixedArea(box.r - box.l, box.b - box.t);
  const int64_t covered = FixedArea(clamped.r - clamped.l, clamped.b - clamped.t);
  const bool sourceEmpty = scaler.SourceWidth <= 0 || scaler.SourceHeight <= 0;
  if ((!always && covered < 1) || sourceEmpty) {
    out = fallback;
  } else {
    const TRectLTRB area{static_cast<int32_t>(clamped.l), static_cast<int32_t>(clamped.t),
                         static_cast<int32_t>(clamped.r), static_cast<int32_t>(clamped.b)};
    scaler.SampleAreaUnclipped(reinterpret_cast<uint8_t*>(&out), area);
  }
  if (covered < full && fade)
    fade(out, fallback, static_cast<float>(static_cast<long double>(covered) / full));
}

}  // namespace

void SampleBoxClipped(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade,
                      const TRectLTRB& clip, const TFixedBox& box) {
  const TFixedBox c = ClipInSource(scaler, clip);
  const TFixedBox k{ClampLow(box.l, c.l, c.r), ClampLow(box.t, c.t, c.b), ClampLow(box.r, c.l, c.r),
                    ClampLow(box.b, c.t, c.b)};
  SampleAndFade(out, fallback, scaler, fade, box, k, false);
}

void SampleBoxInside(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade,
                     const TRectLTRB& clip, const TFixedBox& box) {
  const TFixedBox c = ClipInSource(scaler, clip);
  if (c.r - c.l < kHalf || c.b - c.t < kHalf) {
    // No half pixel fits: nothing of the source can be sampled.
    out = fallback;
    return;
  }
  const TFixedBox k{ClampLow(box.l, c.l, c.r - kHalf), ClampLow(box.t, c.t, c.b - kHalf),
                    ClampLow(box.r, c.l + kHalf, c.r), ClampLow(box.b, c.t + kHalf, c.b)};
  SampleAndFade(out, fallback, scaler, fade, box, k, true);
}

void SamplePointClipped(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade,
                        const TRectLTRB& clip, int64_t x, int64_t y) {
  SampleBoxClipped(out, fallback, scaler, fade, clip, {x - kHalf, y - kHalf, x + kHalf, y + kHalf});
}

void SamplePointInside(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade,
                       const TRectLTRB& clip, int64_t x, int64_t y) {
  SampleBoxInside(out, fallback, scaler, fade, clip, {x - kHalf, y - kHalf, x + kHalf, y + kHalf});
}

bool SampleBoxArea(uint32_t& result, CScaleImageTMTC& sampler, const TRectLTRB& bounds, int64_t x, int64_t y) {
  const int64_t l = std::max<int64_t>(x - kHalf, bounds.l), t = std::max<int64_t>(y - kHalf, bounds.t);
  const int64_t r = std::min<int64_t>(x + kHalf, bounds.r), b = std::min<int64_t>(y + kHalf, bounds.b);
  if (l >= r || t >= b) return false;
  uint32_t sample;
  if (!sampler.SampleArea64(reinterpret_cast<uint8_t*>(&sample), l, t, r, b)) return false;
  result = sample;
  return true;
}

// ---- others ----------------------------------------------------------------------------------------

void AverageColor(uint32_t& colour, const TMTC& source, const TRectLTRB& rect) {
  colour = 0;
  TRectLTRB r = rect;
  // A mosaic cell may reach past a narrow layer: only the raster's part
  // counts.
  if (!source.IsValid() || !ClipLTRBToSize(r, source)) return;
  float totalB = 0, totalG = 0, totalR = 0;
  uint64_t totalA = 0;
  for (int32_t y = r.t; y < r.b; ++y) {
    const uint32_t* row = PixelAddress32(source, 0, y);
    uint64_t sb = 0, sg = 0, sr = 0, sa = 0;
    for (int32_t x = r.l; x < r.r; ++x) {
      const uint32_t p = row[x], a = ChannelA(p);
      sb += uint64_t{ChannelB(p)} * a;
      sg += uint64_t{ChannelG(p)} * a;
      sr += uint64_t{ChannelR(p)} * a;
      sa += a;
    }
    if (sa == 0) continue;
    totalB = static_cast<float>(totalB + static_cast<long double>(sb) / sa);
    totalG = static_cast<float>(totalG + static_cast<long double>(sg) / sa);
    totalR = static_cast<float>(totalR + static_cast<long double>(sr) / sa);
    totalA += sa;
  }
  if (totalA == 0) return;
  const int32_t rows = r.b - r.t;
  auto channel = [&](float total) {
    return static_cast<uint32_t>(ClampInt(SaturateToInt32(static_cast<long double>(total) / rows), 0, 255));
  };
  const uint64_t area = static_cast<uint64_t>(r.r - r.l) * static_cast<uint64_t>(rows);
  colour = MakeBGRA(channel(totalB), channel(totalG), channel(totalR), static_cast<uint32_t>(totalA / area));
}

bool ClearArea(SFltContext& c, const void*, int32_t size) {
  if (size != 0 || !CheckFltContext(c)) return false;
  return WalkCovered(c, [](uint32_t* p, int32_t, int32_t, int32_t cov) { BlendPixelLerpAlpha(p, 0, cov); });
}

bool CopySourceArea(SFltContext& c, const void*, int32_t size) {
  if (size != 0 || !CheckFltContext(c)) return false;
  const TMTC& source = *c.Source;
  return WalkCovered(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t cov) {
    BlendPixelLerpAlpha(p, source.GetPixel(x, y), cov);
  });
}

void RandomOffsetsColor(TSharedRandom& random, uint32_t values[3], uint32_t n) {
  for (int i = 0; i < 3; ++i) values[i] = random.NextRandomBelow(n);
}

void RandomOffsetsGray(TSharedRandom& random, uint32_t values[3], uint32_t n) {
  values[0] = values[1] = values[2] = random.NextRandomBelow(n);
}

}  // namespace kp
