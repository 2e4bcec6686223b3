/*
 * Turns a finished figure, held as client points, into one change of the document. Shapes stay in
 * client points until StrokePoints takes them to the canvas and feeds them to the freehand tool,
 * while fills and selections go through CanvasPoint and then LayerPoint and are run as document
 * commands. A commit marks the document modified just when that work reports success. Point lists
 * and strokes are built under TryAllocate, so a lack of memory is reported and ends the commit
 * with false.
 */
#include "model/tools/figure_tool.h"
#include "document/command_context.h"
#include "document/commands/fills.h"
#include "document/commands/selection.h"
#include "document/document_session.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "model/tools/freehand_tool.h"
#include "model/view_geometry.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "raster/out_of_memory.h"
#include <cmath>
#include <exception>
#include <new>

namespace kp {

namespace {

// An ellipse drawn closer than this (client pixels) is no figure.
constexpr float kFigureEllipseMinimum = 16.0f;

// The stroke of a shape figure is drawn by the program: without pen
// pressure and smoothing, and with the stroke manager's pressure switched
// off. Everything goes back on every path.
class TFigureStrokeSettings {
 public:
  // The initializer list copies the stroke's values before the body alters them. The object must
  // live until the last point of the figure is handed over, as its end brings the pen settings
  // back.
  TFigureStrokeSettings(TStroke& stroke, CStrokeMngr* manager)
      : stroke_(stroke),
        manager_(manager),
        pressureOpacity_(stroke.PressureOpacity()),
        pressureSize_(stroke.PressureSize()),
        changed_(stroke.Changed()),
        scripted_(stroke.Scripted),
        noSmoothing_(stroke.NoSmoothing) {
    stroke.Scripted = true;
    stroke.NoSmoothing = true;
    stroke.SetPressureOpacity(false);
    stroke.SetPressureSize(false);
    if (manager_) {
      manager_->GetParams(params_);
      smoothing_ = manager_->GetSmoothing();
      // The changes are made on a copy, since params_ has to keep the values the destructor puts
      // back.
      TStrokeParams flat = params_;
      flat.PressureSize = 0;
      flat.PressureOpacity = 0;
      manager_->SetParams(flat);
      manager_->SetSmoothing(0);
    }
  }
  ~TFigureStrokeSettings() {
    stroke_.SetPressureOpacity(pressureOpacity_);
    stroke_.SetPressureSize(pressureSize_);
    // The changed flag goes back after the two pressure setters, so it ends as it was found even
    // if a setter touches it.
    stroke_.SetChanged(changed_);
    stroke_.Scripted = scripted_;
    stroke_.NoSmoothing = noSmoothing_;
    if (manager_) {
      manager_->SetParams(params_);
      manager_->SetSmoothing(smoothing_);
    }
  }
  TFigureStrokeSettings(const TFigureStrokeSettings&) = delete;
  TFigureStrokeSettings& operator=(const TFigureStrokeSettings&) = delete;

