/*
 * Shows a magnified piece of a document window's canvas, and in a second panel a list of logged
 * events. Pointer positions enter through UpdateLoupe, pass the tracker and reach the face in
 * ShowAt; the window drawn is remembered in shown_. Refresh draws that window again at the
 * tracker's last position, and Follow empties the face when the window no longer applies. Both
 * panels keep a reference to the profile, which must outlive them, and refill their own menu
 * whenever it is asked for.
 */
#include "app/tool_loupe_panel.h"

#include <QContextMenuEvent>
#include <algorithm>

#include "app/draw_window.h"
#include "dialogs/value_dialogs.h"
#include "document/paper_state.h"
#include "raster/app_profile.h"
#include "widgets/item_list_widget.h"
#include "widgets/loupe.h"
#include "model/event_list_view.h"

namespace kp {

namespace {

// The menu gets the click as its point and again as a rectangle of no size, both in screen
// coordinates: a click at 300, 200 passes {300, 200, 300, 200}.
void RunAt(TPopupMenuModel& menu, QContextMenuEvent* event) {
  const QPoint at = event->globalPos();
  RunPopupMenu(menu, {at.x(), at.y()}, {at.x(), at.y(), at.x(), at.y()});
}

}  // namespace

// ---- the loupe ------------------------------------------------------------------------------

TToolLoupePanel::TToolLoupePanel(CAppProfile& profile, QWidget* parent)
    : QWidget(parent), profile_(profile) {
  setMinimumSize(96, 96);
  setMaximumHeight(320);
  resize(210, 210);
  loupe_ = new TLoupeControl(this);
  RestoreLoupeSettings(loupe_->Model(), profile_);
  loupe_->ClearView();
}

void TToolLoupePanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Centred, at most 320 on a side.
  const int w = std::min(width(), 320), h = std::min(height(), 320);
  // In a panel 400 wide and 250 high the face is 320 by 250, placed at 40, 0.
  loupe_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

// Keeps the face if nothing is shown, if the same window is bound again, or if none is bound while
// the shown window is still visible. Any other case empties it.
void TToolLoupePanel::Follow(TDrawWindow* window) {
  if (!shown_ || window == shown_) return;
  // Only a deactivation unbinds a window that stays on screen.
  if (!window && shown_->isVisible()) return;
  // Without this the old window's end would later wipe a face that shows another window by then.
  QObject::disconnect(shownGone_);
  shown_ = nullptr;
  loupe_->ClearView();
  loupe_->update();
}

void TToolLoupePanel::Bind(TDrawWindow* window) {
  if (!window) return;
  const TPaperState& paper = TPaperState::Of(window->Paper());
  // The background colour flag wins when both flags are set. A null window returned above, leaving
  // the last background in place.
  loupe_->SetBackground(paper.ShowBackgroundColor ? lbCanvas
                        : paper.CheckerBackdrop   ? lbTransparent
                                                  : lbNone);
}

void TToolLoupePanel::UpdateLoupe(TDrawWindow& window, int32_t x, int32_t y, bool hold) {
  // The tracker is updated before the image is tested, so Refresh has the current position even if
  // this call draws nothing.
  const TPoint at = tracker_.Update(x, y, hold, profile_.LoupeStroking != 0);
  if (!TPaperState::Of(window.Paper()).CanvasImage().IsValid()) return;
  ShowAt(window, at);
  // The connection is made only when the window changes, not on each pointer move. A QPointer
  // turns null by itself, but the picture would stay on the face, hence the handler.
  if (shown_ != &window) {
    // A window that closes takes its picture with it.
    QObject::disconnect(shownGone_);
    shown_ = &window;
    shownGone_ = connect(&window, &QObject::destroyed, this, [this] {
      shown_ = nullptr;
      loupe_->ClearView();
      loupe_->update();
    });
  }
}

void TToolLoupePanel::Refresh() {
  // HasPaper is tested before Paper is called. A hidden panel skips the work, so it needs a later
  // call to catch up.
  if (!shown_ || !isVisible() || !shown_->HasPaper()) return;
  const TPaperState& paper = TPaperState::Of(shown_->Paper());
  if (!paper.CanvasImage().IsValid()) return;
  ShowAt(*shown_, tracker_.Position());
}

void TToolLoupePanel::ShowAt(TDrawWindow& window, TPoint at) {
  const TPaperState& paper = TPaperState::Of(window.Paper());
  // Beyond the canvas the loupe shows what the window paints there.
  loupe_->ShowImage(paper.CanvasImage(), at.x, at.y, window.Viewport().PaperView().ViewAngle,
                    paper.OutsideColor() | 0xFF000000u);
}

TPopupMenuModel& TToolLoupePanel::PopLoupe() {
  BuildLoupeMenu(menu_, loupe_->Model(), profile_);
  return menu_;
}

void TToolLoupePanel::contextMenuEvent(QContextMenuEvent* event) {
  RunAt(PopLoupe(), event);
  // The face shows a changed centre line at once.
  loupe_->update();
}

// ---- the event log --------------------------------------------------------------------------

TToolEventPanel::TToolEventPanel(CAppProfile& profile, QWidget* parent)
    : QWidget(parent), profile_(profile) {
  // 210 × 80 at first; the list then fills what its view gives it, so a
  // taller window shows more of the log.
  setMinimumSize(210, 80);
  resize(210, 80);
  auto log = std::make_unique<TEventListView>();
  // The view is set up through this pointer before the move below empties it; afterwards it is
  // reached through Log, whose cast relies on this constructor having put a TEventListView into
  // the list widget.
  log->SetCapacity(DecodeEventCapacity(profile_.EventCapacity));
  log->Logging = true;
  list_ = new TItemListWidget(std::move(log), this);
  list_->setGeometry(0, 0, 210, 80);
  list_->AttachScrollBar();
}

void TToolEventPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  list_->setGeometry(rect());
}

TEventListView& TToolEventPanel::Log() const { return static_cast<TEventListView&>(list_->View()); }

TPopupMenuModel& TToolEventPanel::PopLog() {
  BuildEventLogMenu(menu_, Log(), profile_, [this](int32_t& count) { return RunLogCountDialog(count, window()); });
  return menu_;
}

void TToolEventPanel::contextMenuEvent(QContextMenuEvent* event) { RunAt(PopLog(), event); }

}  // namespace kp
