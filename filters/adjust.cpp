/*
 * Adjusts the colours of a picture pixel by pixel. Most filters take their parameter record,
 * compute a table of 256 entries and hand it to a shared routine that applies it, so the
 * arithmetic is done once per level and not per pixel. Hue and saturation changes cannot be split
 * by channel; there a pixel is converted and mapped through three tables, with a cache of recent
 * colours in front. Levels and tables marked as fixed point use 65536 for 1, and a filter returns
 * false when its parameters are refused.
 */
#include "filters/adjust.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "filters/take_record.h"
#include "filters/walk.h"
#include "paint/gradation.h"
#include "raster/color.h"
#include "raster/pixelops.h"

namespace kp {

using namespace filter_walk;

namespace {

// Cuts toward zero and saturates. Callers that want rounding add 0.5 first, which is right for
// values that are not negative.
inline int32_t TruncSat(long double v) { return SaturateToInt32(static_cast<double>(std::trunc(v))); }

// Entry i of a table whose blue, green and red are curve[i] and whose alpha
// is i (the alpha never changes through these tables).
void FillGrayLut(TChannelLut& lut, const int32_t curve[256]) {
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t v = static_cast<uint32_t>(ClampInt(curve[i], 0, 255));
    lut[i] = MakeBGRA(v, v, v, i);
  }
}

}  // namespace

// ---- shared steps ----------------------------------------------------------------------------------

float PowerSingle(long double base, long double exponent) { return static_cast<float>(std::pow(base, exponent)); }

// Maps 0 to 255 onto 0 to 65536 so that both ends are exact: 51 gives 13107 and 255 gives 65536.
int32_t LevelsByteToFixed(int32_t v) {
  return ClampInt(TruncSat(v * (65536.0L / 255.0L) + 0.5L), 0, 65536);
}

// The midpoint is a percentage: 50 gives 32768 and 100 gives 65536, which LevelsCurve treats as no
// bend.
int32_t LevelsMidToFixed(int32_t m) { return TruncSat(m * 655.36L + 0.5L); }

// The factor is 255 / 65536, the inverse of LevelsByteToFixed; 32768 gives 127.5 and is rounded to
// 128.
int32_t LevelsFixedToByte(int32_t f) { return ClampInt(TruncSat(f * 0.0038909912109375L + 0.5L), 0, 255); }

// Stretches low to high onto 0 to 65536 and bends the result by mid. Either mode sends the input
// at half of mid to the middle: with mid 32768, a level at a quarter of the range comes out at one
// half. The linear mode does it with two straight pieces, the other with a power.
int32_t LevelsCurve(int32_t v, int32_t low, int32_t mid, int32_t high, bool linear) {
  // Equal ends would divide by zero: the curve becomes a step at that level.
  const int32_t e = high == low ? (v > low ? 65536 : 0) : FixedDiv(SubWrap(v, low), SubWrap(high, low));
  int64_t f;
  if (linear) {
    const int32_t h = (mid + 1) / 2;
    if (h < e)
      f = int64_t{FixedDiv(FixedMul(SubWrap(e, h), 32768), SubWrap(65536, h))} + 32768;
    else
      f = FixedDiv(FixedMul(e, 32768), h);
  } else {
    // Levels outside low to high must be clamped before the power, which has no real value for a
    // negative base.
    const int32_t x = ClampInt(e, 0, 65536);
    const float base = static_cast<float>(x / 65536.0L);
    if (mid <= 65536) {
      f = TruncSat(PowerSingle(base, static_cast<float>(mid / 65536.0L)) * 65536.0L);
    } else {
      // Above 65536 the curve is the mirror image of one below it, with exponent 2 - mid. With mid
      // 98304, three quarters becomes 1 - 0.25^0.5, one half.
      const float inverse = static_cast<float>((65536 - x) / 65536.0L);
      f = 65536 - int64_t{TruncSat(PowerSingle(inverse, static_cast<float>((131072 - int64_t{mid}) / 65536.0L)) *
                                   65536.0L)};
    }
  }
  return static_cast<int32_t>(std::clamp<int64_t>(f, 0, 65536));
}

// High may lie below low, which inverts the output: from 65536 down to 0, an input of 16384 gives
// 49152. The 64-bit product keeps full levels from overflowing.
int32_t LevelsOutput(int32_t f, int32_t low, int32_t high) {
  const int64_t v = int64_t{low} + ((int64_t{f} * (int64_t{high} - low)) >> 16);
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 65536));
}

