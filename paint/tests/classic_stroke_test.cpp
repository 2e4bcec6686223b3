#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "paint/classic_stroke.h"
#include "paint_fixture.h"
#include "raster/blockvmtc.h"
#include "raster/layerblend.h"

using namespace kp;
using namespace kp::test;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- the segment renderer ----

constexpr int32_t kW = 48, kH = 32;
constexpr uint32_t kCanvas = 0xFF808080u;

struct SegmentRig {
  TStroke stroke{0};
  TMTC image{kW, kH};
  TChannel channel{kW, kH};
  CBlockVMTC tiles{kW, kH};

  SegmentRig(uint8_t kind, float width) {
    stroke.SetPenKind(kind);
    stroke.SetWidth(width);
    image.Fill(kCanvas);
    channel.Fill(0);
    tiles.Fill(0xFF204060u);
  }
  void Render(float x2, float y2, float x1, float y1, float p2 = 1, float p1 = 1) {
    stroke.SetSegment(x2, y2, p2, x1, y1, p1);
    stroke.RenderSegment(image, channel, x2, y2, p2, x1, y1, p1, {TBlendRow::brStandard, &tiles});
  }
  bool ImageUntouched() const {
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (image.GetPixel(x, y) != kCanvas) return false;
    return true;
  }
  bool ChannelUntouched() const {
    TChannel empty(kW, kH);
    empty.Fill(0);
    return ImageHash(channel) == ImageHash(empty);
  }
};

// What the pen's dabs at these centres draw: a round dab above radius 1
// and, below radius 8, a line across the walk.
uint64_t PenDabs(const std::vector<TFloatPoint>& centres, float r, bool alongX) {
  TChannel c(kW, kH);
  c.Fill(0);
  for (const TFloatPoint& p : centres) {
    if (r > 1) c.DrawRoundDabSoft(255, true, p.x, p.y, r, 1.0f, false);
    if (r < 8) {
      if (alongX)
        c.DrawVSpanAA(static_cast<int32_t>(p.x), 255, p.y - r, p.y + r, 1.0f, true);
      else
        c.DrawSpanAA(static_cast<int32_t>(p.y), 255, p.x - r, p.x + r, 1.0f, true);
    }
  }
  return ImageHash(c);
}

// count points from (x, y), each step added to the last as the walk does.
std::vector<TFloatPoint> Line(float x, float y, float dx, float dy, int32_t count) {
  std::vector<TFloatPoint> points;
  for (int32_t i = 0; i < count; ++i, x += dx, y += dy) points.push_back({x, y});
  return points;
}

// ---- the walk ----

struct WalkDab {
  int32_t kind;
  float x, y, density, size;
  int32_t xMajor, step;
};
std::vector<WalkDab> g_dabs;

template <int32_t K>
void LogDab(const TStrokeSession&, const TStrokeTarget&, TStroke& stroke, const TDabWalkState& walk, float x,
            float y, float density, float size) {
  g_dabs.push_back({K, x, y, density, size, walk.XMajor, stroke.StepCount});
}
const TClassicDabTable kLoggingTable = {LogDab<0>, LogDab<1>, LogDab<2>, LogDab<3>, LogDab<4>,
                                        LogDab<5>, LogDab<6>, LogDab<7>, LogDab<8>};

std::vector<float> LoggedX() {
  std::vector<float> xs;
  for (const WalkDab& d : g_dabs) xs.push_back(d.x);
  return xs;
}

struct WalkRig {
  FakePaintDocument doc;
  TStroke stroke{2};
  TDabWalkState walk;
  TMTC image{8, 8};
  TChannel channel{8, 8};

  WalkRig(uint8_t kind, float width) {
    g_dabs.clear();
    stroke.SetPenKind(kind);
    stroke.SetWidth(width);
  }
  void Walk(float x2, float y2, float x1, float y1, float p2 = 1, float p1 = 1,
            const TClassicDabTable& table = kLoggingTable) {
    stroke.SetSegment(x2, y2, p2, x1, y1, p1);
    StrokeProcDabWalk(doc, {&image, &channel, 0, 0}, stroke, table, walk);
  }
};

}  // namespace

