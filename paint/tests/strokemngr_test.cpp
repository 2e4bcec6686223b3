#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "paint/penrender.h"
#include "paint/strokemngr.h"
#include "paint_fixture.h"

using namespace kp;
using namespace kp::test;

namespace {

// A renderer that only writes down where the stroke manager puts its dabs.
class LoggingRender : public CPenRender {
 public:
  struct Dab {
    float x, y, opacity, size;
    bool channel, pressureOpacity, yMajor;
  };
  using CPenRender::CPenRender;
  bool DrawDab(TMTC&, const TStrokePoint& p, uint32_t, float size) override {
    dabs.push_back({p.x, p.y, p.p, size, false, Stroke()->PressureOpacity(), YMajor()});
    return true;
  }
  bool DrawChannelDab(TChannel&, const TStrokePoint& p, uint8_t value, float size) override {
    EXPECT_EQ(value, 255);
    dabs.push_back({p.x, p.y, p.p, size, true, Stroke()->PressureOpacity(), YMajor()});
    return true;
  }
  std::vector<float> Xs() const {
    std::vector<float> xs;
    for (const Dab& d : dabs) xs.push_back(d.x);
    return xs;
  }
  std::vector<Dab> dabs;
};

// A stroke manager over a logging renderer, a fake document and a small
// work image; smoothing off so that each segment runs between the points as
// given.
struct StepRig {
  FakePaintDocument doc;
  ScopedDrawWindow window{&doc};
  TStroke stroke{2};
  LoggingRender render{&stroke};
  CStrokeMngr manager{&stroke, &render};
  TMTC image{8, 8};
  TChannel channel{8, 8};

  explicit StepRig(int32_t spacing = 1000, uint8_t smoothing = 0) {
    manager.SetSmoothing(smoothing);
    TStrokeParams params;
    params.Spacing = spacing;
    manager.SetParams(params);
    doc.manager = &manager;
  }
  TStrokeTarget Target() { return {&image, &channel, 0, 0}; }
  void Begin(float x, float y, float p = 1) {
    ASSERT_TRUE(manager.Begin(0, Target(), &doc, &stroke));
    ASSERT_TRUE(manager.BeginPoint({x, y, p}));
  }
  int32_t To(float x, float y, float p = 1) {
    manager.AddPoint({x, y, p});
    return manager.Step();
  }
};

}  // namespace

// ---- the interpolator ------------------------------------------------------------------

TEST(Interpolate, PlainAndSmoothedSegments) {
  CInterpolate plain;
  plain.SetMode(0);
  TStrokePoint p;
  EXPECT_FALSE(plain.Push({1, 1, 1})) << "not ready before a reset";
  ASSERT_TRUE(plain.Reset());
  plain.Push({0, 0, 0.8f});
  ASSERT_TRUE(plain.GetPoint(p, 2));
  EXPECT_EQ(p, (TStrokePoint{0, 0, 0})) << "the first point fills every entry, pressure 0";
  plain.Push({10, 0, 1});
  plain.SegmentStart(p);
  EXPECT_EQ(p, (TStrokePoint{0, 0, 0}));
  plain.SegmentEnd(p);
  EXPECT_EQ(p, (TStrokePoint{10, 0, 1}));

  CInterpolate smooth;  // mode 1 at creation
  ASSERT_TRUE(smooth.Reset());
  smooth.Push({0, 0, 1});
  smooth.Push({10, 0, 1});
  smooth.SegmentStart(p);
  EXPECT_EQ(p, (TStrokePoint{0, 0, 0}));
  smooth.SegmentEnd(p);
  EXPECT_EQ(p, (TStrokePoint{5, 0, 0.5f})) << "to the midpoint of the first two";
  smooth.Push({20, 10, 1});
  smooth.SegmentStart(p);
  EXPECT_EQ(p, (TStrokePoint{5, 0, 0.5f}));
  smooth.SegmentEnd(p);
  EXPECT_EQ(p, (TStrokePoint{12.5f, 5, 0.75f})) << "the mean of the third point and that midpoint";
  EXPECT_EQ(smooth.Count(), 3);
  smooth.Newest(p);
  EXPECT_EQ(p, (TStrokePoint{20, 10, 1}));

  EXPECT_TRUE(smooth.SetMode(5));
  EXPECT_FALSE(smooth.Reset()) << "no table for mode 5";
  EXPECT_FALSE(smooth.SegmentEnd(p));
}

