// The document: construction and its failure, accessors, the ring size, the
// title, the memory figure, the failure reports, layers and the new canvas.
#include "document/canvas_math.h"
#include "document/document_texts.h"
#include "document/paper.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "document/layer.h"
#include "document/layermngr.h"
#include "testing/document/paper_fixture.h"
#include "events/event_mngr.h"
#include "raster/blockvmtc.h"
#include "raster/memory.h"
#include "raster/ttc.h"
#include "raster/texts.h"

namespace kp {
namespace {

using testing::PaperTest;

TEST_F(PaperTest, NewPaperDefaults) {
  MakePaper();
  ASSERT_TRUE(paper);
  EXPECT_EQ(paper->LayerCount(), 0);
  EXPECT_EQ(paper->LastLayerIndex(), -1);
  EXPECT_EQ(paper->CurrentLayerIndex(), -1);
  EXPECT_EQ(paper->CurrentLayer(), nullptr);
  EXPECT_FLOAT_EQ(paperView.ZoomRatio(), 1.0f);
  EXPECT_EQ(paper->BackgroundColor(), 0xFFFFFFu);
  EXPECT_TRUE(paper->ShowBackgroundColor);
  EXPECT_FALSE(paper->GridVisible());
  EXPECT_EQ(paper->GridWidth, 25);
  EXPECT_EQ(paper->GridHeight, 25);
  EXPECT_FALSE(paper->Ready);
  EXPECT_TRUE(paper->HasUndoManager());
  EXPECT_TRUE(paper->UndoEnabled());
  EXPECT_TRUE(paper->EventManager().IsRecordingReady());
  TRasterSize size{7, 9};
  EXPECT_FALSE(paper->MaxLayerBlockSize(size));
  EXPECT_EQ(size.Width, 7);
  EXPECT_EQ(size.Height, 9);
}

TEST_F(PaperTest, RingSizeFollowsTheUndoDepth) {
  const struct {
    int32_t depth, ring;
  } cases[] = {{8, 42}, {0, 34}, {1, 35}, {100, 134}, {-5, 34}};
  for (const auto& c : cases) EXPECT_EQ(EventRingSizeFor(c.depth), c.ring) << c.depth;
  EXPECT_EQ(CEventMngr::RingSizeForUndoLevels(-30), 8);  // never fewer than 8

  host.settings.WriteInt("config", "undoMax", 3);
  MakePaper();
  ASSERT_TRUE(paper);
  EXPECT_EQ(paper->UndoDepth(), 3);
  EXPECT_EQ(paper->EventRingSize(), 37);
  EXPECT_EQ(paper->EventManager().StepStarts().Capacity(), 37);
  ASSERT_TRUE(paper->ApplyUndoDepth(8));
  EXPECT_EQ(paper->EventManager().StepStarts().Capacity(), 42);
  EXPECT_EQ(paper->UndoDepth(), 8);
}

TEST(DocumentTitle, NameSuffixAndFullPath) {
  const struct {
    const char* file;
    uint8_t kind;
    bool isProtected, fullPath;
    const char* title;
  } cases[] = {
      {"/home/a/pictures/cat.kpi", 0, false, false, "cat.kpi"},
      {"/home/a/pictures/cat.kpi", 0, false, true, "/home/a/pictures/cat.kpi"},
      {"/home/a/pictures/cat.kpi", 1, true, false, "cat.kpi( ネットワーク 保護 )"},
      {"/home/a/pictures/cat.kpi", 1, true, true, "/home/a/pictures/cat.kpi( ネットワーク 保護 )"},
      {"cat.kpi", 1, false, false, "cat.kpi( ネットワーク  )"},
      {"cat.kpi", 0, true, false, "cat.kpi( 保護 )"},
      {"", 0, false, false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MakeDocumentTitle(c.file, c.kind, c.isProtected, c.fullPath), c.title) << c.file;
}

TEST_F(PaperTest, TitleReadsTheFullPathSetting) {
  MakePaper();
  ASSERT_TRUE(paper);
  paper->FileName = "/x/y/z.kpi";
  paper->Protected = 1;
  EXPECT_EQ(paper->DocumentTitle(), "z.kpi( 保護 )");
  host.settings.WriteInt("config", "titleFullpath", 1);
  EXPECT_EQ(paper->DocumentTitle(), "/x/y/z.kpi( 保護 )");
}

TEST_F(PaperTest, FailureReports) {
  ReportOutOfMemory();
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], Text(TextId::OutOfMemoryWarning));
  // Outside exception handling only the first warning.
  ReportExecException();
  ASSERT_EQ(host.messages.warnings.size(), 2u);
  EXPECT_EQ(host.messages.warnings[1], Text(TextId::ExecExceptionWarning));
  try {
    throw std::runtime_error("tile table broken");
  } catch (...) {
    ReportExecException();
  }
  ASSERT_EQ(host.messages.warnings.size(), 4u);
  EXPECT_EQ(host.messages.warnings[2], Text(TextId::ExecExceptionWarning));
  EXPECT_EQ(host.messages.warnings[3], "tile table broken");
}

// A manager that cannot be created fails the whole construction; nothing is
// left behind (the sanitizers watch for leaks).
TEST_F(PaperTest, ConstructionFailsWhenAManagerCannotBeMade) {
  auto logged = [&](const char* text) {
    for (const std::string& line : host.log.lines)
      if (line == text) return true;
    return false;
  };
  {
    // The recorder's first segment cannot be had.
    ScopedMemoryLimits limits(uint64_t{4096});
    MakePaper();
  }
  EXPECT_EQ(paper, nullptr);
  EXPECT_TRUE(logged("failed to create eventMngr!"));
  {
    // No guarded memory at all: the images cannot be made.
    ScopedMemoryLimits limits({GetMemoryLimits().maxBlock, MemoryInUse()});
    MakePaper();
  }
  EXPECT_EQ(paper, nullptr);
  EXPECT_TRUE(logged("failed to create the document images!"));
  MakePaper();
  EXPECT_NE(paper, nullptr);
}

TEST_F(PaperTest, MemoryFigureCountsOnlyImagesHad) {
  MakePaper();
  ASSERT_TRUE(paper);
  {
    // The canvas images cannot be had (30000 × 30000 × 9 would pass 32
    // bits): the paper is not usable, and the figure does not count what it
    // does not hold.
    ScopedMemoryLimits limits(uint64_t{1} << 30);
    EXPECT_FALSE(paper->SetCanvasSize(flow.get(), 30000, 30000));
  }
  int64_t layers = -1, undo = -1;
  const int64_t total = paper->MemoryUsage(layers, undo);
  EXPECT_EQ(layers, 0);
  EXPECT_EQ(undo, 0);
  EXPECT_LT(total, int64_t{1} << 20);
  EXPECT_FALSE(paper->SetCanvasSize(flow.get(), 0, 10));
  EXPECT_FALSE(paper->SetCanvasSize(flow.get(), 40000, 10));
}

TEST_F(PaperTest, MemoryFigureIsWhatTheDocumentHolds) {
  NewDocument(800, 600);
  auto heldImages = [&] {
    int64_t bytes = 0;
    for (const CDibCore* image : std::initializer_list<const CDibCore*>{
             &paper->CanvasImage(), &paper->ViewImage(), &paper->NavigatorImage()})
      if (image->IsValid()) bytes += int64_t{image->Width} * image->Height * image->BytesPerPixel();
    // The work image counts what it holds: the tiles and pages touched.
    return bytes + flow->HeldBytes();
  };
  int64_t layers = 0, undo = 0;
  const int64_t fresh = paper->MemoryUsage(layers, undo);
  EXPECT_EQ(fresh, heldImages() + layers + undo);
  EXPECT_GE(heldImages(), int64_t{800} * 600 * 4);  // the canvas image at least
  EXPECT_LT(layers, int64_t{800} * 600);             // a new layer takes no tile memory

  // A 10000 × 10000 layer without tile memory costs its bookkeeping only.
  const int32_t large = paper->InsertLayer(1, 10000, 10000, 3, 255, true);
  ASSERT_GE(large, 0);
  int64_t largeLayers = 0;
  const int64_t withLarge = paper->MemoryUsage(largeLayers, undo);
  EXPECT_LT(withLarge - fresh, int64_t{4} << 20);
  EXPECT_EQ(withLarge - fresh, largeLayers - layers);

  // Painting a 2000 × 1000 part of it takes tiles, and the figure rises by
  // about their memory.
  CBlockVMTC& pixels = *paper->LayerAt(large)->Pixels;
  TMTC noise(2000, 1000);
  for (int32_t y = 0; y < noise.Height; ++y)
    for (int32_t x = 0; x < noise.Width; ++x) *PixelAddress32(noise, x, y) = 0xFF000000u | uint32_t(x * 7919 + y * 104729);
  ASSERT_TRUE(paper->WriteToLayer(*paper->LayerAt(large), noise, 100, 200, 255));
  const int64_t tileBytes = pixels.AllocatedBytes();
  EXPECT_GE(tileBytes, int64_t{2000} * 1000 * 4);
  int64_t paintedLayers = 0;
  const int64_t painted = paper->MemoryUsage(paintedLayers, undo);
  EXPECT_GE(painted - withLarge, tileBytes);
  // The rest is bookkeeping: the tile records and the layer's own tile table.
  EXPECT_LE(painted - withLarge, tileBytes + tileBytes / 8);
  EXPECT_EQ(painted - withLarge, paintedLayers - largeLayers);
}

TEST_F(PaperTest, NewCanvas800x600) {
  // The paper outlives this frame (the fixture ends it, and its end reports
  // a change too): the handler holds its flag, never the test's stack.
  auto readyReported = std::make_shared<bool>(false);
  MakePaper();
  ASSERT_TRUE(paper);
  paper->OnChange = [readyReported](TPaper&, bool ready) { *readyReported = ready; };
  ASSERT_TRUE(paper->NewCanvas("/pictures/new.kpi", flow.get(), 800, 600, 350, false, false));
  EXPECT_TRUE(paper->Ready);
  EXPECT_TRUE(*readyReported);
  EXPECT_EQ(paper->CanvasWidth(), 800);
  EXPECT_EQ(paper->CanvasHeight(), 600);
  EXPECT_EQ(paper->Resolution, 350);
  EXPECT_EQ(paper->CanvasImage().Width, 800);
  EXPECT_EQ(paper->CanvasImage().Height, 600);
  ASSERT_EQ(paper->LayerCount(), 1);
  EXPECT_EQ(paper->CurrentLayerIndex(), 0);
  const CLayerData& layer = *paper->CurrentLayer();
  EXPECT_EQ(layer.BlendRow(), TBlendRow::brStandard);
  EXPECT_EQ(layer.Density, 255);
  EXPECT_TRUE(layer.Visible);
  EXPECT_EQ(layer.Name, "レイヤ1");
  EXPECT_EQ(layer.BlockSize().Width, 800);
  EXPECT_EQ(layer.Pixels->GetPixel(799, 599), 0xFFFFFFFFu);  // opaque white
  // The work image holds the layer; the canvas is white.
  EXPECT_TRUE(flow->HoldsLayer(0));
  EXPECT_EQ(flow->Image.Width, 800);
  EXPECT_EQ(flow->Window.width, 800);
  EXPECT_EQ(paper->CanvasImage().GetPixel(400, 300) & 0xFFFFFF, 0xFFFFFFu);
  // Recorded: the new canvas and the start of recording, two steps.
  const CEventMngr& events = paper->EventManager();
  EXPECT_EQ(events.StepCount(), 2);
  uint8_t code[2];
  ASSERT_TRUE(events.LastStepCode(code));
  EXPECT_EQ(code[0], 2);
  EXPECT_EQ(code[1], 254);
}

TEST_F(PaperTest, TransparentCanvasAndTheOlderStrokeMode) {
  MakePaper();
  ASSERT_TRUE(paper);
  ASSERT_TRUE(paper->NewCanvas("", flow.get(), 64, 32, 0, true, true));
  EXPECT_FALSE(paper->ShowBackgroundColor);
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(5, 5) >> 24, 0u);

