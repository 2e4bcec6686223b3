// The composite of a large canvas holds memory only for bands that differ
// from one colour: a new white canvas holds none, a painted rect holds its
// bands, and every pixel is the one a flat composition gives.
#include <gtest/gtest.h>

#include <vector>

#include "document/layer.h"
#include "document/paper.h"
#include "raster/banded_ttc.h"
#include "raster/blockvmtc.h"
#include "raster/thread_pool.h"
#include "testing/document/paper_fixture.h"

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

}  // namespace
}  // namespace kp
