// The ants drawn through the kept view pixels against a fresh mapping of
// every edge point, over a run of view, outline and image changes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "document/ant_draw.h"
#include "document/antpoints.h"
#include "document/paper_view.h"
#include "raster/dib.h"
#include "raster/geometry.h"
#include "raster/ttc.h"

using namespace kp;

namespace {

constexpr uint32_t kGround = 0xFF808080u;

// A ragged selection: noise of which about three pixels in four are
// selected, shifted right by shift pixels.
void TraceNoise(CAntPoints& ants, int32_t shift, bool keep = false) {
  TChannel ch(64, 48);
  ch.Fill(0);
  TRandomGen g;
  InitRandom(g, 11, 0, 0xFFFFFFFFu);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const bool on = NextRandom(g) % 4 != 0;
      if (on && x + shift < 64) *PixelAddress8(ch, x + shift, y) = 255;
    }
  ASSERT_TRUE(ants.Trace(ch, keep));
}

struct ViewStep {
  const char* name;
  std::function<void(TPaperView&, CAntPoints&, int32_t& width, int32_t& height)> change;
};

std::vector<uint32_t> Pixels(const TMTC& image) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) out.push_back(image.GetPixel(x, y));
  return out;
}

}  // namespace

TEST(AntView, KeptPixelsMatchAFreshMappingAfterEachChange) {
  const ViewStep steps[] = {
      {"first draw", [](TPaperView&, CAntPoints&, int32_t&, int32_t&) {}},
      {"pattern step", [](TPaperView&, CAntPoints& a, int32_t&, int32_t&) { a.Step(); }},
      {"zoom 2", [](TPaperView& v, CAntPoints&, int32_t&, int32_t&) { v.SetZoom(2, 1); }},
      {"zoom 3/2", [](TPaperView& v, CAntPoints&, int32_t&, int32_t&) { v.SetZoom(3, 2); }},
      {"zoom 1/2", [](TPaperView& v, CAntPoints&, int32_t&, int32_t&) { v.SetZoom(1, 2); }},
      {"zoom 1", [](TPaperView& v, CAntPoints&, int32_t&, int32_t&) { v.SetZoom(1, 1); }},
      {"scroll", [](TPaperView& v, CAntPoints&, int32_t&, int32_t&) { v.SetScrollPosition(5, -3); }},
      {"view origin",
       [](TPaperView& v, CAntPoints&, int32_t&, int32_t&) { v.SetViewOrigin(30, 12); }},
      {"turned 30 degrees",
       [](TPaperView& v, CAntPoints&, int32_t&, int32_t&) {
         v.SetRotationCenter(32, 24);
         v.SetViewAngleDegrees(-30);
       }},
      {"turned centre moved",
       [](TPaperView& v, CAntPoints&, int32_t&, int32_t&) { v.MoveRotationCenter(7, -4); }},
      {"quarter turn at zoom 2",
       [](TPaperView& v, CAntPoints&, int32_t&, int32_t&) {
         v.SetViewAngleDegrees(-90);
         v.SetZoom(2, 1);
       }},
      {"upright again",
       [](TPaperView& v, CAntPoints&, int32_t&, int32_t&) {
         v.SetViewAngleDegrees(0);
         v.SetZoom(1, 1);
         v.SetScrollPosition(0, 0);
       }},
      {"outline offset",
       [](TPaperView&, CAntPoints& a, int32_t&, int32_t&) {
         a.OffsetX = 3;
         a.OffsetY = -2;
       }},
      // The same point counts, other points.
      {"outline traced again, shifted",
       [](TPaperView&, CAntPoints& a, int32_t&, int32_t&) { TraceNoise(a, 1); }},
      {"outline traced on top (kept)",
       [](TPaperView&, CAntPoints& a, int32_t&, int32_t&) { TraceNoise(a, 2, true); }},
      {"a point added",
       [](TPaperView&, CAntPoints& a, int32_t&, int32_t&) { a.LeftEdges.Add({40, 10}); }},
      {"client size",
       [](TPaperView& v, CAntPoints&, int32_t& w, int32_t& h) {
         w = 90, h = 70;
         v.SetClientSize(w, h);
       }},
      {"turned in the smaller client",
       [](TPaperView& v, CAntPoints&, int32_t&, int32_t&) { v.SetViewAngleDegrees(-200); }},
  };
  for (const bool bottomUp : {false, true}) {
    SCOPED_TRACE(bottomUp ? "bottom-up image" : "top-down image");
    CAntPoints ants;
    TraceNoise(ants, 0);
    TPaperView view;
    int32_t width = 160, height = 120;
    view.SetClientSize(width, height);
    auto make = [&]() -> std::unique_ptr<TMTC> {
      if (bottomUp) return std::make_unique<TTC>(width, height);
      return std::make_unique<TMTC>(width, height);
    };
    CAntView kept;
    std::unique_ptr<TMTC> cached = make(), fresh = make();
    ASSERT_EQ(cached->IsTopDown(), fresh->IsTopDown());
    if (bottomUp) ASSERT_FALSE(cached->IsTopDown());
    for (const ViewStep& step : steps) {
      SCOPED_TRACE(step.name);
      const int32_t oldWidth = width;
      step.change(view, ants, width, height);
      if (width != oldWidth) cached = make(), fresh = make();
      const TRectXYWH whole{0, 0, width, height};
      // Twice in each state: the first draw maps again, the second (after a
      // step of the pattern) writes the kept pixels.
      for (int32_t pass = 0; pass < 2; ++pass) {
        cached->Fill(kGround);
        fresh->Fill(kGround);
        TRectXYWH drawn{};
        ASSERT_TRUE(DrawAntPoints(*fresh, ants, view, whole));
        ASSERT_TRUE(DrawAntPoints(*cached, ants, view, whole, kept, &drawn));
        const std::vector<uint32_t> want = Pixels(*fresh), got = Pixels(*cached);
        ASSERT_EQ(got, want) << "pass " << pass;
        // Every ant pixel lies in the rect reported.
        int32_t changed = 0;
        for (int32_t y = 0; y < height; ++y)
          for (int32_t x = 0; x < width; ++x)
            if (fresh->GetPixel(x, y) != kGround) {
              ++changed;
              EXPECT_TRUE(PointInXYWH(drawn, {x, y})) << x << "," << y;
            }
        EXPECT_GT(changed, 0);
        ants.Step();
      }
      // A part of the view gets exactly the pixels a draw of the whole view
      // puts there (also those of runs that start beside it), and nothing
      // beside it: parts that cut through the outline and parts that end
      // with a row or column of it.
      std::unique_ptr<TMTC> whole_ = make();
      whole_->Fill(kGround);
      ASSERT_TRUE(DrawAntPoints(*whole_, ants, view, whole));
      const TRectXYWH parts[] = {{width / 4, height / 5, width / 2, height / 3},
                                 {0, 0, width, height / 2},
                                 {0, height / 2, width, height - height / 2},
                                 {width / 3, 0, 1, height},
                                 {0, height / 3 + 1, width, 1}};
      for (const TRectXYWH& part : parts) {
        SCOPED_TRACE(::testing::Message() << "part " << part.x << "," << part.y << " " << part.w << "x" << part.h);
        cached->Fill(kGround);
        fresh->Fill(kGround);
        ASSERT_TRUE(DrawAntPoints(*fresh, ants, view, part));
        ASSERT_TRUE(DrawAntPoints(*cached, ants, view, part, kept));
        ASSERT_EQ(Pixels(*cached), Pixels(*fresh)) << "part";
        int32_t wrong = 0;
        for (int32_t y = 0; y < height; ++y)
          for (int32_t x = 0; x < width; ++x) {
            const uint32_t want = PointInXYWH(part, {x, y}) ? whole_->GetPixel(x, y) : kGround;
            if (fresh->GetPixel(x, y) != want && wrong++ < 3) ADD_FAILURE() << "at " << x << "," << y;
          }
        EXPECT_EQ(wrong, 0);
      }
    }
    EXPECT_GT(kept.PixelCount(), 0u);
  }
}

