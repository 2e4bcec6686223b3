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

bool TDrawWindow::IsFigureIdle() const { return input_.FigureIdle(); }

bool TDrawWindow::KeyboardMoveActive() const {
  return (input_.flags & inputflag::KeyboardMove) != 0;
}

// ---- the drag tools' host ------------------------------------------------------------------

int32_t TDrawWindowToolHost::KeyScheme() const { return w_.profile_.ShortcutMode; }
TFigurePointList& TDrawWindowToolHost::Band() { return w_.figure_; }
bool TDrawWindowToolHost::BeginBand(TPoint point) { return BeginFigure(point, false); }
void TDrawWindowToolHost::ShowBand() { ShowFigureOverlay(); }
void TDrawWindowToolHost::TrackCursorPosition(TPoint point) {
  if (TToolSet* tools = w_.Tools()) tools->viewInput.TrackCursor(point);
}
void TDrawWindowToolHost::ShowMovedLayers(const TRectXYWH& changed) {
  // The window shows the canvas itself, or the view image renders the
  // changed part.
  if (w_.ShowsCanvasDirectly()) {
    w_.viewStale_ = true;
    w_.update();
  } else {
    IDocumentPicture::Of(*w_.paper_).PaintCanvasRectXYWH(changed);
  }
}
void TDrawWindowToolHost::RecompositeAndRefresh() { w_.RecompositeAndRefresh(); }
void TDrawWindowToolHost::LayerMoveRefused() { ShowWarning(Text(TextId::LayerMoveFailed)); }
void TDrawWindowToolHost::ViewAfterRelease(bool cropped, bool moved) {
  if (w_.AutoFitApplies())
    w_.FitZoomToWindow(false, AutoFitEnlarges(w_.profile_.AutoSizeAdjust));
  else if (cropped)
    w_.RefreshViewAndPanels(true, false, 1);
  else
    w_.RefreshView(moved);
}
void TDrawWindowToolHost::InvalidateView() { w_.InvalidateView(true); }
void TDrawWindowToolHost::KeyboardMoveShown(bool running) {
  w_.frame_.SetStatusText(Text(running ? TextId::KeyboardMoveStarted : TextId::KeyboardMoveEnded), 3);
  DocumentToolWindow().EnableMoveOk(running);
}

}  // namespace kp
