// The preset previews and the brush preview of a parameter set.
#include "model/preset_previews.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "paint/gradation.h"
#include "paint/paint_param.h"
#include "paint/pattern.h"
#include "kit/ui_colors.h"

namespace kp {
namespace {

// Pixels read as 0xAARRGGBB, so red is 0x00FF0000 here while a gradation stop's red sits in the
// low byte.
uint32_t Px(const TMemoryGraphic& g, int32_t x, int32_t y) { return g.GetPixel(x, y); }

// A two-stop gradation from opaque red to fully transparent blue.
// (Colours 0xSSBBGGRR, S the colour source: 255 the stop's own colour.)
std::unique_ptr<CGradObj> RedToClear() {
  auto g = CGradObj::CreateTwoColor(0xFF0000FFu, 0xFFFF0000u, "test");
  // The top byte of a stop colour is its source and not an alpha, so the transparency of the
  // second stop has to be given separately.
  g->Stops().SetStopColor(1, 0xFFFF0000u, 0x10000, 0);
  g->Stops().UpdateLayout();
  return g;
}

// A w × h bitmap pattern whose pixel (x, y) holds v(x, y).
template <class F>
std::unique_ptr<CPat8> BitmapPattern(int32_t w, int32_t h, F v) {
  // Fills the channel pixel by pixel through v, whose result is stored as one byte, and marks the
  // pattern valid once the contents are complete.
  auto p = std::make_unique<CPat8>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *PixelAddress8(*p->Channel(), x, y) = v(x, y);
  p->SetValid(true);
  return p;
}

// The frame takes 2 pixels on each side: bounds of 20 × 16 leave a content of 16 × 12 at (2, 2) to
// (18, 14). The outer ring is the button shadow, the inner one the window colour.
TEST(PresetPreview, FrameSurroundsTheContentAndSameSizeRedrawsNothing) {
  TSwatchPreview preview;
  int invalidated = 0;
  preview.OnInvalidate = [&] { ++invalidated; };
  preview.SetBounds(20, 16);
  EXPECT_EQ(preview.ContentSurface().Width(), 16);
  EXPECT_EQ(preview.ContentSurface().Height(), 12);
  EXPECT_EQ(preview.ContentRect(), (TRectLTRB{2, 2, 18, 14}));
  const TUIColors& c = UIColors();
  EXPECT_EQ(Px(preview.FrameSurface(), 0, 0), c.BtnShadow);
  EXPECT_EQ(Px(preview.FrameSurface(), 19, 15), c.BtnShadow);
  EXPECT_EQ(Px(preview.FrameSurface(), 1, 1), c.Window);
  EXPECT_EQ(Px(preview.FrameSurface(), 2, 2), 0xFFFFFFFFu);
  const int draws = preview.FrameDraws();
  // The callback was attached before the first SetBounds, so it has seen each frame draw, and the
  // two counts must agree.
  EXPECT_EQ(invalidated, draws);
  preview.SetBounds(20, 16);
  EXPECT_EQ(preview.FrameDraws(), draws);
  preview.SetBounds(21, 16);
  // One pixel more in width is a real change and costs exactly one redraw.
  EXPECT_EQ(preview.FrameDraws(), draws + 1);
}

// A colour with alpha 0 would be invisible, so SetColor stores 0x00123456 as 0xFF123456; the
// stored colour, the content and the frame must agree on it.
TEST(PresetPreview, SwatchWithAlphaZeroShowsOpaque) {
  TSwatchPreview preview;
  preview.SetBounds(12, 12);
  preview.SetColor(0x00123456u);
  EXPECT_EQ(preview.Color(), 0xFF123456u);
  EXPECT_EQ(Px(preview.FrameSurface(), 5, 5), 0xFF123456u);
  EXPECT_EQ(Px(preview.ContentSurface(), 0, 0), 0xFF123456u);
}

// With (x - 2) / 4 + (y - 2) / 4 in whole numbers, an even sum is light and an odd one dark: (5,
// 5) gives 0, (6, 2) gives 1 and (6, 6) gives 2.
TEST(PresetPreview, GradationWithoutOneShowsTheBareCheckerboard) {
  TGradientPreview preview;
  EXPECT_TRUE(preview.Checker());
  preview.SetBounds(24, 24);
  const TMemoryGraphic& f = preview.FrameSurface();
  // Cells of 4 from (2, 2): white first, light grey beside it.
  EXPECT_EQ(Px(f, 2, 2), TPresetPreview::kCheckerLight);
  EXPECT_EQ(Px(f, 5, 5), TPresetPreview::kCheckerLight);
  EXPECT_EQ(Px(f, 6, 2), TPresetPreview::kCheckerDark);
  EXPECT_EQ(Px(f, 2, 6), TPresetPreview::kCheckerDark);
  EXPECT_EQ(Px(f, 6, 6), TPresetPreview::kCheckerLight);
}

// The blending over the checkerboard happens in the frame surface alone; the content surface keeps
// the gradation with its own alpha.
TEST(PresetPreview, GradationBlendsOverTheCheckerByItsAlpha) {
  auto g = RedToClear();
  TGradAttr attr;
  InitGradAttr(attr);
  TGradientPreview preview;
  preview.SetBounds(44, 12);
  preview.SetGradation(g.get(), attr);
  // This reference is read again after the gradation is removed, so the preview must redraw into
  // the same surface object and not replace it.
  const TMemoryGraphic& f = preview.FrameSurface();
  // The opaque red start covers the checker; the clear end shows it.
  EXPECT_EQ(Px(f, 2, 2) & 0x00FFFFFFu, 0x00FF0000u);
  // Bounds of 44 leave 40 content columns from x = 2, so frame column 41 is the last, content
  // column 39. Either checker shade is accepted there.
  const uint32_t end = Px(f, 41, 2);
  EXPECT_TRUE(end == TPresetPreview::kCheckerLight || end == TPresetPreview::kCheckerDark) << std::hex << end;
  // The content keeps the gradation's alpha as it is.
  EXPECT_EQ(Px(preview.ContentSurface(), 0, 0) >> 24, 0xFFu);
  EXPECT_LT(Px(preview.ContentSurface(), 39, 0) >> 24, 0x10u);
  // Removing the gradation must redraw the frame, or the red start would still cover the light
  // cell at (2, 2).
  preview.SetGradation(nullptr, attr);
  EXPECT_EQ(Px(f, 2, 2), TPresetPreview::kCheckerLight);
}

// Gives the gradation a repeat count of 1 and passes 2 to both functions. DrawGradationPreview
// follows the passed count, RenderGradationPreview the gradation's own.
TEST(PresetPreview, DrawGradationPreviewFollowsTheGivenAttributes) {
  auto g = RedToClear();
  TGradAttr own = g->Attr();
  own.RepeatCount = 1;
  g->SetAttr(own);
  TMTC a(40, 4), b(40, 4);
  TGradAttr twice;
  InitGradAttr(twice);
  twice.RepeatCount = 2;
  ASSERT_TRUE(DrawGradationPreview(a, *g, twice));
  ASSERT_TRUE(RenderGradationPreview(b, *g, twice));
  // Reads a pixel of the top row as one 32-bit value, whose upper 8 bits are the alpha compared
  // below.
  auto at = [](TMTC& m, int x) { return *static_cast<uint32_t*>(m.PixelAddress(x, 0)); };
  // Two periods: the second half starts red again; the gradation's own
  // single period does not.
  EXPECT_GT(at(a, 20) >> 24, 0xE0u);
  // Column 20 of 40 is halfway through a single period, where alpha has fallen to about 0x80. With
  // two periods of 20 columns it is the start of the second, near 0xFF.
  EXPECT_LT(at(b, 20) >> 24, 0xA0u);
  TGradAttr bad = twice;
  // A shape the drawing does not accept is reported by a false result.
  bad.Shape = 3;
  EXPECT_FALSE(DrawGradationPreview(a, *g, bad));
}

// Alpha is masked off in both checks, so they fix the colour as white and leave the opacity open.
TEST(PresetPreview, ToneWithoutPatternIsWhite) {
  TTonePreview preview;
  preview.SetBounds(10, 10);
  EXPECT_EQ(Px(preview.ContentSurface(), 0, 0) & 0x00FFFFFFu, 0x00FFFFFFu);
  EXPECT_EQ(Px(preview.FrameSurface(), 5, 5) & 0x00FFFFFFu, 0x00FFFFFFu);
}

// Content column x shows column (x - 1) mod 4 of the scaled tile, whose columns 0 and 1 are inked.
// So x = 0 gives 3, clear, and x = 5 gives 0, inked. Bounds of 16 leave the 12 columns listed.
TEST(PresetPreview, BitmapToneAtHalfTilesAtHalfSizeFromItsOrigin) {
  // 8 × 8: left half inked (value 255), right half clear.
  auto p = BitmapPattern(8, 8, [](int32_t x, int32_t) { return x < 4 ? 255 : 0; });
  p->Scale = 50;
  p->OriginX = 1;
  p->OriginY = 0;
  TTonePreview preview;
  preview.SetBounds(16, 8);
  preview.SetPattern(p.get());
  const TMemoryGraphic& c = preview.ContentSurface();
  // Scaled to 4 wide: columns 1, 2 inked, 3, 4 clear, 5, 6 inked ... and
  // column 0 wraps to the clear end of the tile before the origin.
  const int expectInk[12] = {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0};
  for (int x = 0; x < 12; ++x) {
    // One colour channel is enough to tell the two apart: ink is black with 0, the ground white
    // with 255.
    const uint32_t blue = Px(c, x, 0) & 0xFF;
    if (expectInk[x])
      EXPECT_EQ(blue, 0u) << x;
    else
      EXPECT_EQ(blue, 0xFFu) << x;
  }
  p->Inverted = 1;
  // The pattern's field changed behind the preview's back, so the same pointer is set again to
  // redraw; SetPattern must not skip a pointer it already holds.
  preview.SetPattern(p.get());
  EXPECT_EQ(Px(c, 1, 0) & 0xFF, 0xFFu);
  EXPECT_EQ(Px(c, 3, 0) & 0xFF, 0u);
}

// The preview shows 32 × 32 = 1024 pixels. At a density of 50 roughly half should be dark, so
// asking for more than 200 of each side leaves wide room for the screen's angle and edges.
TEST(PresetPreview, GeneratedToneDarkensAndAFailedToneStaysCleared) {
  CPat8Tone tone;
  SToneAttr a;
  InitToneAttr(a);
  a.Kind = 0;
  a.Resolution = 80;
  a.LineCount = 10;
  a.Density = 50;
  a.Angle = 45;
  ASSERT_TRUE(tone.Generate(&a, nullptr, true, nullptr));
  TTonePreview preview;
  preview.SetBounds(36, 36);
  preview.SetPattern(&tone);
  const TMemoryGraphic& c = preview.ContentSurface();
  int dark = 0, light = 0;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) ((Px(c, x, y) & 0xFF) < 128 ? dark : light)++;
  EXPECT_GT(dark, 200);
  EXPECT_GT(light, 200);
  // A pitch the generator refuses leaves the window colour.
  SToneAttr bad = a;
  bad.LineCount = 1000;
  CPat8Tone refused;
  // Generated with good attributes first; the refused ones are then written over the stored copy,
  // so the failure comes while the preview draws and not here.
  refused.Generate(&a, nullptr, true, nullptr);
  const_cast<SToneAttr&>(refused.Attr()) = bad;
  preview.SetPattern(&refused);
  // The same preview showed the good tone a moment ago, so this also proves that the old picture
  // is cleared before the failed attempt.
  EXPECT_EQ(Px(c, 3, 3), UIColors().Window);
}

// Bounds of 20 leave a 16 × 16 content with its centre at (8, 8). A nib of size 6 reaches about 3
// pixels from there, which leaves the corner untouched.
TEST(PresetPreview, NibPreviewDrawsInWindowText) {
  TPenNibPreview preview;
  TNibInfo info;
  InitNibInfo(info);
  info.Size = 6;
  preview.SetBounds(20, 20);
  preview.SetNibParams(info);
  EXPECT_EQ(preview.NibInfo().Size, 6.0f);
  const TMemoryGraphic& c = preview.ContentSurface();
  // The soft centre is nearly the window text (black), the corner the
  // window colour.
  EXPECT_LT(Px(c, 8, 8) & 0xFF, 0x40u);
  EXPECT_EQ(Px(c, 0, 0), UIColors().Window);
}

// ---- the brush preview of a parameter set ----

int InkedPixels(const TMemoryGraphic& g, const TRectLTRB& r) {
  // Counts pixels whose low byte is not 255, so it needs a white ground, and the faintest grey
  // counts as ink. The right and bottom edges are exclusive.
  int n = 0;
  for (int y = r.t; y < r.b; ++y)
    for (int x = r.l; x < r.r; ++x) n += (g.GetPixel(x, y) & 0xFF) != 0xFF;
  return n;
}

// Draws each kind twice on separate white surfaces and compares the bytes, so a stroke that varied
// from one call to the next would fail.
TEST(PaintParamPreview, DrawsTheSameStrokeEveryTimeInsideItsRectangle) {
  for (TPaintKind kind : {TPaintKind{0}, TPaintKind{9}, TPaintKind{12}, TPaintKind{17}}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TPaintParam param(kind);
    TMemoryGraphic a({64, 64}, 0xFFFFFFFFu), b({64, 64}, 0xFFFFFFFFu);
    const TRectLTRB r{8, 8, 56, 56};
    ASSERT_TRUE(param.DrawPreview(a, r));
    ASSERT_TRUE(param.DrawPreview(b, r));
    EXPECT_EQ(std::memcmp(a.Bits(), b.Bits(), 64 * 64 * 4), 0);
    EXPECT_GT(InkedPixels(a, r), 40);
    // Equal counts for the whole surface and for the rectangle mean that no ink fell outside it.
    EXPECT_EQ(InkedPixels(a, {0, 0, 64, 64}), InkedPixels(a, r));
  }
}

// Lists keep their brushes' pictures by the preview key: every value the
// stroke reads changes it, the name does not.
TEST(PaintParamPreview, KeyFollowsEveryValueTheStrokeReads) {
  // Makes a new object on each call, so equal keys show that the key depends on the values and not
  // on the object's identity.
  const auto base = [] {
    auto p = std::make_unique<TPaintParam>(9);
    const uint8_t nib[4] = {0, 255, 255, 0};
    p->SetBitmapBytes(nib, 2, 2);
    return p;
  };
  const std::string key = base()->PreviewKey();
  EXPECT_EQ(base()->PreviewKey(), key);
  // Each row changes one property and states whether the key must follow. Several changes halve
  // the value and add 0.1, so that zero moves too: 1 becomes 0.6 and 0 becomes 0.1, where halving
  // alone would leave 0 as it is.
  struct Row {
    const char* what;
    std::function<void(TPaintParam&)> change;
    bool changes;
  } rows[] = {
      {"name", [](TPaintParam& p) { p.SetName("other"); }, false},
      {"kind", [](TPaintParam& p) { p.SetKind(12); }, true},
      {"opacity", [](TPaintParam& p) { p.SetOpacity(p.Values.Opacity / 2); }, true},
      {"spacing", [](TPaintParam& p) { p.SetSpacing(p.Values.Spacing + 0.25f); }, true},
      {"width", [](TPaintParam& p) { p.SetWidth(p.Values.Width + 1); }, true},
      {"min size", [](TPaintParam& p) { p.SetMinSize(p.Values.MinSize / 2 + 0.1f); }, true},
      {"pressure size", [](TPaintParam& p) { p.SetPressureSize(!p.Values.PressureSize); }, true},
      {"pressure opacity", [](TPaintParam& p) { p.SetPressureOpacity(!p.Values.PressureOpacity); }, true},
      {"aspect", [](TPaintParam& p) { p.SetAspect(p.Values.Aspect / 2 + 0.1f); }, true},
      {"rotation", [](TPaintParam& p) { p.SetRotation(p.Values.Rotation + 30); }, true},
      {"hardness", [](TPaintParam& p) { p.SetHardness(p.Values.Hardness / 2 + 0.1f); }, true},
      {"curve", [](TPaintParam& p) { p.SetFalloffKind(static_cast<uint8_t>(p.Values.Curve + 1)); }, true},
      {"edge", [](TPaintParam& p) { p.SetEdge(!p.Values.Edge); }, true},
      {"anti-alias", [](TPaintParam& p) { p.SetNibOption(!p.Values.NoAntiAlias); }, true},
      {"nib scale", [](TPaintParam& p) { p.SetNibScale(p.Values.BitmapScale + 0.5f); }, true},
      {"nib bytes", [](TPaintParam& p) {
         // Same size as the base nib with one byte changed from 255 to 254, so a key built from
         // the dimensions alone would miss it.
         const uint8_t nib[4] = {0, 255, 254, 0};
         p.SetBitmapBytes(nib, 2, 2);
       }, true},
      {"no nib", [](TPaintParam& p) { p.SetBitmapNib(static_cast<const TChannel*>(nullptr)); }, true},
  };
  for (const Row& r : rows) {
    // A fresh parameter set for each row keeps an earlier change from hiding that a later one has
    // no effect.
    auto p = base();
    r.change(*p);
    EXPECT_EQ(p->PreviewKey() != key, r.changes) << r.what;
  }
}

// A rectangle of zero width and one whose right edge lies left of its left edge are both refused
// with false, and the surface stays white.
TEST(PaintParamPreview, EmptyRectangleAndHugeNibs) {
  TPaintParam param(9);
  TMemoryGraphic g({32, 32}, 0xFFFFFFFFu);
  EXPECT_FALSE(param.DrawPreview(g, {10, 10, 10, 20}));
  EXPECT_FALSE(param.DrawPreview(g, {10, 10, 5, 20}));
  EXPECT_EQ(InkedPixels(g, {0, 0, 32, 32}), 0);
  // A nib far larger than the cell is reduced to fit; a rectangle partly
  // outside the surface is clipped.
  param.SetWidth(500);
  // The 32 × 32 rectangle starts at -8, so its visible part is the 24 × 24 corner. The nib width
  // of 500 is far beyond that, yet the strip from column 24 on must stay white.
  EXPECT_TRUE(param.DrawPreview(g, {-8, -8, 24, 24}));
  EXPECT_GT(InkedPixels(g, {0, 0, 24, 24}), 0);
  EXPECT_EQ(InkedPixels(g, {24, 0, 32, 32}), 0);
}

}  // namespace
}  // namespace kp

