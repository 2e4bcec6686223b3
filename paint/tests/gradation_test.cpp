// Gradations: stop layout and the colour between stops, the three shapes
// with their repeat rules and colour maps, hostile stops and points, the
// preview, and goldens of the four built-in gradations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "paint/gradation.h"
#include "testing/raster/temp_dir.h"

namespace kp {
namespace {

struct StopRow {
  uint32_t rgb;  // 0x00BBGGRR
  int32_t weight;
  uint8_t alpha = 255;
};

void Fill(CColorSlotGroup& group, const std::vector<StopRow>& stops) {
  for (size_t i = 0; i < stops.size(); ++i)
    ASSERT_TRUE(group.SetStopColor(static_cast<int32_t>(i), 0xFF000000u | stops[i].rgb, stops[i].weight,
                                   stops[i].alpha));
}

// The colour as ColorAtPos answers it (0xAABBGGRR).
constexpr uint32_t Abgr(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t{a} << 24 | uint32_t{b} << 16 | uint32_t{g} << 8 | r;
}
constexpr uint32_t kBlue = Abgr(255, 0, 0, 255), kGreen = Abgr(255, 0, 255, 0), kRed = Abgr(255, 255, 0, 0);

uint8_t RedOf(uint32_t abgr) { return static_cast<uint8_t>(abgr); }

// ---- layout and ColorAtPos ----------------------------------------------------------------

TEST(ColorSlotGroup, TwoStopsSpanTheWholeRangeAndMeetHalfway) {
  CColorSlotGroup g;
  Fill(g, {{0x21C80A, 0x10000, 255}, {0x226415, 0x10000, 0}});  // R 10→21, G 200→100, B 33→34
  ASSERT_TRUE(g.UpdateLayout());
  EXPECT_EQ(g.TotalWeight(), 0x10000);  // the last stop's weight does not count
  EXPECT_EQ(g.ActiveCount(), 2);
  EXPECT_EQ(g.GetStop(0)->Start, 0);
  EXPECT_EQ(g.GetStop(0)->Span, 0x10000);
  EXPECT_EQ(g.GetStop(1)->Start, 0x10000);
  EXPECT_EQ(g.GetStop(1)->Span, 0);
  // The byte-wise mean rounded down, alpha included: (255 + 0) / 2 → 127.
  EXPECT_EQ(g.ColorAtPos(0x8000), Abgr(127, 15, 150, 33));
  EXPECT_EQ(g.ColorAtPos(0), Abgr(255, 10, 200, 33));
  EXPECT_EQ(g.ColorAtPos(-5), Abgr(255, 10, 200, 33));
  EXPECT_EQ(g.ColorAtPos(0x10000), Abgr(0, 21, 100, 34));
  EXPECT_EQ(g.ColorAtPos(INT32_MAX), Abgr(0, 21, 100, 34));
}

TEST(ColorSlotGroup, ChannelsInterpolateWithFloorDivision) {
  struct Case {
    uint8_t from, to;
    int32_t position;
    uint8_t expected;
  };
  // f = position for one segment over the whole range; 10 × 0x5555 / 0x10000
  // = 3.33: a rising channel gains 3, a falling one loses 4.
  const Case cases[] = {
      {0, 10, 0x5555, 3},   {10, 0, 0x5555, 6},   {255, 0, 1, 254},   {0, 255, 0xFFFF, 254},
      {200, 100, 0x8000, 150}, {7, 7, 0x1234, 7}, {255, 0, 0xFFFF, 0},
  };
  for (const Case& c : cases) {
    CColorSlotGroup g;
    Fill(g, {{c.from, 0x10000}, {c.to, 0x10000}});
    ASSERT_TRUE(g.UpdateLayout());
    EXPECT_EQ(RedOf(g.ColorAtPos(c.position)), c.expected)
        << int(c.from) << "→" << int(c.to) << " at " << c.position;
  }
}

TEST(ColorSlotGroup, BuiltInStopsPlaceGreenMidwayAndMakeHardBands) {
  auto three = CreateBuiltInGradation(3);  // blue 0x8000, green 0x8000, red
  ASSERT_TRUE(three);
  const CColorSlotGroup& g = three->Stops();
  EXPECT_EQ(g.GetStop(1)->Start, 0x8000);
  EXPECT_EQ(g.ColorAtPos(0x8000), kGreen);  // a boundary belongs to the earlier segment
  // Half-way the falling channel is floored too: 255 − 127.5 → 127.
  EXPECT_EQ(g.ColorAtPos(0x4000), Abgr(255, 0, 127, 127));
  EXPECT_EQ(g.ColorAtPos(0xC000), Abgr(255, 127, 127, 0));

  auto bands = CreateBuiltInGradation(4);  // blue, blue, green, green, red, red; joints between
  ASSERT_TRUE(bands);
  const std::pair<int32_t, uint32_t> expected[] = {
      {-1, kBlue},     {1, kBlue},       {0x5555, kBlue}, {0x5556, kGreen},  {0x8000, kGreen},
      {0xAAAA, kGreen}, {0xAAAB, kRed},  {0xFFFF, kRed},  {0x10000, kRed},
  };
  for (const auto& [position, colour] : expected)
    EXPECT_EQ(bands->Stops().ColorAtPos(position), colour) << std::hex << position;
  EXPECT_EQ(bands->Stops().Name(), DefaultGradationName(4));
  EXPECT_FALSE(CreateBuiltInGradation(5));
}

// Weights, starts and spans come from files and packets.
TEST(ColorSlotGroup, HostileWeightsAreRefusedOrLaidOutWithoutOverflow) {
  struct Case {
    std::vector<int32_t> weights;
    bool laidOut;
  };
  const Case cases[] = {
      {{INT32_MAX, INT32_MAX, 0}, false},         // the sum passes 32 bits
      {{0, 0}, false},                            // nothing to divide by
      {{-5, 3, 1}, false},                        // a negative sum
      {{INT32_MAX, -INT32_MAX + 1, 0}, true},     // total 1: saturated spans of both signs
      {{INT32_MIN, INT32_MAX, INT32_MAX, 7}, true},
      {{1, 0, 0, 0, 1}, true},                    // joints
  };
  for (const Case& c : cases) {
    CColorSlotGroup g;
    for (size_t i = 0; i < c.weights.size(); ++i)
      ASSERT_TRUE(g.SetStopColor(static_cast<int32_t>(i), 0xFF000000u | static_cast<uint32_t>(i * 40), c.weights[i], 255));
    EXPECT_EQ(g.UpdateLayout(), c.laidOut) << testing::PrintToString(c.weights);
    // Every position answers a colour; a group that could not be laid out
    // answers its first stop's.
    for (int64_t v = -0x20000; v <= 0x30000; v += 0x1111) {
      const uint32_t colour = g.ColorAtPos(static_cast<int32_t>(v));
      if (!c.laidOut) {
        EXPECT_EQ(colour, g.ColorAtPos(0));
      }
    }
    g.ColorAtPos(INT32_MAX);
    g.ColorAtPos(INT32_MIN);
  }

  // An inactive stop inside the walked range keeps the start and span it was
  // stored with: their sum passes 32 bits.
  CColorSlotGroup g;
  Fill(g, {{0, 0x10000}, {0x10, 0x10000}, {0x20, 0x10000}, {0xFF, 0x10000}});
  TColorSlot odd = *g.GetStop(1);
  odd.Enabled = 0;
  odd.Start = INT32_MAX;
  odd.Span = INT32_MAX;
  ASSERT_TRUE(g.SetStop(1, odd));
  ASSERT_TRUE(g.UpdateLayout());
  for (int32_t v = 0; v <= 0x10000; v += 0x800) g.ColorAtPos(v);
}

TEST(ColorSlotGroup, HoldsAtMost2729Stops) {
  CColorSlotGroup g(16);
  for (int32_t i = 0; i < kMaxColorSlots; ++i) ASSERT_TRUE(g.SetStopColor(i, 0xFF000000u | i, 24, 255)) << i;
  EXPECT_FALSE(g.SetStopColor(kMaxColorSlots, 0xFF000000u, 24, 255));
  EXPECT_FALSE(g.SetStopColor(-1, 0xFF000000u, 24, 255));
  EXPECT_EQ(g.LastIndex(), kMaxColorSlots - 1);
  ASSERT_TRUE(g.UpdateLayout());
  EXPECT_EQ(g.ActiveCount(), kMaxColorSlots);
  // The bisecting lookup finds the same segment as a walk would.
  for (int32_t v = 1; v < 2728 * 24; v += 97) {  // the segments end at 2728 × 24
    int32_t segment = 0;
    while (!(g.GetStop(segment)->Span > 0 && g.GetStop(segment)->Start + g.GetStop(segment)->Span >= v)) ++segment;
    const TColorSlot& a = *g.GetStop(segment);
    const int32_t f = static_cast<int32_t>(std::nearbyint(double(v - a.Start) / a.Span * 65536));
    const int32_t r0 = a.R, r1 = g.GetStop(segment + 1)->R;
    EXPECT_EQ(RedOf(g.ColorAtPos(v)), r0 + ((r1 - r0) * f >> 16)) << v;
  }
}

TEST(ColorSlotGroup, EditingStops) {
  CColorSlotGroup g;
  Fill(g, {{0x10, 0x4000}, {0x20, 0x4000}, {0x30, 0x8000}, {0x40, 0x10000}});
  ASSERT_TRUE(g.UpdateLayout());
  // The removed stop's segment goes to the stop before it.
  ASSERT_TRUE(g.RemoveInnerStop(1));
  EXPECT_EQ(g.LastIndex(), 2);
  EXPECT_EQ(g.GetStop(0)->Span, 0x8000);
  EXPECT_EQ(g.GetStop(1)->R, 0x30);
  EXPECT_EQ(g.GetStop(1)->Start, 0x8000);
  EXPECT_FALSE(g.RemoveInnerStop(0));  // the first and the last stay
  EXPECT_FALSE(g.RemoveInnerStop(2));
  g.DeleteStop(0);
  EXPECT_EQ(g.LastIndex(), 2);

  // Compact keeps the active stops only; CopyActiveTo wants all active.
  TColorSlot off = *g.GetStop(1);
  off.Enabled = 0;
  ASSERT_TRUE(g.SetStop(1, off));
  ASSERT_TRUE(g.UpdateLayout());
  CColorSlotGroup target;
  EXPECT_FALSE(g.CopyActiveTo(&target));
  auto compact = g.Compact();
  ASSERT_TRUE(compact);
  EXPECT_EQ(compact->LastIndex(), 1);
  EXPECT_TRUE(compact->AllActive());
  EXPECT_EQ(compact->GetStop(1)->R, 0x40);
  ASSERT_TRUE(compact->CopyActiveTo(&target));
  target.SetName("another name");
  EXPECT_TRUE(target.Equals(*compact));
  EXPECT_EQ(target.ColorAtPos(0x8000), compact->ColorAtPos(0x8000));

  const TColorSlot* data = nullptr;
  int32_t size = 0;
  ASSERT_TRUE(target.GetStopData(data, size));
  EXPECT_EQ(size, 48);
  CColorSlotGroup empty;
  EXPECT_FALSE(empty.GetStopData(data, size));
}

TEST(ColorSlotGroup, ApplyColorsFollowsMainAndSub) {
  CColorSlotGroup g;
  ASSERT_TRUE(g.SetStopColor(0, uint32_t{kStopMainColor} << 24, 0x10000, 255));
  ASSERT_TRUE(g.SetStopColor(1, uint32_t{kStopSubColor} << 24, 0x10000, 255));
  ASSERT_TRUE(g.SetStopColor(2, uint32_t{kStopOwnColor} << 24 | 0x0000FF, 0x10000, 255));
  ASSERT_TRUE(g.ApplyColors(0x332211, 0x665544));
  EXPECT_EQ(g.ColorAtPos(0), Abgr(255, 0x11, 0x22, 0x33));
  EXPECT_EQ(g.ColorAtPos(0x8000), Abgr(255, 0x44, 0x55, 0x66));
  EXPECT_EQ(g.ColorAtPos(0x10000), Abgr(255, 0xFF, 0, 0));
  EXPECT_EQ(g.GetStop(0)->ColorSource, kStopMainColor);

  CColorSlotGroup one;
  ASSERT_TRUE(one.SetStopColor(0, 0, 0x10000, 255));
  EXPECT_FALSE(one.ApplyColors(1, 2));
}

// ---- CGradation ---------------------------------------------------------------------------

// Red rising 0 → 255 over the range: the red byte tells the position.
class GradationRamp : public testing::Test {
 protected:
  void SetUp() override {
    Fill(ramp, {{0x000000, 0x10000}, {0x0000FF, 0x10000}});
    ASSERT_TRUE(ramp.UpdateLayout());
  }
  static TPoint Px(int32_t x, int32_t y) { return {x * kFixedOne, y * kFixedOne}; }
  CColorSlotGroup ramp;
};

TEST_F(GradationRamp, LinearRepeatsAndColourMaps) {
  struct Case {
    int32_t map, mode, count, x;
    uint8_t red;
  };
  // Start (0, 0), end (10, 0): pixel x is at t = x / 10.
  const Case cases[] = {
      {0, 0, 3, -5, 0},    {0, 0, 3, 5, 127},   {0, 0, 3, 10, 0},    {0, 0, 3, 15, 127},
      {0, 0, 3, 25, 127},  {0, 0, 3, 29, 229},  {0, 0, 3, 30, 255},  {0, 0, 3, 1000, 255},
      {0, 1, 1, 35, 127},  {0, 1, 1, -5, 127},  {0, 1, 1, -2, 204},  {0, 1, 1, 10, 0},
      {1, 0, 1, 2, 101},   {1, 0, 1, 8, 101},   {1, 0, 1, 5, 255},   {1, 0, 1, 0, 0},
      {1, 0, 1, 20, 0},    {1, 1, 1, 12, 101},  {1, 1, 1, 18, 101},
  };
  for (const Case& c : cases) {
    CGradation g(Px(0, 0), &ramp, Px(10, 0));
    ASSERT_TRUE(g.SetKinds(kGradLinear, c.map, c.mode, c.count));
    EXPECT_EQ(RedOf(g.ColorAt(c.x, 7)), c.red)
        << "map " << c.map << " mode " << c.mode << " count " << c.count << " x " << c.x;
  }
  // The position is measured along the direction from the start point.
  CGradation diagonal(Px(4, 4), &ramp, Px(14, 14));
  EXPECT_EQ(RedOf(diagonal.ColorAt(9, 9)), 127);
  EXPECT_EQ(RedOf(diagonal.ColorAt(14, 4)), 127);
  EXPECT_EQ(RedOf(diagonal.ColorAt(4, 4)), 0);
}

TEST_F(GradationRamp, AngularTurnsFromTheEndPointsDirection) {
  CGradation g(Px(0, 0), &ramp, Px(10, 0));
  ASSERT_TRUE(g.SetKinds(kGradAngular, 0, 0, 1));
  EXPECT_EQ(RedOf(g.ColorAt(0, 10)), 63);   // straight below: a quarter turn
  EXPECT_EQ(RedOf(g.ColorAt(-10, 0)), 127);  // behind: half a turn
  EXPECT_EQ(RedOf(g.ColorAt(0, -10)), 191);
  EXPECT_EQ(RedOf(g.ColorAt(10, 0)), 0);
  // Four times around: every diagonal is half-way through its period.
  ASSERT_TRUE(g.SetKinds(kGradAngular, 0, 1, 4));
  for (const TPoint p : {TPoint{10, 10}, TPoint{-10, 10}, TPoint{-10, -10}, TPoint{10, -10}})
    EXPECT_EQ(RedOf(g.ColorAt(p.x, p.y)), 127) << p.x << "," << p.y;
  EXPECT_EQ(RedOf(g.ColorAt(0, 10)), 0);
  // The start angle follows the end point.
  CGradation down(Px(0, 0), &ramp, Px(0, 10));
  ASSERT_TRUE(down.SetKinds(kGradAngular, 0, 0, 1));
  EXPECT_EQ(RedOf(down.ColorAt(0, 10)), 0);
  EXPECT_EQ(RedOf(down.ColorAt(-10, 0)), 63);
}

TEST_F(GradationRamp, ExtentsFollowTheShapeInForceWhenThePointsAreSet) {
  // Set while linear: both extents are the longer side, 10.
  CGradation g(Px(0, 0), &ramp, Px(10, 5));
  ASSERT_TRUE(g.SetKinds(kGradCircular, 0, 0, 1));
  EXPECT_FLOAT_EQ(g.ExtentY(), 10);
  EXPECT_EQ(RedOf(g.ColorAt(0, 5)), 127);
  EXPECT_EQ(RedOf(g.ColorAt(-5, 0)), 127);
  // Set again while circular: an ellipse of 10 × 5.
  g.SetPoints(Px(0, 0), Px(10, 5));
  EXPECT_FLOAT_EQ(g.ExtentY(), 5);
  EXPECT_EQ(RedOf(g.ColorAt(0, 5)), 255);
  EXPECT_EQ(RedOf(g.ColorAt(0, 2)), 101);
  EXPECT_EQ(RedOf(g.ColorAt(5, 0)), 127);
}

TEST_F(GradationRamp, RefusedKindsKeepTheOnesInForce) {
  CGradation g(Px(0, 0), &ramp, Px(10, 0));
  ASSERT_TRUE(g.SetKinds(kGradLinear, 1, 0, 2));
  const uint32_t before = g.ColorAt(3, 0);
  const int32_t refused[][4] = {{3, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 2, 1}, {0, 0, 0, 0}, {-1, 0, 0, 1}, {0, 0, 0, -3}};
  for (const auto& k : refused) EXPECT_FALSE(g.SetKinds(k[0], k[1], k[2], k[3])) << k[0] << k[1] << k[2] << k[3];
  EXPECT_EQ(g.Kinds().ColorMap, 1);
  EXPECT_EQ(g.Kinds().RepeatCount, 2);
  EXPECT_EQ(g.ColorAt(3, 0), before);
}

TEST_F(GradationRamp, DegeneratePointsAndFarPixelsGiveDefinedColours) {
  const uint32_t first = ramp.ColorAtPos(0), last = ramp.ColorAtPos(0x10000);
  // Start on the end: linear and circular have nothing to measure by and
  // answer the colour at position 0; the angular shape still turns.
  for (uint8_t shape : {kGradLinear, kGradCircular}) {
    for (uint8_t map : {kGradMapOneWay, kGradMapBackAndForth}) {
      CGradation g(Px(3, 3), &ramp, Px(3, 3));
      ASSERT_TRUE(g.SetKinds(shape, map, 1, 5));
      g.SetPoints(Px(3, 3), Px(3, 3));
      for (const TPoint p : {TPoint{3, 3}, TPoint{0, 0}, TPoint{INT32_MAX, INT32_MIN}})
        EXPECT_EQ(g.ColorAt(p.x, p.y), first) << int(shape) << " " << p.x;
    }
  }
  CGradation angular(Px(3, 3), &ramp, Px(3, 3));
  ASSERT_TRUE(angular.SetKinds(kGradAngular, 0, 0, 1));
  EXPECT_EQ(RedOf(angular.ColorAt(3, 10)), 0);  // a direction of (0, 0) counts as a quarter turn
  EXPECT_EQ(RedOf(angular.ColorAt(-4, 3)), 63);

  // A period of 1/65536 pixel: t × 65536 of far pixels passes 32 bits.
  for (uint8_t shape : {kGradLinear, kGradCircular}) {
    CGradation g(Px(0, 0), &ramp, TPoint{1, 0});
    ASSERT_TRUE(g.SetKinds(shape, 0, 0, 3));
    g.SetPoints(Px(0, 0), TPoint{1, 0});
    EXPECT_EQ(g.ColorAt(INT32_MAX, INT32_MAX), last);
    EXPECT_EQ(g.ColorAt(INT32_MIN, 0), shape == kGradLinear ? first : last);
    ASSERT_TRUE(g.SetKinds(shape, 1, 1, INT32_MAX));
    g.ColorAt(INT32_MAX, INT32_MIN);
  }
  // Points at the ends of the 16.16 range.
  CGradation wide(TPoint{INT32_MIN, INT32_MIN}, &ramp, TPoint{INT32_MAX, INT32_MAX});
  for (uint8_t shape : {kGradLinear, kGradAngular, kGradCircular}) {
    ASSERT_TRUE(wide.SetKinds(shape, 1, 1, 7));
    wide.SetPoints(TPoint{INT32_MIN, INT32_MIN}, TPoint{INT32_MAX, INT32_MAX});
    wide.ColorAt(INT32_MIN, INT32_MAX);
    wide.ColorAt(0, 0);
  }
  // No stops at all.
  CGradation none(nullptr);
  EXPECT_EQ(none.ColorAt(1, 1), 0u);
}

TEST_F(GradationRamp, RenderStoresPixelsWithRedAndBlueSwapped) {
  CColorSlotGroup g;
  Fill(g, {{0x332211, 0x10000, 0x80}, {0x332211, 0x10000, 0x80}});
  ASSERT_TRUE(g.UpdateLayout());
  CGradation grad(&g);
  TMTC image(6, 4);
  image.Fill(0x01020304);
  ASSERT_TRUE(grad.Render(image, {4, -1, 5, 3}));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(image.GetPixel(x, y), x >= 4 && y < 2 ? 0x80112233u : 0x01020304u) << x << "," << y;
  EXPECT_FALSE(grad.Render(image, {6, 0, 3, 3}));
  TMTC empty;
  EXPECT_FALSE(grad.Render(empty, {0, 0, 3, 3}));
}

// ---- the preview and the goldens ----------------------------------------------------------

TEST(GradationPreview, UsesTheGradationsOwnAttributes) {
  auto grad = CreateBuiltInGradation(3);
  TGradAttr own;
  own.Shape = kGradCircular;
  own.RepeatCount = 2;
  grad->SetAttr(own);
  TGradAttr other;
  other.Shape = 7;  // would be refused if it were read
  other.RepeatMode = kGradRepeatEndless;
  TMTC a(20, 10), b(20, 10);
  ASSERT_TRUE(RenderGradationPreview(a, *grad, other));
  ASSERT_TRUE(RenderGradationPreview(b, *grad, TGradAttr{}));
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y));

