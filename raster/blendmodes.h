// The 22 blend modes: per-pixel kernels, the blend table that describes each
// mode to the layer code, the merge routines and the blend-operation record.
//
// Two numberings meet here and are kept apart by type:
// - TBlendMode is the order shown to the user in tool settings and in the
//   blend-mode drop-downs (bmStandard = 0 ...); brushes store it.
// - TBlendRow is the row of the blend table (0 multiply, 1 add, 2 subtract,
//   3 normal ...); layers store it.
// BlendModeRow and BlendModeFromRow convert between them.
//
// Three routines exist per row, all with the PixelRoutine shape (pixel,
// colour, opacity 0..255):
// - PaintOp paints a colour onto a pixel with an opacity and keeps the
//   pixel's alpha;
// - LayerOp is PaintOp with the opacity multiplied by the colour's own alpha
//   (a layer pixel composited onto the flattened picture);
// - MergeOp composites a colour with its alpha onto a pixel that has its own
//   alpha and updates that alpha (a layer merged into a transparent one).
//
// The scalar routines are the reference. For loops over many pixels, use the
// span routines (raster/pixelspans.h): they pick one loop per rectangle and
// give exactly the bytes of the scalar routines.
#pragma once

#include <cstdint>

#include "raster/pixelops.h"

namespace kp {

inline constexpr int32_t kBlendModeCount = 22;

// The blend mode of brushes and tool settings, in the user's order.
enum class TBlendMode : uint8_t {
  bmStandard,
  bmLighten,
  bmScreen,
  bmDodge,
  bmDodgeLinear,
  bmDarken,
  bmMultiple,
  bmBurn,
  bmBurnLinear,
  bmBurnLinearNega,
  bmOverlay,
  bmSoftlight,
  bmHardlight,
  bmVividlight,
  bmLinearlight,
  bmPinlight,
  bmDifference,
  bmExclusion,
  bmHue,
  bmSaturation,
  bmColor,
  bmLuminosity,
};

// The blend mode of a layer: its row in BlendTable.
enum class TBlendRow : uint8_t {
  brMultiply,        // 0
  brAdd,             // 1
  brSubtract,        // 2: the layer holds amounts to subtract
  brStandard,        // 3
  brScreen,          // 4
  brOverlay,         // 5
  brHardlight,       // 6
  brSoftlight,       // 7
  brDifference,      // 8
  brExclusion,       // 9
  brDarken,          // 10
  brLighten,         // 11
  brBurn,            // 12
  brDodge,           // 13
  brHue,             // 14
  brSaturation,      // 15
  brColor,           // 16
  brLuminosity,      // 17
  brSubtractNega,    // 18: subtracts the complement of the colour
  brLinearlight,     // 19
  brVividlight,      // 20
  brPinlight,        // 21
};

inline constexpr int32_t RowIndex(TBlendRow row) { return static_cast<int32_t>(row); }
inline constexpr int32_t ModeIndex(TBlendMode mode) { return static_cast<int32_t>(mode); }

// A stored byte read as a row or a mode: masked with 0x7F first; false when
// the masked value lies above 21.
bool BlendRowFromByte(uint32_t value, TBlendRow& row);
bool BlendModeFromByte(uint32_t value, TBlendMode& mode);

// The two permutations. Each masks its argument with 0x7F; a value that is
// still above 21 (only possible through a cast) maps to standard.
TBlendRow BlendModeRow(TBlendMode mode);
TBlendMode BlendModeFromRow(TBlendRow row);

// ---- the blend table -------------------------------------------------------------

// SLayerParam.Flags.
inline constexpr uint32_t kBlendInvertAfterMerge = 0x01;  // a merge result is XORed with 0xFFFFFF
inline constexpr uint32_t kBlendStartFromSource = 0x08;   // the accumulator starts as the source
inline constexpr uint32_t kBlendNamedNeutral = 0x20;      // new-layer dialog names the neutral fill
inline constexpr uint32_t kBlendSkipZeroCoverage = 0x40;  // only in a TBlendOpRecord

// The id of a text (raster/texts.h), declared here without the table's ids
// so that this header does not change when a text is added.
enum class TextId : uint16_t;

// One row of the blend table.
struct SLayerParam {
  int32_t Row;
  TextId Name;            // display name: Text(Name)
  uint32_t NeutralColor;  // 0x00RRGGBB that leaves a picture unchanged
  PixelRoutine LayerOp;
  PixelRoutine PaintOp;
  uint32_t MergeBase;     // accumulator start of a merge (0x00RRGGBB)
  uint32_t Flags;
};

extern const SLayerParam BlendTable[kBlendModeCount];

inline const SLayerParam& BlendRowParam(TBlendRow row) { return BlendTable[RowIndex(row)]; }

// The blend-mode record that drives BlendRecordPixel.
struct TBlendOpRecord {
  uint32_t Base;          // the accumulator's starting colour
  uint32_t Flags;         // only the low byte is read: kBlendStartFromSource, kBlendSkipZeroCoverage
  PixelRoutine DestOp;    // paints the destination colour onto the accumulator
  PixelRoutine SourceOp;  // paints the source colour onto the accumulator with the mode
};

// Merge routines indexed by blend row (rows 1 and 2 share one routine).
extern const PixelRoutine LayerMergeOps[kBlendModeCount];
inline PixelRoutine LayerMergeOp(TBlendRow row) { return LayerMergeOps[RowIndex(row)]; }

// The records behind the merge routines of rows 5, 6, 7, 9 and 12..21, in that
// order: Base = the row's MergeBase, Flags 0, DestOp BlendPixel, SourceOp the
// row's PaintOp.
inline constexpr int32_t kMergeOpRecordCount = 14;
extern const TBlendOpRecord MergeOpRecords[kMergeOpRecordCount];

// Paint routines indexed by [keep alpha][TBlendMode], for the filters that
// paint generated colours with a mode chosen from a list in TBlendMode order.
// Entry 0 is BlendPixelOverBySrcAlpha (alpha grows) in row 0 and BlendPixel in
// row 1. Entries 8 and 9 deliberately hold the routines of rows 2 and 18,
// the other way round from BlendModeRow.
extern const PixelRoutine BlendPaintOps[2][kBlendModeCount];
inline PixelRoutine BlendPaintOp(bool keepAlpha, TBlendMode mode) {
  return BlendPaintOps[keepAlpha ? 1 : 0][ModeIndex(mode)];
}

// ---- per-channel kernels F(D, S) of the paint routines -------------------------------
// All take and give bytes 0..255.

uint32_t ScreenBlend(uint32_t d, uint32_t s);
uint32_t OverlayBlend(uint32_t d, uint32_t s);
uint32_t HardlightBlend(uint32_t d, uint32_t s);
uint32_t SoftlightBlend(uint32_t d, uint32_t s);
uint32_t DifferenceBlend(uint32_t d, uint32_t s);
uint32_t ExclusionBlend(uint32_t d, uint32_t s);
uint32_t DarkenBlend(uint32_t d, uint32_t s);
uint32_t LightenBlend(uint32_t d, uint32_t s);
uint32_t BurnBlend(uint32_t d, uint32_t s);
uint32_t DodgeBlend(uint32_t d, uint32_t s);
uint32_t LinearlightBlend(uint32_t d, uint32_t s);
uint32_t VividlightBlend(uint32_t d, uint32_t s);
uint32_t PinlightBlend(uint32_t d, uint32_t s);

// The soft-light term Q(D): sqrt(D/255) above one quarter, else the cubic
// ((16x − 12)x + 4)x, both in 16.16, scaled back to 0..255.
uint32_t SoftlightTerm(uint32_t d);

// The colour k moved to chroma s and luminance l (both 0..255); alpha is
// k's. Intermediate values can be negative; gray of them shifts
// arithmetically (it is a floor division by 65536).
uint32_t SetLumSat(uint32_t k, int32_t s, int32_t l);
// max − min of R, G, B.
int32_t ChromaOf(uint32_t colour);

// ---- the routines of each row -----------------------------------------------------

// Paint routines (alpha kept). Rows 0..3 are MultiplyPixelOp, AddPixelOp,
// SubtractPixelOp and BlendPixel of raster/pixelops.h.
void ScreenPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void OverlayPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void HardlightPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void SoftlightPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void DifferencePixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void ExclusionPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void DarkenPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void LightenPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void BurnPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void DodgePixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void HuePixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void SaturationPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void ColorPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void LuminosityPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
// Dc := max(0, Dc − (255 − Sc)·o/255).
void SubtractNegaPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void LinearlightPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void VividlightPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void PinlightPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);

