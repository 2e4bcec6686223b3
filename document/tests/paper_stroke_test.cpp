// The stroke pipeline on a real document: the managed stroke procedure
// paints through the paper's stroke manager into the work image, which is
// written back into the layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "testing/document/paper_fixture.h"
#include "paint/drawing_context.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "events/event_mngr.h"
#include "paint/toneset.h"
#include "raster/blockvmtc.h"
#include "testing/raster/image_hash.h"

namespace kp::testing {
namespace {

uint64_t StrokeHash(const CDibCore& image) { return kp::test::ImageHash(image); }
std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
  return text;
}

// The points of the stroke: a wave across the canvas with rising pressure.
struct TPointRow {
  float x, y, p;
};
constexpr TPointRow kPoints[] = {{10, 30, 0.2f}, {16, 26, 0.4f}, {23, 25, 0.6f}, {31, 28, 0.8f},
                                 {38, 34, 1.0f}, {45, 37, 1.0f}, {52, 35, 0.9f}, {56, 30, 0.7f}};

struct TModeRow {
  const char* name;
  uint8_t mode, subMode, channel;
  uint16_t effect1, effect2, effect3;
  uint64_t golden;  // of the layer, or of the channel for the pencil
};

// One document with a 64 × 64 canvas whose layer holds opaque 8-pixel
// cells, a stroke, a renderer and the paper's stroke manager.
class StrokeDocument : public PaperTest {
 protected:
  void SetUp() override {
    NewDocument(64, 64);
    layer = paper->LayerAt(0);
    ASSERT_NE(layer, nullptr);
    TMTC cells(64, 64);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x)
        *PixelAddress32(cells, x, y) = ((x / 8 + y / 8) & 1) ? 0xFF3060C0 : 0xFFE0D040;
    ASSERT_TRUE(layer->Pixels->CopyFromTMTCRect(cells, {0, 0}, {0, 0, 64, 64}, 255));
    // The work image takes the cells too.
    ASSERT_EQ(paper->LoadFlowImage(*flow, 0, true), TFlowLoad::kLoaded);
    stroke = std::make_unique<TStroke>(2);
    stroke->SetColor(0xC02010);
    stroke->SetLayerIndex(0);
    renderer = std::make_unique<CPenRender>(stroke.get());
    TFalloffParams falloff;
    falloff.Hardness = 400;
    renderer->SetFalloffParams(falloff);
    TNibGeometry nib;
    InitNibGeometry(nib, 6);
    SetNibGeometryMinSize(nib, 0.3f);
    renderer->SetNibParams(nib);
    auto manager = std::make_unique<CStrokeMngr>(stroke.get(), renderer.get());
    TStrokeParams params;
    params.PressureSize = 1;
    params.Spacing = 150;
    params.SubStepThreshold = 2;
    manager->SetParams(params);
    paper->SetStrokeManager(std::move(manager));
    paper->DrawingContext().SetDocument(paper.get());
  }

  // The stroke as the document runs it: begin, the managed procedure after
  // every point, the work image written back over the stroke rect.
  void Paint() {
    CStrokeMngr& manager = *paper->StrokeManager();
    ASSERT_NE(paper->LoadFlowImage(*flow, 0, false), TFlowLoad::kFailed);
    ASSERT_TRUE(manager.Begin(0, flow->StrokeTarget(), paper.get(), stroke.get()));
    ASSERT_TRUE(manager.BeginPoint({kPoints[0].x, kPoints[0].y, kPoints[0].p}));
    paper->DrawingContext().SelectPlotProcs(*stroke, paper.get());
    for (const TPointRow& p : kPoints) {
      manager.AddPoint({p.x, p.y, p.p});
      StrokeProcManaged(*paper, flow->StrokeTarget(), *stroke);
    }
    TRectXYWH rect;
    manager.StrokeRect(rect);
    TRectLTRB block;
    XYWHToLTRB(rect, block);
    paper->CanvasToBlockRect(0, block);
    if (!renderer->DrawsIntoChannel()) {
      ASSERT_TRUE(paper->WriteFlowImageRect(*flow, 0, block));
    }
    manager.Finish();
  }
  uint64_t LayerHash() {
    TMTC image(64, 64);
    layer->DrawTo(image);
    return StrokeHash(image);
  }

  CLayerData* layer = nullptr;
  std::unique_ptr<TStroke> stroke;
  std::unique_ptr<CPenRender> renderer;
};

