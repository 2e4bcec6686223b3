#include "kit/color_pickers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "kit/color_convert.h"
#include "kit/tests/surface_support.h"

using namespace kp;

namespace {

constexpr float kPickPi = std::numbers::pi_v<float>;
constexpr float kPickTwoPi = 2 * std::numbers::pi_v<float>;

bool AllFinite(const TPickerColor& c) {
  const float v[9] = {c.rgb.r, c.rgb.g, c.rgb.b, c.hsv.h, c.hsv.s, c.hsv.v, c.hsl.h, c.hsl.s, c.hsl.l};
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

// The box of the pixels where the display differs from the content (the
// markers), within columns [x0, x1); {-1, ...} when none differs.
struct PickDiffBox {
  int l = -1, t = -1, r = -1, b = -1;
  bool Empty() const { return l < 0; }
  double Cx() const { return (l + r) / 2.0; }
  double Cy() const { return (t + b) / 2.0; }
};
PickDiffBox MarkerBox(TCustomColorPicker& p, int x0, int x1) {
  const TMemoryGraphic& d = p.Display();
  const TMemoryGraphic& c = p.Content();
  PickDiffBox box;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = std::max(0, x0); x < std::min(x1, c.Width()); ++x) {
      if (d.GetPixel(x, y) == c.GetPixel(x, y)) continue;
      if (box.Empty()) box = {x, y, x, y};
      box.l = std::min(box.l, x), box.r = std::max(box.r, x);
      box.t = std::min(box.t, y), box.b = std::max(box.b, y);
    }
  return box;
}

TPickerColor HSVColour(float h, float s, float v) {
  TColorManager m;
  m.SetHSV(h, s, v);
  return m.GetColor();
}

}  // namespace

// ---- the base and the kinds' spaces ----------------------------------------------------

TEST(ColorPickers, SpacesOfEachKind) {
  struct Row {
    int kind;
    uint32_t spaces;
    uint8_t initial;
  } rows[] = {{kPickerSquare, 511, cpHSV},
              {kPickerSliders, 73, cpRGB},
              {kPickerTriangle, 72, cpHSL},
              {kPickerCircle, 432, cpLHS}};
  for (const Row& row : rows) {
    auto p = CreateColorPicker(row.kind);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetPickerKind(), row.kind);
    EXPECT_EQ(p->GetColorSpaces(), row.spaces);
    EXPECT_EQ(p->ColorSpace(), row.initial);
    p->SetColorSpace(200);  // above 15: unsupported
    EXPECT_EQ(p->ColorSpace(), row.initial);
  }
  EXPECT_FALSE(CreateColorPicker(4));
  EXPECT_FALSE(CreateColorPicker(-1));
}

TEST(ColorPickers, CircleRefusesRGBAndSwitchingKeepsColourAndHue) {
  TCircleColorPicker circle;
  circle.SetColorSpace(cpRGB);
  EXPECT_EQ(circle.ColorSpace(), cpLHS);

  // A grey with a hue: the hue must survive the hand-over of the manager.
  TColorPicker square;
  square.SetBounds(120, 100);
  square.SetColor(HSVColour(2.0f, 0, 0.5f));
  square.SetLiveGradient(false);
  int changes = 0;
  square.OnChange = [&](TCustomColorPicker&) { ++changes; };
  const TPickerColor before = square.GetColor();

  auto next = CreateColorPicker(kPickerCircle);
  TransferPicker(square, *next, cpHSV);
  EXPECT_EQ(next->ColorSpace(), cpLHS);
  EXPECT_EQ(IsEqualPickerColor(next->GetColor(), before), 0);
  EXPECT_EQ(next->GetColor().hsl.h, 2.0f);
  EXPECT_FALSE(next->LiveGradient());
  EXPECT_EQ(next->Width(), 120);
  EXPECT_TRUE(next->Content().IsValid());
  next->OnChange(*next);
  EXPECT_EQ(changes, 1);

  // A space the new kind supports is taken.
  auto sliders = CreateColorPicker(kPickerSliders);
  TransferPicker(*next, *sliders, cpHSL);
  EXPECT_EQ(sliders->ColorSpace(), cpHSL);
  EXPECT_EQ(sliders->GetColor().space, cpHSL);
}

