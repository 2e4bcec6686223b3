// Golden composites of the canvas image and renders of the view image: blend
// rows, link-group density, hidden layers, the backdrop, rotated and zoomed
// views against a direct mapping, and the marching ants.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "document/antpoints.h"
#include "document/canvas_math.h"
#include "document/layer.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "testing/document/exact_view.h"
#include "testing/document/paper_fixture.h"
#include "raster/blockvmtc.h"
#include "raster/rasterops.h"
#include "raster/scaleimage.h"
#include "raster/thread_pool.h"
#include "raster/ttc.h"

namespace kp {
namespace {

using testing::PaperTest;

uint32_t Card(int32_t x, int32_t y) {
  return 0xFF000000u | (static_cast<uint32_t>(x * 3) & 0xFF) << 16 |
         (static_cast<uint32_t>(y * 5) & 0xFF) << 8 | (static_cast<uint32_t>(x ^ y) & 0xFF);
}

// Fills a layer's whole block through a function of the block position.
template <class Fn>
void Paint(CLayerData& layer, Fn fn) {
  const TRasterSize size = layer.BlockSize();
  for (int32_t y = 0; y < size.Height; ++y)
    for (int32_t x = 0; x < size.Width; ++x) layer.Pixels->SetPixel(x, y, fn(x, y));
}

class Render : public PaperTest {};

// ---- golden composites ---------------------------------------------------------------------

TEST_F(Render, ThreeLayersWithMixedBlendRows) {
  NewDocument(40, 30);
  Paint(*paper->LayerAt(0), [](int32_t x, int32_t y) { return Card(x, y); });
  const int32_t multiply = paper->InsertLayer(1, 20, 20, 0, 255, true);  // block 20 × 20
  Paint(*paper->LayerAt(multiply), [](int32_t x, int32_t y) {
    return (x < 10 ? 0xFF000000u : 0x80000000u) | 0x808080u | static_cast<uint32_t>(y);
  });
  paper->LayerAt(multiply)->WindowX = -5;  // block x 0 is canvas x 5
  const int32_t screen = paper->InsertCanvasLayer(2, 4, 128, true);  // row 4: screen
  Paint(*paper->LayerAt(screen), [](int32_t x, int32_t y) {
    return ((x + y) % 3 == 0 ? 0 : 0xFF000000u) | 0x0040FFu;
  });
  paper->CompositeAll(false);

  const TTC& canvas = paper->CanvasImage();
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      uint32_t expected = 0xFFFFFF;  // the background (alpha of a new canvas is 0)
      for (int32_t i = 0; i < 3; ++i) {
        const CLayerData& layer = *paper->LayerAt(i);
        const int32_t bx = x + layer.WindowX, by = y + layer.WindowY;
        const TRasterSize size = layer.BlockSize();
        if (bx < 0 || by < 0 || bx >= size.Width || by >= size.Height) continue;
        BlendRowParam(layer.BlendRow()).LayerOp(&expected, layer.Pixels->GetPixel(bx, by),
                                                layer.Density);
      }
      ASSERT_EQ(canvas.GetPixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(Render, LinkGroupDensityAndHiddenLayers) {
  NewDocument(8, 8);
  paper->LayerAt(0)->Pixels->Fill(0xFF000000);  // black
  const int32_t base = paper->InsertCanvasLayer(1, 3, 128, true);
  paper->LayerAt(base)->Pixels->Fill(0xFFFF0000);
  const int32_t member = paper->InsertCanvasLayer(2, 3, 200, true);
  paper->LayerAt(member)->Pixels->Fill(0xFF00FF00);
  paper->LayerAt(member)->SetLinkLevel(1);

  TPaper::TLevelSlot stack[TPaper::kLevelSlots] = {};
  EXPECT_EQ(paper->EffectiveDensity(*paper->LayerAt(0), stack), 255);
  EXPECT_EQ(paper->EffectiveDensity(*paper->LayerAt(base), stack), 128);
  EXPECT_EQ(paper->EffectiveDensity(*paper->LayerAt(member), stack), 100);  // 200 × 128 / 255

  paper->CompositeAll(false);
  const PixelRoutine standard = BlendRowParam(TBlendRow::brStandard).LayerOp;
  uint32_t expected = 0x000000;
  standard(&expected, 0xFFFF0000, 128);
  standard(&expected, 0xFF00FF00, 100);
  EXPECT_EQ(paper->CanvasImage().GetPixel(3, 3) & 0xFFFFFF, expected & 0xFFFFFF);

  // The hidden base contributes nothing, but its member still takes its
  // density as a factor.
  paper->LayerAt(base)->Visible = 0;
  paper->CompositeAll(false);
  expected = 0x000000;
  standard(&expected, 0xFF00FF00, 100);
  EXPECT_EQ(paper->CanvasImage().GetPixel(3, 3) & 0xFFFFFF, expected & 0xFFFFFF);
  std::fill(std::begin(stack), std::end(stack), TPaper::TLevelSlot{});
  EXPECT_EQ(paper->EffectiveDensity(*paper->LayerAt(base), stack), 0);
  EXPECT_EQ(paper->EffectiveDensity(*paper->LayerAt(member), stack), 100);
}

// The layer move's cache of the layers below and the layers from the
// moving one upward composed over it give the composite's pixels, however
// the moving layer lies, with link levels, over the background or over
// transparency, with the grid.
TEST_F(Render, LayerMoveCacheGivesTheComposite) {
  struct Case {
    const char* name;
    int32_t moving;  // the layer composed over the cache
    bool background, grid;
    TPoint shift;  // the moving layer's window moved by this
  };
  const Case cases[] = {
      {"middle layer", 2, true, false, {-7, 5}},
      {"link member over its base", 3, true, true, {12, -3}},
      {"transparent backdrop", 2, false, false, {3, 3}},
      {"top layer off the canvas", 4, true, false, {-50, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewDocument(40, 30);
    Paint(*paper->LayerAt(0), [](int32_t x, int32_t y) { return Card(x, y); });
    for (int32_t i = 1; i <= 4; ++i) {
      const int32_t at = paper->InsertLayer(i, 24, 20, i == 3 ? 6 : 0, 100 + 30 * i, true);
      Paint(*paper->LayerAt(at), [i](int32_t x, int32_t y) {
        return ((x + y + i) % 4 == 0 ? 0x40000000u : 0xC0000000u) | Card(x * i, y + i);
      });
    }
    paper->LayerAt(3)->SetLinkLevel(1);
    paper->ShowBackgroundColor = c.background ? 1 : 0;
    paper->SetGrid(c.grid, 8, 8, false);
    paper->LayerAt(c.moving)->WindowX -= c.shift.x;
    paper->LayerAt(c.moving)->WindowY -= c.shift.y;

    TMTC cache;
    TRectXYWH cacheRect{-4, 2, 60, 24};  // clipped to the canvas
    ASSERT_TRUE(paper->ComposeLayersBelow(cache, cacheRect, c.moving));
    EXPECT_EQ(cacheRect.x, 0);
    EXPECT_EQ(cacheRect.w, 40);
    ASSERT_EQ(cache.Width, 40);
    paper->CompositeAll(c.grid);
    const TTC& canvas = paper->CanvasImage();
    std::vector<uint32_t> expected;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) expected.push_back(canvas.GetPixel(x, y));
    // The canvas spoiled, then the cache's rect composed again over it.
    const_cast<TTC&>(canvas).FillRect({0, 0, 40, 30}, 0xFF123456u);
    paper->ComposeOverCache(cache, cacheRect, {0, 0, 40, 30}, c.moving);
    // Over the background colour the canvas's alpha is not shown (and
    // keeps what was there); over transparency it is the picture's.
    const uint32_t shown = c.background ? 0xFFFFFFu : 0xFFFFFFFFu;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const bool inside = y >= 2 && y < 26;
        ASSERT_EQ(canvas.GetPixel(x, y) & shown,
                  (inside ? expected[size_t(y * 40 + x)] : 0xFF123456u) & shown)
            << x << "," << y;
      }
  }
  // A rect beside the canvas makes no cache.
  TMTC cache;
  TRectXYWH beside{40, 0, 10, 10};
  EXPECT_FALSE(paper->ComposeLayersBelow(cache, beside, 1));
}

TEST_F(Render, TransparentCompositeAndGrid) {
  MakePaper();
  ASSERT_TRUE(paper);
  ASSERT_TRUE(paper->NewCanvas("", flow.get(), 16, 16, 0, true, true));
  const int32_t top = paper->InsertCanvasLayer(1, 3, 255, true);
  paper->LayerAt(top)->Pixels->SetPixel(4, 4, 0xFF112233);
  paper->CompositeAll(true);
  EXPECT_EQ(paper->CanvasImage().GetPixel(4, 4), 0xFF112233u);
  EXPECT_EQ(paper->CanvasImage().GetPixel(5, 4) >> 24, 0u);  // transparent

  // The grid: black at half opacity on lines x, y = 0, 5, 10, 15; over a
  // transparent canvas the pixel is first flattened onto white.
  paper->SetGrid(true, 5, 1, true);
  EXPECT_EQ(paper->GridHeight, 2);
  paper->CompositeAll(true);
  uint32_t line = 0xFFFFFFFF;
  BlendPixel(&line, 0, 0x80);
  EXPECT_EQ(paper->CanvasImage().GetPixel(5, 3), line);
  EXPECT_EQ(paper->CanvasImage().GetPixel(6, 3) >> 24, 0u);
  EXPECT_EQ(paper->CanvasImage().GetPixel(6, 4), line);  // row 4 is a line (height 2)
}

// ---- the backdrop --------------------------------------------------------------------------

TEST_F(Render, CheckerBackdropStaysFixedToTheCanvas) {
  MakePaper();
  ASSERT_TRUE(paper);
  ASSERT_TRUE(paper->NewCanvas("", flow.get(), 64, 64, 0, true, true));
  paper->SetOutsideColor(0x445566);
  paperView.SetClientSize(100, 90);
  EXPECT_FALSE(paper->SetBackgroundDisplay(false, false, true));  // nothing changes
  ASSERT_TRUE(paper->SetCheckerBackdrop(true));
  auto viewOf = [&](int32_t cx, int32_t cy) {
    TPoint p{cx, cy};
    paperView.CanvasToWindowInt(p);
    return paper->ViewImage().GetPixel(p.x, p.y) & 0xFFFFFF;
  };
  for (const TRatio zoom : {TRatio{1, 1}, TRatio{2, 1}}) {
    paperView.SetZoom(zoom.num, zoom.den);
    paperView.SetScrollPosition(0, 0);
    ASSERT_TRUE(paper->RebuildView());
    std::vector<uint32_t> first;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x) first.push_back(viewOf(x, y));
    EXPECT_EQ(first[0], kCheckerEven);
    EXPECT_EQ(viewOf(8 / zoom.num, 0), kCheckerOdd);
    paperView.SetScrollPosition(3, 5);
    ASSERT_TRUE(paper->RebuildView());
    size_t i = 0;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x, ++i)
        if (y >= 5 && x >= 3) {
          ASSERT_EQ(viewOf(x, y), first[i]) << x << "," << y;
        }
    // Right of the canvas: the window's background.
    if (zoom.num == 1) {
      EXPECT_EQ(paper->ViewImage().GetPixel(99, 10) & 0xFFFFFF, 0x445566u);
    }
  }
  // Without the checker a transparent canvas shows white.
  ASSERT_TRUE(paper->SetCheckerBackdrop(false));
  paperView.SetZoom(1, 1);
  ASSERT_TRUE(paper->RebuildView());
  EXPECT_EQ(viewOf(10, 10), 0xFFFFFFu);
  // The background display is only for a white background.
  paper->SetBackgroundColor(0x00FF00);
  EXPECT_FALSE(paper->SetCheckerBackdrop(true));
}

// ---- zoomed and rotated views against a direct mapping ----------------------------------

class ViewMapping : public Render {
 protected:
  void SetUpCard() {
    NewDocument(64, 48);
    Paint(*paper->LayerAt(0), Card);
    paper->CompositeAll(false);
    paper->SetOutsideColor(0x123456);
    paperView.SetClientSize(100, 80);
  }
  // What the view pixel (x, y) shows by the view's definition.
  uint32_t Expected(int32_t x, int32_t y) const {
    const TTC& canvas = paper->CanvasImage();
    int64_t sx, sy;
    if (paper->ZoomFits(paperView) && !paperView.IsRotated()) {
      const int64_t f = paperView.Zoom.num / paperView.Zoom.den;
      sx = static_cast<int64_t>(std::floor(double(x - paperView.ViewOriginX) / f)) + paperView.ScrollX;
      sy = static_cast<int64_t>(std::floor(double(y - paperView.ViewOriginY) / f)) + paperView.ScrollY;
    } else {
      int32_t cx, cy;
      paperView.ViewCenter(100, 80, cx, cy);
      const double iz = 1.0 / paperView.ZoomRatio(), c = paperView.AngleCos, s = paperView.AngleSin;
      const double u = x - 50, v = y - 40;
      sx = static_cast<int64_t>(std::floor(cx + 0.5 + iz * (c * u - s * v)));
      sy = static_cast<int64_t>(std::floor(cy + 0.5 + iz * (s * u + c * v)));
    }
    if (sx < 0 || sy < 0 || sx >= canvas.Width || sy >= canvas.Height) return 0x123456;
    return canvas.GetPixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) & 0xFFFFFF;
  }
  // Mismatching pixels of the whole view.
  int32_t Mismatches() const {
    int32_t n = 0;
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 100; ++x)
        n += (paper->ViewImage().GetPixel(x, y) & 0xFFFFFF) != Expected(x, y);
    return n;
  }
};

