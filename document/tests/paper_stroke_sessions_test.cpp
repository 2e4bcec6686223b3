// Two documents painting at the same time: strokes whose points arrive
// interleaved (a point in one, a point in the other) paint each document as
// the same stroke painted alone does. Each document paints through its own
// drawing context, so neither sees the other's mask, layer, procedures,
// tones, gradation or falloff.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/commands/mask_list.h"
#include "document/commands/protect_alpha.h"
#include "document/commands/selection.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/paper_gradation.h"
#include "document/stroke_in_hand.h"
#include "paint/gradation.h"
#include "paint/gradset.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/toneset.h"
#include "raster/blockvmtc.h"
#include "raster/ttc.h"
#include "testing/document/paper_fixture.h"
#include "testing/paint/fake_tool_window.h"
#include "testing/raster/image_hash.h"

namespace kp::testing {
namespace {


// What one document paints with.
struct TSessionSetup {
  uint8_t proc;  // 1 the dab walk, 2 the stroke manager
  uint8_t penKind;
  uint8_t falloff;   // the classic engine's falloff kind
  int32_t hardness;  // the renderer's profile hardness
  float nibSize;     // the renderer's nib
  float width;
  uint32_t colour;
  bool tone, gradation, mask, secondLayer, protect;
  float y;  // where the stroke runs
};

// One document with its own window, stroke and renderer.
class TSessionDoc {
 public:
  TSessionDoc(fakes::ScopedFakePaintHost& host, const TSessionSetup& setup)
      : host_(host), setup_(setup) {
    stroke_ = std::make_unique<TStroke>(2);
    stroke_->SetColor(setup.colour);
    stroke_->SetWidth(setup.width);
    stroke_->SetPenKind(setup.penKind);
    stroke_->SetFalloffKind(setup.falloff);
    stroke_->SetUseTone(setup.tone);
    stroke_->SetUseGradation(setup.gradation);
    stroke_->SetEffect(50);
    window_.stroke = stroke_.get();
    renderer_ = std::make_unique<CPenRender>(stroke_.get());
    TFalloffParams falloff;
    falloff.Hardness = setup.hardness;
    renderer_->SetFalloffParams(falloff);
    TNibGeometry nib;
    InitNibGeometry(nib, setup.nibSize);
    renderer_->SetNibParams(nib);
    Bind();
    paper_ = TPaper::Create(&window_);
    if (!paper_) return;
    flow_ = std::make_unique<TFlowImage>(paper_.get());
    window_.flow = flow_.get();
    if (!paper_->NewCanvas("/pictures/session.kpi", flow_.get(), 64, 64, 350, false, false)) return;
    FillLayer(0, 0xFF3060C0, 0xFFE0D040);
    int32_t layer = 0;
    if (setup.secondLayer) {
      layer = paper_->InsertCanvasLayer(1, RowIndex(TBlendRow::brStandard), 255, true);
      if (layer != 1) return;
      FillLayer(1, 0x8020A060, 0x40C0C0C0);
      if (!paper_->MakeLayerCurrent(flow_.get(), 1)) return;
    }
    stroke_->SetLayerIndex(layer);
    if (setup.protect && !CProtectAlphaCommand(layer, 1).Run(*paper_, TCommandContext::Replay(nullptr))) return;
    if (setup.mask) {
      if (!CNewMaskCommand(layer, 0).Run(*paper_, TCommandContext::Replay(flow_.get()))) return;
      if (!CSelectShapeCommand::Ellipse(layer, 1, {6, 4}, {50, 40}, kCombineReplace).Run(*paper_, TCommandContext::Replay(flow_.get())))
        return;
    }
    if (setup.gradation) paper_->DocumentGradation().SetGradationLine({2, 6}, {60, 44});
    if (paper_->LoadFlowImage(*flow_, layer, true) != TFlowLoad::kLoaded) return;
    if (!paper_->CreateStrokeManager() || !paper_->SelectStrokeProc(setup.proc)) return;
    ready_ = true;
  }

  bool Ready() const { return ready_; }
  TPaper& Paper() { return *paper_; }
  TFlowImage& Flow() { return *flow_; }

  // The tool window shows this document's brush (as it does for the
  // document a person paints in).
  void Bind() {
    host_.toolWindow.renderer = renderer_.get();
    window_.stroke = stroke_.get();
  }

