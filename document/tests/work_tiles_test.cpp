// The work image's tiles: a command makes only the tiles it touches and
// paints what a work image made whole paints; reads where nothing was made
// see what the work image holds there; an idle document gives it all back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "document/commands/coverage.h"
#include "document/commands/fills.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper.h"
#include "document/paper_state.h"
#include "document/paper_stroke.h"
#include "document/stroke_in_hand.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"
#include "raster/sparse_raster.h"
#include "testing/document/paper_fixture.h"
#include "testing/raster/image_hash.h"

namespace kp::testing {
namespace {

constexpr int32_t kTileW = TSparseMTC::kTileWidth, kTileH = TSparseMTC::kTileRows;
// Three columns and seven rows of tiles, the last of each cut short.
constexpr int32_t kWidth = 2 * kTileW + 252, kHeight = 6 * kTileH + 8;

uint64_t LayerHash(const TPaper& paper) {
  const CLayerData& layer = *paper.LayerAt(0);
  TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
  layer.DrawTo(image);
  return kp::test::ImageHash(image);
}

// Opaque cells of 8 pixels in two colours.
uint32_t Cell(int32_t x, int32_t y) { return ((x / 8 + y / 8) & 1) ? 0xFF3060C0 : 0xFFE0D040; }
void FillCells(CLayerData& layer) {
  const TRasterSize size = layer.BlockSize();
  TMTC cells(size.Width, size.Height);
  for (int32_t y = 0; y < size.Height; ++y)
    for (int32_t x = 0; x < size.Width; ++x) *PixelAddress32(cells, x, y) = Cell(x, y);
  ASSERT_TRUE(layer.Pixels->CopyFromTMTCRect(cells, {0, 0}, {0, 0, size.Width, size.Height}, 255));
}

// A wave through the middle column of tiles.
std::vector<TStrokePoint> Wave() {
  std::vector<TStrokePoint> points;
  for (int32_t i = 0; i < 40; ++i) {
    const float t = static_cast<float>(i);
    points.push_back({1100.0f + 7.0f * t, 100.0f + 18.0f * std::sin(t * 0.3f),
                      0.3f + 0.7f * std::fabs(std::sin(t * 0.2f))});
  }
  return points;
}
// Where the commands below reach, with a brush's width around it.
constexpr TRectXYWH kReach{1070, 60, 340, 90};

// Two copies of a document of cells: A as the window keeps it (its work
// image given back before every command), B with its work image made whole
// before every command, as work images were before they were tiled.
class WorkTiles : public PaperTest {
 protected:
  void SetUp() override {
    stroke = std::make_unique<TStroke>(2);
    stroke->SetColor(0xC02010);
    stroke->SetWidth(7);
    stroke->SetEffect(60);
    stroke->SetEnv(40);
    stroke->SetSpeed(2);
    window.stroke = stroke.get();
    renderer = std::make_unique<CPenRender>(stroke.get());
    TFalloffParams falloff;
    falloff.Hardness = 400;
    renderer->SetFalloffParams(falloff);
    TNibGeometry nib;
    InitNibGeometry(nib, 7);
    renderer->SetNibParams(nib);
    host.toolWindow.renderer = renderer.get();
    NewDocument(kWidth, kHeight);
    FillCells(*paper->LayerAt(0));
    ASSERT_TRUE(paper->CreateStrokeManager());

    paperB = NewPaper(&windowB, {});
    ASSERT_TRUE(paperB);
    windowB.paper = paperB.get();
    windowB.stroke = stroke.get();
    flowB = std::make_unique<TFlowImage>(paperB.get());
    windowB.flow = flowB.get();
    ASSERT_TRUE(paperB->NewCanvas("/pictures/b.kpi", flowB.get(), kWidth, kHeight, 350, false, false));
    FillCells(*paperB->LayerAt(0));
    ASSERT_TRUE(paperB->CreateStrokeManager());
  }