// ---- procedure 0: the segment renderer ---------------------------------------------------

TEST(ClassicSegment, PenDabsAlongTheWalk) {
  struct Case {
    const char* what;
    float width;
    TFloatPoint from, to;
    std::vector<TFloatPoint> centres;
    bool alongX;
    int32_t steps;
  };
  const Case cases[] = {
      {"zero length: one step, a dab at the point + 0.5", 4, {5, 5}, {5, 5}, {{5.5f, 5.5f}}, false, 1},
      {"extent 3: four steps", 4, {2, 5}, {5, 5}, Line(2.5f, 5.5f, 1, 0, 4), true, 4},
      {"width 1: eight half steps, past the newer point", 1, {2, 5}, {5, 5}, Line(2.5f, 5.5f, 0.5f, 0, 8), true, 8},
      {"width 10: every second step, no span", 10, {10, 16}, {16, 16}, Line(10.5f, 16.5f, 2, 0, 4), true, 7},
      {"width 0.8: only the 1.6-pixel span", 0.8f, {10, 16}, {13, 16}, Line(10.5f, 16.5f, 0.5f, 0, 8), true, 8},
      {"along y, across by a third", 3, {20, 4}, {22, 10}, Line(20.5f, 4.5f, 1.0f / 3, 1, 7), false, 7},
      {"backwards along x", 3, {30, 10}, {24, 12}, Line(30.5f, 10.5f, -1, 1.0f / 3, 7), true, 7},
  };
  for (const Case& c : cases) {
    SegmentRig rig(kPenPen, c.width);
    rig.Render(c.from.x, c.from.y, c.to.x, c.to.y);
    EXPECT_EQ(rig.stroke.StepCount, c.steps) << c.what;
    EXPECT_EQ(ImageHash(rig.channel), PenDabs(c.centres, c.width, c.alongX)) << c.what;
    EXPECT_TRUE(rig.ImageUntouched()) << c.what;
  }

  // 4 × the step length × the pressure a step: 4 steps of 3/4 px, or 8 half
  // steps of the same length.
  SegmentRig four(kPenPen, 4), eight(kPenPen, 1);
  four.Render(2, 5, 5, 5);
  eight.Render(2, 5, 5, 5);
  EXPECT_FLOAT_EQ(four.stroke.Distance, 12.0f);
  EXPECT_FLOAT_EQ(eight.stroke.Distance, 24.0f);

  // The step counter runs on across segments: the second segment's first
  // step (step 3) gets no dab at width 10.
  SegmentRig two(kPenPen, 10);
  two.Render(10, 16, 12, 16);
  two.Render(12, 16, 14, 16);
  EXPECT_EQ(two.stroke.StepCount, 6);
  EXPECT_EQ(ImageHash(two.channel), PenDabs({{10.5f, 16.5f}, {12.5f, 16.5f}, {13.5f, 16.5f}}, 10, true));
}

