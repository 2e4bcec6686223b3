// A filter over a small selection of a large layer makes the work image
// only over the selection grown by the routine's reach, and gives the
// pixels of a run that made it whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/document_work.h"
#include "document/flow_image.h"
#include "document/paper_state.h"
#include "filters/adjust.h"
#include "filters/area_filters.h"
#include "filters/blur.h"
#include "filters/distort.h"
#include "filters/filter_commands.h"
#include "filters/filter_reach.h"
#include "filters/floor.h"
#include "filters/flt4core.h"
#include "filters/light.h"
#include "filters/render.h"
#include "filters/render_params.h"
#include "filters/stylize.h"
#include "filters/transform.h"
#include "raster/sparse_raster.h"
#include "testing/filters/filter_document.h"

namespace kp::testing {
namespace {

// The routine under another address, which nothing states a reach for:
// run without one, it reads everywhere.
template <TFltRoutine Routine>
bool ReadingEverywhere(SFltContext& c, const void* params, int32_t size) {
  return Routine(c, params, size);
}

// The reach the program states for the routine: its registration's, or
// the player's for a routine of older records; null for none.
TFltReachRule StatedReach(TFltRoutine routine) {
  for (const TFilterEntry& e : FilterTable())
    if (e.Routine == routine) return e.Reach;
  for (const TOlderReplay& older : OlderReplays())
    if (older.Routine == routine) return older.Reach;
  return nullptr;
}

struct ReachCase {
  std::string what;
  TFltRoutine routine = nullptr, everywhere = nullptr;
  std::shared_ptr<const void> params;
  int32_t size = 0;
  bool recorded = false;  // also run as a command, undone and redone
};

ReachCase Recorded(ReachCase c) {
  c.recorded = true;
  return c;
}

template <TFltRoutine Routine>
ReachCase Without(std::string what) {
  return {std::move(what), Routine, ReadingEverywhere<Routine>, nullptr, 0};
}

template <TFltRoutine Routine, class Record>
ReachCase With(std::string what, std::shared_ptr<Record> record, int32_t size = Record::kSize) {
  return {std::move(what), Routine, ReadingEverywhere<Routine>, std::move(record), size};
}

template <TFltRoutine Routine, class Record, class Fill>
ReachCase Plain(std::string what, Fill fill) {
  auto record = std::make_shared<Record>();
  fill(*record);
  return With<Routine>(std::move(what), record);
}

std::vector<ReachCase> ReachCases() {
  std::vector<ReachCase> cases = {
      Recorded(Without<Flt4Nega>("negative")),
      Plain<Flt4Levels, SFltLevels>("levels", [](auto& r) { r.InputMin[0] = 30, r.OutputMax[1] = 200; }),
      Plain<Flt4HLS, SFltHLS>("hue", [](auto& r) { r.Hue = 40, r.Saturation = 20; }),
      Plain<Flt4HLS, SFltHLS>("hue of all zeros (the source copied back)", [](auto&) {}),
      Plain<Flt4Noise, SFltNoise>("noise", [](auto& r) { r.Amount = 60, r.Seed = 99; }),
      Plain<Flt4Dens2A, SFltDens2A>("luminance to transparency", [](auto& r) { r.Color = 0x102030, r.Mix = 1; }),
      Without<Flt4Blur>("blur"),
      Without<Flt4BlurOld>("older blur"),
      Without<Flt4BlurStrong>("strong blur"),
      Without<Flt4BlurStrongOld>("older strong blur"),
      Without<Flt4Sharp>("sharpen"),
      Without<Flt4SharpStrong>("strong sharpen"),
      Plain<Flt4SharpCustom, SFltSharpCustom>("custom sharpen", [](auto& r) { r.Amount = 0.6f; }),
      Without<Flt4FindEdge>("find edges"),
      Plain<Flt4Gauss, SFltGauss>("Gaussian 2", [](auto& r) { r.Radius = 2; }),
      Recorded(Plain<Flt4Gauss, SFltGauss>("Gaussian 9", [](auto& r) { r.Radius = 9; })),
      Plain<Flt4BlurMove, SFltBlurMove>("motion blur by areas",
                                        [](auto& r) { r.Distance = 12, r.Mode = 0, r.AngleSingle = 35; }),
      Plain<Flt4BlurMove, SFltBlurMove>("motion blur, bilinear", [](auto& r) { r.Distance = 9, r.Angle = 300; }),
      Plain<Flt4Median, SFltMedian>("median 1", [](auto& r) { r.Radius = 1; }),
      Recorded(Plain<Flt4Median, SFltMedian>("median 2", [](auto& r) { r.Radius = 2; })),
      Plain<Flt4Median, SFltMedian>("median 6 (histograms)", [](auto& r) { r.Radius = 6; }),
      Plain<Flt4Mosaic, SFltMosaic>("mosaic 8", [](auto& r) { r.Cell = 8; }),
      Plain<Flt4Mosaic, SFltMosaic>("mosaic 7", [](auto& r) { r.Cell = 7; }),
      Plain<Flt4Halftone, SFltHalftone>("halftone", [](auto& r) { r.Dot = 6, r.GreenAngle = 30; }),
      Plain<Flt4Difuse, SFltDifuse>("diffuse", [](auto& r) { r.Radius = 5, r.Seed = 7; }),
      Plain<Flt4Difuse, SFltDifuse>("radial diffuse", [](auto& r) { r.Radius = 5, r.Seed = 7, r.Radial = 1; }),
      Plain<Flt4Emboss, SFltEmboss>("emboss", [](auto& r) { r.Height = 7, r.Angle = 60; }),
      Without<Flt4FlipLR>("flip"),
      Without<Flt4Rot180>("half turn"),
      Recorded(Plain<Flt4Rotate, SFltRotate>("rotation", [](auto& r) { r.Angle = 30; })),
      Plain<Flt4Zoom, SFltScale>("scaling", [](auto& r) { r.Width = 90, r.Height = -40; }),
      Plain<Flt4Polar, SFltPolar>("polar", [](auto& r) { r.Mode = 1; }),
      Plain<Flt4Twist, SFltTwirl>("twirl", [](auto& r) { r.Angle = 200; }),
      Plain<Flt4Cloud, SFltCloud>("clouds", [](auto& r) { r.Seed = 5; }),
      Plain<Flt4Tile, SFltTile>("tiles", [](auto& r) { r.Size = 12; }),
      Recorded(Plain<Flt4Wave85, SFltWave>("wave", [](auto&) {})),
      Plain<Flt4BlurZoom, SFltBlurZoom>("zoom blur", [](auto& r) { r.Amount = 10; }),
  };
  auto light = std::make_shared<SFltParamArray>();
  MakeLightingParams(*light, kDefaultAmbientColor, 50, LightFromPreset(1));
  cases.push_back(With<Flt4Lighting>("lighting", light, SFltParamArray::kSize));
  auto kernel = std::make_shared<SFltParamArray>();
  SFltCustomKernel weights;
  CustomKernelDefault(weights);
  SetPayloadElement(*kernel, weights);
  cases.push_back(With<Flt4Custom55>("custom 5 × 5", kernel, SFltParamArray::kSize));
  auto floor = std::make_shared<SFltFloor>();
  InitFloorParams(*floor);
  floor->Planes = 2;
  floor->Floor.Image = std::make_unique<TMTC>(kFloorTextureSide, kFloorTextureSide);
  floor->Floor.Image->Fill(0xFF2040C0u);
  floor->FloorSourceWidth = floor->FloorSourceHeight = 10;
  cases.push_back(With<Flt4Floor>("floor", floor, SFltFloor::kSize));
  return cases;
}

class FilterReach : public FilterDocument {
 protected:
  static constexpr int32_t kWidth = 3 * TSparseMTC::kTileWidth, kHeight = 8 * TSparseMTC::kTileRows;