// ---- TColorPicker -------------------------------------------------------------------

TEST(ColorPickerSquare, HueStripMarkerAndPresses) {
  TColorPicker p;
  p.SetBounds(120, 100);
  const TRectLTRB strip = p.StripRect();
  const int c = strip.b - strip.t - 1;
  p.SetColor(HSVColour(-kPickPi / 2, 1, 1));
  // The marker's middle three quarters of the way up the strip.
  const PickDiffBox box = MarkerBox(p, strip.l, strip.r);
  ASSERT_FALSE(box.Empty());
  EXPECT_NEAR(box.Cy(), strip.t + c / 4.0, 1.0);

  const TPoint o = p.PictureOffset();
  p.MouseDown(o.x + strip.l + 3, o.y + strip.t);
  EXPECT_EQ(p.DragMode(), 2);
  EXPECT_EQ(p.GetColor().hsv.h, kPickTwoPi);
  p.MouseMove(o.x + strip.l + 3, o.y + strip.b - 1);
  EXPECT_EQ(p.GetColor().hsv.h, 0);
  p.MouseMove(o.x, o.y + strip.t - 50);  // dragging beyond the top holds at 2pi
  EXPECT_EQ(p.GetColor().hsv.h, kPickTwoPi);
  p.MouseUp();
  EXPECT_EQ(p.DragMode(), 0);

  // The square: top-right is saturation 1, value 1; bottom-left 0, 0.
  const TRectLTRB sq = p.SquareRect();
  p.MouseDown(o.x + sq.r - 1, o.y + sq.t);
  EXPECT_EQ(p.GetColor().hsv.s, 1);
  EXPECT_EQ(p.GetColor().hsv.v, 1);
  p.MouseMove(o.x + sq.l - 30, o.y + sq.b + 30);
  EXPECT_EQ(p.GetColor().hsv.s, 0);
  EXPECT_EQ(p.GetColor().hsv.v, 0);
}

TEST(ColorPickerSquare, RGBStripWithoutLiveGradientsRunsRedToBlack) {
  TColorPicker p;
  p.SetBounds(120, 100);
  p.SetColorSpace(cpRGB);
  p.SetColor(PickerColorFromRGB(0.3f, 0.7f, 0.9f));
  const TRectLTRB s = p.StripRect();
  // Live: G and B of the colour, each byte x × 255 + 0.5 truncated.
  EXPECT_EQ(p.Content().GetPixel(s.l + 5, s.t), 0xFFFFB2E5u);
  p.SetLiveGradient(false);
  EXPECT_EQ(p.Content().GetPixel(s.l, s.t), 0xFFFF0000u);
  EXPECT_EQ(p.Content().GetPixel(s.r - 1, s.b - 1), 0xFF000000u);
}

