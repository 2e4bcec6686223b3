/*
 * Keeps a brush stroke's settings and running state, which the stroke engines read. A stroke
 * begins with ResetForStroke, which clears the counters and fills the point history with the start
 * point, and then StartKindEffect, which prepares what the pen kind needs. Each new input goes
 * through PushPoint or SetSegment, after which UpdateSegmentBounds must run before SegmentRect or
 * StrokeRect covers the new segment. The segment in hand runs from point 2 to point 1. The
 * sampling windows share one cell and one counter, so both update methods depend on what
 * ResetSampleWindows or the last update left there.
 */
#include "paint/stroke.h"

#include <algorithm>
#include <cmath>

#include "paint/drawing_context.h"
#include "paint/falloff.h"
#include "raster/layerblend.h"
#include "raster/pixelops.h"

namespace kp {

namespace {

// What a pen kind permits. Tone and Gradation only answer CanUseTone and CanUseGradation;
// SetUseTone and SetUseGradation store their flags without asking this table.
struct TPenKindInfo {
  const char* Name;
  float FixedSpacing;  // negative: the stroke's own spacing
  bool PressureSize;
  bool Tone;
  bool Gradation;
};
// Indexed directly by pen kind, so the rows must stay in the order of the kPen constants.
constexpr TPenKindInfo kPenKinds[kPenKindCount] = {
    {"pen", 1.0f / 6.0f, true, true, true},     {"wc", 1.0f / 12.0f, true, true, true},
    {"blur", 0.25f, true, true, false},         {"eraser", 0.25f, true, false, false},
    {"blur2", 0.25f, false, false, false},      {"airbrush", -1.0f, true, true, true},
    {"rubpen", -1.0f, true, true, false},       {"darken", -1.0f, true, true, false},
    {"lighten", -1.0f, true, true, false},
};
// Null for a kind outside the table, which a replayed byte can produce; callers must test the
// result before reading it.
const TPenKindInfo* KindInfo(int32_t kind) {
  return kind >= 0 && kind < kPenKindCount ? &kPenKinds[kind] : nullptr;
}

// An empty box: nothing is inside it until a point is added.
constexpr TFloatBounds kEmptyBounds{65535.0f, -65535.0f, 65535.0f, -65535.0f};

// Grows bounds in place. A NaN in box fails the comparison inside std::min and std::max, so the
// old limit stays.
void AddBox(TFloatBounds& bounds, const TFloatBounds& box) {
  bounds.MinX = std::min(bounds.MinX, box.MinX);
  bounds.MaxX = std::max(bounds.MaxX, box.MaxX);
  bounds.MinY = std::min(bounds.MinY, box.MinY);
  bounds.MaxY = std::max(bounds.MaxY, box.MaxY);
}

TFloatBounds BoxAround(const TStrokePoint& p, float r) {
  return {p.x - r, p.x + r, p.y - r, p.y + r};
}

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

const char* PenKindName(int32_t kind) {
  const TPenKindInfo* info = KindInfo(kind);
  return info ? info->Name : nullptr;
}

// The negated test sends NaN as well as negatives to 0, and the upper limit is tested before the
// cast because converting an out-of-range float to an integer is undefined. For example, 50 gives
// 127.5 and so 127.
int32_t PercentToByte(float v) {
  const float b = v * 255.0f / 100.0f;
  if (!(b >= 0.0f)) return 0;
  return b >= 255.0f ? 255 : static_cast<int32_t>(b);
}

uint32_t AverageColor11(const TMTC& image, float x, float y) {
  const int32_t cx = SaturateToInt32(x), cy = SaturateToInt32(y);
  uint32_t r = 0, g = 0, b = 0;
  // The loops count in 64 bits because a saturated centre near the int32 limits would overflow
  // when 5 is added or subtracted.
  for (int64_t j = int64_t{cy} - 5; j <= int64_t{cy} + 5; ++j)
    for (int64_t i = int64_t{cx} - 5; i <= int64_t{cx} + 5; ++i)
      image.AccumulatePixel(ClampToInt32(i), ClampToInt32(j), r, g, b);
  return MakeBGRA(b / 121, g / 121, r / 121, 0);
}

// ---- construction and settings ----

TStroke::TStroke(int32_t version) : Version(version) { SetOpacity(1.0f); }

void TStroke::SetColor(uint32_t colour) {
  if (colour == color_) return;
  color_ = colour;
  changed_ = true;
}

void TStroke::SetOpacity(float value) { opacity_ = ClampFloat(value, 0.01f, 1.0f); }

bool TStroke::SetUseTone(bool flag) {
  const bool differs = flag != useTone_;
  useTone_ = flag;
  if (differs) changed_ = true;
  return differs;
}

bool TStroke::SetUseGradation(bool flag) {
  const bool differs = flag != useGradation_;
  useGradation_ = flag;
  if (differs) changed_ = true;
  return differs;
}

bool TStroke::SetKeepAlpha(bool flag) {
  const bool differs = flag != keepAlpha_;
  keepAlpha_ = flag;
  return differs;
}

bool TStroke::CanUseTone() const {
  const TPenKindInfo* info = KindInfo(penKind_);
  return info && info->Tone;
}

bool TStroke::CanUseGradation() const {
  const TPenKindInfo* info = KindInfo(penKind_);
  return info && info->Gradation;
}

namespace {
// Only ever raises changed; clearing it is left to SetChanged. A NaN value never equals the stored
// one, so it marks changed on every call.
template <class T>
void MarkChanged(T& field, T value, bool& changed) {
  if (field == value) return;
  field = value;
  changed = true;
}
}  // namespace

void TStroke::SetPenKind(uint8_t kind) { MarkChanged(penKind_, kind, changed_); }
void TStroke::SetMinSize(float percent) { MarkChanged(minSize_, percent, changed_); }
void TStroke::SetPressureSize(bool flag) { MarkChanged(pressureSize_, flag, changed_); }
void TStroke::SetPressureOpacity(bool flag) { MarkChanged(pressureOpacity_, flag, changed_); }
void TStroke::SetPressureEdge(bool flag) { MarkChanged(pressureEdge_, flag, changed_); }
void TStroke::SetEffect(float value) { MarkChanged(effect_, value, changed_); }
void TStroke::SetEnv(float value) { MarkChanged(env_, value, changed_); }
void TStroke::SetSpeed(float value) { MarkChanged(speed_, value, changed_); }

void TStroke::SetWidth(float value) {
  // The comparison is with the value before clamping, so 500 marks changed
  // every time although 200 is stored.
  if (value != width_) changed_ = true;
  width_ = ClampFloat(value, 0.1f, 200.0f);
}

void TStroke::SetGamma(float value) {
  // Compares with the stored, already clamped gamma: setting 10 stores 6, and setting 10 again
  // still marks changed, while setting 6 then does not.
  if (value == gamma_) return;
  gamma_ = ClampFloat(value, 0.01f, 6.0f);
  changed_ = true;
}

void TStroke::SetSpacing(float value) { spacing_ = ClampFloat(value, 0.02f, 2.0f); }

// ---- queries ----

float TStroke::GetEffectiveOpacity() const { return alphaLayers_ ? opacity_ : 1.0f; }

uint8_t TStroke::GetOpacityByte() const {
  if (!alphaLayers_) return 255;
  // Truncates, so 0.5 gives 127. As SetOpacity keeps at least 0.01, the result never falls below
  // 2.
  return static_cast<uint8_t>(GetEffectiveOpacity() * 255.0f);
}

float TStroke::GetSpacing() const {
  const TPenKindInfo* info = KindInfo(penKind_);
  const float s = info && info->FixedSpacing >= 0 ? info->FixedSpacing : spacing_;
  // The floor matters for kinds without a fixed spacing, because spacing_ is 0 until SetSpacing is
  // first called.
  return s < 0.02f ? 0.02f : s;
}

bool TStroke::AllowsPressureSize() const {
  const TPenKindInfo* info = KindInfo(penKind_);
  return info && info->PressureSize;
}

float TStroke::EffectiveWidth(float pressure) const {
  if (!AllowsPressureSize() || !pressureSize_) return width_;
  // With width 20, minimum size 25 and pressure 0.5, m is 5 and the result 5 + 0.5 × 15 = 12.5.
  // Neither the pressure nor the percentage is clamped here.
  const float m = width_ * minSize_ / 100.0f;
  return m + pressure * (width_ - m);
}

bool TStroke::GetPoint(TStrokePoint& point, int32_t index) const {
  if (index < 0 || index >= kHistory) return false;
  point = Points[index];
  return true;
}

// ---- the stroke ----

void TStroke::BeginStroke(IPaintDocument* document, const TMTC& image, float x, float y,
                          float pressure) {
  ResetForStroke(document, x, y, pressure);
  StartKindEffect(document, image, x, y, pressure);
}

void TStroke::BeginStrokeOnFlow(IPaintDocument* document, const TStrokeTarget& target, float x,
                                float y, float pressure) {
  // Without an image nothing is reset, so the previous stroke's state stays.
  if (!target.Image) return;
  BeginStroke(document, *target.Image, x + static_cast<float>(target.OriginX),
              y + static_cast<float>(target.OriginY), pressure);
}

void TStroke::ResetForStroke(IPaintDocument* document, float x, float y, float) {
  DabCount = 0;
  StepCount = 0;
  Distance = 0;
  alphaLayers_ = !document || document->UsesAlphaLayers();
  NeutralColor =
      BlendRowNeutralColor(document ? document->LayerBlendRow(layerIndex_) : TBlendRow::brStandard);
  StrokeBounds = kEmptyBounds;
  // Filling the whole history with the start keeps the previous stroke's points out of the first
  // smoothing step.
  for (TStrokePoint& p : Points) p = {x, y, 0};
}

void TStroke::StartKindEffect(IPaintDocument* document, const TMTC& image, float x, float y, float pressure) {
  switch (penKind_) {
    case kPenWatercolor:
      SampleStartColor(image, x, y, pressure);
      break;
    case kPenRubPen:
      BeginSmudge(image, x, y, pressure);
      break;
    case kPenDarken:
      // The power table lives in the document's drawing context, so without a document there is
      // nothing to fill.
      if (document) StartDarken(document->DrawingContext().PowerTable());
      break;
    case kPenLighten:
      if (document) StartLighten(document->DrawingContext().PowerTable());
      break;
    default:
      break;
  }
}

void TStroke::PushPoint(float x, float y, float pressure) {
  // Runs from the oldest slot down so that each point is copied before it is overwritten.
  for (int32_t i = kHistory - 1; i > 0; --i) Points[i] = Points[i - 1];
  Points[0] = {x, y, pressure};
  if (NoSmoothing) return;
  // The mean replaces the raw point, and later pushes build on it. Starting at x = 0, pushing 10
  // makes point 1 equal 5; pushing 20 moves that 5 to point 2 and makes point 1 equal 12.5, so the
  // raw 10 is gone.
  Points[1] = {(Points[0].x + Points[2].x) * 0.5f, (Points[0].y + Points[2].y) * 0.5f,
               (Points[0].p + Points[2].p) * 0.5f};
}

void TStroke::SetSegment(float x2, float y2, float p2, float x1, float y1, float p1) {
  Points[2] = {x2, y2, p2};
  Points[1] = {x1, y1, p1};
}

void TStroke::UpdateSegmentBounds() {
  // Uses the full width rather than the pressure-dependent one, since width_ is the dab's radius.
  const float r = width_ + 2.0f;
  const TFloatBounds a = BoxAround(Points[1], r), b = BoxAround(Points[2], r);
  SegmentBounds = a;
  AddBox(SegmentBounds, b);
  AddBox(StrokeBounds, a);
  AddBox(StrokeBounds, b);
}

void TStroke::EvenRectOf(const TFloatBounds& bounds, TRectXYWH& rect) {
  // NaN bounds compare false and count as empty too.
  if (!(bounds.MinX <= bounds.MaxX) || !(bounds.MinY <= bounds.MaxY)) {
    rect = {};
    return;
  }
  // Clearing bit 0 rounds down for negatives too, so −3 becomes −4. A span from 3.2 to 7.1 gives
  // left 2 and right 8, hence width 6. The 64-bit arithmetic keeps the + 1 and the differences
  // from overflowing before the final clamp.
  const int64_t left = FloorToInt(bounds.MinX) & ~int64_t{1};
  const int64_t top = FloorToInt(bounds.MinY) & ~int64_t{1};
  const int64_t right = (int64_t{CeilToInt(bounds.MaxX)} + 1) & ~int64_t{1};
  const int64_t bottom = (int64_t{CeilToInt(bounds.MaxY)} + 1) & ~int64_t{1};
  rect = {ClampToInt32(left), ClampToInt32(top), ClampToInt32(right - left),
          ClampToInt32(bottom - top)};
}

// ---- sampling windows ----

TPoint TStroke::SampleCellOf(float x, float y) const {
  return {SaturateToInt32(x), SaturateToInt32(y)};
}

bool TStroke::ResetSampleWindows(const TMTC& image, float x, float y, float, float radius) {
  SampleCounter = 0;
  const TPoint cell = SampleCellOf(x, y);
  SampleCellX = cell.x;
  SampleCellY = cell.y;
  SampleWindows[0].Reset();
  SampleWindows[1].Reset();
  return SampleWindows[0].Fill(image, x, y, radius);
}

bool TStroke::UpdateSampleWindow(const TMTC& image, float x, float y, float radius) {
  const TPoint cell = SampleCellOf(x, y);
  if (cell.x == SampleCellX && cell.y == SampleCellY) return false;
  SampleCellX = cell.x;
  SampleCellY = cell.y;
  // With the counter at 1, PreviousSampleWindow returns window 0, the one refilled here.
  SampleCounter = 1;
  SampleWindows[0].Fill(image, x, y, radius);
  return true;
}

bool TStroke::UpdateSampleWindowAlt(const TMTC& image, float x, float y, float radius) {
  const TPoint cell = SampleCellOf(x, y);
  if (cell.x == SampleCellX && cell.y == SampleCellY) return false;
  SampleCellX = cell.x;
  SampleCellY = cell.y;
  // The counter's low bit alternates the windows. After a reset the counter is 0 and window 0 is
  // filled; the first move makes it 1 and fills window 1, leaving window 0 as the previous one,
  // and the next move refills window 0.
  SampleCounter += 1;
  SampleWindows[SampleCounter & 1].Fill(image, x, y, radius);
  return true;
}

CPenTC* TStroke::GetSampleWindow(int32_t index) {
  return index == 0 || index == 1 ? &SampleWindows[index] : nullptr;
}

CPenTC* TStroke::PreviousSampleWindow() {
  if (SampleCounter < 1) return nullptr;
  return &SampleWindows[(SampleCounter + 1) & 1];
}

// ---- kind effects ----

void TStroke::SampleStartColor(const TMTC& image, float x, float y, float) {
  SampledColor = AverageColor11(image, x, y);
  // The mix channels keep the plain average; only MixColor is blended toward the stroke colour.
  MixRed = static_cast<float>(ChannelR(SampledColor));
  MixGreen = static_cast<float>(ChannelG(SampledColor));
  MixBlue = static_cast<float>(ChannelB(SampledColor));
  MixColor = SampledColor;
  // Blends in place, so MixColor must already hold the sampled colour. An effect of 30 becomes
  // byte 76 and a blend amount of 179; 100 gives 0.
  BlendPixelByTable(&MixColor, color_, 255 - PercentToByte(effect_));
}

// An effect of 100 passes 1.2 here, and StartLighten passes its reciprocal, about 0.833; at 0 both
// pass 1.
void TStroke::StartDarken(int32_t* power) const { BuildPowerTable(power, 1.0 + effect_ * 0.002); }

void TStroke::StartLighten(int32_t* power) const { BuildPowerTable(power, 1.0 / (1.0 + effect_ * 0.002)); }

}  // namespace kp
