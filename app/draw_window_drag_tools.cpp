// The document window's part of the drag tools (their rules are
// model/tools/move_tool's TDragTool): the rubber band the gradation, the
// crop and the figures share, and what the drag family asks of the window (IDragToolHost): the keys,
// the panels, the status bar and the view shown again.

#include "app/draw_window.h"
#include "app/draw_window_tool_host.h"
#include "app/main_form.h"
#include "document/document_picture.h"
#include "raster/app_profile.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "widgets/document_links.h"
#include "model/canvas_input.h"
#include "model/draw_window_model.h"
#include "model/tool_model.h"
#include "model/tools/tool_set.h"

namespace kp {

// ---- helpers -------------------------------------------------------------------------------

bool TDrawWindow::IsFigureIdle() const { return Input().FigureIdle(); }

bool TDrawWindow::KeyboardMoveActive() const {
  return (Input().flags & inputflag::KeyboardMove) != 0;
}

TPoint TDrawWindow::KeyboardMoveOffset() const {
  const TToolSet* tools = toolHost_->MadeTools();
  return tools ? tools->drag.KeyboardOffset() : TPoint{};
}

const TFigurePointList& TDrawWindow::FigurePoints() const { return toolHost_->Figure(); }

// ---- the drag tools' host ------------------------------------------------------------------

int32_t TDrawWindowToolHost::KeyScheme() const { return w_.Profile().ShortcutMode; }
TFigurePointList& TDrawWindowToolHost::Band() { return figure_; }
bool TDrawWindowToolHost::BeginBand(TPoint point) { return BeginFigure(point, false); }
void TDrawWindowToolHost::ShowBand() { ShowFigureOverlay(); }
void TDrawWindowToolHost::TrackCursorPosition(TPoint point) {
  if (TToolSet* tools = Tools()) tools->viewInput.TrackCursor(point);
}
void TDrawWindowToolHost::ShowMovedLayers(const TRectXYWH& changed) {
  // The window shows the canvas itself, or the view image renders the
  // changed part.
  if (w_.Viewport().ShowsCanvasDirectly()) {
    w_.Viewport().SetViewStale(true);
    w_.update();
  } else {
    IDocumentPicture::Of(w_.Paper()).PaintCanvasRectXYWH(changed);
  }
}
void TDrawWindowToolHost::RecompositeAndRefresh() { w_.Viewport().RecompositeAndRefresh(); }
void TDrawWindowToolHost::LayerMoveRefused() { ShowWarning(Text(TextId::LayerMoveFailed)); }
void TDrawWindowToolHost::ViewAfterRelease(bool cropped, bool moved) {
  TDocumentViewport& viewport = w_.Viewport();
  if (viewport.AutoFitApplies())
    viewport.FitZoomToWindow(false, AutoFitEnlarges(w_.Profile().AutoSizeAdjust));
  else if (cropped)
    w_.RefreshViewAndPanels(true, false, 1);
  else
    viewport.RefreshView(moved);
}
void TDrawWindowToolHost::InvalidateView() { w_.Viewport().InvalidateView(true); }
void TDrawWindowToolHost::KeyboardMoveShown(bool running) {
  w_.Frame().SetStatusText(Text(running ? TextId::KeyboardMoveStarted : TextId::KeyboardMoveEnded), 3);
  DocumentToolWindow().EnableMoveOk(running);
}

}  // namespace kp
