// The pixel routines of the tone and colour filters: levels, hue /
// saturation / lightness, brightness / contrast, colour balance, posterize,
// threshold, negative and gradient map, with the curve steps the older
// kernels share.
//
// Every routine is a TFltRoutine (filters/context.h): one call serves the
// dialog's preview, the final run and playback, so its record is also the
// stored form of the filter. Each returns false without touching a pixel
// when the context check fails, the size is not its record's or the record
// is out of range (Valid() of filters/params.h); it reads the layer's own
// pixels (the run object restores them before each call) and changes
// colours only: the alpha stays, except through the gradient map's table
// when its keep-alpha flag is off.
//
// The tables follow the stored records' arithmetic to the bit: single
// precision where the steps say single, extended (long double) where the
// constants were extended, integer divisions truncating.
#pragma once

#include <cstdint>

#include "filters/context.h"
#include "filters/drivers.h"
#include "filters/params.h"

namespace kp {

// SFltLevels, 24: per channel curve, then the master curve.
bool Flt4Levels(SFltContext& context, const void* params, int32_t size);
// SFltHLS, 16: Flt4HLSLinear or Flt4HLSCurve by the linear flag; all three
// values 0 without colorize copies the source back (CopySourceArea).
bool Flt4HLS(SFltContext& context, const void* params, int32_t size);
// SFltContrast, 16: one curve for blue, green and red.
bool Flt4Contrast(SFltContext& context, const void* params, int32_t size);
// SFltGamma, 16: a power curve per colour channel.
bool Flt4Gamma(SFltContext& context, const void* params, int32_t size);
// SFltPoster, 8.
bool Flt4Poster(SFltContext& context, const void* params, int32_t size);
// SFltThreshold, 8: black below the threshold, white from it, by gray.
bool Flt4Monotone(SFltContext& context, const void* params, int32_t size);
// No record (size 0): 255 − value for blue, green and red.
bool Flt4Nega(SFltContext& context, const void* params, int32_t size);
// SFltGradMap, 14: the gradation's colour by gray, its alpha by the
// pixel's alpha, written by the record's keep-alpha flag. False without
// colour stops.
bool Flt4GradateMap(SFltContext& context, const void* params, int32_t size);

// ---- shared steps ------------------------------------------------------------------------------

// base ^ exponent in single precision (exponent 0 gives 1, base 0 with a
// positive exponent 0).
float PowerSingle(long double base, long double exponent);

// Levels in 16.16 (65536 = 1.0).
// clamp(trunc(v × 65536/255 + 0.5), 0, 65536).
int32_t LevelsByteToFixed(int32_t v);
// trunc(m × 655.36 + 0.5): a midpoint × 100 as 16.16.
int32_t LevelsMidToFixed(int32_t m);
// clamp(trunc(f × 255/65536 + 0.5), 0, 255).
int32_t LevelsFixedToByte(int32_t f);
// The input curve of v between low and high with the midpoint, 0..65536.
// Equal low and high make a step at that level: v above it gives 65536
// (1.0 after the curve), v at or below it 0.
int32_t LevelsCurve(int32_t v, int32_t low, int32_t mid, int32_t high, bool linear);
// clamp(low + f × (high − low), 0, 65536).
int32_t LevelsOutput(int32_t f, int32_t low, int32_t high);

// The 256 entries of the lightness curve (16.16 on the scale 0..255) for
// lightness −100..100 (others leave the table as it was): 128 − L + 1
// entries rising to 128, then L + 127 entries rising to 255.
void LightnessTableCurve(int32_t lightness, int32_t table[256]);
// The linear lightness table (bytes) for lightness −100..100.
void LightnessTableLinear(int32_t lightness, int32_t table[256]);

// a = single(1 − |x| × 0.007): a for x < 0, single(1 / a) for x ≥ 0.
float ContrastExponent(int32_t x);
// The single-precision offsets D of the brightness / contrast curve: entry
// i = clamp(trunc(i + D[i] × 255), 0, 255).
void ContrastOffsets(int32_t brightness, int32_t contrast, float offsets[256]);

}  // namespace kp
