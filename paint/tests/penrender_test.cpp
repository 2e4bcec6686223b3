#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "paint/drawing_context.h"
#include "paint/falloff.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint_fixture.h"
#include "raster/color.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"

using namespace kp;
using namespace kp::test;

namespace {

constexpr uint32_t kRenderStripeA = 0xFFE0D040, kRenderStripeB = 0xFF3060C0;
uint32_t RenderStripe(int32_t x, int32_t y) { return ((x / 8 + y / 8) & 1) ? kRenderStripeB : kRenderStripeA; }

// A renderer bound to a stroke and a document whose layer holds an opaque
// 64 × 64 checkerboard of 8-pixel cells; the work image starts as a copy.
struct RenderRig {
  FakePaintDocument doc;
  ScopedDrawWindow window{&doc};
  TStroke stroke{2};
  CPenRender render{&stroke};
  TMTC image{64, 64};

  RenderRig() {
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) *PixelAddress32(image, x, y) = RenderStripe(x, y);
    doc.pixels = std::make_unique<CBlockVMTC>(64, 64);
    doc.pixels->CopyFromTMTCRect(image, {0, 0}, {0, 0, 64, 64}, 255);
    stroke.SetColor(0xC02010);
    TFalloffParams falloff;
    falloff.Kind = kProfileLinear;
    falloff.Hardness = 500;
    render.SetFalloffParams(falloff);
    render.SetPaper(&doc);
    doc.context.SelectPlotProcs(stroke, &doc);
    render.UpdateColors();
  }

  // Ten dabs from (16, 32) to the right, along a slight wave.
  void Walk(float size, float opacity) {
    for (int32_t i = 0; i < 10; ++i) {
      const float x = 16.0f + 3.3f * i, y = 32.0f + 2.0f * std::sin(i * 0.7f);
      if (render.Mode() == CPenRender::kModeBlur) render.SetBlurSource(doc.pixels.get(), size);
      render.DrawDab(image, {x, y, opacity}, render.PaintColor(), size);
    }
  }
};

struct ModeCase {
  const char* name;
  uint8_t mode, subMode;
  uint16_t effect1, effect2, effect3;
  uint64_t golden;
};

}  // namespace

// ---- the seven modes --------------------------------------------------------------------

TEST(PenRender, GoldensOfTheSevenModes) {
  const ModeCase cases[] = {
      {"airbrush", 0, 0, 0, 0, 0, 0xb30ce902d01474fdull},   {"watercolour", 1, 0, 50, 40, 30, 0x4ce69427744cfcb1ull},
      {"blur", 2, 0, 60, 0, 0, 0xe07e2bb6da083033ull},      {"eraser", 3, 0, 0, 0, 0, 0xa64f19db05a600e8ull},
      {"stretch", 4, 0, 0, 0, 0, 0xcdd0607a8de5118aull},    {"finger", 5, 0, 0, 0, 0, 0x598b05582a08eb0full},
      {"burn", 6, 0, 80, 0, 0, 0x606787e17be21798ull},      {"dodge", 6, 1, 80, 0, 0, 0x8757b8103aec6859ull},
  };
  for (const ModeCase& c : cases) {
    RenderRig rig;
    TPenMethodKind kind;
    kind.Mode = c.mode;
    kind.SubMode = c.subMode;
    kind.Effect1 = c.effect1;
    kind.Effect2 = c.effect2;
    kind.Effect3 = c.effect3;
    rig.render.SetModesAndValues(kind, 7);
    rig.render.BeginStroke(rig.image, 16, 32, 1);
    rig.Walk(6.0f, 0.9f);
    EXPECT_EQ(Hex(ImageHash(rig.image)), Hex(c.golden)) << c.name;
  }
}

