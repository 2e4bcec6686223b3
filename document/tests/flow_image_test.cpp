// The work image: loading a layer, writing it back, and what it holds.
#include "document/commands/fills.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper.h"
#include "events/event_mngr.h"
#include "raster/blockvmtc.h"
#include "raster/memory.h"
#include "raster/texts.h"
#include "raster/ttc.h"
#include "testing/document/document_state.h"
#include "testing/document/paper_fixture.h"
#include "testing/document/undo_test_support.h"
#include <gtest/gtest.h>
#include <vector>

namespace kp {
namespace {

using testing::PaperTest;

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

TEST_F(PaperTest, LoadAndWriteBackCycle) {
  NewDocument(100, 80);
  CLayerData& layer = *paper->LayerAt(0);
  flow->Image.FillRect({10, 10, 20, 20}, kRed);
  ASSERT_TRUE(paper->WriteFlowImageRect(*flow, 0, {10, 10, 30, 30}));
  EXPECT_EQ(layer.Pixels->GetPixel(15, 15), kRed);
  EXPECT_EQ(layer.Pixels->GetPixel(35, 15), kWhite);

  // Loading the layer it holds copies nothing...
  flow->Image.FillRect({50, 50, 1, 1}, kBlue);
  EXPECT_EQ(paper->LoadFlowImage(*flow, 0, false), TFlowLoad::kAlreadyLoaded);
  EXPECT_EQ(flow->PixelAt(50, 50), kBlue);
  // ...but making the layer current shows the layer again.
  ASSERT_TRUE(paper->MakeLayerCurrent(flow.get(), 0));
  EXPECT_EQ(flow->PixelAt(50, 50), kWhite);
  EXPECT_EQ(flow->PixelAt(15, 15), kRed);
  EXPECT_EQ(paper->LoadFlowImage(*flow, 0, true), TFlowLoad::kLoaded);

  // A rect read back without commit; the channel is cleared either way.
  flow->Channel.Fill(9);
  flow->Image.FillRect({0, 0, 5, 5}, kBlue);
  ASSERT_TRUE(paper->SyncFlowImageRect(*flow, 0, {0, 0, 5, 5}, false));
  EXPECT_EQ(flow->PixelAt(2, 2), kWhite);
  EXPECT_EQ(flow->Channel.GetPixel(1, 1), 0);
  EXPECT_TRUE(flow->HoldsLayer(0));
  // Commit of a rect.
  flow->Image.FillRect({60, 0, 5, 5}, kBlue);
  ASSERT_TRUE(paper->SyncFlowImageRect(*flow, 0, {60, 0, 65, 5}, true));
  EXPECT_EQ(layer.Pixels->GetPixel(62, 2), kBlue);

  // Another layer selected: the work image follows; a commit into the layer
  // it no longer holds is refused.
  const int32_t second = paper->InsertCanvasLayer(1, 3, 255, true);
  const int before = window.layerPanelRefreshes;
  ASSERT_TRUE(paper->SelectLayer(flow.get(), second));
  EXPECT_GT(window.layerPanelRefreshes, before);
  EXPECT_EQ(paper->CurrentLayerIndex(), second);
  EXPECT_TRUE(flow->HoldsLayer(second));
  EXPECT_FALSE(flow->HoldsLayer(0));
  EXPECT_EQ(flow->PixelAt(62, 2) >> 24, 0u);  // the new layer is transparent
  EXPECT_FALSE(paper->SyncFlowImage(*flow, 0, true));
  EXPECT_EQ(layer.Pixels->GetPixel(62, 2), kBlue);
  EXPECT_FALSE(paper->SelectLayer(flow.get(), 7));
}

TEST_F(PaperTest, SmallerBlocksLandTopLeftAndTheImageOnlyGrows) {
  MakePaper();
  ASSERT_TRUE(paper);
  EXPECT_FALSE(flow->FitToLayers());  // no layers
  ASSERT_TRUE(paper->NewCanvas("", flow.get(), 100, 80, 0, false, false));
  EXPECT_FALSE(flow->FitToLayers());  // nothing would grow
  flow->Image.FillRect({60, 50, 1, 1}, kRed);
  const int32_t small = paper->InsertLayer(1, 40, 30, 3, 255, true);
  paper->LayerAt(small)->Pixels->Fill(kBlue);
  EXPECT_EQ(paper->LoadFlowImage(*flow, small, false), TFlowLoad::kLoaded);
  EXPECT_EQ(flow->Image.Width, 100);
  EXPECT_EQ(flow->PixelAt(10, 10), kBlue);
  EXPECT_EQ(flow->PixelAt(60, 50), kRed);  // outside the block: old pixels

  const int32_t big = paper->InsertLayer(2, 150, 90, 3, 255, true);
  EXPECT_TRUE(flow->FitToLayers());
  EXPECT_EQ(flow->Image.Width, 150);
  EXPECT_EQ(flow->Image.Height, 90);
  EXPECT_EQ(flow->Channel.Width, 150);
  EXPECT_FALSE(flow->IsValid());
  EXPECT_EQ(paper->LoadFlowImage(*flow, small, false), TFlowLoad::kLoaded);
  EXPECT_EQ(paper->LoadFlowImage(*flow, big, false), TFlowLoad::kLoaded);
  EXPECT_EQ(paper->LoadFlowImage(*flow, 9, false), TFlowLoad::kFailed);
}

// A load that fails is told apart from "already loaded", and what the work
// image held before can no longer be written into any layer.
TEST_F(PaperTest, FailedLoadIsNeverCommitted) {
  NewDocument(64, 64);
  const int32_t big = paper->InsertLayer(1, 1000, 1000, 3, 255, true);
  CBlockVMTC& pixels = *paper->LayerAt(big)->Pixels;
  ASSERT_TRUE(flow->HoldsLayer(0));
  {
    ScopedMemoryLimits limits(uint64_t{1} << 20);  // the work image cannot grow to 4 MB
    EXPECT_EQ(paper->LoadFlowImage(*flow, big, false), TFlowLoad::kFailed);
    EXPECT_FALSE(paper->MakeLayerCurrent(flow.get(), big));
  }
  EXPECT_FALSE(flow->IsValid());
  EXPECT_FALSE(flow->HoldsLayer(0));
  EXPECT_FALSE(flow->HoldsLayer(big));
  // A caller that draws anyway cannot write what it drew.
  EXPECT_FALSE(paper->WriteFlowImageRect(*flow, big, {0, 0, 64, 64}));
  EXPECT_FALSE(paper->SyncFlowImage(*flow, big, true));
  EXPECT_FALSE(paper->SyncFlowImageRect(*flow, 0, {0, 0, 10, 10}, true));
  EXPECT_EQ(pixels.AllocatedTileCount(), 0);
  // With memory the load works.
  EXPECT_EQ(paper->LoadFlowImage(*flow, big, false), TFlowLoad::kLoaded);
  EXPECT_TRUE(flow->HoldsLayer(big));
}

// The composite of the visible layers spans the union of the canvas and
// every block, which can be wider than the largest block; while the work
// image holds it, it is no layer's pixels.
TEST_F(PaperTest, CompositeSpansTheUnionAndIsNotALayer) {
  NewDocument(100, 100);
  paper->LayerAt(0)->Pixels->Fill(kBlue);
  const int32_t left = paper->InsertLayer(1, 100, 100, 3, 255, true);
  CLayerData& leftLayer = *paper->LayerAt(left);
  leftLayer.Pixels->Fill(kRed);
  leftLayer.WindowX = 50;  // the block reaches 50 pixels left of the canvas
  TRectLTRB bounds;
  ASSERT_TRUE(paper->CompositeVisibleToFlowImage(*flow, bounds));
  EXPECT_EQ(bounds.l, -50);
  EXPECT_EQ(bounds.r, 100);
  ASSERT_GE(flow->Image.Width, 150);
  EXPECT_EQ(flow->PixelAt(20, 50) & 0xFFFFFF, 0xFF0000u);   // canvas x −30
  EXPECT_EQ(flow->PixelAt(120, 50) & 0xFFFFFF, 0x0000FFu);  // canvas x 70
  EXPECT_TRUE(flow->HoldsComposite());
  EXPECT_EQ(flow->Window.x, 50);
  ASSERT_TRUE(paper->CompositeVisibleToFlowImage(*flow, bounds));  // composed again

  EXPECT_FALSE(flow->HoldsLayer(0));
  EXPECT_FALSE(paper->WriteFlowImageRect(*flow, 0, {0, 0, 10, 10}));
  ASSERT_TRUE(paper->SyncFlowImageRect(*flow, 0, {0, 0, 10, 10}, false));
  EXPECT_FALSE(flow->HoldsLayer(0));
  EXPECT_EQ(paper->LoadFlowImage(*flow, 0, false), TFlowLoad::kLoaded);
  EXPECT_EQ(flow->PixelAt(20, 50), kBlue);
}

}  // namespace
}  // namespace kp

