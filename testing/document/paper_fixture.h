// A document window for document tests: it keeps the work image and
// counts what the document asks of it; and a fixture with a fake host, a
// window, its view and a paper.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/mask.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "testing/paint/fake_tool_window.h"

namespace kp::testing {

class FakeDrawWindow : public IDocumentObserver,
                       public IDocumentSettings,
                       public IEditPermission,
                       public ISelectionClipboard,
                       public IReplayToolsView,
                       public IItemOptionsEditor {
 public:
  // ---- notifications ----
  bool SetModified(bool value) override {
    const bool previous = modified;
    modified = value;
    return previous;
  }
  void ViewChanged(const TRectXYWH* rect) override {
    ++viewChanges;
    if (rect) changedRects.push_back(*rect);
  }
  void UpdateNow() override { ++updatesNow; }
  void UpdateScrollBars() override { ++scrollBarUpdates; }
  void RefreshLayerPanel() override { ++layerPanelRefreshes; }
  void RefreshMaskPanel() override { ++maskPanelRefreshes; }
  void RedrawLayerList() override { ++layerListRedraws; }
  void NavigatorCanvasSize(int32_t width, int32_t height) override {
    navigatorSize = {width, height};
  }
  void RefreshNavigator() override { ++navigatorRefreshes; }
  void UpdateTitle(bool clearOnly) override { ++titleUpdates; }

  // ---- what it lends the document ----
  bool Modified() const override { return modified; }
  uint8_t PlaybackKind() const override { return playback; }
  bool AntialiasedView() const override { return antialias; }
  TFlowImage* FlowImage() override { return flow; }
  TStroke* CurrentStroke() override { return stroke; }
  TStroke* OwnStroke() override { return ownStroke; }
  uint8_t ChosenStrokeProc() const override { return chosenStrokeProc; }
  // Refuses during playback only.
  bool CanEditDocument(bool, bool allowDuringPlayback, bool) override {
    return allowDuringPlayback || playback == kNotPlaying;
  }
  bool CopySelectionToClipboard(const TPaperState&, int32_t layerIndex,
                                int32_t maskIndex) override {
    selectionCopies.push_back({layerIndex, maskIndex});
    return copySelection;
  }

  // The document's stroke state as the window reads it (the paper's, once
  // the fixture made one).
  struct StrokeOpen {
    const FakeDrawWindow& w;
    operator bool() const { return w.paper && TPaperState::Of(*w.paper).InStroke(); }
  };
  struct StrokePointCount {
    const FakeDrawWindow& w;
    operator int32_t() const { return w.paper ? TPaperState::Of(*w.paper).StrokePoints() : 0; }
  };

  bool modified = false;
  TStroke* ownStroke = nullptr;  // the window's own (older streams)
  uint8_t playback = kNotPlaying;
  bool antialias = false;
  TFlowImage* flow = nullptr;
  TStroke* stroke = nullptr;  // the tool window's current stroke
  uint8_t chosenStrokeProc = 2;
  const TPaper* paper = nullptr;
  StrokeOpen inStroke{*this};
  StrokePointCount strokePoints{*this};
  int viewChanges = 0, updatesNow = 0, scrollBarUpdates = 0;
  int layerPanelRefreshes = 0, maskPanelRefreshes = 0, layerListRedraws = 0;
  TRasterSize navigatorSize;
  int navigatorRefreshes = 0, titleUpdates = 0;
  std::vector<TRectXYWH> changedRects;
  // The cut's copies (layer, mask) and whether they succeed.
  std::vector<TPoint> selectionCopies;
  bool copySelection = true;
};

// A paper with its window and work image.
class PaperTest : public ::testing::Test {
 protected:
  // Makes the paper (nullptr stays when it cannot be made).
  void MakePaper(const TPaperOptions& options = {}) {
    paper = NewPaper(&window, options);
    window.paper = paper.get();
    if (paper) {
      paperView = {};
      IDocumentPicture::Of(*paper).SetView(&paperView);
      flow = std::make_unique<TFlowImage>(paper.get());
      window.flow = flow.get();
    }
  }
  // A new canvas of w × h on a new paper.
  void NewDocument(int32_t w, int32_t h, const TPaperOptions& options = {}) {
    MakePaper(options);
    ASSERT_TRUE(paper);
    ASSERT_TRUE(IDocumentBuilder::Of(*paper).NewCanvas("/pictures/test.kpi", flow.get(), w, h, 350,
                                                       false, false));
  }
  // A selection of w × h at the current mask, its channel at canvas
  // (−offsetX, −offsetY), with one value everywhere.
  CMaskData& Select(int32_t w, int32_t h, int32_t offsetX, int32_t offsetY, uint8_t value) {
    CMaskData& mask = *TPaperState::Of(*paper).CurrentMask();
    EXPECT_TRUE(mask.CreateChannel(w, h));
    mask.Channel->FillRect({0, 0, w, h}, value);
    mask.OffsetX = offsetX;
    mask.OffsetY = offsetY;
    return mask;
  }

  fakes::ScopedFakePaintHost host;
  FakeDrawWindow window;
  // The window's view, lent to the paper (no client area at first).
  TPaperView paperView;
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
};

}  // namespace kp::testing