// ---- stepping ------------------------------------------------------------------------------

TEST(StrokeStepping, DabsKeepTheirSpacingAcrossSegments) {
  StepRig rig(300);  // 0.3 × nib size 10: a dab every third step
  rig.Begin(0, 0);
  EXPECT_TRUE(rig.render.dabs.empty()) << "no dab for the first point";
  EXPECT_EQ(rig.To(10, 0), 4);
  EXPECT_EQ(rig.render.Xs(), (std::vector<float>{0.25f, 3.25f, 6.25f, 9.25f}));
  EXPECT_EQ(rig.render.dabs[0].y, 0.25f);
  EXPECT_FALSE(rig.render.dabs[0].yMajor);
  rig.render.dabs.clear();
  EXPECT_EQ(rig.To(20, 0), 3);
  EXPECT_EQ(rig.render.Xs(), (std::vector<float>{12.25f, 15.25f, 18.25f})) << "the count runs on";
  EXPECT_EQ(rig.manager.StepCounter(), 20);
  EXPECT_EQ(rig.manager.DabCounter(), 7);
  EXPECT_EQ(rig.manager.LastX(), 20.25f);
  EXPECT_EQ(rig.manager.LastAxis(), 1);

  // Dirty rects: boxes of the dab extent + 2 around the rounded centres.
  TRectXYWH r;
  rig.manager.SegmentRect(r);
  EXPECT_EQ(r, (TRectXYWH{0, -12, 30, 24}));
  rig.manager.StrokeRect(r);
  EXPECT_EQ(r, (TRectXYWH{-12, -12, 42, 24}));
}

TEST(StrokeStepping, SpacingIsAFloatProduct) {
  // 0.1 × 10 in 32-bit floats is exactly 1: a dab at every step (a double
  // product, 1.0000000149, would give every second step).
  StepRig rig(100);
  rig.Begin(0, 0);
  EXPECT_EQ(rig.To(10, 0), 10);
  // Spacing 0 (a brush file or a packet) still steps: k is at least 1.
  StepRig zero(0);
  zero.Begin(0, 0);
  EXPECT_EQ(zero.To(5, 0), 5);
}

TEST(StrokeStepping, GammaShortSegmentsAndSubSteps) {
  {
    // Gamma 2: a point pushed with pressure 0.5 enters with 0.25.
    StepRig rig(100);
    TStrokeParams params = rig.manager.Params();
    params.Gamma = 200;
    params.PressureOpacity = 1;
    rig.manager.SetParams(params);
    rig.Begin(0, 0);
    rig.To(10, 0, 0.5f);
    EXPECT_EQ(rig.render.dabs[0].opacity, 0.0f) << "the first segment starts from pressure 0";
    rig.render.dabs.clear();
    rig.To(20, 0, 0.5f);
    EXPECT_FLOAT_EQ(rig.render.dabs[0].opacity, 0.25f);
  }
  {
    // A segment shorter than a pixel takes one step of the whole difference.
    StepRig rig(100);
    rig.Begin(0, 0);
    EXPECT_EQ(rig.To(0.4f, 0.1f), 1);
    EXPECT_EQ(rig.render.dabs[0].x, 0.25f);
    EXPECT_FLOAT_EQ(rig.manager.LastX(), 0.65f);
    EXPECT_FLOAT_EQ(rig.manager.LastY(), 0.35f);
  }
  {
    // Both sizes 0.5 below the sub-step threshold: a segment of length 4
    // takes 12 steps of 1/3; the distance grows by 12 × d × p.
    StepRig rig(100);
    TNibGeometry g;
    InitNibGeometry(g, 0.5f);
    rig.render.SetNibParams(g);
    TStrokeParams params = rig.manager.Params();
    params.SubStepThreshold = 1;
    rig.manager.SetParams(params);
    rig.Begin(-4, 0);
    rig.To(0, 0, 1);
    rig.render.dabs.clear();
    rig.stroke.SetDistance(0);
    EXPECT_EQ(rig.To(4, 0, 1), 12);
    for (size_t i = 0; i < rig.render.dabs.size(); ++i)
      EXPECT_NEAR(rig.render.dabs[i].x, 0.25f + i / 3.0f, 1e-5) << i;
    EXPECT_FLOAT_EQ(rig.stroke.Distance, 12 * 4.0f * 1.0f);
    // Sizes above 0.7 but below the threshold: halves.
    InitNibGeometry(g, 0.8f);
    rig.render.SetNibParams(g);
    rig.render.dabs.clear();
    EXPECT_EQ(rig.To(8, 0, 1), 8);
  }
}