TEST(PenRender, WhatEachModeDoesToThePixels) {
  // The same walk with full opacity at the centre of the first dab.
  auto run = [](uint8_t mode, uint8_t subMode, uint16_t effect1, bool keepAlpha, float at = 12) {
    auto rig = std::make_unique<RenderRig>();
    TPenMethodKind kind;
    kind.Mode = mode;
    kind.SubMode = subMode;
    kind.Effect1 = effect1;
    rig->render.SetModesAndValues(kind, 7);
    rig->stroke.SetKeepAlpha(keepAlpha);
    rig->doc.context.SelectStrokePlotProcs(rig->stroke);
    rig->render.BeginStroke(rig->image, at, 12, 1);
    if (mode == CPenRender::kModeBlur) rig->render.SetBlurSource(rig->doc.pixels.get(), 5);
    EXPECT_TRUE(rig->render.DrawDab(rig->image, {at, 12.0f, 1.0f}, rig->render.PaintColor(), 5));
    return rig;
  };
  // Airbrush: the paint colour at the hard core, nothing beyond the radius.
  auto air = run(CPenRender::kModeAirbrush, 0, 0, false);
  EXPECT_EQ(air->image.GetPixel(11, 11), 0xFFC02010u);
  EXPECT_EQ(air->image.GetPixel(11, 18), RenderStripe(11, 18));
  // Eraser on opaque pixels at full coverage: alpha 0, colour untouched.
  auto eraser = run(CPenRender::kModeEraser, 0, 0, false);
  EXPECT_EQ(eraser->image.GetPixel(11, 11), RenderStripe(11, 11) & 0x00FFFFFFu);
  // With keep-alpha it paints the layer's neutral colour instead.
  auto keep = run(CPenRender::kModeEraser, 0, 0, true);
  EXPECT_EQ(keep->image.GetPixel(11, 11), 0xFF000000u | BlendRowNeutralColor(TBlendRow::brStandard));
  // Blur with effect 0 still averages a 3 × 3 box: at a cell edge 3 pixels
  // of one cell and 6 of the other mix, a cell's inside stays.
  auto blur = run(CPenRender::kModeBlur, 0, 0, false, 8);
  EXPECT_EQ(blur->image.GetPixel(10, 13), RenderStripe(10, 13));
  EXPECT_NE(blur->image.GetPixel(8, 11), RenderStripe(8, 11));
  EXPECT_EQ(blur->image.GetPixel(8, 11), 0xFF000000u | (0xC0 * 3 + 0x40 * 6) / 9 | ((0x60 * 3 + 0xD0 * 6) / 9) << 8 |
                                          ((0x30 * 3 + 0xE0 * 6) / 9) << 16);
  // Burn darkens, dodge lightens; the dab colour plays no part.
  auto burn = run(CPenRender::kModeBurn, 0, 100, false);
  auto dodge = run(CPenRender::kModeBurn, 1, 100, false);
  const uint32_t before = RenderStripe(12, 12), burnt = burn->image.GetPixel(12, 12), dodged = dodge->image.GetPixel(12, 12);
  EXPECT_LT(ColorToHSL(&burnt).L, ColorToHSL(&before).L);
  EXPECT_GT(ColorToHSL(&dodged).L, ColorToHSL(&before).L);
  EXPECT_EQ(ChannelA(burnt), 255u);
}

TEST(PenRender, WatercolourWithoutEffectDistanceStartsFromThePaintColour) {
  RenderRig rig;
  TPenMethodKind kind;
  kind.Mode = CPenRender::kModeWatercolor;
  kind.Effect1 = 100;  // the pick-up keeps the canvas colour
  rig.render.SetModesAndValues(kind, 7);
  rig.render.BeginStroke(rig.image, 12, 12, 1);
  EXPECT_EQ(rig.stroke.MixColor, AverageColor11(rig.image, 12, 12));
  ASSERT_TRUE(rig.render.DrawDab(rig.image, {12, 12, 1}, 0, 5));
  EXPECT_EQ(rig.stroke.WorkColor, 0xC02010u) << "effect3 0: the full way to the paint colour at once";
  // 35 % of full opacity at the core.
  const uint32_t p = rig.image.GetPixel(11, 11), s = RenderStripe(11, 11);
  EXPECT_EQ(ChannelR(p), Lerp255(0xC0, ChannelR(s), (255 * 0x5999) >> 16));
}

