// The anti-aliased view below zoom 1 of a composite in bands reads the
// composite's reduced levels: what it shows against the exact area average
// of the canvas, the parts a changed rect renders against a whole render,
// and the levels' memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/canvas_math.h"
#include "document/layer.h"
#include "document/paper.h"
#include "raster/banded_ttc.h"
#include "raster/scaleimage.h"
#include "testing/document/exact_view.h"
#include "testing/document/paper_fixture.h"

namespace kp {
namespace {

using testing::PaperTest;

// A picture with fine detail: smooth gradients under a grid of one-pixel
// lines every 5 and 7 pixels, a patch of noise and hard-edged squares, and
// where asked a transparent part.
uint32_t Detail(int32_t x, int32_t y) {
  uint32_t r = static_cast<uint32_t>(x * 255 / 300), g = static_cast<uint32_t>(y * 255 / 200);
  uint32_t b = static_cast<uint32_t>((x + y) & 0xFF);
  if (x % 5 == 0 || y % 7 == 0) r = g = b = 20;
  if (x >= 200 && x < 260 && y >= 20 && y < 80) {
    uint32_t seed = static_cast<uint32_t>(x * 7919 + y * 104729);
    seed = seed * 1664525u + 1013904223u;
    r = seed >> 24, g = (seed >> 16) & 0xFF, b = (seed >> 8) & 0xFF;
  }
  if ((x / 13 + y / 11) % 9 == 0) r = 250, g = 240, b = 10;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// A painting: soft discs over gradients, with strokes three pixels wide.
uint32_t Painting(int32_t x, int32_t y) {
  double r = 40 + x * 0.6, g = 60 + y * 0.8, b = 120 + (x - y) * 0.2;
  for (int i = 0; i < 5; ++i) {
    const double cx = 30 + i * 61, cy = 40 + (i * 37) % 130, d = std::hypot(x - cx, y - cy);
    const double a = std::clamp((40.0 - d) / 12.0, 0.0, 1.0);
    r = r * (1 - a) + (i * 50 % 256) * a, g = g * (1 - a) + (200 - i * 30) * a, b = b * (1 - a) + 30 * a;
  }
  if (std::abs((x + 2 * y) % 97 - 48) <= 1 || std::abs(x - 150 - static_cast<int32_t>(20 * std::sin(y * 0.1))) <= 1)
    r = g = b = 25;
  auto c = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

class ReducedView : public PaperTest {
 protected:
  void SetUpPicture(int32_t clientW, int32_t clientH, uint32_t (*picture)(int32_t, int32_t) = Detail,
                    bool banded = true) {
    std::optional<ScopedBandedPictures> flat;
    if (!banded) flat.emplace(INT64_MAX);
    NewDocument(kW, kH);
    ASSERT_EQ(paper->CompositeImage().Banded(), banded);
    CLayerData& layer = *paper->LayerAt(0);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) layer.Pixels->SetPixel(x, y, picture(x, y));
    paper->CompositeAll(false);
    paper->SetOutsideColor(0x123456);
    paperView.SetClientSize(clientW, clientH);
    window.antialias = true;
  }
  // The exact area average of every view pixel's square, as the view
  // samples the canvas at other zooms.
  std::vector<uint32_t> Exact() const { return testing::ExactAreaView(*paper, paperView); }
  // The turned view as it samples level j (2^j at most 1 / zoom, j at most
  // 3): the level's pixels the means of the canvas's blocks, each square
  // and the canvas's right and bottom edges scaled to the level.
  std::vector<uint32_t> FromLevel() const {
    const TTC& canvas = paper->CanvasImage();
    const int32_t w = paperView.ClientWidth, h = paperView.ClientHeight;
    auto fixed = [](double v) { return static_cast<int64_t>(std::nearbyint(v * 65536.0)); };
    auto mul = [](int64_t a, int64_t b) { return (a * b) >> 16; };
    const int64_t side = fixed(1.0 / paperView.ZoomRatio());
    int32_t j = 0;
    while (j < 3 && side >= (int64_t{2} << (16 + j))) ++j;
    const int32_t step = 1 << j;
    TMTC level((kW + step - 1) / step, (kH + step - 1) / step);
    for (int32_t y = 0; y < level.Height; ++y)
      for (int32_t x = 0; x < level.Width; ++x) {
        uint32_t sums[4] = {}, n = 0;
        for (int32_t b = y * step; b < std::min(kH, (y + 1) * step); ++b)
          for (int32_t a = x * step; a < std::min(kW, (x + 1) * step); ++a, ++n)
            for (int32_t c = 0; c < 4; ++c) sums[c] += canvas.GetPixel(a, b) >> (8 * c) & 0xFF;
        uint32_t mean = 0;
        for (int32_t c = 0; c < 4; ++c) mean |= sums[c] / n << (8 * c);
        *PixelAddress32(level, x, y) = mean;
      }
    int32_t cx, cy;
    paperView.ViewCenter(w, h, cx, cy);
    const int64_t s = fixed(paperView.AngleSin), c = fixed(paperView.AngleCos);
    const int64_t g = side >> j, half = g / 2;
    const int64_t limitX = (int64_t{kW} << 16) >> j, limitY = (int64_t{kH} << 16) >> j;
    CScaleImageTMTC scaler(&level, nullptr);
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < h; ++y) {
      const int64_t v = mul(int64_t{y} * 65536 + 0x8000 - int64_t{h} * 0x8000, g);
      for (int32_t x = 0; x < w; ++x) {
        const int64_t u = mul(int64_t{x} * 65536 + 0x8000 - int64_t{w} * 0x8000, g);
        const int64_t left = ((int64_t{cx} << 16) >> j) + mul(u, c) - mul(v, s) - half;
        const int64_t top = ((int64_t{cy} << 16) >> j) + mul(u, s) + mul(v, c) - half;
        uint32_t p = 0;
        if (!scaler.SampleArea64(reinterpret_cast<uint8_t*>(&p), left, top,
                                 std::min(left + g, limitX), std::min(top + g, limitY)))
          p = paper->OutsideColor();
        else if (!paper->ShowBackgroundColor)
          BackdropPixel(p, x, y, paper->CheckerBackdrop != 0);
        pixels.push_back(p);
      }
    }
    return pixels;
  }
  std::vector<uint32_t> View() const {
    std::vector<uint32_t> pixels;
    const TTC& view = paper->ViewImage();
    for (int32_t y = 0; y < view.Height; ++y)
      for (int32_t x = 0; x < view.Width; ++x) pixels.push_back(view.GetPixel(x, y));
    return pixels;
  }
  static constexpr int32_t kW = 300, kH = 200;
  ScopedBandedPictures banded{0};
};

// How far a view lies from the exact area average: the largest difference
// in any channel, and the mean over the channels of the pixels that show
// the canvas.
struct TDeviation {
  int32_t worst = 0;
  double mean = 0;
};

TDeviation Deviation(const std::vector<uint32_t>& exact, const std::vector<uint32_t>& shown,
                     uint32_t outside) {
  TDeviation d;
  int64_t channels = 0;
  for (size_t i = 0; i < exact.size(); ++i) {
    for (int32_t shift = 0; shift < 32; shift += 8) {
      const int32_t e = static_cast<int32_t>(exact[i] >> shift & 0xFF);
      const int32_t s = static_cast<int32_t>(shown[i] >> shift & 0xFF);
      d.worst = std::max(d.worst, std::abs(e - s));
      if (exact[i] == outside) continue;
      d.mean += std::abs(e - s);
      ++channels;
    }
  }
  if (channels) d.mean /= static_cast<double>(channels);
  return d;
}

// Unturned, a reduced view's squares lie on whole canvas pixels (or on
// halves, for 2/3, and 1/3 of an odd client), and a level holds their
// means: every pixel is the exact area average or one below it (a level's
// block means averaged again; the shares of the canvas's columns and rows
// where squares cut pixels), whichever level the scroll position lets the
// squares fall on, at every step of the zoom table below 1, at the
// canvas's edges, over the background colour and the checkerboard.
TEST_F(ReducedView, UnturnedViewsAreTheExactAreaAverageWithinOneLevel) {
  for (const auto& [clientW, clientH] : {std::pair{130, 90}, {131, 91}}) {
    SetUpPicture(clientW, clientH);
    for (const bool checker : {false, true}) {
      paper->SetBackgroundDisplay(!checker, checker, true);
      for (const TRatio zoom : {TRatio{2, 3}, TRatio{1, 2}, TRatio{1, 3}, TRatio{1, 4}, TRatio{1, 6},
                                TRatio{1, 8}, TRatio{1, 12}, TRatio{1, 16}}) {
        for (const TPoint scroll : {TPoint{0, 0}, TPoint{12, 8}, TPoint{7, 3}, TPoint{160, 120}}) {
          paperView.SetZoom(zoom.num, zoom.den);
          paperView.SetViewAngleDegrees(0);
          paperView.SetViewOrigin(0, 0);
          paperView.SetScrollPosition(scroll.x, scroll.y);
          ASSERT_TRUE(paper->UseAntialiasedView(paperView));
          ASSERT_TRUE(paper->RebuildView());
          const TDeviation d = Deviation(Exact(), View(), paper->OutsideColor());
          EXPECT_LE(d.worst, 1) << clientW << " wide, " << zoom.num << "/" << zoom.den << " from " << scroll.x << ","
                                << scroll.y << (checker ? " over the checkerboard" : "");
        }
      }
    }
  }
}

// Turned, the squares straddle the pixels of a level: the view is the
// level sampled as the canvas is sampled at zoom 1 and above (its pixels
// computed here from the canvas, the squares and the canvas's edges scaled
// to it), and it stays near the exact area average of the canvas: on a
// painting within two and a half levels on the mean (0.8 to 2.4 measured),
// on a grid of one-pixel lines every five and seven pixels (the worst case:
// a square's share of a level pixel says nothing of where inside it the
// line lies) within 14 (4 to 12.4 measured). Single pixels may lie further
// off (up to some 180 on the grid).
TEST_F(ReducedView, TurnedViewsSampleTheLevelsAsTheCanvasIsSampled) {
  struct Case {
    const char* picture;
    uint32_t (*paint)(int32_t, int32_t);
    double mean;  // the most mean deviation allowed at 1/2 and below
  };
  for (const Case& c : {Case{"painting", Painting, 2.5}, Case{"grid", Detail, 14.0}}) {
    for (const int32_t clientW : {130, 131}) {
      SetUpPicture(clientW, 91, c.paint);
      for (const TRatio zoom : {TRatio{2, 3}, TRatio{1, 2}, TRatio{1, 3}, TRatio{1, 4}, TRatio{1, 6},
                                TRatio{1, 8}, TRatio{1, 12}, TRatio{1, 16}}) {
        for (const float degrees : {-30.0f, -90.0f, 123.4f}) {
          SCOPED_TRACE(std::string(c.picture) + ", " + std::to_string(clientW) + " wide, " +
                       std::to_string(zoom.num) + "/" + std::to_string(zoom.den) + " at " + std::to_string(degrees));
          paperView.SetZoom(zoom.num, zoom.den);
          paperView.SetViewAngleDegrees(degrees);
          paperView.SetRotationCenter(kW / 2.0f + 3.3f, kH / 2.0f - 1.7f);
          ASSERT_TRUE(paper->RebuildView());
          const std::vector<uint32_t> shown = View();
          ASSERT_EQ(shown, FromLevel());
          const TDeviation d = Deviation(Exact(), shown, paper->OutsideColor());
          EXPECT_LE(d.mean, c.mean);
        }
      }
    }
  }
}

// At zoom 1 and above (every step of the zoom table) the levels play no
// part: with every level made, the view is the one a composite without
// levels shows, pixel for pixel, turned or not, anti-aliased or not, and
// where it samples areas it is their exact average.
TEST_F(ReducedView, AtZoomOneAndAboveTheViewIsWhatItWasWithoutLevels) {
  struct Case {
    TRatio zoom;
    float degrees;
    bool antialias;
  };
  std::vector<Case> cases;
  for (const TRatio zoom : {TRatio{1, 1}, TRatio{3, 2}, TRatio{2, 1}, TRatio{3, 1}, TRatio{4, 1}, TRatio{6, 1},
                            TRatio{8, 1}, TRatio{12, 1}, TRatio{16, 1}})
    for (const float degrees : {0.0f, -30.0f, 123.4f})
      for (const bool antialias : {false, true}) cases.push_back({zoom, degrees, antialias});
  auto show = [&](const Case& c) {
    window.antialias = c.antialias;
    paperView.SetZoom(c.zoom.num, c.zoom.den);
    paperView.SetViewAngleDegrees(c.degrees);
    paperView.SetViewOrigin(0, 0);
    paperView.SetScrollPosition(17, 9);
    paperView.SetRotationCenter(kW / 2.0f + 3.3f, kH / 2.0f - 1.7f);
    EXPECT_TRUE(paper->RebuildView());
    return View();
  };
  std::vector<std::vector<uint32_t>> withLevels;
  for (const bool banded : {true, false}) {
    SetUpPicture(131, 91, Detail, banded);
    for (const TRatio zoom : {TRatio{1, 2}, TRatio{1, 4}, TRatio{1, 8}}) show({zoom, -30.0f, true});
    ASSERT_EQ(paper->CompositeImage().ReducedLevelBytes() > 0, banded);
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(std::to_string(c.zoom.num) + "/" + std::to_string(c.zoom.den) + " at " +
                   std::to_string(c.degrees) + (c.antialias ? ", anti-aliased" : ""));
      const std::vector<uint32_t> shown = show(c);
      if (banded) {
        withLevels.push_back(shown);
        if (paper->UseAntialiasedView(paperView)) EXPECT_EQ(shown, Exact());
      } else {
        EXPECT_EQ(shown, withLevels[i]);
      }
    }
  }
}

// Without anti-aliasing a reduced view shows the nearest pixel of the level
// that serves its zoom (2^j canvas pixels to one of the level, at most
// 1 / zoom): each view pixel is the level's pixel under its centre, whole
// (a neighbour only where the centre lies on an edge between the two), so
// edges stay crisp, at every step below 1, turned or not.
TEST_F(ReducedView, WithoutAntialiasingAReducedViewShowsTheNearestPixelOfItsLevel) {
  SetUpPicture(131, 91, Painting);
  const TTC& canvas = paper->CanvasImage();
  for (const TRatio zoom : {TRatio{2, 3}, TRatio{1, 2}, TRatio{1, 3}, TRatio{1, 4}, TRatio{1, 6},
                            TRatio{1, 8}, TRatio{1, 12}, TRatio{1, 16}}) {
    for (const float degrees : {0.0f, -30.0f}) {
      SCOPED_TRACE(std::to_string(zoom.num) + "/" + std::to_string(zoom.den) + " at " + std::to_string(degrees));
      paperView.SetZoom(zoom.num, zoom.den);
      paperView.SetViewAngleDegrees(degrees);
      paperView.SetViewOrigin(0, 0);
      paperView.SetScrollPosition(24, 48);
      paperView.SetRotationCenter(kW / 2.0f + 3.3f, kH / 2.0f - 1.7f);
      window.antialias = false;
      ASSERT_TRUE(paper->RebuildView());
      const std::vector<uint32_t> plain = View();
      // The level's pixel (a, b): the mean of its block of the canvas.
      int32_t j = 0;
      while (j < 3 && zoom.den >= 2 * zoom.num << j) ++j;
      auto levelPixel = [&](int32_t a, int32_t b) {
        uint32_t sums[4] = {}, n = 0;
        for (int32_t y = b << j; y < std::min(kH, (b + 1) << j); ++y)
          for (int32_t x = a << j; x < std::min(kW, (a + 1) << j); ++x, ++n)
            for (int32_t c = 0; c < 4; ++c) sums[c] += canvas.GetPixel(x, y) >> (8 * c) & 0xFF;
        uint32_t mean = 0;
        for (int32_t c = 0; c < 4; ++c) mean |= sums[c] / n << (8 * c);
        return mean;
      };
      int32_t cx, cy;
      paperView.ViewCenter(131, 91, cx, cy);
      const double iz = 1.0 / paperView.ZoomRatio(), cs = paperView.AngleCos, sn = paperView.AngleSin;
      int32_t wrong = 0, shown = 0;
      for (int32_t y = 0; y < 91; ++y)
        for (int32_t x = 0; x < 131; ++x) {
          const double u = x - 131 / 2, v = y - 91 / 2;
          const double px = (cx + 0.5 + iz * (cs * u - sn * v)) / (1 << j);
          const double py = (cy + 0.5 + iz * (sn * u + cs * v)) / (1 << j);
          const uint32_t p = plain[static_cast<size_t>(y) * 131 + static_cast<size_t>(x)];
          if (px < 0.01 || py < 0.01 || px * (1 << j) > kW - 0.01 || py * (1 << j) > kH - 0.01) continue;
          ++shown;
          bool found = false;
          for (const double dy : {0.0, -0.01, 0.01})
            for (const double dx : {0.0, -0.01, 0.01}) {
              const auto a = static_cast<int32_t>(std::floor(px + dx)), b = static_cast<int32_t>(std::floor(py + dy));
              if (a << j < kW && b << j < kH && p == levelPixel(a, b)) found = true;
            }
          wrong += !found;
        }
      EXPECT_GT(shown, std::min(131 * 91, kW * kH * zoom.num * zoom.num / (zoom.den * zoom.den)) / 2);
      EXPECT_EQ(wrong, 0);
    }
  }
}

// A changed rect of a reduced view renders what a whole render shows.
TEST_F(ReducedView, APaintedRectShowsWhatAWholeRenderShows) {
  SetUpPicture(130, 91, Painting);
  uint32_t colour = 0xFF102030;
  for (const TRatio zoom : {TRatio{1, 2}, TRatio{1, 3}, TRatio{1, 4}, TRatio{1, 8}}) {
    for (const float degrees : {0.0f, -30.0f}) {
      paperView.SetZoom(zoom.num, zoom.den);
      paperView.SetViewAngleDegrees(degrees);
      paperView.SetViewOrigin(0, 0);
      paperView.SetScrollPosition(8, 4);
      paperView.SetRotationCenter(kW / 2.0f, kH / 2.0f);
      ASSERT_TRUE(paper->RebuildView());
      for (const TRectXYWH r : {TRectXYWH{100, 60, 3, 2}, TRectXYWH{0, 0, 9, 40}, TRectXYWH{250, 190, 50, 10}}) {
        for (int32_t y = r.y; y < r.y + r.h; ++y)
          for (int32_t x = r.x; x < r.x + r.w; ++x) paper->LayerAt(0)->Pixels->SetPixel(x, y, colour += 0x030507);
        paper->CompositeRect(r, false);
        paper->PaintCanvasRect(r.x, r.y, r.x + r.w, r.y + r.h);
      }
      const std::vector<uint32_t> painted = View();
      ASSERT_TRUE(paper->RebuildView());
      EXPECT_EQ(painted, View()) << "1/" << zoom.den << " at " << degrees;
    }
  }
}

// The levels hold less than a third of what the composite holds, count in
// the document's memory and go back with the work image when the window
// is idle; the view shows the same when they are made again.
TEST_F(ReducedView, LevelsHoldAThirdOfTheCompositeAndGoBackWhenIdle) {
  SetUpPicture(130, 91, Painting);
  const TBandedTTC& composite = paper->CompositeImage();
  std::vector<std::vector<uint32_t>> views;
  auto show = [&](TRatio zoom, float degrees) {
    paperView.SetZoom(zoom.num, zoom.den);
    paperView.SetViewAngleDegrees(degrees);
    paperView.SetRotationCenter(kW / 2.0f, kH / 2.0f);
    EXPECT_TRUE(paper->RebuildView());
    return View();
  };
  // Levels 1, 2 and 3, each whole.
  for (const TRatio zoom : {TRatio{1, 2}, TRatio{1, 4}, TRatio{1, 8}}) views.push_back(show(zoom, -30));
  const int64_t levels = composite.ReducedLevelBytes();
  EXPECT_GT(levels, 0);
  EXPECT_LE(levels, composite.HeldBytes() / 3);
  int64_t layers = 0, undo = 0;
  const int64_t held = paper->MemoryUsage(layers, undo);
  ASSERT_TRUE(paper->ReleaseWorkImage());
  EXPECT_EQ(composite.ReducedLevelBytes(), 0);
  EXPECT_LE(paper->MemoryUsage(layers, undo), held - levels);
  size_t i = 0;
  for (const TRatio zoom : {TRatio{1, 2}, TRatio{1, 4}, TRatio{1, 8}})
    EXPECT_EQ(show(zoom, -30), views[i++]) << "1/" << zoom.den;
}

// The navigator reads the level whose pixels are at most a quarter of its
// boxes: near the boxes' exact means (the means themselves from a
// composite without levels), and a rect updated after a change shows what
// the whole navigator made again shows (also where the change touches only
// the last column of a pixel's box, which reaches into the next pixel's).
TEST_F(ReducedView, TheNavigatorReadsTheLevels) {
  struct Case {
    const char* name;
    uint32_t (*picture)(int32_t, int32_t);
    bool banded;
    int32_t allowed;  // the most any channel lies off the box means
  };
  for (const Case& c : {Case{"painting", Painting, true, 6}, Case{"grid", Detail, true, 24},
                        Case{"flat painting", Painting, false, 0}}) {
    SCOPED_TRACE(c.name);
    SetUpPicture(130, 91, c.picture, c.banded);
    ASSERT_TRUE(paper->ResizeNavigator(30, 20));  // boxes of 11 × 11: level 1
    EXPECT_EQ(paper->CompositeImage().ReducedLevelBytes() > 0, c.banded);
    TMTC exact(30, 20);
    ASSERT_TRUE(paper->CanvasImage().DownsampleBoxTo(exact, 0, 0, 30, 20));
    const TMTC& navigator = paper->NavigatorImage();
    auto pixels = [&] {
      std::vector<uint32_t> v;
      for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) v.push_back(navigator.GetPixel(x, y));
      return v;
    };
    int32_t worst = 0;
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 30; ++x)
        for (int32_t shift = 0; shift < 32; shift += 8)
          worst = std::max(worst, std::abs(int32_t(navigator.GetPixel(x, y) >> shift & 0xFF) -
                                           int32_t(exact.GetPixel(x, y) >> shift & 0xFF)));
    EXPECT_LE(worst, c.allowed);
    // Column 140 is the first of pixel 14's box and the last of pixel 13's.
    for (const TRectXYWH r : {TRectXYWH{140, 90, 30, 7}, TRectXYWH{9, 9, 2, 2}}) {
      for (int32_t y = r.y; y < r.y + r.h; ++y)
        for (int32_t x = r.x; x < r.x + r.w; ++x) paper->LayerAt(0)->Pixels->SetPixel(x, y, 0xFF0000FFu);
      paper->CompositeRect(r, false);
      paper->UpdatePreviews(true, 0, r.x, r.y, r.w, r.h);
      const std::vector<uint32_t> updated = pixels();
      ASSERT_TRUE(paper->ResizeNavigator(30, 20));
      EXPECT_EQ(updated, pixels()) << r.x << "," << r.y;
    }
  }
}

}  // namespace
}  // namespace kp
