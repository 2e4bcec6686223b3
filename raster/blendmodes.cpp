/*
 * Turns blend-mode numbers into pixel routines and supplies the routines themselves. The inline
 * kernels are exported as plain functions and wrapped into paint and layer forms, whose addresses
 * fill tables indexed by row or by mode. Merging a colour into a pixel with its own alpha takes
 * one of two paths: a closed formula per channel, or BlendRecordPixel, which runs two paint
 * routines over a temporary accumulator and rescales the result. The tables are tied together by
 * position alone, so a new or moved mode has to be changed in each of them. The soft-light table
 * is the one piece of data computed at load time; the kernels only read it.
 */
#include "raster/blendmodes.h"

#include "raster/blendkernels.h"
#include "raster/geometry.h"
#include "raster/text_ids.h"

namespace kp {

namespace kernels {

// Holds zeros until g_softlightBuilt below has been initialised, so an initialiser in another
// source file must not rely on soft light.
uint8_t SoftlightTermTable[256];

namespace {
// Q(D): x = D/255 in 16.16; sqrt(x) above one quarter, else ((16x − 12)x + 4)x.
uint32_t ComputeSoftlightTerm(uint32_t d) {
  // 255 maps to exactly 0x10000 (1.0). The switch at one quarter falls between D = 63 (16191,
  // cubic) and D = 64 (16448, square root).
  const int32_t x = static_cast<int32_t>((d << 16) / 255);
  // 0xC0000 and 0x40000 are 12 and 4 in 16.16. The two branches meet at x = 1/4, where both give
  // 1/2, so the curve has no step. In the cubic branch 16x − 12 is negative, so FixedMul has to
  // work on signed values.
  const int32_t y = x > 0x4000 ? FixedSqrt(x) : FixedMul(FixedMul(16 * x - 0xC0000, x) + 0x40000, x);
  return static_cast<uint32_t>((static_cast<int64_t>(y) * 255) >> 16);
}

// The value is of no interest: initialising this constant is what runs the loop that fills the
// table.
[[maybe_unused]] const bool g_softlightBuilt = [] {
  for (uint32_t d = 0; d < 256; ++d) SoftlightTermTable[d] = static_cast<uint8_t>(ComputeSoftlightTerm(d));
  return true;
}();
}  // namespace

}  // namespace kernels

// ---- the two numberings --------------------------------------------------------------

namespace {
// Indexed by TBlendMode, gives the row: mode 4 (bmDodgeLinear) gives row 1 (brAdd).
constexpr uint8_t kRowOfMode[kBlendModeCount] = {3,  11, 4,  13, 1,  10, 0,  12, 18, 2,  5,
                                                 7,  6,  20, 19, 21, 8,  9,  14, 15, 16, 17};
// The exact inverse of kRowOfMode, so a mode survives the round trip: mode 8 gives row 18, and row
// 18 gives mode 8. Change both arrays together.
constexpr uint8_t kModeOfRow[kBlendModeCount] = {6,  4,  9,  0,  2,  10, 12, 11, 16, 17, 5,
                                                 1,  7,  3,  18, 19, 20, 21, 8,  14, 13, 15};
}  // namespace

// The mask drops bit 7, so 0x83 reads as row 3. On failure, as for 22, row keeps its former value,
// so the caller must test the result.
bool BlendRowFromByte(uint32_t value, TBlendRow& row) {
  const uint32_t v = value & 0x7F;
  if (v >= static_cast<uint32_t>(kBlendModeCount)) return false;
  row = static_cast<TBlendRow>(v);
  return true;
}

// Same check as BlendRowFromByte but in the other numbering: byte 3 is bmDodge here and brStandard
// there, so the caller must know which kind was stored.
bool BlendModeFromByte(uint32_t value, TBlendMode& mode) {
  const uint32_t v = value & 0x7F;
  if (v >= static_cast<uint32_t>(kBlendModeCount)) return false;
  mode = static_cast<TBlendMode>(v);
  return true;
}

TBlendRow BlendModeRow(TBlendMode mode) {
  const uint32_t v = static_cast<uint32_t>(mode) & 0x7F;
  if (v >= static_cast<uint32_t>(kBlendModeCount)) return TBlendRow::brStandard;
  return static_cast<TBlendRow>(kRowOfMode[v]);
}

TBlendMode BlendModeFromRow(TBlendRow row) {
  const uint32_t v = static_cast<uint32_t>(row) & 0x7F;
  if (v >= static_cast<uint32_t>(kBlendModeCount)) return TBlendMode::bmStandard;
  return static_cast<TBlendMode>(kModeOfRow[v]);
}

// ---- kernels -------------------------------------------------------------------------

uint32_t ScreenBlend(uint32_t d, uint32_t s) { return kernels::Screen(d, s); }
uint32_t OverlayBlend(uint32_t d, uint32_t s) { return kernels::Overlay(d, s); }
// Overlay with the arguments swapped, so here the source decides between the multiply and the
// screen half.
uint32_t HardlightBlend(uint32_t d, uint32_t s) { return kernels::Hardlight(d, s); }
// From s = 128 up the result moves from d toward Q(d) and reaches it exactly at s = 255; below 128
// the table is not used.
uint32_t SoftlightBlend(uint32_t d, uint32_t s) { return kernels::Softlight(d, s); }
uint32_t DifferenceBlend(uint32_t d, uint32_t s) { return kernels::Difference(d, s); }
uint32_t ExclusionBlend(uint32_t d, uint32_t s) { return kernels::Exclusion(d, s); }
uint32_t DarkenBlend(uint32_t d, uint32_t s) { return kernels::Darken(d, s); }
uint32_t LightenBlend(uint32_t d, uint32_t s) { return kernels::Lighten(d, s); }
// s = 0 is handled apart to avoid a division by zero: only d = 255 stays white. Otherwise d = 200,
// s = 100 gives 255 − 55·255/100 = 115.
uint32_t BurnBlend(uint32_t d, uint32_t s) { return kernels::Burn(d, s); }
// The mirror of burn: s = 255 would divide by zero, so it gives 255 unless d is 0. d = 50, s = 155
// gives 50·255/100 = 127.
uint32_t DodgeBlend(uint32_t d, uint32_t s) { return kernels::Dodge(d, s); }
// d + 2s − 256, clamped, so s = 128 leaves d unchanged.
uint32_t LinearlightBlend(uint32_t d, uint32_t s) { return kernels::Linearlight(d, s); }
// Burn below s = 128 and dodge from there up, each with the quotient halved: d = 200, s = 100
// gives 255 − 70 = 185. The ends are fixed: s = 0 gives 0 and s = 255 gives 255, whatever d is.
uint32_t VividlightBlend(uint32_t d, uint32_t s) { return kernels::Vividlight(d, s); }
// Limits d to the range 2s − 255 to 2s: with s = 50, d = 200 drops to 100; with s = 200, d = 100
// rises to 145.
uint32_t PinlightBlend(uint32_t d, uint32_t s) { return kernels::Pinlight(d, s); }
// The mask keeps the index inside the 256 entries.
uint32_t SoftlightTerm(uint32_t d) { return kernels::SoftlightTermTable[d & 0xFF]; }
// Moves the smallest channel to 0, scales the spread to s, then shifts all channels to reach l.
// For R, G, B = 200, 100, 0 with s = l = 100 the scaled channels are 100, 50, 0 with gray 59, and
// adding 41 gives 141, 91, 41. A gray k has no spread to scale and becomes plain gray l.
uint32_t SetLumSat(uint32_t k, int32_t s, int32_t l) { return kernels::LumSat(k, s, l); }
int32_t ChromaOf(uint32_t colour) { return kernels::Chroma(colour); }

// ---- paint and layer routines ---------------------------------------------------------

#define KP_PAINT_AND_LAYER(Name, Body)                                                  \
  void Name##PixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity) {              \
    Body(pixel, colour, opacity);                                                      \
  }                                                                                    \
  void Name##PixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity) {      \
    kernels::BySrcAlpha<Body>(pixel, colour, opacity);                                 \
  }