  // The next call of the stroke: its begin, a point, or its end; false when
  // the document refused it.
  bool Next() {
    const std::vector<TStrokePoint> points = Points();
    TPaper& p = *paper_;
    TFlowImage& f = *flow_;
    TStroke& s = *stroke_;
    bool ok;
    if (at_ == 0) {
      Bind();
      const TStrokePoint& q = points[0];
      ok = p.StrokeInHand().BeginStroke(TCommandContext::Interactive(f), s, q.x, q.y, q.p);
    } else if (at_ < points.size()) {
      const TStrokePoint& q = points[at_];
      ok = p.StrokeInHand().AddStrokePoint(TCommandContext::Interactive(f), s, q.x, q.y, q.p);
    } else {
      TRectXYWH rect;
      ok = p.StrokeInHand().EndStroke(TCommandContext::Interactive(f), s, rect);
    }
    ++at_;
    return ok;
  }
  // Begin, every point and the end.
  size_t Calls() const { return Points().size() + 1; }
  bool Done() const { return at_ >= Calls(); }

  // Every layer's pixels and the composite.
  uint64_t Result() {
    uint64_t h = 0;
    for (int32_t i = 0; i < paper_->LayerCount(); ++i) {
      const CLayerData& layer = *paper_->LayerAt(i);
      TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
      layer.DrawTo(image);
      h = h * 31 + kp::test::ImageHash(image);
    }
    paper_->CompositeAll(false);
    return h * 31 + kp::test::ImageHash(paper_->CanvasImage());
  }

 private:
  std::vector<TStrokePoint> Points() const {
    std::vector<TStrokePoint> points;
    for (int32_t i = 0; i < 18; ++i) {
      const float t = static_cast<float>(i);
      points.push_back({6.0f + 3.0f * t, setup_.y + 8.0f * std::sin(t * 0.45f),
                        0.35f + 0.6f * std::fabs(std::sin(t * 0.3f))});
    }
    return points;
  }
  void FillLayer(int32_t index, uint32_t a, uint32_t b) {
    CLayerData& layer = *paper_->LayerAt(index);
    const TRasterSize size = layer.BlockSize();
    TMTC cells(size.Width, size.Height);
    for (int32_t y = 0; y < size.Height; ++y)
      for (int32_t x = 0; x < size.Width; ++x)
        *PixelAddress32(cells, x, y) = ((x / 8 + y / 8) & 1) ? a : b;
    layer.Pixels->CopyFromTMTCRect(cells, {0, 0}, {0, 0, size.Width, size.Height}, 255);
  }

  fakes::ScopedFakePaintHost& host_;
  TSessionSetup setup_;
  FakeDrawWindow window_;
  std::unique_ptr<TStroke> stroke_;
  std::unique_ptr<CPenRender> renderer_;
  std::unique_ptr<TPaper> paper_;
  std::unique_ptr<TFlowImage> flow_;
  size_t at_ = 0;
  bool ready_ = false;
};

class StrokeSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    gradation_ = CGradObj::CreateTwoColor(0x0000FF, 0xFF8000, "g");
    ASSERT_TRUE(gradation_);
    host.toolWindow.currentGradationSlots = &gradation_->Stops();
    TChannel dots(4, 4);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) *PixelAddress8(dots, x, y) = (x + y) % 3 ? 255 : 0;
    ASSERT_EQ(tones_.AddPattern(dots, 100, nullptr), 0);
    ASSERT_EQ(tones_.SetCurrentIndex(0), 0);
    host.toolWindow.tones = &tones_;
  }

  // The document's result with its stroke painted alone.
  uint64_t Alone(const TSessionSetup& setup) {
    TSessionDoc doc(host, setup);
    EXPECT_TRUE(doc.Ready());
    if (!doc.Ready()) return 0;
    while (!doc.Done()) EXPECT_TRUE(doc.Next());
    return doc.Result();
  }

  fakes::ScopedFakePaintHost host;
  std::unique_ptr<CGradObj> gradation_;
  CToneMngr tones_;
};

// How the calls of the two strokes follow each other: 'a' and 'b' take the
// next call of that document; the rest of both follow at the end.
struct TSchedule {
  const char* name;
  std::string order;
};

const TSchedule kSchedules[] = {
    {"point by point", "abababababababababababababababababababab"},
    {"b whole inside a", "aaa" + std::string(19, 'b')},
    {"a whole inside b", "b" + std::string(19, 'a')},
    {"in runs", "bbaaaabbbabaaabbbbbaab"},
};

