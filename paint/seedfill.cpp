#include "paint/seedfill.h"

#include "raster/channeldraw.h"
#include "raster/pixelops.h"

namespace kp {

// ---- the core: queue and walk ----

CSeedFillCore::CSeedFillCore(int32_t capacity, const TRectLTRB& bounds) : Bounds(bounds) {
  if (capacity > 0) {
    ring_ = GuardedAllocArray<TPoint>(static_cast<uint64_t>(capacity));
    if (ring_) capacity_ = capacity;
  }
}

bool CSeedFillCore::ResetQueue() {
  head_ = 0;
  count_ = 0;
  Overflow = false;
  return ring_ != nullptr;
}

bool CSeedFillCore::PushSeed(const TPoint& seed) {
  if (!ring_ || count_ >= capacity_) {
    Overflow = true;
    return false;
  }
  int32_t at = head_ + count_;
  if (at >= capacity_) at -= capacity_;
  ring_.get()[at] = seed;
  ++count_;
  return true;
}

bool CSeedFillCore::TakeSeed(TPoint& seed) {
  if (count_ <= 0) return false;
  seed = ring_.get()[head_];
  if (++head_ == capacity_) head_ = 0;
  --count_;
  return true;
}

bool CSeedFillCore::Fill(TPoint seed, int32_t tolerance) {
  if (tolerance > 0) Tolerance = static_cast<uint32_t>(tolerance);
  if (!ResetQueue()) return false;
  // The channel is also the visited map and the flat kinds read without a
  // bounds test: the walk never leaves the rasters, whatever the caller
  // passed.
  ClipBounds();
  if (!(seed.x >= Bounds.l && seed.x < Bounds.r && seed.y >= Bounds.t && seed.y < Bounds.b))
    return false;
  if (!SetSeed(seed)) return false;
  PushSeed(seed);
  DrainQueue();
  if (Overflow) return true;
  return Finish();
}

bool CSeedFillCore::FinishChannel(TChannel& channel) const {
  if (AntiAlias)
    MarkEdgeRings(channel, 255);
  else
    SetNonZeroPixels(channel, 255);
  TRectLTRB content;
  return channel.GetContentBounds(content);
}

template <class Kind>
bool CSeedFillCore::Fillable(const Kind& kind, int32_t x, int32_t y) const {
  return !kind.IsVisited(x, y) && kind.Distance(x, y) <= Tolerance;
}

template <class Kind>
void CSeedFillCore::FillSpan(const Kind& kind, int32_t x, int32_t y, int32_t count) {
  uint8_t* out = PixelAddress8(kind.Channel(), x, y);
  const uint32_t tolerance = Tolerance;
  // (tolerance − d) × 255 fits 32 bits below 2^24 (every tolerance the
  // document passes); above, it is taken in 64 bits rather than wrapped.
  const bool narrow = tolerance < (1u << 24);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t d = kind.Distance(x + i, y);
    // Never 0, so that the pixel counts as visited.
    uint32_t v;
    if (d == 0 || tolerance == 0)
      v = 255;  // the seed's own colour (the common case) needs no division
    else if (d > tolerance)
      v = 1;
    else if (narrow)
      v = (tolerance - d) * 255u / tolerance;
    else
      v = static_cast<uint32_t>(uint64_t{tolerance - d} * 255u / tolerance);
    out[i] = static_cast<uint8_t>(v < 1 ? 1 : v);
  }
}

template <class Kind>
int32_t CSeedFillCore::ScanSpan(const Kind& kind, TPoint& seed, int32_t& right) {
  if (!Fillable(kind, seed.x, seed.y)) return 0;
  int32_t left = seed.x;
  right = seed.x;
  while (right < Bounds.r - 1 && Fillable(kind, right + 1, seed.y)) ++right;
  while (left > Bounds.l && Fillable(kind, left - 1, seed.y)) --left;
  seed.x = left;
  return right - left + 1;
}

template <class Kind>
bool CSeedFillCore::PushRow(const Kind& kind, int32_t y, int32_t left, int32_t right) {
  if (!(y >= Bounds.t && y < Bounds.b && left >= Bounds.l && left < Bounds.r)) return false;
  bool pending = false;
  int32_t start = 0;
  for (int32_t x = left; x <= right; ++x) {
    if (Fillable(kind, x, y)) {
      if (!pending) {
        start = x;
        pending = true;
      }
    } else if (pending) {
      PushSeed({start, y});
      pending = false;
    }
  }
  if (pending) PushSeed({start, y});
  return true;
}

template <class Kind>
void CSeedFillCore::Walk(const Kind& kind) {
  TPoint seed;
  while (!Overflow && TakeSeed(seed)) {
    int32_t right = 0;
    const int32_t count = ScanSpan(kind, seed, right);
    if (count <= 0) continue;
    FillSpan(kind, seed.x, seed.y, count);
    PushRow(kind, seed.y - 1, seed.x, right);
    PushRow(kind, seed.y + 1, seed.x, right);
  }
}

// ---- the kinds ----

template <class Source>
void TSeedFillPlain<Source>::ClipBounds() {
  const TRasterSize size = source_.Size();
  if (!IntersectLTRB(Bounds, {0, 0, channel_->Width, channel_->Height}) ||
      !IntersectLTRB(Bounds, {0, 0, size.Width, size.Height}))
    Bounds = {};
}

template <class Source>
bool TSeedFillPlain<Source>::SetSeed(const TPoint& seed) {
  SeedColor = source_.Pixel(seed.x, seed.y);
  return true;
}

template <class Source>
void TSeedFillPlain<Source>::DrainQueue() {
  Walk(*this);
}

template <class Source>
bool TSeedFillPlain<Source>::Finish() {
  return FinishChannel(*channel_);
}

template <class Source>
bool TSeedFillAlpha<Source>::SetSeed(const TPoint& seed) {
  const uint32_t colour = this->source_.Pixel(seed.x, seed.y);
  const uint32_t alpha = colour >> 24;
  this->SeedColor = colour;
  TransparentSeed = alpha == 0;
  if (TransparentSeed) return true;
  // A light seed is judged over black, a dark one over white.
  if (GrayOfValue(colour) > 128) BackColor = 0;
  uint32_t over = BackColor;
  BlendPixel(&over, colour, static_cast<int32_t>(alpha));
  this->SeedColor = over;
  return true;
}

template <class Source>
void TSeedFillAlpha<Source>::DrainQueue() {
  this->Walk(*this);
}

template <class Source>
void TSeedFillMasked<Source>::DrainQueue() {
  this->Walk(*this);
}

template class TSeedFillPlain<TSeedLayerSource>;
template class TSeedFillAlpha<TSeedLayerSource>;
template class TSeedFillMasked<TSeedLayerSource>;
template class TSeedFillPlain<TSeedFlatSource>;
template class TSeedFillAlpha<TSeedFlatSource>;
template class TSeedFillMasked<TSeedFlatSource>;

}  // namespace kp
