// The composition of a large rect in bands of rows (every layer into a band
// before the next band) gives the same bytes as one layer after another
// over the whole rect, on one thread and on several; a stack with a
// dithering layer is walked layer by layer whatever is asked.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/layer.h"
#include "document/paper.h"
#include "raster/blendmodes.h"
#include "raster/blockvmtc.h"
#include "raster/geometry.h"
#include "raster/thread_pool.h"
#include "raster/ttc.h"
#include "testing/document/paper_fixture.h"

namespace kp {
namespace {

using testing::PaperTest;

// Random pixels over the layer's whole block, a tile row piece at a time;
// a third of the tiles are left uniform (transparent, or a colour with
// alpha) and some pixels are fully transparent.
void PaintNoise(CLayerData& layer, uint32_t seed) {
  std::mt19937 random(seed);
  CBlockVMTC& pixels = *layer.Pixels;
  for (int32_t i = 0; i < pixels.TileCount(); ++i) {
    TBlockTile& tile = pixels.TileAt(i);
    switch (random() % 6) {
      case 0: tile.Uniform = 0x00FFFFFFu; continue;  // transparent
      case 1: tile.Uniform = random() | 0x20000000u; continue;
      default: break;
    }
    const TPoint o = pixels.TileOrigin(tile);
    for (int32_t y = 0; y < kLayerTileSize; ++y) {
      if (o.y + y >= pixels.Height()) break;
      uint32_t* row = pixels.PixelPtr(o.x, o.y + y);
      for (int32_t x = 0; x < kLayerTileSize; ++x) {
        const uint32_t p = random();
        row[x] = (p >> 24) < 24 ? (p & 0x00FFFFFFu) : p;
      }
    }
  }
  pixels.UpdateUsedArea();
}

std::vector<uint32_t> Pixels(const TMTC& image) {
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(image.Width) * image.Height);
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) out.push_back(image.GetPixel(x, y));
  return out;
}

// The first pixel where two images differ, for the failure message.
std::string FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                            int32_t width) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i])
      return "(" + std::to_string(i % width) + "," + std::to_string(i / width) + ")";
  return a.size() == b.size() ? "none" : "sizes";
}

class ComposeBands : public PaperTest {
 protected:
  // A stack of every blend row over a painted bottom layer, with link
  // levels, hidden layers, densities below 255 and a layer whose block is
  // smaller than the canvas and placed off the tile grid.
  void BuildStack(int32_t w, int32_t h) {
    NewDocument(w, h);
    PaintNoise(*paper->LayerAt(0), 1);
    for (uint32_t row = 0; row < static_cast<uint32_t>(kBlendModeCount); ++row) {
      const uint8_t density = static_cast<uint8_t>(row % 3 == 0 ? 255 : 90 + 7 * row);
      const int32_t index = paper->InsertCanvasLayer(paper->LayerCount(), row, density, true);
      ASSERT_GE(index, 0);
      PaintNoise(*paper->LayerAt(index), 10 + row);
    }
    paper->LayerAt(4)->SetLinkLevel(1);
    paper->LayerAt(5)->SetLinkLevel(2);
    paper->LayerAt(6)->SetLinkLevel(1);
    paper->LayerAt(9)->Visible = 0;   // hidden: still a link-level slot
    paper->LayerAt(10)->SetLinkLevel(1);
    paper->LayerAt(15)->Visible = 0;
    const int32_t offset =
        paper->InsertLayer(paper->LayerCount(), w / 2 + 5, h / 2 + 3, 3, 200, true);
    ASSERT_GE(offset, 0);
    PaintNoise(*paper->LayerAt(offset), 99);
    paper->LayerAt(offset)->WindowX = -(w / 5);  // block x 0 at canvas x w / 5
    paper->LayerAt(offset)->WindowY = 11;        // canvas y 0 at block y 11
  }

  // A painted bottom layer and three painted canvas layers of rows 1, 3
  // and 6: a plain stack for the size-chosen bands.
  void BuildSmallStack(int32_t w, int32_t h) {
    NewDocument(w, h);
    PaintNoise(*paper->LayerAt(0), 3);
    for (uint32_t row : {1u, 3u, 6u}) {
      const int32_t index = paper->InsertCanvasLayer(paper->LayerCount(), row, 180, true);
      ASSERT_GE(index, 0);
      PaintNoise(*paper->LayerAt(index), 20 + row);
    }
  }