  void Large() {
    flow.reset();
    paper.reset();
    NewDocument(kWidth, kHeight);
    TMTC pattern(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) *PixelAddress32(pattern, x, y) = NoisePixel(11, x, y);
    ASSERT_TRUE(Layer().Pixels->DrawFrom(pattern, 0, 0, 255));
  }
  // A selection whose rect grown by margin lies exactly on the work image's
  // tiles (the middle column of tiles, rows 64 to 192): a read one pixel
  // beyond the reach falls into a tile that was never made, which the
  // address checker reports. It is a frame along the rect's edges, soft
  // outside, so that the pixels whose reads reach farthest are filtered
  // while the routines pass the empty middle by.
  void SelectWithin(int32_t margin) {
    const TRectLTRB r{TSparseMTC::kTileWidth + margin, 2 * TSparseMTC::kTileRows + margin,
                      2 * TSparseMTC::kTileWidth - margin, 6 * TSparseMTC::kTileRows - margin};
    const int32_t w = r.r - r.l, h = r.b - r.t;
    CMaskData& mask = Select(w, h, -r.l, -r.t, 140);
    mask.Channel->FillRect({1, 1, w - 2, h - 2}, 255);
    if (w > 12 && h > 12) mask.Channel->FillRect({6, 6, w - 12, h - 12}, 0);
  }
  // The layer's pixels around the selections (the routines write only
  // inside the affected rectangle), kept in pixels, or compared with them.
  void Keep(std::vector<uint32_t>& pixels) {
    Around();
    pixels.resize(size_t(flat_.Width) * size_t(flat_.Height));
    for (int32_t y = 0; y < flat_.Height; ++y)
      std::memcpy(pixels.data() + size_t(y) * size_t(flat_.Width), PixelAddress32(flat_, 0, y),
                  size_t(flat_.Width) * 4);
  }
  bool LayerIs(const std::vector<uint32_t>& pixels) {
    Around();
    for (int32_t y = 0; y < flat_.Height; ++y)
      if (std::memcmp(pixels.data() + size_t(y) * size_t(flat_.Width), PixelAddress32(flat_, 0, y),
                      size_t(flat_.Width) * 4) != 0)
        return false;
    return true;
  }
  void Around() {
    const TRectXYWH around{TSparseMTC::kTileWidth - 32, TSparseMTC::kTileRows, TSparseMTC::kTileWidth + 64,
                           kHeight - 2 * TSparseMTC::kTileRows};
    if (flat_.Width != around.w) ASSERT_TRUE(flat_.Resize(around.w, around.h));
    ASSERT_TRUE(Layer().Pixels->DrawRectTo(flat_, {0, 0}, around, 255, false));
  }
  // The tiles of the work image made now lie inside rect (on the tiles'
  // grid).
  ::testing::AssertionResult MadeOnlyWithin(const TRectLTRB& rect) {
    constexpr int32_t kw = TSparseMTC::kTileWidth, kh = TSparseMTC::kTileRows;
    const TRectLTRB grid{rect.l / kw * kw, rect.t / kh * kh, (rect.r + kw - 1) / kw * kw, (rect.b + kh - 1) / kh * kh};
    std::string outside;
    flow->Image.ForEachHeldPiece({0, 0, kWidth, kHeight}, [&](const TRectXYWH& p) {
      if (p.x < grid.l || p.y < grid.t || p.x + p.w > grid.r || p.y + p.h > grid.b)
        outside += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.w) + "x" +
                   std::to_string(p.h) + ")";
    });
    if (outside.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "made beyond the reach:" << outside;
  }

