// The layer and mask options applied to a document: each changed value is
// one recorded step, an unchanged one records nothing, and the dialog opened
// again shows what was applied.
#include "document/command_context.h"
#include "document/commands/selection.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "model/item_option_changes.h"
#include "testing/document/paper_fixture.h"
#include <gtest/gtest.h>

namespace kp {
namespace {

// Applies edited layer and mask options to a small document and checks how many steps are
// recorded. Each test reads the current options as the old value, edits a copy and hands both to
// the apply function, which works from the difference between them. Step counts are compared
// before and after the call, since earlier actions have already added to them, and the options are
// then read back from the document.
class ItemOptionChanges : public testing::PaperTest {
 protected:
  void SetUp() override { NewDocument(40, 30); }
  int32_t Steps() const { return TPaperState::Of(*paper).EventManager().StepCount(); }
};

TEST_F(ItemOptionChanges, EachChangedLayerValueIsOneRecordedStep) {
  struct Case {
    const char* what;
    void (*change)(TLayerOptionValue&);
    // How much the step count should grow; 0 also means that the apply function returns false.
    int32_t steps;
  } const cases[] = {
      {"nothing", [](TLayerOptionValue&) {}, 0},
      {"name", [](TLayerOptionValue& v) { v.Name = "Ink"; }, 1},
      {"opacity and dither",
       [](TLayerOptionValue& v) {
         // Three fields change here but only two steps are expected, so a step does not always
         // stand for a single field.
         v.Opacity = 128;
         v.Dither = true;
         v.DitherDensity = 90;
       },
       2},
      {"blend mode", [](TLayerOptionValue& v) { v.BlendRow = 5; }, 1},
      {"position", [](TLayerOptionValue& v) { v.X += 3, v.Y += 2; }, 1},
  };
  // The cases share one document and their changes pile up, so each reads its old value afresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CLayerData* layer = TPaperState::Of(*paper).LayerAt(0);
    ASSERT_TRUE(layer);
    const TLayerOptionValue old = LayerOptionsOf(*layer);
    TLayerOptionValue value = old;
    c.change(value);
    const int32_t steps = Steps();
    EXPECT_EQ(ApplyLayerOptions(*paper, flow.get(), 0, old, value), c.steps > 0);
    EXPECT_EQ(Steps(), steps + c.steps);
    // The layer is fetched again, so the check does not depend on the earlier pointer outliving
    // the change.
    const TLayerOptionValue now = LayerOptionsOf(*TPaperState::Of(*paper).LayerAt(0));
    EXPECT_EQ(now.Name, value.Name);
    EXPECT_EQ(now.Opacity, value.Opacity);
    EXPECT_EQ(now.Dither, value.Dither);
    EXPECT_EQ(now.DitherDensity, value.DitherDensity);
    EXPECT_EQ(now.BlendRow, value.BlendRow);
    EXPECT_EQ(now.X, value.X);
    EXPECT_EQ(now.Y, value.Y);
  }
}

TEST_F(ItemOptionChanges, OnlyTheCurrentMaskMovesAndTheWindowIsToldSo) {
  ASSERT_TRUE(CSelectShapeCommand::Rect(0, {2, 2}, {20, 20}, kCombineReplace).Run(*paper, TCommandContext::Interactive(flow.get())));
  const int32_t maskIndex = TPaperState::Of(*paper).CurrentMaskIndex();
  const CMaskData* mask = TPaperState::Of(*paper).MaskAt(maskIndex);
  ASSERT_TRUE(mask && mask->HasMask());
  const TMaskOptionValue old = MaskOptionsOf(*mask);
  // Starts as true so that the unchanged call has to clear it.
  bool moved = true;
  int32_t steps = Steps();
  EXPECT_FALSE(ApplyMaskOptions(*paper, flow.get(), maskIndex, old, old, moved));
  EXPECT_FALSE(moved);
  EXPECT_EQ(Steps(), steps);

  TMaskOptionValue value = old;
  value.Name = "Edge";
  value.X += 4;
  EXPECT_TRUE(ApplyMaskOptions(*paper, flow.get(), maskIndex, old, value, moved));
  EXPECT_TRUE(moved);
  // One step for the name and one for the move. The count taken earlier still serves because the
  // unchanged call recorded nothing.
  EXPECT_EQ(Steps(), steps + 2);
  const TMaskOptionValue now = MaskOptionsOf(*TPaperState::Of(*paper).MaskAt(maskIndex));
  EXPECT_EQ(now.Name, "Edge");
  EXPECT_EQ(now.X, value.X);
  EXPECT_EQ(now.Y, value.Y);

  // A missing mask changes nothing.
  EXPECT_FALSE(ApplyMaskOptions(*paper, flow.get(), 99, old, value, moved));
  EXPECT_FALSE(moved);
}

}  // namespace
}  // namespace kp