  // The stroke through the paper's procedure; direct: the older streams'
  // segment renderer.
  bool Draw(TPaper& p, TFlowImage& f, bool direct = false) {
    const std::vector<TStrokePoint> points = Wave();
    const TCommandContext context = TCommandContext::Interactive(f);
    TStrokeInHand& strokes = TPaperState::Of(p).StrokeInHand();
    if (direct)
      strokes.BeginStrokeDirect(context, *stroke, points[0].x, points[0].y, points[0].p);
    else
      strokes.BeginStroke(context, *stroke, points[0].x, points[0].y, points[0].p);
    for (size_t i = 1; i < points.size(); ++i)
      strokes.AddStrokePoint(context, *stroke, points[i].x, points[i].y, points[i].p);
    TRectXYWH rect;
    return strokes.EndStroke(context, *stroke, rect);
  }

  std::unique_ptr<TStroke> stroke;
  std::unique_ptr<CPenRender> renderer;
  FakeDrawWindow windowB;
  TPaperHandle paperB;
  std::unique_ptr<TFlowImage> flowB;
};

TEST_F(WorkTiles, ACommandMakesOnlyItsTilesAndPaintsAsAWholeWorkImage) {
  using TCommand = std::function<bool(TPaper&, TFlowImage&)>;
  const auto strokeWith = [&](uint8_t proc, uint8_t penKind, uint8_t mode, uint8_t channel) -> TCommand {
    return [=, this](TPaper& p, TFlowImage& f) {
      stroke->SetPenKind(penKind);
      TPenMethodKind kind;
      kind.Mode = mode;
      kind.Channel = channel;
      kind.Effect1 = 60;
      renderer->SetModesAndValues(kind, 7);
      if (proc == 0) {
        SetPaperStrokeProcDirect(p);
        const bool ok = Draw(p, f, true);
        SetPaperStrokeProcDab(p);
        return ok;
      }
      return p.SelectStrokeProc(proc) && Draw(p, f);
    };
  };
  struct Row {
    const char* name;
    TCommand command;
  };
  const Row rows[] = {
      {"classic pen (coverage)", strokeWith(1, kPenPen, 0, 0)},
      {"classic watercolour", strokeWith(1, kPenWatercolor, 0, 0)},
      {"classic blur", strokeWith(1, kPenBlur, 0, 0)},
      {"classic eraser", strokeWith(1, kPenEraser, 0, 0)},
      {"classic airbrush", strokeWith(1, kPenAirbrush, 0, 0)},
      {"classic rub pen", strokeWith(1, kPenRubPen, 0, 0)},
      {"older segments, watercolour", strokeWith(0, kPenWatercolor, 0, 0)},
      {"older segments, second blur (coverage)", strokeWith(0, kPenBlur2, 0, 0)},
      {"managed airbrush", strokeWith(2, kPenPen, CPenRender::kModeAirbrush, 0)},
      {"managed pencil (coverage)", strokeWith(2, kPenPen, CPenRender::kModeAirbrush, 1)},
      {"managed watercolour", strokeWith(2, kPenPen, CPenRender::kModeWatercolor, 0)},
      {"managed blur", strokeWith(2, kPenPen, CPenRender::kModeBlur, 0)},
      {"managed eraser", strokeWith(2, kPenPen, CPenRender::kModeEraser, 0)},
      {"managed stretch", strokeWith(2, kPenPen, CPenRender::kModeStretch, 0)},
      {"managed finger", strokeWith(2, kPenPen, CPenRender::kModeFinger, 0)},
      {"managed burn", strokeWith(2, kPenPen, CPenRender::kModeBurn, 0)},
      {"rectangle fill",
       [](TPaper& p, TFlowImage& f) {
         return CFillRectCommand(0, {1150, 80}, {1300, 120}, true).Run(p, TCommandContext::Interactive(f));
       }},
      {"ellipse fill",
       [](TPaper& p, TFlowImage& f) {
         return CFillEllipseCommand(0, 1, {1150, 80}, {1300, 140}).Run(p, TCommandContext::Interactive(f));
       }},
      {"bucket fill of a cell",
       [](TPaper& p, TFlowImage& f) {
         return CBucketFillCommand(0, {1204, 100}, true, false).Run(p, TCommandContext::Interactive(f));
       }},
      {"bucket fill of a cell, hard-edged",
       [](TPaper& p, TFlowImage& f) {
         return CBucketFillCommand(0, {1212, 108}, false, false).Run(p, TCommandContext::Interactive(f));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(LayerHash(*paper), LayerHash(*paperB)) << "the copies start equal";
    paper->ReleaseWorkImage();
    ASSERT_EQ(paperB->LoadFlowImage(*flowB, 0, false) == TFlowLoad::kFailed, false);
    flowB->Image.Touch({0, 0, kWidth, kHeight});
    const uint64_t before = LayerHash(*paper);
    ASSERT_TRUE(row.command(*paper, *flow));
    ASSERT_TRUE(row.command(*paperB, *flowB));
    EXPECT_NE(LayerHash(*paper), before) << "the command painted";
    EXPECT_EQ(LayerHash(*paper), LayerHash(*paperB));
    EXPECT_EQ(kp::test::ImageHash(paper->CanvasImage()), kp::test::ImageHash(paperB->CanvasImage()));
    // The tiles made are few, and those still held lie where the command
    // reached (some commands read the layer back in full at their end).
    EXPECT_GT(flow->Image.TilesMade(), 0);
    EXPECT_LE(flow->Image.TilesMade(), 8);
    flow->Image.ForEachHeldPiece({0, 0, kWidth, kHeight}, [&](const TRectXYWH& piece) {
      TRectXYWH reach = kReach;
      EXPECT_TRUE(IntersectXYWHRects(reach, piece))
          << "a tile made far away: " << piece.x << "," << piece.y << " " << piece.w << "x" << piece.h;
    });
    // The coverage channel took memory only near what the command reached
    // (its rows are less than a page: a page holds parts of two rows).
    EXPECT_LT(flow->Channel.HeldBytes(), int64_t{kWidth} * kHeight / 2);
    // Idle, the document gives the work image back.
    EXPECT_TRUE(paper->ReleaseWorkImage());
    EXPECT_EQ(flow->HeldBytes(), 0);
  }
}

TEST_F(WorkTiles, ReadsWhereNothingWasMadeSeeWhatTheWorkImageHolds) {
  const uint32_t white = 0x00FFFFFF;
  const int32_t small = paper->InsertLayer(1, 40, 30, 3, 255, true);
  ASSERT_GE(small, 0);
  paper->LayerAt(small)->Pixels->Fill(0xFF0000FF);
  struct Row {
    const char* name;
    std::function<void()> step;
    TPoint at;
    uint32_t pixel;
  };
  const Row rows[] = {
      {"a layer, far from anything made", [&] { paper->LoadFlowImage(*flow, 0, true); }, {2100, 190},
       Cell(2100, 190)},
      {"the same layer, in another tile", [] {}, {1030, 40}, Cell(1030, 40)},
      {"a smaller block, inside it", [&] { paper->LoadFlowImage(*flow, small, false); }, {39, 29}, 0xFF0000FFu},
      {"a smaller block, beyond it", [] {}, {1500, 100}, white},
      {"made again after a release", [&] {
         paper->LoadFlowImage(*flow, 0, false);
         paper->ReleaseWorkImage();
         ASSERT_TRUE(flow->Restore());
       }, {2200, 120}, Cell(2200, 120)},
      {"grown, holding nothing", [&] { flow->GrowTo({kWidth + 10, kHeight}); }, {100, 100}, white},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.step();
    const int32_t made = flow->Image.HeldTiles();
    ASSERT_FALSE(flow->Image.Holds({row.at.x, row.at.y, 1, 1})) << "a tile not made yet";
    EXPECT_EQ(flow->PixelAt(row.at.x, row.at.y), row.pixel);
    EXPECT_EQ(flow->Image.HeldTiles(), made + 1) << "the read made its tile alone";
  }
  // The composite of the visible layers, for the fills that sample it (the
  // opaque cells where the small layer is not).
  TRectLTRB bounds;
  ASSERT_TRUE(paper->CompositeVisibleToFlowImage(*flow, bounds));
  EXPECT_EQ(flow->PixelAt(2000 - bounds.l, 150 - bounds.t), Cell(2000, 150));
}

}  // namespace
}  // namespace kp::testing