namespace kp {
namespace {

using testing::PaperTest;

// While a stroke is drawn the work image stands in for its layer in the
// canvas; the layer's tiles keep the old pixels until the write-back.
TEST_F(PaperTest, WorkImageStandsInForItsLayer) {
  NewDocument(32, 32);
  flow->Image.FillRect({4, 4, 8, 8}, 0xFF00FF00);
  paper->ComposeRectWithWork(*flow, {0, 0, 32, 32}, 0);
  EXPECT_EQ(paper->CanvasImage().GetPixel(6, 6) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(6, 6), 0xFFFFFFFFu);
  paper->CompositeAll(false);
  EXPECT_EQ(paper->CanvasImage().GetPixel(6, 6) & 0xFFFFFF, 0xFFFFFFu);

  // The write-back with its redraw: layer, canvas, panels.
  const int panels = window.layerPanelRefreshes;
  ASSERT_TRUE(paper->CommitLayerRect(*flow, 0, {4, 4, 12, 12}, true));
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(6, 6), 0xFF00FF00u);
  EXPECT_EQ(paper->CanvasImage().GetPixel(6, 6) & 0xFFFFFF, 0x00FF00u);
  EXPECT_GT(window.layerPanelRefreshes, panels);
}

// Undo of a change of a layer that is not current makes it current and
// shows it in the work image again.
TEST_F(PaperTest, UndoSelectsTheLayerOfTheRecord) {
  NewDocument(64, 64);
  const int32_t top = paper->InsertCanvasLayer(1, 3, 255, true);
  ASSERT_TRUE(paper->SelectLayer(flow.get(), top));
  const TRectXYWH rect{8, 8, 4, 4};
  TRecordedCommand fill;
  fill.Record = [](CEventMngr& events) {
    uint8_t block[22] = {};
    return events.RecordPacketCode(6, 1, block, sizeof block);
  };
  fill.RegisterUndo = [&] { return paper->RegisterLayerRectUndo(0, {8, 8, 12, 12}, 1); };
  fill.Apply = [&] { return paper->LayerAt(0)->Pixels->SetBitsRect(rect, ~0u, 0xFF0000FF); };
  ASSERT_TRUE(paper->RunRecorded(true, fill));
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(9, 9), 0xFF0000FFu);
  TRectLTRB r;
  ASSERT_TRUE(paper->Undo(flow.get(), top, r));
  EXPECT_EQ(paper->CurrentLayerIndex(), 0);
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(9, 9), 0xFFFFFFFFu);
  EXPECT_TRUE(flow->HoldsLayer(0));
  EXPECT_EQ(flow->PixelAt(9, 9), 0xFFFFFFFFu);
  ASSERT_TRUE(paper->Redo(flow.get(), 0, r));
  EXPECT_EQ(flow->PixelAt(9, 9), 0xFF0000FFu);
  EXPECT_EQ(paper->CanvasImage().GetPixel(9, 9) & 0xFFFFFF, 0x0000FFu);
}

