// The seed fills: the connected region around a seed point whose colours lie
// within a tolerance of the colour under the seed, written as an 8-bit
// coverage channel. The bucket fill and the magic wand run them on the
// pixels of a layer (CBlockVMTC) or on a flat picture (TMTC, the composite
// of the visible layers), optionally stopped where the current mask is
// empty.
//
// One scan-line walk (CSeedFillCore) serves seven kinds that differ in where
// they read pixels, how they measure a colour distance and what blocks the
// region:
//
//   CSeedFill / CSeedFillTC                    plain squared colour distance
//   CSeedFillWithAlpha / CSeedFillTCWithAlpha  alpha-aware distance
//   CSeedFillWithMask / CSeedFillTCWithMask    alpha-aware, blocked where the
//                                              mask is 0
//
// The TC kinds are the layer kinds' twins over a flat picture. The region
// lands in the channel as graded values 1..255 (255 at the seed's colour,
// down to 1 at the tolerance); the channel doubles as the visited map. A
// finished fill turns them into a hard (0 / 255) or soft-rimmed region.
//
// Seeds wait in a first-in first-out queue of fixed capacity, a ring: each
// take is O(1) and the order (hence which seeds are pending, and at which
// push a full queue sets Overflow) is that of a queue that moves its
// elements forward on every take.
//
// A fill object is made for one fill: set AntiAlias, call Fill once, read
// Overflow. The rasters belong to the caller and outlive it.
#pragma once

#include <cstdint>

#include "raster/blockvch.h"
#include "raster/blockvmtc.h"
#include "raster/color.h"
#include "raster/dib.h"
#include "raster/geometry.h"
#include "raster/memory.h"
#include "raster/pixelops.h"

namespace kp {

// The span stack the document's seed fills run with.
inline constexpr int32_t kSeedFillSpans = 8192;

// The squared colour distance a tolerance t allows: 2 × t × t, taken in 64
// bits (a tolerance from the settings file may be large) and held to the
// 32-bit range the engines compare with; a negative tolerance counts as 0.
constexpr uint32_t ToleranceToDistance(int32_t tolerance) {
  if (tolerance <= 0) return 0;
  const uint64_t t = static_cast<uint64_t>(tolerance);
  const uint64_t d = 2 * t * t;
  return d > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(d);
}

class CSeedFillCore {
 public:
  // The tolerance after construction.
  static constexpr uint32_t kDefaultTolerance = 10;
  // The distance of a fully transparent pixel from a coloured seed: above
  // every colour distance (at most 3 × 255²) and every tolerance the
  // document passes.
  static constexpr uint32_t kTransparentDistance = 0x30000;

  // capacity: the most seeds that may wait at once (the document passes
  // 8192). bounds: the rectangle the region may not leave (right and
  // bottom exclusive), in the channel's coordinates.
  CSeedFillCore(int32_t capacity, const TRectLTRB& bounds);
  virtual ~CSeedFillCore() = default;
  CSeedFillCore(const CSeedFillCore&) = delete;
  CSeedFillCore& operator=(const CSeedFillCore&) = delete;

  // Fills the region around the seed into the channel, which the caller has
  // cleared. A tolerance above 0 replaces Tolerance; 0 or less keeps it.
  // Bounds is first cut to the channel and the source raster. False when
  // the queue could not be had, the seed lies outside Bounds or (finished)
  // the channel holds nothing. When a push finds the queue full, Overflow
  // is set, the walk stops and the result is true without finishing: the
  // channel keeps the graded values 1..255 of the runs filled so far.
  bool Fill(TPoint seed, int32_t tolerance);

  bool QueueAllocated() const { return ring_ != nullptr; }
  int32_t Capacity() const { return capacity_; }
  // Seeds waiting now.
  int32_t Pending() const { return count_; }

