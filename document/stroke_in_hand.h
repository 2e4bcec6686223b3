// TStrokeInHand: the stroke a document is painting.
//
// A stroke is begin, one call per point, end. The points are canvas
// coordinates; the stroke paints into the work image of its layer, which is
// shown in the view image as it grows and written into the layer only at
// the end, with one undo record (kind 3) and, when recorded, one step of the
// event record (begin, batches of 16 points, the final batch). A stroke
// whose begin, a point batch, its end or its undo record is refused, or
// whose work image cannot hold its layer, is refused whole: what it recorded
// is rolled back, the work image is read again from the layer, the
// out-of-memory report is shown once and nothing reaches the layer; its
// further points are ignored and its end returns false.
//
// The object holds all a stroke keeps between its calls: whether one is
// open, refused or recorded, its layer and where its packets began, the
// points it took, the rects it gathered while nothing showed it, and the
// document's stroke procedure with the classic engines' walk. The document
// owns one (TPaperState::StrokeInHand).
#pragma once

#include <cstdint>

#include "document/paper_stroke.h"
#include "paint/classic_stroke.h"
#include "raster/cell_region.h"
#include "raster/geometry.h"

namespace kp {

class TFlowImage;
class TPaper;
class TStroke;
struct TCommandContext;
enum class TBlendRow : uint8_t;

class TStrokeInHand {
 public:
  explicit TStrokeInHand(TPaper& paper) : paper_(paper) {}
  TStrokeInHand(const TStrokeInHand&) = delete;
  TStrokeInHand& operator=(const TStrokeInHand&) = delete;

  // ---- the stroke ----
  // The engine is the document's procedure at the begin: the stroke manager
  // for procedure 2, the classic engines for 0 and 1; the points and the end
  // go to the engine the stroke began with. BeginStroke takes canvas
  // coordinates (the classic engines move the point by the layer's origin);
  // BeginStrokeDirect takes work-image coordinates, as the older records
  // hold them, and always paints with a classic engine.
  bool BeginStrokeDirect(const TCommandContext& context, TStroke& stroke, float x, float y,
                         float pressure);
  bool BeginStroke(const TCommandContext& context, TStroke& stroke, float x, float y,
                   float pressure);
  // The point is recorded (when the begin was), the procedure runs and the
  // segment's rect is shown; the result of ShowStrokeRect, false for a
  // dropped or refused point.
  bool AddStrokePoint(const TCommandContext& context, TStroke& stroke, float x, float y,
                      float pressure);
  // rect receives the stroke's rect (canvas coordinates, even-aligned).
  // True when the stroke reached the layer.
  bool EndStroke(const TCommandContext& context, TStroke& stroke, TRectXYWH& rect);
  // Ends an open stroke without writing it: the work image is read again
  // from the layer over the stroke's rect and the canvas recomposed there,
  // the stroke's packets are rolled back, no undo record is made and
  // nothing is reported (Escape, a lost capture, a dialog opening mid-
  // stroke, a replay stopped inside a stroke). False when no stroke was
  // open.
  bool AbortStroke(TFlowImage& flow, TStroke& stroke);

  // Between a begin and its end.
  bool Open() const { return open_; }
  // The points added to the open stroke since its begin (the last stroke's
  // after its end).
  int32_t Points() const { return points_; }
  // The stroke in hand was refused: nothing of it reached the layer or
  // stayed in the record.
  bool Refused() const { return refused_; }

  // ---- coverage and showing ----
  // The stroke paints coverage into the channel (the renderer's mode with
  // procedure 2; pen kinds 0 and 4 otherwise).
  bool StrokeUsesChannel(const TStroke& stroke) const;
  // The channel's coverage over a canvas rect turned into work-image pixels
  // (colour or gradation, or the second blur); the channel flag.
  bool ApplyStrokeCoverage(TFlowImage& flow, TStroke& stroke, const TRectXYWH& canvasRect);
  // Over a block rect, always from the layer's pre-stroke pixels: the
  // stroke's colour (or the gradation) by coverage × opacity; the 3 × 3
  // blur where coverage is 2 or more; the neutral colour of the layer's
  // blend row, erasing alpha unless the stroke keeps it (the coverage
  // fills).
  void PaintCoverageColor(TFlowImage& flow, TStroke& stroke, const TRectXYWH& blockRect);
  void PaintCoverageBlur(TFlowImage& flow, TStroke& stroke, const TRectXYWH& blockRect);
  void PaintCoverageNeutral(TFlowImage& flow, TStroke& stroke, const TRectXYWH& blockRect);
  // The coverage applied, the canvas image recomposed over the rect with the
  // work image for the stroke's layer, the grid, and the view image
  // rendered there; false when the rect misses the canvas. A document
  // without a view (no client area: a record replayed unattended) only
  // gathers the rects and does all of it once, at the stroke's end, which
  // gives the same work and canvas images.
  bool ShowStrokeRect(TFlowImage& flow, TStroke& stroke, const TRectXYWH& canvasRect);
  // While set, an open stroke's rects are gathered and shown at its end as
  // for a document without a view (the player's batch ticks, which replay
  // whole strokes with nothing painted on the screen between their batches).
  void SetStrokeDisplayDeferred(bool deferred) { displayDeferred_ = deferred; }
  TBlendRow StrokeLayerBlendRow(const TStroke& stroke) const;

  // ---- the procedure ----
  // Stores the routine as the procedure of that number: highest :=
  // max(highest, number), current := number. Procedure 0's routine frees the
  // undo manager (an older event stream plays without one).
  void SetProcedure(TPaperStrokeProc routine, uint8_t number);
  TPaperStrokeProc Procedure() const { return procedure_; }
  // The classic engine's walk state (axis of the segment, last axis).
  TDabWalkState& DabWalk() { return dabWalk_; }
  // What the stroke took from the document when it began (its drawing
  // context, the playing flag and the layer): the classic engines' dabs
  // paint for it without asking the document.
  const TStrokeSession& Session() const { return session_; }
  // The work image as the stroke paints it: seen at its layer's block.
  TStrokeTarget Target(TFlowImage& flow) const;

 private:
  enum TBeginKind { kBeginDirect, kBeginOnFlow, kBeginManaged };
  bool BeginStrokeAt(const TCommandContext& context, TStroke& stroke, float x, float y,
                     float pressure, TBeginKind kind);
  void RefuseStroke(TFlowImage& flow, TStroke& stroke);
  void StrokeRectNow(const TStroke& stroke, TRectXYWH& rect) const;
  void RestoreStrokeRect(TFlowImage& flow, const TRectXYWH& canvasRect);
  void ShowGatheredStroke(TFlowImage& flow, TStroke& stroke, bool compose);
  bool AnyLayerDithered() const;

  TPaper& paper_;
  TPaperStrokeProc procedure_ = PaperStrokeProcDab;
  TDabWalkState dabWalk_;
  TStrokeSession session_;
  bool open_ = false, refused_ = false;
  int32_t points_ = 0;
  bool recorded_ = false;
  bool managed_ = false;
  // The rects a stroke gathered while the document had no view: their
  // bounding rect (canvas coordinates, not clipped) and the canvas cells
  // they touched, which is all the canvas that needs composing again.
  bool unshown_ = false;
  bool displayDeferred_ = false;
  TRectLTRB unshownRect_;
  TCellRegion unshownCells_;
  int32_t layer_ = -1;
  uint32_t recordStart_ = 0;
  // The canvas point the stroke began at.
  float firstX_ = 0, firstY_ = 0;
};

}  // namespace kp