// Undo, redo and undo again of a change of pixels give the layer back
// exactly, on a kept work image and on one given back between the steps
// (the idle window's), whether the record's layer is current or not. A
// step on a given-back work image only names the layer: the next command
// makes it again from the layer as the step left it.
TEST_F(PaperTest, StepsOnAGivenBackWorkImageLeaveItToTheNextCommand) {
  const struct {
    bool release, otherCurrent;
  } rows[] = {{false, false}, {true, false}, {true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.release) * 10 + int(row.otherCurrent));
    NewDocument(150, 100);
    undotest::PaintPattern(*paper->LayerAt(0)->Pixels, {0, 0, 150, 100}, 3);
    const int32_t top = paper->InsertCanvasLayer(1, 3, 255, true);
    ASSERT_TRUE(paper->SelectLayer(flow.get(), 0));
    const TRectXYWH rect{21, 30, 70, 41};  // across the tile grid
    TRecordedCommand paint;
    paint.Record = [](CEventMngr& events) {
      uint8_t block[22] = {};
      return events.RecordPacketCode(6, 1, block, sizeof block);
    };
    paint.RegisterUndo = [&] {
      return paper->RegisterLayerRectUndo(0, {rect.x, rect.y, rect.x + rect.w, rect.y + rect.h}, 1);
    };
    paint.Apply = [&] {
      undotest::PaintPattern(*paper->LayerAt(0)->Pixels, rect, 11);
      return paper->SyncFlowImage(*flow, 0, false);
    };
    const auto canvasPixels = [&] {
      std::vector<uint32_t> pixels;
      for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 150; ++x) pixels.push_back(paper->CanvasImage().GetPixel(x, y));
      return pixels;
    };
    const std::vector<uint32_t> before = undotest::Snapshot(*paper->LayerAt(0)->Pixels);
    ASSERT_TRUE(paper->RunRecorded(true, paint));
    paper->CompositeAll(true);
    const std::vector<uint32_t> after = undotest::Snapshot(*paper->LayerAt(0)->Pixels);
    ASSERT_NE(before, after);
    if (row.otherCurrent) ASSERT_TRUE(paper->SelectLayer(flow.get(), top));
    int n = 0;
    for (const bool redo : {false, true, false}) {
      SCOPED_TRACE(n++);
      if (row.release) paper->ReleaseWorkImage();
      TRectLTRB r;
      ASSERT_TRUE(redo ? paper->Redo(flow.get(), paper->CurrentLayerIndex(), r)
                       : paper->Undo(flow.get(), paper->CurrentLayerIndex(), r));
      EXPECT_EQ(paper->CurrentLayerIndex(), 0);
      EXPECT_EQ(undotest::Snapshot(*paper->LayerAt(0)->Pixels), redo ? after : before);
      EXPECT_EQ(flow->Image.IsValid(), !row.release);
      // The step's redraw shows what a whole composition shows.
      const std::vector<uint32_t> shown = canvasPixels();
      paper->CompositeAll(true);
      EXPECT_EQ(shown, canvasPixels());
      // What the next command works on is the layer as it is now.
      EXPECT_EQ(paper->LoadFlowImage(*flow, 0, false), TFlowLoad::kAlreadyLoaded);
      const CBlockVMTC& layer = *paper->LayerAt(0)->Pixels;
      int64_t differ = 0;
      for (int32_t y = 0; y < layer.Height(); ++y)
        for (int32_t x = 0; x < layer.Width(); ++x) differ += flow->PixelAt(x, y) != layer.GetPixel(x, y);
      EXPECT_EQ(differ, 0);
    }
  }
}

