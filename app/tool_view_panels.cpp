// The tool window's navigator, loupe and event log panels: built for their
// dock views, told of the bound document and of the document window's view
// changes, and the grabber they share with the document windows.
#include "app/draw_window.h"
#include "app/tool_form.h"
#include "app/tool_loupe_panel.h"
#include "app/tool_navigator_panel.h"
#include "document/paper_state.h"
#include "raster/app_profile.h"
#include "raster/texts.h"
#include "widgets/grabber.h"
#include "model/event_list_view.h"

namespace kp {

namespace {
constexpr TViewSender kWindow = TViewSender::kDocumentWindow;
}

void TToolForm::BuildViewPanels() {
  // Each panel goes into its dock view (app/dock_views.cpp).
  navigatorPanel_ = new TToolNavigatorPanel(profile_);
  loupePanel_ = new TToolLoupePanel(profile_);
  eventPanel_ = new TToolEventPanel(profile_);
}

void TToolForm::BindViewPanels(TDrawWindow* window) {
  // The grabber stays on the window it sits on while it shows there and the
  // settings use it; otherwise it leaves, and the new window takes it
  // off-screen, shown for the grab tool when no replay runs.
  TGrabberControl& grabber = navigatorPanel_->GrabberControl();
  const bool keep = window && grabber.isVisible() && grabber.parentWidget() == window &&
                    profile_.UseGrabCtrl;
  if (!keep) {
    grabber.hide();
    grabber.setParent(nullptr);
  }
  navigatorPanel_->Bind(window);
  loupePanel_->Follow(window);
  if (!window || TPaperState::Of(window->Paper()).Ready == 0) return;
  loupePanel_->Bind(window);
  if (!keep) {
    grabber.setParent(window);
    grabber.move(-grabber.width(), -grabber.height());
    if (profile_.UseGrabCtrl && model_.DrawingMode() == kModeGrab && !window->State().IsPlaying()) {
      window->BrushGhost().Erase();
      grabber.show();
    }
    grabber.move((window->width() - grabber.width()) / 2, (window->height() - grabber.height()) / 2);
  }
}

// What refreshes the navigator's picture or state may have changed the
// canvas under a pointer that has not moved: the loupe follows.
void TToolForm::UpdateNavigatorState() {
  if (navigatorPanel_) navigatorPanel_->UpdateNavigatorState();
  if (loupePanel_) loupePanel_->Refresh();
}

void TToolForm::NavigatorCanvasSize(int32_t width, int32_t height) {
  navigatorPanel_->Model().SetNavigatorCanvasSize(kWindow, width, height);
  // A canvas of another size keeps the small picture's size when its shape
  // stays (a crop or a resampling of 800 x 600 to 400 x 300): the picture is
  // made again from the new canvas all the same.
  navigatorPanel_->ResizePicture();
}

void TToolForm::RefreshNavigator() {
  navigatorPanel_->RefreshPicture();
  if (loupePanel_) loupePanel_->Refresh();
}

void TToolForm::ViewClientChanged(int32_t width, int32_t height, int32_t centreX, int32_t centreY) {
  TNavigatorPanelModel& navigator = navigatorPanel_->Model();
  navigator.SetNavigatorViewSize(kWindow, width, height);
  navigator.SetViewCentre(kWindow, centreX, centreY);
}

void TToolForm::SetDisplayScale(float zoom) {
  navigatorPanel_->Model().SetDisplayScale(kWindow, zoom);
}

void TToolForm::SetViewCentre(int32_t x, int32_t y) {
  navigatorPanel_->Model().SetViewCentre(kWindow, x, y);
}

void TToolForm::SetDisplayRotation(float radians) {
  navigatorPanel_->Model().SetDisplayRotation(kWindow, radians);
}

bool TToolForm::LoupeShown() const { return loupePanel_ && loupePanel_->isVisible(); }

void TToolForm::UpdateLoupe(int32_t x, int32_t y, bool hold) {
  if (TDrawWindow* window = BoundWindow(); window && loupePanel_)
    loupePanel_->UpdateLoupe(*window, x, y, hold);
}

TGrabberControl* TToolForm::Grabber() {
  return navigatorPanel_ ? &navigatorPanel_->GrabberControl() : nullptr;
}

void TToolForm::AddEvent(uint8_t category, uint8_t code) {
  if (eventPanel_) eventPanel_->Log().AddEvent(category, code);
}

}  // namespace kp
