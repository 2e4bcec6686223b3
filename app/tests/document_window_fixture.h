// A document window with the tool window on Qt's offscreen platform, the
// keys held given by the test: the fixture of the canvas input's tests.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <memory>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "app/tool_form.h"
#include "document/paper_state.h"
#include "platform/desktop.h"
#include "raster/app_profile.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/language.h"
#include "widgets/document_links.h"
#include "testing/widgets/config_home.h"

namespace kp::testing {

// The keys a test holds: the modifiers also answer as held keys.
class HeldKeys final : public IKeyState {
 public:
  int32_t modifiers = 0;
  bool space = false;
  bool capsLock = false;  // toggled on
  int32_t ModifierState() override { return modifiers; }
  bool IsKeyDown(int key) override {
    return (key == vk::Space && space) || (key == kVkCapsLock && capsLock) ||
           (key == vk::Shift && (modifiers & kModShift)) ||
           (key == vk::Menu && (modifiers & kModAlt)) ||
           (key == vk::Control && (modifiers & kModCtrl));
  }
};

// A 64 × 48 document in a shown main window, bound to the tool window.
class DocumentWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    HostServices services = CurrentHost();
    services.keys = &keys_;
    previousHost_ = InstallHost(services);
    profile_.undoMax = 8;
    profile_.AutoSizeAdjust = 0;
    AdjustProfile(profile_);
    tools_ = std::make_unique<TToolForm>(profile_);
    previousTools_ = InstallDocumentToolWindow(tools_.get());
    previousToolWindow_ = InstallToolWindow(tools_.get());
    TMainForm::TSetup setup;
    setup.title = "Kestrelpad test";
    form_ = std::make_unique<TMainForm>(profile_, setup);
    form_->resize(900, 700);
    form_->show();
    window_ = TDrawWindow::CreateNew(*form_, profile_, 64, 48);
    ASSERT_NE(window_, nullptr);
    window_->FormActivate();
    tools_->SetActiveDocument(window_);
    tools_->SetPlaybackDisplay(false);
    tools_->ApplyToolParams();
  }
  void TearDown() override {
    form_.reset();
    InstallToolWindow(previousToolWindow_);
    InstallDocumentToolWindow(previousTools_);
    tools_.reset();
    InstallHost(previousHost_);
  }

  // Settings a suite needs before the windows are made.
  virtual void AdjustProfile(CAppProfile&) {}
  TPaper& Paper() { return window_->Paper(); }
  const TPaperState& State() { return TPaperState::Of(window_->Paper()); }

  testing::ScopedConfigHome dir_;
  PlatformHost host_;
  ScopedLanguage language_{TLanguage::Japanese};
  HeldKeys keys_;
  HostServices previousHost_;
  IDocumentToolWindow* previousTools_ = nullptr;
  IToolWindow* previousToolWindow_ = nullptr;
  CAppProfile profile_;
  std::unique_ptr<TToolForm> tools_;
  std::unique_ptr<TMainForm> form_;
  TDrawWindow* window_ = nullptr;
};

}  // namespace kp::testing
