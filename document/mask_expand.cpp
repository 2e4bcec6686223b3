#include "document/mask_expand.h"

#include <algorithm>
#include <cstring>

#include "document/mask.h"
#include "raster/blockimage.h"
#include "raster/dib.h"
#include "raster/memory.h"
#include "raster/out_of_memory.h"

namespace kp {

std::vector<int32_t> OctagonHalfHeights(int32_t n) {
  std::vector<int32_t> heights;
  if (n <= 0) return heights;
  const int32_t b = (n + 1) / 2;
  heights.resize(static_cast<size_t>(2 * n + 1));
  for (int32_t j = -n; j <= n; ++j) {
    const int32_t d = j < 0 ? -j : j;
    heights[static_cast<size_t>(j + n)] = d <= b ? n : n + b - d;
  }
  return heights;
}

namespace {

// Maximum for expanding, minimum for shrinking: the value that always wins
// (the shortcut), the comparison, and whether a run of values is all that
// value.
struct TPickMax {
  static constexpr uint8_t kWinner = 255;
  static uint8_t Pick(uint8_t a, uint8_t b) { return a > b ? a : b; }
  static bool Settled(const uint8_t* v, int64_t count) {
    uint8_t all = 255;
    for (int64_t k = 0; k < count; ++k) all &= v[k];
    return all == 255;
  }
};
struct TPickMin {
  static constexpr uint8_t kWinner = 0;
  static uint8_t Pick(uint8_t a, uint8_t b) { return a < b ? a : b; }
  static bool Settled(const uint8_t* v, int64_t count) {
    uint8_t any = 0;
    for (int64_t k = 0; k < count; ++k) any |= v[k];
    return any == 0;
  }
};

// Pixels per chunk of the pass across a row.
constexpr int64_t kChunk = 64;

// The octagon filter of the whole work channel into result at dest (which
// holds the work channel's size). Every row and column outside the work
// channel counts as 0. False when the ring or the histories cannot be had.
template <class P>
bool OctagonFilter(const TChannel& work, TChannel& result, TPoint dest, int32_t n) {
  const int64_t w = work.Width, h = work.Height;
  const int64_t stride = w + 2 * int64_t{n};
  const std::vector<int32_t> heights = OctagonHalfHeights(n);
  const int32_t* hh = heights.data() + n;  // hh[j] for j = −n..n

  // The ring: slot k holds row r + k while row r is written.
  GuardedPtr<uint8_t> ringBlock = GuardedAllocArray<uint8_t>(uint64_t(n + 1) * uint64_t(w), true);
  // History k of column i at histories[k][i] (i from −n to w + n − 1); the
  // columns outside the work channel are never written and stay 0.
  GuardedPtr<uint8_t> historyBlock =
      GuardedAllocArray<uint8_t>(uint64_t(n + 1) * uint64_t(stride), true);
  std::vector<uint8_t*> slots, histories;
  if (!TryAllocate([&] {
        slots.resize(static_cast<size_t>(n + 1));
        histories.resize(static_cast<size_t>(n + 1));
      }))
    return false;
  if (!ringBlock || !historyBlock) return false;
  for (int32_t k = 0; k <= n; ++k) {
    slots[size_t(k)] = ringBlock.get() + int64_t{k} * w;
    histories[size_t(k)] = historyBlock.get() + int64_t{k} * stride + n;
  }
  auto loadRow = [&](uint8_t* slot, int64_t row) {
    if (row < h)
      std::memcpy(slot, PixelAddress8(work, 0, static_cast<int32_t>(row)), size_t(w));
    else
      std::memset(slot, 0, size_t(w));
  };
  // Before row 0: slots 1..n hold rows 0..n − 1, slot 0 the zero row above.
  for (int32_t k = 1; k <= n; ++k) loadRow(slots[size_t(k)], k - 1);

  for (int64_t r = 0; r < h; ++r) {
    std::rotate(slots.begin(), slots.begin() + 1, slots.end());
    loadRow(slots[size_t(n)], r + n);
    // History k over rows r − k..r + k: the previous row's k − 1 (rows
    // r − k..r + k − 2) and the two rows that came into reach.
    for (int32_t k = n; k >= 1; --k) {
      uint8_t* __restrict out = histories[size_t(k)];
      const uint8_t* __restrict prev = histories[size_t(k - 1)];
      const uint8_t* __restrict upper = slots[size_t(k - 1)];
      const uint8_t* __restrict lower = slots[size_t(k)];
      for (int64_t i = 0; i < w; ++i) out[i] = P::Pick(prev[i], P::Pick(upper[i], lower[i]));
    }
    std::memcpy(histories[0], slots[0], size_t(w));

    // Across the row, a chunk of pixels at a time: each pixel takes the
    // best of the 2n + 1 columns' histories at their reach, pass by pass
    // over the chunk (flat loops the compiler turns into vector code). The
    // centre column reaches furthest; where it already holds the value that
    // cannot be beaten (255 growing, 0 shrinking) all over the chunk, that is
    // the answer and the passes are skipped.
    uint8_t* const out = PixelAddress8(result, dest.x, dest.y + static_cast<int32_t>(r));
    const uint8_t* const centre = histories[size_t(hh[0])];
    for (int64_t i0 = 0; i0 < w; i0 += kChunk) {
      const int64_t count = std::min<int64_t>(kChunk, w - i0);
      uint8_t* __restrict o = out + i0;
      const uint8_t* __restrict c = centre + i0;
      if (P::Settled(c, count)) {
        std::memset(o, P::kWinner, size_t(count));
        continue;
      }
      std::memcpy(o, c, size_t(count));
      for (int32_t j = -n; j <= n; ++j) {
        if (j == 0) continue;
        const uint8_t* __restrict s = histories[size_t(hh[j])] + i0 + j;
        for (int64_t k = 0; k < count; ++k) o[k] = P::Pick(o[k], s[k]);
      }
    }
  }
  return true;
}

// The work channel: rect (x, y, w, h) of the mask's channel, the parts
// outside the channel 0.
bool ReadWork(const CMaskData& mask, TChannel& work, int64_t x, int64_t y, int64_t w, int64_t h) {
  if (w <= 0 || h <= 0 || w > kMaxTiledImageSide || h > kMaxTiledImageSide) return false;
  if (!work.Resize(static_cast<int32_t>(w), static_cast<int32_t>(h))) return false;
  work.Fill(0);
  const CBlockVCH& channel = *mask.Channel;
  const int64_t l = std::max<int64_t>(x, 0), t = std::max<int64_t>(y, 0);
  const int64_t r = std::min<int64_t>(x + w, channel.Width()),
                b = std::min<int64_t>(y + h, channel.Height());
  if (r <= l || b <= t) return true;
  const TRectXYWH rect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r - l),
                       static_cast<int32_t>(b - t)};
  return channel.CopyToChannel(work, {static_cast<int32_t>(l - x), static_cast<int32_t>(t - y)},
                               false, rect);
}