// The corners of the square and the ends of the strip in every space, for
// one colour. Each is given as the three components of the space's family
// (canonical order); "hue" stands for the current hue, "end" for the hue of
// the last column, n columns from the first: (n - 1) × 2pi / n.
TEST(ColorPickerSquare, CornerColoursOfTheNineSpaces) {
  const float r = 0.2f, g = 0.6f, b = 0.8f;
  TColorPicker p;
  p.SetBounds(100, 82);  // square 72 × 72
  const TPickerColor colour = PickerColorFromRGB(r, g, b);
  const TRectLTRB sq = p.SquareRect();
  const int n = sq.r - sq.l;
  const float end = static_cast<float>((n - 1) * (2 * std::numbers::pi) / n);
  enum Tok { R, G, B, H, S, V, L, Zero, One, Half, End, Hue };
  struct Row {
    uint8_t space;
    Tok tl[3], tr[3], br[3], bl[3], top[3], bottom[3];
  };
  const Row rows[] = {
      {cpRGB, {R, Zero, One}, {R, One, One}, {R, One, Zero}, {R, Zero, Zero}, {One, G, B}, {Zero, G, B}},
      {cpGRB, {Zero, G, One}, {One, G, One}, {One, G, Zero}, {Zero, G, Zero}, {R, One, B}, {R, Zero, B}},
      {cpBRG, {Zero, One, B}, {One, One, B}, {One, Zero, B}, {Zero, Zero, B}, {R, G, One}, {R, G, Zero}},
      {cpHSV, {Hue, Zero, One}, {Hue, One, One}, {Hue, One, Zero}, {Hue, Zero, Zero}, {Zero, S, V}, {Zero, S, V}},
      {cpSHV, {Zero, S, One}, {End, S, One}, {End, S, Zero}, {Zero, S, Zero}, {Hue, One, V}, {Hue, Zero, V}},
      {cpVHS, {Zero, One, V}, {End, One, V}, {End, Zero, V}, {Zero, Zero, V}, {Hue, S, One}, {Hue, S, Zero}},
      {cpHSL, {Hue, Zero, One}, {Hue, One, One}, {Hue, One, Zero}, {Hue, Zero, Zero}, {Zero, S, L}, {Zero, S, L}},
      {cpSHL, {Zero, S, One}, {End, S, One}, {End, S, Zero}, {Zero, S, Zero}, {Hue, One, L}, {Hue, Zero, L}},
      {cpLHS, {Zero, One, L}, {End, One, L}, {End, Zero, L}, {Zero, Zero, L}, {Hue, S, One}, {Hue, S, Zero}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.space));
    p.SetColorSpace(row.space);
    p.SetColor(colour);
    const TPickerColor now = p.GetColor();
    const bool hsv = SpaceFamily(row.space) == 1;
    auto value = [&](Tok t) -> float {
      switch (t) {
        case R: return now.rgb.r;
        case G: return now.rgb.g;
        case B: return now.rgb.b;
        case H: case Hue: return hsv ? now.hsv.h : now.hsl.h;
        case S: return hsv ? now.hsv.s : now.hsl.s;
        case V: return now.hsv.v;
        case L: return now.hsl.l;
        case Zero: return 0;
        case One: return 1;
        case Half: return 0.5f;
        case End: return end;
      }
      return 0;
    };
    auto expected = [&](const Tok (&t)[3]) -> uint32_t {
      uint8_t cr, cg, cb;
      if (SpaceFamily(row.space) == 0) {
        auto byte = [](float x) { return static_cast<uint8_t>(static_cast<int>(x * 255 + 0.5f)); };
        cr = byte(value(t[0])), cg = byte(value(t[1])), cb = byte(value(t[2]));
      } else if (hsv) {
        HSVToRGBBytes(cr, cg, cb, value(t[0]), value(t[1]), value(t[2]));
      } else {
        HSLToRGBBytes(cr, cg, cb, value(t[0]), value(t[1]), value(t[2]));
      }
      return 0xFF000000u | (cr << 16) | (cg << 8) | cb;
    };
    const TMemoryGraphic& c = p.Content();
    EXPECT_EQ(c.GetPixel(sq.l, sq.t), expected(row.tl));
    EXPECT_EQ(c.GetPixel(sq.r - 1, sq.t), expected(row.tr));
    EXPECT_EQ(c.GetPixel(sq.r - 1, sq.b - 1), expected(row.br));
    EXPECT_EQ(c.GetPixel(sq.l, sq.b - 1), expected(row.bl));
    const TRectLTRB st = p.StripRect();
    if (row.space % 3 != 0 || SpaceFamily(row.space) == 0) {
      EXPECT_EQ(c.GetPixel(st.l, st.t), expected(row.top));
      EXPECT_EQ(c.GetPixel(st.l, st.b - 1), expected(row.bottom));
    } else {  // the hue strip: 2pi at the top is the red of hue 0
      EXPECT_EQ(c.GetPixel(st.l, st.t), expected(row.top));
    }
  }
}