  // A gradation whose own attributes cannot be drawn leaves the image alone.
  TGradAttr bad = own;
  bad.Shape = 3;
  grad->SetAttr(bad);
  a.Fill(0x12345678);
  EXPECT_FALSE(RenderGradationPreview(a, *grad, own));
  EXPECT_EQ(a.GetPixel(10, 5), 0x12345678u);
  TMTC empty;
  EXPECT_FALSE(RenderGradationPreview(empty, *grad, own));
}

// A sheet of 4 columns (the built-in gradations) × 12 rows of 64 × 16
// previews: shape, then colour map, then repeat mode, counted twice.
void RenderGoldenSheet(TMTC& sheet) {
  ASSERT_TRUE(sheet.Resize(4 * 64, 12 * 16));
  TMTC cell(64, 16);
  for (int32_t n = 1; n <= 4; ++n) {
    auto grad = CreateBuiltInGradation(n);
    for (int32_t row = 0; row < 12; ++row) {
      TGradAttr attr;
      attr.Shape = static_cast<uint8_t>(row / 4);
      attr.ColorMap = static_cast<uint8_t>(row / 2 % 2);
      attr.RepeatMode = static_cast<uint8_t>(row % 2);
      attr.RepeatCount = 2;
      grad->SetAttr(attr);
      cell.Fill(0);
      EXPECT_TRUE(RenderGradationPreview(cell, *grad, attr));
      sheet.CopyFromAt((n - 1) * 64, row * 16, cell);
    }
  }
}

