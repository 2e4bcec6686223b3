// The document window's side of its viewport (model/document_viewport.h):
// the two scroll bars, the screen, the window's size and the panels that
// show the zoom.
#include <QMdiSubWindow>
#include <QScrollBar>
#include <algorithm>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "raster/texts.h"
#include "widgets/document_links.h"

namespace kp {

TPoint TDrawWindowViewHost::BarPositions() const {
  return {window_.HorizontalBar().value(), window_.VerticalBar().value()};
}

void TDrawWindowViewHost::SetBarPositions(TPoint position) {
  QScrollBar& hBar = window_.HorizontalBar();
  QScrollBar& vBar = window_.VerticalBar();
  // With the signals blocked, setting the bars does not run their valueChanged handlers, which
  // would otherwise see the new x together with the old y. A position outside a bar's range is
  // clamped by Qt.
  const QSignalBlocker blockH(hBar), blockV(vBar);
  hBar.setValue(position.x);
  vBar.setValue(position.y);
}

void TDrawWindowViewHost::SetupBars(const TScrollBarSetup* horizontal,
                                    const TScrollBarSetup* vertical, bool visible) {
  QScrollBar* hBar = &window_.HorizontalBar();
  QScrollBar* vBar = &window_.VerticalBar();
  // One missing setup hides both bars; their ranges and values stay as they were.
  if (!horizontal || !vertical) {
    hBar->hide();
    vBar->hide();
    return;
  }
  const TScrollBarSetup& h = *horizontal;
  const TScrollBarSetup& v = *vertical;
  const int32_t clientWidth = window_.Viewport().ClientWidth();
  const int32_t clientHeight = window_.Viewport().ClientHeight();
  // setRange can clamp the current value and emit a change; blocking keeps the setup from being
  // taken for a scroll by the user.
  const QSignalBlocker blockH(hBar), blockV(vBar);
  // Each bar stops short of the other, leaving the corner free: in a client 800 wide with a
  // vertical bar 16 wide, the horizontal one gets 784.
  hBar->setGeometry(0, clientHeight - kHorizontalBarHeight,
                    std::max(0, clientWidth - kVerticalBarWidth), kHorizontalBarHeight);
  vBar->setGeometry(clientWidth - kVerticalBarWidth, 0, kVerticalBarWidth,
                    std::max(0, clientHeight - kHorizontalBarHeight));
  // A Qt range covers the position of the page's start, so the page is taken off: maximum 1000 and
  // page 300 give 0 to 700. A page as large as the maximum gives 0 to 0, and nothing scrolls.
  hBar->setRange(0, std::max(0, h.maximum - h.page));
  hBar->setPageStep(std::max(1, h.page));
  hBar->setSingleStep(std::max(1, h.smallChange));
  vBar->setRange(0, std::max(0, v.maximum - v.page));
  vBar->setPageStep(std::max(1, v.page));
  vBar->setSingleStep(std::max(1, v.smallChange));
  // Qt's page step already holds the visible page, which sets the slider's length, so the large
  // change travels separately as a dynamic property.
  hBar->setProperty("largeChange", h.largeChange);
  vBar->setProperty("largeChange", v.largeChange);
  hBar->setVisible(visible);
  vBar->setVisible(visible);
}

void TDrawWindowViewHost::InvalidateClient() { window_.update(); }

void TDrawWindowViewHost::RepaintClient() { window_.UpdateNow(); }

bool TDrawWindowViewHost::SizeToZoomedCanvas() {
  const QMdiSubWindow* sub = window_.SubWindow();
  // A maximized or minimized window keeps its size, and so does one without a subwindow; false
  // tells the caller that no sizing was asked for.
  if (!sub || sub->isMaximized() || sub->isMinimized()) return false;
  window_.SizeToCanvas(false);
  return true;
}

void TDrawWindowViewHost::ZoomChanging() {
  window_.UpdateTitle(false);
  window_.BrushGhost().ZoomChanging();
}

void TDrawWindowViewHost::ZoomChanged(float ratio) {
  IDocumentToolWindow& tools = DocumentToolWindow();
  // The navigator's frame: the view's new centre and scale.
  window_.ViewCentreToNavigator();
  tools.UpdateNavigatorState();
  tools.SetDisplayScale(ratio);
  window_.BrushGhost().ZoomChanged();
}

void TDrawWindowViewHost::AntialiasSwitched(bool on) {
  window_.Frame().SetStatusText(
      FormatText("%s %s", {Text(TextId::AntialiasViewLabel),
                           Text(on ? TextId::AntialiasOn : TextId::AntialiasOff)}),
      3);
}

bool TDrawWindowViewHost::KeyboardMoveRuns() const { return window_.State().IsDragging(); }

bool TDrawWindowViewHost::PlaysEvents() const { return window_.State().IsPlaying(); }

}  // namespace kp