  // Without alpha layers the first layer is an opaque multiply layer of the
  // canvas size, whatever the layer size asks for.
  MakePaper();
  ASSERT_TRUE(paper);
  paper->CurrentStrokeProc = 0;
  ASSERT_TRUE(paper->InitCanvas("", flow.get(), 64, 32, 16, 16, 0, false, true));
  const CLayerData& layer = *paper->LayerAt(0);
  EXPECT_EQ(layer.BlendRow(), TBlendRow::brMultiply);
  EXPECT_EQ(layer.BlockSize().Width, 64);
  EXPECT_EQ(layer.Pixels->GetPixel(5, 5) >> 24, 255u);
}

TEST_F(PaperTest, InsertLayersTakeTheLevelBelow) {
  NewDocument(100, 80);
  paper->LayerAt(0)->SetLinkLevel(2);
  const int32_t top = paper->InsertCanvasLayer(10, 3, 255, true);  // past the top
  EXPECT_EQ(top, 1);
  EXPECT_EQ(paper->LayerAt(top)->LinkLevel(), 2);
  const int32_t bottom = paper->InsertLayer(0, 50, 40, 0, 128, false);
  EXPECT_EQ(bottom, 0);
  EXPECT_EQ(paper->LayerAt(0)->LinkLevel(), 0);
  EXPECT_EQ(paper->LayerAt(0)->Density, 128);
  EXPECT_FALSE(paper->LayerAt(0)->Visible);
  EXPECT_EQ(paper->InsertLayer(-1, 10, 10, 3, 255, true), -1);
  ASSERT_EQ(paper->LayerCount(), 3);
  TRasterSize size;
  ASSERT_TRUE(paper->MaxLayerBlockSize(size));
  EXPECT_EQ(size.Width, 100);
  EXPECT_EQ(size.Height, 80);

  // Blend rows below 3 are made opaque only without alpha layers.
  EXPECT_FALSE(paper->FixLayerAlpha(0, 0));
  paper->CurrentStrokeProc = 0;
  EXPECT_TRUE(paper->FixLayerAlpha(0, 0));
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(1, 1) >> 24, 255u);
  EXPECT_TRUE(paper->RemoveLayer(0));
  EXPECT_EQ(paper->LayerCount(), 2);
}