TEST(PenRender, AliasedNibsPaintFullCoverageWhereverTheNibTouches) {
  RenderRig rig;
  rig.render.SetNibOption(1);
  TMTC clear(32, 32);
  clear.Fill(0);
  ASSERT_TRUE(rig.render.DrawDab(clear, {16, 16, 1}, 0xFFFFFF, 6));
  int32_t touched = 0;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const uint32_t p = clear.GetPixel(x, y);
      ASSERT_TRUE(p == 0 || p == 0xFFFFFFFFu) << x << "," << y << " " << std::hex << p;
      touched += p != 0;
    }
  EXPECT_GT(touched, 100);  // about π × 6²
  EXPECT_LT(touched, 140);
}

TEST(PenRender, ClippedDabsDrawTheInsidePartAndNothingElse) {
  RenderRig rig;
  // A dab across the left edge equals the inside part of the same dab 32
  // pixels further right (same sub-pixel position).
  TMTC a(64, 64), b(64, 64);
  a.Fill(0);
  b.Fill(0);
  ASSERT_TRUE(rig.render.DrawDab(a, {1.3f, 20.6f, 0.8f}, 0xFFFFFF, 6));
  ASSERT_TRUE(rig.render.DrawDab(b, {33.3f, 20.6f, 0.8f}, 0xFFFFFF, 6));
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x + 32, y)) << x << "," << y;
  EXPECT_EQ(rig.render.Dab().ClipX, 0);
  // Entirely outside, or with opacity 0: nothing, and false.
  EXPECT_FALSE(rig.render.DrawDab(a, {-20, 20, 1}, 0xFFFFFF, 6));
  EXPECT_FALSE(rig.render.DrawDab(a, {20, 20, 0}, 0xFFFFFF, 6));
  TChannel channel(8, 8);
  EXPECT_FALSE(rig.render.DrawChannelDab(channel, {4, 4, 0}, 255, 2));
}

TEST(PenRender, ClippedSmudgesReadTheirWindowAtTheClipOffsets) {
  // Image b is image a moved 32 pixels right, its left edge column repeated
  // into the gap: a smudge near a's left edge and the same smudge in b see
  // the same canvas and must paint the same pixels.
  auto make = [](int32_t shift) {
    auto rig = std::make_unique<RenderRig>();
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x)
        *PixelAddress32(rig->image, x, y) = 0xFF000000u | (std::max(x - shift, 0) * 7) << 16 | (y * 3) << 8;
    rig->render.SetModes(CPenRender::kModeStretch, 0, 0, 0);
    rig->render.BeginStroke(rig->image, 3.5f + shift, 20.5f, 1);
    for (float x : {3.5f, 2.5f, 1.5f, 0.5f})
      rig->render.DrawDab(rig->image, {x + shift, 20.5f, 1}, 0, 5);
    return rig;
  };
  auto a = make(0), b = make(32);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 32; ++x)
      ASSERT_EQ(a->image.GetPixel(x, y), b->image.GetPixel(x + 32, y)) << x << "," << y;
  EXPECT_NE(a->image.GetPixel(0, 20), 0xFF000000u | (20 * 3) << 8) << "the smudge moved colour";
}

