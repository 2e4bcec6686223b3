/*
 * Works out which part of a layer's block a filter may change and provides the pixel arithmetic
 * for filters: index wrapping, bilinear sampling and 3 × 3 kernels. Both samplers run through one
 * template, which picks four neighbours and their weights and leaves the bounds test and the pixel
 * read to a callback. The functions keep no state between calls. Channel sums are added to by
 * reference, so whoever calls an accumulator directly must zero them first.
 */
#include "filters/filter_helpers.h"

#include "document/layer.h"
#include "document/mask.h"

namespace kp {

bool GetAffectedRect(const CLayerData& layer, const CMaskData* mask, TRectLTRB& rect) {
  if (!layer.Pixels || !layer.Pixels->IsValid()) return false;
  const TRectLTRB local{0, 0, layer.Pixels->Width(), layer.Pixels->Height()};
  // The mask is dereferenced only after this test has accepted it; rect is written only on the
  // paths that return true.
  if (!CMaskData::HasMask(mask)) {
    rect = local;
    return true;
  }
  // With WindowX 30 and OffsetX 10, mask column 5 becomes block column 5 + 30 − 10 = 25.
  TRectLTRB content;
  if (!mask->Channel->GetContentBounds(content)) return false;
  // Mask channel coordinates to block coordinates: both hold the canvas
  // origin at their own window position.
  OffsetLTRB(content, layer.WindowX - mask->OffsetX, layer.WindowY - mask->OffsetY);
  if (!IntersectLTRB(content, local)) return false;
  rect = content;
  return true;
}

bool GetAffectedCanvasRect(const CLayerData& layer, const CMaskData* mask, TRectLTRB& rect) {
  if (!GetAffectedRect(layer, mask, rect)) return false;
  // Undoes the window offset: with WindowX 30, block column 25 is canvas column −5.
  OffsetLTRB(rect, -layer.WindowX, -layer.WindowY);
  return true;
}

int32_t WrapIndex(int32_t a, int32_t n) {
  if (n <= 0) return 0;
  if (a >= 0) return a % n;
  // Widened to 64 bits because negating the smallest int32_t would overflow. For a = −7, n = 5, c
  // is 2 and the result 3; for a = −10, c is 0 and must give 0, not n.
  const int64_t c = -int64_t{a} % n;
  return c == 0 ? 0 : static_cast<int32_t>(n - c);
}

namespace {

inline void AddWeighted(uint32_t pixel, uint32_t weight, uint32_t& b, uint32_t& g, uint32_t& r,
                        uint32_t& a) {
  b += weight * ChannelB(pixel);
  g += weight * ChannelG(pixel);
  r += weight * ChannelR(pixel);
  a += weight * ChannelA(pixel);
}

// The shared walk of both bilinear samplers; accumulate(x, y, weight, sums)
// tells whether the pixel lay inside.
template <class Accumulate>
uint32_t Bilinear(int32_t width, int32_t height, int32_t x, int32_t y, bool wrap, Accumulate accumulate) {
  const int32_t ix = x / 65536, iy = y / 65536;  // toward zero
  const uint32_t fx = (static_cast<uint32_t>(x) >> 8) & 255u, fy = (static_cast<uint32_t>(y) >> 8) & 255u;
  int32_t x0 = ix, x1 = ix + 1, y0 = iy, y1 = iy + 1;
  if (wrap) {
    if (width <= 0 || height <= 0) return 0;
    // The remainder takes the sign of ix, so a negative one is moved up by one width.
    x0 = ix % width;
    if (x0 < 0) x0 += width;
    x1 = x0 + 1 == width ? 0 : x0 + 1;
    y0 = iy % height;
    if (y0 < 0) y0 += height;
    y1 = y0 + 1 == height ? 0 : y0 + 1;
  }
  uint32_t b = 0, g = 0, r = 0, a = 0, v = 0;
  // The four weights add up to 255 × 255 = 65025, so a channel sum reaches at most 16581375 and
  // fits 32 bits. At x = 98304 (1.5) fx is 128, and with fy = 0 the columns weigh 32385 and 32640.
  const uint32_t w00 = (255 - fx) * (255 - fy), w10 = fx * (255 - fy), w01 = (255 - fx) * fy, w11 = fx * fy;
  if (accumulate(x0, y0, w00, b, g, r, a)) v += w00;
  if (accumulate(x1, y0, w10, b, g, r, a)) v += w10;
  if (accumulate(x0, y1, w01, b, g, r, a)) v += w01;
  if (accumulate(x1, y1, w11, b, g, r, a)) v += w11;
  // Also reached when the only neighbours inside have weight 0; the division below needs v above
  // 0.
  if (v == 0) return 0;
  return MakeBGRA(b / v, g / v, r / v, a / v);
}

}  // namespace

bool AccumulateBlockPixel(const CBlockVMTC& image, int32_t x, int32_t y, uint32_t weight, uint32_t& b,
                          uint32_t& g, uint32_t& r, uint32_t& a) {
  if (!InBlockBounds(image, x, y)) return false;
  AddWeighted(image.GetPixelClamped(x, y), weight, b, g, r, a);
  return true;
}

bool AccumulateRasterPixel(const TMTC& raster, int32_t x, int32_t y, uint32_t weight, uint32_t& b,
                           uint32_t& g, uint32_t& r, uint32_t& a) {
  if (!raster.IsValid() || !InRasterBounds(raster, x, y)) return false;
  AddWeighted(raster.GetPixel(x, y), weight, b, g, r, a);
  return true;
}

uint32_t SampleBlockBilinear(const CBlockVMTC& image, int32_t x, int32_t y, bool wrap) {
  return Bilinear(image.Width(), image.Height(), x, y, wrap,
                  [&](int32_t px, int32_t py, uint32_t w, uint32_t& b, uint32_t& g, uint32_t& r, uint32_t& a) {
                    return AccumulateBlockPixel(image, px, py, w, b, g, r, a);
                  });
}

uint32_t SampleRasterBilinear(const TMTC& raster, int32_t x, int32_t y, bool wrap) {
  return Bilinear(raster.Width, raster.Height, x, y, wrap,
                  [&](int32_t px, int32_t py, uint32_t w, uint32_t& b, uint32_t& g, uint32_t& r, uint32_t& a) {
                    return AccumulateRasterPixel(raster, px, py, w, b, g, r, a);
                  });
}

bool SampleBlockBilinearInto(const CBlockVMTC& source, CBlockVMTC& destination, int32_t dx, int32_t dy,
                             int32_t x, int32_t y) {
  if (!InBlockBounds(destination, dx, dy)) return false;
  return destination.SetPixel(dx, dy, SampleBlockBilinear(source, x, y, true));
}

void ClearKernel3x3(TKernel3x3& kernel) { kernel.fill(0.0); }

void NormalizeKernel3x3(TKernel3x3& out, const TKernel3x3& in) {
  double sum = 0;
  for (double v : in) sum += v;
  if (sum == 0) sum = 1;
  // The sum is complete before the first write, so out and in may be the same kernel.
  for (size_t i = 0; i < in.size(); ++i) out[i] = in[i] / sum;
}

uint32_t ApplyKernel3x3(const TKernel3x3& kernel, const TNeighbourhood3x3& pixels) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    double sum = 0;
    for (size_t i = 0; i < kernel.size(); ++i) sum += kernel[i] * ((pixels[i] >> shift) & 255u);
    // NaN gives 0.
    const uint32_t v = sum >= 255.0 ? 255u : (sum > 0 ? static_cast<uint32_t>(sum) : 0u);
    out |= v << shift;
  }
  return out;
}

}  // namespace kp