// The work image is as large as the largest layer block, and holds memory
// only for the tiles a command touched. An idle document holds none of it
// (the memory figure says so): selecting layers only notes the layer, a
// command makes it again at the size it had, and the document gives it
// back after. Without the memory the command is refused
// with the warning, leaving no step.
TEST_F(PaperTest, WorkImageMemoryOnlyWhileACommandNeedsIt) {
  MakePaper();
  ASSERT_TRUE(paper);
  EXPECT_FALSE(flow->Release());  // a window's work image starts without memory
  ASSERT_TRUE(paper->NewCanvas("", flow.get(), 200, 150, 0, false, false));
  const int32_t wide = paper->InsertLayer(1, 300, 100, 3, 255, true);
  ASSERT_TRUE(paper->SelectLayer(flow.get(), wide));
  ASSERT_TRUE(paper->SelectLayer(flow.get(), 0));
  const auto imageBytes = [&] {
    int64_t layerBytes = 0, undoBytes = 0;
    const int64_t all = paper->MemoryUsage(layerBytes, undoBytes);
    return all - layerBytes - undoBytes;
  };
  const int64_t idle = imageBytes();
  EXPECT_FALSE(flow->Image.IsValid());
  EXPECT_FALSE(flow->Channel.IsValid());

  ASSERT_TRUE(CFillRectCommand(0, {10, 10}, {60, 40}, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(30, 20), 0xFF000000u);
  ASSERT_TRUE(flow->Image.IsValid());
  EXPECT_EQ(flow->Image.Width, 300);
  EXPECT_EQ(flow->Image.Height, 150);
  EXPECT_EQ(imageBytes(), idle + flow->HeldBytes());
  // The fill's rows of tiles, not the whole image.
  EXPECT_GT(flow->Image.HeldBytes(), 0);
  EXPECT_LT(flow->Image.HeldBytes(), int64_t{300} * 150 * 4 / 2);
  EXPECT_TRUE(paper->ReleaseWorkImage());
  EXPECT_EQ(imageBytes(), idle);
  EXPECT_FALSE(paper->ReleaseWorkImage());

  // Made again it holds the layer it held, as a kept one would.
  EXPECT_EQ(paper->LoadFlowImage(*flow, 0, false), TFlowLoad::kAlreadyLoaded);
  EXPECT_EQ(flow->PixelAt(30, 20), 0xFF000000u);
  EXPECT_EQ(flow->PixelAt(100, 100), kWhite);
  EXPECT_EQ(flow->Image.Width, 300);
  EXPECT_EQ(flow->Channel.GetPixel(30, 20), 0);
  // Reading the layer back keeps it held without memory.
  ASSERT_TRUE(paper->ReleaseWorkImage());
  ASSERT_TRUE(paper->SyncFlowImage(*flow, 0, false));
  EXPECT_FALSE(flow->Image.IsValid());
  EXPECT_EQ(paper->LoadFlowImage(*flow, 0, false), TFlowLoad::kAlreadyLoaded);
  EXPECT_EQ(paper->LoadFlowImage(*flow, wide, false), TFlowLoad::kLoaded);

  ASSERT_TRUE(paper->ReleaseWorkImage());
  const testing::DocumentState before = testing::StateOf(*paper);
  const int32_t steps = paper->EventManager().StepCount();
  {
    ScopedMemoryLimits limits(uint64_t{64} << 10);  // no block as large as the work image
    EXPECT_FALSE(CFillRectCommand(0, {70, 10}, {90, 30}, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  }
  EXPECT_EQ(host.messages.warnings, std::vector<std::string>{Text(TextId::OutOfMemoryWarning)});
  EXPECT_EQ(testing::StateOf(*paper), before);
  EXPECT_EQ(paper->EventManager().StepCount(), steps);
  EXPECT_EQ(imageBytes(), idle);
  ASSERT_TRUE(CFillRectCommand(0, {70, 10}, {90, 30}, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(80, 20), 0xFF000000u);
}

}  // namespace
}  // namespace kp
