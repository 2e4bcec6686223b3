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
#include "model/tools/tool_set.h"
#include "model/view_geometry.h"

namespace kp {

namespace {
constexpr int32_t kFigureSpace = 0x20, kFigureEscape = 0x1B;
constexpr int32_t kInfoStart = 2, kInfoEnd = 3;

}  // namespace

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

namespace {
TPoint ToTPoint(const QPoint& p) { return {p.x(), p.y()}; }
QPoint ToQPoint(const TPoint& p) { return {p.x, p.y}; }
}  // namespace

QPoint TDrawWindow::SnapFigurePoint(const QPoint& point, bool inclusive) const {
  const TPoint snapped = SnapToZoomGrid({point.x(), point.y()}, ZoomRatio(), inclusive);
  return {snapped.x, snapped.y};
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

void TDrawWindow::SetEllipseFigure(const QPoint& p0, const QPoint& p1, bool square) {
  figure_.SetCount(0);
  TToolSet* tools = Tools();
  if (!tools) return;
  const std::vector<TFloatPoint> outline =
      tools->figure.EllipseOutline(ToTPoint(p0), ToTPoint(p1), square);
  if (outline.empty()) return;
  std::vector<TPoint> points(outline.size());
  FloorPoints(outline.data(), points.data(), int32_t(outline.size()));
  if (!figure_.Assign(points.data(), int32_t(points.size()))) throw std::bad_alloc();
}

void TDrawWindow::CancelFigure() {
  const bool moved = (input_.flags & inputflag::Moved) != 0;
  input_.flags &= ~inputflag::PressHeld;
  RestoreAntialias();
  if (moved) {
    if ((input_.flags & inputflag::MiddleDrag) && IsTemporaryToolActive())
      input_.AbortDrag(TToolButton::Middle, kShiftMiddle, nullptr);
    else
      input_.CancelDrag(true);
  }
  input_.flags &= ~(inputflag::Overlay | inputflag::Moved);
  figure_.SetCount(0);
  update();
}

// ---- press and drag -------------------------------------------------------------------------

void TDrawWindow::FigurePress(int32_t family, const QPoint& at) {
  if (!paper_ || (input_.flags & inputflag::PressHeld)) return;
  TFigureTool figure;
  if (!CurrentFigure(figure) || figure.family != family) return;
  QPoint point = at;
  if (family == 8) {
    point = SnapFigurePoint(point, true);
    pressPoint_ = point;
  }
  if (!BeginFigure(point, IsMultiClickFigure(figure.kind))) return;
  input_.flags &= ~inputflag::PressPending;
  if (figure.kind == TFigureKind::Line || figure.kind == TFigureKind::Lasso) {
    figure_.SetCount(1);
    figure_[0] = {point.x(), point.y()};
    figure_[1] = figure_[0];
  } else {
    ShowFigureInfo(kInfoStart, point);
  }
}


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
    if (input_.flags & inputflag::PressHeld) {
      if (!IsMultiClickFigure(figure.kind)) return;
      figure_[figure_.Count()] = {point.x(), point.y()};
    } else {
      switch (figure.kind) {
        case TFigureKind::Rectangle: SetRectangleFigure(pressPoint_, point, square); break;
        case TFigureKind::Ellipse: SetEllipseFigure(pressPoint_, point, square); break;
        case TFigureKind::Line:
          if (figure_.Count() > 0) {
            const TPoint start = figure_[0];
            point = ToQPoint(
                Tools()->figure.SnapLine(start, ToTPoint(point), ConstrainKeyDown()));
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


// ---- release, double click, right button, keys -----------------------------------------------

void TDrawWindow::FigureRelease(int32_t, const QPoint& point) {
  if (!paper_) return;
  if (!(input_.flags & inputflag::PressHeld)) {
    const int32_t family = FamilyOfMode(DocumentToolWindow().DrawingMode());
    RestoreAntialias();
    CallReevaluateHandler(pressPoint_, point);
    input_.flags &= ~(inputflag::Overlay | inputflag::Moved);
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
  input_.flags |= inputflag::Moved;
}

void TDrawWindow::SelectRelease(int32_t shift, const QPoint& at) {
  if (!paper_) return;
  const QPoint point = SnapFigurePoint(at, true);
  // A click outside the selection, without the keys that combine, drops it.
  if (!(input_.flags & inputflag::Moved) && point == pressPoint_ && paper_->SelectionValueAt({point.x(), point.y()}) <= 0 &&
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
  if (!paper_ || !(input_.flags & inputflag::PressHeld)) return;
  CallReevaluateHandler(pressPoint_, point);
  // The figure ends as a drag of the left button would.
  input_.flags |= inputflag::LeftDrag;
  AbortInput();
  figure_.SetCount(0);
  (void)shift;
}

void TDrawWindow::FigureRightPress(int32_t shift, const QPoint& point) {
  if (!(input_.flags & inputflag::PressHeld)) {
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
      (input_.flags & (inputflag::LeftDrag | inputflag::RightDrag)) ||
      ((input_.flags & inputflag::MiddleDrag) && IsTemporaryToolActive());
  if (!(input_.flags & inputflag::PressHeld) && !dragging) return;
  if (key == kFigureEscape) {
    CancelFigure();
  } else if (key == kFigureSpace) {
    CallReevaluateHandler(pressPoint_, figureLast_);
    input_.flags |= inputflag::LeftDrag;
    AbortInput();
    figure_.SetCount(0);
  }
}

void TDrawWindow::SelectKey(int key) {
  // With nothing under way an arrow moves the selection by the keyboard
  // (refused with a beep while the document plays); any other key, or
  // one while a figure or a drag is open, goes to the figure.
  const bool busy = (input_.flags & (inputflag::LeftDrag | inputflag::RightDrag |
                                    inputflag::MiddleDrag | inputflag::PressHeld)) ||
                    KeyboardMoveActive();
  if (!busy && BeginKeyboardMove(1, key)) return;
  FigureKey(key);
}

// ---- hover ------------------------------------------------------------------------------------

void TDrawWindow::FigureHover(int32_t shift, const QPoint& point) {
  if (input_.flags & inputflag::PressHeld) {
    input_.Mouse(TToolSlot::LeftDrag, shift, {point.x(), point.y()});
    return;
  }
  HoverTrack(shift, point);
}

void TDrawWindow::SelectHover(int32_t shift, const QPoint& point) {
  FigureHover(shift, point);
  if (!(input_.flags & inputflag::PressHeld)) SelectionCursor(point);
}

void TDrawWindow::SelectionCursor(const QPoint& point) {
  if (!paper_) return;
  if (IsTemporaryToolActive() && !(input_.flags & inputflag::MiddleDrag)) return;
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

// The bound figure family's commit, with the stroke settings read again.
bool TDrawWindow::CallReevaluateHandler(const QPoint& press, const QPoint& point) {
  const int32_t family = input_.Family();
  if (family < 6 || family > 8 || !paper_) return false;
  SyncStrokeSettings();
  TFigureTool figure;
  TToolSet* tools = Tools();
  if (!tools || !CurrentFigure(figure) || figure.family != family) return false;
  const TPoint p0 = ToTPoint(press), p1 = ToTPoint(point);
  switch (family) {
    case 6: return tools->figure.CommitShape(figure.kind, figure_, p0, p1, ConstrainKeyDown());
    case 7:
      if (!tools->figure.CommitFill(figure.kind, figure_, p0, p1, ConstrainKeyDown())) return false;
      RefreshLayerPanel();
      return true;
    default:
      if (!tools->figure.CommitSelection(figure.kind, figure_, p0, p1, ConstrainKeyDown(),
                                         SelectionModeFromKeys(*paper_)))
        return false;
      RefreshMaskPanel();
      return true;
  }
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