  TRectLTRB Bounds;
  // The largest distance that still belongs to the region (compared
  // unsigned).
  uint32_t Tolerance = kDefaultTolerance;
  // Finish with a soft rim (MarkEdgeRings) instead of a hard region.
  bool AntiAlias = false;
  // A push found the queue full; the region is incomplete.
  bool Overflow = false;

 protected:
  // The queue. Empties it and clears Overflow; false when it was not
  // allocated.
  virtual bool ResetQueue();
  // Appends the seed; a full queue refuses it and sets Overflow.
  virtual bool PushSeed(const TPoint& seed);
  // Takes the oldest seed; false when the queue is empty.
  virtual bool TakeSeed(TPoint& seed);

  // Bounds := Bounds ∩ the channel ∩ the source raster.
  virtual void ClipBounds() = 0;
  // Reads what the distance compares with from the pixel at the seed.
  virtual bool SetSeed(const TPoint& seed) = 0;
  // Runs the walk until the queue is empty or Overflow (Walk with the
  // kind's own pixel tests).
  virtual void DrainQueue() = 0;
  // Hard or soft region; whether the channel holds anything.
  virtual bool Finish() = 0;

  // The scan-line walk over a kind that provides ChannelRow(y),
  // SourceRow(y) (a reader with Pixel(x)), Measure() (the distance of a
  // colour) and
  // Blocked(x, y). Defined in paint/seedfill.cpp for the kinds there.
  template <class Kind>
  void Walk(const Kind& kind);

  // Takes the seed's run, extended in both directions, into the channel as
  // max(1, (Tolerance − d) × 255 div Tolerance), each pixel's distance
  // measured once; the seed moves to the run's left end. 0 when the seed
  // cannot join.
  template <class Kind>
  int32_t TakeSpan(const Kind& kind, TPoint& seed, int32_t& right);
  // Pushes the leftmost pixel of each fillable run of row y under
  // left..right; false (nothing pushed) when (left, y) is outside Bounds.
  template <class Kind>
  bool PushRow(const Kind& kind, int32_t y, int32_t left, int32_t right);

  bool FinishChannel(TChannel& channel) const;

 private:
  // What the neighbour-row scans learnt, for the span walk that takes the
  // pushed seed: per pixel of Bounds' width, in four rows picked by y mod 4,
  // the row it holds (memoRows_) and the pixel's channel value if it joins
  // or 0 if it cannot (memoValues_). A colour's distance never changes, so
  // an entry stays right; the visited test is always made afresh. Without
  // the memory (not allocated) every pixel is measured.
  static constexpr int32_t kMemoRows = 4;
  int32_t* MemoRow(int32_t y) const { return memoRows_.get() + static_cast<ptrdiff_t>(y & (kMemoRows - 1)) * memoWidth_ - Bounds.l; }
  uint8_t* MemoValue(int32_t y) const { return memoValues_.get() + static_cast<ptrdiff_t>(y & (kMemoRows - 1)) * memoWidth_ - Bounds.l; }
  GuardedPtr<int32_t> memoRows_;
  GuardedPtr<uint8_t> memoValues_;
  int32_t memoWidth_ = 0;

  GuardedPtr<TPoint> ring_;
  int32_t capacity_ = 0;
  int32_t head_ = 0;   // the oldest seed
  int32_t count_ = 0;  // seeds held
};

// ---- where the kinds read pixels ----

// A layer's tiles: a uniform tile gives its value, a point outside the tile
// table 0. The walk reads along rows, so the last tile is kept at hand.
class TSeedLayerSource {
 public:
  using Raster = CBlockVMTC;
  explicit TSeedLayerSource(const Raster& raster) : raster_(&raster) {}
  uint32_t Pixel(int32_t x, int32_t y) const {
    const int32_t column = static_cast<int32_t>(static_cast<uint32_t>(x) >> kLayerTileShift);
    const int32_t row = static_cast<int32_t>(static_cast<uint32_t>(y) >> kLayerTileShift);
    if (column != column_ || row != row_) {
      tile_ = raster_->GetTile(column, row);
      column_ = column;
      row_ = row;
    }
    if (!tile_) return 0;
    if (!tile_->Allocated()) return tile_->Uniform;
    return *PixelAddress32(CBlockVMTC::AddrOf(*tile_), x & (kLayerTileSize - 1), y & (kLayerTileSize - 1));
  }
  TRasterSize Size() const { return raster_->SizeRef(); }

