// The document window's figure tools: the shape strokes of the brush tools
// (line, polyline, rectangle, ellipse, polygon), the figure fills and the
// figure selections. A figure begins at a press, follows the drag (or, for
// polygons and polylines, takes one vertex per click), shows its outline
// as a dotted rubber band and is committed through slot 11 at the release,
// the double click or the Space key. Also the text commit that the text
// window calls.
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QTimer>
#include <cmath>
#include <new>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper.h"
#include "paint/shapefill.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "widgets/cursors.h"
#include "widgets/document_links.h"
#include "widgets/grabber.h"
#include "model/canvas_input.h"
#include "model/selection_commands.h"
#include "model/tool_model.h"
#include "model/view_geometry.h"

namespace kp {

namespace {
// An ellipse drawn closer than this (client pixels) is no figure.
constexpr float kFigureEllipseMinimum = 16.0f;
constexpr int32_t kFigureSpace = 0x20, kFigureEscape = 0x1B;
constexpr int32_t kInfoStart = 2, kInfoEnd = 3;

}  // namespace

// The stroke of a shape figure is drawn by the program: without pen
// pressure and smoothing, and with the stroke manager's pressure switched
// off. Everything goes back on every path.
class TFigureStrokeSettings {
 public:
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

// ---- helpers ------------------------------------------------------------------------------

bool TDrawWindow::CurrentFigure(TFigureTool& figure) const {
  return FigureOfMode(DocumentToolWindow().DrawingMode(), figure);
}

bool TDrawWindow::ConstrainKeyDown() const {
  const int32_t mods = Keys().ModifierState();
  return profile_.ShortcutMode == 1 ? (mods & kModCtrl) != 0 : (mods & kModShift) != 0;
}

bool TDrawWindow::SubtractKeyDown() const {
  const int32_t mods = Keys().ModifierState();
  if (profile_.ShortcutMode == 1) return (mods & kModCtrl) != 0;
  return profile_.ShortcutMode == 0 && (mods & kModAlt) != 0;
}

TPoint TDrawWindow::FigureCanvasPoint(const QPoint& point) const {
  float x = float(point.x()), y = float(point.y());
  paper_->WindowToCanvas(clientWidth_, clientHeight_, x, y);
  return {RoundToInt(x), RoundToInt(y)};
}

TPoint TDrawWindow::FigureLayerPoint(const TPoint& canvas) const {
  const CLayerData* layer = paper_->LayerAt(paper_->CurrentLayerIndex());
  if (!layer) return canvas;
  return {SaturateToInt32(double(canvas.x) + layer->WindowX),
          SaturateToInt32(double(canvas.y) + layer->WindowY)};
}

QPoint TDrawWindow::FigureClientPoint(TPoint canvas) const {
  paper_->CanvasToWindowInt(canvas);
  return {canvas.x, canvas.y};
}

QPoint TDrawWindow::SnapFigurePoint(const QPoint& point, bool inclusive) const {
  const TPoint snapped = SnapToZoomGrid({point.x(), point.y()}, ZoomRatio(), inclusive);
  return {snapped.x, snapped.y};
}

QPoint TDrawWindow::SnapFigureLine(const QPoint& start, const QPoint& end) const {
  if (!ConstrainKeyDown()) return end;
  float sx = float(start.x()), sy = float(start.y()), ex = float(end.x()), ey = float(end.y());
  paper_->WindowToCanvas(clientWidth_, clientHeight_, sx, sy);
  paper_->WindowToCanvas(clientWidth_, clientHeight_, ex, ey);
  TFloatPoint snapped = SnapLineAngle({sx, sy}, {ex, ey});
  paper_->CanvasToWindow(snapped);
  return {SaturateToInt32(std::trunc(double(snapped.x) + 0.01)),
          SaturateToInt32(std::trunc(double(snapped.y) + 0.01))};
}

void TDrawWindow::ShowFigureInfo(int32_t mode, const QPoint& point) {
  float x = float(point.x()), y = float(point.y());
  paper_->WindowToCanvas(clientWidth_, clientHeight_, x, y);
  DocumentToolWindow().UpdateInfoPanel(mode, x, y);
}

void TDrawWindow::AbortAfterOutOfMemory() {
  ReportOutOfMemory(paper_.get());
  AbortInput();
}

void TDrawWindow::AbortAfterException() {
  ReportExecException(paper_.get());
  AbortInput();
}

// ---- the figure -----------------------------------------------------------------------------

std::vector<TFloatPoint> TDrawWindow::EllipseFigureFloats(const QPoint& p0, const QPoint& p1,
                                                          bool square) const {
  const float dx = float(p1.x() - p0.x()), dy = float(p1.y() - p0.y());
  const float distance = std::sqrt(dx * dx + dy * dy);
  float x0 = float(p0.x()), y0 = float(p0.y()), x1 = float(p1.x()), y1 = float(p1.y());
  paper_->WindowToCanvas(clientWidth_, clientHeight_, x0, y0);
  paper_->WindowToCanvas(clientWidth_, clientHeight_, x1, y1);
  const auto three = EllipseFigurePoints({x0, y0}, {x1, y1}, square,
                                         distance >= kFigureEllipseMinimum ? distance : 0.0f);
  if (!three) return {};
  TFloatPoint left = three->left, right = three->right, top = three->top;
  paper_->CanvasToWindow(left);
  paper_->CanvasToWindow(right);
  paper_->CanvasToWindow(top);
  return EllipseFigureOutline(left, right, top);
}

void TDrawWindow::SetEllipseFigure(const QPoint& p0, const QPoint& p1, bool square) {
  figure_.SetCount(0);
  const std::vector<TFloatPoint> outline = EllipseFigureFloats(p0, p1, square);
  if (outline.empty()) return;
  std::vector<TPoint> points(outline.size());
  FloorPoints(outline.data(), points.data(), int32_t(outline.size()));
  if (!figure_.Assign(points.data(), int32_t(points.size()))) throw std::bad_alloc();
}

void TDrawWindow::CancelFigure() {
  const bool moved = (inputFlags_ & inputflag::Moved) != 0;
  inputFlags_ &= ~inputflag::PressHeld;
  RestoreAntialias();
  if (moved) {
    if ((inputFlags_ & inputflag::MiddleDrag) && IsTemporaryToolActive())
      AbortButtonDrag(Qt::MiddleButton, kShiftMiddle, nullptr);
    else
      CancelButtonDrag(true);
  }
  inputFlags_ &= ~(inputflag::Overlay | inputflag::Moved);
  figure_.SetCount(0);
  update();
}

// ---- press and drag -------------------------------------------------------------------------

void TDrawWindow::FigurePress(int32_t family, const QPoint& at) {
  if (!paper_ || (inputFlags_ & inputflag::PressHeld)) return;
  TFigureTool figure;
  if (!CurrentFigure(figure) || figure.family != family) return;
  QPoint point = at;
  if (family == 8) {
    point = SnapFigurePoint(point, true);
    pressPoint_ = point;
  }
  if (!BeginFigure(point, IsMultiClickFigure(figure.kind))) return;
  inputFlags_ &= ~inputflag::PressPending;
  if (figure.kind == TFigureKind::Line || figure.kind == TFigureKind::Lasso) {
    figure_.SetCount(1);
    figure_[0] = {point.x(), point.y()};
    figure_[1] = figure_[0];
  } else {
    ShowFigureInfo(kInfoStart, point);
  }
}

void TDrawWindow::ShapePress(int32_t, const QPoint& point) { FigurePress(6, point); }
void TDrawWindow::FillPress(int32_t, const QPoint& point) { FigurePress(7, point); }
void TDrawWindow::SelectPress(int32_t, const QPoint& point) { FigurePress(8, point); }

void TDrawWindow::FigureDrag(int32_t family, const QPoint& at) {
  if (!paper_ || !figure_.Allocated()) return;
  TFigureTool figure;
  if (!CurrentFigure(figure) || figure.family != family) return;
  QPoint point = family == 8 ? SnapFigurePoint(at, true) : at;
  if (point == figureLast_) return;
  // A selection squares its figure only while there is no selection: the
  // key then adds to it.
  const bool square = ConstrainKeyDown() && (family != 8 || !paper_->HasSelection());
  try {
    if (inputFlags_ & inputflag::PressHeld) {
      if (!IsMultiClickFigure(figure.kind)) return;
      figure_[figure_.Count()] = {point.x(), point.y()};
    } else {
      switch (figure.kind) {
        case TFigureKind::Rectangle: SetRectangleFigure(pressPoint_, point, square); break;
        case TFigureKind::Ellipse: SetEllipseFigure(pressPoint_, point, square); break;
        case TFigureKind::Line:
          if (figure_.Count() > 0) {
            const TPoint start = figure_[0];
            point = SnapFigureLine(QPoint(start.x, start.y), point);
            figure_[figure_.Count()] = {point.x(), point.y()};
          }
          break;
        case TFigureKind::Lasso:
          if (!figure_.AppendLasso({point.x(), point.y()})) throw std::bad_alloc();
          break;
        default: break;
      }
    }
    ShowFigureInfo(kInfoEnd, point);
    figureLast_ = point;
    ShowFigureOverlay();
    SetAutoScroll(true);
  } catch (const std::bad_alloc&) {
    AbortAfterOutOfMemory();
  } catch (const std::exception&) {
    AbortAfterException();
  }
}

void TDrawWindow::ShapeDrag(int32_t, const QPoint& point) { FigureDrag(6, point); }
void TDrawWindow::FillDrag(int32_t, const QPoint& point) { FigureDrag(7, point); }
void TDrawWindow::SelectDrag(int32_t, const QPoint& point) { FigureDrag(8, point); }

// ---- release, double click, right button, keys -----------------------------------------------

void TDrawWindow::FigureRelease(int32_t, const QPoint& point) {
  if (!paper_) return;
  if (!(inputFlags_ & inputflag::PressHeld)) {
    const int32_t family = FamilyOfMode(DocumentToolWindow().DrawingMode());
    RestoreAntialias();
    CallReevaluateHandler(pressPoint_, point);
    inputFlags_ &= ~(inputflag::Overlay | inputflag::Moved);
    figure_.SetCount(0);
    RefreshView(family == 7 || NeedsViewRebuild());
    return;
  }
  if (point == pressPoint_) return;
  if (!figure_.AddVertex({point.x(), point.y()})) {
    AbortAfterOutOfMemory();
    return;
  }
  pressPoint_ = figureLast_ = point;
  ShowFigureInfo(kInfoStart, point);
  inputFlags_ |= inputflag::Moved;
}

void TDrawWindow::SelectRelease(int32_t shift, const QPoint& at) {
  if (!paper_) return;
  const QPoint point = SnapFigurePoint(at, true);
  // A click outside the selection, without the keys that combine, drops it.
  if (!(inputFlags_ & inputflag::Moved) && point == pressPoint_ && paper_->SelectionValueAt({point.x(), point.y()}) <= 0 &&
      !(Keys().ModifierState() & kModShift) && !SubtractKeyDown()) {
    if (paper_->CancelSelection(flow_.get(), paper_->CurrentLayerIndex(), true)) {
      SetModified(true);
      RefreshMaskPanel();
    }
  }
  FigureRelease(shift, point);
}

void TDrawWindow::FigureDoubleClick(int32_t shift, const QPoint& point) {
  if (TGrabberControl* grabber = DocumentToolWindow().Grabber(); grabber && grabber->isVisible()) {
    grabber->SetScale(1.0f);
    return;
  }
  if (!paper_ || !(inputFlags_ & inputflag::PressHeld)) return;
  CallReevaluateHandler(pressPoint_, point);
  // The figure ends as a drag of the left button would.
  inputFlags_ |= inputflag::LeftDrag;
  AbortInput();
  figure_.SetCount(0);
  (void)shift;
}

void TDrawWindow::FigureRightPress(int32_t shift, const QPoint& point) {
  if (!(inputFlags_ & inputflag::PressHeld)) {
    RightClickPick(shift, point);
    return;
  }
  if (!figure_.RemoveVertex({point.x(), point.y()})) {
    AbortInput();
    figure_.SetCount(0);
    return;
  }
  const TPoint start = figure_[figure_.Count() - 1];
  RefreshView(false);
  update();
  ShowFigureInfo(kInfoStart, QPoint(start.x, start.y));
}

void TDrawWindow::FigureKey(int key) {
  if (!paper_) return;
  const bool dragging =
      (inputFlags_ & (inputflag::LeftDrag | inputflag::RightDrag)) ||
      ((inputFlags_ & inputflag::MiddleDrag) && IsTemporaryToolActive());
  if (!(inputFlags_ & inputflag::PressHeld) && !dragging) return;
  if (key == kFigureEscape) {
    CancelFigure();
  } else if (key == kFigureSpace) {
    CallReevaluateHandler(pressPoint_, figureLast_);
    inputFlags_ |= inputflag::LeftDrag;
    AbortInput();
    figure_.SetCount(0);
  }
}

void TDrawWindow::SelectKey(int key) {
  // With nothing under way an arrow moves the selection by the keyboard
  // (refused with a beep while the document plays); any other key, or
  // one while a figure or a drag is open, goes to the figure.
  const bool busy = (inputFlags_ & (inputflag::LeftDrag | inputflag::RightDrag |
                                    inputflag::MiddleDrag | inputflag::PressHeld)) ||
                    KeyboardMoveActive();
  if (!busy && BeginKeyboardMove(1, key)) return;
  FigureKey(key);
}

// ---- hover ------------------------------------------------------------------------------------

void TDrawWindow::FigureHover(int32_t shift, const QPoint& point) {
  if (inputFlags_ & inputflag::PressHeld) {
    CallMouseHandler(int32_t(TToolSlot::LeftDrag), shift, point);
    return;
  }
  HoverTrack(shift, point);
}

void TDrawWindow::SelectHover(int32_t shift, const QPoint& point) {
  FigureHover(shift, point);
  if (!(inputFlags_ & inputflag::PressHeld)) SelectionCursor(point);
}

void TDrawWindow::SelectionCursor(const QPoint& point) {
  if (!paper_) return;
  if (IsTemporaryToolActive() && !(inputFlags_ & inputflag::MiddleDrag)) return;
  if (FamilyOfMode(DocumentToolWindow().DrawingMode()) != 8) return;
  THeldKeys held;
  TTemporaryTool tool;
  if (TemporaryToolOfKeys(held, tool)) return;
  const bool inside = paper_->SelectionValueAt({point.x(), point.y()}) > 0;
  cursor_ = ProgramCursor(SelectionCursorNumber(paper_->HasCurrentMask(), SubtractKeyDown(),
                                                held.shift, inside, profile_.OtherToolCursor));
  setCursor(cursor_);
}

// ---- the rubber band --------------------------------------------------------------------------

void TDrawWindow::FigureOverlay(QPainter& painter) {
  if (!paper_ || !figure_.Allocated()) return;
  TFigureTool figure;
  if (!CurrentFigure(figure)) return;
  const TFigureOverlayShape shape = FigureOverlayShape(figure.family, figure.kind, figure_.Count());
  if (shape.draw == TFigureOverlay::None || shape.points > figure_.Capacity()) return;
  QPolygon points(shape.points);
  for (int32_t i = 0; i < shape.points; ++i) points[i] = QPoint(figure_[i].x, figure_[i].y);
  // The pen, the white gaps and the canvas clip are set by the caller.
  switch (shape.draw) {
    case TFigureOverlay::Open: painter.drawPolyline(points); break;
    case TFigureOverlay::Closed:
    case TFigureOverlay::Filled: painter.drawPolygon(points); break;
    case TFigureOverlay::None: break;
  }
}

// ---- the commits ------------------------------------------------------------------------------

bool TDrawWindow::StrokeFigurePoints(const std::vector<TFloatPoint>& points, bool closed,
                                     float pressure) {
  TStroke* stroke = CurrentStroke();
  if (!stroke || points.empty()) return false;
  const std::vector<TFloatPoint> path = FigureStrokePath(points, closed);
  for (size_t i = 0; i + 1 < path.size(); ++i)
    StrokePointInput(*stroke, false, path[i].x, path[i].y, pressure);
  if (path.size() == 1) StrokePointInput(*stroke, false, path[0].x, path[0].y, pressure);
  EndStrokeInput(*stroke, false, path.back().x, path.back().y);
  return true;
}

bool TDrawWindow::ShapeReevaluate(const QPoint& press, const QPoint& at) {
  TFigureTool figure;
  TStroke* stroke = CurrentStroke();
  if (!CurrentFigure(figure) || figure.family != 6 || !stroke || !figure_.Allocated()) return false;
  QPoint point = at;
  bool drawn = false;
  try {
    const TFigureStrokeSettings settings(*stroke, paper_->StrokeManager());
    const float pressure = stroke->GetEffectiveOpacity();
    const auto floats = [](const std::vector<TPoint>& points) {
      std::vector<TFloatPoint> out;
      out.reserve(points.size());
      for (const TPoint& p : points) out.push_back({float(p.x), float(p.y)});
      return out;
    };
    const int32_t count = figure_.Count();
    switch (figure.kind) {
      case TFigureKind::Rectangle:
        if (count > 3)
          drawn = StrokeFigurePoints(floats({figure_[0], figure_[1], figure_[2], figure_[3]}), true,
                                     pressure);
        break;
      case TFigureKind::Polygon: {
        const auto vertices = FigureVerticesWithEnd(figure_.Data(), count, {point.x(), point.y()});
        if (vertices.size() > 1) drawn = StrokeFigurePoints(floats(vertices), true, pressure);
        break;
      }
      case TFigureKind::Ellipse: {
        const auto outline = EllipseFigureFloats(press, point, ConstrainKeyDown());
        if (outline.size() > 2) drawn = StrokeFigurePoints(outline, true, pressure);
        break;
      }
      case TFigureKind::Line:
        if (count > 0) {
          point = SnapFigureLine(QPoint(figure_[0].x, figure_[0].y), point);
          drawn = StrokeFigurePoints(floats({figure_[0], {point.x(), point.y()}}), false, pressure);
        }
        break;
      case TFigureKind::Polyline:
        if (count > 0) {
          std::vector<TPoint> vertices(figure_.Data(), figure_.Data() + count);
          vertices.push_back({point.x(), point.y()});
          drawn = StrokeFigurePoints(floats(vertices), false, pressure);
        }
        break;
      case TFigureKind::Lasso: break;
    }
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(paper_.get());
    return false;
  } catch (const std::exception&) {
    ReportExecException(paper_.get());
    return false;
  }
  if (drawn) SetModified(true);
  return drawn;
}

bool TDrawWindow::FillReevaluate(const QPoint& press, const QPoint& point) {
  TFigureTool figure;
  if (!CurrentFigure(figure) || figure.family != 7 || !flow_) return false;
  const int32_t layer = paper_->CurrentLayerIndex();
  const TPoint p0 = FigureCanvasPoint(press);
  bool done = false;
  switch (figure.kind) {
    case TFigureKind::Rectangle: {
      const TPoint p1 = RectangleFigureCorners(p0, FigureCanvasPoint(point), ConstrainKeyDown())[2];
      done = paper_->FillRectArea(flow_.get(), layer, FigureLayerPoint(p0), FigureLayerPoint(p1),
                                  true, true);
      break;
    }
    case TFigureKind::Polygon:
    case TFigureKind::Lasso: {
      if (!figure_.Allocated()) return false;
      std::vector<TPoint> vertices =
          FigureVerticesWithEnd(figure_.Data(), figure_.Count(), {point.x(), point.y()});
      if (vertices.size() < 3) return false;
      for (TPoint& v : vertices) v = FigureLayerPoint(FigureCanvasPoint(QPoint(v.x, v.y)));
      if (vertices.back().x != vertices.front().x || vertices.back().y != vertices.front().y)
        vertices.push_back(vertices.front());
      done = paper_->FillPolygonArea(flow_.get(), layer, vertices.data(), int32_t(vertices.size()),
                                     true);
      break;
    }
    case TFigureKind::Ellipse: {
      if (press == point) return false;
      TPoint p1 = FigureCanvasPoint(point);
      if (ConstrainKeyDown()) p1 = RectangleFigureCorners(p0, p1, true)[2];
      done = paper_->FillEllipseArea(flow_.get(), layer, 1, FigureLayerPoint(p0),
                                     FigureLayerPoint(p1), true);
      break;
    }
    default: return false;
  }
  if (done) {
    SetModified(true);
    RefreshLayerPanel();
  }
  return done;
}

bool TDrawWindow::SelectReevaluate(const QPoint& press, const QPoint& at) {
  TFigureTool figure;
  if (!CurrentFigure(figure) || figure.family != 8 || !flow_) return false;
  const int32_t layer = paper_->CurrentLayerIndex();
  const uint8_t mode = SelectionModeFromKeys(*paper_);
  const bool square = ConstrainKeyDown() && !paper_->HasSelection();
  const TPoint p0 = FigureCanvasPoint(press);
  bool done = false;
  switch (figure.kind) {
    case TFigureKind::Rectangle: {
      if (press.x() == at.x() || press.y() == at.y()) return false;
      TPoint p1 = FigureCanvasPoint(SnapFigurePoint(at, false));
      if (square) p1 = RectangleFigureCorners(p0, p1, true)[2];
      done = paper_->SelectRect(flow_.get(), layer, FigureLayerPoint(p0), FigureLayerPoint(p1), mode,
                                true);
      break;
    }
    case TFigureKind::Polygon:
    case TFigureKind::Lasso: {
      if (!figure_.Allocated()) return false;
      const QPoint point = SnapFigurePoint(at, true);
      std::vector<TPoint> vertices =
          FigureVerticesWithEnd(figure_.Data(), figure_.Count(), {point.x(), point.y()});
      if (vertices.size() < 3) return false;
      for (TPoint& v : vertices) v = FigureLayerPoint(FigureCanvasPoint(QPoint(v.x, v.y)));
      done = paper_->SelectPolygon(flow_.get(), layer, vertices.data(), int32_t(vertices.size()),
                                   mode, true);
      break;
    }
    case TFigureKind::Ellipse: {
      if (press == at) return false;
      TPoint p1 = FigureCanvasPoint(SnapFigurePoint(at, true));
      if (square) p1 = RectangleFigureCorners(p0, p1, true)[2];
      done = paper_->SelectEllipse(flow_.get(), layer, 1, FigureLayerPoint(p0), FigureLayerPoint(p1),
                                   mode, true);
      break;
    }
    default: return false;
  }
  if (done) {
    SetModified(true);
    RefreshMaskPanel();
  }
  return done;
}

// ---- the text commit ----------------------------------------------------------------------------

bool TDrawWindow::CommitText(TStroke& stroke, const TRectXYWH& rect, bool record, bool asSelection,
                             const TPaper::TTextRecord* text) {
  if (!paper_ || !flow_) return false;
  const int32_t layerIndex = stroke.LayerIndex();
  const CLayerData* layer = paper_->LayerAt(layerIndex);
  // The text's rectangle within the layer's block: nothing of it there,
  // nothing is committed.
  TRectXYWH area = rect;
  const TRectXYWH block{0, 0, layer ? layer->BlockSize().Width : 0,
                        layer ? layer->BlockSize().Height : 0};
  if (!layer || !layer->Pixels || area.w <= 0 || area.h <= 0 || !IntersectXYWHRects(area, block)) {
    flow_->ClearChannel();
    return false;
  }
  const uint8_t mode = asSelection ? SelectionModeFromKeys(*paper_) : 0;
  const bool done = paper_->CommitText(flow_.get(), layerIndex, asSelection, mode, text, record);
  if (done) {
    SetModified(true);
    if (asSelection)
      RefreshMaskPanel();
    else
      RefreshLayerPanel();
  }
  InvalidateView(false);
  return done;
}

}  // namespace kp
