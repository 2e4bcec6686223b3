// What the compositing of a tiled layer needs to know of the layer, and the
// lookups over the blend table that pick its routines.
//
// The layer object keeps these as its own fields (density, blend row,
// dither, dither density, random state) and hands a TLayerBlendParams to the
// compositing operations of CBlockVMTC (raster/blockvmtc.h); the pixels are
// the CBlockVMTC the operation is called on (or given as its source).
#pragma once

#include <cstdint>

#include "raster/blendmodes.h"
#include "raster/geometry.h"

namespace kp {

struct TLayerBlendParams {
  int32_t Density = 255;                       // opacity 0..255
  TBlendRow BlendRow = TBlendRow::brStandard;  // the layer's row of the blend table
  bool Dither = false;                         // draw through the random threshold
  int32_t DitherDensity = 255;                 // 0..255
  TRandomGen Random{};                         // the layer's generator; composites use a copy
};

// The row of a stored row number (masked with 0x7F); null when the masked
// value lies above 21. The one lookup that checks its row.
const SLayerParam* BlendModeInfo(uint32_t row);
inline const SLayerParam& BlendModeInfo(TBlendRow row) { return BlendRowParam(row); }

// The colour a new layer of the row is filled with (alpha 0).
inline uint32_t BlendRowNeutralColor(TBlendRow row) { return BlendRowParam(row).NeutralColor; }

// The routines of the reduced composite (painting previews, drawing into
// an opaque picture): multiply, add and subtract keep their own whole
// routine, which ignores the source alpha; every other row draws as
// standard over with the source alpha. Pieces of allocated tiles go
// through PieceOp, uniform colours through UniformOp (the same routine in
// every row).
struct TBlendRowProcs {
  PixelRoutine PieceOp;
  PixelRoutine UniformOp;
};
TBlendRowProcs BlendRowProcs(TBlendRow row);

// Pairs of rows whose merge has a direct routine.
struct TMergePair {
  TBlendRow LowerRow;
  TBlendRow UpperRow;
  PixelRoutine Routine;
};
inline constexpr int32_t kMergePairCount = 6;
extern const TMergePair MergePairTable[kMergePairCount];
// For merge modes 0..3, how many leading entries a lookup considers.
inline constexpr int32_t kMergeModeCount = 4;
extern const int32_t MergePairCounts[kMergeModeCount];

// The first of the first MergePairCounts[mode] entries with these rows;
// null when there is none or the mode lies outside 0..3.
const TMergePair* FindMergePair(TBlendRow lower, TBlendRow upper, uint32_t mode);

// Merge flags of the document's merge commands: the low 16 bits are the
// mode; bit 16 asks the record to skip pixels of zero coverage.
inline constexpr uint32_t kMergeFlagSkipZero = 0x10000;

// The blend-operation record of a merge of an upper row into a lower row
// without a direct pair: Base = the rows' common MergeBase or the larger of
// the two (unsigned); Flags = the upper row's, plus kBlendSkipZeroCoverage
// with kMergeFlagSkipZero; DestOp = the lower row's PaintOp; SourceOp = the
// upper row's PaintOp. Onto a flat target treated as a standard layer, pass
// brStandard as the lower row.
TBlendOpRecord MergeRecordFor(TBlendRow lower, TBlendRow upper, uint32_t mergeFlags);

}  // namespace kp
