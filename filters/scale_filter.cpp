/*
 * Feeds the scaling base class with masked source pixels and gives it the layer's pixels to write
 * to. Reads run from SourcePixel through SampleMaskedClamped to SampleMasked, which lays the work
 * image over the background by coverage. The constructor picks the background and the blend
 * function once from KeepAlpha, and reads and writes share both.
 */
#include "filters/scale_filter.h"

#include "raster/layerblend.h"
#include "raster/pixelops.h"

namespace kp {

namespace {
void KeepAlphaBlend(uint32_t* p, uint32_t c, int32_t a) { BlendPixel(p, c, a); }
void LerpAlphaBlend(uint32_t* p, uint32_t c, int32_t a) { BlendPixelLerpAlpha(p, c, a); }
}  // namespace

CScaleImageFilter::CScaleImageFilter(const SFltContext& context) : context_(context) {
  const int32_t w = context.Pixels ? context.Pixels->Width() : 0, h = context.Pixels ? context.Pixels->Height() : 0;
  SourceWidth = DestWidth = w + 1;
  SourceHeight = DestHeight = h + 1;
  SourceRect = DestRect = {};
  StepX = StepY = kFixedOne;
  // The background is opaque when the layer keeps its alpha and fully transparent otherwise.
  background_ = (BlendRowNeutralColor(context.BlendRow) & 0x00FFFFFFu) | (context.KeepAlpha ? 0xFF000000u : 0u);
  blend_ = context.KeepAlpha ? KeepAlphaBlend : LerpAlphaBlend;
}

uint32_t CScaleImageFilter::SampleMasked(int32_t x, int32_t y) const {
  uint32_t sample = background_;
  if (context_.Source && context_.Coverage && x >= 0 && y >= 0 && x < context_.Source->Width && y < context_.Source->Height) {
    const int32_t c = context_.CoverageAt(x, y);
    if (c > 0) blend_(&sample, context_.Source->GetPixel(x, y), c);
  }
  return sample;
}

uint32_t CScaleImageFilter::SampleMaskedClamped(int32_t x, int32_t y) const {
  if (!context_.Pixels || x < 0 || y < 0 || x >= context_.Pixels->Width() || y >= context_.Pixels->Height())
    return background_;
  return SampleMasked(x, y);
}

const uint8_t* CScaleImageFilter::SourcePixel(int32_t x, int32_t y) const {
  // The returned pointer aims at sample_, so the next call overwrites the value; use it before
  // reading another pixel, and do not share one object between threads.
  sample_ = SampleMaskedClamped(x, y);
  return reinterpret_cast<const uint8_t*>(&sample_);
}

uint8_t* CScaleImageFilter::DestPixel(int32_t x, int32_t y) const {
  uint32_t* p = nullptr;
  if (context_.Pixels && x >= 0 && y >= 0 && x < context_.Pixels->Width() && y < context_.Pixels->Height())
    p = context_.Pixels->PixelPtr(x, y);
  return reinterpret_cast<uint8_t*>(p ? p : &scratch_);
}

bool CScaleImageFilter::SampleArea(uint32_t& out, int64_t left, int64_t bottom, int64_t right, int64_t top) {
  uint32_t result = out;
  // Works on a copy, so a failed call leaves out untouched. Note that bottom comes before top in
  // this signature but after it in SampleArea64.
  if (!SampleArea64(reinterpret_cast<uint8_t*>(&result), left, top, right, bottom)) return false;
  out = result;
  return true;
}

}  // namespace kp