TEST(ClassicSegment, EraserWatercolourAndTheKindsThatOnlyStep) {
  // Eraser of width 2: half steps, m = 1, the layer row's neutral colour.
  SegmentRig eraser(kPenEraser, 2);
  eraser.Render(4, 8, 6, 8);
  EXPECT_EQ(eraser.stroke.StepCount, 6);
  TMTC expected(kW, kH);
  expected.Fill(kCanvas);
  for (const TFloatPoint& p : Line(4.5f, 8.5f, 0.5f, 0, 6))
    expected.DrawRoundDab(BlendRowNeutralColor(TBlendRow::brStandard), true, p.x, p.y, 2, 1.0f, false);
  EXPECT_EQ(ImageHash(eraser.image), ImageHash(expected));
  EXPECT_TRUE(eraser.ChannelUntouched());

  // Watercolour: with Speed 0 the dab colour starts from the pure paint
  // colour; with Speed 50 at distance 0 from the picked-up mix.
  for (float speed : {0.0f, 50.0f}) {
    SegmentRig wc(kPenWatercolor, 4);
    wc.stroke.SetColor(0x2050C0);
    wc.stroke.SetEffect(100);  // the mix starts as the picked-up canvas
    wc.stroke.SetSpeed(speed);
    wc.stroke.BeginStroke(nullptr, wc.image, 20, 16, 1);
    wc.Render(20, 16, 20, 16);
    EXPECT_EQ(wc.stroke.WorkColor & 0xFFFFFF, speed == 0 ? 0x2050C0u : kCanvas & 0xFFFFFF) << speed;
    if (speed == 0) {
      EXPECT_NE(wc.image.GetPixel(20, 16), kCanvas);
    }
  }

  // Airbrush, rub pen, darken and lighten step without painting.
  for (uint8_t kind : {kPenAirbrush, kPenRubPen, kPenDarken, kPenLighten}) {
    SegmentRig rig(kind, 6);
    rig.Render(4, 4, 10, 6);
    EXPECT_EQ(rig.stroke.StepCount, 7) << int(kind);
    EXPECT_GT(rig.stroke.Distance, 0.0f) << int(kind);
    EXPECT_TRUE(rig.ImageUntouched()) << int(kind);
    EXPECT_TRUE(rig.ChannelUntouched()) << int(kind);
  }

  // The second blur paints coverage 32 × p with a soft edge.
  SegmentRig blur2(kPenBlur2, 5);
  blur2.Render(20, 16, 20, 16, 0.5f, 0.5f);
  TChannel soft(kW, kH);
  soft.Fill(0);
  soft.DrawRoundDabSoft(16, true, 20.5f, 16.5f, 5, 1.0f, true);
  EXPECT_EQ(ImageHash(blur2.channel), ImageHash(soft));
  EXPECT_GT(blur2.channel.GetPixel(20, 16), 0);
  EXPECT_TRUE(blur2.ImageUntouched());
}

TEST(ClassicSegment, StrokeProcDirectRaisesThePressuresToTheGammaAndClampsThem) {
  FakePaintDocument doc;
  // Airbrush: no pixels, so the distance shows the pressures (one-pixel
  // segment: 2 × the pressure after each of its two steps).
  for (const auto& c : {std::pair{2.0f, 5.5f}, std::pair{1.0f, 5.0f}}) {
    SegmentRig rig(kPenAirbrush, 4);
    rig.stroke.SetGamma(c.first);
    rig.stroke.SetSegment(4, 4, 0.5f, 5, 4, 1.5f);
    StrokeProcDirect(doc, {&rig.image, &rig.channel, 0, 0}, rig.stroke);
    EXPECT_EQ(rig.stroke.StepCount, 2);
    EXPECT_FLOAT_EQ(rig.stroke.Distance, c.second) << "gamma " << c.first;
  }
}

