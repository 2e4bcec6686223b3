#include "filters/filter_reach.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "filters/adjust.h"
#include "filters/area_filters.h"
#include "filters/blur.h"
#include "filters/distort.h"
#include "filters/floor.h"
#include "filters/light.h"
#include "filters/params.h"
#include "filters/render.h"
#include "filters/render_params.h"
#include "filters/stylize.h"
#include "filters/transform.h"

namespace kp {

TFltReach TFltReach::AroundDistance(double pixels) {
  // No block is wider than this: a larger margin is the whole block.
  constexpr double kWidest = 1 << 20;
  if (!(pixels < kWidest)) return Everywhere();
  return Around(static_cast<int32_t>(std::ceil(std::max(pixels, 0.0))));
}

TFltReach TFltReach::Wider(const TFltReach& a, const TFltReach& b) {
  if (a.Kind == TKind::kEverywhere || b.Kind == TKind::kEverywhere) return Everywhere();
  if (a.Kind == TKind::kNothing) return b;
  if (b.Kind == TKind::kNothing) return a;
  return Around(std::max(a.Margin, b.Margin));
}

namespace {

using TReachRule = TFltReach (*)(const void* params, int32_t size);

TFltReach ReadsNothing(const void*, int32_t) { return TFltReach::Nothing(); }
TFltReach ReadsEverywhere(const void*, int32_t) { return TFltReach::Everywhere(); }
// The work image at the pixel written, or inside the affected rectangle
// only (the mirrored and the masked copies of the geometric filters).
TFltReach ReadsInside(const void*, int32_t) { return TFltReach::Around(0); }
// Inside the affected rectangle through a sampler whose box may stand half
// a pixel out of it.
TFltReach ReadsInsideSampled(const void*, int32_t) { return TFltReach::Around(1); }
// The 3 × 3 kernels (their edge cells clamp to the block).
TFltReach ReadsThreeByThree(const void*, int32_t) { return TFltReach::Around(1); }
TFltReach ReadsFiveByFive(const void*, int32_t) { return TFltReach::Around(2); }
// Bilinear samples of points inside the twirl's ellipse: a pixel past its
// edge and one for the rounding.
TFltReach ReadsTwirl(const void*, int32_t) { return TFltReach::Around(2); }

// The rules that read a record: a record that cannot be read reads
// everywhere (the routine then refuses it anyway).
template <class Record, class Rule>
TFltReach WithRecord(const void* params, int32_t size, Rule rule) {
  Record r;
  if (!ReadParams(params, size, r) || !r.Valid()) return TFltReach::Everywhere();
  return rule(r);
}

// The Gaussian's taps end where a normalised weight falls below 0.01: as
// the line's sum is at least its centre weight 1, that is within
// σ × √(2 ln 100) < 3.04 σ of the pixel; a pixel more for the tap count's
// + 1 and one for the rounding.
TFltReach GaussReach(const void* params, int32_t size) {
  return WithRecord<SFltGauss>(params, size, [](const SFltGauss& r) {
    if (!(r.Radius > 0)) return TFltReach::Nothing();  // changes nothing
    return TFltReach::AroundDistance(3.04 * r.Radius + 2);
  });
}

// Every level's samples lie within the region of the first (largest) one:
// twice its offset (distance / 2, rounded up) and a pixel.
TFltReach MotionBlurReach(const void* params, int32_t size) {
  return WithRecord<SFltBlurMove>(params, size, [](const SFltBlurMove& r) {
    return TFltReach::Around(int32_t{r.Distance} + 3);
  });
}

// The window; the small windows (radius 1 and 2) read their rows in
// groups of pixels, up to three groups (of at most eight) past the last
// window's right edge.
TFltReach MedianReach(const void* params, int32_t size) {
  return WithRecord<SFltMedian>(params, size, [](const SFltMedian& r) {
    return TFltReach::Around(r.Radius <= 2 ? r.Radius + 24 : r.Radius);
  });
}

// A cell across the affected rectangle's edge averages its whole square.
TFltReach MosaicReach(const void* params, int32_t size) {
  return WithRecord<SFltMosaic>(params, size, [](const SFltMosaic& r) { return TFltReach::Around(r.Cell); });
}

// A pixel's partner lies up to the radius away; the radial form samples a
// one-pixel box around a point that far.
TFltReach DiffuseReach(const void* params, int32_t size) {
  return WithRecord<SFltDifuse>(params, size, [](const SFltDifuse& r) {
    return TFltReach::Around(r.Radial ? r.Radius + 2 : r.Radius);
  });
}

// Two one-pixel boxes half the height away, on either side.
TFltReach EmbossReach(const void* params, int32_t size) {
  return WithRecord<SFltEmboss>(params, size, [](const SFltEmboss& r) {
    return TFltReach::AroundDistance(std::fabs(static_cast<double>(r.Height)) / 2 + 2);
  });
}

struct TReachRow {
  TFltRoutine Routine;
  TReachRule Rule;
};

// Every routine of the filter table and of the older records' playback,
// with the rule of its reach.
constexpr TReachRow kReachRows[] = {
    // Tones and colours: the layer's own pixels.
    {Flt4Levels, ReadsNothing},
    {Flt4Contrast, ReadsNothing},
    {Flt4Gamma, ReadsNothing},
    {Flt4Poster, ReadsNothing},
    {Flt4Monotone, ReadsNothing},
    {Flt4Nega, ReadsNothing},
    {Flt4GradateMap, ReadsNothing},
    {Flt4Solarization, ReadsNothing},
    // Hue and saturation of all zeros copies the work image back.
    {Flt4HLS, ReadsInside},
    // Generated pictures, drawn over the layer's pixels.
    {Flt4Cloud, ReadsNothing},
    {Flt4Plasma, ReadsNothing},
    {Flt4Rock, ReadsNothing},
    {Flt4Tile, ReadsNothing},
    {Flt4Floor, ReadsNothing},
    // The work image at the pixel.
    {Flt4Noise, ReadsInside},
    {Flt4Dens2A, ReadsInside},
    {Flt4Lighting, ReadsInside},
    // Kernels.
    {Flt4Blur, ReadsThreeByThree},
    {Flt4BlurOld, ReadsThreeByThree},
    {Flt4BlurStrong, ReadsThreeByThree},
    {Flt4BlurStrongOld, ReadsFiveByFive},
    {Flt4Sharp, ReadsThreeByThree},
    {Flt4SharpStrong, ReadsThreeByThree},
    {Flt4SharpCustom, ReadsThreeByThree},
    {Flt4FindEdge, ReadsThreeByThree},
    {Flt4Custom55, ReadsFiveByFive},
    // Radii of the record.
    {Flt4Gauss, GaussReach},
    {Flt4BlurMove, MotionBlurReach},
    {Flt4Median, MedianReach},
    {Flt4Mosaic, MosaicReach},
    {Flt4Difuse, DiffuseReach},
    {Flt4Emboss, EmbossReach},
    // Dots whose boxes are cut to the affected rectangle.
    {Flt4Halftone, ReadsInside},
    // Geometry inside the affected rectangle.
    {Flt4FlipLR, ReadsInside},
    {Flt4FlipTB, ReadsInside},
    {Flt4Rot180, ReadsInside},
    {Flt4Rotate, ReadsInsideSampled},
    {Flt4Zoom, ReadsInsideSampled},
    {Flt4Polar, ReadsInsideSampled},
    {Flt4PolarToPolar, ReadsInsideSampled},
    {Flt4PolarToRect, ReadsInsideSampled},
    {Flt4Twist, ReadsTwirl},
    // Positions without a bound: the zoom blur's rays from a centre the
    // record moves anywhere, the waves wrapping around the block.
    {Flt4BlurZoom, ReadsEverywhere},
    {Flt4Wave69, ReadsEverywhere},
    {Flt4Wave80, ReadsEverywhere},
    {Flt4Wave85, ReadsEverywhere},
};

}  // namespace

TFltReach FltReachOf(TFltRoutine routine, const void* params, int32_t size) {
  const auto row = std::find_if(std::begin(kReachRows), std::end(kReachRows),
                                [routine](const TReachRow& r) { return r.Routine == routine; });
  return row == std::end(kReachRows) ? TFltReach::Everywhere() : row->Rule(params, size);
}

TRectLTRB FltReachRect(const TFltReach& reach, const TRectLTRB& affected, const TRasterSize& block) {
  const TRectLTRB whole{0, 0, block.Width, block.Height};
  switch (reach.Kind) {
    case TFltReach::TKind::kNothing: return {};
    case TFltReach::TKind::kEverywhere: return whole;
    case TFltReach::TKind::kAround: break;
  }
  const int64_t m = reach.Margin;
  TRectLTRB grown{static_cast<int32_t>(std::max<int64_t>(affected.l - m, 0)),
                  static_cast<int32_t>(std::max<int64_t>(affected.t - m, 0)),
                  static_cast<int32_t>(std::min<int64_t>(affected.r + m, block.Width)),
                  static_cast<int32_t>(std::min<int64_t>(affected.b + m, block.Height))};
  if (grown.r <= grown.l || grown.b <= grown.t) return {};
  return grown;
}

}  // namespace kp
