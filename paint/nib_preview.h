// Small pictures of tool parameters for the list views, the nib preview
// and the brush and nib editors: a nib as it will paint and the density
// curve of a preset. They work on a plain description of a nib, TNibInfo,
// filled from a parameter set (TPaintParam::GetNibInfo, which only points
// at the set's own bitmap bytes) or from a nib (NibInfoFromPenShape, which
// keeps a copy in a TOwnedNibInfo that FreeNibInfo releases). The two are
// distinct types, so a borrowed description can never be freed.
//
// Colours are 0x00RRGGBB and drawn opaque.
#pragma once

#include <cstdint>

#include "raster/draw_surface.h"
#include "raster/geometry.h"
#include "raster/memory.h"

namespace kp {

class CPenShapeObj;

struct TNibInfo {
  float Size = 0;      // radius in px; a bitmap nib: half its longer side × its scale
  float MinSize = 0;   // smallest size as a fraction
  float Aspect = 0;    // 1 circular
  float Rotation = 0;  // degrees
  uint8_t Curve = 0;   // density curve preset 0..7
  float Hardness = 0, MinDensity = 0;  // 0..1
  bool Bitmap = false;
  // BitmapWidth × BitmapHeight bytes, 255 full ink; not owned.
  const uint8_t* BitmapBytes = nullptr;
  int32_t BitmapWidth = 0, BitmapHeight = 0;
  float BitmapScale = 0;  // 1 = 100 %
  bool NoAntiAlias = false;
};

// Size, minimum size and aspect 1, rotation 0, curve 0, hardness and
// minimum density 0, no bitmap, scale 1, anti-aliasing on.
void InitNibInfo(TNibInfo& info);

// A description with its own copy of a bitmap nib's bytes.
class TOwnedNibInfo {
 public:
  TOwnedNibInfo() { InitNibInfo(info_); }
  TOwnedNibInfo(const TOwnedNibInfo&) = delete;
  TOwnedNibInfo& operator=(const TOwnedNibInfo&) = delete;
  const TNibInfo& Info() const { return info_; }

 private:
  friend bool NibInfoFromPenShape(const CPenShapeObj* nib, TOwnedNibInfo& owned);
  friend void FreeNibInfo(TOwnedNibInfo& owned);
  TNibInfo info_;
  GuardedPtr<uint8_t> bytes_;
};

// Nothing (false) without a nib. Otherwise the nib's size, geometry,
// curve, falloff, kind and option; a bitmap nib adds its size, scale and a
// copy of its pixels (false when the copy cannot be had: the description
// then holds no bytes).
bool NibInfoFromPenShape(const CPenShapeObj* nib, TOwnedNibInfo& owned);
// Frees the bytes; no bitmap, width and height 0, scale 1.
void FreeNibInfo(TOwnedNibInfo& owned);

// Clears the surface to its background and draws the nib about the
// surface's centre, zoom surface pixels to a nib pixel, turned by its
// rotation: a parametric nib as a soft ellipse along its density curve (use
// curve), or as its outline in the colour with the ellipse of its minimum
// size in the second colour inside; a bitmap nib as its pixels, which with
// anti-aliasing on show a soft ellipse around the bitmap through the ink.
// Anti-aliasing off paints hard edges. False when a drawing step fails.
bool DrawNibPreview(IDrawSurface& surface, const TNibInfo& info, uint32_t colour, float zoom,
                    bool useCurve, uint32_t secondColour);

// The density curve of a preset (with the hardness and minimum density,
// 0..1) as filled columns standing on the rectangle's bottom edge, 1 at the
// left and right edges falling to 0 in the middle, each pixel's coverage
// from 4 × 4 samples, blended toward the colour; the rectangle's alpha
// becomes 255. False when the rectangle is empty or not inside the surface.
bool DrawAirMapCurve(IDrawSurface& surface, const TRectLTRB& rect, uint8_t preset, float hardness,
                     float minDensity, uint32_t colour);

}  // namespace kp