TEST(PenRender, ChannelDabsOfSmallSizesAreDrawnTwice) {
  RenderRig rig;
  TChannel channel(16, 16);
  channel.Fill(0);
  const CPenShape& shape = rig.render.Rasteriser();
  struct Case {
    float size;
    int64_t builds;
  } cases[] = {{0.4f, 1}, {0.5f, 2}, {2.0f, 2}, {2.99f, 2}, {3.0f, 1}, {6.0f, 1}};
  for (const Case& c : cases) {
    rig.render.SetYMajor(true);
    const int64_t before = shape.BuildCount();
    EXPECT_TRUE(rig.render.DrawChannelDab(channel, {8, 8, 1}, 255, c.size)) << c.size;
    EXPECT_EQ(shape.BuildCount() - before, c.builds) << c.size;
    EXPECT_EQ(rig.render.GetModeRecord().SubPixel, 0) << "the sub-pixel flag is put back";
    EXPECT_EQ(rig.render.YMajor(), c.builds == 1) << "the second pass leaves y-major at 0";
  }
  EXPECT_EQ(channel.GetPixel(8, 8), 255);
}

// ---- settings ------------------------------------------------------------------------------

TEST(PenRender, ModesRefuseBytesBeyondTheTablesAndKeepMarkers) {
  TStroke stroke(2);
  CPenRender render(&stroke);
  EXPECT_TRUE(render.SetModes(6, 1, 1, 5));
  EXPECT_EQ(render.GetModeRecord().Channel, 1) << "stored as 0 or 1";
  for (uint8_t mode : {uint8_t{7}, uint8_t{100}, uint8_t{254}}) {
    EXPECT_FALSE(render.SetModes(mode, CPenRender::kKeep, -1, -1)) << int(mode);
    EXPECT_EQ(render.Mode(), 6) << "a replayed mode byte past the tables is refused";
  }
  EXPECT_FALSE(render.SetModes(CPenRender::kKeep, CPenRender::kKeep, -1, -1));
  EXPECT_TRUE(render.SetModes(0, CPenRender::kKeep, -1, 0));
  EXPECT_EQ(render.GetModeRecord().SubPixel, 1);
  EXPECT_EQ(render.GetModeRecord().SubMode, 1);

  // The value groups: bit 0 bytes 4..7, bit 1 bytes 8..11, bit 2 bytes 12..15.
  TPenMethodKind values;
  values.Effect1 = 11;
  values.Effect2 = 22;
  values.Effect3 = 33;
  values.Reserved[4] = 44;
  EXPECT_TRUE(render.SetModeValues(values, 1));
  EXPECT_EQ(render.GetModeRecord().Effect2, 22);
  EXPECT_EQ(render.GetModeRecord().Effect3, 0);
  EXPECT_FALSE(render.SetModeValues(values, 1));
  EXPECT_TRUE(render.SetModeValues(values, 4));
  EXPECT_EQ(render.GetModeRecord().Reserved[4], 44);
  EXPECT_EQ(render.GetModeRecord().Effect3, 0);
  EXPECT_TRUE(render.SetModeValues(values, 2));
  EXPECT_EQ(render.GetModeRecord(), (TPenMethodKind{0, 1, 1, 0, 11, 22, 33, {0, 0, 0, 0, 44, 0}}));
}