TEST(StrokeStepping, SizesFollowPressureAndThresholds) {
  StepRig rig(1000);  // spacing 1 × 10: every tenth step
  TNibGeometry g;
  InitNibGeometry(g, 10);
  SetNibGeometryMinSize(g, 0.2f);
  rig.render.SetNibParams(g);
  TStrokeParams params = rig.manager.Params();
  params.PressureSize = 1;
  rig.manager.SetParams(params);
  rig.Begin(0, 0);
  rig.To(20, 0, 1);
  ASSERT_EQ(rig.render.dabs.size(), 2u);
  EXPECT_EQ(rig.render.dabs[0].size, 2.0f) << "m + r × 0 at the start";
  EXPECT_FLOAT_EQ(rig.render.dabs[1].size, 2.0f + 8.0f * 0.5f);
  // Below the dense threshold at either end: every step.
  params.DenseThreshold = 3;
  rig.manager.SetParams(params);
  rig.render.dabs.clear();
  rig.To(40, 0, 1);
  EXPECT_EQ(rig.render.dabs.size(), 2u) << "both ends at size 10: the spacing holds";
  rig.To(40, 20, 0);
  EXPECT_EQ(rig.render.dabs.size(), 22u) << "the end at pressure 0 (size 2) makes every step a dab";
  EXPECT_TRUE(rig.render.dabs.back().yMajor);
}

TEST(StrokeStepping, CanvasAndBlockCoordinatesAndTheChannel) {
  StepRig rig(1000);
  rig.doc.origin = {5, 7};
  rig.render.SetModes(0, CPenRender::kKeep, -1, 1);  // the pencil: into the channel
  rig.Begin(0, 0);
  rig.To(10, 0);
  ASSERT_EQ(rig.render.dabs.size(), 1u);
  EXPECT_TRUE(rig.render.dabs[0].channel);
  EXPECT_EQ(rig.render.dabs[0].x, 5.25f) << "dabs in layer-block coordinates";
  EXPECT_EQ(rig.render.dabs[0].y, 7.25f);
  TRectXYWH r;
  rig.manager.StrokeRect(r);
  EXPECT_EQ(r, (TRectXYWH{-12, -12, 24, 24})) << "dirty rects in canvas coordinates";

  rig.channel.Fill(9);
  TRectXYWH clear{0, 0, 4, 4};
  rig.manager.ClearChannel(&clear, false);
  EXPECT_EQ(rig.channel.GetPixel(0, 0), 0);
  EXPECT_EQ(rig.channel.GetPixel(4, 4), 9);
  rig.render.SetModes(0, CPenRender::kKeep, -1, 0);
  rig.manager.ClearChannel(nullptr, false);
  EXPECT_EQ(rig.channel.GetPixel(4, 4), 9) << "the airbrush leaves the channel alone";
  rig.manager.ClearChannel(nullptr, true);
  EXPECT_EQ(rig.channel.GetPixel(4, 4), 0);
}

TEST(StrokeStepping, WatercolourPressureOpacityFollowsTheBrushExceptInOldRecords) {
  struct Case {
    bool playing;
    int32_t version;
    bool duringDab;
  } cases[] = {{false, 42, true}, {true, 34, true}, {true, 33, false}};
  for (const Case& c : cases) {
    StepRig rig(1000);
    rig.render.SetModes(CPenRender::kModeWatercolor, CPenRender::kKeep, -1, -1);
    TStrokeParams params = rig.manager.Params();
    params.PressureOpacity = 1;
    rig.manager.SetParams(params);
    rig.doc.playing = c.playing;
    rig.doc.version = c.version;
    rig.stroke.SetPressureOpacity(false);
    rig.stroke.SetChanged(false);
    rig.Begin(0, 0);
    rig.To(5, 0);
    ASSERT_EQ(rig.render.dabs.size(), 1u);
    EXPECT_EQ(rig.render.dabs[0].pressureOpacity, c.duringDab) << c.playing << " " << c.version;
    EXPECT_FALSE(rig.stroke.PressureOpacity()) << "put back after the dab";
    EXPECT_FALSE(rig.stroke.Changed()) << "the swap is not a settings change";
  }
}

