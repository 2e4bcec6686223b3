// The player works on the document itself: a record of the fill at a point
// and of committed text plays the same on a document without a window as on
// one shown in a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "document/command_context.h"
#include "document/commands/coverage.h"
#include "document/commands/fills.h"
#include "document/commands/mask_list.h"
#include "document/commands/selection.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/maskmngr.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "paint/penrender.h"
#include "paint/strokemngr.h"
#include "testing/playback/play_fixture.h"

namespace kp::testing {
namespace {

class WindowlessPlay : public PlayTest {};

// Coverage in the work channel over the layer's block: a stem and a bar.
bool CoverageForText(TestDocument& d, int32_t layer) {
  if (IDocumentWork::Of(d.P()).LoadFlowImage(*d.F(), layer, false) == TFlowLoad::kFailed)
    return false;
  TChannel& channel = d.F()->Channel;
  const TRasterSize block = TPaperState::Of(d.P()).LayerAt(layer)->BlockSize();
  const int32_t w = std::min(block.Width, 40), h = std::min(block.Height, 30);
  if (channel.Width < w || channel.Height < h) return false;
  for (int32_t y = 6; y < h; ++y)
    for (int32_t x = 6; x < w; ++x)
      if ((x >= 10 && x < 14) || (y >= 16 && y < 19)) *PixelAddress8(channel, x, y) = uint8_t(120 + (x * 7 + y * 5) % 136);
  return true;
}

TEST_F(WindowlessPlay, FillAtAPointAndTextPlayTheSameWithoutAWindow) {
  NewCanvas();
  TPaper& a = ap->P();
  ASSERT_TRUE(CNewMaskCommand(0, 0).Run(a, TCommandContext::Interactive(ap->F())));
  ASSERT_TRUE(CSelectShapeCommand::Ellipse(0, 1, {6, 4}, {50, 40}, kCombineReplace).Run(a, TCommandContext::Interactive(ap->F())));
  ASSERT_TRUE(CSelectionFlagCommand::Use(true).Run(a, TCommandContext::Interactive(nullptr)));
  ASSERT_TRUE(CFillSelectionCommand(TPaperState::Of(a).CurrentLayerIndex(), 0x3080C0).Run(a, TCommandContext::Interactive(ap->F())));
  const int32_t l = TPaperState::Of(a).CurrentLayerIndex();
  const uint8_t font[60] = {12, 0, 0, 0, 1, 2, 3};
  TTextRecord text;
  text.FontRecord = font;
  text.FontName = "font";
  text.Value1 = 14;
  text.Point = {8, 10};
  ASSERT_TRUE(CoverageForText(*ap, l) &&
              CCommitTextCommand(l, false, 0, &text).Run(a, TCommandContext::Interactive(ap->F())));
  ASSERT_TRUE(CoverageForText(*ap, l) &&
              CCommitTextCommand(l, true, kCombineAdd, &text).Run(a, TCommandContext::Interactive(ap->F())));

  TestDocument b;
  const std::string path = RoundTrip(b);
  ASSERT_FALSE(path.empty());
  TestDocument shown;
  ASSERT_EQ(PlayAll(shown, path), kTickEnd);
  ExpectSameDocument(a, shown.P());

  // The renderer leaves the stroke the last player lent it.
  renderer->SetStroke(&ap->stroke);
  TPaperHandle bare = NewPaper(nullptr);
  ASSERT_TRUE(bare);
  TFlowImage flow(bare.get());
  ASSERT_TRUE(IDocumentSession::Of(*bare).CreateStrokeManager());
  CEventPlayer player(*bare, &flow, TPlayMode::kInteractive);
  ASSERT_EQ(player.PlayStart(path), kPlayStarted);
  uint8_t result = kTickPlayed;
  for (int i = 0; i < 100000 && result == kTickPlayed; ++i) result = player.PlayTick();
  ASSERT_EQ(result, kTickEnd);
  ASSERT_TRUE(player.PlayStop(false));
  ExpectSameDocument(shown.P(), *bare);
}

// A stopped replay gives the document's stroke manager back the tool
// window's renderer, and that renderer keeps the document's own stroke, not
// the replay's (which the stop frees).
TEST_F(WindowlessPlay, AStoppedReplayHandsBackTheToolWindowsRendererAndStroke) {
  NewCanvas();
  ASSERT_TRUE(Draw(*ap, StraightLine(4, 4, 50, 40, 12)));
  TestDocument b;
  const std::string path = RoundTrip(b);
  ASSERT_FALSE(path.empty());
  TestDocument shown;
  ASSERT_EQ(PlayAll(shown, path), kTickEnd);
  const CStrokeMngr* manager = IDocumentSession::Of(shown.P()).StrokeManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->Render(), renderer.get());
  EXPECT_EQ(manager->Stroke(), IDocumentSession::Of(shown.P()).CurrentStroke());
  EXPECT_EQ(renderer->Stroke(), IDocumentSession::Of(shown.P()).CurrentStroke());
}

}  // namespace
}  // namespace kp::testing
