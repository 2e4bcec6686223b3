// The colour-range dialog's result replays: a document painted by recorded
// fills, the command with the dialog's model picking in its preview, the
// record saved, loaded and played on a fresh document gives the same mask.
#include <gtest/gtest.h>

#include "document/command_context.h"
#include "document/commands/fills.h"
#include "document/commands/selection.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "model/color_mask_dialog.h"
#include "model/selection_commands.h"
#include "testing/playback/play_fixture.h"

namespace kp::testing {
namespace {

class ColorMaskReplay : public PlayTest {};

TEST_F(ColorMaskReplay, TheDialogsStepPlaysBackToItsMask) {
  NewCanvas(64, 48);
  TPaper& p = ap->P();
  ASSERT_TRUE(CFillLayerCommand(0, 0xFF0000u, true).Run(p, TCommandContext::Interactive(ap->F())));
  ASSERT_TRUE(CSelectShapeCommand::Rect(0, {32, 0}, {63, 47}, kCombineReplace).Run(p, TCommandContext::Interactive(ap->F())));
  ASSERT_TRUE(
      CFillSelectionCommand(0, 0x0000FFu).Run(p, TCommandContext::Interactive(ap->F())));
  ASSERT_TRUE(CSelectShapeCommand::Rect(0, {8, 8}, {55, 39}, kCombineReplace).Run(p, TCommandContext::Interactive(ap->F())));
  const int32_t steps = TPaperState::Of(p).EventManager().StepCount();
  TColorMaskMemory memory;
  const auto outcome = ColorRangeSelect(
      p, *ap->F(), 0,
      [&](TPaper& paper, TFlowImage& flow, int32_t layer, std::vector<TColorRangeEntry>& list,
          TColorRangeParams& params) {
        TColorMaskModel m(memory);
        if (!m.Setup(paper, flow, layer)) return false;
        // The right part of the preview is blue.
        const TPoint o = m.PreviewOrigin();
        if (!m.PickInPreview(o.x + m.PreviewSize().Width - 4, o.y + 4)) return false;
        list = m.List();
        params = m.Params();
        return true;
      });
  ASSERT_EQ(outcome, TColorRangeOutcome::Applied);
  EXPECT_EQ(TPaperState::Of(p).EventManager().StepCount(), steps + 1);
  EXPECT_EQ(TPaperState::Of(p).CurrentMask()->ValueAtCanvas(40, 20), 255);
  EXPECT_EQ(TPaperState::Of(p).CurrentMask()->ValueAtCanvas(20, 20), 0);

  TestDocument b, c;
  const std::string path = RoundTrip(b);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(PlayAll(c, path), kTickEnd);
  ExpectSameDocument(p, c.P());
}

}  // namespace
}  // namespace kp::testing
