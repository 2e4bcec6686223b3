// Printing without a printer: the copies' placement on a fake A4 printer,
// the job on a target that records or fails, and the preview's rendering
// of small composites.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "raster/dib.h"
#include "testing/model/fake_printer.h"
#include "kit/memory_graphic.h"
#include "model/print_job.h"

namespace kp {
namespace {

// The A4 sheet turned on its side. The right and bottom margins stay 100 device pixels: 7016 -
// 6916 and 4961 - 4861.
TPrinterInfo Landscape() {
  TPrinterInfo p = test::FakePrinterInfo{}.info;
  p.PhysicalWidth = 7016;
  p.PhysicalHeight = 4961;
  p.PrintableRight = 6916;
  p.PrintableBottom = 4861;
  p.Orientation = 1;
  return p;
}

// One row of the placement table. The expected placement reads left, top, width, height of one
// copy, then the copies across and down, in device pixels.
struct PlaceCase {
  const char* name;
  TPrintSettings settings;
  TPrinterInfo printer;
  int32_t width, height, resolution;
  TPrintPlacement expected;
};

TEST(PrintPlacement, PlacesTheCopiesOnThePaper) {
  const TPrinterInfo a4 = test::FakePrinterInfo{}.info;  // 4961 × 7016 at 600 dpi
  TPrintSettings centred;
  TPrintSettings repeat = centred;
  repeat.RepeatX = 3;
  repeat.RepeatY = 2;
  TPrintSettings fit2x1;
  fit2x1.Fit = true;
  fit2x1.RepeatX = 2;
  TPrintSettings byMm;
  byMm.Centre = false;
  // Positions are in millimetres: 10 / 25.4 × 600 = 236.2 gives 236, and 25.4 mm is one inch, 600
  // device pixels.
  byMm.PositionX = 10;
  byMm.PositionY = 25.4f;
  byMm.Scale = 0.5f;
  // Centring uses the whole paper and halves round upwards: (4961 - 5000) / 2 = -19.5 gives -19
  // and (4961 - 600) / 2 = 2180.5 gives 2181. A copy wider than the paper therefore starts left of
  // it and is not refused. With repeats the block of copies is centred: (4961 - 3 × 60) / 2 =
  // 2390.5 gives 2391.
  const PlaceCase cases[] = {
      // 600 × 600 / 72 = 5000, 400 × 600 / 72 = 3333.3
      {"natural size at 72 dpi", centred, a4, 600, 400, 72, {-19, 1841, 5000, 3333, 1, 1}},
      {"1200 dpi prints as 600", centred, a4, 600, 400, 1200, {2181, 3308, 600, 400, 1, 1}},
      {"50 dpi prints as 72", centred, a4, 600, 400, 50, {-19, 1841, 5000, 3333, 1, 1}},
      {"no resolution prints as 72", centred, a4, 600, 400, 0, {-19, 1841, 5000, 3333, 1, 1}},
      {"repeat 3 x 2 centred", repeat, a4, 60, 40, 600, {2391, 3468, 60, 40, 3, 2}},
      // Cells of 3408 × 4761: the width limits, both copies fill it.
      {"fit 2 x 1 on landscape", fit2x1, Landscape(), 600, 400, 72, {100, 1345, 3408, 2272, 2, 1}},
      // A tall canvas: the height limits (4761 / 400 × 100 = 1190.25).
      {"fit 2 x 1, height limits", fit2x1, Landscape(), 100, 400, 72, {2318, 100, 1190, 4761, 2, 1}},
      {"by millimetres", byMm, a4, 600, 400, 72, {236, 600, 2500, 1667, 1, 1}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPrintPlacement placement;
    ASSERT_TRUE(PlacePrint(c.settings, c.printer, c.width, c.height, c.resolution, placement));
    EXPECT_EQ(placement, c.expected);
  }
}

// Each refused call has one input out of order, so a failure points to the check concerned: an
// empty canvas, no dpi, no paper height, or a size or position too large for device coordinates.
TEST(PrintPlacement, RefusesWhatNoPageCanHold) {
  const TPrinterInfo a4 = test::FakePrinterInfo{}.info;
  TPrinterInfo noDpi = a4;
  noDpi.DpiX = 0;
  TPrinterInfo noPaper = a4;
  noPaper.PhysicalHeight = 0;
  TPrintSettings huge;
  // A finite float, yet 600 pixels times this scale is far beyond a 32-bit integer, so the range
  // has to be checked before the conversion.
  huge.Scale = 1e30f;
  TPrintSettings far;
  far.Centre = false;
  far.PositionX = std::nanf("");  // taken as 0
  // Since the NaN beside it counts as 0, the refusal of this row comes from the vertical position.
  far.PositionY = 3e38f;
  TPrintPlacement p;
  EXPECT_FALSE(PlacePrint({}, a4, 0, 400, 72, p));
  EXPECT_FALSE(PlacePrint({}, noDpi, 600, 400, 72, p));
  EXPECT_FALSE(PlacePrint({}, noPaper, 600, 400, 72, p));
  EXPECT_FALSE(PlacePrint(huge, a4, 600, 400, 72, p));
  EXPECT_FALSE(PlacePrint(far, a4, 600, 400, 72, p));
  // Repeat counts beyond the dialog's range are taken as its limits.
  TPrintSettings many;
  many.RepeatX = 1000;
  many.RepeatY = -3;
  ASSERT_TRUE(PlacePrint(many, a4, 10, 10, 600, p));
  EXPECT_EQ(p.RepeatX, 25);
  EXPECT_EQ(p.RepeatY, 1);
}

TEST(PrintPlacement, RepeatedCopiesTouchStartingBottomRight) {
  // Copies of 50 × 30 stand at columns 100, 150, 200 and rows 200, 230, with no gap. The order
  // runs right to left and from the bottom row up, so the copy at the placement's own corner comes
  // last.
  const std::vector<TRectXYWH> rects = PrintCopyRects({100, 200, 50, 30, 3, 2});
  const std::vector<TRectXYWH> expected = {{200, 230, 50, 30}, {150, 230, 50, 30}, {100, 230, 50, 30},
                                           {200, 200, 50, 30}, {150, 200, 50, 30}, {100, 200, 50, 30}};
  EXPECT_EQ(rects, expected);
}

// Records the job; fails at the step it is told to.
class RecordingTarget final : public IPrintTarget {
 public:
  enum Fail { kNone, kBegin, kDrawFalse, kDrawThrows, kEnd };
  // failAt is the number of copies already drawn when the draw failure strikes: with 2, the third
  // DrawCopy fails. It has no bearing on kBegin and kEnd.
  explicit RecordingTarget(Fail fail = kNone, size_t failAt = 0) : fail_(fail), failAt_(failAt) {}
  std::vector<std::string> log;
  std::vector<TRectXYWH> copies;
  bool BeginJob() override {
    // Logged before the result is returned, so a refused begin still shows in the log.
    log.push_back("begin");
    return fail_ != kBegin;
  }
  bool DrawCopy(const TRectXYWH& rect) override {
    // The failing copy is not recorded, so copies holds just the ones drawn before the failure.
    if (copies.size() == failAt_ && fail_ == kDrawThrows) throw std::runtime_error("device gone");
    if (copies.size() == failAt_ && fail_ == kDrawFalse) return false;
    copies.push_back(rect);
    return true;
  }
  bool EndJob() override {
    log.push_back("end");
    return fail_ != kEnd;
  }
  void AbortJob() override { log.push_back("abort"); }

 private:
  Fail fail_;
  size_t failAt_;
};

TEST(PrintJob, DrawsEveryCopyOrAbortsOnAFailure) {
  const TPrintPlacement placement{0, 0, 10, 10, 2, 2};
  RecordingTarget good;
  EXPECT_TRUE(RunPrintJob(placement, good));
  EXPECT_EQ(good.copies, PrintCopyRects(placement));
  EXPECT_EQ(good.log, (std::vector<std::string>{"begin", "end"}));

  struct FailCase {
    RecordingTarget::Fail fail;
    std::vector<std::string> log;
    size_t copies;
  };
  // What the job owes the target: a refused begin has nothing to abort, a failed or throwing draw
  // is followed by an abort and no end, and a failed end is not followed by an abort. The
  // exception stays inside RunPrintJob and comes out as false.
  const FailCase cases[] = {
      {RecordingTarget::kBegin, {"begin"}, 0},
      {RecordingTarget::kDrawFalse, {"begin", "abort"}, 2},
      {RecordingTarget::kDrawThrows, {"begin", "abort"}, 2},
      {RecordingTarget::kEnd, {"begin", "end"}, 4},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fail));
    // A placement of 2 × 2 has four copies, so failing after two leaves the job stopped in the
    // middle.
    RecordingTarget target(c.fail, 2);
    EXPECT_FALSE(RunPrintJob(placement, target));
    EXPECT_EQ(target.log, c.log);
    EXPECT_EQ(target.copies.size(), c.copies);
  }
}

// Builds an image from values listed row by row from the top. The list must hold w × h values, as
// the loop takes one per pixel without looking for the end.
std::unique_ptr<TMTC> Composite(int32_t w, int32_t h, std::initializer_list<uint32_t> pixels) {
  auto image = std::make_unique<TMTC>(w, h);
  auto it = pixels.begin();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *static_cast<uint32_t*>(image->PixelAddress(x, y)) = *it++;
  return image;
}

// Reads the surface as one run of Width × Height values, row after row.
std::vector<uint32_t> Pixels(const TMemoryGraphic& s) {
  return std::vector<uint32_t>(s.Bits(), s.Bits() + static_cast<size_t>(s.Width()) * s.Height());
}

// Its alpha is 0 while drawn pixels come out with alpha FF, so an untouched pixel can't be taken
// for a drawn one.
constexpr uint32_t kBack = 0x00123456;  // untouched surface pixels

// One render: the surface's size, the samples along each axis of a pixel, the copies across and
// down, the target rectangle, and the surface's pixels afterwards.
struct RenderCase {
  const char* name;
  int32_t surfaceW, surfaceH, samples, rx, ry;
  TRectLTRB rect;
  std::vector<uint32_t> expected;
};

TEST(PrintPreviewRender, SamplesTheRepeatedComposite) {
  // 2 × 2: A B / C D with alpha that the preview drops.
  const std::unique_ptr<TMTC> composite = Composite(2, 2, {0x00000004, 0x11000008, 0x2200000C, 0x33000010});
  const uint32_t A = 0xFF000004, B = 0xFF000008, C = 0xFF00000C, D = 0xFF000010;
  // The rectangle holds all the copies together. In the halved case two copies share two rows, so
  // each is one row high and shows A B, its first row. In the clipped case the surface's corner is
  // the rectangle's pixel (1, 1), which is D.
  const RenderCase cases[] = {
      {"one to one", 2, 2, 1, 1, 1, {0, 0, 2, 2}, {A, B, C, D}},
      {"repeat 2 x 1", 4, 2, 1, 2, 1, {0, 0, 4, 2}, {A, B, A, B, C, D, C, D}},
      {"repeat 1 x 2 halved", 2, 2, 1, 1, 2, {0, 0, 2, 2}, {A, B, A, B}},
      // Samples at columns and rows 0, 1, 1, 0: each pixel four times,
      // (4 + 8 + 12 + 16) × 4 / 16 = 10.
      {"four samples", 1, 1, 4, 1, 1, {0, 0, 1, 1}, {0xFF00000A}},
      // Two copies across: each pixel's samples fall on columns 0, 1, 1, 0
      // of a copy again.
      {"four samples repeated", 2, 1, 4, 2, 1, {0, 0, 2, 1}, {0xFF00000A, 0xFF00000A}},
      // The rectangle hangs over the left and top: only its part on the
      // surface is drawn, as sampled from the rectangle's origin.
      {"clipped", 3, 2, 1, 1, 1, {-1, -1, 1, 1}, {D, kBack, kBack, kBack, kBack, kBack}},
      {"empty rectangle", 2, 1, 1, 1, 1, {1, 0, 1, 1}, {kBack, kBack}},
      {"off the surface", 2, 1, 1, 1, 1, {2, 0, 4, 1}, {kBack, kBack}},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh surface for each case, so pixels outside the rectangle must still hold kBack.
    TMemoryGraphic surface({c.surfaceW, c.surfaceH}, kBack);
    RenderPrintPreview(*composite, surface, c.samples, c.rx, c.ry, c.rect);
    EXPECT_EQ(Pixels(surface), c.expected);
  }
}

TEST(PrintPreviewRender, IntegerMeanOfTheSamples) {
  // Blues 1 and 2: sampled 0, 1, 1, 0 per axis: (1 × 8 + 2 × 8) / 16 = 1.5 → 1.
  const std::unique_ptr<TMTC> composite = Composite(2, 1, {0xFF000001, 0xFF000002});
  TMemoryGraphic surface({1, 1}, kBack);
  // The composite has a single row, so the four sample rows all read it and each blue is met eight
  // times.
  RenderPrintPreview(*composite, surface, 4, 1, 1, {0, 0, 1, 1});
  EXPECT_EQ(Pixels(surface), std::vector<uint32_t>{0xFF000001});
}

}  // namespace
}  // namespace kp