TEST_F(PaperTest, LayerBoundsAndPointsBounds) {
  NewDocument(100, 80);
  TRectLTRB r;
  EXPECT_EQ(paper->LayerBounds(1, 0, r), 0);
  EXPECT_EQ(r.r, 100);
  EXPECT_EQ(r.b, 80);
  const int32_t wide = paper->InsertLayer(1, 150, 60, 3, 255, false);
  paper->LayerAt(wide)->WindowX = 20;
  EXPECT_EQ(paper->AllLayerBounds(r), 2);
  EXPECT_EQ(r.l, -20);
  EXPECT_EQ(r.r, 130);
  EXPECT_EQ(paper->AllLayerBoundsByVisibility(r, true), 1);
  EXPECT_EQ(r.l, 0);

  TRectXYWH b;
  const TPoint one[] = {{7, 9}};
  PointsBounds(one, 1, b);
  EXPECT_EQ(b.x, 5);
  EXPECT_EQ(b.y, 7);
  EXPECT_EQ(b.w, 4);
  EXPECT_EQ(b.h, 4);
  const TPoint three[] = {{7, 9}, {-3, 20}, {4, 4}};
  PointsBounds(three, 3, b);
  EXPECT_EQ(b.x, -5);
  EXPECT_EQ(b.w, 14);
  EXPECT_EQ(b.h, 20);
}

}  // namespace
}  // namespace kp