// Fills the table in fixed point with two power pieces that meet where the output is 128, at entry
// 128 - lightness. At lightness 50 that is entry 78, with exponents 1 / 0.65 below and 0.65 above;
// at 0 the table is the identity. Outside -100 to 100 the table is left untouched.
void LightnessTableCurve(int32_t lightness, int32_t table[256]) {
  if (!InRange(lightness, -100, 100)) return;
  std::fill(table, table + 256, 0);
  const float b = static_cast<float>(1.0L - std::abs(lightness) * 0.007L);
  const float c = static_cast<float>(1.0L / b);
  // The two lengths add up to 255, so the pieces fill the table exactly, and within the allowed
  // range neither is zero.
  const int32_t na = 128 - lightness, nb = lightness + 127;
  for (int32_t k = 0; k <= na; ++k) {
    const float t = static_cast<float>(static_cast<long double>(k) / na);
    table[k] = TruncSat(std::pow(static_cast<long double>(t), static_cast<long double>(c)) * 128 * 65536);
  }
  for (int32_t d = 1; d <= nb; ++d) {
    const float t = static_cast<float>(static_cast<long double>(d) / nb);
    table[na + d] = TruncSat((std::pow(static_cast<long double>(t), static_cast<long double>(b)) * 127 + 128) * 65536);
  }
}

// Blends straight toward white or black and stores plain bytes, unlike the fixed-point curve
// table. At lightness 50, a is 128: entry 0 becomes 128 and entry 255 stays 255. At -50, entry 255
// becomes 127.
void LightnessTableLinear(int32_t lightness, int32_t table[256]) {
  if (!InRange(lightness, -100, 100)) return;
  const int32_t a = (std::abs(lightness) * 255 + 50) / 100;
  for (int32_t i = 0; i < 256; ++i) {
    int32_t v = i - (a * i + 127) / 255;
    if (lightness > 0) v += a;
    table[i] = ClampInt(v, 0, 255);
  }
}

// Gives 1 for 0, above 1 for positive values and below 1 for negative ones: 50 gives 1 / 0.65 and
// -50 gives 0.65. The value is widened first because the lowest 32-bit integer has no positive
// counterpart.
float ContrastExponent(int32_t x) {
  const float a = static_cast<float>(1.0L - std::abs(static_cast<int64_t>(x)) * 0.007L);
  return x < 0 ? a : static_cast<float>(1.0L / a);
}

// Gives for each level how far it moves, as a part of full range. Brightness is negated, so a
// positive one gets an exponent below 1 and lifts the levels between the ends.
void ContrastOffsets(int32_t brightness, int32_t contrast, float offsets[256]) {
  const long double kB = ContrastExponent(SubWrap(0, brightness));
  const long double kC = ContrastExponent(contrast), kN = ContrastExponent(SubWrap(0, contrast));
  for (int32_t i = 0; i < 256; ++i) {
    const long double t = static_cast<float>(i / 255.0L);
    offsets[i] = static_cast<float>(std::pow(t, kB) - t);
  }
  // Contrast bends the halves in opposite ways, lowering the dark one and raising the bright one
  // when positive. Levels 0, 127, 128 and 255 get nothing from it, since 0 and 1 keep their value
  // under a power.
  for (int32_t j = 0; j < 128; ++j) {
    const long double u = static_cast<float>(j / 127.0L);
    offsets[j] = static_cast<float>(offsets[j] + (std::pow(u, kC) - u));
    offsets[128 + j] = static_cast<float>(offsets[128 + j] + (std::pow(u, kN) - u));
  }
}

// ---- levels ------------------------------------------------------------------------------------------

namespace {

struct TLevelsChannel {
  int32_t low, mid, high, outLow, outHigh;
};

// Index 0 is the master; 1, 2 and 3 are red, green and blue.
TLevelsChannel LevelsOf(const SFltLevels& r, int c) {
  return {LevelsByteToFixed(r.InputMin[c]), LevelsMidToFixed(r.Midpoint[c]), LevelsByteToFixed(r.InputMax[c]),
          LevelsByteToFixed(r.OutputMin[c]), LevelsByteToFixed(r.OutputMax[c])};
}

int32_t LevelsChannel(int32_t v, const TLevelsChannel& c, bool linear) {
  return LevelsOutput(LevelsCurve(v, c.low, c.mid, c.high, linear), c.outLow, c.outHigh);
}

}  // namespace

