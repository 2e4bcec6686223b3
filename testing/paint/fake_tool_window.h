// A fake tool window for painting tests, and the host fakes together with
// it: a ScopedFakePaintHost installs both for the life of a test and puts
// the previous ones back.
#pragma once

#include "paint/tool_window.h"
#include "testing/raster/fake_host.h"

namespace kp::fakes {

// A tool window whose sets a test hands in; a tone set left null answers the
// engine's empty one.
class FakeToolWindow final : public IToolWindow {
 public:
  CToneMngr* tones = nullptr;
  CGradMngr* gradations = nullptr;
  CColorSlotGroup* currentGradationSlots = nullptr;
  CPenShapeObj* nib = nullptr;
  CPenRender* renderer = nullptr;
  CToneMngr& ToneManager() override { return tones ? *tones : EmptyToneSet(); }
  CGradMngr* GradationManager() override { return gradations; }
  CColorSlotGroup* CurrentGradationSlots() override { return currentGradationSlots; }
  CPenShapeObj* CurrentNib() override { return nib; }
  CPenRender* BrushRenderer() override { return renderer; }
};

class ScopedFakePaintHost : public ScopedFakeHost {
 public:
  FakeToolWindow toolWindow;

  ScopedFakePaintHost() : previousToolWindow_(InstallToolWindow(&toolWindow)) {}
  ~ScopedFakePaintHost() { InstallToolWindow(previousToolWindow_); }

 private:
  IToolWindow* previousToolWindow_;
};

}  // namespace kp::fakes
