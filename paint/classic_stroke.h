// The two classic stroke engines a document runs after each input point:
//
// - Procedure 0, StrokeProcDirect: the segment renderer of the older event
//   stream (TStroke::RenderSegment). It walks the newest segment a pixel at
//   a time along its longer axis and places a dab of the pen kind at every
//   m-th step, straight into the work image or its coverage channel.
// - Procedure 1, StrokeProcDabWalk: the classic engine the user can choose.
//   It steps the segment in increments of at most a pixel and calls the
//   document's dab routine of the pen kind from a nine-entry table (the
//   document fills the table; tests log through one of their own).
//
// Procedure 2 is the stroke manager (StrokeProcManaged, strokemngr.h).
#pragma once

#include <array>
#include <cstdint>

#include "paint/paint_document.h"
#include "paint/stroke.h"
#include "raster/blendmodes.h"

namespace kp {

class CBlockVMTC;

// What the segment renderer needs of the layer a stroke paints on: its
// blend row (the eraser's colour) and its tiles (the blur's source; nullptr
// leaves the blur out).
struct TSegmentLayer {
  TBlendRow BlendRow = TBlendRow::brStandard;
  const CBlockVMTC* Tiles = nullptr;
};

// The walk's running state, kept by the document: the axis of the segment
// being walked (1: it runs more across than down), the axis of the last step
// (−1 at the start of a stroke) and the position after it.
struct TDabWalkState {
  int32_t XMajor = 0;
  int32_t LastAxis = -1;
  float LastX = 0, LastY = 0;
};

// One dab of the walk: the centre (x, y) in the work image's pixels, the
// density (the pressure factor 0..1) and the size (the dab radius). The
// walk's state tells a routine which way the segment runs; the stroke's
// session (taken when it began) what it paints through.
using TClassicDabRoutine = void (*)(const TStrokeSession& session, const TStrokeTarget& target,
                                    TStroke& stroke, const TDabWalkState& walk, float x, float y,
                                    float density, float size);
// The dab routines by pen kind 0..8; a null entry places no pixels (the
// counters still run).
using TClassicDabTable = std::array<TClassicDabRoutine, kPenKindCount>;

// The walk's constants of a pen kind: the fixed minimum size ratio of
// records of version 0 (negative: none), and the sizes below which every
// step gets a dab (dense) and the steps are halved (sub-step).
struct TDabWalkKind {
  float FixedMinRatio;
  float DenseThreshold;
  float SubStepThreshold;
};
// Those of kinds 0..8; nullptr for another kind.
const TDabWalkKind* DabWalkKind(int32_t kind);

// The walk's dab interval before the dense threshold: ceil(spacing × width)
// with the product in double, as the engine has always computed it. The
// float 1/6 lies above 1/6, so a width of 6 gives 1.0000000298 and 2 (a
// float product would round to 1 and give 1). At least 1: a width of 0 (a
// replayed stroke that never set one) would give 0.
int32_t DabWalkInterval(float spacing, float width);

// Procedure 0: history points 2 (older) and 1 (newer) of the stroke, their
// pressures raised to the stroke's gamma (when not 0) and held to 0..1, are
// rendered into the target's image and channel as a segment of the
// session's layer (its blend row and tiles).
void StrokeProcDirect(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke);
// The same with the session taken from the document for the stroke's layer.
void StrokeProcDirect(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke);

// Procedure 1: the walk from history point 2 to point 1, moved into the
// layer's block, with the pressures raised to the gamma. A dab every k-th
// step (k = ceil(spacing × width), 1 below the dense threshold), two half
// steps a pixel below the sub-step threshold; DabCount counts the dabs.
// Nothing for a pen kind outside 0..8, a segment of length 0, a non-finite
// value or a segment longer than the stroke manager's longest (a replayed
// point far away would take millions of steps). The session's layer origin
// moves the points; the dabs get the session.
void StrokeProcDabWalk(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
                       const TClassicDabTable& dabs, TDabWalkState& walk);
// The same with the session taken from the document for the stroke's layer.
void StrokeProcDabWalk(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke,
                       const TClassicDabTable& dabs, TDabWalkState& walk);

}  // namespace kp