bool Flt4Levels(SFltContext& c, const void* params, int32_t size) {
  SFltLevels r;
  if (!TakeRecord(c, params, size, r)) return false;
  const bool linear = r.Linear != 0;
  const TLevelsChannel master = LevelsOf(r, 0), red = LevelsOf(r, 1), green = LevelsOf(r, 2), blue = LevelsOf(r, 3);
  TChannelLut lut;
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t v = LevelsByteToFixed(i);
    // The channel's own curve, then the master's, without rounding to 8
    // bits between them.
    auto out = [&](const TLevelsChannel& own) {
      return static_cast<uint32_t>(LevelsFixedToByte(LevelsChannel(LevelsChannel(v, own, linear), master, linear)));
    };
    // Alpha is its own index, so looking it up in the table leaves it unchanged.
    lut[i] = MakeBGRA(out(blue), out(green), out(red), static_cast<uint32_t>(i));
  }
  return ApplyChannelLut(c, lut, true);
}

// ---- hue, saturation, lightness -------------------------------------------------------------

namespace {

// Hue and saturation hold fixed-point values. The lightness entries are fixed point for the curve
// mode but plain bytes for the linear one, so a table must go to the function that expects its
// form.
struct THLSTables {
  int32_t hue[360];
  int32_t saturation[256];
  int32_t lightness[256];
};

// Expects a hue from 0 to 359, which Flt4HLS provides: 350 moves entry 20 to 10. Colorizing gives
// every entry the same hue.
void HueShiftTable(int32_t hue, bool colorize, int32_t table[360]) {
  for (int32_t i = 0; i < 360; ++i) table[i] = (colorize ? hue : (hue + i) % 360) * 65536;
}

// Colorizing sets one saturation for all entries. Otherwise negative values scale down and
// positive ones divide by a shrinking number: at 50 it is 128.5, so entry 100 becomes about 198.
// At 100 it is still 2, so it does not reach zero.
void SaturationTable(int32_t saturation, bool colorize, int32_t table[256]) {
  if (colorize) {
    const int32_t v = ClampInt((saturation * 255 + 50) / 100, 0, 255) * 65536;
    std::fill(table, table + 256, v);
    return;
  }
  const int32_t s = std::abs(saturation);
  for (int32_t i = 0; i < 256; ++i) {
    const int64_t v = int64_t{i} * 65536;
    int32_t e = static_cast<int32_t>(v);
    if (saturation < 0)
      e = TruncSat(v - (v * s) / 100.0L);
    else if (saturation > 0)
      e = TruncSat(v / (255 - (s * 253) / 100.0L) * 255 + 0.5L);
    table[i] = ClampInt(e, 0, 255 * 65536);
  }
}

// The converted pixel's hue and saturation through the tables, and its
// lightness through the curve table when there is one; alpha as it was.
inline uint32_t ShiftHLS(uint32_t p, const THLSTables& t, bool curve) {
  THSLColor hsl = ColorToHSL(&p);
  // The whole part of the converted value picks the entry; the clamps keep a value at or past the
  // end from reading outside the tables.
  hsl.H = t.hue[ClampInt(hsl.H >> 16, 0, 359)];
  hsl.S = t.saturation[ClampInt(hsl.S >> 16, 0, 255)];
  if (curve) hsl.L = t.lightness[ClampInt(hsl.L >> 16, 0, 255)];
  HSLToColor(hsl, &p);
  return p;
}

// Needs entries from 0 to 255, since larger ones would not fit a channel.
inline uint32_t MapBytes(uint32_t p, const int32_t table[256]) {
  return (p & 0xFF000000u) | MakeBGRA(static_cast<uint32_t>(table[ChannelB(p)]),
                                      static_cast<uint32_t>(table[ChannelG(p)]),
                                      static_cast<uint32_t>(table[ChannelR(p)]), 0);
}

// The colours of the last pixels converted, by a hash of their blue, green
// and red (the conversions depend on nothing else): painted layers repeat
// their colours, and a conversion costs far more than a look-up.
template <class Convert>
class TColourMemo {
 public:
  explicit TColourMemo(Convert convert) : convert_(convert) {
    for (TEntry& e : entries_) e.key = 0xFFFFFFFFu;  // no colour has this key
  }
  uint32_t operator()(uint32_t p) {
    const uint32_t rgb = p & 0x00FFFFFFu;
    // The product wraps at 32 bits and its top 12 bits pick one of 4096 entries. Colours that
    // share an entry simply replace each other, which costs a new conversion but not a wrong
    // result.
    TEntry& e = entries_[(rgb * 0x9E3779B1u) >> (32 - kBits)];
    if (e.key != rgb) {
      e.key = rgb;
      // The converter sees alpha 0 and its alpha is dropped; the pixel's own is put back on
      // return, so one entry serves a colour at any opacity.
      e.value = convert_(rgb) & 0x00FFFFFFu;
    }
    return (p & 0xFF000000u) | e.value;
  }

