/*
 * Paints nibs, falloff curves and icons onto a drawing surface. NibInfoFromPenShape flattens a nib
 * into a plain record whose bitmap pointer refers to bytes held by the owning object, which
 * therefore has to outlive the drawing. DrawNibPreview fills an ellipse for a parametric nib; for
 * a bitmap nib it renders the image into a byte buffer and merges that into the surface pixel by
 * pixel.
 */
#include "paint/nib_preview.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "paint/nib.h"
#include "paint/paint_param.h"
#include "raster/scaleimage.h"

namespace kp {

namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

uint32_t Opaque(uint32_t colour) { return colour | 0xFF000000u; }

// The surface's ellipses lay their longer radius along the angle; the nib's
// x radius lies along its rotation even when it is the shorter one.
void Orient(TFloatPoint& radii, float& angle) {
  // Radii 10 and 4 keep their angle; 4 and 10 get a quarter turn. The radii themselves are not
  // swapped.
  if (radii.y > radii.x) angle += std::numbers::pi_v<float> / 2;
}

bool SoftEllipse(IDrawSurface& surface, TFloatPoint centre, TFloatPoint radii, float angle,
                 uint32_t colour, const TNibInfo& info, TColourOp colourOp, TAlphaOp alphaOp) {
  Orient(radii, angle);
  const TFalloff falloff{DensityCurveFunction(info.Curve), info.Hardness, info.MinDensity};
  return surface.FillEllipseFalloff(centre, radii, angle, colour, falloff, colourOp, alphaOp);
}

}  // namespace

void InitNibInfo(TNibInfo& info) {
  info = TNibInfo{};
  info.Size = 1.0f;
  info.MinSize = 1.0f;
  info.Aspect = 1.0f;
  info.Rotation = 0;
  info.Curve = 0;
  info.Bitmap = false;
  info.BitmapScale = 1.0f;
  info.NoAntiAlias = false;
}

bool NibInfoFromPenShape(const CPenShapeObj* nib, TOwnedNibInfo& owned) {
  if (!nib) return false;
  // Drops the result of an earlier fill first: a parametric nib returns before the bitmap pointer
  // and dimensions are written and would otherwise keep stale ones.
  FreeNibInfo(owned);
  TNibInfo& info = owned.info_;
  info.Size = nib->GetSize();
  info.MinSize = NibGeometryMinSize(nib->Geometry());
  info.Aspect = NibGeometryAspect(nib->Geometry());
  info.Rotation = NibGeometryRotation(nib->Geometry());
  info.Curve = CurveOfFalloffKind(nib->Falloff().Kind);
  info.Hardness = CGradeMapObj::Hardness(nib->Falloff());
  info.MinDensity = CGradeMapObj::MinDensity(nib->Falloff());
  info.Bitmap = nib->IsBitmap();
  info.NoAntiAlias = nib->GetOption();
  if (!info.Bitmap) return true;
  const TChannel& bitmap = *nib->Bitmap();
  info.BitmapWidth = bitmap.Width;
  info.BitmapHeight = bitmap.Height;
  info.BitmapScale = nib->GetScale();
  owned.bytes_ = ChannelToNibBytes(bitmap);
  info.BitmapBytes = owned.bytes_.get();
  // When the conversion yields nothing, Bitmap and the dimensions stay set; DrawNibPreview then
  // paints no ink from the image.
  return info.BitmapBytes != nullptr;
}

void FreeNibInfo(TOwnedNibInfo& owned) {
  owned.bytes_.reset();
  TNibInfo& info = owned.info_;
  info.BitmapBytes = nullptr;
  info.Bitmap = false;
  info.BitmapWidth = info.BitmapHeight = 0;
  info.BitmapScale = 1.0f;
}

bool DrawNibPreview(IDrawSurface& surface, const TNibInfo& info, uint32_t colour, float zoom,
                    bool useCurve, uint32_t secondColour) {
  if (!surface.Clear()) return false;
  const TRasterSize size = surface.Size();
  // Pixel centres lie on whole coordinates, so a width of 64 has its middle at 31.5, between
  // pixels 31 and 32.
  const TFloatPoint centre{size.Width / 2.0f - 0.5f, size.Height / 2.0f - 0.5f};
  const float angle = info.Rotation * kDegree;
  // Without anti-aliasing every touched pixel takes the colour whole.
  const bool smooth = !info.NoAntiAlias;
  const TColourOp colourOp = smooth ? kColourBlend : kColourCopy;
  const TAlphaOp alphaOp = smooth ? kAlphaBlend : kAlphaCopy;
  const uint32_t ink = Opaque(colour);

  if (!info.Bitmap) {
    TFloatPoint radii{zoom * info.Size, zoom * info.Size * info.Aspect};
    if (useCurve) return SoftEllipse(surface, centre, radii, angle, ink, info, colourOp, alphaOp);
    float turned = angle;
    // SoftEllipse orients for itself and is given the plain angle; FillEllipseGradient needs the
    // turned one.
    Orient(radii, turned);
    return surface.FillEllipseGradient(centre, radii, turned, info.MinSize, ink, Opaque(secondColour),
                                       colourOp, alphaOp);
  }

  const float scale = info.BitmapScale;
  if (smooth) {
    // The soft ellipse around the scaled bitmap, which its ink lets through.
    const float root2 = std::numbers::sqrt2_v<float>;
    // The factor √2 makes the ellipse pass through the corners of the scaled image: for 100 × 100
    // with zoom, scale and aspect 1 both radii are 70.7, the distance from centre to corner.
    const TFloatPoint radii{zoom * info.BitmapWidth / 2.0f * scale * root2,
                            zoom * info.BitmapHeight / 2.0f * scale * info.Aspect * root2};
    if (!SoftEllipse(surface, centre, radii, angle, ink, info, colourOp, alphaOp)) return false;
  }
  if (!info.BitmapBytes || info.BitmapWidth <= 0 || info.BitmapHeight <= 0) return true;
  auto rendered = GuardedAllocArray<uint8_t>(static_cast<uint64_t>(size.Width) * static_cast<uint64_t>(size.Height));
  if (!rendered) return false;
  RotateScaleBytes(rendered.get(), info.BitmapBytes, size, 0, static_cast<double>(zoom) * scale * info.Aspect,
                   static_cast<double>(zoom) * scale, -static_cast<double>(angle),
                   {info.BitmapWidth / 2, info.BitmapHeight / 2}, {info.BitmapWidth, info.BitmapHeight});
  // Anti-aliased: the ellipse stays under the ink and is wiped elsewhere;
  // otherwise the ink is painted as it is.
  const uint32_t target = Opaque(smooth ? surface.Background() : colour);
  const uint8_t* v = rendered.get();
  for (int32_t y = 0; y < size.Height; ++y) {
    uint32_t* row = surface.PixelAddress(0, y);
    for (int32_t x = 0; x < size.Width; ++x, ++v) {
      // Smooth: a byte of 255 keeps the ellipse and 0 restores the background, while 51 gives (255
      // - 51) / 255 = 0.8 background. Otherwise the byte is the ink's own weight, and 0 leaves the
      // cleared surface.
      const float w = (smooth ? 255 - *v : *v) / 255.0f;
      if (w > 0) WritePixel(row + x, target, w, 1.0f, colourOp, kAlphaCopy);
    }
  }
  return true;
}

