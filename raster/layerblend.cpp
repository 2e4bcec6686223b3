/*
 * Answers lookups over the blend rows: a row's parameters, its drawing routines, and how two rows
 * merge. A merge finds its direct routine in a constant table, or is described by a record
 * combined from both rows' parameters.
 */
#include "raster/layerblend.h"

namespace kp {

const SLayerParam* BlendModeInfo(uint32_t row) {
  TBlendRow r;
  return BlendRowFromByte(row, r) ? &BlendRowParam(r) : nullptr;
}

TBlendRowProcs BlendRowProcs(TBlendRow row) {
  switch (row) {
    case TBlendRow::brMultiply:
      return {MultiplyPixelOp, MultiplyPixelOp};
    case TBlendRow::brAdd:
      return {AddPixelOp, AddPixelOp};
    case TBlendRow::brSubtract:
      return {SubtractPixelOp, SubtractPixelOp};
    default:
      return {BlendPixelBySrcAlpha, BlendPixelBySrcAlpha};
  }
}

// The routines are the merge routines of the rows named (LayerMergeOps
// entries 0, 1 and 2, 3), spelt out so the table is a constant.
const TMergePair MergePairTable[kMergePairCount] = {
    {TBlendRow::brMultiply, TBlendRow::brMultiply, MergePixelMultiply},
    {TBlendRow::brSubtract, TBlendRow::brSubtract, MergePixelAddSubtract},
    {TBlendRow::brStandard, TBlendRow::brMultiply, MergePixelMultiply},
    {TBlendRow::brMultiply, TBlendRow::brStandard, BlendPixelOverBySrcAlpha},
    {TBlendRow::brStandard, TBlendRow::brStandard, BlendPixelOverBySrcAlpha},
    {TBlendRow::brAdd, TBlendRow::brAdd, MergePixelAddSubtract},
};

// Each count is a prefix of MergePairTable, so reordering entries changes what a mode finds:
// standard onto standard, at index 4, is found only in mode 3.
const int32_t MergePairCounts[kMergeModeCount] = {2, 2, 4, 6};

const TMergePair* FindMergePair(TBlendRow lower, TBlendRow upper, uint32_t mode) {
  // Flag bits must be masked off first: 0x10002 gives null here, although its low 16 bits are mode
  // 2.
  if (mode >= static_cast<uint32_t>(kMergeModeCount)) return nullptr;
  for (int32_t i = 0; i < MergePairCounts[mode]; ++i) {
    const TMergePair& pair = MergePairTable[i];
    // Lower and upper are not interchangeable: multiply onto standard and standard onto multiply
    // have different routines.
    if (pair.LowerRow == lower && pair.UpperRow == upper) return &pair;
  }
  return nullptr;
}

TBlendOpRecord MergeRecordFor(TBlendRow lower, TBlendRow upper, uint32_t mergeFlags) {
  const SLayerParam& l = BlendRowParam(lower);
  const SLayerParam& u = BlendRowParam(upper);
  TBlendOpRecord record;
  record.Base = u.MergeBase > l.MergeBase ? u.MergeBase : l.MergeBase;
  // Only bit 16 of mergeFlags is read, so the mode bits may stay in.
  record.Flags = u.Flags | ((mergeFlags & kMergeFlagSkipZero) ? kBlendSkipZeroCoverage : 0);
  record.DestOp = l.PaintOp;
  record.SourceOp = u.PaintOp;
  return record;
}

}  // namespace kp