 private:
  static constexpr int kBits = 12;
  struct TEntry {
    uint32_t key, value;
  };
  Convert convert_;
  std::vector<TEntry> entries_ = std::vector<TEntry>(size_t{1} << kBits);
};

// One memo serves the whole walk and is changed without a lock, so the calls of the lambda must
// not overlap. It must not outlive the tables the converter refers to.
template <class Convert>
bool WalkConverting(SFltContext& c, Convert convert) {
  TColourMemo<Convert> memo(convert);
  return WalkWriting(c, true, [&](uint32_t p, int32_t, int32_t) { return memo(p); });
}

bool Flt4HLSCurve(SFltContext& c, int32_t hue, const SFltHLS& r) {
  THLSTables t;
  HueShiftTable(hue, r.Colorize != 0, t.hue);
  SaturationTable(r.Saturation, r.Colorize != 0, t.saturation);
  LightnessTableCurve(r.Lightness, t.lightness);
  return WalkConverting(c, [&](uint32_t p) { return ShiftHLS(p, t, true); });
}

// Hue and saturation go through the conversion, but lightness is applied afterwards to the blue,
// green and red bytes. When lightness alone changes, the conversion is left out altogether.
bool Flt4HLSLinear(SFltContext& c, int32_t hue, const SFltHLS& r) {
  THLSTables t;
  HueShiftTable(hue, r.Colorize != 0, t.hue);
  SaturationTable(r.Saturation, r.Colorize != 0, t.saturation);
  LightnessTableLinear(r.Lightness, t.lightness);
  if (hue != 0 || r.Saturation != 0 || r.Colorize != 0)
    return WalkConverting(c, [&](uint32_t p) { return MapBytes(ShiftHLS(p, t, false), t.lightness); });
  return WalkWriting(c, true, [&](uint32_t p, int32_t, int32_t) { return MapBytes(p, t.lightness); });
}

}  // namespace

bool Flt4HLS(SFltContext& c, const void* params, int32_t size) {
  SFltHLS r;
  if (!TakeRecord(c, params, size, r)) return false;
  // Brings a negative hue into the range of the table: -30 becomes 330.
  const int32_t hue = (r.Hue + 360) % 360;
  // With nothing to change the source is copied, which also avoids rounding in the conversion.
  if (hue == 0 && r.Saturation == 0 && r.Lightness == 0 && r.Colorize == 0) return CopySourceArea(c, nullptr, 0);
  return r.Linear != 0 ? Flt4HLSLinear(c, hue, r) : Flt4HLSCurve(c, hue, r);
}

// ---- brightness and contrast, colour balance, posterize, threshold, negative ---------

bool Flt4Contrast(SFltContext& c, const void* params, int32_t size) {
  SFltContrast r;
  if (!TakeRecord(c, params, size, r)) return false;
  const int32_t B = r.Brightness, C = r.Contrast;
  int32_t curve[256];
  if (r.Linear != 0) {
    // The slope is n / d. Negative contrast lowers n, to 32769 at -50; positive contrast lowers d,
    // to 32818 at 50 and 100 at 100. The limit of 65535 keeps d at 1 or more.
    int64_t n = 65536, d = 65536;
    if (C < 0)
      n = std::min<int64_t>((C * 65536 + 50) / 100 + 65536, 65536);
    else
      d = 65536 - std::min<int64_t>((C * 65436 + 50) / 100, 65535);
    // Levels turn about 127. Brightness is added before and after the slope, so with contrast 0 a
    // brightness of 10 adds 20.
    for (int32_t i = 0; i < 256; ++i)
      curve[i] = static_cast<int32_t>(std::clamp<int64_t>((int64_t{i + B - 127} * n) / d + B + 127, 0, 255));
  } else {
    float offsets[256];
    ContrastOffsets(B, C, offsets);
    for (int32_t i = 0; i < 256; ++i) curve[i] = ClampInt(TruncSat(i + offsets[i] * 255.0L), 0, 255);
  }
  TChannelLut lut;
  FillGrayLut(lut, curve);
  return ApplyChannelLut(c, lut, true);
}

