// The figure families' commits: the shape strokes of the brush tools
// (kShapeFamily), the figure fills and the figure selections. A figure
// is gathered in client points (the rubber band the view draws); at the
// release, the double click or Space it is committed here: its points
// taken to the canvas (and the current layer's block), a shape stroked
// through the freehand tool without pressure or smoothing, a fill or a
// selection made by the document.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/geometry.h"
#include "model/figure_input.h"
#include "model/tools/tool.h"

namespace kp {

class TFlowImage;
class TFreehandTool;
class TPaper;

class TFigureCommitter {
 public:
  TFigureCommitter(TPaper& paper, TFlowImage& flow, TFreehandTool& freehand, IToolHost& host)
      : paper_(paper), flow_(flow), freehand_(freehand), host_(host) {}

  // A client point on the canvas (rounded), a canvas point in the current
  // layer's block, a client point on the zoom's grid.
  TPoint CanvasPoint(TPoint client) const;
  TPoint LayerPoint(TPoint canvas) const;
  TPoint SnapPoint(TPoint client, bool inclusive) const;
  // The line's end turned to a multiple of 15 degrees on the canvas (with
  // the constrain key), in client points.
  TPoint SnapLine(TPoint start, TPoint end, bool constrain) const;
  // The ellipse's outline in client points from a drag p0..p1 (empty for a
  // drag shorter than 16 client pixels).
  std::vector<TFloatPoint> EllipseOutline(TPoint p0, TPoint p1, bool square) const;

  // The commits of a figure from the press to the end point (client), its
  // gathered points in `points`; true when the document changed (the
  // window's document is then marked modified).
  bool CommitShape(TFigureKind kind, const TFigurePointList& points, TPoint press, TPoint end,
                   bool constrain);
  bool CommitFill(TFigureKind kind, const TFigurePointList& points, TPoint press, TPoint end,
                  bool constrain);
  // mode: how the selection combines with the one there.
  bool CommitSelection(TFigureKind kind, const TFigurePointList& points, TPoint press, TPoint end,
                       bool constrain, uint8_t mode);

 private:
  // A shape's stroke along client points.
  bool StrokePoints(const std::vector<TFloatPoint>& points, bool closed, float pressure);

  TPaper& paper_;
  TFlowImage& flow_;
  TFreehandTool& freehand_;
  IToolHost& host_;
};

}  // namespace kp
