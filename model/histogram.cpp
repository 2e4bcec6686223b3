/*
 * Counts the pixels under a selection into weighted bins and paints the bins as columns. SetSource
 * refills the sums, derives the statistics from them, draws and then notifies; SetChannel draws
 * again from the same sums without reading the image. A counted pixel adds the same weight to all
 * four arrays and to the total, so the one total is the sum of each array.
 */
#include "model/histogram.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "filters/flt4core.h"
#include "filters/walk.h"
#include "raster/color.h"
#include "raster/dib.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

constexpr double kFullWeight = 65025.0;  // coverage 255 × alpha 255
constexpr int32_t kPlotHeight = 100;
constexpr uint32_t kHistogramWhite = 0xFFFFFFFFu;
// The colours of red, green and blue in mode 0 (and alone in 1 to 3).
constexpr uint32_t kArrayColours[3] = {0xFFCC5555u, 0xFF55CC55u, 0xFF5555CCu};

}  // namespace

// The sums are still empty here, so Draw leaves just the white field and its frame.
CHistogram::CHistogram() : image_(TRasterSize{kWidth, kHeight}, kHistogramWhite) { Draw(); }

// An index outside 0..255 reads as 0, whereas an array number out of range falls back to red.
double CHistogram::Bin(int32_t array, int32_t index) const {
  if (index < 0 || index > 255) return 0;
  return static_cast<double>(sums_[ArrayIndex(array)][index]) / kFullWeight;
}

// The source is not kept, so a changed image needs a new call. A rectangle that has area but lies
// wholly outside the source still returns true, with empty arrays.
bool CHistogram::SetSource(const TMTC* source, TPoint origin, const TRectLTRB& rectangle, const CMaskData* mask) {
  if (!source || !source->IsValid() || !mask) return false;
  if (rectangle.r <= rectangle.l || rectangle.b <= rectangle.t) return false;
  Count(*source, origin, rectangle, mask);
  Draw();
  Invalidate();
  return true;
}

bool CHistogram::SetSourceOf(const CFlt4Core& run) {
  if (!run.IsReady() || !run.Layer()) return false;
  const CLayerData& layer = *run.Layer();
  return SetSource(&run.Flow().Image, {layer.WindowX, layer.WindowY}, run.AffectedRect(), run.Mask());
}

void CHistogram::SetChannel(int32_t mode) {
  mode_ = mode >= 0 && mode <= kModeGray ? mode : kModeRGB;
  Draw();
  Invalidate();
}

void CHistogram::Invalidate() {
  if (OnInvalidate) OnInvalidate();
}

void CHistogram::Count(const TMTC& source, TPoint origin, const TRectLTRB& rectangle, const CMaskData* mask) {
  for (auto& bins : sums_) bins.fill(0);
  total_ = 0;
  // Only what the source holds is read.
  const TRectLTRB r{std::max(rectangle.l, 0), std::max(rectangle.t, 0), std::min(rectangle.r, source.Width),
                    std::min(rectangle.b, source.Height)};
  if (r.r > r.l && r.b > r.t) {
    // Touch gets a width and a height, not the right and bottom edges: the edges 10, 20, 50, 40
    // are passed as 10, 20, 40, 20.
    source.Touch({r.l, r.t, r.r - r.l, r.b - r.t});
    SFltContext coverage;
    coverage.Mask = mask;
    coverage.Origin = origin;
    coverage.Coverage = mask->HasMask() ? MaskCoverage : FullCoverage;
    const int32_t n = r.r - r.l;
    std::vector<uint8_t> cov(static_cast<size_t>(n));
    uint64_t* red = sums_[haRed].data();
    uint64_t* green = sums_[haGreen].data();
    uint64_t* blue = sums_[haBlue].data();
    uint64_t* gray = sums_[haGray].data();
    uint64_t total = 0;
    for (int32_t y = r.t; y < r.b; ++y) {
      filter_walk::CoverageRow(coverage, y, r.l, n, cov.data());
      const uint32_t* row = PixelAddress32(source, r.l, y);
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = row[i];
        // Coverage 128 with alpha 255 weighs 32640, about half of 65025.
        const uint32_t w = cov[static_cast<size_t>(i)] * (p >> 24);
        if (w == 0) continue;
        red[(p >> 16) & 0xFF] += w;
        green[(p >> 8) & 0xFF] += w;
        blue[p & 0xFF] += w;
        gray[GrayOfValue(p)] += w;
        total += w;
      }
    }
    total_ = total;
  }
  for (int32_t a = 0; a < kHistogramArrays; ++a) {
    // Lowest starts at 255 and Highest at 0, so the first non-empty bin replaces both, and an
    // empty array keeps this reversed pair.
    THistogramStats s{0, 0, 255, 0};
    uint64_t maximum = 0;
    for (int32_t i = 0; i < 256; ++i) {
      const uint64_t v = sums_[a][i];
      if (v == 0) continue;
      maximum = std::max(maximum, v);
      ++s.Count;
      s.Lowest = std::min(s.Lowest, i);
      s.Highest = i;
    }
    s.Maximum = static_cast<double>(maximum) / kFullWeight;
    stats_[a] = s;
  }
}

void CHistogram::Draw() {
  const TUIColors& c = UIColors();
  // The old columns must be wiped first, since multiply drawing builds on the pixels already
  // there.
  image_.FillRect({1, 1, kWidth - 1, kHeight - 1}, kHistogramWhite, kColourCopy, kAlphaCopy);
  image_.Frame3D({0, 0, kWidth, kHeight}, 1, c.BtnShadow, c.BtnHighlight, kColourCopy, kAlphaCopy);
  if (mode_ == kModeRGB) {
    for (int32_t a = haRed; a <= haBlue; ++a) DrawArray(a, kArrayColours[a], true);
  } else if (mode_ == kModeGray) {
    DrawArray(haGray, kOpaqueBlack, false);
  } else {
    DrawArray(mode_ - 1, kArrayColours[mode_ - 1], true);
  }
}

void CHistogram::DrawArray(int32_t array, uint32_t colour, bool multiply) {
  const THistogramStats& s = stats_[array];
  if (s.Count == 0) return;
  // Total / Count is the mean of the non-empty bins, so capping at four times the mean keeps one
  // spike from flattening the rest. With a total of 1000 in 10 bins and a maximum of 700 the scale
  // is 400: a bin of 100 fills 25 rows, the bin of 700 all 100.
  const double scale = std::min(Total() * 4 / s.Count, s.Maximum);
  if (!(scale > 0)) return;
  for (int32_t i = 0; i < 256; ++i) {
    // h is the number of blank rows above the column. It goes negative for a bin above the scale,
    // hence the clamp; a bin worth less than half a row rounds to 100 and draws nothing.
    const double h = std::nearbyint(kPlotHeight - Bin(array, i) * kPlotHeight / scale);
    const int32_t top = static_cast<int32_t>(std::clamp(h, 0.0, static_cast<double>(kPlotHeight)));
    if (top >= kPlotHeight) continue;
    // Starting at top + 1 and offsetting the column by i + 1 steps over the one-pixel frame.
    for (int32_t y = top + 1; y <= kPlotHeight; ++y) {
      uint32_t* pixel = image_.Bits() + static_cast<ptrdiff_t>(y) * kWidth + (i + 1);
      if (multiply)
        MultiplyPixelOp(pixel, colour, 255);
      else
        BlendPixel(pixel, colour, 255);
    }
  }
}

}  // namespace kp