bool DrawAirMapCurve(IDrawSurface& surface, const TRectLTRB& rect, uint8_t preset, float hardness,
                     float minDensity, uint32_t colour) {
  const TRasterSize size = surface.Size();
  // The pixel loop below does no bounds checks, so an empty rectangle or one reaching outside the
  // surface is refused here.
  if (!surface.IsValid() || rect.r <= rect.l || rect.b <= rect.t || rect.l < 0 || rect.t < 0 ||
      rect.r > size.Width || rect.b > size.Height)
    return false;
  const int32_t w = rect.r - rect.l, h = rect.b - rect.t;
  // Each pixel is split into 4 × 4 cells; counting the covered ones smooths the curve's edge in
  // steps of 1/16.
  const int32_t columns = 4 * w, rows = 4 * h;
  // Filled sub-rows of each sub-column, counted from the bottom.
  auto heights = GuardedAllocArray<int32_t>(static_cast<uint64_t>(columns));
  if (!heights) return false;
  const TFalloff falloff{DensityCurveFunction(preset), hardness, minDensity};
  for (int32_t i = 0; i < columns; ++i) {
    // f climbs to 2w in the middle and falls back, which mirrors the curve. With w = 10, column 0
    // has x = 1, column 20 has x = 0 and column 39 has x = 1 again.
    const int32_t f = i <= 2 * w ? i : std::max(columns - i - 1, 0);
    const float x = std::max(1.0f - static_cast<float>(f) / static_cast<float>(2 * w), 0.0f);
    const float y = ApplyFalloff(x, falloff);
    heights.get()[i] = std::clamp(SaturateToInt32(static_cast<double>(y) * rows + 0.5), 0, rows);
  }
  const uint32_t ink = Opaque(colour);
  for (int32_t py = h - 1; py >= 0; --py) {
    const int32_t above = 4 * (h - 1 - py);  // sub-rows below this pixel row
    uint32_t* row = surface.PixelAddress(rect.l, rect.t + py);
    for (int32_t px = 0; px < w; ++px) {
      int32_t count = 0;
      // A sub-column of height 10 adds 4 cells where above is 4, 2 where it is 8 and none where it
      // is 12.
      for (int32_t i = 4 * px; i < 4 * px + 4; ++i) count += std::clamp(heights.get()[i] - above, 0, 4);
      WritePixel(row + px, ink, static_cast<float>(count) / 16.0f, 1.0f, kColourBlend, kAlphaCopy);
    }
  }
  return true;
}

// ---- the parameter set's previews --------------------------------------------------------------

bool TPaintParam::DrawNibPreview(IDrawSurface& surface, uint32_t colour, float zoom, bool useCurve,
                                 uint32_t secondColour) const {
  TNibInfo info;
  GetNibInfo(info);
  // The kp:: prefix is needed because the member of the same name hides the free function.
  return kp::DrawNibPreview(surface, info, colour, zoom, useCurve, secondColour);
}

bool TPaintParam::DrawIcon(IDrawSurface& surface, const TRectLTRB& rect) const {
  if (rect.r <= rect.l || rect.b <= rect.t) return false;
  const TMTC* icon = GetIcon();
  if (!icon) return false;
  const int32_t w = rect.r - rect.l, h = rect.b - rect.t;
  // Scaled into a temporary of the rectangle's size, so a failed scaling leaves the surface
  // untouched.
  TMTC image(w, h);
  if (!image.IsValid() || !ScaleImageTo(image, *icon, false, 0)) return false;
  const bool copied = surface.CopyPixels({rect.l, rect.t, w, h}, PixelAddress32(image, 0, 0), {0, 0}, {w, h});
  // The icon takes the surface background's alpha.
  surface.FillRect(rect, surface.Background(), kColourKeep, kAlphaCopy);
  // Reports the copy alone; the alpha fill runs whether or not it succeeded.
  return copied;
}

}  // namespace kp