  // The work image standing in for layer `layer` (a canvas-sized one).
  void PaintWork() {
    ASSERT_TRUE(flow->Image.Resize(paper->CanvasImage().Width, paper->CanvasImage().Height));
    flow->Image.Touch({0, 0, flow->Image.Width, flow->Image.Height});
    std::mt19937 random(7);
    for (int32_t y = 0; y < flow->Image.Height; ++y)
      for (int32_t x = 0; x < flow->Image.Width; ++x) *PixelAddress32(flow->Image, x, y) = random();
  }

  // What image() shows after compose(), with the given band rows.
  template <class Fn, class Image>
  std::vector<uint32_t> Composed(int32_t bandRows, Fn compose, Image image) {
    paper->SetComposeBandRows(bandRows);
    image().Fill(0x12345678);
    compose();
    return Pixels(image());
  }

  // compose() in bands of each row count and on 1 and 3 threads gives the
  // bytes of the layer-by-layer walk in image() (the canvas by default).
  template <class Fn>
  void ExpectBandsMatch(const char* what, Fn compose) {
    ExpectBandsMatchIn(what, compose, [&]() -> TMTC& { return paper->CanvasImage(); });
  }
  template <class Fn, class Image>
  void ExpectBandsMatchIn(const char* what, Fn compose, Image image) {
    std::vector<uint32_t> whole;
    {
      ScopedThreadCount one(1);
      whole = Composed(TPaper::kComposeLayerByLayer, compose, image);
    }
    for (int32_t threads : {1, 3}) {
      ScopedThreadCount count(threads);
      for (int32_t rows : {7, 32, 0}) {
        const std::vector<uint32_t> banded = Composed(rows, compose, image);
        EXPECT_TRUE(banded == whole)
            << what << ", bands of " << rows << " rows on " << threads << " threads: first at "
            << FirstDifference(banded, whole, image().Width);
      }
    }
    paper->SetComposeBandRows(0);
  }
};

// Over the background colour and over transparency, with the alpha layers'
// composite and with the older combine rows, from the tiles and with a work
// image standing in for a layer; the whole canvas and a rect off the grid.
TEST_F(ComposeBands, SameBytesAsLayerByLayer) {
  BuildStack(150, 130);
  PaintWork();
  const int32_t work = 7;  // a canvas-sized layer (row 6)
  struct Case {
    const char* name;
    bool overColour;
    uint8_t strokeProc;  // 0: the older combine rows
  };
  const Case cases[] = {{"over colour", true, 1},
                        {"transparent", false, 1},
                        {"older rows over colour", true, 0},
                        {"older rows transparent", false, 0}};
  for (const Case& c : cases) {
    paper->ShowBackgroundColor = c.overColour ? 1 : 0;
    paper->CurrentStrokeProc = c.strokeProc;
    for (const TRectXYWH rect : {TRectXYWH{0, 0, 150, 130}, TRectXYWH{13, 9, 121, 117}}) {
      const std::string where = std::string(c.name) + " over " + std::to_string(rect.x) + "," +
                                std::to_string(rect.y);
      ExpectBandsMatch((where + ", tiles").c_str(), [&] { paper->CompositeRect(rect, false); });
      ExpectBandsMatch((where + ", work image").c_str(),
                       [&] { paper->ComposeRectWithWork(*flow, rect, work); });
    }
  }
}

// The layer move's cache of the layers below and the layers above composed
// over it.
TEST_F(ComposeBands, LayerMoveCacheSameBytes) {
  BuildStack(140, 120);
  for (const bool overColour : {true, false}) {
    paper->ShowBackgroundColor = overColour ? 1 : 0;
    const TRectXYWH cacheRect{0, 0, 140, 120};
    TMTC cache;
    ExpectBandsMatch("cache", [&] {
      TRectXYWH r = cacheRect;
      ASSERT_TRUE(paper->ComposeLayersBelow(cache, r, 12));
      paper->CanvasImage().CopyRectFrom(cache, {0, 0}, {0, 0, r.w, r.h});
    });
    {
      ScopedThreadCount one(1);
      paper->SetComposeBandRows(TPaper::kComposeLayerByLayer);
      TRectXYWH r = cacheRect;
      ASSERT_TRUE(paper->ComposeLayersBelow(cache, r, 12));
    }
    ExpectBandsMatch("over the cache", [&] {
      paper->ComposeOverCache(cache, cacheRect, {5, 17, 120, 100}, 12);
    });
  }
}

