// The reduced view of a composite in bands reads the composite's reduced
// levels, which every change of the composite must reach. Every kind of
// event the engine records (strokes, fills, filters, layer and mask
// commands, the canvas size...), each undone and redone, a file loaded into
// a document that showed another picture and a record played tick by tick:
// after each, the view at several reduced zooms and angles shows what it
// shows from levels made afresh.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/command_context.h"
#include "document/commands/layer_list.h"
#include "document/commands/mask_list.h"
#include "document/commands/selection.h"
#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "raster/banded_ttc.h"
#include "testing/playback/end_to_end_rows.h"

namespace kp::testing {
namespace {

constexpr int32_t kCanvasW = 160, kCanvasH = 100;

class ReducedViewEdits : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    previousUi_ = InstallFilterUi(&ui);
    InstallEndToEndFilterRecords(ui);
  }
  void TearDown() override { InstallFilterUi(previousUi_); }

  // The document's view, anti-aliased, over a client of 60 × 40.
  void Show(TestDocument& d) {
    d.window.antialias = true;
    view.SetClientSize(60, 40);
    IDocumentPicture::Of(d.P()).SetView(&view);
  }

  // The view at each case: unturned from levels 2 and 3 whole and level 1
  // three pixels a square, turned from levels 1, 2 and 3.
  std::vector<std::vector<uint32_t>> Render(TestDocument& d) {
    struct Case {
      TRatio zoom;
      float degrees;
    };
    const Case cases[] = {{{1, 4}, 0.0f},    {{1, 8}, 0.0f},   {{1, 6}, 0.0f},
                          {{1, 2}, -30.0f}, {{1, 4}, -30.0f}, {{1, 16}, 123.4f}};
    std::vector<std::vector<uint32_t>> views;
    const TPaperState& paper = TPaperState::Of(d.P());
    for (const Case& c : cases) {
      view.SetZoom(c.zoom.num, c.zoom.den);
      view.SetViewAngleDegrees(c.degrees);
      view.SetViewOrigin(0, 0);
      view.SetScrollPosition(0, 0);
      view.SetRotationCenter(paper.CanvasWidth() / 2.0f, paper.CanvasHeight() / 2.0f);
      EXPECT_TRUE(IDocumentPicture::Of(d.P()).RebuildView());
      const TTC& image = paper.ViewImage();
      std::vector<uint32_t> pixels;
      for (int32_t y = 0; y < image.Height; ++y)
        for (int32_t x = 0; x < image.Width; ++x) pixels.push_back(image.GetPixel(x, y));
      views.push_back(std::move(pixels));
    }
    return views;
  }

  // The views from the levels as they stand, then from levels made afresh
  // (the idle trim gives them back): the same.
  void ExpectLevelsCurrent(TestDocument& d, const std::string& what) {
    TBandedTTC& composite = TPaperState::Of(d.P()).CompositeImage();
    ASSERT_GT(composite.ReducedLevels(), 0) << what;
    const auto kept = Render(d);
    composite.TrimSpare();
    ASSERT_EQ(composite.ReducedLevelBytes(), 0);
    const auto fresh = Render(d);
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(kept[i] == fresh[i]) << what << ", case " << i;
  }

  // A stroke on layer 0, a second layer with a stroke, and a mask with a
  // selection, as the replay table starts.
  void Start() {
    NewCanvas(kCanvasW, kCanvasH);
    Show(*ap);
    ExpectLevelsCurrent(*ap, "new canvas");
    TPaper& p = ap->P();
    ASSERT_TRUE(IDocumentSession::Of(p).SelectStrokeProc(1));
    ASSERT_TRUE(Draw(*ap, Wave(60, 20)));
    ASSERT_TRUE(CNewLayerCommand::Above(p, 3).Run(p, TCommandContext::Interactive(ap->F())));
    ap->stroke.SetColor(0x2040E0);
    ASSERT_TRUE(Draw(*ap, Wave(40, 70, 60.0f)));
    ASSERT_TRUE(CNewMaskCommand(TPaperState::Of(p).CurrentLayerIndex(), 0)
                    .Run(p, TCommandContext::Interactive(ap->F())));
    ASSERT_TRUE(
        CSelectShapeCommand::Rect(TPaperState::Of(p).CurrentLayerIndex(), {10, 8}, {50, 40}, 0)
            .Run(p, TCommandContext::Interactive(ap->F())));
  }

  ScriptedFilterUi ui;
  IFilterUi* previousUi_ = nullptr;
  TPaperView view;
  ScopedBandedPictures banded{0};
};

TEST_F(ReducedViewEdits, EveryChangeOfTheCompositeReachesItsLevels) {
  Start();
  ExpectLevelsCurrent(*ap, "start");
  for (const Row& row : EndToEndRows(host, *renderer, ui)) {
    SCOPED_TRACE(row.name);
    TPaper& p = ap->P();
    row.run(*ap);
    ExpectLevelsCurrent(*ap, "done");
    TRectLTRB rect;
    if (!IDocumentHistory::Of(p).CanUndo(TPaperState::Of(p).CurrentLayerIndex())) continue;
    ASSERT_TRUE(IDocumentHistory::Of(p).Undo(ap->F(), TPaperState::Of(p).CurrentLayerIndex(), rect));
    ExpectLevelsCurrent(*ap, "undone");
    ASSERT_TRUE(IDocumentHistory::Of(p).Redo(ap->F(), TPaperState::Of(p).CurrentLayerIndex(), rect));
    ExpectLevelsCurrent(*ap, "redone");
  }

  // The record saved with the picture, loaded into a document that showed
  // another picture at the same zooms.
  const std::string image = dir.File("a.kpi"), events = dir.File("a.ke4");
  ASSERT_TRUE(SaveImageFile(image, ap->P(), kSaveLayers | kSaveMasks | kSaveEvents));
  ASSERT_TRUE(SaveEventFile(events, ap->P(), false, true, -1, -1));
  TestDocument b;
  ASSERT_TRUE(b.Make());
  ASSERT_TRUE(IDocumentBuilder::Of(b.P()).NewCanvas("b.kpi", b.F(), kCanvasW, kCanvasH, 350, false, false));
  Show(b);
  ExpectLevelsCurrent(b, "before the load");
  ASSERT_EQ(LoadImageFile(image, b.P()), 0);
  ExpectLevelsCurrent(b, "loaded");

  // The record played on a fresh document, the view looked at every few
  // ticks.
  TestDocument c;
  ASSERT_TRUE(c.Make());
  Show(c);
  CEventPlayer player(c.P(), c.F(), TPlayMode::kInteractive);
  ASSERT_EQ(player.PlayStart(events), kPlayStarted);
  uint8_t result = kTickPlayed;
  int32_t ticks = 0;
  while (result == kTickPlayed && ticks < 100000) {
    result = player.PlayTick();
    if (++ticks % 7 == 0 && TPaperState::Of(c.P()).CompositeImage().Banded())
      ExpectLevelsCurrent(c, "played to tick " + std::to_string(ticks));
  }
  EXPECT_EQ(result, kTickEnd);
  ExpectLevelsCurrent(c, "played");
  ASSERT_TRUE(player.PlayStop(false));
}

}  // namespace
}  // namespace kp::testing
