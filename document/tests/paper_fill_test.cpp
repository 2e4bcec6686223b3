// The document's fills: the bucket fill and the magic wand on a canvas of
// known regions (on the layer and on the composite, hard and soft, painting
// and erasing, in a selection, into an enlarged block), the tolerance, the
// span stack running out, the shape fills and their refusals, the layer
// and gradation fills, the alpha fills, and coverage handed in from a
// record that does not fit where it says.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/commands/coverage.h"
#include "document/commands/fills.h"
#include "document/commands/layer_visible.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/paper_gradation.h"
#include "document/undo.h"
#include "document/undo_kinds.h"
#include "events/event_mngr.h"
#include "events/packet_format.h"
#include "paint/gradation.h"
#include "paint/gradset.h"
#include "paint/seedfill.h"
#include "paint/stroke.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"
#include "raster/memory.h"
#include "raster/texts.h"
#include "testing/document/document_state.h"
#include "testing/document/paper_fixture.h"
#include "testing/paint/fake_tool_window.h"

namespace kp {
namespace {

// Pixels are 32-bit words with alpha in the top byte and red, green and blue below it. The tests
// often compare whole words, so the alpha counts as well as the colour.
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kBlue = 0xFF0000FF;
// It has no alpha bits, so a painted pixel is compared either as 0xFF000000 | kRed or with its
// alpha masked off.
constexpr uint32_t kRed = 0xFF0000;  // the stroke's colour
// Alpha 0 over white colour bits: a transparent pixel still carries a colour, so it is not equal
// to 0 in a whole-word comparison.
constexpr uint32_t kClear = 0x00FFFFFF;

// The coordinates are those of the layer's block. They match the canvas only while the layer's
// WindowX and WindowY are 0.
uint32_t PixelOf(const TPaper& paper, int32_t layer, int32_t x, int32_t y) {
  return paper.LayerAt(layer)->Pixels->GetPixel(x, y);
}

// The canvas of 48 × 32: layer 0 opaque white with a black frame around
// (8, 8)..(31, 23) (its inside (9, 9)..(30, 22) white); layer 1 transparent
// with a blue bar at x = 20 across the inside, which splits it for the
// composite. The stroke paints opaque red.
class FillTest : public testing::PaperTest {
 protected:
  // Some tests call this again by hand after dropping flow and paper, to start each case on a
  // fresh document. The stroke object is the same one throughout, so its colour and opacity are
  // set anew here.
  void SetUp() override {
    NewDocument(48, 32);
    window.stroke = &stroke;
    stroke.SetColor(kRed);
    stroke.SetOpacity(1.0f);
    BuildRegions();
  }
  // The frame is what remains of the 24 × 16 black rect once the 22 × 14 white one is laid inside
  // it: a ring one pixel wide. The order of the three rects on the base layer therefore matters.
  void BuildRegions() {
    CBlockVMTC& base = *paper->LayerAt(0)->Pixels;
    base.SetBitsRect({0, 0, 48, 32}, 0xFFFFFFFF, kWhite);
    base.SetBitsRect({8, 8, 24, 16}, 0xFFFFFFFF, kBlack);
    base.SetBitsRect({9, 9, 22, 14}, 0xFFFFFFFF, kWhite);
    base.CompactTiles();
    // A failed ASSERT leaves only this helper, not the test that called it. The index must be 1
    // because the tests address the bar's layer by that number.
    ASSERT_EQ(paper->InsertLayer(1, 48, 32, 3, 255, true), 1);
    CBlockVMTC& top = *paper->LayerAt(1)->Pixels;
    top.SetBitsRect({0, 0, 48, 32}, 0xFFFFFFFF, kClear);
    top.SetBitsRect({20, 9, 1, 14}, 0xFFFFFFFF, kBlue);
    top.CompactTiles();
    paper->SelectLayer(flow.get(), 0);
    paper->CompositeAll(true);
  }
  // Both ends are inclusive: 22 columns by 14 rows.
  static bool Inside(int32_t x, int32_t y) { return x >= 9 && x <= 30 && y >= 9 && y <= 22; }
  // Columns 9 to 19. The bar's own column 20 belongs to neither side.
  static bool LeftPart(int32_t x, int32_t y) { return Inside(x, y) && x < 20; }

  CEventMngr& Events() { return paper->EventManager(); }
  int32_t UndoCount() { return paper->UndoManager()->UndoCount(); }
  // Entry 0 of the undo list is the newest. The result is dereferenced, so call this only once a
  // command has left a record.
  uint8_t NewestKind() { return paper->UndoManager()->UndoList().Get(0)->Kind; }
  // The code of the last command packet.
  std::pair<uint8_t, uint8_t> LastPacket() {
    PacketInfo info;
    std::vector<uint8_t> block;
    // With no packet to read, the pair matches none of the expected ones, so the comparison in the
    // test fails instead of passing by chance.
    if (!testing::LastCommandPacket(Events(), info, block)) return {0xFF, 0xFF};
    return {info.category, info.code};
  }
  // A selection of the canvas rect (values 255).
  void Select(const TRectXYWH& rect) {
    // The channel is only as large as the rect, and the negated origin puts it in place: {18, 0,
    // 6, 32} gives the offset {-18, 0} and selects columns 18 to 23. Going straight to the mask
    // manager leaves no undo record, which lets the tests count the fill's own records from zero.
    auto channel = TChannel::CreateSize(rect.w, rect.h);
    channel->Fill(255);
    std::unique_ptr<CMaskData> old;
    ASSERT_TRUE(paper->MaskManager().ApplySelection(paper->CurrentMaskIndex(), *channel,
                                                    kCombineReplace, old, {-rect.x, -rect.y},
                                                    {rect.w, rect.h}));
  }
  // The commands pick the value up when they run, so it has to be written before the Run it is
  // meant for.
  void SetSetting(const char* name, int32_t value) { host.settings.WriteInt("config", name, value); }