// These setters apply, fire and rebuild even when nothing changes, and
// SetColor therefore fires twice more than the base.
TEST(ColorPickerSquare, SettersFireForUnchangedValues) {
  TColorPicker p;
  p.SetBounds(80, 60);
  int changes = 0;
  p.OnChange = [&](TCustomColorPicker&) { ++changes; };
  const TPickerColor colour = HSVColour(1, 0.5f, 0.5f);
  p.SetColor(colour);
  EXPECT_EQ(changes, 3);
  p.SetColor(colour);
  EXPECT_EQ(changes, 5);
  const TPickerHSV hsv = p.GetColor().hsv;
  p.SetStripValue(hsv.h);
  p.SetSquareValues(hsv.s, hsv.v);
  EXPECT_EQ(changes, 7);
  EXPECT_EQ(IsEqualPickerColor(p.GetColor(), colour), 0);
}

// ---- TSliderColorPicker ---------------------------------------------------------------

TEST(ColorPickerSliders, PaletteSetsRGBAndTheHSVSlidersFollow) {
  TSliderColorPicker p;
  p.SetBounds(120, 100);
  p.SetColorSpace(cpHSV);
  const TRectLTRB pal = p.PaletteRect();
  ASSERT_GT(pal.b - pal.t, 4);
  const TPoint o = p.PictureOffset();
  const int x = pal.l + (pal.r - pal.l) / 3, y = (pal.t + pal.b) / 2;
  const uint32_t pixel = p.Content().GetPixel(x, y);
  const TMemoryGraphic before(TRasterSize{1, 1});
  const uint32_t sliderBefore = p.Content().GetPixel(p.SliderRect(1).r - 1, p.SliderRect(1).t);
  p.MouseDown(o.x + x, o.y + y);
  const TPickerColor c = p.GetColor();
  EXPECT_EQ(p.ColorSpace(), cpHSV);
  EXPECT_EQ(PickerColorToARGB(c, 0xFF), pixel);
  EXPECT_FLOAT_EQ(c.rgb.r, ChannelR(pixel) / 255.0f);
  float h, s, v;
  RGBToHSV(h, s, v, c.rgb.r, c.rgb.g, c.rgb.b);
  EXPECT_EQ(c.hsv.h, h);
  // The saturation slider now shows the new hue at its right end.
  EXPECT_NE(p.Content().GetPixel(p.SliderRect(1).r - 1, p.SliderRect(1).t), sliderBefore);
  // A press on a slider's row changes only that component.
  p.MouseDown(o.x + p.SliderRect(2).l, o.y + p.SliderRect(2).t - 2);
  EXPECT_EQ(p.GetColor().hsv.v, 0);
  EXPECT_EQ(p.GetColor().hsv.h, c.hsv.h);
}

// ---- TTriangleColorPicker -------------------------------------------------------------

TEST(ColorPickerTriangle, HSLTrianglePresses) {
  // A size whose triangle has an odd number of rows, so that one row lies
  // exactly halfway up.
  TTriangleColorPicker p;
  int side = 100;
  for (;; ++side) {
    p.SetBounds(side, side);
    const TRectLTRB r = p.InnerRect();
    if ((r.b - r.t - 1) % 2 == 0) break;
  }
  const TRectLTRB r = p.InnerRect();
  const int mid = r.b - 1 - (r.b - r.t - 1) / 2;
  p.SetColor(HSVColour(1.0f, 0.3f, 0.3f));
  p.MouseDown(r.l, mid);
  EXPECT_EQ(p.DragMode(), 2);
  EXPECT_EQ(p.GetColor().hsl.l, 0.5f);
  EXPECT_EQ(p.GetColor().hsl.s, 0);
  EXPECT_EQ(p.GetColor().hsl.h, 1.0f);  // the hue stays
  p.MouseMove(side * 10, mid);  // far beyond the right corner
  EXPECT_EQ(p.GetColor().hsl.l, 0.5f);
  EXPECT_EQ(p.GetColor().hsl.s, 1);
  p.MouseMove(r.l + 2, -side * 10);  // far above
  EXPECT_EQ(p.GetColor().hsl.l, 1);
  EXPECT_EQ(p.GetColor().hsl.s, 0);
}

