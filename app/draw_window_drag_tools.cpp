// The document window's drag tools: moving the current layer (with its link
// group), the selection or both from a press to a release, the gradation
// line, the crop rectangle, the keyboard move mode of the move tools, and
// the rubber band the gradation and the crop show meanwhile.
//
// A layer move previews by moving the layers' windows over their blocks;
// the layers below the moving one are composed once at the press into a
// cache of the visible canvas rectangle, and each step copies the cache and
// composes only the moving layer and those above it. The document's move
// runs once, at the release, after the saved offsets have been put back, so
// a refused move or an abandoned drag leaves the document as it was.
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <new>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper.h"
#include "raster/app_profile.h"
#include "raster/desktop.h"
#include "raster/dib.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "widgets/document_links.h"
#include "model/canvas_input.h"
#include "model/draw_window_model.h"
#include "model/tool_model.h"
#include "model/tools/tool_set.h"
#include "model/view_geometry.h"

namespace kp {

namespace {
constexpr int kDtEscape = 0x1B;
constexpr int32_t kDragFamily = 5;
// The drag family's indices.
// (6..8: the keyboard moves of the first three.)
constexpr int32_t kMoveLayer = 0, kMoveSelection = 1, kMoveBoth = 2, kGradation = 3, kCrop = 4,
                  kCropOther = 5, kKeyMoveLayer = 6, kKeyMoveBoth = 8;

bool IsKeyboardIndex(int32_t index) { return index >= kKeyMoveLayer && index <= kKeyMoveBoth; }
// The press-and-drag index a keyboard move index stands for.
int32_t DragIndexOfKeyboard(int32_t index) { return IsKeyboardIndex(index) ? index - 6 : index; }
bool MovesLayer(int32_t index) { return index == kMoveLayer || index == kMoveBoth; }
bool MovesSelection(int32_t index) { return index == kMoveSelection || index == kMoveBoth; }
bool IsZero(const TPoint& p) { return p.x == 0 && p.y == 0; }
TMoveTarget MoveTargetOf(int32_t index) {
  return index == kMoveLayer       ? TMoveTarget::Layer
         : index == kMoveSelection ? TMoveTarget::Selection
                                   : TMoveTarget::Both;
}
}  // namespace

// ---- helpers -------------------------------------------------------------------------------

int32_t TDrawWindow::DragToolIndex() const {
  int32_t index = -1;
  if (!DragIndexOfMode(index, DocumentToolWindow().DrawingMode())) return -1;
  return index;
}

bool TDrawWindow::IsConstrainKeyDown() const {
  return (Keys().ModifierState() & (profile_.ShortcutMode == 1 ? kModCtrl : kModShift)) != 0;
}

bool TDrawWindow::IsFigureIdle() const {
  const int32_t family = FamilyOfMode(DocumentToolWindow().DrawingMode());
  return !((family == kDragFamily || family == 6 || family == 7) && (input_.flags & inputflag::Moved));
}

bool TDrawWindow::KeyboardMoveActive() const {
  return (input_.flags & inputflag::KeyboardMove) != 0;
}

QPoint TDrawWindow::SnapClientPoint(const QPoint& point) const {
  const TPoint p = SnapToZoomGrid({point.x(), point.y()}, paper_->ZoomRatio(), true);
  return {p.x, p.y};
}

TFloatPoint TDrawWindow::CanvasPointOf(const QPoint& point) const {
  float x = float(point.x()), y = float(point.y());
  paper_->WindowToCanvas(clientWidth_, clientHeight_, x, y);
  return {x, y};
}

TPoint TDrawWindow::CanvasPixelOf(const QPoint& point) const {
  const TFloatPoint p = CanvasPointOf(point);
  return {SaturateToInt32(std::floor(double(p.x))), SaturateToInt32(std::floor(double(p.y)))};
}

TPoint TDrawWindow::ClientDeltaToCanvasDelta(const QPoint& delta) const {
  return ClientDeltaToCanvas(delta.x(), delta.y(), paper_->ZoomRatio(), paper_->ViewAngle);
}

QPoint TDrawWindow::SnapLineEnd(const QPoint& start, const QPoint& end) const {
  TFloatPoint snapped = SnapLineAngle(CanvasPointOf(start), CanvasPointOf(end));
  paper_->CanvasToWindow(snapped);
  return {SaturateToInt32(double(snapped.x) + 0.01), SaturateToInt32(double(snapped.y) + 0.01)};
}

void TDrawWindow::SetRectangleFigure(const QPoint& p0, const QPoint& p1, bool square) {
  const std::array<TPoint, 4> corners =
      RectangleFigureCorners(CanvasPixelOf(SnapClientPoint(p0)), CanvasPixelOf(SnapClientPoint(p1)),
                             square);
  TPoint client[4];
  for (size_t i = 0; i < corners.size(); ++i) {
    client[i] = corners[i];
    paper_->CanvasToWindowInt(client[i]);
  }
  if (!figure_.Assign(client, 4)) throw std::bad_alloc();
}

QRegion TDrawWindow::CanvasRegion() const {
  if (!paper_) return {};
  const float w = float(paper_->CanvasWidth()), h = float(paper_->CanvasHeight());
  QPolygon corners;
  for (TFloatPoint p : {TFloatPoint{0, 0}, TFloatPoint{w, 0}, TFloatPoint{w, h}, TFloatPoint{0, h}}) {
    paper_->CanvasToWindow(p);
    corners << QPoint(SaturateToInt32(std::nearbyint(double(p.x))),
                      SaturateToInt32(std::nearbyint(double(p.y))));
  }
  return QRegion(corners, Qt::WindingFill);
}

bool TDrawWindow::BeginFigure(const QPoint& point, bool multiClick) {
  lastDragPoint_ = figureLast_ = point;
  if (!figure_.Begin()) {
    ShowWarning(Text(TextId::FigurePointListFailed));
    input_.CancelDrag(true);
    return false;
  }
  if (multiClick) {
    input_.flags |= inputflag::PressHeld;
    figure_.SetCount(1);
    figure_[0] = {point.x(), point.y()};
    figure_[1] = figure_[0];
    figure_[2] = figure_[0];
  }
  return true;
}

void TDrawWindow::ShowFigureOverlay() {
  input_.flags |= inputflag::Overlay | inputflag::Moved;
  // The whole window is painted again: the view, then the band.
  update();
}

// ---- press -----------------------------------------------------------------------------------

void TDrawWindow::PrepareLayerMove() {
  SuspendAntialias();
  if (TToolSet* tools = Tools()) tools->layerMove.Prepare();
  DocumentToolWindow().UpdateInfoPanel(4, 0, 0);
}

void TDrawWindow::PrepareSelectionMove(const QPoint& point) {
  if (TToolSet* tools = Tools()) tools->selectionMove.Prepare();
  pressPoint_ = SnapClientPoint(point);
  input_.flags |= inputflag::Moved;
  DocumentToolWindow().UpdateInfoPanel(4, 0, 0);
}

void TDrawWindow::DragPressOf(int32_t index, const QPoint& point) {
  lastDragPoint_ = point;
  switch (index) {
    case kMoveLayer: PrepareLayerMove(); break;
    case kMoveSelection: PrepareSelectionMove(point); break;
    case kMoveBoth:
      PrepareLayerMove();
      PrepareSelectionMove(point);
      break;
    case kGradation:
      if (!BeginFigure(point, false)) return;
      figure_[0] = {point.x(), point.y()};
      figure_.SetCount(1);
      canvasStart_ = CanvasPointOf(point);
      DocumentToolWindow().UpdateInfoPanel(2, canvasStart_.x, canvasStart_.y);
      break;
    case kCrop:
    case kCropOther:
      if (!BeginFigure(point, false)) return;
      canvasStart_ = CanvasPointOf(point);
      DocumentToolWindow().UpdateInfoPanel(2, canvasStart_.x, canvasStart_.y);
      break;
    default: break;
  }
}

void TDrawWindow::DragPress(int32_t, const QPoint& point) {
  if (!paper_) return;
  const int32_t index = DragToolIndex();
  if (IsKeyboardIndex(index))
    EndKeyboardMove(point, true);
  else
    DragPressOf(index, point);
}

// ---- drag ------------------------------------------------------------------------------------

void TDrawWindow::MoveLayerPreview(const TPoint& canvasDelta) {
  TToolSet* tools = Tools();
  TRectXYWH changed{};
  if (!tools || !tools->layerMove.Show(canvasDelta, changed)) return;
  // The window shows the canvas itself, or the view image renders the
  // changed part.
  if (ShowsCanvasDirectly()) {
    viewStale_ = true;
    update();
  } else {
    paper_->PaintCanvasRectXYWH(changed);
  }
}

void TDrawWindow::DragMove(int32_t, const QPoint& point) {
  if (!paper_ || point == lastDragPoint_) return;
  const int32_t index = DragToolIndex();
  IDocumentToolWindow& tools = DocumentToolWindow();
  switch (index) {
    case kMoveLayer: {
      const TPoint delta = ClientDeltaToCanvasDelta(point - pressPoint_);
      MoveLayerPreview(delta);
      input_.flags |= inputflag::Moved;
      tools.UpdateInfoPanel(4, float(delta.x), float(delta.y));
      break;
    }
    case kMoveSelection:
    case kMoveBoth: {
      // Whole zoom cells: the selection and the layer move in steps of the
      // zoom.
      const QPoint snapped = SnapClientPoint(point);
      const TPoint delta = ClientDeltaToCanvasDelta(snapped - pressPoint_);
      const QPoint outline = snapped - pressPoint_;
      Tools()->selectionMove.Show({outline.x(), outline.y()});
      if (index == kMoveBoth) MoveLayerPreview(delta);
      input_.flags |= inputflag::Moved;
      tools.UpdateInfoPanel(4, float(delta.x), float(delta.y));
      break;
    }
    case kGradation: {
      if (figure_.Count() < 1 || figure_.Capacity() < 2) break;
      const QPoint start(figure_[0].x, figure_[0].y);
      const QPoint end2 = IsConstrainKeyDown() ? SnapLineEnd(start, point) : point;
      figure_[1] = {end2.x(), end2.y()};
      figure_.SetCount(2);
      ShowFigureOverlay();
      const TFloatPoint end = CanvasPointOf(end2);
      tools.UpdateInfoPanel(3, end.x - canvasStart_.x, end.y - canvasStart_.y);
      break;
    }
    case kCrop:
    case kCropOther: {
      if (!figure_.Allocated() || figure_.Capacity() < 4) break;
      SetRectangleFigure(pressPoint_, point, IsConstrainKeyDown());
      ShowFigureOverlay();
      TrackCursorPosition(point);
      const TPoint a = CanvasPixelOf(QPoint(figure_[0].x, figure_[0].y)),
                   b = CanvasPixelOf(QPoint(figure_[2].x, figure_[2].y));
      tools.UpdateInfoPanel(3, float(std::abs(int64_t(b.x) - a.x)), float(std::abs(int64_t(b.y) - a.y)));
      break;
    }
    default: return;
  }
  lastDragPoint_ = point;
  SetAutoScroll(true);
}

// ---- release ---------------------------------------------------------------------------------

void TDrawWindow::RestoreDragPreview(bool redraw) {
  if (!paper_) return;
  TToolSet* tools = Tools();
  bool changed = tools && tools->layerMove.Restore();
  if (tools && tools->selectionMove.Restore()) changed = true;
  if (changed && redraw) RecompositeAndRefresh();
}

void TDrawWindow::CommitDragRelease(int32_t index, const QPoint& point) {
  const int32_t scheme = profile_.ShortcutMode;
  const int32_t mods = Keys().ModifierState();
  const bool modifier = (mods & (scheme == 1 ? kModShift : kModAlt)) != 0;
  // The preview goes back without a redraw: the document's move draws.
  const bool previewed =
      Tools() && (Tools()->layerMove.Active() || Tools()->selectionMove.Active());
  bool committed = false;
  switch (index) {
    case kMoveLayer:
    case kMoveSelection:
    case kMoveBoth: {
      // The selection moves in whole zoom cells.
      const TPoint delta = ClientDeltaToCanvasDelta(
          (index == kMoveLayer ? point : SnapClientPoint(point)) - pressPoint_);
      RestoreDragPreview(false);
      const TMoveCommit move = CommitMove(*paper_, *flow_, MoveTargetOf(index), delta);
      committed = move.committed;
      if (move.layerRefused) ShowWarning(Text(TextId::LayerMoveFailed));
      break;
    }
    case kGradation: {
      const QPoint endPoint =
          IsConstrainKeyDown() ? SnapLineEnd(pressPoint_, point) : point;
      committed = CommitGradation(*paper_, *flow_, CanvasPointOf(pressPoint_),
                                  CanvasPointOf(endPoint), modifier);
      break;
    }
    case kCrop:
    case kCropOther:
      committed = CommitCrop(*paper_, *flow_, CanvasPixelOf(SnapClientPoint(pressPoint_)),
                             CanvasPixelOf(SnapClientPoint(point)), IsConstrainKeyDown(), modifier);
      break;
    default: break;
  }
  if (committed)
    SetModified(true);
  else if (previewed)
    RecompositeAndRefresh();
}

void TDrawWindow::DragRelease(int32_t, const QPoint& point) {
  if (!paper_) return;
  const int32_t index = DragToolIndex();
  if (index < 0 || IsKeyboardIndex(index)) return;
  bool moved = (input_.flags & inputflag::Moved) != 0;
  RestoreAntialias();
  if (point == pressPoint_ || (index == kGradation && figure_.Count() < 2)) {
    // A click commits nothing; a preview it made goes back.
    RestoreDragPreview();
  } else {
    CommitDragRelease(index, point);
    if (index == kMoveSelection) moved = false;
  }
  RestoreDragPreview();
  figure_.SetCount(0);
  if (AutoFitApplies())
    FitZoomToWindow(false, AutoFitEnlarges(profile_.AutoSizeAdjust));
  else if (index == kCrop || index == kCropOther)
    RefreshViewAndPanels(true, false, 1);
  else
    RefreshView(moved);
  input_.flags &= static_cast<uint16_t>(~(inputflag::Moved | inputflag::Overlay));
  InvalidateView(true);
}

void TDrawWindow::DragRightPress(int32_t shift, const QPoint& point) {
  const int32_t index = DragToolIndex();
  if (IsKeyboardIndex(index)) {
    if (!IsZero(keyboardOffset_)) input_.flags |= inputflag::Moved;
    EndKeyboardMove(point, false);
  } else {
    RightClickPick(shift, point);
  }
}

// ---- keys ------------------------------------------------------------------------------------

void TDrawWindow::CancelDragMove(int32_t) {
  RestoreAntialias();
  RestoreDragPreview();
  figure_.SetCount(0);
  input_.CancelDrag(true);
  input_.flags &= static_cast<uint16_t>(~(inputflag::Overlay | inputflag::Moved));
  RefreshView(true);
}

void TDrawWindow::DragKey(int key) {
  if (!paper_) return;
  const int32_t index = DragToolIndex();
  if (input_.flags & (inputflag::LeftDrag | inputflag::RightDrag | inputflag::MiddleDrag)) {
    if (key == kDtEscape) CancelDragMove(index);
    return;
  }
  if (KeyboardMoveActive()) {
    // A record that began to play meanwhile takes the document: the move
    // is taken back rather than go on under it.
    if (playing_) {
      EndKeyboardMove(CursorPoint(), false);
      return;
    }
    KeyboardMoveKey(key);
    return;
  }
  BeginKeyboardMove(index, key);
}

void TDrawWindow::KeyboardMovePreview() {
  const int32_t index = DragIndexOfKeyboard(DragToolIndex());
  if (MovesSelection(index)) {
    // The outline is drawn in client units.
    const TPoint client = CanvasDeltaToClient(keyboardOffset_.x, keyboardOffset_.y,
                                              paper_->ZoomRatio(), paper_->ViewAngle);
    Tools()->selectionMove.Show(client);
  }
  if (MovesLayer(index)) MoveLayerPreview(keyboardOffset_);
  if (!IsZero(keyboardOffset_)) input_.flags |= inputflag::Moved;
  DocumentToolWindow().UpdateInfoPanel(4, float(keyboardOffset_.x), float(keyboardOffset_.y));
}

void TDrawWindow::KeyboardMoveKey(int key) {
  switch (KeyboardMoveStep(key, (Keys().ModifierState() & kModShift) != 0, keyboardOffset_)) {
    case TKeyboardMoveStep::Moved: KeyboardMovePreview(); break;
    case TKeyboardMoveStep::Commit: EndKeyboardMove(CursorPoint(), true); break;
    case TKeyboardMoveStep::Cancel: EndKeyboardMove(CursorPoint(), false); break;
    case TKeyboardMoveStep::None: break;
  }
}

bool TDrawWindow::BeginKeyboardMove(int32_t index, int key) {
  if (!paper_ || index < kMoveLayer || index > kMoveBoth || !ArrowKeyToOffset(key, nullptr) ||
      IsTemporaryToolActive() || KeyboardMoveActive())
    return false;
  // The mode lives in its temporary tool: while the document plays the
  // family is locked, the tool cannot begin, and the mode is refused.
  if (!input_.BeginTemporaryTool(kDragFamily, index + 6)) {
    WarningBeep();
    return false;
  }
  pressPoint_ = QPoint(0, 0);
  keyboardOffset_ = {};
  input_.flags |= inputflag::KeyboardMove;
  DragPressOf(index, QPoint(0, 0));
  // The first step is one pixel whatever the keys.
  ArrowKeyToOffset(key, &keyboardOffset_);
  KeyboardMovePreview();
  frame_.SetStatusText(Text(TextId::KeyboardMoveStarted), 3);
  DocumentToolWindow().EnableMoveOk(true);
  return true;
}

void TDrawWindow::EndKeyboardMove(const QPoint& point, bool commit) {
  if (!paper_) return;
  const int32_t index = DragToolIndex();
  if (!IsKeyboardIndex(index)) return;
  bool committed = false;
  if (commit && !IsZero(keyboardOffset_)) {
    const TPoint offset = keyboardOffset_;
    RestoreDragPreview(false);
    const TMoveCommit move =
        CommitMove(*paper_, *flow_, MoveTargetOf(DragIndexOfKeyboard(index)), offset);
    committed = move.committed;
    if (move.layerRefused) ShowWarning(Text(TextId::LayerMoveFailed));
    if (!committed) RecompositeAndRefresh();
    RestoreAntialias();
    RefreshView(true);
  } else {
    CancelDragMove(index);
  }
  keyboardOffset_ = {};
  input_.flags &= static_cast<uint16_t>(~inputflag::KeyboardMove);
  const bool inLeave = (input_.flags & inputflag::InLeave) != 0;
  input_.flags |= inputflag::InLeave;
  const TPoint at{point.x(), point.y()};
  input_.CancelDrags(&at);
  if (!inLeave) input_.flags &= static_cast<uint16_t>(~inputflag::InLeave);
  if (committed) SetModified(true);
  frame_.SetStatusText(Text(TextId::KeyboardMoveEnded), 3);
  DocumentToolWindow().EnableMoveOk(false);
}

void TDrawWindow::DragLeave(const QPoint* point) {
  if (KeyboardMoveActive()) {
    EndKeyboardMove(point ? *point : CursorPoint(), true);
    return;
  }
  // A move or a figure still running when the tool changes ends where the
  // pointer is (or is taken back without a point). A temporary tool's
  // release has ended its own already.
  if ((input_.flags & (inputflag::LeftDrag | inputflag::RightDrag | inputflag::MiddleDrag)) &&
      ((Tools() && (Tools()->layerMove.Active() || Tools()->selectionMove.Active())) ||
       figure_.Count() > 0)) {
    const TPoint at = point ? TPoint{point->x(), point->y()} : TPoint{};
    input_.CancelDrags(point ? &at : nullptr);
  }
}

// ---- overlay ---------------------------------------------------------------------------------

void TDrawWindow::DragOverlay(QPainter& painter) {
  const int32_t index = DragToolIndex();
  if (!figure_.Allocated()) return;
  const auto point = [this](int32_t i) { return QPoint(figure_[i].x, figure_[i].y); };
  if (index == kGradation && figure_.Count() >= 2) {
    const QPoint line[2] = {point(0), point(1)};
    painter.drawPolyline(line, 2);
  } else if ((index == kCrop || index == kCropOther) && figure_.Count() > 3) {
    const QPoint corners[4] = {point(0), point(1), point(2), point(3)};
    painter.drawPolygon(corners, 4);
  }
}

}  // namespace kp
