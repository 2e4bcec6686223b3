// The stylize filters: diffuse, emboss, solarization, find edges, the
// custom 5 × 5 kernel and density to alpha.
// They read the unfiltered pixels from the work image (solarization the
// layer's own) and write by coverage.
#pragma once

#include <cstdint>

#include "filters/context.h"
#include "filters/render_params.h"

namespace kp {

// SFltDifuse, 16: each pixel takes a source pixel at a random offset
// (square, or by direction and distance when radial), combined by the mode.
// The draws run over the whole affected rectangle, so a preview draws what
// the full run draws. A keep-alpha flag that differs from the layer's is
// refused.
bool Flt4Difuse(SFltContext& context, const void* params, int32_t size);
bool Flt4DifuseRadial(SFltContext& context, const SFltDifuse& r);
// SFltEmboss, 16: the difference of two samples along the angle, around
// mid grey 127.
bool Flt4Emboss(SFltContext& context, const void* params, int32_t size);
// Size 0: each colour byte v → min(v, 255 − v) of the layer's own pixel.
bool Flt4Solarization(SFltContext& context, const void* params, int32_t size);
// Size 0: 255 − Σ weight × |centre − neighbour| div 5 per colour byte.
bool Flt4FindEdge(SFltContext& context, const void* params, int32_t size);
// The extended record (50) with one 108-byte kernel; divisor 0 refused.
bool Flt4Custom55(SFltContext& context, const void* params, int32_t size);
// SFltDens2A, 8: white becomes transparent, dark keeps its alpha, in the
// record's colour (or mixed with the pixel's by coverage). Nothing on a
// layer that keeps its alpha.
bool Flt4Dens2A(SFltContext& context, const void* params, int32_t size);

}  // namespace kp