TEST_F(ViewMapping, ZoomedAndQuarterTurnedViewsMatchExactly) {
  SetUpCard();
  paperView.SetRotationCenter(30, 20);
  for (const TRatio zoom : {TRatio{2, 1}, TRatio{1, 1}, TRatio{1, 2}, TRatio{3, 2}}) {
    for (const float degrees : {0.0f, -90.0f, -180.0f, -270.0f}) {
      // The canvas cut at the left and top, and inside the view with margins
      // all round.
      for (const TPoint origin : {TPoint{7, -3}, TPoint{-5, 9}, TPoint{20, 15}}) {
        paperView.SetZoom(zoom.num, zoom.den);
        paperView.SetViewAngleDegrees(degrees);
        paperView.SetViewOrigin(origin.x, origin.y);
        paperView.SetScrollPosition(2, 4);
        ASSERT_TRUE(paper->RebuildView());
        EXPECT_EQ(Mismatches(), 0) << zoom.num << "/" << zoom.den << " at " << degrees << " from "
                                   << origin.x << "," << origin.y;
      }
    }
  }
}

TEST_F(ViewMapping, FreeAngleAndAreaSampling) {
  SetUpCard();
  paperView.SetRotationCenter(30, 20);
  paperView.SetZoom(3, 2);
  paperView.SetViewAngleDegrees(-30);
  ASSERT_TRUE(paper->RebuildView());
  // Stepping in 16.16 may land on the other side of a pixel edge now and then.
  EXPECT_LT(Mismatches(), 80);

  // Anti-aliased at 1/2: each view pixel is the average of a 2 × 2 block.
  window.antialias = true;
  paperView.SetViewAngleDegrees(0);
  paperView.SetZoom(1, 2);
  paperView.SetViewOrigin(0, 0);
  paperView.SetScrollPosition(0, 0);
  ASSERT_TRUE(paper->UseAntialiasedView(paperView));
  ASSERT_TRUE(paper->RebuildView());
  const TTC& canvas = paper->CanvasImage();
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const uint32_t got = paper->ViewImage().GetPixel(x, y);
      for (int32_t shift : {0, 8, 16}) {
        uint32_t sum = 0;
        for (int32_t j = 0; j < 2; ++j)
          for (int32_t i = 0; i < 2; ++i) sum += canvas.GetPixel(2 * x + i, 2 * y + j) >> shift & 0xFF;
        ASSERT_EQ(got >> shift & 0xFF, static_cast<uint32_t>(sum / 4.0 + 0.01)) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(paper->ViewImage().GetPixel(40, 30) & 0xFFFFFF, 0x123456u);
}

TEST_F(ViewMapping, PaintCanvasRectRendersThePartThatShowsIt) {
  SetUpCard();
  paperView.SetZoom(2, 1);
  ASSERT_TRUE(paper->RebuildView());
  paper->LayerAt(0)->Pixels->SetPixel(10, 10, 0xFF00FF00);
  paper->CompositeRect({10, 10, 1, 1}, false);
  window.changedRects.clear();
  paper->PaintCanvasRect(10, 10, 11, 11);
  ASSERT_EQ(window.changedRects.size(), 1u);
  EXPECT_EQ(window.changedRects[0].x, 20);
  EXPECT_EQ(window.changedRects[0].w, 2);
  EXPECT_EQ(paper->ViewImage().GetPixel(21, 21) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(Mismatches(), 0);

  // Turned and fractional views: the part rendered for a changed pixel is
  // what a whole render gives.
  auto viewPixels = [&] {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 100; ++x) v.push_back(paper->ViewImage().GetPixel(x, y));
    return v;
  };
  paperView.SetRotationCenter(20, 15);
  uint32_t colour = 0xFF000001;
  for (const TRatio zoom : {TRatio{1, 2}, TRatio{3, 2}, TRatio{4, 1}, TRatio{16, 1}}) {
    for (const float degrees : {0.0f, -90.0f, -30.0f, -200.0f}) {
      for (const bool antialias : {false, true}) {
        window.antialias = antialias;
        paperView.SetZoom(zoom.num, zoom.den);
        paperView.SetViewAngleDegrees(degrees);
        ASSERT_TRUE(paper->RebuildView());
        for (const TPoint p : {TPoint{20, 15}, TPoint{23, 12}, TPoint{17, 19}}) {
          paper->LayerAt(0)->Pixels->SetPixel(p.x, p.y, colour += 0x010203);
          paper->CompositeRect({p.x, p.y, 1, 1}, false);
          paper->PaintCanvasRect(p.x, p.y, p.x + 1, p.y + 1);
        }
        const std::vector<uint32_t> painted = viewPixels();
        ASSERT_TRUE(paper->RebuildView());
        ASSERT_EQ(painted, viewPixels()) << zoom.num << "/" << zoom.den << " at " << degrees
                                         << (antialias ? " anti-aliased" : "");
      }
    }
  }
}

// The anti-aliased turned and fractional views against the per-pixel loop
// through the area scaler that rendered them before bands of rows: every
// pixel the same on one thread and on three, over a random picture with
// the background shown, hidden over white and over the checkerboard.
TEST_F(ViewMapping, AntialiasedViewsMatchThePerPixelAreaLoop) {
  SetUpCard();
  uint32_t seed = 77;
  Paint(*paper->LayerAt(0), [&seed](int32_t, int32_t) { return seed = seed * 1664525u + 1013904223u; });
  paper->CompositeAll(false);
  window.antialias = true;
  auto expected = [&] { return testing::ExactAreaView(*paper, paperView); };
  auto view = [&] {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 100; ++x) pixels.push_back(paper->ViewImage().GetPixel(x, y));
    return pixels;
  };
  for (const auto& [showColour, checker] : {std::pair{true, false}, {false, false}, {false, true}}) {
    paper->SetBackgroundDisplay(showColour, checker, false);
    ASSERT_EQ(paper->ShowBackgroundColor != 0, showColour);
    ASSERT_EQ(paper->CheckerBackdrop != 0, checker);
    for (const TRatio zoom : {TRatio{1, 1}, TRatio{1, 3}, TRatio{2, 1}, TRatio{3, 2}, TRatio{2, 3},
                              TRatio{1, 2}, TRatio{1, 4}, TRatio{4, 1}}) {
      for (const float degrees : {30.0f, -30.0f, 123.4f, -200.0f, 0.0f}) {
        for (const TPoint centre : {TPoint{30, 20}, TPoint{0, 47}, TPoint{70, -5}}) {
          paperView.SetZoom(zoom.num, zoom.den);
          paperView.SetViewAngleDegrees(degrees);
          paperView.SetRotationCenter(static_cast<float>(centre.x), static_cast<float>(centre.y));
          // Unturned, a whole zoom shows blocks of pixels; a fraction samples.
          if (degrees == 0.0f && paper->ZoomFits(paperView)) continue;
          ASSERT_TRUE(paper->UseAntialiasedView(paperView));
          const std::vector<uint32_t> old = expected();
          for (const int32_t threads : {1, 3}) {
            ScopedThreadCount forced(threads);
            ASSERT_TRUE(paper->RebuildView());
            ASSERT_EQ(view(), old) << zoom.num << "/" << zoom.den << " at " << degrees << " about "
                                   << centre.x << "," << centre.y << (showColour ? "" : " backdrop")
                                   << (checker ? " checker" : "") << ", " << threads << " threads";
          }
        }
      }
    }
  }
}

