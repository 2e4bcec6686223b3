// The scaling engine over a filter context, for the rotate and scale
// filters: the source is the work image as the mask lets it through
// (outside the mask and beyond the block it reads as the layer's neutral
// colour), the destination the layer's pixel block.
#pragma once

#include <cstdint>

#include "filters/context.h"
#include "raster/scaleimage.h"

namespace kp {

class CScaleImageFilter : public CScaleImage {
 public:
  // Source and destination sizes are the block's width and height + 1;
  // both rectangles empty, both steps 1.0.
  explicit CScaleImageFilter(const SFltContext& context);

  // The work image's pixel (x, y) blended over the background by its
  // coverage: outside the mask the source reads as the background.
  uint32_t SampleMasked(int32_t x, int32_t y) const;
  // SampleMasked inside the block, the background outside it.
  uint32_t SampleMaskedClamped(int32_t x, int32_t y) const;
  // The box average of the 16.16 area (cut to the source), through
  // SourcePixel; false, out unchanged, when nothing of it is left.
  bool SampleArea(uint32_t& out, int64_t left, int64_t bottom, int64_t right, int64_t top);
  bool SampleRect(uint32_t& out, const TRectLTRB& rect) { return SampleArea(out, rect.l, rect.b, rect.r, rect.t); }
  // The box from the point − 0.5 to the point + 0.5 (one unit more on the
  // far sides).
  bool SamplePoint(uint32_t& out, int64_t x, int64_t y) {
    return SampleArea(out, x - 0x8000, y + 0x8000 + 1, x + 0x8000 + 1, y - 0x8000);
  }
  // The write of a result: BlendPixel when the layer keeps its alpha, else
  // BlendPixelLerpAlpha.
  void Blend(uint32_t* pixel, uint32_t colour, int32_t coverage) const { blend_(pixel, colour, coverage); }

  uint32_t Background() const { return background_; }
  const SFltContext& Context() const { return context_; }

  const uint8_t* SourcePixel(int32_t x, int32_t y) const override;
  // The layer's pixel; positions beyond the block (the sizes reach one
  // past it) write into a scratch pixel.
  uint8_t* DestPixel(int32_t x, int32_t y) const override;

 private:
  SFltContext context_;
  mutable uint32_t sample_ = 0;
  mutable uint32_t scratch_ = 0;
  uint32_t background_ = 0;
  void (*blend_)(uint32_t*, uint32_t, int32_t) = nullptr;
};

}  // namespace kp