bool ContentRect(const CMaskData& mask, int32_t n, TRectLTRB& bounds) {
  return n > 0 && mask.HasMask() && mask.Channel->GetContentBounds(bounds) && bounds.r > bounds.l &&
         bounds.b > bounds.t;
}

}  // namespace

bool ExpandMaskChannel(TChannel& result, const CMaskData& mask, int32_t n, TPoint& offset) {
  TRectLTRB bounds;
  if (!ContentRect(mask, n, bounds)) return false;
  // The content with a margin of n on every side, in 64 bits: n comes from
  // a recorded value.
  const int64_t x = int64_t{bounds.l} - n, y = int64_t{bounds.t} - n;
  const int64_t w = int64_t{bounds.r} - bounds.l + 2 * int64_t{n};
  const int64_t h = int64_t{bounds.b} - bounds.t + 2 * int64_t{n};
  const int64_t resultW = std::max<int64_t>(mask.Channel->Width(), w);
  const int64_t resultH = std::max<int64_t>(mask.Channel->Height(), h);
  if (resultW > kMaxTiledImageSide || resultH > kMaxTiledImageSide) return false;
  TChannel work;
  if (!ReadWork(mask, work, x, y, w, h)) return false;
  // The channel grows only where the margin does not fit; the rest of it
  // stays where it was on the canvas.
  int64_t dx = x, dy = y;
  if (x < 0) dx = 0;
  if (x + w > resultW) dx = resultW - w;
  if (y < 0) dy = 0;
  if (y + h > resultH) dy = resultH - h;
  if (!result.Resize(static_cast<int32_t>(resultW), static_cast<int32_t>(resultH))) return false;
  result.Fill(0);
  if (!OctagonFilter<TPickMax>(work, result, {static_cast<int32_t>(dx), static_cast<int32_t>(dy)},
                               n))
    return false;
  offset = {static_cast<int32_t>(mask.OffsetX - x + dx), static_cast<int32_t>(mask.OffsetY - y + dy)};
  return true;
}

bool ShrinkMaskChannel(TChannel& result, const CMaskData& mask, int32_t n, TPoint& offset) {
  TRectLTRB bounds;
  if (!ContentRect(mask, n, bounds)) return false;
  // Outside the content everything is 0, so the work is the content alone.
  TChannel work;
  if (!ReadWork(mask, work, bounds.l, bounds.t, int64_t{bounds.r} - bounds.l,
                int64_t{bounds.b} - bounds.t))
    return false;
  if (!result.Resize(mask.Channel->Width(), mask.Channel->Height())) return false;
  result.Fill(0);
  if (!OctagonFilter<TPickMin>(work, result, {bounds.l, bounds.t}, n)) return false;
  offset = {mask.OffsetX, mask.OffsetY};
  return true;
}

}  // namespace kp