// Each line defines two ordinary functions whose addresses the tables below can store. Hue,
// Saturation, Color and Luminosity go through PaintColour because they need all three channels at
// once; SubtractNega already has the PixelRoutine shape and is passed directly. A body with a
// comma between its template arguments would be split by the preprocessor into two macro
// arguments.
KP_PAINT_AND_LAYER(Screen, kernels::PaintChannels<kernels::Screen>)
KP_PAINT_AND_LAYER(Overlay, kernels::PaintChannels<kernels::Overlay>)
KP_PAINT_AND_LAYER(Hardlight, kernels::PaintChannels<kernels::Hardlight>)
KP_PAINT_AND_LAYER(Softlight, kernels::PaintChannels<kernels::Softlight>)
KP_PAINT_AND_LAYER(Difference, kernels::PaintChannels<kernels::Difference>)
KP_PAINT_AND_LAYER(Exclusion, kernels::PaintChannels<kernels::Exclusion>)
KP_PAINT_AND_LAYER(Darken, kernels::PaintChannels<kernels::Darken>)
KP_PAINT_AND_LAYER(Lighten, kernels::PaintChannels<kernels::Lighten>)
KP_PAINT_AND_LAYER(Burn, kernels::PaintChannels<kernels::Burn>)
KP_PAINT_AND_LAYER(Dodge, kernels::PaintChannels<kernels::Dodge>)
KP_PAINT_AND_LAYER(Hue, kernels::PaintColour<kernels::Hue>)
KP_PAINT_AND_LAYER(Saturation, kernels::PaintColour<kernels::Saturation>)
KP_PAINT_AND_LAYER(Color, kernels::PaintColour<kernels::Color>)
KP_PAINT_AND_LAYER(Luminosity, kernels::PaintColour<kernels::Luminosity>)
KP_PAINT_AND_LAYER(SubtractNega, kernels::SubtractNega)
KP_PAINT_AND_LAYER(Linearlight, kernels::PaintChannels<kernels::Linearlight>)
KP_PAINT_AND_LAYER(Vividlight, kernels::PaintChannels<kernels::Vividlight>)
KP_PAINT_AND_LAYER(Pinlight, kernels::PaintChannels<kernels::Pinlight>)

