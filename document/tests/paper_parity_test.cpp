// Document behaviour a replay depends on: the work image agrees with the
// layer it holds after a fill, generated names count only the steps in
// effect, and a move the engine refuses is not reported as a lack of memory.

#include <gtest/gtest.h>

#include <string>

#include "document/commands/fills.h"
#include "document/commands/layer_list.h"
#include "document/commands/mask_list.h"
#include "document/commands/moves.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "events/event_mngr.h"
#include "raster/blockvmtc.h"
#include "testing/document/paper_fixture.h"

namespace kp::testing {
namespace {

class ParityTest : public PaperTest {
 protected:
  void SetUp() override {
    window.stroke = &stroke;
    NewDocument(64, 48);
  }
  bool Undo() {
    TRectLTRB rect;
    return paper->Undo(flow.get(), paper->CurrentLayerIndex(), rect);
  }
  bool Redo() {
    TRectLTRB rect;
    return paper->Redo(flow.get(), paper->CurrentLayerIndex(), rect);
  }
  // Pixels of the layer's block where the work image differs.
  int32_t WorkImageMismatches(int32_t layerIndex) {
    const CBlockVMTC& block = *paper->LayerAt(layerIndex)->Pixels;
    int32_t n = 0;
    for (int32_t y = 0; y < block.Height(); ++y)
      for (int32_t x = 0; x < block.Width(); ++x)
        if (block.GetPixel(x, y) != flow->PixelAt(x, y)) ++n;
    return n;
  }

  TStroke stroke{4};
};

// Thin ellipses whose tangent row lies on the row just past their bounds:
// the fill wrote that pixel into the work image but never into the layer.
TEST_F(ParityTest, EllipseFillLeavesTheWorkImageAsTheLayer) {
  struct Case {
    TPoint a, b;
  };
  const Case cases[] = {{{7, 26}, {9, 29}}, {{62, 0}, {62, 22}}, {{48, -15}, {50, 24}},
                        {{-1, 31}, {21, 34}}, {{10, 10}, {29, 29}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.x) + "," + std::to_string(c.a.y) + " " +
                 std::to_string(c.b.x) + "," + std::to_string(c.b.y));
    ASSERT_TRUE(CFillEllipseCommand(0, 0, c.a, c.b).Run(*paper, TCommandContext::Interactive(flow.get())));
    ASSERT_TRUE(flow->HoldsLayer(0));
    EXPECT_EQ(WorkImageMismatches(0), 0);
  }
}

// Undo puts the name counter back, redo sets it on again: the next name is
// the one a replay (which never sees the undone steps) gives.
TEST_F(ParityTest, GeneratedNamesCountOnlyStepsInEffect) {
  CLayerMngr& layers = paper->LayerManager();
  CMaskMngr& masks = paper->MaskManager();
  ASSERT_TRUE(CNewLayerCommand::Above(*paper, 3).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->CurrentLayer()->Name, "レイヤ2");
  ASSERT_TRUE(Undo());
  ASSERT_TRUE(Redo());
  ASSERT_TRUE(Undo());
  ASSERT_TRUE(CNewLayerCommand::Above(*paper, 3).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->CurrentLayer()->Name, "レイヤ2");
  ASSERT_TRUE(CNewLayerCommand::Above(*paper, 3).Run(*paper, TCommandContext::Interactive(flow.get())));
  ASSERT_TRUE(Undo());
  ASSERT_TRUE(Redo());
  EXPECT_EQ(layers.NameCounter, 3);

  const std::string first = masks.Mask(0)->Name;
  ASSERT_TRUE(CNewMaskCommand(0, -1).Run(*paper, TCommandContext::Interactive(flow.get())));
  const std::string made = paper->CurrentMask()->Name;
  EXPECT_NE(made, first);
  ASSERT_TRUE(Undo());
  ASSERT_TRUE(CNewMaskCommand(0, -1).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->CurrentMask()->Name, made);
  // A duplicate takes its source's name and leaves the counter.
  const int32_t counter = masks.NameCounter;
  ASSERT_TRUE(CDuplicateMaskCommand(0, -1).Run(*paper, TCommandContext::Interactive(flow.get())));
  ASSERT_TRUE(Undo());
  EXPECT_EQ(masks.NameCounter, counter);
}

// Bits that do not fit the move (the canvas window would leave the
// enlarged block) refuse the move without a word of memory; bits that fit
// enlarge the block.
TEST_F(ParityTest, EnlargingMoveWithBitsThatDoNotFitIsRefusedQuietly) {
  const uint32_t before = paper->EventManager().CommittedEnd();
  EXPECT_FALSE(COffsetEnlargingCommand(0, 1, 0, -50, 1).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(COffsetEnlargingCommand(0, 2, 40, 0, 1).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_TRUE(host.messages.warnings.empty());
  EXPECT_EQ(paper->EventManager().CommittedEnd(), before);
  ASSERT_TRUE(COffsetEnlargingCommand(0, 3, 5, -4, 1).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->LayerAt(0)->BlockSize().Width, 69);
  EXPECT_EQ(paper->LayerAt(0)->BlockSize().Height, 52);
  EXPECT_TRUE(host.messages.warnings.empty());
}

}  // namespace
}  // namespace kp::testing