TEST(ClassicSegment, OutsideValuesDrawNothingOrAreHeldInRange) {
  // Width 0 (a stroke that never set one) and a minimum size of −2000 %:
  // every interval is at least one step.
  for (uint8_t kind = 0; kind < kPenKindCount; ++kind) {
    TStroke fresh(0);
    fresh.SetPenKind(kind);
    TMTC image(kW, kH);
    TChannel channel(kW, kH);
    image.Fill(kCanvas);
    fresh.SetSegment(3, 3, 1, 9, 4, 1);
    fresh.RenderSegment(image, channel, 3, 3, 1, 9, 4, 1, {});
    // The pen and the eraser below their widths of 2 and 3 take half steps.
    EXPECT_EQ(fresh.StepCount, kind == kPenPen || kind == kPenEraser ? 14 : 7) << int(kind);

    SegmentRig rig(kind, 10);
    rig.stroke.SetPressureSize(true);
    rig.stroke.SetMinSize(-2000);
    rig.Render(3, 3, 9, 4, 0, 0.2f);
    EXPECT_GE(rig.stroke.StepCount, 7) << int(kind);
  }

  // A non-finite value or a segment longer than 65,536 px changes nothing.
  const struct {
    float x2, y2, p2, x1, y1, p1;
  } refused[] = {
      {kNaN, 3, 1, 9, 4, 1},  {3, 3, 1, 9, kNaN, 1},       {3, 3, kNaN, 9, 4, 1},
      {0, 0, 1, 1e30f, 0, 1}, {0, 0, 1, 0, 70000, 1},      {0, 0, 1, INFINITY, 0, 1},
  };
  for (uint8_t kind : {kPenPen, kPenWatercolor, kPenBlur, kPenEraser}) {
    for (const auto& s : refused) {
      SegmentRig rig(kind, 6);
      const TFloatBounds bounds = rig.stroke.StrokeBounds;
      rig.Render(s.x2, s.y2, s.x1, s.y1, s.p2, s.p1);
      EXPECT_EQ(rig.stroke.StepCount, 0) << int(kind) << " " << s.x1;
      EXPECT_EQ(rig.stroke.Distance, 0.0f);
      EXPECT_EQ(rig.stroke.StrokeBounds, bounds);
      EXPECT_TRUE(rig.ImageUntouched());
      EXPECT_TRUE(rig.ChannelUntouched());
    }
    // Far away but short: one step that reaches no pixel.
    SegmentRig far(kind, 6);
    far.Render(1e30f, 1e30f, 1e30f, 1e30f);
    EXPECT_EQ(far.stroke.StepCount, 1);
    EXPECT_TRUE(far.ImageUntouched());
  }
}

TEST(ClassicSegment, BlurBoxSizesFarOutOfRangeAreHeldTo1To200) {
  // The box half size is trunc(width × Effect / 100): Effect −50 gives the
  // box of Effect 10 (n = 1), Effect 10^6 that of Effect 2000 (n = 200).
  FakePaintDocument doc;
  doc.pixels = std::make_unique<CBlockVMTC>(kW, kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) doc.pixels->SetPixel(x, y, 0xFF000000u | uint32_t(x * 5) << 16 | uint32_t(y * 7));
  auto blurred = [&](float effect) {
    SegmentRig rig(kPenBlur, 10);
    rig.stroke.SetEffect(effect);
    rig.stroke.SetSegment(24, 16, 1, 24, 16, 1);
    StrokeProcDirect(doc, {&rig.image, &rig.channel, 0, 0}, rig.stroke);
    EXPECT_FALSE(rig.ImageUntouched()) << effect;
    return ImageHash(rig.image);
  };
  EXPECT_EQ(blurred(-50), blurred(10));
  EXPECT_EQ(blurred(1e6f), blurred(2000));
  EXPECT_NE(blurred(10), blurred(2000));
}

// ---- procedure 1: the dab line walk -----------------------------------------------------------

TEST(DabWalk, TheIntervalIsADoubleProductOfTheFloatSpacing) {
  TStroke pen(2);
  const float sixth = pen.GetSpacing();
  ASSERT_EQ(sixth, 1.0f / 6.0f);
  ASSERT_EQ(sixth * 6.0f, 1.0f) << "a float product would give 1";
  EXPECT_EQ(DabWalkInterval(sixth, 6), 2);
  EXPECT_EQ(DabWalkInterval(sixth, 10), 2);
  EXPECT_EQ(DabWalkInterval(sixth, 5), 1);
  EXPECT_EQ(DabWalkInterval(0.25f, 4), 1);
  EXPECT_EQ(DabWalkInterval(0.25f, 8.1f), 3);
  EXPECT_EQ(DabWalkInterval(sixth, 0), 1) << "width 0: every step";
  EXPECT_EQ(DabWalkInterval(0.02f, kNaN), 1);
}