bool Flt4Gamma(SFltContext& c, const void* params, int32_t size) {
  SFltGamma r;
  if (!TakeRecord(c, params, size, r)) return false;
  // The value is used as the exponent itself, so above 1 darkens: at 2, level 128 becomes 64.
  auto curve = [](float g, int32_t i) {
    const float t = static_cast<float>(i / 255.0L);
    return static_cast<uint32_t>(ClampInt(TruncSat(PowerSingle(t, g) * 255.0L), 0, 255));
  };
  TChannelLut lut;
  for (int32_t i = 0; i < 256; ++i)
    lut[i] = MakeBGRA(curve(r.Blue, i), curve(r.Green, i), curve(r.Red, i), static_cast<uint32_t>(i));
  return ApplyChannelLut(c, lut, true);
}

bool Flt4Poster(SFltContext& c, const void* params, int32_t size) {
  SFltPoster r;
  if (!TakeRecord(c, params, size, r)) return false;
  // At least two levels, because the curve divides by L - 1.
  const int32_t L = ClampInt(r.Levels, 2, 255);
  int32_t curve[256];
  // With 4 levels, inputs 0 to 63 give 0, 64 to 127 give 85, 128 to 191 give 170 and the rest 255.
  // Input 255 alone reaches step 4 and gives 340, which the clamp in FillGrayLut brings back to
  // 255.
  for (int32_t i = 0; i < 256; ++i) curve[i] = ((i * L) / 255) * 255 / (L - 1);
  TChannelLut lut;
  FillGrayLut(lut, curve);
  return ApplyChannelLut(c, lut, true);
}

bool Flt4Monotone(SFltContext& c, const void* params, int32_t size) {
  SFltThreshold r;
  if (!TakeRecord(c, params, size, r)) return false;
  // Entries above t become white: a threshold of 128 makes 127 black and 128 white. The cap at 254
  // keeps entry 255 white for any threshold.
  const int32_t t = ClampInt(r.Threshold - 1, 0, 254);
  TColorTable table;
  for (int32_t i = 0; i < 256; ++i) {
    const uint32_t v = static_cast<uint32_t>(ClampInt((i - t) * 255, 0, 255));
    table[i] = MakeBGRA(v, v, v, static_cast<uint32_t>(i));
  }
  // Both modes keep the pixel's alpha.
  return r.Mode != 0 ? ApplyColorTableAlpha(c, table, true) : ApplyColorTable(c, table, true);
}

bool Flt4Nega(SFltContext& c, const void*, int32_t size) {
  // The filter has no parameters, so the size must say so; the pointer is not looked at.
  if (!CheckFltContext(c) || size != kNoParamsSize) return false;
  TChannelLut lut;
  // The factor repeats one byte in blue, green and red: entry 0 becomes 0x00FFFFFF, while alpha
  // keeps its index.
  for (uint32_t i = 0; i < 256; ++i) lut[i] = ((255 - i) * 0x010101u) | (i << 24);
  return ApplyChannelLut(c, lut, true);
}

// ---- gradient map ---------------------------------------------------------------------------------

bool Flt4GradateMap(SFltContext& c, const void* params, int32_t size) {
  if (!CheckFltContext(c) || params == nullptr || size != SFltGradMap::kSize) return false;
  // Used in place, since the record holds an owning pointer; it must stay alive until the call
  // returns.
  const SFltGradMap& r = *static_cast<const SFltGradMap*>(params);
  if (!r.Slots) return false;
  // The stops as played back may not be laid out yet: lay out a copy.
  std::unique_ptr<CColorSlotGroup> laidOut;
  const CColorSlotGroup* stops = r.Slots.get();
  if (!stops->IsLaidOut()) {
    // laidOut owns the copy and is declared outside this block because the gradation still uses
    // the stops below.
    laidOut = stops->Compact();
    if (!laidOut) return false;
    stops = laidOut.get();
  }
  // The centres of 256 equal cells of a gradation from 0 to 510.
  const CGradation gradation({0, 0}, stops, {510 * kFixedOne, 0});
  TColorTable table;
  for (int32_t i = 0; i < 256; ++i) {
    // The gradation's colours have red and blue the other way round from the table's.
    const uint32_t colour = SwapRB(gradation.ColorAt(2 * i + 1, 0));
    // Reversing fills the table from its end, so the gradation's first colour lands at entry 255.
    table[r.Reverse != 0 ? 255 - i : i] = colour;
  }
  return ApplyColorTableAlpha(c, table, r.KeepAlpha != 0);
}

}  // namespace kp