  // The window holds a bare pointer to this object, so a test changes the paint colour simply by
  // calling SetColor on it.
  TStroke stroke{4};
};

// ---- tolerance ------------------------------------------------------------------------------

TEST(FillTolerance, SquaredLimitIsTakenIn64Bits) {
  // The limit is 2 × t × t: 20 gives 800 and 1 gives 2, while a negative tolerance gives 0. 46340
  // is the last value that fits, since 2 × 46340² = 4294791200, whereas 2 × 46341² = 4294976562 is
  // past UINT32_MAX. The two rows side by side pin the exact point where the result starts to be
  // held.
  const struct {
    int32_t tolerance;
    uint32_t distance;
  } cases[] = {
      {20, 800}, {1, 2}, {0, 0}, {-7, 0}, {46340, 4294791200u},
      // 2 × t × t passes 32 bits from here on: held, never wrapped.
      {46341, UINT32_MAX}, {65536, UINT32_MAX}, {INT32_MAX, UINT32_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(ToleranceToDistance(c.tolerance), c.distance) << c.tolerance;
}

TEST_F(FillTest, ToleranceFromTheSettingsBoundsTheRegion) {
  // `farther` is the result expected at (11, 10), the pixel at distance 800, and `nearer` the one
  // at (12, 10), at distance 801. `white` stands for the surroundings, checked at (2, 2).
  const struct {
    int32_t limit;
    bool farther, nearer, white;
  } cases[] = {
      {20, true, false, false},   // 800 joins, 801 does not
      {-3, false, false, false},  // a negative tolerance counts as 0
      {0, false, false, false},
      {65536, true, true, true},  // 2 × t × t would wrap to 0 in 32 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    // Inside the frame: the seed's black at (10, 10), a pixel 800 away
    // (20, 20, 0) and one 801 away (20, 20, 1); white around.
    CBlockVMTC& base = *paper->LayerAt(0)->Pixels;
    // The document is shared by all the cases, so the red left by the previous fill must be
    // painted over before the next one samples its seed.
    base.SetBitsRect({0, 0, 48, 32}, 0xFFFFFFFF, kWhite);
    base.SetBitsRect({9, 9, 22, 14}, 0xFFFFFFFF, kBlack);
    // 0x14 is 20, so against black the squared differences add up to 20² + 20² = 800, exactly the
    // limit for a tolerance of 20.
    base.SetPixel(11, 10, 0xFF141400);
    // One more unit of blue adds 1² and makes 801. This pixel touches joined ones, so only its
    // colour can keep it out of the region.
    base.SetPixel(12, 10, 0xFF141401);
    SetSetting("fillLimit", c.limit);
    ASSERT_TRUE(CBucketFillCommand(0, {10, 10}, false, false).Run(*paper, TCommandContext::Replay(flow.get())));
    EXPECT_EQ(PixelOf(*paper, 0, 10, 10) & 0xFFFFFF, kRed);
    EXPECT_EQ((PixelOf(*paper, 0, 11, 10) & 0xFFFFFF) == kRed, c.farther);
    EXPECT_EQ((PixelOf(*paper, 0, 12, 10) & 0xFFFFFF) == kRed, c.nearer);
    // White is 3 × 255² = 195075 away from black, far over 800. It joins only when the limit is
    // held at its maximum, and the fill then runs out over the whole canvas.
    EXPECT_EQ((PixelOf(*paper, 0, 2, 2) & 0xFFFFFF) == kRed, c.white);
  }
}

// ---- the bucket fill --------------------------------------------------------------------------

TEST_F(FillTest, BucketFillOfKnownRegions) {
  // The part of the canvas a case must change: the whole inside of the frame, the part left of the
  // bar, or the part within the selection. Sampling the composite makes the bar a wall even when
  // the layer being painted does not contain it.
  enum Expect { kInside, kLeftPart, kSelected };
  const struct Case {
    const char* name;
    int32_t layer;
    bool target, antiAlias, erase, selection, smallLayer;
    Expect region;
    // The packet code within category 13: 0 paints and 4 erases in the existing block, 2 and 5 do
    // the same into an enlarged one. An enlarged block is undone as a replaced layer, not as a
    // fill.
    uint8_t code, kind;
  } cases[] = {
      {"layer, hard", 0, false, false, false, false, false, kInside, 0, ukFill},
      {"layer, soft", 0, false, true, false, false, false, kInside, 0, ukFill},
      {"layer, erase", 0, false, false, true, false, false, kInside, 4, ukFill},
      {"in a selection", 0, false, false, false, true, false, kSelected, 0, ukFill},
      {"composite", 0, true, false, false, false, false, kLeftPart, 0, ukFill},
      {"composite onto the bar's layer", 1, true, false, false, false, false, kLeftPart, 0, ukFill},
      {"composite in a selection, erase", 0, true, false, true, true, false, kSelected, 4, ukFill},
      {"into an enlarged block", 2, true, false, false, false, true, kLeftPart, 2, ukReplaceLayer},
      {"erase into an enlarged block", 2, true, true, true, false, true, kLeftPart, 5, ukReplaceLayer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A TFlowImage is constructed over a paper, so the work image goes before the paper it refers
    // to.
    flow.reset();
    paper.reset();
    SetUp();
    // Written in both directions, so that a case sampling the layer does not inherit the composite
    // setting of an earlier one.
    SetSetting("fillTarget", c.target ? 1 : 0);
    // The selection ends at x = 14, which cuts the region down to columns 9 to 14.
    if (c.selection) Select({0, 0, 15, 32});
    if (c.smallLayer) {
      // A 10 × 10 layer over the canvas's top-left corner, a dot on it.
      ASSERT_EQ(paper->InsertLayer(2, 10, 10, 3, 255, true), 2);
      // The seed (12, 12) lies outside this 10 × 10 block, so the fill cannot stay within it and
      // must enlarge the block to the canvas.
      paper->LayerAt(2)->Pixels->SetBitsRect({0, 0, 10, 10}, 0xFFFFFFFF, kClear);
      // The dot lies outside the filled region, so finding it at (1, 1) afterwards shows that the
      // old pixels kept their place in the enlarged block.
      paper->LayerAt(2)->Pixels->SetPixel(1, 1, kBlue);
    }
    // Taken after the preparations, so that only the fill's own step is counted.
    const int32_t steps = Events().StepCount();
    // For the small layer the expected picture is written out by hand, since its block does not
    // yet cover the canvas. The area gained by enlarging must come up as kClear apart from the
    // dot.
    std::vector<uint32_t> before(48 * 32);
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 48; ++x)
        before[size_t(y * 48 + x)] = c.smallLayer ? (x == 1 && y == 1 ? kBlue : kClear)
                                                  : PixelOf(*paper, c.layer, x, y);
    ASSERT_TRUE(CBucketFillCommand(c.layer, {12, 12}, c.antiAlias, c.erase).Run(*paper, TCommandContext::Interactive(flow.get())));
    EXPECT_EQ(Events().StepCount(), steps + 1);
    EXPECT_EQ(LastPacket(), (std::pair<uint8_t, uint8_t>{13, c.code}));
    ASSERT_EQ(UndoCount(), 1);
    EXPECT_EQ(NewestKind(), c.kind);
    const CLayerData& layer = *paper->LayerAt(c.layer);
    // For the small layer this is the proof that the block grew; in the other cases, that it kept
    // its size.
    ASSERT_EQ(layer.BlockSize(), (TRasterSize{48, 32}));
    EXPECT_EQ(layer.WindowX, 0);
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 48; ++x) {
        // In a selection the columns stop at 14, well short of the bar at 20, so sampling the
        // composite or the layer leads to the same region.
        const bool in = c.region == kInside     ? Inside(x, y)
                        : c.region == kLeftPart ? LeftPart(x, y)
                                                : Inside(x, y) && x < 15 && (!c.target || x < 20);
        const uint32_t now = PixelOf(*paper, c.layer, x, y), was = before[size_t(y * 48 + x)];
        if (in && c.erase) {
          // Only the alpha is checked after erasing; the colour bits under a transparent pixel are
          // left open.
          ASSERT_EQ(now >> 24, 0u) << x << "," << y;
        } else if (in) {
          ASSERT_EQ(now, 0xFF000000 | kRed) << x << "," << y;
        } else if (!c.antiAlias || !(x >= 8 && x <= 31 && y >= 8 && y <= 23)) {
          // A soft fill may also change pixels around the region, so those within the frame's
          // outer rect are not compared. Everything beyond that rect must be untouched even then.
          ASSERT_EQ(now, was) << x << "," << y;
        }
      }
    if (c.antiAlias && !c.erase) {
      // The soft rim reaches the frame: partly painted, neither black nor red.
      const uint32_t rim = PixelOf(*paper, c.layer, 8, 12);
      // (8, 12) is on the frame's left side, next to the filled inside. Its black is far beyond
      // the tolerance, so any red there comes from the soft edge and not from the region itself.
      EXPECT_NE(rim, kBlack);
      EXPECT_NE(rim & 0xFFFFFF, kRed);
    }
    EXPECT_EQ(flow->HoldsLayer(c.layer), true) << "the work image holds the layer again";
  }
}

// A layer whose block reaches past the canvas: without a selection the fill
// covers the canvas window only, with one it stops at its edge.
TEST_F(FillTest, BucketFillStopsAtTheCanvasWindowOrTheSelection) {
  ASSERT_EQ(paper->InsertLayer(2, 80, 60, 3, 255, true), 2);
  CLayerData& wide = *paper->LayerAt(2);
  // The canvas origin is at (10, 12) of the block, so canvas columns 0 to 47 are block columns 10
  // to 57, and canvas rows 0 to 31 are block rows 12 to 43.
  wide.WindowX = 10;
  wide.WindowY = 12;
  wide.Pixels->SetBitsRect({0, 0, 80, 60}, 0xFFFFFFFF, kWhite);
  // The pass without a selection has to come first, because the selection made in the second pass
  // stays.
  for (const bool selection : {false, true}) {
    SCOPED_TRACE(selection);
    // The first pass leaves the canvas window red. Without fresh white the second could not tell
    // its own paint from that.
    wide.Pixels->SetBitsRect({0, 0, 80, 60}, 0xFFFFFFFF, kWhite);
    if (selection) Select({4, 6, 20, 10});
    // The seed is a point of the block: (20, 20) is canvas (10, 8), inside the selection. Taken as
    // a canvas point it would lie below the selection's last row, 15.
    ASSERT_TRUE(CBucketFillCommand(2, {20, 20}, false, false).Run(*paper, TCommandContext::Interactive(flow.get())));
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 80; ++x) {
        const int32_t cx = x - 10, cy = y - 12;
        // Block coordinates are turned into canvas ones first, as both limits are canvas rects.
        // The selection covers canvas columns 4 to 23 and rows 6 to 15, which are block columns 14
        // to 33 and rows 18 to 27.
        const bool in = selection ? cx >= 4 && cx < 24 && cy >= 6 && cy < 16
                                  : cx >= 0 && cx < 48 && cy >= 0 && cy < 32;
        ASSERT_EQ((wide.Pixels->GetPixel(x, y) & 0xFFFFFF) == kRed, in) << x << "," << y;
      }
  }
}

// Nothing covered (the seed outside the canvas window, or where the
// selection is empty): no change, no packet, no undo.
TEST_F(FillTest, EmptyCoverageEndsTheBucketFillWithNoTrace) {
  // The selection ends at (4, 4), outside the frame, so the region around the seed (12, 12) shares
  // no pixel with it.
  Select({0, 0, 5, 5});
  // Taken after the selection is made, so that the selection is part of the state that must
  // survive.
  const testing::DocumentState before = testing::StateOf(*paper);
  const int32_t steps = Events().StepCount();
  for (const TPoint seed : {TPoint{60, 10}, TPoint{-1, 3}, TPoint{12, 12}}) {
    EXPECT_FALSE(CBucketFillCommand(0, seed, false, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  }
  EXPECT_FALSE(CBucketFillCommand(0, {12, 12}, true, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(testing::StateOf(*paper), before);
  EXPECT_EQ(Events().StepCount(), steps);
  EXPECT_EQ(UndoCount(), 0);
}

// The span stack of 8192 runs out under a comb of 8200 teeth: the fill
// warns, goes on with the coverage the engine left (graded where the colour
// differs from the seed's), and without anti-aliasing only inner pixels
// become 255.
TEST(FillOverflow, PartialCoverageIsUsedAsTheEngineLeftIt) {
  for (const bool antiAlias : {false, true}) {
    SCOPED_TRACE(antiAlias);
    // Locals go in reverse order: the work image before its paper, and both before the stroke, the
    // window and the host declared above them.
    fakes::ScopedFakePaintHost host;
    testing::FakeDrawWindow window;
    TStroke stroke(4);
    stroke.SetColor(kRed);
    window.stroke = &stroke;
    std::unique_ptr<TPaper> paper = TPaper::Create(&window);
    ASSERT_TRUE(paper);
    TFlowImage flow(paper.get());
    window.flow = &flow;
    // Half the columns are even, which gives 8200 teeth, 8 more than the span stack holds. The
    // width has to stay above 2 × 8192 for the stack to run out.
    constexpr int32_t kWidth = 16400;
    ASSERT_TRUE(paper->NewCanvas("", &flow, kWidth, 5, 350, false, false));
    CBlockVMTC& block = *paper->LayerAt(0)->Pixels;
    // Rows 0..2 black with every other column 10 units red (distance 100 of
    // 800); row 3 a comb; row 4 white.
    block.SetBitsRect({0, 0, kWidth, 5}, 0xFFFFFFFF, kWhite);
    block.SetBitsRect({0, 0, kWidth, 3}, 0xFFFFFFFF, kBlack);
    for (int32_t x = 1; x < kWidth; x += 2)
      for (int32_t y = 0; y < 3; ++y) block.SetPixel(x, y, 0xFF0A0000);
    // Each even column gets one black pixel with white on both sides, so every tooth is a separate
    // span hanging from the rows above.
    for (int32_t x = 0; x < kWidth; x += 2) block.SetPixel(x, 3, kBlack);
    // The seed is in an even column, so its colour is pure black: even columns have distance 0 and
    // odd ones 100.
    ASSERT_TRUE(CMagicWandCommand(0, {2, 1}, kCombineReplace, antiAlias).Run(*paper, TCommandContext::Interactive(&flow)));
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{Text(TextId::FillTooComplexWarning)});
    const CMaskData& mask = *paper->CurrentMask();
    auto value = [&](int32_t x, int32_t y) { return mask.ValueAtCanvas(x, y); };
    // 700 × 255 / 800 = 223 after the integer division. No tolerance is set in this test, so 800
    // is the limit that applies without one.
    const int32_t graded = (800 - 100) * 255 / 800;
    EXPECT_EQ(value(2, 0), 255);
    EXPECT_EQ(value(3, 0), graded) << "the raster's border keeps its value";
    EXPECT_EQ(value(3, 2), graded) << "above the comb's gaps: an edge";
    // All the neighbours of (3, 1) are covered, which makes it an inner pixel: hard filling raises
    // it to 255, soft filling leaves it graded.
    EXPECT_EQ(value(3, 1), antiAlias ? graded : 255) << "inside";
    EXPECT_EQ(value(0, 1), 255);
    EXPECT_EQ(value(kWidth - 1, 1), graded) << "the raster's border";
    EXPECT_LE(value(4, 3), 0) << "the comb was never reached";
    // The same coverage paints the layer (the selection gone, which would
    // stop the fill before the comb).
    std::unique_ptr<CMaskData> old;
    ASSERT_TRUE(paper->MaskManager().ClearMask(0, old));
    // Emptied so that the single warning expected below must come from the bucket fill and not
    // from the wand.
    host.messages.warnings.clear();
    ASSERT_TRUE(CBucketFillCommand(0, {2, 1}, antiAlias, false).Run(*paper, TCommandContext::Interactive(&flow)));
    EXPECT_EQ(host.messages.warnings.size(), 1u);
    EXPECT_EQ(block.GetPixel(2, 1) & 0xFFFFFF, kRed);
    // A coverage of 223 out of 255 mixes red into the old colour, so the pixel is neither full red
    // nor what it was before.
    EXPECT_NE(block.GetPixel(3, 0) & 0xFFFFFF, kRed);
    EXPECT_NE(block.GetPixel(3, 0), 0xFF0A0000u);
    EXPECT_EQ(block.GetPixel(4, 3), kBlack);
  }
}

// ---- the magic wand ---------------------------------------------------------------------------

TEST_F(FillTest, WandOnTheLayerAndOnTheComposite) {
  ASSERT_TRUE(CMagicWandCommand(0, {12, 12}, kCombineReplace, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(LastPacket(), (std::pair<uint8_t, uint8_t>{13, 3}));
  EXPECT_EQ(NewestKind(), ukMaskContent);
  EXPECT_EQ(paper->SelectionEnabled, 1);
  EXPECT_EQ(paper->SelectionOutlineShown, 1);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 48; ++x)
      ASSERT_EQ(paper->CurrentMask()->ValueAtCanvas(x, y) == 255, Inside(x, y)) << x << "," << y;
  EXPECT_TRUE(flow->HoldsLayer(0));

  // On the composite the bar splits the region; the composite stays in the
  // work image and is never written into a layer.
  SetSetting("wandTarget", 1);
  // The seed is right of the bar, so on the composite the region is columns 21 to 30. Taking it
  // from the earlier selection leaves columns 9 to 19 and also column 20, because the bar is not
  // part of the region that was subtracted.
  ASSERT_TRUE(CMagicWandCommand(1, {25, 12}, kCombineSubtract, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 48; ++x)
      ASSERT_EQ(paper->CurrentMask()->ValueAtCanvas(x, y) == 255, LeftPart(x, y) || (x == 20 && Inside(x, y)))
          << x << "," << y;
  EXPECT_TRUE(flow->HoldsComposite());
  EXPECT_FALSE(paper->WriteFlowImageRect(*flow, 1, {0, 0, 48, 32}));
  // Green appears nowhere else in the picture, so a green pixel can only come from the rect fill
  // below.
  stroke.SetColor(0x00FF00);
  // The work image still holds the composite here, so the fill must first bring in layer 1 itself.
  // The rect lies within what is still selected.
  ASSERT_TRUE(CFillRectCommand(1, {10, 10}, {11, 11}, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(PixelOf(*paper, 1, 11, 11), 0xFF00FF00u);
  // The composite is opaque white at this point, so a clear pixel shows that the layer's own
  // pixels were used.
  EXPECT_EQ(PixelOf(*paper, 1, 15, 15), kClear) << "no composite pixel reached the layer";
  EXPECT_EQ(PixelOf(*paper, 1, 20, 10), kBlue);
}

TEST_F(FillTest, WandOnTheCompositeSeesLayersChangedSinceTheLastComposite) {
  SetSetting("wandTarget", 1);
  ASSERT_TRUE(CMagicWandCommand(1, {25, 12}, kCombineReplace, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  ASSERT_TRUE(flow->HoldsComposite());
  EXPECT_EQ(paper->CurrentMask()->ValueAtCanvas(12, 12), 0) << "the bar splits the region";
  // Hiding the bar's layer leaves the work image as it is; the next wand on
  // the composite must not sample the bar any more.
  ASSERT_TRUE(CLayerVisibleCommand(1, false).Run(*paper, TCommandContext::Interactive(nullptr)));
  // A stale composite would still have the bar and select only columns 21 to 30. The whole inside
  // proves that it was composed again.
  ASSERT_TRUE(CMagicWandCommand(0, {25, 12}, kCombineReplace, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 48; ++x)
      ASSERT_EQ(paper->CurrentMask()->ValueAtCanvas(x, y) == 255, Inside(x, y)) << x << "," << y;
}

TEST_F(FillTest, SelectFromChannelHasUndoButNoStep) {
  flow->ClearChannel();
  // 200 instead of 255 shows that the coverage reaches the mask as a graded value and is not
  // turned into all or nothing.
  flow->Channel.FillRect({5, 6, 10, 4}, 200);
  const int32_t steps = Events().StepCount();
  ASSERT_TRUE(SelectFromChannel(*paper, *flow, true));
  EXPECT_EQ(Events().StepCount(), steps);
  ASSERT_EQ(UndoCount(), 1);
  EXPECT_EQ(NewestKind(), ukMaskContent);
  EXPECT_EQ(paper->CurrentMask()->ValueAtCanvas(5, 6), 200);
  EXPECT_EQ(paper->CurrentMask()->ValueAtCanvas(4, 6), 0);
  TRectLTRB content;
  EXPECT_FALSE(flow->Channel.GetContentBounds(content)) << "the channel is cleared";
  EXPECT_EQ(paper->SelectionEnabled, 1);
}

// ---- shape fills ------------------------------------------------------------------------------

TEST_F(FillTest, ShapeFillsRecordOnlyWhatTheyFilled) {
  const TPoint triangle[3] = {{10, 10}, {30, 10}, {20, 25}};
  const TPoint line[2] = {{10, 10}, {30, 10}};
  const struct Case {
    const char* name;
    std::function<bool(TPaper&, TFlowImage*)> run;
    bool ok;
    uint8_t code;
    bool noMemory = false;  // refused for memory: the warning says so, once
  } cases[] = {
      {"rectangle", [](TPaper& p, TFlowImage* f) { return CFillRectCommand(0, {4, 4}, {12, 9}, true).Run(p, TCommandContext::Interactive(f)); }, true, 1},
      {"polygon", [&](TPaper& p, TFlowImage* f) { return CFillPolygonCommand(0, triangle, 3).Run(p, TCommandContext::Interactive(f)); }, true, 4},
      {"ellipse", [](TPaper& p, TFlowImage* f) { return CFillEllipseCommand(0, 0, {2, 2}, {40, 20}).Run(p, TCommandContext::Interactive(f)); }, true, 6},
      {"polygon of two points", [&](TPaper& p, TFlowImage* f) { return CFillPolygonCommand(0, line, 2).Run(p, TCommandContext::Interactive(f)); }, false, 0},
      {"rectangle off the layer", [](TPaper& p, TFlowImage* f) { return CFillRectCommand(0, {100, 100}, {120, 130}, true).Run(p, TCommandContext::Interactive(f)); }, false, 0},
      {"ellipse off the layer", [](TPaper& p, TFlowImage* f) { return CFillEllipseCommand(0, 1, {100, 100}, {140, 120}).Run(p, TCommandContext::Interactive(f)); }, false, 0},
      {"no layer", [](TPaper& p, TFlowImage* f) { return CFillRectCommand(7, {4, 4}, {12, 9}, true).Run(p, TCommandContext::Interactive(f)); }, false, 0},
      {"no memory for the engine", [](TPaper& p, TFlowImage* f) {
         // The second limit is set to the amount already in use, so a further allocation is
         // refused. The limits are restored when the lambda returns, before the test takes its own
         // copies for the comparison.
         ScopedMemoryLimits limits({GetMemoryLimits().maxBlock, MemoryInUse()});
         // The temporary array lives until the end of the full expression, so the pointer stays
         // valid throughout Run.
         return CFillPolygonCommand(0, std::array<TPoint, 3>{{{1, 1}, {40, 3}, {5, 30}}}.data(), 3).Run(p, TCommandContext::Interactive(f));
       }, false, 0, true},
      {"no memory for the rectangle's engine", [](TPaper& p, TFlowImage* f) {
         ScopedMemoryLimits limits({GetMemoryLimits().maxBlock, MemoryInUse()});
         return CFillRectCommand(0, {4, 4}, {12, 9}, true).Run(p, TCommandContext::Interactive(f));
       }, false, 0, true},
      {"no memory for the ellipse's engine", [](TPaper& p, TFlowImage* f) {
         ScopedMemoryLimits limits({GetMemoryLimits().maxBlock, MemoryInUse()});
         return CFillEllipseCommand(0, 0, {2, 2}, {40, 20}).Run(p, TCommandContext::Interactive(f));
       }, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, because the document is not rebuilt and the accepted shapes pile
    // up on layer 0.
    const testing::DocumentState before = testing::StateOf(*paper);
    const int32_t steps = Events().StepCount(), undos = UndoCount();
    host.messages.warnings.clear();
    EXPECT_EQ(c.run(*paper, flow.get()), c.ok);
    if (c.noMemory)
      EXPECT_EQ(host.messages.warnings, std::vector<std::string>{Text(TextId::OutOfMemoryWarning)});
    if (!c.ok) {
      EXPECT_EQ(testing::StateOf(*paper), before);
      EXPECT_EQ(Events().StepCount(), steps);
      EXPECT_EQ(UndoCount(), undos) << "no undo record without its step";
      continue;
    }
    EXPECT_EQ(Events().StepCount(), steps + 1);
    EXPECT_EQ(LastPacket(), (std::pair<uint8_t, uint8_t>{6, c.code}));
    EXPECT_EQ(NewestKind(), ukFill);
    // Each accepted shape has to reach pixels that the earlier ones left alone; one lying wholly
    // on red would leave the state as it was and fail here.
    EXPECT_NE(testing::StateOf(*paper), before);
  }
  // (4, 4) is covered by the rectangle alone: it lies outside the ellipse's curve and above the
  // triangle.
  EXPECT_EQ(PixelOf(*paper, 0, 4, 4), 0xFF000000 | kRed);
  EXPECT_EQ(PixelOf(*paper, 0, 20, 15), 0xFF000000 | kRed);
}

// A recorded ellipse fills with option 1 whatever it is given: that is what
// its packet replays.
TEST_F(FillTest, RecordedEllipseUsesOptionOne) {
  const testing::DocumentState start = testing::StateOf(*paper);
  ASSERT_TRUE(CFillEllipseCommand(0, 0, {-20, -10}, {30, 40}).Run(*paper, TCommandContext::Interactive(flow.get())));
  const testing::DocumentState recorded = testing::StateOf(*paper);
  TRectLTRB rect;
  // Both runs must start from the same picture, otherwise the second ellipse would be drawn over
  // the first and prove nothing.
  ASSERT_TRUE(paper->Undo(flow.get(), 0, rect));
  EXPECT_EQ(testing::StateOf(*paper), start);
  // The first run was given option 0 and this one option 1. Equal states mean that the interactive
  // run had already used 1.
  ASSERT_TRUE(CFillEllipseCommand(0, 1, {-20, -10}, {30, 40}).Run(*paper, TCommandContext::Replay(flow.get())));
  EXPECT_EQ(testing::StateOf(*paper), recorded);
}

// ---- the layer and gradation fills ------------------------------------------------------------

TEST_F(FillTest, LayerFillPutsTheStrokesColourBack) {
  // The command is given its own colour and borrows the stroke to paint with it, so the stroke
  // must be red again afterwards.
  ASSERT_TRUE(CFillLayerCommand(1, 0x0000FF, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(LastPacket(), (std::pair<uint8_t, uint8_t>{6, 0}));
  EXPECT_EQ(NewestKind(), ukFill);
  EXPECT_EQ(stroke.Color(), kRed);
  for (const TPoint p : {TPoint{0, 0}, TPoint{47, 31}, TPoint{20, 12}})
    EXPECT_EQ(PixelOf(*paper, 1, p.x, p.y), 0xFF0000FFu);
  // Refused at its step: nothing changed, the colour back too.
  const testing::DocumentState before = testing::StateOf(*paper);
  // Only state packets get through, so the fill's own packet in category 6 is refused and the
  // command has to take back what it did.
  Events().SetAppendFilter([](uint8_t category, uint8_t) { return category == evcat::kState; });
  EXPECT_FALSE(CFillLayerCommand(0, 0x00FF00, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  Events().SetAppendFilter(nullptr);
  EXPECT_EQ(stroke.Color(), kRed);
  EXPECT_EQ(testing::StateOf(*paper), before);
  EXPECT_EQ(UndoCount(), 1);
  // Undo without a record (the player's form).
  ASSERT_TRUE(CFillLayerCommand(0, 0x00FF00, true).Run(*paper, TCommandContext::Replay(flow.get())));
  EXPECT_EQ(UndoCount(), 2);
  EXPECT_EQ(PixelOf(*paper, 0, 0, 0), 0xFF00FF00u);
}

TEST_F(FillTest, GradationFill) {
  std::unique_ptr<CGradObj> gradation = CGradObj::CreateTwoColor(0x000000, 0xFFFFFF, "g");
  // The tool window gets only a pointer to the stops, so `gradation` has to live until the last
  // fill of the test.
  host.toolWindow.currentGradationSlots = &gradation->Stops();
  const testing::DocumentState start = testing::StateOf(*paper);
  const int32_t steps = Events().StepCount();

  // Only the line: neither pixels nor the record change.
  ASSERT_TRUE(CGradationFillCommand(0, {1.5f, 2}, {40.25f, 2}, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  TPoint a, b;
  paper->DocumentGradation().GetGradationLine(a, b);
  // The line is kept in units of 1/65536 pixel: 1.5 × 65536 = 98304 and 2 × 65536 = 131072. The
  // quarter in 40.25 becomes 16384.
  EXPECT_EQ(a, (TPoint{98304, 131072}));
  EXPECT_EQ(b, (TPoint{40 * 65536 + 16384, 131072}));
  EXPECT_EQ(testing::StateOf(*paper), start);
  EXPECT_EQ(Events().StepCount(), steps);

  // A refused gradation packet (0, 40) refuses the whole command.
  Events().SetAppendFilter([](uint8_t category, uint8_t code) { return !(category == 0 && code == 40); });
  // The fill's own packet (6, 2) would pass the filter. Losing the gradation packet alone must
  // still leave no pixels, step or undo record, and the stroke must not be left in gradation mode.
  EXPECT_FALSE(CGradationFillCommand(0, {0, 0}, {47, 0}, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  Events().SetAppendFilter(nullptr);
  EXPECT_EQ(testing::StateOf(*paper), start);
  EXPECT_EQ(Events().StepCount(), steps);
  EXPECT_EQ(UndoCount(), 0);
  EXPECT_FALSE(stroke.UseGradation());

  // The fractions are there to show the line being brought to whole pixels: 0.4 becomes 0 and 47.4
  // becomes 47.
  ASSERT_TRUE(CGradationFillCommand(0, {0.4f, 0}, {47.4f, 0}, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(stroke.UseGradation());
  EXPECT_EQ(Events().StepCount(), steps + 1);
  EXPECT_EQ(LastPacket(), (std::pair<uint8_t, uint8_t>{6, 2}));
  EXPECT_EQ(NewestKind(), ukFill);
  paper->DocumentGradation().GetGradationLine(a, b);
  EXPECT_EQ(a, (TPoint{0, 0})) << "recorded as whole pixels";
  EXPECT_EQ(b, (TPoint{47 * 65536, 0}));
  // The gradation is grey, so the lowest byte is enough. At x = 2 of 47 it is about 11, under
  // 0x20, and at x = 45 about 244, over 0xE0.
  const uint32_t left = PixelOf(*paper, 0, 2, 5) & 0xFF, right = PixelOf(*paper, 0, 45, 5) & 0xFF;
  EXPECT_LT(left, 0x20u);
  EXPECT_GT(right, 0xE0u);

  // The line is horizontal, so the colour depends on x alone and two rows must agree.
  EXPECT_EQ(PixelOf(*paper, 0, 2, 5), PixelOf(*paper, 0, 2, 25)) << "the same across";
  // A coordinate that is not a number refuses the command.
  EXPECT_FALSE(CGradationFillCommand(0, {NAN, 0}, {4, 0}, false).Run(*paper, TCommandContext::Interactive(flow.get())));
}

// ---- alpha fills ------------------------------------------------------------------------------

TEST_F(FillTest, AlphaFills) {
  // Layer 1's alpha: 0 outside the bar, 255 on it.
  auto alphaOf = [&](int32_t x, int32_t y) { return PixelOf(*paper, 1, x, y) >> 24; };
  const struct Case {
    const char* name;
    std::function<bool(TPaper&, TFlowImage*)> run;
    std::function<uint32_t(int32_t, int32_t)> expect;
    uint8_t category, code, kind;
  } cases[] = {
      {"opaque", [](TPaper& p, TFlowImage* f) { return CLayerAlphaCommand::Fill(1, 255).Run(p, TCommandContext::Interactive(f)); },
       [](int32_t, int32_t) { return 255u; }, 4, 24, ukAlpha},
      {"half", [](TPaper& p, TFlowImage* f) { return CLayerAlphaCommand::Fill(1, 128).Run(p, TCommandContext::Interactive(f)); },
       [](int32_t, int32_t) { return 128u; }, 4, 24, ukAlpha},
      {"inverted", [](TPaper& p, TFlowImage* f) { return CLayerAlphaCommand::Invert(1).Run(p, TCommandContext::Interactive(f)); },
       [](int32_t x, int32_t y) { return x == 20 && y >= 9 && y <= 22 ? 0u : 255u; }, 4, 25, ukInvertAlpha},
      {"empty selection", [](TPaper& p, TFlowImage* f) { return CLayerAlphaCommand::FromSelection(1, -1).Run(p, TCommandContext::Interactive(f)); },
       [](int32_t, int32_t) { return 0u; }, 10, 21, ukAlpha},
      {"selection", [this](TPaper& p, TFlowImage* f) {
         // The selection is made inside the run because each case gets a fresh document just
         // before it.
         Select({18, 0, 6, 32});
         return CLayerAlphaCommand::FromSelection(1, 0).Run(p, TCommandContext::Interactive(f));
       },
       [](int32_t x, int32_t) { return x >= 18 && x < 24 ? 255u : 0u; }, 10, 21, ukAlpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flow.reset();
    paper.reset();
    SetUp();
    const testing::DocumentState before = testing::StateOf(*paper);
    ASSERT_TRUE(c.run(*paper, flow.get()));
    EXPECT_EQ(LastPacket(), (std::pair<uint8_t, uint8_t>{c.category, c.code}));
    EXPECT_EQ(NewestKind(), c.kind);
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 48; ++x) ASSERT_EQ(alphaOf(x, y), c.expect(x, y)) << x << "," << y;
    EXPECT_EQ(PixelOf(*paper, 1, 20, 12) & 0xFFFFFF, kBlue & 0xFFFFFF) << "colours kept";
    TRectLTRB rect;
    ASSERT_TRUE(paper->Undo(flow.get(), 1, rect));
    testing::DocumentState undone = testing::StateOf(*paper);
    // The selection case makes its mask after `before` was taken, and undoing the alpha does not
    // remove it, so the masks are left out of the comparison.
    undone.masks = before.masks;
    undone.current = before.current;  // undo shows the layer it undid
    EXPECT_EQ(undone, before);
  }
  EXPECT_FALSE(CLayerAlphaCommand::FromSelection(1, 5).Run(*paper, TCommandContext::Interactive(flow.get()))) << "no mask 5";
}

// ---- coverage handed in (a replayed record) ---------------------------------------------------

TEST_F(FillTest, CoverageThatDoesNotFitIsRefused) {
  // Layer 2 is 40 × 20; the work image is larger, so coverage can lie past
  // the block.
  ASSERT_EQ(paper->InsertLayer(2, 40, 20, 3, 255, true), 2);
  const testing::DocumentState before = testing::StateOf(*paper);
  const int32_t steps = Events().StepCount();
  // Coverage reaches the commands through the work image's channel and not as an argument, so it
  // is laid in shortly before each run.
  auto cover = [&](const TRectXYWH& rect) {
    paper->LoadFlowImage(*flow, 2, true);
    flow->Channel.FillRect(rect, 255);
  };
  const struct Case {
    const char* name;
    // Rows 18 to 21 pass the block's last row 19, and columns 38 to 41 its last column 39. In the
    // enlarged case rows 2 to 31 pass a height of 31 by one. For the selection of 4 × 5, columns
    // and rows 2 to 5 pass both sides.
    TRectXYWH coverage;
    // Some runs fail on the block's placing and not on the coverage: the old block, 40 wide, at x
    // = 20 would end at 60 in a width of 48. With an offset of INT32_MAX, adding the block's 20
    // rows no longer fits in 32 bits, so the check has to cope with that.
    std::function<bool()> run;
  } cases[] = {
      {"below the block", {2, 18, 4, 4}, [&] { return CPaintCoverageCommand(2, {}, false, false).Run(*paper, TCommandContext::Interactive(flow.get())); }},
      {"right of the block, erased", {38, 2, 4, 4}, [&] { return CPaintCoverageCommand(2, {}, false, true).Run(*paper, TCommandContext::Replay(flow.get())); }},
      {"none at all", {0, 0, 0, 0}, [&] { return CPaintCoverageCommand(2, {}, false, false).Run(*paper, TCommandContext::Interactive(flow.get())); }},
      {"past the enlarged size", {2, 2, 4, 30}, [&] { return CPaintCoverageCommand::Enlarged(2, {}, {0, 0}, {48, 31}, false, false).Run(*paper, TCommandContext::Interactive(flow.get())); }},
      {"size past the tiled limit", {2, 2, 4, 4}, [&] { return CPaintCoverageCommand::Enlarged(2, {}, {0, 0}, {40000, 40}, false, false).Run(*paper, TCommandContext::Replay(flow.get())); }},
      {"size of nothing", {2, 2, 4, 4}, [&] { return CPaintCoverageCommand::Enlarged(2, {}, {0, 0}, {0, 40}, false, false).Run(*paper, TCommandContext::Replay(flow.get())); }},
      {"old block outside", {2, 2, 4, 4}, [&] { return CPaintCoverageCommand::Enlarged(2, {}, {20, 0}, {48, 32}, false, false).Run(*paper, TCommandContext::Interactive(flow.get())); }},
      {"offset far away", {2, 2, 4, 4}, [&] { return CPaintCoverageCommand::Enlarged(2, {}, {INT32_MIN, INT32_MAX}, {48, 32}, false, false).Run(*paper, TCommandContext::Interactive(flow.get())); }},
      {"selection below the block", {2, 18, 4, 4}, [&] { return CSelectCoverageCommand(2, {}, kCombineAdd, false).Run(*paper, TCommandContext::Interactive(flow.get())); }},
      {"selection past its size", {2, 2, 4, 4}, [&] { return CSelectCoverageCommand::At(2, {}, {0, 0}, {4, 5}, kCombineReplace, false).Run(*paper, TCommandContext::Interactive(flow.get())); }},
      {"selection of a size past the limit", {2, 2, 4, 4}, [&] { return CSelectCoverageCommand::At(2, {}, {0, 0}, {40000, 5}, kCombineReplace, false).Run(*paper, TCommandContext::Replay(flow.get())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cover(c.coverage);
    EXPECT_FALSE(c.run());
    EXPECT_EQ(testing::StateOf(*paper), before);
    EXPECT_EQ(Events().StepCount(), steps);
    EXPECT_EQ(UndoCount(), 0);
  }
  // The same coverage where it fits goes through: into the block, and into
  // an enlarged block around it.
  cover({2, 2, 4, 4});
  EXPECT_TRUE(CPaintCoverageCommand(2, {}, false, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  // Rows 25 to 28 are below the 20-row block but within the enlarged height of 32, so only the
  // enlarging form can take this coverage.
  cover({2, 25, 4, 4});
  ASSERT_TRUE(CPaintCoverageCommand::Enlarged(2, {3, 26}, {0, 0}, {48, 32}, false, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->LayerAt(2)->BlockSize(), (TRasterSize{48, 32}));
  EXPECT_EQ(PixelOf(*paper, 2, 3, 26), 0xFF000000 | kRed);
  // This red was painted by the plain fill just before, and it must be carried over when the block
  // is replaced.
  EXPECT_EQ(PixelOf(*paper, 2, 3, 3), 0xFF000000 | kRed) << "the old block kept in place";
}

}  // namespace
}  // namespace kp