TEST(StrokeStepping, ResetChoosesTheLayer) {
  StepRig rig;
  rig.doc.layerCount = 3;
  rig.doc.currentLayer = 2;
  rig.manager.SetTarget(rig.Target(), &rig.doc);
  rig.manager.Reset(-1);
  EXPECT_EQ(rig.manager.LayerIndex(), 2);
  rig.manager.Reset(1);
  EXPECT_EQ(rig.manager.LayerIndex(), 1);
  rig.manager.Reset(3);
  EXPECT_EQ(rig.manager.LayerIndex(), 1) << "beyond the last layer: kept";
}

TEST(StrokeStepping, ParameterAccessors) {
  StepRig rig;
  CStrokeMngr& m = rig.manager;
  m.InitParams();
  EXPECT_EQ(m.Params(), TStrokeParams{});
  EXPECT_TRUE(m.SetParamOpacity(0.5f));
  EXPECT_FALSE(m.SetParamOpacity(0.5f));
  EXPECT_EQ(m.ParamOpacityRaw(), 500);
  m.SetParamGamma(1.5f);
  EXPECT_EQ(m.ParamGamma(), 1.5f);
  EXPECT_TRUE(m.SetParamSpacing(0.126f));
  EXPECT_EQ(m.Params().Spacing, 130) << "percent rounded half up, times 10";
  EXPECT_FALSE(m.SetParamSpacingPercent(13));
  // The settings come from the stroke at the first point.
  rig.stroke.SetOpacity(0.25f);
  rig.stroke.SetColor(0x112233);
  rig.Begin(0, 0);
  EXPECT_EQ(m.ParamOpacityRaw(), 250);
  EXPECT_EQ(rig.render.PaintColor(), 0x112233u);
  EXPECT_EQ(rig.stroke.Distance, 0.0f);
}

// ---- values from replayed records --------------------------------------------------------

TEST(StrokeStepping, OutsideValuesDrawNothingOrAreHeldInRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (const TStrokePoint& bad : {TStrokePoint{nan, 0, 1}, TStrokePoint{0, inf, 1}, TStrokePoint{1, 1, nan},
                                  TStrokePoint{1e6f, 0, 1}, TStrokePoint{70000, 0, 1}}) {
    StepRig rig(100);
    rig.Begin(0, 0);
    EXPECT_EQ(rig.To(bad.x, bad.y, bad.p), 0) << bad.x << " " << bad.y << " " << bad.p;
    EXPECT_TRUE(rig.render.dabs.empty());
  }
  // Just within the limit still steps (a long but finite segment).
  StepRig edge(100000);
  edge.Begin(0, 0);
  edge.To(65536, 0);
  EXPECT_EQ(edge.manager.StepCounter(), 65536);

  // An opacity above 1000 is held to a factor of 1.
  StepRig rig(100);
  TStrokeParams params = rig.manager.Params();
  params.Opacity = 5000;
  rig.manager.SetParams(params);
  rig.stroke.SetOpacity(1);
  rig.Begin(0, 0);
  rig.manager.SetParams(params);  // after the stroke's own opacity was taken
  rig.To(3, 0);
  for (const auto& d : rig.render.dabs) EXPECT_EQ(d.opacity, 1.0f);
}