TEST(ColorPickerTriangle, HSVSquareAndRing) {
  TTriangleColorPicker p;
  p.SetBounds(100, 100);
  p.SetColorSpace(cpHSV);
  const TRectLTRB r = p.InnerRect();
  p.MouseDown(r.r - 1, r.t);
  EXPECT_EQ(p.GetColor().hsv.s, 1);
  EXPECT_EQ(p.GetColor().hsv.v, 1);

  // The ring: straight above and below the centre.
  p.MouseDown(50, 2);
  EXPECT_EQ(p.DragMode(), 1);
  EXPECT_FLOAT_EQ(p.GetColor().hsv.h, kPickPi / 2);
  p.MouseMove(50, 97);
  EXPECT_FLOAT_EQ(p.GetColor().hsv.h, -kPickPi / 2);
  p.MouseUp();
  p.MouseDown(-100, -100);  // beyond the ring
  EXPECT_EQ(p.DragMode(), 0);
  EXPECT_FLOAT_EQ(p.GetColor().hsv.h, -kPickPi / 2);

  // The marker of hue 0 sits right of the centre, on the middle row. A grey
  // keeps the inner marker at the left.
  p.SetColor(HSVColour(0, 0, 0.5f));
  const PickDiffBox box = MarkerBox(p, 51, 100);
  ASSERT_FALSE(box.Empty());
  EXPECT_GT(box.l, r.r);
  EXPECT_NEAR(box.Cy(), 49.5, 1.0);
}

TEST(ColorPickerTriangle, LiveGradientsChangeNothing) {
  TTriangleColorPicker p;
  p.SetBounds(90, 90);
  p.SetColor(HSVColour(2, 0.5f, 0.5f));
  const TMemoryGraphic& c = p.Content();
  std::vector<uint32_t> before(c.Bits(), c.Bits() + c.Width() * c.Height());
  p.SetLiveGradient(false);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), p.Content().Bits()));
}

// ---- TCircleColorPicker ---------------------------------------------------------------

TEST(ColorPickerCircle, DiscAndStripInVHS) {
  TCircleColorPicker p;
  p.SetBounds(100, 82);  // picture 100 × 82, disc 72 across
  p.SetColorSpace(cpVHS);
  const int h = p.PictureHeight();
  ASSERT_EQ(h, 82);
  p.SetColor(HSVColour(1, 0.5f, 0.7f));
  p.MouseDown(h / 2, h / 2);
  EXPECT_EQ(p.GetColor().hsv.s, 0);
  p.MouseMove(p.DiscRect().l, h / 2);  // the rim, on the left: hue pi
  EXPECT_EQ(p.GetColor().hsv.s, 1);
  EXPECT_FLOAT_EQ(std::fabs(p.GetColor().hsv.h), kPickPi);
  p.MouseMove(-40, h / 2);  // beyond
  EXPECT_EQ(p.GetColor().hsv.s, 1);
  p.MouseUp();

  // Right of the disc, left of the strip: the strip takes it.
  const TRectLTRB s = p.StripRect();
  ASSERT_LT(h + 1, s.l);
  p.MouseDown(h + 1, s.t);
  EXPECT_EQ(p.DragMode(), 2);
  EXPECT_EQ(p.GetColor().hsv.v, 1);
  p.MouseMove(h + 1, s.b - 1);
  EXPECT_EQ(p.GetColor().hsv.v, 0);
  p.MouseUp();

  // Outside the picture the press is ignored entirely.
  p.OnChange = [](TCustomColorPicker&) { FAIL(); };
  EXPECT_FALSE(p.MouseDown(50, h + 3));
  EXPECT_EQ(p.DragMode(), 0);
  p.OnChange = nullptr;

  // Without live gradients the value strip is grey.
  p.SetColor(HSVColour(1, 0.8f, 0.7f));
  auto stripIsGrey = [&] {
    for (int y = s.t; y < s.b; ++y) {
      const uint32_t px = p.Content().GetPixel(s.l + 5, y);
      if (ChannelR(px) != ChannelG(px) || ChannelG(px) != ChannelB(px)) return false;
    }
    return true;
  };
  EXPECT_FALSE(stripIsGrey());
  p.SetLiveGradient(false);
  EXPECT_TRUE(stripIsGrey());
}