#undef KP_PAINT_AND_LAYER

// ---- merge routines -------------------------------------------------------------------

using kernels::MergeAlphas;

void MergePixelMultiply(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  kernels::MergeChannels(pixel, colour, opacity, [](int32_t dc, int32_t sc, const MergeAlphas& m) {
    const int32_t ds = static_cast<int32_t>(MulDiv255(static_cast<uint32_t>(dc), static_cast<uint32_t>(sc)));
    // Where both alphas overlap (f), the plain sum of the two colours is replaced by their
    // product. With dc = 200, sc = 100, e = 255, d = 128: ds = 78, f = 128, g = 255, giving (51000
    // + 12800 − 128·222) / 255 = 138. If either alpha is 0, f is 0 and the other colour comes
    // through unchanged.
    return (dc * m.e + sc * m.d - m.f * (dc + sc - ds)) / m.g;
  });
}

// Adds the two colours, each weighted by its alpha. It does not use MergeChannels because it
// replaces the union alpha before dividing.
void MergePixelAddSubtract(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  const uint32_t p = *pixel;
  MergeAlphas m = kernels::StartMerge(p, colour, opacity);
  // g is 0 only when both alphas are 0, so the pixel's alpha byte is already right, and the
  // division by g below is avoided.
  if (m.g == 0) return;
  // Where both sides have coverage the result becomes opaque, and the divisor 255 keeps the
  // weighted sum as it is: dc = 100 at e = 128 plus sc = 50 at d = 255 gives 25550 / 255 = 100.
  // With one side empty, g stays the other's alpha and its colour returns unchanged.
  if (m.e > 0 && m.d > 0) m.g = 255;
  auto one = [&m](uint32_t dc, uint32_t sc) {
    return static_cast<uint32_t>(
        kernels::ClampByte((static_cast<int32_t>(dc) * m.e + static_cast<int32_t>(sc) * m.d) / m.g));
  };
  *pixel = MakeBGRA(one(ChannelB(p), ChannelB(colour)), one(ChannelG(p), ChannelG(colour)),
                    one(ChannelR(p), ChannelR(colour)), static_cast<uint32_t>(m.g));
}

