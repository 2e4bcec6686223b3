// The composite of a large canvas holds memory only for bands that differ
// from one colour: a new white canvas holds none, a painted rect holds its
// bands, and every pixel is the one a flat composition gives.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "document/command_context.h"
#include "document/commands/fills.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper.h"
#include "document/stroke_in_hand.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "raster/banded_ttc.h"
#include "raster/blockvmtc.h"
#include "raster/thread_pool.h"
#include "testing/document/paper_fixture.h"
#include "testing/raster/image_hash.h"

namespace kp {
namespace {

using testing::PaperTest;

// 16 MB: the smallest canvas held in bands.
constexpr int32_t kBandedW = 4096, kBandedH = 1024;

class BandedCanvas : public PaperTest {
 protected:
  std::vector<int32_t> HeldBands() const {
    std::vector<int32_t> held;
    const TBandedTTC& canvas = paper->CompositeImage();
    for (int32_t band = 0; band < canvas.BandCount(); ++band)
      if (canvas.BandHeld(band)) held.push_back(band);
    return held;
  }
  // The canvas against the same layers composed into a flat raster from
  // the canvas's pixels before: the first differing row, or -1.
  int32_t FirstDifferentRow(const TMTC& flat) const {
    const TMTC& canvas = paper->CanvasImage();
    for (int32_t y = 0; y < canvas.Height; ++y)
      for (int32_t x = 0; x < canvas.Width; ++x)
        if (canvas.GetPixel(x, y) != flat.GetPixel(x, y)) return y;
    return -1;
  }
  void ComposeFlat(TMTC& flat) {
    TRectXYWH all{0, 0, kBandedW, kBandedH};
    ASSERT_TRUE(paper->ComposeLayersBelow(flat, all, paper->LayerCount()));
  }
};

TEST_F(BandedCanvas, NewWhiteCanvasHoldsNoBandsAndAPaintedRectHoldsItsOwn) {
  NewDocument(kBandedW, kBandedH);
  TBandedTTC& canvas = paper->CompositeImage();
  ASSERT_TRUE(canvas.Banded());
  EXPECT_EQ(canvas.HeldBandCount(), 0);
  EXPECT_EQ(canvas.GetPixel(kBandedW - 1, kBandedH - 1) & 0xFFFFFFu, 0xFFFFFFu);
  int64_t layers0 = 0, undo0 = 0;
  const int64_t usage0 = paper->MemoryUsage(layers0, undo0);
  const int64_t held0 = canvas.HeldBytes();
  EXPECT_LT(held0, canvas.ByteSize() / 4) << "shared rows and a few spare bands";

  // Rows 200..239 of the bottom layer painted: bands 6 and 7.
  const TRectXYWH rect{100, 200, 50, 40};
  paper->LayerAt(0)->Pixels->SetBitsRect(rect, 0xFFFFFFFFu, 0xFF2050C0u);
  paper->CompositeRect(rect, true);
  EXPECT_EQ(HeldBands(), (std::vector<int32_t>{6, 7}));
  EXPECT_EQ(canvas.GetPixel(120, 220) & 0xFFFFFFu, 0x2050C0u);
  int64_t layers1 = 0, undo1 = 0;
  const int64_t usage1 = paper->MemoryUsage(layers1, undo1);
  EXPECT_EQ(usage1 - usage0, (canvas.HeldBytes() - held0) + (layers1 - layers0) + (undo1 - undo0))
      << "the usage counts the bands held";

  // Painted white again, the whole canvas composed: the bands go back.
  paper->LayerAt(0)->Pixels->SetBitsRect(rect, 0xFFFFFFFFu, 0xFFFFFFFFu);
  paper->CompositeAll(false);
  EXPECT_EQ(canvas.HeldBandCount(), 0);
  EXPECT_EQ(canvas.GetPixel(120, 220) & 0xFFFFFFu, 0xFFFFFFu);
}

// What the view and the navigator read of the held bands is given back at
// the next idle trim, as what a write left is.
TEST_F(BandedCanvas, TheViewsReadsAreGivenBackWhenIdle) {
  NewDocument(kBandedW, kBandedH);
  TBandedTTC& canvas = paper->CompositeImage();
  const TRectXYWH rect{100, 200, 50, 40};
  paper->LayerAt(0)->Pixels->SetBitsRect(rect, 0xFFFFFFFFu, 0xFF2050C0u);
  paper->CompositeRect(rect, true);
  paper->ReleaseWorkImage();
  ASSERT_EQ(HeldBands(), (std::vector<int32_t>{6, 7}));
  ASSERT_FALSE(canvas.HasSpareToTrim());
  const std::function<void()> reads[] = {
      [&] {
        ASSERT_TRUE(paper->ResizeNavigator(128, 32));
        paper->UpdateNavigatorRect(0, 0, kBandedW, kBandedH);
      },
      [&] {
        paperView.ClientWidth = 300;
        paperView.ClientHeight = 200;
        ASSERT_TRUE(paper->RebuildView());
      },
  };
  for (const auto& read : reads) {
    const uint32_t before = canvas.Reads();
    read();
    EXPECT_NE(canvas.Reads(), before);
    EXPECT_TRUE(canvas.HasSpareToTrim());
    paper->ReleaseWorkImage();
    EXPECT_FALSE(canvas.HasSpareToTrim());
    EXPECT_EQ(HeldBands(), (std::vector<int32_t>{6, 7})) << "the pixels written stay";
  }
}

TEST_F(BandedCanvas, CompositionGivesTheFlatPixels) {
  // A stack of three layers painted in patches, over the colour and over
  // transparency, on one thread and on three, the grid shown or not.
  NewDocument(kBandedW, kBandedH);
  for (uint32_t row : {1u, 3u, 6u}) {
    const int32_t index = paper->InsertCanvasLayer(paper->LayerCount(), row, 180, true);
    ASSERT_GE(index, 0);
    CBlockVMTC& pixels = *paper->LayerAt(index)->Pixels;
    for (int32_t i = 0; i < 6; ++i)
      pixels.SetBitsRect({static_cast<int32_t>(row * 300 + i * 611) % 3900, static_cast<int32_t>(i * 157 + row * 40) % 900,
                          130 + 20 * i, 70},
                         0xFFFFFFFFu, 0x80000000u | (0x3A5F17u * (row + 1) * (i + 3) & 0xFFFFFFu));
  }
  struct Case {
    bool overColour;
    int32_t threads;
    bool grid;
  };
  const Case cases[] = {{true, 1, false}, {true, 3, false}, {false, 3, false}, {true, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.overColour << " " << c.threads << " " << c.grid);
    ScopedThreadCount threads(c.threads);
    paper->ShowBackgroundColor = c.overColour ? 1 : 0;
    paper->GridShown = c.grid ? 1 : 0;
    TMTC flat;
    ASSERT_NO_FATAL_FAILURE(ComposeFlat(flat));
    paper->CompositeAll(c.grid);
    if (c.grid) {
      // The grid's lines are drawn over the composed picture, the rest is
      // the flat picture.
      const int32_t x = paper->GridWidth * 3, y = paper->GridHeight * 3 + 1;
      EXPECT_NE(paper->CanvasImage().GetPixel(x, y), flat.GetPixel(x, y));
      EXPECT_EQ(paper->CanvasImage().GetPixel(x + 1, y), flat.GetPixel(x + 1, y));
      continue;
    }
    EXPECT_EQ(FirstDifferentRow(flat), -1);
    // Only bands with paint in them hold memory.
    EXPECT_GT(paper->CompositeImage().HeldBandCount(), 0);
    EXPECT_LT(paper->CompositeImage().HeldBandCount(), paper->CompositeImage().BandCount());
  }
}

// A step undone gives the composite back its bands: once the window has
// gone idle the document holds what the new one held, and the picture is
// the new one's to the byte; redone it shows the step again, and undone
// again it holds nothing again.
TEST_F(BandedCanvas, AnUndoneStepHoldsNoBandsOnceIdle) {
  TStroke stroke{2};
  stroke.SetColor(0x2050C0);
  stroke.SetWidth(20);
  CPenRender render{&stroke};
  TFalloffParams falloff;
  falloff.Hardness = 500;
  render.SetFalloffParams(falloff);
  TNibGeometry nib;
  InitNibGeometry(nib, 20);
  render.SetNibParams(nib);
  host.toolWindow.renderer = &render;
  window.stroke = &stroke;
  auto line = [&](float x0, float y0, float x1, float y1) {
    const auto context = TCommandContext::Interactive(flow.get());
    const int32_t count = static_cast<int32_t>(std::hypot(x1 - x0, y1 - y0) / 4);
    ASSERT_TRUE(paper->StrokeInHand().BeginStroke(context, stroke, x0, y0, 0.8f));
    for (int32_t i = 1; i < count; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(count - 1);
      paper->StrokeInHand().AddStrokePoint(context, stroke, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 0.8f);
    }
    TRectXYWH rect;
    ASSERT_TRUE(paper->StrokeInHand().EndStroke(context, stroke, rect));
  };
  struct Case {
    const char* name;
    std::function<void()> step;
  };
  const Case cases[] = {
      {"stroke", [&] { line(100, 500, kBandedW - 100, 560); }},
      {"diagonal", [&] { line(100, 40, kBandedW - 100, kBandedH - 40); }},
      {"fill", [&] {
         ASSERT_TRUE(CFillRectCommand(0, {300, 250}, {900, 420}, true).Run(*paper, TCommandContext::Interactive(flow.get())));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewDocument(kBandedW, kBandedH);
    ASSERT_TRUE(paper->CreateStrokeManager() && paper->SelectStrokeProc(2));
    TBandedTTC& canvas = paper->CompositeImage();
    // What the window's idle tick does.
    auto idle = [&] { paper->ReleaseWorkImage(); };
    idle();
    const uint64_t fresh = test::ImageHash(canvas);
    const int64_t freshBytes = canvas.HeldBytes();
    const int64_t bandBytes = int64_t{canvas.Width} * 4 * canvas.BandRows();
    constexpr int64_t kKeptSpares = 4;
    ASSERT_EQ(canvas.HeldBandCount(), 0);
    ASSERT_NO_FATAL_FAILURE(c.step());
    idle();
    const uint64_t done = test::ImageHash(canvas);
    ASSERT_NE(done, fresh);
    EXPECT_GT(canvas.HeldBandCount(), 0);
    TRectLTRB r{};
    for (int32_t round = 0; round < 2; ++round) {
      ASSERT_TRUE(paper->Undo(flow.get(), 0, r));
      idle();
      EXPECT_EQ(canvas.HeldBandCount(), 0) << round;
      // What the picture holds is what the new one held, but for the few
      // spare blocks the trim keeps for the next write (they hold no pages
      // while idle; how many a composition left depends on its threads).
      EXPECT_GE(canvas.HeldBytes(), freshBytes - kKeptSpares * bandBytes) << round;
      EXPECT_LE(canvas.HeldBytes(), freshBytes + kKeptSpares * bandBytes) << round;
      EXPECT_EQ(test::ImageHash(canvas), fresh) << round;
      if (round == 1) break;
      ASSERT_TRUE(paper->Redo(flow.get(), 0, r));
      idle();
      EXPECT_EQ(test::ImageHash(canvas), done);
      EXPECT_GT(canvas.HeldBandCount(), 0);
    }
  }
}

}  // namespace
}  // namespace kp