TEST(DabWalk, IntervalsThresholdsAndSubSteps) {
  struct Case {
    const char* what;
    uint8_t kind;
    float width;
    std::vector<float> xs;
  };
  const std::vector<float> everyStep = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
  std::vector<float> halfSteps;
  for (int32_t i = 0; i < 12; ++i) halfSteps.push_back(0.5f + 0.5f * static_cast<float>(i));
  const Case cases[] = {
      {"pen 10: every second step", kPenPen, 10, {0.5f, 2.5f, 4.5f}},
      {"pen 6: the dense threshold wins over an interval of 2", kPenPen, 6, everyStep},
      {"pen 5: dense", kPenPen, 5, everyStep},
      {"pen 1.5: below the sub-step threshold, half steps", kPenPen, 1.5f, halfSteps},
      {"eraser 8: 0.25 × 8", kPenEraser, 8, {0.5f, 2.5f, 4.5f}},
      {"eraser 2.5: half steps", kPenEraser, 2.5f, halfSteps},
      {"blur 8: no thresholds", kPenBlur, 8, {0.5f, 2.5f, 4.5f}},
      {"blur 2: no sub-steps", kPenBlur, 2, everyStep},
  };
  for (const Case& c : cases) {
    WalkRig rig(c.kind, c.width);
    rig.Walk(0, 0, 6, 0);
    EXPECT_EQ(LoggedX(), c.xs) << c.what;
    EXPECT_EQ(rig.stroke.DabCount, static_cast<int32_t>(c.xs.size())) << c.what;
    EXPECT_EQ(rig.stroke.StepCount, c.xs == halfSteps ? 12 : 6) << c.what;
    for (const WalkDab& d : g_dabs) {
      EXPECT_EQ(d.kind, c.kind);
      EXPECT_EQ(d.y, 0.5f);
      EXPECT_EQ(d.size, c.width);
      EXPECT_EQ(d.density, 1.0f);
    }
  }
  WalkRig rig(kPenPen, 10);
  rig.Walk(0, 0, 6, 0);
  EXPECT_FLOAT_EQ(rig.stroke.Distance, 24.0f) << "4 px a step at pressure 1";
  // The counter runs on: the next segment's steps are 6..8, dabs at 6 and 8.
  rig.Walk(6, 0, 9, 0);
  EXPECT_EQ(LoggedX(), (std::vector<float>{0.5f, 2.5f, 4.5f, 6.5f, 8.5f}));
}

TEST(DabWalk, SizesPressuresAndTheVersionZeroMinimumRatio) {
  struct Case {
    const char* what;
    uint8_t kind;
    int32_t version;
    bool pressureSize;
    float size;  // at pressure 0
  };
  const Case cases[] = {
      {"watercolour of an old record: the fixed 0.333", kPenWatercolor, 0, true, 30 * 0.333f},
      {"watercolour: its minimum size", kPenWatercolor, 2, true, 15},
      {"eraser of an old record: ratio 1", kPenEraser, 0, true, 30},
      {"airbrush of an old record has no fixed ratio", kPenAirbrush, 0, true, 15},
      {"without pressure size", kPenWatercolor, 0, false, 30},
  };
  for (const Case& c : cases) {
    WalkRig rig(c.kind, 30);
    rig.stroke.Version = c.version;
    rig.stroke.SetMinSize(50);
    rig.stroke.SetPressureSize(c.pressureSize);
    rig.Walk(0, 0, 2, 0, 0, 1);
    ASSERT_FALSE(g_dabs.empty()) << c.what;
    EXPECT_FLOAT_EQ(g_dabs[0].size, c.size) << c.what;
  }

  // Pressure to the gamma, the density following it when PressureOpacity
  // is set and moving on after each dab.
  WalkRig rig(kPenAirbrush, 4);
  rig.stroke.SetGamma(2);
  rig.stroke.SetPressureOpacity(true);
  rig.stroke.SetSpacing(0.1f);
  rig.Walk(0, 0, 4, 0, 0.5f, 1);
  std::vector<float> densities;
  for (const WalkDab& d : g_dabs) densities.push_back(d.density);
  EXPECT_EQ(densities, (std::vector<float>{0.25f, 0.4375f, 0.625f, 0.8125f}));
}