 private:
  TMTC flat_;
};

// Each filter over a small selection, with its own reach: the work image is
// made only inside the grown rectangle (and no read reaches past it) and
// the pixels are those of the same routine reading a work image made whole;
// run as a command, its undo record (a backup of the selection's tiles)
// takes it back and forth exactly.
TEST_F(FilterReach, ASmallSelectionMakesOnlyItsReachAndGivesTheWholeLayersPixels) {
  Large();
  const std::vector<ReachCase> cases = ReachCases();
  std::vector<std::string> readingEverywhere;
  std::vector<uint32_t> start, bounded;
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TFltReachRule rule = StatedReach(c.routine);
    ASSERT_NE(rule, nullptr) << "no reach stated";
    const TFltReach reach = FltReachBy(rule, c.params.get(), c.size);
    SelectWithin(reach.Kind == TFltReach::TKind::kAround ? reach.Margin : 0);
    Keep(start);
    IDocumentWork& work = IDocumentWork::Of(*paper);

    ASSERT_TRUE(work.SyncFlowImage(*flow, 0, false));
    {
      CFlt4Core run(*paper, TCommandContext::Replay(*flow), 0, c.routine, rule);
      ASSERT_TRUE(run.IsReady());
      const TRectLTRB grown = FltReachRect(reach, run.AffectedRect(), {kWidth, kHeight});
      if (grown == TRectLTRB{0, 0, kWidth, kHeight}) readingEverywhere.push_back(c.what);
      ASSERT_TRUE(run.Apply(c.params.get(), c.size));
      EXPECT_TRUE(MadeOnlyWithin(grown));
      Keep(bounded);
      run.RestoreAffected();
    }
    ASSERT_TRUE(work.SyncFlowImage(*flow, 0, false));
    {
      CFlt4Core run(*paper, TCommandContext::Replay(*flow), 0, c.everywhere);
      ASSERT_EQ(run.ReachOf(c.params.get(), c.size), TFltReach::Everywhere());
      ASSERT_TRUE(run.Apply(c.params.get(), c.size));
      EXPECT_EQ(flow->Image.HeldTiles(), flow->Image.TileColumns() * flow->Image.TileRowCount());
      EXPECT_TRUE(LayerIs(bounded)) << "the pixels differ from those of a work image made whole";
      run.RestoreAffected();
      ASSERT_TRUE(LayerIs(start));
    }
    if (!c.recorded) continue;
    {
      // Recorded under a kind of the record's size.
      const auto row = std::find_if(FilterTable().begin(), FilterTable().end(),
                                    [&](const TFilterEntry& e) { return e.Size == c.size; });
      ASSERT_NE(row, FilterTable().end());
      CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, c.routine, rule);
      ASSERT_TRUE(run.Run(row->Kind, c.params.get(), c.size));
      EXPECT_TRUE(LayerIs(bounded));
    }
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(LayerIs(start)) << "undone";
    ASSERT_TRUE(Redo());
    EXPECT_TRUE(LayerIs(bounded)) << "redone";
    ASSERT_TRUE(Undo());
  }
  // Only the filters whose positions move without a bound read the whole
  // layer.
  EXPECT_EQ(readingEverywhere, (std::vector<std::string>{"wave", "zoom blur"}));
}

}  // namespace
}  // namespace kp::testing
