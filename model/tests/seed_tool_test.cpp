// The seed family: a click inside the current layer's canvas window fills,
// erases or selects at the layer's block point; a click outside it, or on
// a layer offset away from the point, changes nothing.
#include "model/tools/seed_tool.h"

#include <gtest/gtest.h>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "raster/dib.h"
#include "testing/document/paper_fixture.h"
#include "testing/raster/image_hash.h"

namespace kp::testing {
namespace {

class SeedTool : public PaperTest {
 protected:
  void SetUp() override { NewDocument(32, 32); }
  void TearDown() override {
    flow.reset();
    paper.reset();
  }
  uint64_t LayerHash() {
    const CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
    TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
    layer.DrawTo(image);
    return kp::test::ImageHash(image);
  }
};

TEST_F(SeedTool, AClickInsideTheLayersWindowActsOutsideNothing) {
  struct TCase {
    int32_t index;
    float x, y;
    bool changes;
  };
  for (const TCase c : {TCase{kSeedFillIndex, 5.4f, 6.6f, true}, TCase{kSeedFillIndex, -0.6f, 3, false},
                        TCase{kSeedFillIndex, 3, 31.6f, false}, TCase{kSeedEraseIndex, 10, 10, true},
                        TCase{kSeedWandIndex, 31.4f, 0, true}, TCase{kSeedWandIndex, 32, 0, false},
                        TCase{0, 10, 10, false}}) {
    SCOPED_TRACE(c.index);
    ASSERT_NO_FATAL_FAILURE(NewDocument(32, 32));
    const uint64_t before = LayerHash();
    TSeedTool tool(*paper, *flow);
    TSeedTool::TOptions options;
    EXPECT_EQ(tool.Click(c.index, c.x, c.y, options), c.changes);
    if (c.index == kSeedWandIndex) EXPECT_EQ(TPaperState::Of(*paper).HasSelection(), c.changes);
    // A refused click leaves the layer as it was.
    if (!c.changes) EXPECT_EQ(LayerHash(), before);
  }
}

TEST_F(SeedTool, TheSeedIsTheLayersBlockPoint) {
  CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
  EXPECT_EQ(LayerPointOfCanvas(*paper, 2.5f, 3.6f), (TPoint{2, 4}));
  layer.WindowX = 5;
  layer.WindowY = -2;
  EXPECT_EQ(LayerPointOfCanvas(*paper, 2.5f, 3.6f), (TPoint{7, 2}));
}

}  // namespace
}  // namespace kp::testing
