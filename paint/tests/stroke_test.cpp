#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "paint/falloff.h"
#include "paint/pentc.h"
#include "paint/stroke.h"
#include "paint_fixture.h"

using namespace kp;
using namespace kp::test;

namespace {

// An image whose pixel (x, y) is 0xFF000000 | y << 8 | x: every copy can be
// traced back to its source pixel.
std::unique_ptr<TMTC> Traced(int32_t w, int32_t h) {
  auto image = std::make_unique<TMTC>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *PixelAddress32(*image, x, y) = 0xFF000000u | (y << 8) | x;
  return image;
}

}  // namespace

// ---- settings ----------------------------------------------------------------------------

TEST(Stroke, DefaultsAndTheSettersClampAndMarkAsTheyShould) {
  TStroke s(2);
  EXPECT_EQ(s.Version, 2);
  EXPECT_EQ(s.SampleCounter, -1);
  EXPECT_EQ(s.Opacity(), 1.0f);
  EXPECT_EQ(s.Gamma(), 1.0f);
  EXPECT_EQ(s.FalloffKind(), 3);
  EXPECT_EQ(s.SubColor(), 0xFFFFFFu);
  EXPECT_FALSE(s.Changed());

  // A setter that marks changed stores and sets Changed only on a change.
  s.SetColor(0);
  EXPECT_FALSE(s.Changed());
  s.SetColor(0x123456);
  EXPECT_TRUE(s.Changed());
  s.SetChanged(false);
  s.SetColorQuiet(0x654321);
  s.SetSubColor(1);
  s.SetOpacity(0.5f);
  s.SetSpacing(0.3f);
  s.SetKeepAlpha(true);
  EXPECT_FALSE(s.Changed()) << "quiet setters never mark changed";
  EXPECT_EQ(s.Color(), 0x654321u);

  // Width: compared before clamping, so 500 marks changed every time.
  s.SetWidth(500);
  EXPECT_EQ(s.Width(), 200.0f);
  EXPECT_TRUE(s.Changed());
  s.SetChanged(false);
  s.SetWidth(500);
  EXPECT_TRUE(s.Changed());
  EXPECT_EQ(s.Width(), 200.0f);
  s.SetWidth(0.01f);
  EXPECT_EQ(s.Width(), 0.1f);
  s.SetWidth(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(s.Width(), 0.1f) << "a replayed NaN width takes the lower bound";

  // Gamma: the current value does nothing, not even the clamp.
  s.SetChanged(false);
  s.SetGamma(1.0f);
  EXPECT_FALSE(s.Changed());
  s.SetGamma(9.0f);
  EXPECT_EQ(s.Gamma(), 6.0f);
  EXPECT_TRUE(s.Changed());

  // Clamps (NaN takes the lower bound).
  struct Case {
    float in, opacity, spacing;
  } cases[] = {{0.0f, 0.01f, 0.02f}, {3.0f, 1.0f, 2.0f}, {0.5f, 0.5f, 0.5f},
               {std::numeric_limits<float>::quiet_NaN(), 0.01f, 0.02f}};
  for (const Case& c : cases) {
    s.SetOpacity(c.in);
    s.SetSpacing(c.in);
    EXPECT_EQ(s.Opacity(), c.opacity) << c.in;
    EXPECT_EQ(s.Spacing(), c.spacing) << c.in;
  }

  // Tone and gradation report and mark a change; keep-alpha reports only.
  s.SetChanged(false);
  EXPECT_TRUE(s.SetUseTone(true));
  EXPECT_FALSE(s.SetUseTone(true));
  EXPECT_TRUE(s.Changed());
  s.SetChanged(false);
  EXPECT_TRUE(s.SetKeepAlpha(false));
  EXPECT_FALSE(s.Changed());
}

TEST(Stroke, PerKindTablesAndUnknownKinds) {
  TStroke s(0);
  s.SetSpacing(0.01f);
  s.SetPenKind(kPenAirbrush);
  EXPECT_FLOAT_EQ(s.GetSpacing(), 0.02f) << "own spacing, at least 0.02";
  s.SetSpacing(0.7f);
  s.SetPenKind(kPenPen);
  EXPECT_EQ(s.GetSpacing(), 1.0f / 6.0f) << "the pen's fixed spacing whatever Spacing is";
  EXPECT_TRUE(s.CanUseTone());
  EXPECT_TRUE(s.CanUseGradation());
  s.SetPenKind(kPenEraser);
  EXPECT_FALSE(s.CanUseTone());
  s.SetPenKind(kPenBlur2);
  EXPECT_FALSE(s.AllowsPressureSize());

  // A replayed kind byte outside 0..8 is stored; the tables are not read.
  s.SetPenKind(200);
  EXPECT_EQ(s.PenKind(), 200);
  EXPECT_FALSE(s.CanUseTone());
  EXPECT_FALSE(s.AllowsPressureSize());
  EXPECT_FLOAT_EQ(s.GetSpacing(), 0.7f);
  EXPECT_EQ(PenKindName(200), nullptr);
  EXPECT_STREQ(PenKindName(1), "wc");
}

TEST(Stroke, EffectiveWidthAndOpacity) {
  TStroke s(0);
  s.SetWidth(20);
  s.SetMinSize(25);
  EXPECT_EQ(s.EffectiveWidth(0.5f), 20.0f) << "without PressureSize";
  s.SetPressureSize(true);
  EXPECT_FLOAT_EQ(s.EffectiveWidth(0.5f), 5.0f + 0.5f * 15.0f);
  s.SetPenKind(kPenBlur2);
  EXPECT_EQ(s.EffectiveWidth(0.5f), 20.0f) << "the second blur never sizes by pressure";

  s.SetOpacity(0.5f);
  EXPECT_EQ(s.GetEffectiveOpacity(), 0.5f) << "no document painted yet";
  EXPECT_EQ(s.GetOpacityByte(), 127);
  FakePaintDocument doc;
  s.ResetForStroke(&doc, 0, 0, 1);
  EXPECT_EQ(s.GetOpacityByte(), 127);
  doc.alphaLayers = false;  // an older event stream plays
  s.ResetForStroke(&doc, 0, 0, 1);
  EXPECT_EQ(s.GetEffectiveOpacity(), 1.0f);
  EXPECT_EQ(s.GetOpacityByte(), 255);
  s.ResetForStroke(nullptr, 0, 0, 1);
  EXPECT_EQ(s.GetEffectiveOpacity(), 0.5f) << "a stroke for no document";
}

// ---- history and bounds ------------------------------------------------------------------

TEST(Stroke, PushPointSmoothsTheMiddlePoint) {
  TStroke s(2);
  s.ResetForStroke(nullptr, 0, 0, 1);
  for (const TStrokePoint& p : s.Points) EXPECT_EQ(p, (TStrokePoint{0, 0, 0})) << "pressure not kept";
  s.PushPoint(10, 0, 1);
  EXPECT_EQ(s.Points[1], (TStrokePoint{5, 0, 0.5f}));
  s.PushPoint(20, 0, 0);
  EXPECT_EQ(s.Points[2], (TStrokePoint{5, 0, 0.5f}));
  EXPECT_EQ(s.Points[1], (TStrokePoint{12.5f, 0, 0.25f})) << "the mean of the new and the smoothed point";

  s.NoSmoothing = true;
  s.ResetForStroke(nullptr, 0, 0, 1);
  s.PushPoint(10, 0, 1);
  s.PushPoint(20, 0, 0);
  EXPECT_EQ(s.Points[0], (TStrokePoint{20, 0, 0}));
  EXPECT_EQ(s.Points[1], (TStrokePoint{10, 0, 1}));
  EXPECT_EQ(s.Points[2], (TStrokePoint{0, 0, 0}));
}

TEST(Stroke, BoundsGiveEvenRectsAndAnEmptyStrokeAnEmptyRect) {
  TRectXYWH r;
  TStroke::EvenRectOf({3.2f, 10.1f, 5.0f, 5.0f}, r);
  EXPECT_EQ(r, (TRectXYWH{2, 4, 10, 2}));
  TStroke::EvenRectOf({-3.5f, -0.5f, -1.0f, 0.0f}, r);
  EXPECT_EQ(r, (TRectXYWH{-4, -2, 4, 2}));

  TStroke s(2);
  s.ResetForStroke(nullptr, 7, 7, 1);
  s.StrokeRect(r);
  EXPECT_EQ(r, (TRectXYWH{})) << "the empty box of a fresh stroke";

  s.SetWidth(1);
  s.SetSegment(10, 20, 1, 14, 18, 1);
  s.UpdateSegmentBounds();  // r = 3
  EXPECT_EQ(s.SegmentBounds, (TFloatBounds{7, 17, 15, 23}));
  s.StrokeRect(r);
  EXPECT_EQ(r, (TRectXYWH{6, 14, 12, 10}));
  s.SetSegment(14, 18, 1, 40, 18, 1);
  s.UpdateSegmentBounds();
  EXPECT_EQ(s.StrokeBounds, (TFloatBounds{7, 43, 15, 23})) << "the stroke box keeps growing";

  // Bounds from outside values never overflow the rect.
  TStroke::EvenRectOf({-3e30f, 3e30f, std::numeric_limits<float>::quiet_NaN(), 5.0f}, r);
  EXPECT_EQ(r, (TRectXYWH{})) << "NaN bounds are empty";
  TStroke::EvenRectOf({-3e30f, 3e30f, 0, 1}, r);
  EXPECT_EQ(r.x, INT32_MIN);
  EXPECT_EQ(r.w, INT32_MAX);
}

// ---- sampling windows and pick-up -------------------------------------------------------

TEST(SamplingWindow, FillsRepeatTheEdgesAndOffsetsFitTheDab) {
  const auto traced = Traced(10, 10);
  const TMTC& image = *traced;
  CPenTC w;
  ASSERT_TRUE(w.Fill(image, 0.5f, 0.5f, 2));
  EXPECT_EQ(w.HalfWidth, 5);
  EXPECT_EQ(w.Width, 11);
  EXPECT_EQ(w.Left, -5);
  EXPECT_EQ(w.Top, -5);
  for (int32_t j = 0; j <= 5; ++j)
    for (int32_t i = 0; i <= 5; ++i) ASSERT_EQ(w.GetPixel(i, j), image.GetPixel(0, 0)) << i << "," << j;
  EXPECT_EQ(w.GetPixel(10, 10), image.GetPixel(5, 5));
  EXPECT_EQ(w.GetPixel(7, 3), image.GetPixel(2, 0));

  TPoint offset{-1, -1};
  ASSERT_TRUE(w.WindowOffset(offset, 2));
  EXPECT_EQ(offset, (TPoint{3, 3})) << "5 − ceil(2 − 0.5)";
  ASSERT_TRUE(w.WindowOffset16(offset, 2 * 65536, 2 * 65536));
  EXPECT_EQ(offset, (TPoint{3, 3}));
  EXPECT_FALSE(w.WindowOffset(offset, 6));
  EXPECT_FALSE(w.WindowOffset16(offset, 6 * 65536, 65536));

  // Entirely to the right of the image: every column is the last one.
  ASSERT_TRUE(w.Fill(image, 30, 4, 1));
  for (int32_t j = 0; j < w.Height; ++j)
    for (int32_t i = 0; i < w.Width; ++i)
      ASSERT_EQ(w.GetPixel(i, j), image.GetPixel(9, std::clamp(w.Top + j, 0, 9)));

  // Positions and radii from a replayed record are refused, not converted.
  EXPECT_FALSE(w.Fill(image, std::numeric_limits<float>::quiet_NaN(), 0, 2));
  EXPECT_FALSE(w.Fill(image, 1e20f, 0, 2));
  EXPECT_FALSE(w.Fill(image, 0, 0, 1e9f));
}

TEST(Stroke, SamplingWindowsAlternateAndThePreviousOneFollows) {
  const auto traced = Traced(32, 32);
  const TMTC& image = *traced;
  TStroke s(2);
  s.SetWidth(3);
  ASSERT_TRUE(s.BeginSmudge(image, 10.5f, 10.5f, 1));
  EXPECT_EQ(s.SampleCounter, 0);
  EXPECT_EQ(s.PreviousSampleWindow(), nullptr);
  EXPECT_FALSE(s.UpdateSampleWindowAt(image, 10.9f, 10.1f)) << "same cell";
  ASSERT_TRUE(s.UpdateSampleWindowAt(image, 11.2f, 10.1f));
  EXPECT_EQ(s.SampleCounter, 1);
  EXPECT_EQ(s.PreviousSampleWindow(), &s.SampleWindows[0]);
  EXPECT_EQ(s.SampleWindows[1].CentreX, 11.2f) << "the newest is window 1";
  ASSERT_TRUE(s.UpdateSampleWindowAt(image, 12.2f, 10.1f));
  EXPECT_EQ(s.PreviousSampleWindow(), &s.SampleWindows[1]);
  EXPECT_EQ(s.GetSampleWindow(2), nullptr);
  // The stretch's update always refills window 0.
  ASSERT_TRUE(s.UpdateSampleWindow(image, 20, 20, 2));
  EXPECT_EQ(s.SampleCounter, 1);
  EXPECT_EQ(s.SampleWindows[0].CentreX, 20.0f);
}

TEST(Stroke, WatercolourPickUpAndTheKindStarts) {
  TMTC image(40, 40);
  image.Fill(0xFF204060);  // R 0x20, G 0x40, B 0x60
  for (int32_t x = 0; x < 40; ++x) *PixelAddress32(image, x, 0) = 0xFFFFFFFF;
  TStroke s(2);
  s.SetPenKind(kPenWatercolor);
  s.SetColor(0x0000FF);
  s.SetEffect(100);  // keeps the canvas colour
  s.BeginStroke(nullptr, image, 10.7f, 20.2f, 1);
  EXPECT_EQ(s.SampledColor, 0x204060u);
  EXPECT_EQ(s.MixColor, 0x204060u);
  EXPECT_EQ(s.MixRed, 32.0f);
  EXPECT_EQ(s.MixBlue, 96.0f);
  s.SetEffect(0);  // the pure paint colour
  s.BeginStroke(nullptr, image, 10.7f, 20.2f, 1);
  EXPECT_EQ(s.MixColor, 0x0000FFu);
  // Replayed effects far outside 0..100 saturate the opacity (NaN as 0).
  s.SetEffect(1e9f);
  s.BeginStroke(nullptr, image, 10.7f, 20.2f, 1);
  EXPECT_EQ(s.MixColor, 0x204060u);
  s.SetEffect(std::numeric_limits<float>::quiet_NaN());
  s.BeginStroke(nullptr, image, 10.7f, 20.2f, 1);
  EXPECT_EQ(s.MixColor, 0x0000FFu);
  s.SetEffect(-1e9f);
  s.BeginStroke(nullptr, image, 1e30f, -1e30f, 1);  // the pick-up clamps to the image
  EXPECT_EQ(s.MixColor, 0x0000FFu);
  // At the top edge the rows above repeat row 0: 6 white rows of 11.
  s.SetEffect(100);
  s.BeginStroke(nullptr, image, 5, 0, 1);
  EXPECT_EQ(ChannelR(s.SampledColor), (6 * 255 + 5 * 0x20) / 11u);

  // The power tables go into the document's drawing context.
  FakePaintDocument painted;
  const int32_t* power = painted.context.PowerTable();
  s.SetPenKind(kPenDarken);
  s.SetEffect(500);  // exponent 2
  s.BeginStroke(&painted, image, 1, 1, 1);
  EXPECT_EQ(power[1024], std::lround(std::pow(1024 / 2047.0, 2.0) * 65536));
  s.SetPenKind(kPenLighten);
  s.BeginStroke(&painted, image, 1, 1, 1);
  EXPECT_EQ(power[1024], std::lround(std::pow(1024 / 2047.0, 0.5) * 65536));
  s.SetEffect(-500);  // 1 / 0: the table stays linear instead
  s.BeginStroke(&painted, image, 1, 1, 1);
  EXPECT_EQ(power[2047], 65536);
  EXPECT_EQ(power[1024], std::lround(1024 / 2047.0 * 65536));

  // The neutral colour comes from the layer's blend row.
  FakePaintDocument doc;
  doc.blendRow = TBlendRow::brMultiply;
  s.ResetForStroke(&doc, 0, 0, 0);
  EXPECT_EQ(s.NeutralColor, BlendRowNeutralColor(TBlendRow::brMultiply));
}
