// The geometric filters: mirror left-right, top-bottom, the 180° turn,
// rotation by any angle and scaling with mirroring, with the first-generation forms that old records replay with.
//
// All move the masked content about the centre of the affected rectangle
// and write by coverage: BlendPixel when the layer keeps its alpha, else
// BlendPixelLerpAlpha. Positions are 16.16 numbers in 64 bits (a layer may
// be 32,768 pixels wide), clamped before sampling.
#pragma once

#include <cstdint>
#include <memory>

#include "filters/context.h"
#include "filters/render_params.h"
#include "raster/dib.h"

namespace kp {

// Multiplies the alpha of every pixel of the copy inside the rectangle (the
// work rectangle when null; block coordinates, the copy's pixel (0, 0)
// lying at block position origin) by its coverage: alpha × coverage div
// 255. False when the context check fails or there is no copy.
bool MaskCopyAlpha(TMTC* copy, const SFltContext& context, const TRectLTRB* rect, TPoint origin = {0, 0});

bool Flt4FlipLR(SFltContext& context, const void* params, int32_t size);
bool Flt4FlipTB(SFltContext& context, const void* params, int32_t size);
bool Flt4Rot180(SFltContext& context, const void* params, int32_t size);
// SFltRotate, 8. Version 0 goes to Flt4RotateV0 and answers true.
bool Flt4Rotate(SFltContext& context, const void* params, int32_t size);
bool Flt4RotateV0(SFltContext& context, const SFltRotate& r);
// SFltScale, 16. Version 0 goes to Flt4ZoomV0 and answers true.
bool Flt4Zoom(SFltContext& context, const void* params, int32_t size);
bool Flt4ZoomV0(SFltContext& context, const SFltScale& r);

// The source as the rotation and the scaling see it: the work image's
// pixels laid over the background (the blend row's neutral colour, opaque
// when the layer keeps its alpha, else transparent) by their coverage, so
// that content outside the mask reads as background; one column and row of
// background past the block. Samples are area averages (the scaler's).
class TMaskedSource {
 public:
  // False when the raster cannot be had.
  bool Init(const SFltContext& context);
  uint32_t Background() const { return background_; }
  // The mean over the 16.16 box (cut to the raster); the background when
  // nothing of it lies inside.
  uint32_t SampleRect(int64_t l, int64_t t, int64_t r, int64_t b) const;
  // The box from point − ½ to point + ½.
  uint32_t SamplePoint(int64_t x, int64_t y) const;

 private:
  TMTC raster_;
  uint32_t background_ = 0;
};

}  // namespace kp