// Zoomed in too far for the blocks (the zoomed canvas past 32767 pixels)
// and not turned, the anti-aliased view samples squares smaller than a
// pixel: every step of the zoom table above 1 shows the per-pixel area
// loop's pixels, over the canvas's middle and its edges, on one thread and
// on three, where many view rows lie within one canvas row.
TEST_F(ViewMapping, AnUnturnedZoomPastTheBlocksIsThePerPixelAreaLoop) {
  SetUpCard();
  ASSERT_TRUE(paper->SetCanvasSize(flow.get(), 5600, 24));
  uint32_t seed = 5;
  Paint(*paper->LayerAt(0), [&seed](int32_t, int32_t) { return seed = seed * 1664525u + 1013904223u; });
  paper->CompositeAll(false);
  window.antialias = true;
  for (const TRatio zoom : {TRatio{3, 2}, TRatio{6, 1}, TRatio{8, 1}, TRatio{12, 1}, TRatio{16, 1}}) {
    for (const TPoint scroll : {TPoint{2800, 10}, TPoint{0, 0}, TPoint{5597, 21}}) {
      paperView.SetZoom(zoom.num, zoom.den);
      paperView.SetViewAngleDegrees(0);
      paperView.SetViewOrigin(scroll.x == 0 ? 7 : 0, scroll.y == 0 ? 5 : 0);
      paperView.SetScrollPosition(scroll.x, scroll.y);
      ASSERT_FALSE(paper->ZoomFits(paperView));
      const std::vector<uint32_t> expected = testing::ExactAreaView(*paper, paperView);
      for (const int32_t threads : {1, 3}) {
        ScopedThreadCount forced(threads);
        ASSERT_TRUE(paper->RebuildView());
        std::vector<uint32_t> shown;
        for (int32_t y = 0; y < 80; ++y)
          for (int32_t x = 0; x < 100; ++x) shown.push_back(paper->ViewImage().GetPixel(x, y));
        ASSERT_EQ(shown, expected) << zoom.num << "/" << zoom.den << " from " << scroll.x << "," << scroll.y
                                   << ", " << threads << " threads";
      }
    }
  }
}