TEST(GradationPreview, BuiltInGradationsMatchTheGoldens) {
  const std::string golden = std::string(KP_PAINT_TEST_DATA) + "/gradation_goldens.bmp";
  TMTC sheet;
  RenderGoldenSheet(sheet);
  if (std::getenv("KP_UPDATE_GOLDENS")) {
    ASSERT_TRUE(sheet.SaveToBmpFile(golden, 72));
    GTEST_SKIP() << "rewrote " << golden;
  }
  const std::string bytes = test::TempDir::Read(golden);
  TMTC expected;
  ASSERT_TRUE(expected.LoadBmpFromMemory(bytes.data(), static_cast<int64_t>(bytes.size())))
      << "cannot read " << golden;
  expected.FlipVertical();
  ASSERT_EQ(expected.Width, sheet.Width);
  ASSERT_EQ(expected.Height, sheet.Height);
  int32_t wrong = 0;
  for (int32_t y = 0; y < sheet.Height; ++y)
    for (int32_t x = 0; x < sheet.Width; ++x)
      if (sheet.GetPixel(x, y) != expected.GetPixel(x, y) && ++wrong <= 5)
        ADD_FAILURE() << "gradation " << x / 64 + 1 << " case " << y / 16 << " pixel (" << x % 64 << ", "
                      << y % 16 << "): " << std::hex << sheet.GetPixel(x, y) << " instead of "
                      << expected.GetPixel(x, y);
  if (wrong) {
    sheet.SaveToBmpFile("gradation_goldens.actual.bmp", 72);
    ADD_FAILURE() << wrong << " pixels differ; the rendering is in gradation_goldens.actual.bmp";
  }
}

}  // namespace
}  // namespace kp