TEST(DabWalk, BlockCoordinatesAxesAndTheWalkState) {
  WalkRig rig(kPenAirbrush, 4);
  rig.stroke.SetSpacing(0.1f);
  rig.doc.origin = {16, 8};
  rig.Walk(0, 0, 1, 3);
  ASSERT_EQ(g_dabs.size(), 3u);
  EXPECT_EQ(g_dabs[0].x, 16.5f);
  EXPECT_EQ(g_dabs[0].y, 8.5f);
  EXPECT_EQ(g_dabs[2].y, 10.5f);
  EXPECT_EQ(g_dabs[0].xMajor, 0) << "more down than across";
  EXPECT_EQ(rig.walk.LastAxis, 0);
  EXPECT_FLOAT_EQ(rig.walk.LastX, 17.5f);
  EXPECT_FLOAT_EQ(rig.walk.LastY, 11.5f);

  // Shorter than a pixel: one step of the whole segment.
  g_dabs.clear();
  rig.doc.origin = {};
  rig.walk = {};
  rig.Walk(0, 0, 0.4f, 0.2f);
  ASSERT_EQ(g_dabs.size(), 1u);
  EXPECT_EQ(g_dabs[0].xMajor, 1);
  EXPECT_EQ(rig.walk.LastAxis, 1);
  EXPECT_FLOAT_EQ(rig.walk.LastX, 0.9f);
  EXPECT_FLOAT_EQ(rig.walk.LastY, 0.7f);

  // Length 0: nothing but the segment's bounds.
  g_dabs.clear();
  const int32_t steps = rig.stroke.StepCount;
  rig.Walk(5, 5, 5, 5);
  EXPECT_TRUE(g_dabs.empty());
  EXPECT_EQ(rig.stroke.StepCount, steps);
  EXPECT_EQ(rig.stroke.SegmentBounds, (TFloatBounds{-1, 11, -1, 11}));
}

TEST(DabWalk, OutsideValuesAndTablesWithoutARoutine) {
  // Width 0 would make the interval 0.
  WalkRig fresh(kPenBlur, 0);
  TStroke zero(2);
  zero.SetPenKind(kPenBlur);
  zero.SetSegment(0, 0, 1, 3, 0, 1);
  StrokeProcDabWalk(fresh.doc, {}, zero, kLoggingTable, fresh.walk);
  EXPECT_EQ(g_dabs.size(), 3u);

  // Non-finite points and points far away are not walked; neither is a kind
  // past 8.
  const struct {
    uint8_t kind;
    float x2, y2, p2, x1, y1, p1;
  } refused[] = {
      {kPenPen, kNaN, 0, 1, 3, 0, 1},  {kPenPen, 0, 0, 1, 3, kNaN, 1},  {kPenPen, 0, 0, -1, 3, 0, 1},
      {kPenPen, 0, 0, 1, 1e30f, 0, 1}, {kPenPen, 0, 0, 1, 0, -70000, 1}, {9, 0, 0, 1, 3, 0, 1},
  };
  for (const auto& s : refused) {
    WalkRig rig(s.kind, 10);
    rig.stroke.SetGamma(0.5f);  // a negative pressure to a fractional power is NaN
    rig.Walk(s.x2, s.y2, s.x1, s.y1, s.p2, s.p1);
    EXPECT_TRUE(g_dabs.empty()) << int(s.kind) << " " << s.x1 << " " << s.p2;
    EXPECT_EQ(rig.stroke.StepCount, 0);
    EXPECT_EQ(rig.stroke.DabCount, 0);
    EXPECT_EQ(rig.stroke.Distance, 0.0f);
    EXPECT_EQ(rig.walk.LastAxis, -1);
  }

  // A kind without a routine still counts its steps and dabs.
  WalkRig rig(kPenPen, 10);
  TClassicDabTable table = kLoggingTable;
  table[kPenPen] = nullptr;
  rig.Walk(0, 0, 6, 0, 1, 1, table);
  EXPECT_TRUE(g_dabs.empty());
  EXPECT_EQ(rig.stroke.StepCount, 6);
  EXPECT_EQ(rig.stroke.DabCount, 3);
}