TEST_F(ViewMapping, ZoomFitsAtThe32768Limit) {
  SetUpCard();
  paperView.SetZoom(3, 2);
  EXPECT_FALSE(paper->ZoomFits(paperView));
  paperView.SetZoom(2, 1);
  EXPECT_TRUE(paper->ZoomFits(paperView));
  ASSERT_TRUE(paper->SetCanvasSize(flow.get(), 20000, 1));
  EXPECT_FALSE(paper->ZoomFits(paperView));  // 40000 ≥ 32768
  ASSERT_TRUE(paper->SetCanvasSize(flow.get(), 16383, 1));
  EXPECT_TRUE(paper->ZoomFits(paperView));
  ASSERT_TRUE(paper->SetCanvasSize(flow.get(), 16384, 1));
  EXPECT_FALSE(paper->ZoomFits(paperView));
  paperView.SetZoom(16, 1);
  ASSERT_TRUE(paper->SetCanvasSize(flow.get(), 2047, 1));
  EXPECT_TRUE(paper->ZoomFits(paperView));
  // A view far into a wide canvas at a whole zoom: positions in 64 bits.
  ASSERT_TRUE(paper->SetCanvasSize(flow.get(), 32767, 2));
  paperView.SetZoom(1, 1);
  paperView.SetScrollPosition(32700, 0);
  ASSERT_TRUE(paper->RebuildView());
  EXPECT_EQ(paper->ViewImage().GetPixel(80, 0) & 0xFFFFFF, 0x123456u);
}