  // The pixels of row y, read along the row (the tile at hand is kept).
  class TRow {
   public:
    TRow(const TSeedLayerSource& source, int32_t y) : source_(&source), y_(y) {}
    uint32_t Pixel(int32_t x) const { return source_->Pixel(x, y_); }

   private:
    const TSeedLayerSource* source_;
    int32_t y_;
  };
  TRow Row(int32_t y) const { return TRow(*this, y); }

 private:
  const Raster* raster_;
  mutable int32_t column_ = -1, row_ = -1;
  mutable const TBlockTile* tile_ = nullptr;
};
// A flat picture, read without a bounds test (Bounds keeps every read
// inside it).
class TSeedFlatSource {
 public:
  using Raster = TMTC;
  explicit TSeedFlatSource(const Raster& raster) : raster_(&raster) {}
  uint32_t Pixel(int32_t x, int32_t y) const { return raster_->GetPixel(x, y); }
  TRasterSize Size() const { return raster_->SizeRef(); }

  // The pixels of row y (the row looked up once).
  class TRow {
   public:
    explicit TRow(const uint32_t* pixels) : pixels_(pixels) {}
    uint32_t Pixel(int32_t x) const { return pixels_[x]; }
    // The address of pixel x: the row lies in one piece.
    const uint32_t* Address(int32_t x) const { return pixels_ + x; }

   private:
    const uint32_t* pixels_;
  };
  TRow Row(int32_t y) const { return TRow(PixelAddress32(*raster_, 0, y)); }

 private:
  const Raster* raster_;
};

// ---- the kinds ----

// Plain: the squared colour distance (ΔB² + ΔG² + ΔR²) to the seed's colour;
// alpha is ignored.
template <class Source>
class TSeedFillPlain : public CSeedFillCore {
 public:
  using Raster = typename Source::Raster;

  TSeedFillPlain(int32_t capacity, const Raster& source, TChannel& channel, const TRectLTRB& bounds)
      : CSeedFillCore(capacity, bounds), source_(source), channel_(&channel) {}

  bool IsVisited(int32_t x, int32_t y) const { return *PixelAddress8(*channel_, x, y) != 0; }
  uint32_t Distance(int32_t x, int32_t y) const { return DistanceOf(source_.Pixel(x, y)); }
  TChannel& Channel() const { return *channel_; }

  // What the walk reads row by row: the channel's row (the visited map),
  // the source's row, the distance of a colour and what blocks a pixel
  // besides the channel (nothing here).
  uint8_t* ChannelRow(int32_t y) const { return PixelAddress8(*channel_, 0, y); }
  typename Source::TRow SourceRow(int32_t y) const { return source_.Row(y); }
  uint32_t DistanceOf(uint32_t c) const { return Measure()(c); }
  // The distance as a value the walk keeps in registers over a row.
  struct TMeasure {
    uint32_t seed;
    uint32_t operator()(uint32_t c) const { return static_cast<uint32_t>(ColorDistanceSq(&seed, &c)); }
    // Whether every pixel measures as the squared colour distance to seed
    // (else only opaque ones do, and only when OpaqueByColour).
    static constexpr bool kAlwaysByColour = true;
    bool OpaqueByColour() const { return true; }
  };
  TMeasure Measure() const { return {SeedColor}; }
  static constexpr bool kBlocks = false;
  bool Blocked(int32_t, int32_t) const { return false; }

  // 0xAARRGGBB.
  uint32_t SeedColor = 0;