TEST_F(StrokeSessions, InterleavedStrokesOfTwoDocumentsPaintAsEachAlone) {
  // a: a mask, the second layer (protected), tone, hard falloff, a small nib.
  // b: no mask, the only layer, gradation, smooth falloff, a large soft nib.
  const TSessionSetup plainA{0,    kPenAirbrush, 0,    900,  4,    6, 0xC02010,
                             true, false,        true, true, true, 24};
  const TSessionSetup plainB{0,     kPenAirbrush, 2,     150,   12,    9, 0x1040E0,
                             false, true,         false, false, false, 30};
  struct Row {
    const char* name;
    uint8_t procA, procB, penA, penB;
  };
  const Row rows[] = {
      {"managed in both", 2, 2, kPenPen, kPenPen},
      {"dab walk in both", 1, 1, kPenAirbrush, kPenAirbrush},
      {"managed beside the dab walk", 2, 1, kPenPen, kPenAirbrush},
      {"dab walk beside managed", 1, 2, kPenAirbrush, kPenPen},
      {"darken beside lighten", 1, 1, kPenDarken, kPenLighten},
      {"pen beside eraser", 1, 1, kPenPen, kPenEraser},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TSessionSetup a = plainA, b = plainB;
    a.proc = row.procA;
    b.proc = row.procB;
    a.penKind = row.penA;
    b.penKind = row.penB;
    const uint64_t aloneA = Alone(a), aloneB = Alone(b);
    for (const TSchedule& schedule : kSchedules) {
      SCOPED_TRACE(schedule.name);
      TSessionDoc docA(host, a), docB(host, b);
      ASSERT_TRUE(docA.Ready());
      ASSERT_TRUE(docB.Ready());
      for (const char c : schedule.order) {
        TSessionDoc& doc = c == 'a' ? docA : docB;
        if (!doc.Done()) {
          ASSERT_TRUE(doc.Next());
        }
      }
      while (!docA.Done()) ASSERT_TRUE(docA.Next());
      while (!docB.Done()) ASSERT_TRUE(docB.Next());
      EXPECT_EQ(docA.Result(), aloneA) << "document a";
      EXPECT_EQ(docB.Result(), aloneB) << "document b";
    }
  }
}

// An idle document gives its work image's memory back; a stroke makes it
// again and paints as on a kept one. While the stroke is open the memory
// stays: the stroke paints into it.
TEST_F(StrokeSessions, AStrokeOnAGivenBackWorkImagePaintsAsOnAKeptOne) {
  TSessionSetup setup{0,    kPenAirbrush, 0,    900,  4,    6, 0xC02010,
                      true, false,        true, true, true, 24};
  const struct {
    uint8_t proc, pen;
  } rows[] = {{1, kPenAirbrush}, {2, kPenPen}, {1, kPenEraser}, {2, kPenDarken}};
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.proc) * 100 + int(row.pen));
    setup.proc = row.proc;
    setup.penKind = row.pen;
    const uint64_t kept = Alone(setup);
    TSessionDoc doc(host, setup);
    ASSERT_TRUE(doc.Ready());
    ASSERT_TRUE(doc.Paper().ReleaseWorkImage());
    while (!doc.Done()) {
      ASSERT_TRUE(doc.Next());
      if (doc.Done()) break;
      EXPECT_FALSE(doc.Paper().ReleaseWorkImage());
      EXPECT_TRUE(doc.Flow().Image.IsValid());
    }
    EXPECT_TRUE(doc.Paper().ReleaseWorkImage());
    EXPECT_EQ(doc.Result(), kept);
  }
}

TEST_F(StrokeSessions, TheSetupsPaintDifferently) {
  // The table above only shows something when the two documents' settings
  // give different pixels: the same stroke in a with b's settings differs.
  TSessionSetup a{1, kPenAirbrush, 0, 900, 4, 6, 0xC02010, true, false, true, true, true, 24};
  TSessionSetup swapped = a;
  swapped.falloff = 2;
  EXPECT_NE(Alone(a), Alone(swapped)) << "the falloff";
  swapped = a;
  swapped.mask = false;
  EXPECT_NE(Alone(a), Alone(swapped)) << "the mask";
  swapped = a;
  swapped.tone = false;
  EXPECT_NE(Alone(a), Alone(swapped)) << "the tone";
  a.proc = 2;
  a.penKind = kPenPen;
  swapped = a;
  swapped.nibSize = 12;
  swapped.hardness = 150;
  EXPECT_NE(Alone(a), Alone(swapped)) << "the nib";
}

}  // namespace
}  // namespace kp::testing
