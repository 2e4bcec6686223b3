// The strokes of the document: begin, one call per point, end, with their
// recording and undo, and the showing of a stroke while it grows; TPaper
// inherits them.
#pragma once

#include <cstdint>

#include "raster/geometry.h"

namespace kp {

class TFlowImage;
class TPaper;
class TStroke;
struct TCommandContext;
enum class TBlendRow : uint8_t;

class TPaperStrokeCommands {
 public:
  // The family of a paper seen only declared.
  static TPaperStrokeCommands& Of(TPaper& paper);

  // ---- strokes ----
  // A stroke is begin, one call per point, end. The points are canvas
  // coordinates; the stroke paints into the work image of its layer, which
  // is shown in the view image as it grows and written into the layer only
  // at the end, with one undo record (kind 3) and, when recorded, one step
  // of the event record (begin, batches of 16 points, the final batch).
  // A stroke whose begin, a point batch, its end or its undo record is
  // refused, or whose work image cannot hold its layer, is refused whole:
  // what it recorded is rolled back, the work image is read again from the
  // layer, the out-of-memory report is shown once and nothing reaches the
  // layer; its further points are ignored and its end returns false.
  //
  // The engine is the document's procedure slot at the begin: the stroke
  // manager for procedure 2, the classic engines for 0 and 1; the points
  // and the end go to the engine the stroke began with.
  // BeginStroke takes canvas coordinates (the classic engines move the
  // point by the layer's origin); BeginStrokeDirect takes work-image
  // coordinates, as the older records hold them, and always paints with a
  // classic engine.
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
  void SetStrokeDisplayDeferred(bool deferred);
  TBlendRow StrokeLayerBlendRow(const TStroke& stroke) const;

 protected:
  TPaperStrokeCommands() = default;
  ~TPaperStrokeCommands() = default;

 private:
  TPaper& Paper();
  const TPaper& Paper() const;

  // The stroke in hand.
  bool BeginStrokeAt(const TCommandContext& context, TStroke& stroke, float x, float y,
                     float pressure, int kind);
  void RefuseStroke(TFlowImage& flow, TStroke& stroke);
  void StrokeRectNow(const TStroke& stroke, TRectXYWH& rect) const;
  void RestoreStrokeRect(TFlowImage& flow, TStroke& stroke, const TRectXYWH& canvasRect);
  void ShowGatheredStroke(TFlowImage& flow, TStroke& stroke, bool compose);
  bool AnyLayerDithered() const;
};

}  // namespace kp
