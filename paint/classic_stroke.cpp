/*
 * Renders one segment of a stroke, from its older point to its newer one, by stepping along the
 * longer axis and placing dabs at intervals. One renderer draws each pen kind itself into the
 * image or the channel; the other works out position, size and density and leaves the drawing to a
 * routine from a table. Both adjust pressure by the stroke's gamma, reject segments that are not
 * finite or are too long, and update the segment bounds before drawing. The step count and
 * distance live in the stroke and carry on from segment to segment, so dab spacing does not
 * restart at each joint. The overloads taking a document build a session for the stroke's layer
 * and pass it on.
 */
#include "paint/classic_stroke.h"

#include <algorithm>
#include <cmath>

#include "paint/dab_primitives.h"
#include "paint/strokemngr.h"
#include "raster/layerblend.h"
#include "raster/pixelops.h"

namespace kp {

namespace {

bool Finite(const TStrokePoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.p);
}

// trunc(v) held to 0..255 (NaN gives 0).
uint32_t ByteOf(float v) {
  // The negated test sends NaN to 0 along with negative values, before the cast that could not
  // take it.
  if (!(v >= 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<uint32_t>(v);
}

// trunc(v) + 1, at least 1: a dab every that many steps. A width far below
// 0 (a minimum size of −2000 %) or NaN would otherwise give 0 or less.
int32_t Interval(float v) {
  // The addition is done in 64 bits, since a saturated value plus 1 would overflow 32.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{SaturateToInt32(v)} + 1, 1, INT32_MAX));
}

// Indexed by pen kind, so the rows must follow the kind numbers. A ratio of -1 leaves the stroke's
// own minimum size in force, and thresholds of 0 never apply to sizes of 0 or more.
constexpr TDabWalkKind kWalkKinds[kPenKindCount] = {
    {-1.0f, 8, 2},   // pen
    {0.333f, 0, 0},  // watercolour
    {1.0f, 0, 0},    // blur
    {1.0f, 4, 3},    // eraser
    {1.0f, 0, 0},    // second blur
    {-1.0f, 0, 0},   // airbrush
    {-1.0f, 0, 0},   // rub pen
    {-1.0f, 0, 0},   // darken
    {-1.0f, 0, 0},   // lighten
};

}  // namespace

const TDabWalkKind* DabWalkKind(int32_t kind) {
  return kind >= 0 && kind < kPenKindCount ? &kWalkKinds[kind] : nullptr;
}

int32_t DabWalkInterval(float spacing, float width) {
  // The result is used as a divisor for the step count, so it must be at least 1. Spacing 0.25 at
  // width 20 gives 5; 0.1 at width 3 gives 1.
  return std::max(1, CeilToInt(static_cast<double>(spacing) * static_cast<double>(width)));
}

// ---- procedure 0: the segment renderer ----

void TStroke::RenderSegment(TMTC& image, TChannel& channel, float x2, float y2, float p2, float x1,
                            float y1, float p1, const TSegmentLayer& layer) {
  // A replayed segment with a non-finite value or one far away would give
  // undefined conversions or a walk of millions of steps.
  if (!Finite({x2, y2, p2}) || !Finite({x1, y1, p1})) return;
  const float extentX = std::fabs(x1 - x2), extentY = std::fabs(y1 - y2);
  // Bounds the number of steps, as the loop takes about one per pixel of the longer extent.
  if (!(std::max(extentX, extentY) <= CStrokeMngr::kMaxSegmentLength)) return;

  UpdateSegmentBounds();
  const uint32_t eraserColour = BlendRowNeutralColor(layer.BlendRow);
  const float W = width_;
  int32_t m = 1;
  switch (penKind_) {
    case kPenPen:
      // The thinner end decides: effective widths 40 and 8 give intervals 6 and 2, so a dab is
      // placed every second step and the narrow end stays closed.
      m = std::min(Interval(EffectiveWidth(p2) / 8.0f), Interval(EffectiveWidth(p1) / 8.0f));
      break;
    case kPenWatercolor:
      m = Interval(W / 12.0f);
      break;
    case kPenBlur:
    case kPenBlur2:
      m = Interval(W / 4.0f);
      break;
    case kPenEraser:
      m = std::min(Interval(EffectiveWidth(p2) / 4.0f), Interval(EffectiveWidth(p1) / 4.0f));
      break;
    default:
      break;
  }

  // Equal extents and a zero-length segment walk along y.
  const bool alongX = extentX > extentY;
  // The walk starts at point 2 and heads for point 1; major is the axis walked, minor the one that
  // follows.
  const float major2 = alongX ? x2 : y2, minor2 = alongX ? y2 : x2;
  const float major1 = alongX ? x1 : y1, minor1 = alongX ? y1 : x1;
  const float D = std::fabs(major1 - major2);
  float s = major1 >= major2 ? 1.0f : -1.0f;
  float k = major1 == major2 ? 0.0f : (minor1 - minor2) / (major1 - major2);
  // The slope is per unit of increasing major, so walking downward flips it. From (10, 0) to (0,
  // 5) the slope is -0.5 and s is -1, so k becomes 0.5 and y rises to 5.
  if (major1 < major2) k = -k;
  float dp = D == 0.0f ? 0.0f : (p1 - p2) / D;
  // The added 1 gives a zero-length segment a step too, so a click without movement can still
  // leave a dab.
  const int64_t steps = static_cast<int64_t>(D) + 1;
  int64_t n = steps;
  bool half = false;
  if (penKind_ == kPenPen)
    half = pressureSize_ ? (EffectiveWidth(p2) < 2.0f || EffectiveWidth(p1) < 2.0f) : W < 2.0f;
  else if (penKind_ == kPenEraser)
    half = W < 3.0f;
  // Thin strokes take twice as many steps of half the size, which covers the same path more
  // densely.
  if (half) {
    n *= 2;
    s /= 2.0f;
    k /= 2.0f;
    dp /= 2.0f;
  }

  const float stepLength = Hypot(x1 - x2, y1 - y2) / static_cast<float>(steps);
  float major = major2, minor = minor2, p = p2;
  for (int64_t i = 0; i < n; ++i) {
    // The count is not reset here, so a dab falls due where the previous segment left off.
    if (StepCount % m == 0) {
      p = ClampFloat(p, 0.0f, 1.0f);
      // Half a pixel moves the position to the pixel's centre.
      const float X = (alongX ? major : minor) + 0.5f;
      const float Y = (alongX ? minor : major) + 0.5f;
      const float f = pressureOpacity_ ? p : 1.0f;
      switch (penKind_) {
        case kPenPen: {
          const float r = EffectiveWidth(p);
          // Sizes above 1 get a round dab and sizes below 8 a line, so those in between get both
          // and the very thinnest only the line.
          if (r > 1.0f) channel.DrawRoundDabSoft(255, true, X, Y, r, f, false);
          // A line across the walk keeps thin strokes closed between dabs.
          if (r < 8.0f) {
            if (alongX)
              channel.DrawVSpanAA(SaturateToInt32(X), 255, Y - r, Y + r, f, true);
            else
              channel.DrawSpanAA(SaturateToInt32(Y), 255, X - r, X + r, f, true);
          }
          break;
        }
        case kPenWatercolor: {
          if (!image.IsValid()) break;
          // Pressure runs the size from a third of the width to the whole: width 30 at pressure
          // 0.5 gives 20.
          const float r = pressureSize_ ? W / 3.0f + p * (2.0f * W / 3.0f) : W;
          const float opacity = pressureOpacity_ ? 0.35f * p : 0.35f;
          // The dab colour moves from the picked-up mix to the paint colour
          // over the first Speed × 2 widths of the stroke.
          const float d = speed_ * W * 2.0f;
          // With Speed 1 and width 20 the change takes a distance of 40, so at distance 10 the
          // fraction is 0.25. A zero span counts as finished, which avoids the division.
          const float t = ClampFloat(d == 0.0f ? 1.0f : Distance / d, 0.0f, 1.0f);
          WorkColor = MixColor;
          BlendPixelByTable(&WorkColor, color_, static_cast<int32_t>(t * 255.0f));
          // Four canvas samples just outside the dab.
          uint32_t sumR = 0, sumG = 0, sumB = 0;
          const int32_t cx = SaturateToInt32(X), cy = SaturateToInt32(Y);
          // The canvas is sampled before this step's dab is drawn, so the dab does not pick up its
          // own paint.
          image.AccumulatePixel(cx, SaturateToInt32(Y + r + 1.0f), sumR, sumG, sumB);
          image.AccumulatePixel(cx, SaturateToInt32(Y - r - 1.0f), sumR, sumG, sumB);
          image.AccumulatePixel(SaturateToInt32(X + r + 1.0f), cy, sumR, sumG, sumB);
          image.AccumulatePixel(SaturateToInt32(X - r - 1.0f), cy, sumR, sumG, sumB);
          const float step = env_ / 10.0f;
          auto approach = [step](float& channelValue, uint32_t sum) {
            const float average = static_cast<float>(sum >> 2);
            // The mix moves by at most one step per dab and lands on the average once it is closer
            // than that, so it does not swing around it. With a step of 5, a value of 100 goes to
            // 105 for an average of 120, and straight to 103 for 103.
            if (std::fabs(average - channelValue) < step)
              channelValue = average;
            else
              channelValue = average > channelValue ? channelValue + step : channelValue - step;
          };
          approach(MixRed, sumR);
          approach(MixGreen, sumG);
          approach(MixBlue, sumB);
          // The updated mix is blended over the work colour last, by the env_ percentage, so it
          // tints the dab even after the paint colour has fully taken over.
          BlendPixelByTable(&WorkColor, MakeBGRA(ByteOf(MixBlue), ByteOf(MixGreen), ByteOf(MixRed), 0),
                            PercentToByte(env_));
          image.DrawRoundDab(WorkColor, true, X, Y, r, opacity, pressureEdge_);
          break;
        }
        case kPenBlur:
          if (layer.Tiles) BlurDabTiles(image, *layer.Tiles, SaturateToInt32(W * effect_ / 100.0f), X, Y, W);
          break;
        case kPenEraser:
          image.DrawRoundDab(eraserColour, true, X, Y, W, f, pressureEdge_);
          break;
        case kPenBlur2:
          // Coverage the document later turns into a blur where it is 2 or more.
          channel.DrawRoundDabSoft(static_cast<uint8_t>(ByteOf(32.0f * p)), true, X, Y, W, 1.0f, true);
          break;
        default:
          // Airbrush, rub pen, darken and lighten paint nothing here.
          break;
      }
    }
    // Position and pressure advance on every step, whether or not a dab was due.
    minor += k;
    p += dp;
    major += s;
    IncStep();
    // Distance is weighted by pressure, so a light stroke moves more slowly through the
    // watercolour's colour change.
    AddDistance(stepLength * 4.0f * p);
  }
}

void StrokeProcDirect(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke) {
  if (!target.Image || !target.Channel) return;
  TStrokePoint newer = stroke.Points[1], older = stroke.Points[2];
  const float gamma = stroke.Gamma();
  // A gamma of 0 leaves the pressure as it is; as an exponent it would turn every pressure into 1.
  if (gamma != 0.0f) {
    newer.p = ClampFloat(std::pow(newer.p, gamma), 0.0f, 1.0f);
    older.p = ClampFloat(std::pow(older.p, gamma), 0.0f, 1.0f);
  }
  stroke.RenderSegment(*target.Image, *target.Channel, older.x, older.y, older.p, newer.x, newer.y,
                       newer.p, {session.BlendRow, session.LayerPixels});
}

void StrokeProcDirect(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke) {
  StrokeProcDirect(StrokeSessionOf(&document, stroke.LayerIndex()), target, stroke);
}

// ---- procedure 1: the dab line walk ----

void StrokeProcDabWalk(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke,
                       const TClassicDabTable& dabs, TDabWalkState& walk) {
  StrokeProcDabWalk(StrokeSessionOf(&document, stroke.LayerIndex()), target, stroke, dabs, walk);
}

void StrokeProcDabWalk(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
                       const TClassicDabTable& dabs, TDabWalkState& walk) {
  // Points 1 (newer) and 2 (older) in the layer's block, the pressure the
  // base and the gamma the exponent.
  TStrokePoint a = stroke.Points[1], b = stroke.Points[2];
  const TPoint origin = session.Origin;
  a.x += static_cast<float>(origin.x);
  a.y += static_cast<float>(origin.y);
  b.x += static_cast<float>(origin.x);
  b.y += static_cast<float>(origin.y);
  a.p = std::pow(a.p, stroke.Gamma());
  b.p = std::pow(b.p, stroke.Gamma());
  // A replayed segment with a non-finite value or one far away is not
  // walked (undefined conversions, or millions of steps).
  if (!Finite(a) || !Finite(b)) return;
  const float dx = a.x - b.x, dy = a.y - b.y, dp = a.p - b.p;
  const float adx = std::fabs(dx), ady = std::fabs(dy);
  const float L = std::max(adx, ady);
  if (!(L <= CStrokeMngr::kMaxSegmentLength)) return;

  stroke.UpdateSegmentBounds();
  const uint8_t kindIndex = stroke.PenKind();
  const TDabWalkKind* kind = DabWalkKind(kindIndex);
  // A segment without length draws nothing here, unlike in the direct renderer, though its bounds
  // have already been updated.
  if (!kind || L == 0.0f) return;

  float ix, iy, ip;
  // A segment shorter than a pixel is covered by one step of its full difference; dividing by the
  // extent would stretch that step to a whole pixel.
  if (L < 1.0f) {
    ix = dx;
    iy = dy;
    ip = dp;
    walk.XMajor = adx >= ady ? 1 : 0;
  } else if (adx < ady) {
    walk.XMajor = 0;
    ix = dx / ady;
    iy = dy / ady;
    ip = dp / ady;
  } else {
    walk.XMajor = 1;
    ix = dx / adx;
    iy = dy / adx;
    ip = dp / adx;
  }
  float x = b.x + 0.5f, y = b.y + 0.5f, p = b.p;

  const float W = stroke.Width();
  float m, r, sa, sb;
  if (stroke.PressureSize()) {
    const float ratio =
        stroke.Version == 0 && kind->FixedMinRatio > 0.0f ? kind->FixedMinRatio : stroke.MinSize() / 100.0f;
    // Size is m + r × pressure: width 40 with a minimum of 25 % gives m = 10 and r = 30, so
    // pressure 0.5 gives 25. Strokes of version 0 use the kind's fixed ratio where it has one.
    m = W * ratio;
    r = W - m;
    sa = m + r * a.p;
    sb = m + r * b.p;
  } else {
    m = W;
    r = 0.0f;
    sa = sb = W;
  }

  int64_t n = static_cast<int64_t>(std::ceil(L));
  // The path length per unit step, times 4: a segment of 3 by 4 pixels gives 4 × 5 / 4 = 5, which
  // pressure then scales.
  const float d = 4.0f * Hypot(dx, dy) / L;
  int32_t k = DabWalkInterval(stroke.GetSpacing(), W);
  // If either end is thin, a dab is placed on every step; the test below also halves the steps for
  // sizes under its own threshold.
  if (sa < kind->DenseThreshold || sb < kind->DenseThreshold) k = 1;
  if (sa < kind->SubStepThreshold || sb < kind->SubStepThreshold) {
    n *= 2;
    ix /= 2.0f;
    iy /= 2.0f;
    ip /= 2.0f;
  }

  const TClassicDabRoutine dab = dabs[kindIndex];
  for (int64_t i = 0; i < n; ++i) {
    const float density = stroke.PressureOpacity() ? p : 1.0f;
    const float size = m + r * p;
    if (stroke.StepCount % k == 0) {
      // A kind without a routine draws nothing, yet its dabs are still counted.
      if (dab) dab(session, target, stroke, walk, x, y, density, size);
      stroke.DabCount += 1;
    }
    x += ix;
    y += iy;
    p += ip;
    // Stored after the dab and the advance, so within a segment a dab routine finds here the
    // position it is being called for.
    walk.LastAxis = walk.XMajor;
    walk.LastX = x;
    walk.LastY = y;
    // Clamped after each advance so that accumulated rounding cannot push size or density out of
    // range at the next dab.
    p = ClampFloat(p, 0.0f, 1.0f);
    stroke.IncStep();
    stroke.AddDistance(d * p);
  }
}

}  // namespace kp
