// The distortions: polar coordinates, wave (and the two versions before
// it) and twirl. Each destination pixel of the work
// rectangle takes the colour of a source point computed from its position,
// sampled from the work image, and is written by coverage.
#pragma once

#include <cstdint>

#include "filters/context.h"
#include "filters/render_params.h"

namespace kp {

// SFltPolar, 8: mode 0 rectangular to polar, 1 back; any other mode, or a
// keep-alpha flag that differs from the layer's (a debug-log line, never a
// dialog: a batch replay must not block), is false.
bool Flt4Polar(SFltContext& context, const void* params, int32_t size);
bool Flt4PolarToPolar(SFltContext& context, const void* params, int32_t size);
bool Flt4PolarToRect(SFltContext& context, const void* params, int32_t size);

// SFltWave, 8, in the three versions (their moduli and samplers).
bool Flt4Wave69(SFltContext& context, const void* params, int32_t size);
bool Flt4Wave80(SFltContext& context, const void* params, int32_t size);
bool Flt4Wave85(SFltContext& context, const void* params, int32_t size);
bool Flt4Wave(SFltContext& context, const void* params, int32_t size, int32_t variant);

// SFltTwirl, 8: only pixels strictly inside the ellipse inscribed in the
// affected rectangle move; 0° changes nothing.
bool Flt4Twist(SFltContext& context, const void* params, int32_t size);

}  // namespace kp
