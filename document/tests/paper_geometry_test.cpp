// The document's geometry commands: transforms of a layer, inside a mask and
// of the image; the quarter turns; canvas size, crop and resolution with the
// low-memory question and the in-place forms; the undo handlers of the
// replaced layer and the whole document.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "document/canvas_math.h"
#include "document/commands/canvas.h"
#include "document/commands/fills.h"
#include "document/commands/image_transform.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_transform.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/undo_kinds.h"
#include "events/event_mngr.h"
#include "paint/stroke.h"
#include "raster/memory.h"
#include "raster/texts.h"
#include "testing/document/document_state.h"
#include "testing/document/paper_fixture.h"

namespace kp {
namespace {

using testing::DocumentState;
using testing::StateOf;

class Geometry : public testing::PaperTest {
 protected:
  void SetUp() override { Start(); }
  void Start(const TPaperOptions& options = {}) {
    flow.reset();
    paper.reset();
    NewDocument(96, 64, options);
    testing::BuildStartDocument(*paper, flow.get());
    host.messages.warnings.clear();
  }
  CEventMngr& Events() { return paper->EventManager(); }
  const CUndoMngrEx& Undo() { return *paper->UndoManager(); }
  bool UndoStep() {
    TRectLTRB r;
    return paper->Undo(flow.get(), paper->CurrentLayerIndex(), r);
  }
  bool RedoStep() {
    TRectLTRB r;
    return paper->Redo(flow.get(), paper->CurrentLayerIndex(), r);
  }
  // The (category, code) of the record's last command packet.
  std::pair<int, int> LastPacket() {
    PacketInfo info;
    std::vector<uint8_t> block;
    if (!testing::LastCommandPacket(Events(), info, block)) return {-1, -1};
    return {info.category, info.code};
  }
  uint32_t AtCanvas(int32_t layer, int32_t x, int32_t y) {
    const CLayerData& l = *paper->LayerAt(layer);
    return l.Pixels->GetPixelOrDefault(x + l.WindowX, y + l.WindowY);
  }
  // No guarded memory beyond what is held now plus extra bytes.
  MemoryLimits Budget(uint64_t extra) { return {GetMemoryLimits().maxBlock, MemoryInUse() + extra}; }
};

TEST_F(Geometry, TransformsOfOneLayerUndoThemselves) {
  for (const uint8_t command : {kFlipHorizontal, kFlipVertical, kInvertColours, kTurnHalf}) {
    SCOPED_TRACE(int(command));
    Start();
    const DocumentState before = StateOf(*paper);
    ASSERT_TRUE(CTransformLayerCommand(1, command).Run(*paper, TCommandContext::Interactive(flow.get())));
    EXPECT_NE(StateOf(*paper), before);
    EXPECT_EQ(Undo().UndoList().Get(0)->Kind, command);
    // Twice gives the pixels and the window back.
    ASSERT_TRUE(CTransformLayerCommand(1, command).Run(*paper, TCommandContext::Interactive(flow.get())));
    EXPECT_EQ(StateOf(*paper), before);
    ASSERT_TRUE(UndoStep());
    EXPECT_NE(StateOf(*paper), before);
    ASSERT_TRUE(UndoStep());
    EXPECT_EQ(StateOf(*paper), before);
  }
  // The alpha inversion is neither recorded nor undoable; bad commands and
  // indexes do nothing.
  const int32_t steps = Events().StepCount();
  ASSERT_TRUE(CTransformLayerCommand(0, ukInvertAlpha).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(Events().StepCount(), steps);
  EXPECT_FALSE(CTransformLayerCommand(0, 6).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(CTransformLayerCommand(3, kFlipVertical).Run(*paper, TCommandContext::Interactive(flow.get())));
}

TEST_F(Geometry, TransformsInsideAMask) {
  // An empty mask transforms the whole layer and records the whole-layer
  // code.
  paper->MaskManager().SetCurrent(1);
  ASSERT_TRUE(CTransformLayerInMaskCommand(0, -1, kFlipHorizontal).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(LastPacket(), (std::pair<int, int>{4, 32}));
  EXPECT_EQ(Undo().UndoList().Get(0)->Kind, kFlipHorizontal);

  // Inverted through mask 0 with the alpha replaced: outside the mask
  // nothing changes; a partly selected pixel moves toward its inverse by the
  // mask value and takes m × its alpha / 255.
  Start();
  CLayerData& layer = *paper->LayerAt(0);
  layer.Pixels->SetBitsRect({0, 0, 96, 64}, 0xFFFFFFFF, 0xFF204080);
  const CMaskData& mask = *paper->MaskAt(0);
  ASSERT_TRUE(CTransformLayerInMaskCommand(0, -1, kInvertColours).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(LastPacket(), (std::pair<int, int>{4, 51}));
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 96; ++x) {
      const int32_t m = mask.ValueAtCanvas(x, y);
      uint32_t expected = 0xFF204080;
      if (m > 0) {
        BlendPixel(&expected, 0xFFDFBF7F, m);
        expected = (expected & 0xFFFFFF) | (((uint32_t(m) * 255 * 32897u) >> 23) << 24);
      }
      ASSERT_EQ(AtCanvas(0, x, y), expected) << x << "," << y;
    }
  // The saved tiles put it back; a protected layer keeps its alpha.
  ASSERT_TRUE(UndoStep());
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(30, 20), 0xFF204080u);
  layer.ProtectAlpha = 1;
  ASSERT_TRUE(CTransformLayerInMaskCommand(0, -1, kInvertColours).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(ChannelA(AtCanvas(0, 40, 20)), 255u);
  EXPECT_NE(AtCanvas(0, 40, 20), 0xFF204080u);
}

TEST_F(Geometry, VisibleLayersTransformLeavesHiddenLayers) {
  const DocumentState before = StateOf(*paper);
  ASSERT_FALSE(paper->LayerAt(1)->Visible);
  ASSERT_TRUE(CTransformLayersCommand(kImageFlipVertical, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(LastPacket(), (std::pair<int, int>{2, 17}));
  DocumentState after = StateOf(*paper);
  EXPECT_EQ(after.layers[1], before.layers[1]);
  EXPECT_NE(after.layers[0], before.layers[0]);
  EXPECT_NE(after.layers[2], before.layers[2]);
  // Its undo and redo leave the hidden layer alone too, even when it has
  // been shown meanwhile.
  paper->LayerAt(1)->Visible = 1;
  ASSERT_TRUE(UndoStep());
  DocumentState undone = StateOf(*paper);
  EXPECT_EQ(undone.layers[0], before.layers[0]);
  EXPECT_EQ(undone.layers[1].pixels, before.layers[1].pixels);
  ASSERT_TRUE(RedoStep());
  EXPECT_EQ(StateOf(*paper).layers[1].pixels, before.layers[1].pixels);
  // The same on all layers turns the hidden one too.
  ASSERT_TRUE(CTransformLayersCommand(kImageFlipHorizontal, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_NE(StateOf(*paper).layers[1].pixels, before.layers[1].pixels);
  EXPECT_FALSE(CTransformLayersCommand(kFlipHorizontal, true).Run(*paper, TCommandContext::Interactive(flow.get())));
}

TEST_F(Geometry, TurnedLayerUndoPutsTheSameObjectBack) {
  CLayerData* original = paper->LayerAt(1);
  ASSERT_TRUE(CRotateLayer90Command(1, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  CLayerData* turned = paper->LayerAt(1);
  EXPECT_NE(turned, original);
  const CUndoData& record = *Undo().UndoList().Get(0);
  EXPECT_EQ(record.Kind, ukReplaceLayer);
  EXPECT_EQ(record.LayerSerial, turned->SerialId());
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(UndoStep());
    EXPECT_EQ(paper->LayerAt(1), original);
    ASSERT_TRUE(RedoStep());
    EXPECT_EQ(paper->LayerAt(1), turned);
  }
  // At depth 0 the old layer goes at once.
  ASSERT_TRUE(paper->ApplyUndoDepth(0));
  ASSERT_TRUE(CRotateLayerCommand(1, 33.0f).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(paper->CanUndo(1));
}

TEST_F(Geometry, FourImageQuarterTurnsComeBack) {
  const DocumentState before = StateOf(*paper);
  for (const bool clockwise : {true, false}) {
    for (int k = 0; k < 4; ++k) {
      ASSERT_TRUE(CRotateImageCommand(clockwise).Run(*paper, TCommandContext::Interactive(flow.get())));
      const DocumentState now = StateOf(*paper);
      EXPECT_EQ(now.canvas, k % 2 ? before.canvas : (TRasterSize{64, 96}));
      // The masks keep their channels and places.
      EXPECT_EQ(now.masks, before.masks);
      for (const testing::LayerState& layer : now.layers) {
        EXPECT_EQ((TRasterSize{layer.window.w, layer.window.h}), now.canvas);
      }
    }
    EXPECT_EQ(StateOf(*paper), before);
  }
  EXPECT_EQ(Undo().UndoList().Get(0)->Kind, ukTurnImage);
}

// The turn builds every block before it puts any in: without memory for the
// second layer's, nothing changes and nothing is recorded.
TEST_F(Geometry, ImageTurnWithoutMemoryChangesNothing) {
  const DocumentState before = StateOf(*paper);
  const int32_t steps = Events().StepCount();
  const uint64_t first = uint64_t(paper->LayerAt(0)->Pixels->AllocatedBytes());
  {
    ScopedMemoryLimits limits(Budget(first + 8192));
    EXPECT_FALSE(CRotateImageCommand(true).Run(*paper, TCommandContext::Interactive(flow.get())));
  }
  EXPECT_EQ(StateOf(*paper), before);
  EXPECT_EQ(Events().StepCount(), steps);
  EXPECT_FALSE(paper->CanUndo(1));
  EXPECT_EQ(host.messages.warnings.size(), 1u);
  {
    ScopedMemoryLimits limits(Budget(first + 8192));
    EXPECT_FALSE(TurnImageQuarter(*paper, false));
  }
  EXPECT_EQ(StateOf(*paper), before);
}

// The undo of a transform of all layers turns layer after layer. Under any
// memory budget it turns all of them or none: a layer that cannot have the
// tiles its turn needs leaves the layers before it turned back, both lists
// and the document as they were, and one warning.
TEST_F(Geometry, ImageTransformUndoTurnsAllLayersOrNone) {
  flow.reset();
  paper.reset();
  NewDocument(96, 64);
  ASSERT_TRUE(CNewLayerCommand::Above(*paper, 3).Run(*paper, TCommandContext::Replay(flow.get())));
  // Layer 0 has pixels everywhere; layer 1 only in its right column of
  // tiles, so that its turn needs tiles the other way round.
  TMTC detail(96, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 96; ++x) *PixelAddress32(detail, x, y) = 0xFF000000u | uint32_t(x * 2 << 8 | y * 3);
  ASSERT_TRUE(paper->LayerAt(0)->Pixels->CopyFromTMTCRect(detail, {0, 0}, {0, 0, 96, 64}, 255));
  ASSERT_TRUE(paper->LayerAt(1)->Pixels->CopyFromTMTCRect(detail, {64, 0}, {64, 0, 32, 64}, 255));
  paper->LayerAt(1)->Pixels->CompactTiles();
  const DocumentState before = StateOf(*paper);
  ASSERT_TRUE(CTransformLayersCommand(kImageFlipHorizontal, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  const DocumentState flipped = StateOf(*paper);
  ASSERT_NE(flipped, before);
  const int32_t undos = Undo().UndoList().Count(), redos = Undo().RedoList().Count();
  int refused = 0;
  bool undone = false;
  for (uint64_t extra = 0; extra <= 512 * 1024 && !undone; extra += 512) {
    SCOPED_TRACE(extra);
    host.messages.warnings.clear();
    {
      ScopedMemoryLimits limits(Budget(extra));
      undone = UndoStep();
    }
    if (undone) break;
    ++refused;
    EXPECT_EQ(StateOf(*paper), flipped);
    EXPECT_EQ(Undo().UndoList().Count(), undos);
    EXPECT_EQ(Undo().RedoList().Count(), redos);
    EXPECT_EQ(host.messages.warnings.size(), 1u);
  }
  ASSERT_TRUE(undone);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(StateOf(*paper), before);
  ASSERT_TRUE(RedoStep());
  EXPECT_EQ(StateOf(*paper), flipped);
}

TEST_F(Geometry, AnchorsPlaceTheOldCanvas) {
  const TRasterSize to{120, 80}, from{100, 100};
  const TPoint expected[10] = {{0, 0},  {0, -10},  {0, -20},  {10, 0}, {10, -10},
                               {10, -20}, {20, 0}, {20, -10}, {20, -20}, {0, 0}};
  for (uint8_t anchor = 0; anchor < 10; ++anchor) {
    TPoint offset;
    AnchorOffset(to, from, offset, anchor);
    EXPECT_EQ(offset, expected[anchor]) << int(anchor);
  }
  TPoint odd;
  AnchorOffset({101, 100}, {100, 103}, odd, 4);
  EXPECT_EQ(odd, (TPoint{0, -1}));  // halves divided toward zero

  // 100 × 100 to 120 × 80 at anchor 4: the old canvas at (10, −10), the masks
  // moved by (−10, 10), the navigator told.
  testing::FakeDrawWindow& w = window;
  flow.reset();
  paper.reset();
  NewDocument(100, 100);
  testing::BuildStartDocument(*paper, flow.get());
  const DocumentState before = StateOf(*paper);
  ASSERT_TRUE(CCanvasSizeCommand(120, 80, 4, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  const DocumentState after = StateOf(*paper);
  EXPECT_EQ(after.canvas, to);
  for (size_t m = 0; m < before.masks.size(); ++m)
    EXPECT_EQ(after.masks[m].offset,
              (TPoint{before.masks[m].offset.x - 10, before.masks[m].offset.y + 10}));
  const testing::LayerState& l0 = before.layers[0];
  for (int32_t y = 10; y < 90; ++y)
    for (int32_t x = 0; x < 100; ++x)
      ASSERT_EQ(AtCanvas(0, x + 10, y - 10),
                l0.pixels[size_t(y + l0.window.y) * size_t(l0.block.Width) + size_t(x + l0.window.x)])
          << x << "," << y;
  EXPECT_EQ(w.navigatorSize, to);
  EXPECT_GE(w.navigatorRefreshes, 1);
  EXPECT_EQ(Undo().UndoList().Get(0)->Kind, ukCanvasSize);
}

// A document whose layer 1 needs tiles when rebuilt and whose layer 0 does
// not: a budget of a few kilobytes lets the walk do layer 0 and stops it at
// layer 1.
class InPlaceFailure : public Geometry {
 protected:
  void SetUp() override {
    Geometry::SetUp();
    Flatten();
  }
  void Flatten() {
    paper->LayerAt(0)->Pixels->SetBitsRect({0, 0, 96, 64}, 0xFFFFFFFF, 0xFF506070);
    paper->LayerAt(0)->Pixels->CompactTiles();
    host.messages.warnings.clear();
  }
  // Every window has the canvas size and lies inside its block.
  void ExpectOneSize() {
    for (int32_t i = 0; i < paper->LayerCount(); ++i) {
      CLayerData& layer = *paper->LayerAt(i);
      EXPECT_EQ(layer.WindowWidth, paper->CanvasWidth()) << i;
      EXPECT_EQ(layer.WindowHeight, paper->CanvasHeight()) << i;
      EXPECT_TRUE(layer.CheckWindow(false)) << i;
    }
  }
};

// The new layers cannot be had: with undo the user is asked. Cancel leaves
// layers, masks, history and record as they were (no packet for a command
// that never ran); OK runs it in place and clears the history. At depth 0 it
// runs in place unasked. The budget is what the new managers hold less
// 8 KB: enough for the in-place form, which replaces one block at a time.
// (Thumbnails are kept small: one that cannot be had is no failure.)
TEST_F(InPlaceFailure, LowMemoryQuestionForCanvasSizeAndResample) {
  const TRasterSize bigger{128, 96}, smaller{48, 32};
  const struct Case {
    const char* name;
    std::function<bool(TPaper&, TFlowImage*)> run;
    std::function<uint64_t(TPaper&)> builders;
  } cases[] = {
      {"canvas size", [&](TPaper& p, TFlowImage* f) { return CCanvasSizeCommand(128, 96, 0, true).Run(p, TCommandContext::Interactive(f)); },
       [&](TPaper& p) {
         const uint64_t before = MemoryInUse();
         auto made = MakeCanvasSizedLayers(p.LayerManager(), {0, 0}, bigger, true);
         EXPECT_TRUE(made);
         return MemoryInUse() - before;
       }},
      {"resample", [&](TPaper& p, TFlowImage* f) { return CResampleCommand(48, 32, true).Run(p, TCommandContext::Interactive(f)); },
       [&](TPaper& p) {
         const uint64_t before = MemoryInUse();
         auto made = MakeResampledLayersArea(p.LayerManager(), smaller, true);
         auto masks = p.MaskManager().MakeZoomedManager(smaller, kResampleArea);
         EXPECT_TRUE(made && masks);
         return MemoryInUse() - before;
       }},
  };
  for (const Case& c : cases) {
    for (const int answer : {kResultCancel, kResultOk, 0}) {
      SCOPED_TRACE(::testing::Message() << c.name << " answer " << answer);
      TPaperOptions options;
      options.layerThumbnailEdge = options.maskThumbnailEdge = 8;
      Start(options);
      Flatten();
      ASSERT_TRUE(CBackgroundColourCommand(0x334455).Run(*paper, TCommandContext::Interactive(nullptr)));
      window.modified = true;
      if (answer == 0) ASSERT_TRUE(paper->ApplyUndoDepth(0));
      const DocumentState before = StateOf(*paper);
      const int32_t steps = Events().StepCount();
      const uint32_t end = Events().CommittedEnd();
      host.messages.confirmAnswer = answer;
      host.messages.confirmations.clear();
      const uint64_t need = c.builders(*paper);
      bool ok;
      {
        ScopedMemoryLimits limits(Budget(need - 8192));
        ok = c.run(*paper, flow.get());
      }
      if (answer == kResultCancel) {
        EXPECT_FALSE(ok);
        ASSERT_EQ(host.messages.confirmations.size(), 1u);
        EXPECT_EQ(host.messages.confirmations[0],
                  std::string(Text(TextId::NoUndoQuestion)) + "\r" + Text(TextId::SaveFirstAdvice));
        EXPECT_EQ(StateOf(*paper), before);
        EXPECT_EQ(Events().StepCount(), steps);
        EXPECT_EQ(Events().CommittedEnd(), end);
        EXPECT_TRUE(paper->CanUndo(1));
        continue;
      }
      EXPECT_TRUE(ok);
      EXPECT_EQ(host.messages.confirmations.size(), answer == kResultOk ? 1u : 0u);
      EXPECT_NE(StateOf(*paper).canvas, before.canvas);
      EXPECT_EQ(Events().StepCount(), steps + 1);
      EXPECT_FALSE(paper->CanUndo(1));
      EXPECT_FALSE(paper->CanRedo(1));
    }
  }
}

TEST_F(InPlaceFailure, CanvasSizeGoesBackToTheOldCanvas) {
  const DocumentState before = StateOf(*paper);
  {
    ScopedMemoryLimits limits(Budget(4096));
    EXPECT_FALSE(ResizeCanvasInPlace(*paper, flow.get(), {200, 150}, 4, true));
  }
  ExpectOneSize();
  EXPECT_EQ(paper->CanvasWidth(), 96);
  // Every pixel still shows where it did.
  for (int32_t i = 0; i < paper->LayerCount(); ++i)
    for (int32_t y = -30; y < 100; y += 3)
      for (int32_t x = -40; x < 130; x += 3) {
        const testing::LayerState& was = before.layers[size_t(i)];
        const int32_t bx = x + was.window.x, by = y + was.window.y;
        if (!PointInSize(bx, by, was.block.Width, was.block.Height)) continue;
        ASSERT_EQ(AtCanvas(i, x, y), was.pixels[size_t(by) * size_t(was.block.Width) + size_t(bx)]);
      }
  EXPECT_FALSE(host.messages.warnings.empty());
  EXPECT_EQ(host.messages.warnings.back(), Text(TextId::OutOfMemoryWarning));
}

TEST_F(InPlaceFailure, ResampleAndDirectFormsEndAtTheSmallerSize) {
  // The 4 × 4 resample writes every tile of a new block before it compacts:
  // there the first layer already fails, and nothing changes.
  const struct Case {
    const char* name;
    std::function<bool(TPaper&, TFlowImage*)> run;
    TRasterSize after;
  } cases[] = {
      {"resample", [](TPaper& p, TFlowImage* f) { return ResampleLayersInPlace(p, f, {192, 40}, 2, true); }, {96, 40}},
      {"direct canvas", [](TPaper& p, TFlowImage* f) { return ChangeCanvasSizeDirect(p, f, 192, 40, 0); }, {96, 40}},
      {"direct resample", [](TPaper& p, TFlowImage* f) { return ResampleImageDirect(p, f, 192, 40); }, {96, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const DocumentState before = StateOf(*paper);
    {
      ScopedMemoryLimits limits(Budget(4096));
      EXPECT_FALSE(c.run(*paper, flow.get()));
    }
    EXPECT_EQ((TRasterSize{paper->CanvasWidth(), paper->CanvasHeight()}), c.after);
    ExpectOneSize();
    if (c.after == before.canvas) EXPECT_EQ(StateOf(*paper), before);
    EXPECT_EQ(host.messages.warnings.back(), Text(TextId::OutOfMemoryWarning));
    // Without any limit the same command goes through.
    SetUp();
    EXPECT_TRUE(c.run(*paper, flow.get()));
    EXPECT_EQ(paper->CanvasWidth(), 192);
    ExpectOneSize();
  }
}

// When the masks' resampled copy cannot be had, the new managers as a whole
// cannot: the user is asked, and Cancel leaves everything as it was.
// Cancel on the progress display stops the resampling before a layer: the
// document, its undo and its record stay, and nothing is asked.
TEST_F(Geometry, ResamplingCancelledOnItsProgressChangesNothing) {
  const DocumentState before = StateOf(*paper);
  const int32_t steps = paper->EventManager().BackCount();
  host.progress.state.cancelAt = 0;
  EXPECT_FALSE(CResampleCommand(120, 80, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  host.progress.state.cancelAt = -1;
  EXPECT_EQ(StateOf(*paper), before);
  EXPECT_EQ(paper->EventManager().BackCount(), steps);
  EXPECT_TRUE(host.messages.confirmations.empty());
  EXPECT_TRUE(host.messages.warnings.empty());
  // Not cancelled, the same resampling runs.
  EXPECT_TRUE(CResampleCommand(120, 80, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->CanvasWidth(), 120);
}

TEST_F(Geometry, MasksThatCannotBeResampledCountAsNoNewManagers) {
  TPaperOptions options;
  options.layerThumbnailEdge = 8;
  options.maskThumbnailEdge = 8;
  Start(options);
  // Layers without tiles of their own; the mask has content.
  for (int32_t i = 0; i < paper->LayerCount(); ++i) {
    CBlockVMTC& block = *paper->LayerAt(i)->Pixels;
    block.SetBitsRect(block.WholeRect(), 0xFFFFFFFF, 0x80808080);
    block.CompactTiles();
  }
  const DocumentState before = StateOf(*paper);
  host.messages.confirmAnswer = kResultCancel;
  {
    ScopedMemoryLimits limits(2048);  // no tile of either kind
    EXPECT_FALSE(CResampleCommand(120, 80, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  }
  EXPECT_EQ(host.messages.confirmations.size(), 1u);
  EXPECT_EQ(StateOf(*paper), before);
}

// Sizes and angles that replayed packets carry are checked before anything
// is built, written or changed.
TEST_F(Geometry, ReplayedValuesOutsideTheirRangeAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct Case {
    const char* name;
    std::function<bool(TPaper&, TFlowImage*)> run;
  } cases[] = {
      {"NaN angle", [&](TPaper& p, TFlowImage* f) { return CRotateLayerCommand(1, nan).Run(p, TCommandContext::Interactive(f)); }},
      {"infinite angle", [](TPaper& p, TFlowImage* f) { return CRotateLayerCommand(1, -INFINITY).Run(p, TCommandContext::Replay(f)); }},
      {"scale 0", [](TPaper& p, TFlowImage* f) { return CScaleLayerCommand(1, 0, 10).Run(p, TCommandContext::Interactive(f)); }},
      {"scale huge", [](TPaper& p, TFlowImage* f) { return CScaleLayerCommand(1, 10, 32769).Run(p, TCommandContext::Replay(f)); }},
      {"canvas negative", [](TPaper& p, TFlowImage* f) { return CCanvasSizeCommand(-5, 10, 0, true).Run(p, TCommandContext::Interactive(f)); }},
      {"canvas huge", [](TPaper& p, TFlowImage* f) { return CCanvasSizeCommand(10, 40000, 0, true).Run(p, TCommandContext::Replay(f)); }},
      {"resample 0", [](TPaper& p, TFlowImage* f) { return CResampleCommand(0, 0, true).Run(p, TCommandContext::Replay(f)); }},
      {"sampled huge", [](TPaper& p, TFlowImage* f) { return CResampleCommand(INT32_MAX, 5, true, ImageCode::kResampleSampled).Run(p, TCommandContext::Interactive(f)); }},
      {"crop empty", [](TPaper& p, TFlowImage* f) { return CTrimImageCommand(0, {5, 5, 0, 10}).Run(p, TCommandContext::Interactive(f)); }},
      {"crop huge", [](TPaper& p, TFlowImage* f) { return CTrimImageCommand(0, {INT32_MIN, 5, 32769, 10}).Run(p, TCommandContext::Replay(f)); }},
      {"direct huge", [](TPaper& p, TFlowImage* f) { return ResampleImageDirect(p, f, 1, 65536); }},
  };
  const DocumentState before = StateOf(*paper);
  const int32_t steps = Events().StepCount();
  for (const Case& c : cases) {
    EXPECT_FALSE(c.run(*paper, flow.get())) << c.name;
    EXPECT_EQ(StateOf(*paper), before) << c.name;
    EXPECT_EQ(Events().StepCount(), steps) << c.name;
  }
  EXPECT_TRUE(host.messages.warnings.empty());
  // A far crop of a legal size finds no pixels but works.
  ASSERT_TRUE(CTrimImageCommand(0, {INT32_MIN, INT32_MAX - 10, 32, 32}).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->CanvasWidth(), 32);
}

TEST_F(Geometry, CropWithoutMemoryIsReported) {
  const DocumentState before = StateOf(*paper);
  {
    ScopedMemoryLimits limits(Budget(1024));
    EXPECT_FALSE(CTrimImageCommand(0, {10, 10, 60, 40}).Run(*paper, TCommandContext::Interactive(flow.get())));
  }
  EXPECT_EQ(StateOf(*paper), before);
  EXPECT_EQ(host.messages.warnings.back(), CommandMemoryWarning("切り抜き"));
  ASSERT_TRUE(CTrimImageCommand(0, {10, 10, 60, 40}).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(window.titleUpdates, 1);
  EXPECT_EQ(window.navigatorSize, (TRasterSize{60, 40}));
}

// A handler checks its layer and objects before it changes anything.
TEST_F(Geometry, HandlersRefuseRecordsTheyCannotApply) {
  const DocumentState before = StateOf(*paper);
  auto replaced = [&](int32_t serial, bool withLayer) {
    std::unique_ptr<CLayerData> old;
    if (withLayer) {
      old = std::make_unique<CLayerData>(1);
      old->Init(10, 10, 0);
    }
    auto record = std::make_unique<CReplacedLayerUndo>(ukReplaceLayer, *paper->LayerAt(1), std::move(old));
    record->LayerSerial = serial;
    return record;
  };
  const CLayerData& layer = *paper->LayerAt(0);
  const int32_t serial = paper->LayerAt(1)->SerialId();
  std::unique_ptr<CUndoRecord> records[] = {
      replaced(serial + 1000, true),    // no such layer
      replaced(serial, false),          // nothing held
      // no managers held
      CManagerSwapUndo::CanvasSize(layer, 0, 1, {64, 96}),
      CManagerSwapUndo::Resample(layer, 0, {64, 96}),
      CManagerSwapUndo::Crop(layer, 0, {4, 96, 64, 1}),
  };
  for (auto& record : records) {
    int32_t index = 1;
    TRectXYWH rect{};
    EXPECT_FALSE(paper->StepRecord(*record, index, rect)) << int(record->Kind);
    EXPECT_FALSE(paper->StepRefused());
    EXPECT_EQ(StateOf(*paper), before);
  }
}

TEST_F(Geometry, ClearLayerLeavesTheNeutralColourTransparent) {
  ASSERT_TRUE(CClearLayerCommand(2).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(LastPacket(), (std::pair<int, int>{4, 2}));
  const CLayerData& layer = *paper->LayerAt(2);
  EXPECT_EQ(layer.Pixels->GetPixel(10, 10), BlendRowNeutralColor(layer.BlendRow()) & 0xFFFFFF);
  EXPECT_EQ(layer.Pixels->AllocatedTileCount(), 0);
  ASSERT_TRUE(UndoStep());
  EXPECT_EQ(paper->LayerAt(2)->Pixels->GetPixel(10, 10), 0xFF0080FFu);
}

// A shrunk canvas keeps the pixels outside it in the blocks, so that
// enlarging it again shows them (with undo, and in place); the older
// stream's direct form drops them, as it always has.
TEST_F(Geometry, ShrinkingAndGrowingTheCanvasAgain) {
  const DocumentState before = StateOf(*paper);
  const struct Case {
    const char* name;
    std::function<bool(TPaper&, TFlowImage*, int32_t, int32_t)> size;
    bool keeps;
  } cases[] = {
      {"with undo", [](TPaper& p, TFlowImage* f, int32_t w, int32_t h) { return CCanvasSizeCommand(w, h, 0, true).Run(p, TCommandContext::Interactive(f)); }, true},
      {"in place", [](TPaper& p, TFlowImage* f, int32_t w, int32_t h) { return ResizeCanvasInPlace(p, f, {w, h}, 0, true); }, true},
      {"direct", [](TPaper& p, TFlowImage* f, int32_t w, int32_t h) { return ChangeCanvasSizeDirect(p, f, w, h, 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    ASSERT_TRUE(c.size(*paper, flow.get(), 40, 30));
    ASSERT_TRUE(c.size(*paper, flow.get(), 96, 64));
    const uint32_t far = AtCanvas(0, 80, 50);
    EXPECT_EQ(far == before.layers[0].pixels[50 * 96 + 80], c.keeps);
    if (c.keeps) EXPECT_EQ(StateOf(*paper).layers[0].pixels.size(), before.layers[0].pixels.size());
  }
  // A resample to the same size still rebuilds and registers its record.
  Start();
  CLayerData* layer = paper->LayerAt(0);
  ASSERT_TRUE(CResampleCommand(96, 64, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_NE(paper->LayerAt(0), layer);
  EXPECT_EQ(Undo().UndoList().Get(0)->Kind, ukResample);
  EXPECT_EQ(StateOf(*paper).layers[0].pixels, before.layers[0].pixels);
}

// The older stream's fill keeps alpha by the stroke of the document: the
// window's own while an older stream plays, whatever the user's tool says.
TEST_F(Geometry, FillLayerColorReadsTheDocumentsStroke) {
  TStroke own(0), tool(0);
  window.ownStroke = &own;
  window.stroke = &tool;
  const struct Case {
    uint8_t playback;
    bool ownKeeps, toolKeeps, keeps;
  } cases[] = {
      {kPlayingOlderStream, true, false, true},
      {kPlayingOlderStream, false, true, false},
      {kNotPlaying, true, false, false},
      {kNotPlaying, false, true, true},
  };
  for (const Case& c : cases) {
    window.playback = c.playback;
    own.SetKeepAlpha(c.ownKeeps);
    tool.SetKeepAlpha(c.toolKeeps);
    CBlockVMTC& block = *paper->LayerAt(2)->Pixels;
    block.SetBitsRect(block.WholeRect(), 0xFFFFFFFF, 0x40102030);
    ASSERT_TRUE(FillLayerColor(*paper, *flow, 2, 0x00ABCDEF));
    EXPECT_EQ(block.GetPixel(7, 9), c.keeps ? 0x40ABCDEFu : 0xFFABCDEFu)
        << int(c.playback) << c.ownKeeps << c.toolKeeps;
    EXPECT_EQ(flow->PixelAt(7, 9), block.GetPixel(7, 9));
  }
  window.playback = kNotPlaying;
  EXPECT_FALSE(FillLayerColor(*paper, *flow, 5, 0));
}

}  // namespace
}  // namespace kp
