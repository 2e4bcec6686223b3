// How far a filter routine reads its source: the reach.
//
// A routine reads the unfiltered pixels from the work image and writes the
// layer inside the affected rectangle. The work image is sparse: its tiles
// are made from the layer when first asked for. So that a filter over a
// small selection of a large layer costs the tiles it needs, the run object
// asks for the routine's reach and makes only the tiles of the affected
// rectangle grown by it (cut to the block): the backup covers the affected
// rectangle alone.
//
// A reach is one of
// - nothing: the routine never reads the work image (it works on the
//   layer's own pixels, as the tone curves, or draws its own, as the
//   clouds);
// - around(m): it reads only within m pixels of the affected rectangle
//   (reads beyond the block clamp to its edge, which lies inside the grown
//   rectangle then);
// - everywhere: it may read any pixel of the block (positions that move
//   without a bound, or statistics of the whole layer).
// A filter states its reach where it is registered (the rule of its row in
// filters/filter_commands.cpp), and the player where it runs a routine of
// its own; the run object takes the rule with the routine it runs. A
// routine run without a rule reads everywhere (a test's probe); so does a
// record a reach cannot be read from. Where a reach depends on the record
// (a radius), it is taken from the record the run gets, before the routine
// checks it.
#pragma once

#include <cstdint>

#include "filters/context.h"
#include "raster/geometry.h"

namespace kp {

struct TFltReach {
  enum class TKind : uint8_t { kNothing, kAround, kEverywhere };
  TKind Kind = TKind::kEverywhere;
  int32_t Margin = 0;  // kAround: pixels beyond the affected rectangle

  static constexpr TFltReach Nothing() { return {TKind::kNothing, 0}; }
  static constexpr TFltReach Around(int32_t margin) { return {TKind::kAround, margin < 0 ? 0 : margin}; }
  static constexpr TFltReach Everywhere() { return {TKind::kEverywhere, 0}; }
  // Around(ceil(pixels)); everywhere for a distance that is not finite or
  // passes any block's side.
  static TFltReach AroundDistance(double pixels);
  // The wider of the two (around(m) at least around(m) of either).
  static TFltReach Wider(const TFltReach& a, const TFltReach& b);
  friend bool operator==(const TFltReach&, const TFltReach&) = default;
};

// The rule of a routine's reach over the record (params, size).
using TFltReachRule = TFltReach (*)(const void* params, int32_t size);

// The rule's reach over the record; everywhere without a rule.
inline TFltReach FltReachBy(TFltReachRule rule, const void* params, int32_t size) {
  return rule ? rule(params, size) : TFltReach::Everywhere();
}

// The part of a block of the size the work image must hold for a run over
// affected: affected grown by the margin and cut to the block; the whole
// block for everywhere; empty for nothing.
TRectLTRB FltReachRect(const TFltReach& reach, const TRectLTRB& affected, const TRasterSize& block);

}  // namespace kp