 protected:
  void ClipBounds() override;
  bool SetSeed(const TPoint& seed) override;
  void DrainQueue() override;
  bool Finish() override;

  Source source_;
  TChannel* channel_;
};

// Alpha-aware: a coloured seed is composited over white (over black when
// its grey is above 128) and so are the half-transparent pixels it is
// compared with; a fully transparent pixel lies kTransparentDistance away.
// A transparent seed compares alpha only: 2·a².
template <class Source>
class TSeedFillAlpha : public TSeedFillPlain<Source> {
 public:
  using Base = TSeedFillPlain<Source>;
  using typename Base::Raster;
  using Base::Base;

  uint32_t Distance(int32_t x, int32_t y) const { return DistanceOf(this->source_.Pixel(x, y)); }
  uint32_t DistanceOf(uint32_t c) const { return Measure()(c); }

  struct TMeasure {
    uint32_t seed, back;
    bool transparentSeed;
    static constexpr bool kAlwaysByColour = false;
    bool OpaqueByColour() const { return !transparentSeed; }
    uint32_t operator()(uint32_t c) const {
      const uint32_t a = c >> 24;
      if (transparentSeed) return 2 * a * a;
      if (a == 0) return CSeedFillCore::kTransparentDistance;
      if (a == 255) return static_cast<uint32_t>(ColorDistanceSq(&seed, &c));
      uint32_t over = back;
      BlendPixel(&over, c, static_cast<int32_t>(a));
      return static_cast<uint32_t>(ColorDistanceSq(&seed, &over));
    }
  };
  TMeasure Measure() const { return {this->SeedColor, BackColor, TransparentSeed}; }

  // What half-transparent pixels are judged over.
  uint32_t BackColor = 0x00FFFFFF;
  bool TransparentSeed = false;

 protected:
  bool SetSeed(const TPoint& seed) override;
  void DrainQueue() override;
};

// Alpha-aware and blocked where the mask is 0: a channel point (x, y) reads
// the mask at (x, y) + MaskOffset (0 outside the mask).
template <class Source>
class TSeedFillMasked : public TSeedFillAlpha<Source> {
 public:
  using Base = TSeedFillAlpha<Source>;
  using typename Base::Raster;

  TSeedFillMasked(int32_t capacity, const Raster& source, TChannel& channel, const TRectLTRB& bounds,
                  TPoint maskOffset, const CBlockVCH& mask)
      : Base(capacity, source, channel, bounds), MaskOffset(maskOffset), mask_(&mask) {}

  bool IsVisited(int32_t x, int32_t y) const { return Base::IsVisited(x, y) || Blocked(x, y); }
  static constexpr bool kBlocks = true;
  bool Blocked(int32_t x, int32_t y) const {
    return mask_->GetPixelSafe(AddWrap(x, MaskOffset.x), AddWrap(y, MaskOffset.y)) == 0;
  }

  TPoint MaskOffset;

 protected:
  void DrainQueue() override;

  const CBlockVCH* mask_;
};

using CSeedFill = TSeedFillPlain<TSeedLayerSource>;
using CSeedFillWithAlpha = TSeedFillAlpha<TSeedLayerSource>;
using CSeedFillWithMask = TSeedFillMasked<TSeedLayerSource>;
using CSeedFillTC = TSeedFillPlain<TSeedFlatSource>;
using CSeedFillTCWithAlpha = TSeedFillAlpha<TSeedFlatSource>;
using CSeedFillTCWithMask = TSeedFillMasked<TSeedFlatSource>;

extern template class TSeedFillPlain<TSeedLayerSource>;
extern template class TSeedFillAlpha<TSeedLayerSource>;
extern template class TSeedFillMasked<TSeedLayerSource>;
extern template class TSeedFillPlain<TSeedFlatSource>;
extern template class TSeedFillAlpha<TSeedFlatSource>;
extern template class TSeedFillMasked<TSeedFlatSource>;

}  // namespace kp
