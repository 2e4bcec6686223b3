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
  return {window_.hBar_->value(), window_.vBar_->value()};
}

void TDrawWindowViewHost::SetBarPositions(TPoint position) {
  const QSignalBlocker blockH(window_.hBar_), blockV(window_.vBar_);
  window_.hBar_->setValue(position.x);
  window_.vBar_->setValue(position.y);
}

void TDrawWindowViewHost::SetupBars(const TScrollBarSetup* horizontal,
                                    const TScrollBarSetup* vertical, bool visible) {
  QScrollBar* hBar = window_.hBar_;
  QScrollBar* vBar = window_.vBar_;
  if (!horizontal || !vertical) {
    hBar->hide();
    vBar->hide();
    return;
  }
  const TScrollBarSetup& h = *horizontal;
  const TScrollBarSetup& v = *vertical;
  const int32_t clientWidth = window_.ClientWidth(), clientHeight = window_.ClientHeight();
  const QSignalBlocker blockH(hBar), blockV(vBar);
  hBar->setGeometry(0, clientHeight - kHorizontalBarHeight,
                    std::max(0, clientWidth - kVerticalBarWidth), kHorizontalBarHeight);
  vBar->setGeometry(clientWidth - kVerticalBarWidth, 0, kVerticalBarWidth,
                    std::max(0, clientHeight - kHorizontalBarHeight));
  hBar->setRange(0, std::max(0, h.maximum - h.page));
  hBar->setPageStep(std::max(1, h.page));
  hBar->setSingleStep(std::max(1, h.smallChange));
  vBar->setRange(0, std::max(0, v.maximum - v.page));
  vBar->setPageStep(std::max(1, v.page));
  vBar->setSingleStep(std::max(1, v.smallChange));
  hBar->setProperty("largeChange", h.largeChange);
  vBar->setProperty("largeChange", v.largeChange);
  hBar->setVisible(visible);
  vBar->setVisible(visible);
}

void TDrawWindowViewHost::InvalidateClient() { window_.update(); }

void TDrawWindowViewHost::RepaintClient() { window_.PaintNow(); }

bool TDrawWindowViewHost::SizeToZoomedCanvas() {
  const QMdiSubWindow* sub = window_.SubWindow();
  if (!sub || sub->isMaximized() || sub->isMinimized()) return false;
  window_.SizeToCanvas(false);
  return true;
}

void TDrawWindowViewHost::ZoomChanging() {
  window_.UpdateTitle(false);
  ghostBeforeZoom_ = window_.ghostDrawn_;
  window_.ghostDrawn_ = false;
}

void TDrawWindowViewHost::ZoomChanged(float ratio) {
  IDocumentToolWindow& tools = DocumentToolWindow();
  // The navigator's frame: the view's new centre and scale.
  window_.ViewCentreToNavigator();
  tools.UpdateNavigatorState();
  tools.SetDisplayScale(ratio);
  if (ghostBeforeZoom_) window_.DrawBrushGhost(window_.ghostAt_.x(), window_.ghostAt_.y(), false);
  ghostBeforeZoom_ = false;
}

void TDrawWindowViewHost::AntialiasSwitched(bool on) {
  window_.frame_.SetStatusText(
      FormatText("%s %s", {Text(TextId::AntialiasViewLabel),
                           Text(on ? TextId::AntialiasOn : TextId::AntialiasOff)}),
      3);
}

bool TDrawWindowViewHost::KeyboardMoveRuns() const { return window_.IsDragging(); }

bool TDrawWindowViewHost::PlaysEvents() const { return window_.IsPlaying(); }

}  // namespace kp