 private:
  TStroke& stroke_;
  CStrokeMngr* manager_;
  bool pressureOpacity_, pressureSize_, changed_, scripted_, noSmoothing_;
  TStrokeParams params_;
  uint8_t smoothing_ = 0;
};

std::vector<TFloatPoint> Floats(const std::vector<TPoint>& points) {
  std::vector<TFloatPoint> out;
  out.reserve(points.size());
  for (const TPoint& p : points) out.push_back({float(p.x), float(p.y)});
  return out;
}

}  // namespace

TPoint TFigureCommitter::CanvasPoint(TPoint client) const {
  float x = float(client.x), y = float(client.y);
  TPaperState::Of(paper_).View().ClientToCanvas(x, y);
  return {RoundToInt(x), RoundToInt(y)};
}

// The layer's WindowX and WindowY are added to go from canvas to block: with WindowX -30, canvas x
// 100 is block x 70. The sum is made in double and clamped, so it cannot wrap at the ends of
// int32. Without a current layer the canvas point comes back as it is.
TPoint TFigureCommitter::LayerPoint(TPoint canvas) const {
  const CLayerData* layer = TPaperState::Of(paper_).CurrentLayer();
  if (!layer) return canvas;
  return {SaturateToInt32(double(canvas.x) + layer->WindowX),
          SaturateToInt32(double(canvas.y) + layer->WindowY)};
}

TPoint TFigureCommitter::SnapPoint(TPoint client, bool inclusive) const {
  return SnapToZoomGrid(client, TPaperState::Of(paper_).View().ZoomRatio(), inclusive);
}

// Both ends go to the canvas before the angle is snapped and the result comes back to the window,
// so the angle counts on the canvas even where the view is turned.
TPoint TFigureCommitter::SnapLine(TPoint start, TPoint end, bool constrain) const {
  if (!constrain) return end;
  float sx = float(start.x), sy = float(start.y), ex = float(end.x), ey = float(end.y);
  TPaperState::Of(paper_).View().ClientToCanvas(sx, sy);
  TPaperState::Of(paper_).View().ClientToCanvas(ex, ey);
  TFloatPoint snapped = SnapLineAngle({sx, sy}, {ex, ey});
  TPaperState::Of(paper_).View().CanvasToWindow(snapped);
  // The 0.01 keeps a coordinate that rounding left just under a whole number from losing a pixel:
  // 119.995 gives 120, while 119.5 still gives 119.
  return {SaturateToInt32(std::trunc(double(snapped.x) + 0.01)),
          SaturateToInt32(std::trunc(double(snapped.y) + 0.01))};
}

std::vector<TFloatPoint> TFigureCommitter::EllipseOutline(TPoint p0, TPoint p1, bool square) const {
  // The length is measured in client pixels, before the conversion, so the minimum is the same at
  // any zoom. A drag of 9 by 12 is 15 long and passes 0 on; one of 12 by 16 is 20 long and passes
  // 20.
  const float dx = float(p1.x - p0.x), dy = float(p1.y - p0.y);
  const float distance = std::sqrt(dx * dx + dy * dy);
  float x0 = float(p0.x), y0 = float(p0.y), x1 = float(p1.x), y1 = float(p1.y);
  TPaperState::Of(paper_).View().ClientToCanvas(x0, y0);
  TPaperState::Of(paper_).View().ClientToCanvas(x1, y1);
  const auto three = EllipseFigurePoints({x0, y0}, {x1, y1}, square,
                                         distance >= kFigureEllipseMinimum ? distance : 0.0f);
  if (!three) return {};
  TFloatPoint left = three->left, right = three->right, top = three->top;
  TPaperState::Of(paper_).View().CanvasToWindow(left);
  TPaperState::Of(paper_).View().CanvasToWindow(right);
  TPaperState::Of(paper_).View().CanvasToWindow(top);
  return EllipseFigureOutline(left, right, top);
}

bool TFigureCommitter::StrokePoints(const std::vector<TFloatPoint>& points, bool closed,
                               float pressure) {
  TStroke* stroke = host_.CurrentStroke();
  if (!stroke || points.empty()) return false;
  const std::vector<TFloatPoint> path = FigureStrokePath(points, closed);
  const auto add = [&](TFloatPoint p) {
    TPaperState::Of(paper_).View().ClientToCanvas(p.x, p.y);
    freehand_.AddPoint(*stroke, p.x, p.y, pressure);
  };
  // The last point is held back from this loop, because EndAt both places it and closes the
  // stroke. A path of one point would then never be begun, so it is added once below and ended at
  // the same spot.
  for (size_t i = 0; i + 1 < path.size(); ++i) add(path[i]);
  if (path.size() == 1) add(path[0]);
  TFloatPoint last = path.back();
  TPaperState::Of(paper_).View().ClientToCanvas(last.x, last.y);
  freehand_.EndAt(*stroke, last.x, last.y);
  return true;
}

bool TFigureCommitter::CommitShape(TFigureKind kind, const TFigurePointList& figure, TPoint press,
                              TPoint point, bool constrain) {
  TStroke* stroke = host_.CurrentStroke();
  if (!stroke || !figure.Allocated()) return false;
  bool drawn = false;
  // The settings object lives inside this lambda, so the stroke and the manager are back to their
  // own values before any failure is reported below.
  const auto draw = [&] {
    const TFigureStrokeSettings settings(*stroke, IDocumentSession::Of(paper_).StrokeManager());
    const float pressure = stroke->GetEffectiveOpacity();
    const int32_t count = figure.Count();
    switch (kind) {
      case TFigureKind::Rectangle:
        if (count > 3)
          drawn = StrokePoints(Floats({figure[0], figure[1], figure[2], figure[3]}), true, pressure);
        break;
      case TFigureKind::Polygon: {
        const auto vertices = FigureVerticesWithEnd(figure.Data(), count, point);
        if (vertices.size() > 1) drawn = StrokePoints(Floats(vertices), true, pressure);
        break;
      }
      case TFigureKind::Ellipse: {
        const auto outline = EllipseOutline(press, point, constrain);
        // EllipseOutline answers an empty list for a drag that is too short, and then nothing is
        // stroked.
        if (outline.size() > 2) drawn = StrokePoints(outline, true, pressure);
        break;
      }
      case TFigureKind::Line:
        if (count > 0) {
          point = SnapLine(figure[0], point, constrain);
          drawn = StrokePoints(Floats({figure[0], point}), false, pressure);
        }
        break;
      case TFigureKind::Polyline:
        if (count > 0) {
          std::vector<TPoint> vertices(figure.Data(), figure.Data() + count);
          vertices.push_back(point);
          drawn = StrokePoints(Floats(vertices), false, pressure);
        }
        break;
      case TFigureKind::Lasso:
        break;
    }
  };
  try {
    if (!TryAllocate(draw)) {
      ReportOutOfMemory(&paper_);
      return false;
    }
  } catch (const std::exception&) {
    ReportExecException(&paper_);
    return false;
  }
  if (drawn) host_.MarkModified();
  return drawn;
}

// Fills take the end point as it comes, without the zoom grid that CommitSelection applies. The
// polygon and lasso use the gathered points; the rectangle and ellipse need just the press and the
// end.
bool TFigureCommitter::CommitFill(TFigureKind kind, const TFigurePointList& figure, TPoint press,
                             TPoint point, bool constrain) {
  const int32_t layer = TPaperState::Of(paper_).CurrentLayerIndex();
  const TPoint p0 = CanvasPoint(press);
  bool done = false;
  switch (kind) {
    case TFigureKind::Rectangle: {
      // Corner 2 is the one opposite the press, already squared when the constrain key asks for
      // it.
      const TPoint p1 = RectangleFigureCorners(p0, CanvasPoint(point), constrain)[2];
      done = CFillRectCommand(layer, LayerPoint(p0), LayerPoint(p1), true)
                 .Run(paper_, TCommandContext::Interactive(&flow_));
      break;
    }
    case TFigureKind::Polygon:
    case TFigureKind::Lasso: {
      if (!figure.Allocated()) return false;
      // The closed outline in layer coordinates; without the memory for it
      // the fill is refused before anything is recorded.
      std::vector<TPoint> vertices;
      if (!TryAllocate([&] {
            vertices = FigureVerticesWithEnd(figure.Data(), figure.Count(), point);
            // Leaving here still counts as success for TryAllocate, so the size is tested again
            // after it.
            if (vertices.size() < 3) return;
            for (TPoint& v : vertices) v = LayerPoint(CanvasPoint(v));
            // The ends are compared after the conversion, as different client points can meet on
            // one pixel: at four times zoom, client 100 and 101 both round to canvas 25. A
            // triangle that is still open gets a fourth vertex equal to its first.
            if (vertices.back().x != vertices.front().x || vertices.back().y != vertices.front().y)
              vertices.push_back(vertices.front());
          })) {
        ReportOutOfMemory(&paper_);
        return false;
      }
      if (vertices.size() < 3) return false;
      done = CFillPolygonCommand(layer, vertices.data(), int32_t(vertices.size()))
                 .Run(paper_, TCommandContext::Interactive(&flow_));
      break;
    }
    case TFigureKind::Ellipse: {
      if (press == point) return false;
      TPoint p1 = CanvasPoint(point);
      if (constrain) p1 = RectangleFigureCorners(p0, p1, true)[2];
      done = CFillEllipseCommand(layer, 1, LayerPoint(p0), LayerPoint(p1))
                 .Run(paper_, TCommandContext::Interactive(&flow_));
      break;
    }
    default: return false;
  }
  if (done) host_.MarkModified();
  return done;
}

bool TFigureCommitter::CommitSelection(TFigureKind kind, const TFigurePointList& figure, TPoint press,
                                  TPoint at, bool constrain, uint8_t mode) {
  const int32_t layer = TPaperState::Of(paper_).CurrentLayerIndex();
  // A selection squares its figure only while there is no selection: the
  // key then adds to it.
  const bool square = constrain && !TPaperState::Of(paper_).HasSelection();
  const TPoint p0 = CanvasPoint(press);
  bool done = false;
  switch (kind) {
    case TFigureKind::Rectangle: {
      // The test uses the raw end point, ahead of the snapping. A drag from (10, 10) to (50, 10)
      // has no height and selects nothing.
      if (press.x == at.x || press.y == at.y) return false;
      TPoint p1 = CanvasPoint(SnapPoint(at, false));
      if (square) p1 = RectangleFigureCorners(p0, p1, true)[2];
      done = CSelectShapeCommand::Rect(layer, LayerPoint(p0), LayerPoint(p1), mode)
                 .Run(paper_, TCommandContext::Interactive(&flow_));
      break;
    }
    case TFigureKind::Polygon:
    case TFigureKind::Lasso: {
      if (!figure.Allocated()) return false;
      const TPoint point = SnapPoint(at, true);
      // The outline in layer coordinates; without the memory for it the
      // selection is refused before anything is recorded.
      std::vector<TPoint> vertices;
      if (!TryAllocate([&] {
            vertices = FigureVerticesWithEnd(figure.Data(), figure.Count(), point);
            for (TPoint& v : vertices) v = LayerPoint(CanvasPoint(v));
          })) {
        ReportOutOfMemory(&paper_);
        return false;
      }
      if (vertices.size() < 3) return false;
      done = CSelectShapeCommand::Polygon(layer, vertices.data(), int32_t(vertices.size()), mode)
                 .Run(paper_, TCommandContext::Interactive(&flow_));
      break;
    }
    case TFigureKind::Ellipse: {
      // Only a drag without any movement is refused here; one along a single axis goes on to the
      // command.
      if (press == at) return false;
      TPoint p1 = CanvasPoint(SnapPoint(at, true));
      if (square) p1 = RectangleFigureCorners(p0, p1, true)[2];
      done = CSelectShapeCommand::Ellipse(layer, 1, LayerPoint(p0), LayerPoint(p1), mode)
                 .Run(paper_, TCommandContext::Interactive(&flow_));
      break;
    }
    default: return false;
  }
  if (done) host_.MarkModified();
  return done;
}

}  // namespace kp