// ---- marching ants ------------------------------------------------------------------------

class Ants : public Render {
 protected:
  // A document whose selection is the rect (10..19, 5..14).
  void SetUpSelection() {
    NewDocument(64, 48);
    paper->SetOutsideColor(0xFFFFFF);
    paperView.SetClientSize(160, 120);
    TChannel coverage(64, 48);
    coverage.Fill(0);
    coverage.FillRect({10, 5, 10, 10}, 255);
    std::unique_ptr<CMaskData> old;
    ASSERT_TRUE(paper->MaskManager().ApplySelection(paper->CurrentMaskIndex(), coverage, 0, old,
                                                    {0, 0}, {64, 48}));
    ASSERT_TRUE(paper->UpdateSelectionOutline());
  }
  // The view pixels that differ from the view without the outline.
  std::set<std::pair<int32_t, int32_t>> OutlinePixels() {
    paper->SelectionOutlineShown = 0;
    EXPECT_TRUE(paper->RebuildView());
    const TTC& view = paper->ViewImage();
    std::vector<uint32_t> plain;
    for (int32_t y = 0; y < view.Height; ++y)
      for (int32_t x = 0; x < view.Width; ++x) plain.push_back(view.GetPixel(x, y));
    paper->SelectionOutlineShown = 1;
    EXPECT_TRUE(paper->RebuildView());
    std::set<std::pair<int32_t, int32_t>> changed;
    size_t i = 0;
    for (int32_t y = 0; y < view.Height; ++y)
      for (int32_t x = 0; x < view.Width; ++x, ++i)
        if (view.GetPixel(x, y) != plain[i]) changed.insert({x, y});
    return changed;
  }
};