void MergePixelScreen(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  kernels::MergeChannels(pixel, colour, opacity, [](int32_t dc, int32_t sc, const MergeAlphas& m) {
    const int32_t ds = static_cast<int32_t>(MulDiv255(static_cast<uint32_t>(dc), static_cast<uint32_t>(sc)));
    // The overlap loses ds once, which at full alphas leaves dc + sc − ds: 200 and 100 give 222.
    return (dc * m.e + sc * m.d - m.f * ds) / m.g;
  });
}

void MergePixelDifference(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  kernels::MergeChannels(pixel, colour, opacity, [](int32_t dc, int32_t sc, const MergeAlphas& m) {
    // Compares the source with the destination weighted by its alpha, so a transparent pixel
    // counts as black. Both terms are scaled by 255, hence the divisor 255·g; the largest
    // numerator, 255·65025, fits in 32 bits.
    const int32_t diff = 255 * sc - m.e * dc;
    return (m.d * (diff < 0 ? -diff : diff) + (255 - m.d) * m.e * dc) / (255 * m.g);
  });
}

void MergePixelDarken(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  kernels::MergeChannels(pixel, colour, opacity, [](int32_t dc, int32_t sc, const MergeAlphas& m) {
    // The destination is laid over white, so an empty pixel cannot win the minimum against the
    // source. On an opaque pixel with dc = 200, sc = 100, d = 128 the result is (128·25500 +
    // 127·51000) / 65025 = 149.
    const int32_t p = dc * m.e + (255 - m.e) * 255;
    const int32_t s = 255 * sc;
    return (m.d * (p < s ? p : s) + (255 - m.d) * p) / (255 * m.g);
  });
}

void MergePixelLighten(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  kernels::MergeChannels(pixel, colour, opacity, [](int32_t dc, int32_t sc, const MergeAlphas& m) {
    // The destination is weighted over black, the neutral start for a maximum: an empty pixel
    // gives p = 0 and the source colour results.
    const int32_t p = dc * m.e;
    const int32_t s = 255 * sc;
    return (m.d * (p > s ? p : s) + (255 - m.d) * p) / (255 * m.g);
  });
}

// Both operations work on a local accumulator; the pixel itself is written once, at the end.
void BlendRecordPixel(uint32_t* pixel, uint32_t colour, int32_t opacity, const TBlendOpRecord& record) {
  const uint32_t p = *pixel;
  const MergeAlphas m = kernels::StartMerge(p, colour, opacity);
  const uint32_t flags = record.Flags & 0xFF;
  // Tested before the union alpha, so with this flag a source without coverage leaves the pixel
  // wholly untouched.
  if ((flags & kBlendSkipZeroCoverage) && m.d == 0) return;
  if (m.g == 0) {
    *pixel = p & 0x00FFFFFFu;
    return;
  }
  uint32_t acc = (flags & kBlendStartFromSource) ? colour : record.Base;
  // The destination must go in first: SourceOp blends against what the accumulator holds, so in
  // the other order the mode would act on the starting colour alone.
  record.DestOp(&acc, p, m.e);
  record.SourceOp(&acc, colour, m.d);
  auto one = [&m](uint32_t ac) {
    // Scales the accumulator up for the union alpha: 100 at g = 128 becomes 25500 / 128 = 199,
    // while 200 would become 398 and is clamped to 255. The accumulator's own alpha is ignored.
    return static_cast<uint32_t>(kernels::ClampByte(static_cast<int32_t>(ac) * 255 / m.g));
  };
  *pixel = MakeBGRA(one(ChannelB(acc)), one(ChannelG(acc)), one(ChannelR(acc)), static_cast<uint32_t>(m.g));
}