// Layer routines of rows 4..21 (rows 0..3 are the *BySrcAlpha routines of
// raster/pixelops.h): the paint routine at opacity o·Sa/255.
void ScreenPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void OverlayPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void HardlightPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void SoftlightPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void DifferencePixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void ExclusionPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void DarkenPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void LightenPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void BurnPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void DodgePixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void HuePixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void SaturationPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void ColorPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void LuminosityPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void SubtractNegaPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void LinearlightPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void VividlightPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);
void PinlightPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity);

// Merge routines with their own formulas (row 3 is BlendPixelOverBySrcAlpha).
void MergePixelMultiply(uint32_t* pixel, uint32_t colour, int32_t opacity);
void MergePixelAddSubtract(uint32_t* pixel, uint32_t colour, int32_t opacity);
void MergePixelScreen(uint32_t* pixel, uint32_t colour, int32_t opacity);
void MergePixelDifference(uint32_t* pixel, uint32_t colour, int32_t opacity);
void MergePixelDarken(uint32_t* pixel, uint32_t colour, int32_t opacity);
void MergePixelLighten(uint32_t* pixel, uint32_t colour, int32_t opacity);

// Composites S at coverage Sa·o/255 through the record onto a pixel with its
// own alpha: the accumulator starts as Base (or S with kBlendStartFromSource),
// takes the destination colour at the destination alpha (DestOp), then the
// source at its coverage (SourceOp); the colour is the accumulator scaled up
// by 255 / union alpha.
void BlendRecordPixel(uint32_t* pixel, uint32_t colour, int32_t opacity, const TBlendOpRecord& record);

}  // namespace kp
