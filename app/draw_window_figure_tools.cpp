// The document window's part of the figure tools (model/tools/
// figure_input_tool.h): the figure's points, press point and last point it
// keeps, the panels and the view the tool asks for, the rubber band drawn
// from the tool's answer. Also the text commit that the text window calls.
#include <QPainter>
#include <QPolygon>

#include "app/draw_window.h"
#include "app/draw_window_tool_host.h"
#include "app/main_form.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "paint/stroke.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "widgets/cursors.h"
#include "widgets/document_links.h"
#include "widgets/grabber.h"
#include "model/canvas_input.h"
#include "model/selection_commands.h"
#include "model/tools/tool_set.h"

namespace kp {

namespace {
QPoint ToQPoint(const TPoint& p) { return {p.x, p.y}; }
}  // namespace

// ---- the figure tool's host ---------------------------------------------------------------------

TToolInput& TDrawWindowToolHost::Input() { return input_; }
int32_t TDrawWindowToolHost::ModifierState() const { return Keys().ModifierState(); }
int32_t TDrawWindowToolHost::OtherToolCursor() const { return w_.Profile().OtherToolCursor; }
uint8_t TDrawWindowToolHost::SelectionMode() { return SelectionModeFromKeys(w_.Paper()); }
TFigurePointList& TDrawWindowToolHost::FigurePoints() { return figure_; }
TPoint TDrawWindowToolHost::PressPoint() const { return pressPoint_; }
TPoint TDrawWindowToolHost::LastFigurePoint() const { return figureLast_; }
void TDrawWindowToolHost::SetLastFigurePoint(TPoint point) { figureLast_ = point; }
// A figure starts at the point (multiClick: its first vertex is held);
// false, the left drag cancelled, when its point list cannot be had.
bool TDrawWindowToolHost::BeginFigure(TPoint point, bool multiClick) {
  figureLast_ = point;
  TFigurePointList& figure = figure_;
  if (!figure.Begin()) {
    ShowWarning(Text(TextId::FigurePointListFailed));
    input_.CancelDrag(true);
    return false;
  }
  if (multiClick) {
    input_.flags |= inputflag::PressHeld;
    figure.SetCount(1);
    figure[0] = point;
    figure[1] = figure[0];
    figure[2] = figure[0];
  }
  return true;
}
// The figures' rectangle band of two client points (the drag tool's).
void TDrawWindowToolHost::SetRectangleFigure(TPoint p0, TPoint p1, bool square) {
  if (TToolSet* tools = Tools()) tools->drag.SetRectangleBand(p0, p1, square);
}
// The rubber band shown (flag Overlay) and the drag marked as moved.
void TDrawWindowToolHost::ShowFigureOverlay() {
  input_.flags |= inputflag::Overlay | inputflag::Moved;
  // The whole window is painted again: the view, then the band.
  w_.update();
}
void TDrawWindowToolHost::UpdateInfoPanel(int32_t mode, float x, float y) {
  DocumentToolWindow().UpdateInfoPanel(mode, x, y);
}
bool TDrawWindowToolHost::NeedsViewRebuild() const { return w_.Viewport().NeedsViewRebuild(); }
void TDrawWindowToolHost::Repaint() { w_.update(); }
void TDrawWindowToolHost::RefreshLayerPanel() { w_.RefreshLayerPanel(); }
void TDrawWindowToolHost::RefreshMaskPanel() { w_.RefreshMaskPanel(); }
bool TDrawWindowToolHost::SyncStrokeSettings() { return w_.SyncStrokeSettings(); }
// The cursor readout on hover and the right button's colour pick, which
// the figure and seed tools share, are the view input's.
void TDrawWindowToolHost::HoverTrack(int32_t, TPoint point) { TrackCursorPosition(point); }
void TDrawWindowToolHost::RightClickPick(int32_t shift, TPoint point) {
  if (TToolSet* tools = Tools()) tools->viewInput.RightClickPick(shift, point);
}
bool TDrawWindowToolHost::ResetGrabberScale() {
  TGrabberControl* grabber = DocumentToolWindow().Grabber();
  if (!grabber || !grabber->isVisible()) return false;
  grabber->SetScale(1.0f);
  return true;
}
bool TDrawWindowToolHost::BeginKeyboardMove(int key) {
  TToolSet* tools = Tools();
  return tools && tools->drag.BeginKeyboardMove(1, key);
}

// ---- the rubber band --------------------------------------------------------------------------

void DrawFigureOverlay(QPainter& painter, const TFigurePointList& figure,
                       const TFigureOverlayShape& shape) {
  if (shape.draw == TFigureOverlay::None || !figure.Allocated() ||
      shape.points > figure.Capacity())
    return;
  QPolygon points(shape.points);
  for (int32_t i = 0; i < shape.points; ++i) points[i] = ToQPoint(figure[i]);
  // The pen, the white gaps and the canvas clip are set by the caller.
  switch (shape.draw) {
    case TFigureOverlay::Open: painter.drawPolyline(points); break;
    case TFigureOverlay::Closed:
    case TFigureOverlay::Filled: painter.drawPolygon(points); break;
    case TFigureOverlay::None: break;
  }
}

// ---- the text commit ----------------------------------------------------------------------------

bool TDrawWindow::CommitText(TStroke& stroke, const TRectXYWH& rect, bool record, bool asSelection,
                             const TTextRecord* text, uint32_t* changes) {
  if (!paper_ || !flow_) return false;
  const uint8_t mode = asSelection ? SelectionModeFromKeys(*paper_) : 0;
  uint32_t said = 0;
  const bool done = CommitTextCoverage(*paper_, TCommandContext{flow_.get(), record},
                                       stroke.LayerIndex(), rect, asSelection, mode, text, &said);
  if (done) {
    SetModified(true);
    if (changes) *changes |= said;
  }
  viewport_.InvalidateView(false);
  return done;
}

}  // namespace kp