// A canvas large enough for the bands chosen by size (a band is under the
// rect's height) on the pool's own count of threads.
TEST_F(ComposeBands, LargeCanvasChoosesBands) {
  ASSERT_NO_FATAL_FAILURE(BuildSmallStack(1100, 300));
  paper->SetComposeBandRows(TPaper::kComposeLayerByLayer);
  paper->CompositeAll(false);
  const std::vector<uint32_t> whole = Pixels(paper->CanvasImage());
  paper->SetComposeBandRows(0);
  paper->CanvasImage().Fill(0);
  paper->CompositeAll(false);
  EXPECT_TRUE(Pixels(paper->CanvasImage()) == whole);
}

// A dithering layer draws its thresholds in call order: asked for bands,
// the stack is still walked layer by layer (bands would restart the
// layer's generator in every band).
TEST_F(ComposeBands, DitheredStackKeepsTheLayerByLayerWalk) {
  BuildStack(150, 130);
  PaintWork();
  CLayerData& dithered = *paper->LayerAt(5);
  dithered.Dither = 1;
  dithered.DitherDensity = 170;
  InitRandom(dithered.Random, 12345, 0, 255);
  paper->ShowBackgroundColor = 1;
  const TRectXYWH rect{0, 0, 150, 130};
  ExpectBandsMatch("dithered", [&] { paper->CompositeRect(rect, false); });
  ExpectBandsMatch("dithered work image", [&] { paper->ComposeRectWithWork(*flow, rect, 5); });
}

// The visible layers composed into the work image over the union of the
// canvas and the layer blocks (the samplers' composite): the same bytes in
// bands, over the background colour and over transparency, with a layer
// block reaching above the canvas (the image's rows are then off the
// canvas's tile grid); a dithering layer keeps the layer-by-layer walk.
TEST_F(ComposeBands, VisibleLayersIntoWorkImageSameBytes) {
  BuildStack(150, 130);
  auto image = [&]() -> TMTC& { return flow->Image; };
  TRectLTRB bounds{};
  auto compose = [&] { ASSERT_TRUE(paper->CompositeVisibleToFlowImage(*flow, bounds)); };
  for (const bool overColour : {true, false}) {
    paper->ShowBackgroundColor = overColour ? 1 : 0;
    ExpectBandsMatchIn(overColour ? "work image over colour" : "work image transparent", compose,
                       image);
  }
  EXPECT_EQ(bounds.t, -11);
  CLayerData& dithered = *paper->LayerAt(5);
  dithered.Dither = 1;
  dithered.DitherDensity = 170;
  InitRandom(dithered.Random, 12345, 0, 255);
  paper->ShowBackgroundColor = 1;
  ExpectBandsMatchIn("work image dithered", compose, image);
}

// A work image large enough for the bands chosen by size, layers placed
// off the grid.
TEST_F(ComposeBands, LargeWorkImageChoosesBands) {
  ASSERT_NO_FATAL_FAILURE(BuildSmallStack(1100, 500));
  const int32_t offset = paper->InsertLayer(paper->LayerCount(), 700, 400, 3, 200, true);
  ASSERT_GE(offset, 0);
  PaintNoise(*paper->LayerAt(offset), 77);
  paper->LayerAt(offset)->WindowX = -600;  // reaches past the right edge
  paper->LayerAt(offset)->WindowY = 45;    // and above the top
  for (const bool overColour : {true, false}) {
    paper->ShowBackgroundColor = overColour ? 1 : 0;
    TRectLTRB bounds{};
    paper->SetComposeBandRows(TPaper::kComposeLayerByLayer);
    ASSERT_TRUE(paper->CompositeVisibleToFlowImage(*flow, bounds));
    const std::vector<uint32_t> whole = Pixels(flow->Image);
    paper->SetComposeBandRows(0);
    flow->Image.Fill(0);
    ASSERT_TRUE(paper->CompositeVisibleToFlowImage(*flow, bounds));
    EXPECT_TRUE(Pixels(flow->Image) == whole) << "over colour " << overColour;
  }
}

}  // namespace
}  // namespace kp