TEST_F(StrokeDocument, EachModePaintsItsGoldenAndRepeatsBitForBit) {
  const TModeRow rows[] = {
      {"pencil", 0, 0, 1, 0, 0, 0, 0x3f1bea5760c61f43ull},       {"airbrush", 0, 0, 0, 0, 0, 0, 0xc1414d6f0774bdcfull},
      {"watercolour", 1, 0, 0, 60, 30, 20, 0xe5d37ea4aa42749cull}, {"blur", 2, 0, 0, 80, 0, 0, 0x1d097010afec4a85ull},
      {"eraser", 3, 0, 0, 0, 0, 0, 0x2b56e08a6d27ccaaull},       {"stretch", 4, 0, 0, 0, 0, 0, 0x9f807fea2107d3a6ull},
      {"finger", 5, 0, 0, 0, 0, 0, 0x53dcd4e4827b6011ull},       {"burn", 6, 0, 0, 70, 0, 0, 0x8a0b61e258cc0f20ull},
  };
  bool fresh = true;
  for (const TModeRow& row : rows) {
    uint64_t first = 0;
    for (int32_t run = 0; run < 2; ++run) {
      if (!fresh) {
        // A fresh paper, stroke and renderer: nothing of the last run stays.
        TearDown();
        flow.reset();
        paper.reset();
        SetUp();
      }
      fresh = false;
      TPenMethodKind kind;
      kind.Mode = row.mode;
      kind.SubMode = row.subMode;
      kind.Channel = row.channel;
      kind.Effect1 = row.effect1;
      kind.Effect2 = row.effect2;
      kind.Effect3 = row.effect3;
      renderer->SetModesAndValues(kind, 7);
      Paint();
      const uint64_t h = row.channel ? StrokeHash(flow->Channel) : LayerHash();
      if (row.channel) {
        EXPECT_EQ(flow->Channel.GetPixel(38, 34), 255) << "the pencil's coverage is in the channel";
      }
      if (run == 0) {
        first = h;
        EXPECT_EQ(Hex(h), Hex(row.golden)) << row.name;
      } else {
        EXPECT_EQ(Hex(h), Hex(first)) << row.name << ": a repeat into a fresh paper";
      }
    }
  }
}

TEST_F(StrokeDocument, TheDocumentsMaskLimitsTheStroke) {
  // Mask channel pixel x + 4 holds canvas x: the selection is canvas x < 28.
  auto mask = std::make_unique<CMaskData>(0, 64, 64);
  ASSERT_TRUE(mask->HasMask());
  mask->Channel->FillRect({0, 0, 32, 64}, 255);
  mask->OffsetX = 4;
  ASSERT_EQ(paper->MaskManager().InsertMask(0, std::move(mask)), 0);
  paper->MaskManager().Current = 0;
  TPoint offset;
  EXPECT_NE(paper->DrawingMask(offset), nullptr);
  EXPECT_EQ(offset, (TPoint{4, 0}));

  TMTC before(64, 64);
  layer->DrawTo(before);
  Paint();
  TMTC after(64, 64);
  layer->DrawTo(after);
  int32_t changed = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      if (x >= 28) {
        ASSERT_EQ(after.GetPixel(x, y), before.GetPixel(x, y)) << x << "," << y;
      }
      changed += after.GetPixel(x, y) != before.GetPixel(x, y);
    }
  EXPECT_GT(changed, 100);
}

TEST_F(StrokeDocument, ThePaperAnswersWhatPaintingReads) {
  EXPECT_TRUE(paper->PaintReady());
  EXPECT_EQ(paper->LayerBlendRow(0), layer->BlendRow());
  EXPECT_EQ(paper->LayerBlendRow(5), TBlendRow::brStandard);
  layer->ProtectAlpha = 1;
  EXPECT_TRUE(paper->LayerProtectsAlpha(0));
  EXPECT_EQ(paper->LayerPixels(0), layer->Pixels.get());
  EXPECT_EQ(paper->LayerPixels(1), nullptr);
  TPoint offset{9, 9};
  EXPECT_EQ(paper->DrawingMask(offset), nullptr) << "no mask with content";
  EXPECT_EQ(offset, (TPoint{0, 0}));

  // Tones and nib: the tool window's while nothing plays.
  CToneMngr tones;
  CPenShapeObj nib;
  host.toolWindow.tones = &tones;
  host.toolWindow.nib = &nib;
  EXPECT_EQ(&paper->DrawingTones(), &tones);
  EXPECT_EQ(paper->CurrentPenShape(), &nib);
  window.playback = kPlayingRecord;
  ASSERT_NE(paper->EventManager().ToneSet(), nullptr);
  EXPECT_EQ(&paper->DrawingTones(), paper->EventManager().ToneSet()) << "the recorder's while a record plays";
  EXPECT_EQ(paper->CurrentPenShape(), nullptr) << "the player brings its own nib";
  window.playback = kNotPlaying;

  // The paper paints through a drawing context of its own.
  EXPECT_EQ(paper->DrawingContext().Document(), paper.get());
}

}  // namespace
}  // namespace kp::testing