TEST(AntView, NothingDrawnWithoutPointsOrImage) {
  CAntPoints ants;
  TPaperView view;
  view.SetClientSize(16, 16);
  CAntView kept;
  TMTC image(16, 16);
  image.Fill(kGround);
  EXPECT_FALSE(DrawAntPoints(image, ants, view, {0, 0, 16, 16}, kept));
  TChannel ch(4, 4);
  ch.Fill(0);
  *PixelAddress8(ch, 1, 1) = 1;
  ASSERT_TRUE(ants.Trace(ch));
  TMTC none;
  EXPECT_FALSE(DrawAntPoints(none, ants, view, {0, 0, 16, 16}, kept));
  // A clip beside the image draws nothing.
  EXPECT_FALSE(DrawAntPoints(image, ants, view, {20, 20, 4, 4}, kept));
  ASSERT_TRUE(DrawAntPoints(image, ants, view, {0, 0, 16, 16}, kept));
  EXPECT_EQ(kept.PixelCount(), 1u);  // the four edges of one pixel at zoom 1 are that pixel
  // Cleared, the outline is emptied: nothing drawn, nothing kept.
  ants.Clear();
  image.Fill(kGround);
  EXPECT_FALSE(DrawAntPoints(image, ants, view, {0, 0, 16, 16}, kept));
  EXPECT_EQ(image.GetPixel(1, 1), kGround);
  EXPECT_EQ(kept.PixelCount(), 0u);
}
