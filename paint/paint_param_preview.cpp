// The brush preview of a parameter set: a fixed S-shaped stroke whose
// pressure rises from start to end, laid as coverage dabs by the brush
// renderer into a channel of the rectangle's size and drawn into the
// rectangle in one colour. It paints for no document: the renderer uses its
// own drawing context, so a preview never touches a document's state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "paint/nib.h"
#include "paint/paint_param.h"
#include "paint/penrender.h"
#include "raster/dib.h"

namespace kp {

namespace {

// Samples taken along the curve, and the most dabs one preview lays.
constexpr int32_t kPreviewCurveSamples = 512;
constexpr int32_t kPreviewMaxDabs = 4096;
constexpr float kPreviewPi = 3.14159265358979f;

// The point of the S at t (0..1) in a w × h box: one period of a sine,
// flattened at its ends by the box's margin.
TStrokePoint PreviewCurvePoint(float t, float w, float h, float margin) {
  const float left = margin, right = w - margin;
  const float amplitude = std::max(0.0f, h * 0.5f - margin) * 0.8f;
  TStrokePoint p;
  p.x = left + (right - left) * t;
  p.y = h * 0.5f - amplitude * std::sin(2.0f * kPreviewPi * t);
  // The pressure ramp: light at the start, full at the end.
  p.p = 0.15f + 0.85f * t;
  return p;
}

}  // namespace

bool TPaintParam::DrawPreview(IDrawSurface& surface, const TRectLTRB& rect, uint32_t colour) const {
  const int64_t w64 = int64_t{rect.r} - rect.l, h64 = int64_t{rect.b} - rect.t;
  if (w64 <= 0 || h64 <= 0 || !surface.IsValid()) return false;
  // A preview is a small picture: a larger rectangle is refused rather than
  // allocated.
  if (w64 > 4096 || h64 > 4096) return false;
  const std::unique_ptr<TChannel> coverage = RenderPreview(static_cast<int32_t>(w64), static_cast<int32_t>(h64));
  if (!coverage) return false;
  BlendPreview(surface, rect, *coverage, colour);
  return true;
}

std::unique_ptr<TChannel> TPaintParam::RenderPreview(int32_t w, int32_t h) const {
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return nullptr;
  auto coverage = std::make_unique<TChannel>(w, h);
  if (!coverage->IsValid()) return nullptr;
  for (int32_t y = 0; y < h; ++y) std::memset(PixelAddress8(*coverage, 0, y), 0, static_cast<size_t>(w));

  CPenRender renderer(nullptr);
  CPenShapeObj shape;
  // A kind whose curve no profile holds still gets its stand-in: the nib
  // is drawn with what could be made.
  ToPenShape(&shape);
  renderer.SetPenShape(&shape, true, true, true);

  // The nib is made to fit the box: its largest radius at most a fifth of
  // the shorter side.
  const float fit = std::max(1.0f, static_cast<float>(std::min(w, h)) / 5.0f);
  const float nibSize = GetNibSize();
  const float reduce = (std::isfinite(nibSize) && nibSize > fit) ? fit / nibSize : 1.0f;
  const bool bitmap = renderer.HasBitmapNib();
  // A bitmap nib's size is its scale in percent, a parametric one's its
  // radius.
  const float fullSize = bitmap ? std::max(1.0f, Values.BitmapScale * 100.0f * reduce)
                                : std::max(0.5f, std::min(Values.Width, 1e6f) * reduce);
  const float minFraction = std::clamp(std::isfinite(Values.MinSize) ? Values.MinSize : 1.0f, 0.0f, 1.0f);
  const float opacity = std::clamp(std::isfinite(Values.Opacity) ? Values.Opacity : 1.0f, 0.0f, 1.0f);
  const uint8_t value = static_cast<uint8_t>(std::nearbyint(opacity * 255.0f));
  const float radius = std::min(fit, std::max(1.0f, nibSize * reduce));
  const float margin = std::min(radius + 1.0f, static_cast<float>(std::min(w, h)) * 0.5f);
  const float spacing = std::clamp(std::isfinite(Values.Spacing) ? Values.Spacing : 0.1f, 0.05f, 2.0f);

  TStrokePoint last = PreviewCurvePoint(0, static_cast<float>(w), static_cast<float>(h), margin);
  float travelled = 0;
  int32_t dabs = 0;
  bool drawn = false;
  for (int32_t i = 0; i <= kPreviewCurveSamples && dabs < kPreviewMaxDabs; ++i) {
    const float t = static_cast<float>(i) / kPreviewCurveSamples;
    TStrokePoint p = PreviewCurvePoint(t, static_cast<float>(w), static_cast<float>(h), margin);
    travelled += std::hypot(p.x - last.x, p.y - last.y);
    last = p;
    const float scale = Values.PressureSize ? minFraction + (1.0f - minFraction) * p.p : 1.0f;
    const float interval = std::max(0.5f, spacing * radius * 2.0f * scale);
    if (i != 0 && travelled < interval) continue;
    travelled = 0;
    TStrokePoint dab = p;
    dab.p = Values.PressureOpacity ? p.p : 1.0f;
    drawn = renderer.DrawChannelDab(*coverage, dab, value, fullSize * scale) || drawn;
    ++dabs;
  }

  (void)drawn;
  return coverage;
}

void TPaintParam::BlendPreview(IDrawSurface& surface, const TRectLTRB& rect, const TChannel& coverage,
                               uint32_t colour) {
  if (!surface.IsValid() || !coverage.IsValid()) return;
  // The coverage into the rectangle (clipped to the surface and to the
  // coverage) in the colour.
  const TRasterSize size = surface.Size();
  const uint32_t ink = colour | 0xFF000000u;
  const int32_t bottom = static_cast<int32_t>(std::min<int64_t>({size.Height, rect.b, int64_t{rect.t} + coverage.Height}));
  const int32_t right = static_cast<int32_t>(std::min<int64_t>({size.Width, rect.r, int64_t{rect.l} + coverage.Width}));
  for (int32_t y = std::max(0, rect.t); y < bottom; ++y) {
    const uint8_t* row = PixelAddress8(coverage, 0, y - rect.t);
    for (int32_t x = std::max(0, rect.l); x < right; ++x) {
      const uint8_t c = row[x - rect.l];
      if (c == 0) continue;
      const float weight = c / 255.0f;
      WritePixel(surface.PixelAddress(x, y), ink, weight, weight, kColourBlend, kAlphaBlend);
    }
  }
}

namespace {

template <class T>
void AppendPreviewKey(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

}  // namespace

std::string TPaintParam::PreviewKey() const {
  std::string key;
  const TPaintParamR& v = Values;
  AppendPreviewKey(key, Kind);
  AppendPreviewKey(key, KindClass);
  AppendPreviewKey(key, Flags);
  AppendPreviewKey(key, MapKind);
  for (float f : {v.Opacity, v.Spacing, v.Effect1, v.Effect2, v.Effect3, v.Gamma, v.Width, v.MinSize, v.Extra1,
                  v.Extra2, v.Aspect, v.Rotation, v.Hardness, v.MinDensity, v.BitmapScale})
    AppendPreviewKey(key, f);
  for (bool b : {v.PressureOpacity, v.PressureSize, v.UseGradation, v.UseTone, v.HasBitmapNib, v.Edge,
                 v.NoAntiAlias})
    AppendPreviewKey(key, static_cast<uint8_t>(b));
  AppendPreviewKey(key, v.Curve);
  AppendPreviewKey(key, v.BitmapWidth);
  AppendPreviewKey(key, v.BitmapHeight);
  if (HoldsBitmapNib())
    key.append(reinterpret_cast<const char*>(v.BitmapBytes.get()),
               static_cast<size_t>(int64_t{v.BitmapWidth} * v.BitmapHeight));
  return key;
}

}  // namespace kp