TEST_F(Ants, DrawnIntoTheViewAtZoomHalfOneAndTwo) {
  SetUpSelection();
  const CAntPoints& ants = paper->MaskManager().Outline;
  for (const int32_t zoomCase : {0, 1, 2}) {
    const TRatio zoom = zoomCase == 0 ? TRatio{1, 2} : TRatio{zoomCase, 1};
    paperView.SetZoom(zoom.num, zoom.den);
    // Every pixel of the outline as the definition places it: edge points
    // mapped to the view, right and bottom edges one pixel back (forward
    // below zoom 1), runs of (zoom rounded up from 0.375) pixels along the
    // edge. The outline's pixels are black or white by the pattern.
    std::set<std::pair<int32_t, int32_t>> expected;
    auto map = [&](int32_t x, int32_t y) {
      TPoint p{x, y};
      paperView.CanvasToWindowInt(p);
      return p;
    };
    const int32_t run = zoomCase == 0 ? 1 : zoomCase;
    const int32_t back = zoomCase == 0 ? -1 : 1;
    for (int32_t y = 5; y < 15; ++y) {
      const TPoint l = map(10, y), r = map(20, y);
      for (int32_t k = 0; k < run; ++k) {
        expected.insert({l.x, l.y + k});
        expected.insert({r.x - back, r.y + k});
      }
    }
    for (int32_t x = 10; x < 20; ++x) {
      const TPoint t = map(x, 5), b = map(x, 15);
      for (int32_t k = 0; k < run; ++k) {
        expected.insert({t.x + k, t.y});
        expected.insert({b.x + k, b.y - back});
      }
    }
    const auto drawn = OutlinePixels();
    const TTC& view = paper->ViewImage();
    for (const auto& [x, y] : expected) {
      const uint32_t colour = view.GetPixel(x, y) & 0xFFFFFF;
      EXPECT_EQ(colour, ants.PatternColor({x, y})) << x << "," << y << " zoom " << zoomCase;
    }
    // Nothing but the outline changed (pixels already of the pattern's
    // colour, white on the white canvas, show no change).
    for (const auto& p : drawn) EXPECT_TRUE(expected.count(p)) << p.first << "," << p.second;
    EXPECT_GT(drawn.size(), expected.size() / 3);
  }
  // One step of the animation moves the stripes: the same pixels, new colours.
  paperView.SetZoom(1, 1);
  ASSERT_TRUE(paper->RebuildView());
  const uint8_t before = ants.Pattern;
  ASSERT_TRUE(paper->StepOutlineAnts());
  EXPECT_EQ(ants.Pattern, static_cast<uint8_t>((before >> 1) | (before << 7)));
  for (int32_t y = 5; y < 15; ++y)
    EXPECT_EQ(paper->ViewImage().GetPixel(10, y) & 0xFFFFFF, ants.PatternColor({10, y}));
}

TEST_F(Ants, TurnedViewAndHiddenOutline) {
  SetUpSelection();
  paperView.SetViewAngleDegrees(-90);
  paperView.SetRotationCenter(32, 24);
  const auto drawn = OutlinePixels();
  EXPECT_FALSE(drawn.empty());
  // A left edge point runs along the turned canvas y axis.
  TPoint p{10, 8};
  paperView.CanvasToWindowInt(p);
  EXPECT_EQ(paper->ViewImage().GetPixel(p.x, p.y) & 0xFFFFFF,
            paper->MaskManager().Outline.PatternColor(p));
  paper->SelectionOutlineShown = 0;
  EXPECT_FALSE(paper->DrawSelectionOutline());
}

}  // namespace
}  // namespace kp