TEST(StrokeStepping, RealDabsOfOutsideValuesAreRefusedCleanly) {
  FakePaintDocument doc;
  ScopedDrawWindow window(&doc);
  TStroke stroke(2);
  CPenRender render(&stroke);
  CStrokeMngr manager(&stroke, &render);
  manager.SetSmoothing(0);
  TMTC image(16, 16);
  image.Fill(0);
  TChannel channel(16, 16);
  TStrokeParams params;
  params.Spacing = 100;
  params.Gamma = -300;  // pressure 0 to a negative power: infinite sizes
  params.PressureSize = 1;
  manager.SetParams(params);
  ASSERT_TRUE(manager.Begin(0, {&image, &channel, 0, 0}, &doc, &stroke));
  ASSERT_TRUE(manager.BeginPoint({40000, 3, 1}));
  manager.AddPoint({40010, 3, 1});
  EXPECT_EQ(manager.Step(), 0) << "centres beyond what 16.16 holds";
  manager.AddPoint({-40000, 8, 1});
  EXPECT_EQ(manager.Step(), 0) << "the segment is far too long";
  EXPECT_EQ(manager.StepCounter(), 10);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(image.GetPixel(x, y), 0u);
  // Pressure 0 to the power −3 is infinite: the first size, 10 + 0 × ∞, is
  // no size at all and draws nothing; the pressure is then held to 0..1
  // (NaN to 0) and the other seven dabs draw at size 10.
  ASSERT_TRUE(manager.BeginPoint({2, 8, 0}));
  manager.AddPoint({10, 8, 0});
  EXPECT_EQ(manager.Step(), 7);
  EXPECT_EQ(manager.StepCounter(), 18);
}

// ---- the stroke session ------------------------------------------------------------------

namespace {

// A document that counts what a stroke asks of it.
class AskedDocument : public FakePaintDocument {
 public:
  mutable int32_t asked = 0;
  bool Playing() const override { return ++asked, FakePaintDocument::Playing(); }
  int32_t PlaybackVersion() const override { return ++asked, FakePaintDocument::PlaybackVersion(); }
  TPoint LayerOrigin(int32_t index) const override { return ++asked, FakePaintDocument::LayerOrigin(index); }
  TBlendRow LayerBlendRow(int32_t index) const override {
    return ++asked, FakePaintDocument::LayerBlendRow(index);
  }
  const CBlockVMTC* LayerPixels(int32_t index) const override {
    return ++asked, FakePaintDocument::LayerPixels(index);
  }
  CPenShapeObj* CurrentPenShape() override { return ++asked, FakePaintDocument::CurrentPenShape(); }
  TDrawingContext& DrawingContext() override { return ++asked, FakePaintDocument::DrawingContext(); }
};

}  // namespace

// The stroke takes what it needs of its document once, when it begins: its
// points and dabs, through the document's own procedure, ask the document
// for nothing (not its drawing context, the playing flag, the record
// version or the layer), whatever the brush's mode.
TEST(StrokeSession, NoDabAsksTheDocument) {
  const uint8_t modes[] = {0, CPenRender::kModeWatercolor, CPenRender::kModeBlur, CPenRender::kModeEraser};
  for (const uint8_t mode : modes) {
    AskedDocument doc;
    doc.pixels = std::make_unique<CBlockVMTC>(48, 48);
    ScopedDrawWindow window(&doc);
    TStroke stroke(2);
    CPenRender render(&stroke);
    CStrokeMngr manager(&stroke, &render);
    doc.manager = &manager;
    manager.SetSmoothing(0);
    ASSERT_TRUE(render.SetModes(mode, CPenRender::kKeep, -1, -1) || mode == 0);
    TMTC image(48, 48);
    image.Fill(0xFF808080u);
    TChannel channel(48, 48);
    const TStrokeTarget target{&image, &channel, 0, 0};
    ASSERT_TRUE(manager.Begin(0, target, &doc, &stroke));
    ASSERT_TRUE(manager.BeginPoint({4, 4, 1}));
    EXPECT_GT(doc.asked, 0) << "the begin takes the session";
    doc.asked = 0;
    const int32_t before = manager.DabCounter();
    for (int32_t i = 1; i <= 5; ++i) {
      manager.AddPoint({4.0f + 7.0f * i, 4.0f + 6.0f * i, 1});
      StrokeProcManaged(doc, target, stroke);
    }
    EXPECT_GT(manager.DabCounter() - before, 20) << int{mode};
    EXPECT_EQ(doc.asked, 0) << "mode " << int{mode};
    manager.Finish();
  }
}