TEST(PenRender, SizesOfParametricAndBitmapNibs) {
  TStroke stroke(2);
  CPenRender render(&stroke);
  EXPECT_EQ(render.NibSize(), 10.0f);
  TNibGeometry g;
  InitNibGeometry(g, 20);
  SetNibGeometryMinSize(g, 0.25f);
  EXPECT_TRUE(render.SetNibParams(g));
  EXPECT_FALSE(render.SetNibParams(g));
  EXPECT_EQ(render.NibSize(), 20.0f);
  EXPECT_EQ(render.MinNibSize(20), 5.0f);
  EXPECT_EQ(render.DabInterval(10, 0.1f), 1.0f) << "a float product: exactly 1";
  EXPECT_EQ(render.DabExtent(2.2f), (TPoint{3, 3}));

  // A 40 × 10 bitmap nib at 150 %: intervals on the full longer side.
  auto bitmap = std::make_unique<TChannel>(40, 10);
  bitmap->Fill(0);
  CPenShapeObj nib;
  nib.SetParams(nullptr, nullptr, nullptr);
  ASSERT_TRUE(nib.TakeBitmap(std::move(bitmap), true));
  ASSERT_TRUE(nib.SetScale(150));
  render.SetPenShape(&nib, false, false, false);
  ASSERT_TRUE(render.HasBitmapNib());
  TMTC image(8, 8);
  render.BeginStroke(image, 0, 0, 1);
  EXPECT_EQ(render.SavedScale(), 150);
  EXPECT_EQ(render.NibSize(), 150.0f);
  EXPECT_EQ(render.DabInterval(150, 0.5f), 30.0f);
  EXPECT_EQ(render.DabExtent(150), (TPoint{30, 8}));
  // minimum + (saved − minimum) × 25 / 100, in integers.
  EXPECT_EQ(render.MinNibSize(150), static_cast<float>(nib.MinScale() + (150 - nib.MinScale()) * 25 / 100));
  // A dab sets the nib's scale; the end of the stroke puts it back.
  EXPECT_TRUE(render.DrawDab(image, {4, 4, 1}, 0, 120));
  EXPECT_EQ(nib.ScalePercent(), 120);
  render.RestoreNibScale();
  EXPECT_EQ(nib.ScalePercent(), 150);
  render.SetPenShape(nullptr, false, false, false);
  EXPECT_FALSE(render.HasBitmapNib());
  EXPECT_EQ(render.SavedScale(), 0);
}

// ---- failures --------------------------------------------------------------------------------

TEST(PenRender, TheThreeChecksRaiseAnAssertionFailure) {
  CPenRender render(nullptr);
  try {
    render.UpdateColors();
    FAIL() << "no stroke";
  } catch (const EAssertionFailure& e) {
    EXPECT_EQ(e.Source(), "main\\pen");
    EXPECT_EQ(std::string(e.what()), "Assertion failure (main\\pen, line " + std::to_string(e.Line()) + ")");
  }
  // A nib the rasteriser cannot build (above 512 px).
  RenderRig rig;
  TMTC image(8, 8);
  EXPECT_THROW(rig.render.DrawDab(image, {4, 4, 1}, 0, 600), EAssertionFailure);
  // Values from a replayed record that 16.16 cannot hold are refused quietly.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(rig.render.DrawDab(image, {nan, 4, 1}, 0, 5));
  EXPECT_FALSE(rig.render.DrawDab(image, {40000, 4, 1}, 0, 5));
  EXPECT_FALSE(rig.render.DrawDab(image, {4, 4, 1}, 0, nan));
  EXPECT_FALSE(rig.render.DrawDab(image, {4, 4, nan}, 0, 5));
  EXPECT_FALSE(rig.render.DrawDab(image, {4, 4, 1}, 0, 1e30f));
}

TEST(PenRender, ABlurBufferThatCannotGrowWarnsOncePerStroke) {
  fakes::ScopedFakeHost host;
  RenderRig rig;
  TPenMethodKind kind;
  kind.Mode = CPenRender::kModeBlur;
  kind.Effect1 = 60000;  // the largest box: 2 × 200 + 1 columns
  rig.render.SetModesAndValues(kind, 7);
  ScopedMemoryLimits limits(5 * 1024);  // the nib fits, the box of 401 × 16 bytes does not
  for (int32_t stroke = 0; stroke < 2; ++stroke) {
    rig.render.BeginStroke(rig.image, 20, 20, 1);
    for (int32_t i = 0; i < 3; ++i) {
      rig.render.SetBlurSource(rig.doc.pixels.get(), 6);
      EXPECT_TRUE(rig.render.DrawDab(rig.image, {20.0f + i, 20, 1}, 0, 6));
    }
  }
  ASSERT_EQ(host.messages.warnings.size(), 2u) << "once per stroke, not once per dab";
  EXPECT_EQ(host.messages.warnings[0], "メモリ不足によりぼかしの実行に失敗しました！");
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(rig.image.GetPixel(x, y), RenderStripe(x, y)) << "skipped dabs";
}