// ---- small controls ------------------------------------------------------------------

// Parts one pixel or less across: no division by their size less one may
// reach the colour, and no marker is shown on them.
TEST(ColorPickers, SmallPicturesNeverPutNaNIntoTheColour) {
  for (int kind = 0; kind < 4; ++kind) {
    for (int w = 0; w <= 40; ++w) {
      for (int hs : {w - 18, w - 17, w}) {
        auto p = CreateColorPicker(kind);
        for (uint8_t space = 0; space < 9; ++space) {
          if (!((p->GetColorSpaces() >> space) & 1)) continue;
          p->SetColorSpace(space);
          p->SetBounds(w, hs);
          p->SetColor(HSVColour(1, 0.5f, 0.5f));
          const int step = w >= 26 && w <= 32 ? 1 : 3;
          for (int y = -1; y <= std::max(hs, 0) + 1; y += step)
            for (int x = -1; x <= w + 1; x += step) {
              // Each step is checked: a later move may put a finite
              // value over a bad one.
              for (int move = 0; move < 3; ++move) {
                if (move == 0)
                  p->MouseDown(x, y);
                else
                  p->MouseMove(x + (move == 1 ? 100 : -100), y + (move == 1 ? -100 : 100));
                ASSERT_TRUE(AllFinite(p->GetColor()))
                    << "kind " << kind << " size " << w << "x" << hs << " space " << int(space)
                    << " at " << x << "," << y << " step " << move;
              }
              p->MouseUp();
            }
          p->Display();
        }
      }
    }
  }
}

TEST(ColorPickers, NoMarkerOnAPartOnePixelAcross) {
  // 29 wide: the square and strip (or disc) are one pixel across.
  for (int kind : {kPickerSquare, kPickerCircle}) {
    auto p = CreateColorPicker(kind);
    p->SetBounds(29, 11);
    const TMemoryGraphic& d = p->Display();
    const TMemoryGraphic& c = p->Content();
    ASSERT_TRUE(c.IsValid());
    EXPECT_TRUE(std::equal(c.Bits(), c.Bits() + c.Width() * c.Height(), d.Bits())) << kind;
  }
  // 30 wide: two pixels across, markers again.
  TColorPicker p;
  p.SetBounds(30, 12);
  EXPECT_FALSE(MarkerBox(p, 0, 30).Empty());
}

// ---- goldens --------------------------------------------------------------------------

// One small picture of each kind with its markers, as hex rows in
// kit/tests/data/picker_KIND.txt. To write them again after an intended
// change of the pictures: KP_WRITE_GOLDENS=1 ./kit_tests
// --gtest_filter=ColorPickerGoldens.*, then look at them (widgets_tests'
// ColorPickerWidget test saves the same pictures as PNG when
// KP_PICKER_SHOTS names a folder).
TEST(ColorPickerGoldens, EachKindMatchesItsStoredPicture) {
  struct Row {
    int kind;
    uint8_t space;
    const char* name;
  } rows[] = {{kPickerSquare, cpHSV, "square_hsv"},
              {kPickerSliders, cpRGB, "sliders_rgb"},
              {kPickerTriangle, cpHSL, "triangle_hsl"},
              {kPickerCircle, cpVHS, "circle_vhs"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto p = CreateColorPicker(row.kind);
    p->SetColorSpace(row.space);
    p->SetBounds(60, 42);
    p->SetColor(HSVColour(2.2f, 0.6f, 0.8f));
    kp::testing::ExpectStoredPicture(p->Display(),
                                 std::string(KP_KIT_TEST_DATA) + "/picker_" + row.name + ".txt");
  }
}