// ---- tables ----------------------------------------------------------------------------

const SLayerParam BlendTable[kBlendModeCount] = {
    {0, TextId::BlendMultiply, 0xFFFFFF, MultiplyPixelBySrcAlpha, MultiplyPixelOp, 0xFFFFFF, 0x20},
    {1, TextId::BlendAdd, 0x000000, AddPixelBySrcAlpha, AddPixelOp, 0x000000, 0x20},
    {2, TextId::BlendSubtract, 0x000000, SubtractPixelBySrcAlpha, SubtractPixelOp, 0xFFFFFF, 0x21},
    {3, TextId::BlendNormal, 0xFFFFFF, BlendPixelBySrcAlpha, BlendPixel, 0x000000, 0x00},
    {4, TextId::BlendScreen, 0x000000, ScreenPixelBySrcAlpha, ScreenPixelOp, 0x000000, 0x20},
    {5, TextId::BlendOverlay, 0x7F7F7F, OverlayPixelBySrcAlpha, OverlayPixelOp, 0x7F7F7F, 0x20},
    {6, TextId::BlendHardLight, 0x7F7F7F, HardlightPixelBySrcAlpha, HardlightPixelOp, 0x7F7F7F, 0x20},
    {7, TextId::BlendSoftLight, 0x7F7F7F, SoftlightPixelBySrcAlpha, SoftlightPixelOp, 0x7F7F7F, 0x20},
    {8, TextId::BlendDifference, 0x000000, DifferencePixelBySrcAlpha, DifferencePixelOp, 0x000000, 0x20},
    {9, TextId::BlendExclusion, 0x000000, ExclusionPixelBySrcAlpha, ExclusionPixelOp, 0x000000, 0x20},
    {10, TextId::BlendDarken, 0xFFFFFF, DarkenPixelBySrcAlpha, DarkenPixelOp, 0xFFFFFF, 0x20},
    {11, TextId::BlendLighten, 0x000000, LightenPixelBySrcAlpha, LightenPixelOp, 0x000000, 0x20},
    {12, TextId::BlendBurn, 0xFFFFFF, BurnPixelBySrcAlpha, BurnPixelOp, 0xFFFFFF, 0x20},
    {13, TextId::BlendDodge, 0x000000, DodgePixelBySrcAlpha, DodgePixelOp, 0x000000, 0x20},
    {14, TextId::BlendHue, 0x000000, HuePixelBySrcAlpha, HuePixelOp, 0xFFFFFF, 0x08},
    {15, TextId::BlendSaturation, 0x000000, SaturationPixelBySrcAlpha, SaturationPixelOp, 0xFFFFFF, 0x08},
    {16, TextId::BlendColor, 0x000000, ColorPixelBySrcAlpha, ColorPixelOp, 0xFFFFFF, 0x08},
    {17, TextId::BlendLuminosity, 0x000000, LuminosityPixelBySrcAlpha, LuminosityPixelOp, 0xFFFFFF, 0x08},
    {18, TextId::BlendSubtractNega, 0xFFFFFF, SubtractNegaPixelBySrcAlpha, SubtractNegaPixelOp, 0xFFFFFF, 0x20},
    {19, TextId::BlendLinearLight, 0x7F7F7F, LinearlightPixelBySrcAlpha, LinearlightPixelOp, 0x7F7F7F, 0x20},
    {20, TextId::BlendVividLight, 0xFFFFFF, VividlightPixelBySrcAlpha, VividlightPixelOp, 0xFFFFFF, 0x00},
    {21, TextId::BlendPinLight, 0x7F7F7F, PinlightPixelBySrcAlpha, PinlightPixelOp, 0x7F7F7F, 0x20},
};