// Effect 1 is a 16-bit value a record may carry far beyond 100: the blur's
// radius stops at the classic blur's largest box, as its pixels show.
TEST(PenRender, ReplayedBlurEffectsStopAtTheClassicBox) {
  struct Case {
    uint16_t effect;
    float size;
    int32_t radius;
  };
  const Case cases[] = {{100, 6, 6}, {3334, 6, 200}, {60000, 6, 200}, {65535, 40, 200}, {65535, 1e9f, 200}};
  auto blurred = [](uint16_t effect, float size, int32_t* radius) {
    RenderRig rig;
    TPenMethodKind kind;
    kind.Mode = CPenRender::kModeBlur;
    kind.Effect1 = effect;
    rig.render.SetModesAndValues(kind, 7);
    rig.render.BeginStroke(rig.image, 20, 20, 1);
    rig.render.SetBlurSource(rig.doc.pixels.get(), size);
    *radius = rig.render.BlurRadius();
    rig.render.DrawDab(rig.image, {20, 20, 1}, 0, 6);
    return ImageHash(rig.image);
  };
  int32_t radius = 0;
  const uint64_t atTheBox = blurred(3334, 6, &radius);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    const uint64_t hash = blurred(c.effect, c.size, &radius);
    EXPECT_EQ(radius, c.radius);
    if (c.radius == 200) EXPECT_EQ(hash, atTheBox);
  }
}

TEST(PenRender, DabLoopsMatchTheOnePixelRoutinesEverywhere) {
  // Random pixels of any alpha, dabs of every size (supersampled nibs read
  // every m-th cell), sub-pixel and cached nibs, aliased or not, opacities
  // below 1, with and without keep-alpha: every pixel as the one-pixel
  // routine of the image write gives it from the nib cell under it.
  FakePaintDocument doc;
  ScopedDrawWindow window(&doc);
  TStroke stroke(2);
  CPenRender render(&stroke);
  render.SetPaper(&doc);
  TFalloffParams falloff;
  falloff.Hardness = 300;
  render.SetFalloffParams(falloff);
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  TMTC image(48, 40), expected(48, 40);
  for (int32_t round = 0; round < 160; ++round) {
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 48; ++x) *PixelAddress32(image, x, y) = next();
    expected.CopyBits(image);
    const bool keepAlpha = (round & 1) != 0;
    doc.protectAlpha = keepAlpha;  // the layer's flag decides
    doc.context.SelectPlotProcs(stroke, &doc);
    ASSERT_EQ(doc.context.CurrentImageWrite(), keepAlpha ? ImageWriteRoutine{BlendPixel} : ImageWriteRoutine{BlendPixelOver});
    render.SetModes(0, (round & 2) ? 1 : 0, -1, -1);
    render.SetNibOption((round & 4) ? 1 : 0);
    const float size = 0.3f + (next() % 2000) / 100.0f;
    const TStrokePoint at{(next() % 6000) / 100.0f - 6, (next() % 5200) / 100.0f - 6, (next() % 1000 + 1) / 1000.0f};
    const uint32_t colour = next();
    if (!render.DrawDab(image, at, colour, size)) continue;
    const TDabGeometry& dab = render.Dab();
    for (int32_t y = dab.Top; y < dab.Bottom; ++y)
      for (int32_t x = dab.Left; x < dab.Right; ++x) {
        int32_t cell = render.Rasteriser().SampleNib(x * 65536 + 0x8000 - dab.CentreX, y * 65536 + 0x8000 - dab.CentreY);
        if (render.GetNibOption()) cell = cell >= 1 ? 0xFF0000 : 0;
        const int32_t c = static_cast<int32_t>((int64_t{cell} * dab.Opacity) >> 32);
        if (c > 0) (keepAlpha ? BlendPixel : BlendPixelOver)(PixelAddress32(expected, x, y), colour, c);
      }
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 48; ++x)
        ASSERT_EQ(image.GetPixel(x, y), expected.GetPixel(x, y))
            << "round " << round << " at " << x << "," << y << " size " << size;
  }
}