// MergeByRecord picks records by position, so reordering these lines changes which mode a row
// merges with. Each Base repeats the row's MergeBase by hand; nothing copies it from BlendTable.
const TBlendOpRecord MergeOpRecords[kMergeOpRecordCount] = {
    {0x7F7F7F, 0, BlendPixel, OverlayPixelOp},       // row 5
    {0x7F7F7F, 0, BlendPixel, HardlightPixelOp},     // row 6
    {0x7F7F7F, 0, BlendPixel, SoftlightPixelOp},     // row 7
    {0x000000, 0, BlendPixel, ExclusionPixelOp},     // row 9
    {0xFFFFFF, 0, BlendPixel, BurnPixelOp},          // row 12
    {0x000000, 0, BlendPixel, DodgePixelOp},         // row 13
    {0xFFFFFF, 0, BlendPixel, HuePixelOp},           // row 14
    {0xFFFFFF, 0, BlendPixel, SaturationPixelOp},    // row 15
    {0xFFFFFF, 0, BlendPixel, ColorPixelOp},         // row 16
    {0xFFFFFF, 0, BlendPixel, LuminosityPixelOp},    // row 17
    {0xFFFFFF, 0, BlendPixel, SubtractNegaPixelOp},  // row 18
    {0x7F7F7F, 0, BlendPixel, LinearlightPixelOp},   // row 19
    {0xFFFFFF, 0, BlendPixel, VividlightPixelOp},    // row 20
    {0x7F7F7F, 0, BlendPixel, PinlightPixelOp},      // row 21
};

namespace {
// Gives each record a function of its own, since a PixelRoutine pointer has no room to carry the
// record along.
template <int32_t kRecord>
void MergeByRecord(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  BlendRecordPixel(pixel, colour, opacity, MergeOpRecords[kRecord]);
}
}  // namespace

// Indexed by blend row, while the template argument is the position in MergeOpRecords: rows 5 to 7
// use 0 to 2, row 9 uses 3, and from row 12 on it is the row minus 8.
const PixelRoutine LayerMergeOps[kBlendModeCount] = {
    MergePixelMultiply,       // 0
    MergePixelAddSubtract,    // 1
    MergePixelAddSubtract,    // 2
    BlendPixelOverBySrcAlpha, // 3
    MergePixelScreen,         // 4
    MergeByRecord<0>,         // 5
    MergeByRecord<1>,         // 6
    MergeByRecord<2>,         // 7
    MergePixelDifference,     // 8
    MergeByRecord<3>,         // 9
    MergePixelDarken,         // 10
    MergePixelLighten,        // 11
    MergeByRecord<4>,         // 12
    MergeByRecord<5>,         // 13
    MergeByRecord<6>,         // 14
    MergeByRecord<7>,         // 15
    MergeByRecord<8>,         // 16
    MergeByRecord<9>,         // 17
    MergeByRecord<10>,        // 18
    MergeByRecord<11>,        // 19
    MergeByRecord<12>,        // 20
    MergeByRecord<13>,        // 21
};

// Entries 1..21: the paint routine of BlendModeRow(mode), except 8 and 9.
#define KP_PAINT_OPS(first)                                                                  \
  {first,           LightenPixelOp,     ScreenPixelOp,      DodgePixelOp,                  \
   AddPixelOp,      DarkenPixelOp,      MultiplyPixelOp,    BurnPixelOp,                   \
   SubtractPixelOp, SubtractNegaPixelOp, OverlayPixelOp,    SoftlightPixelOp,              \
   HardlightPixelOp, VividlightPixelOp, LinearlightPixelOp, PinlightPixelOp,               \
   DifferencePixelOp, ExclusionPixelOp, HuePixelOp,         SaturationPixelOp,             \
   ColorPixelOp,    LuminosityPixelOp}
// The two rows differ in entry 0 alone, so choosing not to keep alpha has an effect only for
// bmStandard. Do not rebuild this table through BlendModeRow: that would swap entries 8 and 9.
const PixelRoutine BlendPaintOps[2][kBlendModeCount] = {KP_PAINT_OPS(BlendPixelOverBySrcAlpha),
                                                        KP_PAINT_OPS(BlendPixel)};
#undef KP_PAINT_OPS

}  // namespace kp
