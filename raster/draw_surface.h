// The drawing surface that small pictures are drawn onto, and the pixel
// operators its drawing takes.
//
// IDrawSurface is what the engine's previews (nib and density-curve
// previews, tool icons) need of an off-screen surface: its size and
// background, its rows of pixels and a few fills. The interface kit's
// TMemoryGraphic implements it; the engine never sees the kit.
//
// Pixels are 32-bit values 0xAARRGGBB (bytes B, G, R, A in memory), rows
// top-down and exactly Width pixels long.
//
// All pixel writing goes through two per-channel operators chosen by the
// caller: one for blue, green and red, one for alpha. An operator maps
// (destination byte, source byte, weight) to the new byte; the weight is
// normally 0..1. Solid colours write their colour channels with weight
// alpha(colour) / 255 and their alpha with weight 1; anti-aliased edges scale
// both by the pixel's coverage. Common pairs: colour copy + alpha copy (write
// the colour as it is), colour blend + alpha keep (paint over, leave alpha),
// colour copy + alpha blend (opaque colour, alpha raised by coverage), colour
// keep + alpha copy (set alpha only).
//
// The colour and the alpha operator have distinct types, so they cannot be
// passed in the wrong order.
#pragma once

#include <cstdint>

#include "raster/geometry.h"
#include "raster/pixelops.h"

namespace kp {

// ---- per-channel operators ---------------------------------------------------------

using TChannelOp = uint8_t (*)(uint8_t destination, uint8_t source, float weight);

inline uint8_t ChannelKeep(uint8_t destination, uint8_t, float) { return destination; }
inline uint8_t ChannelCopy(uint8_t, uint8_t source, float) { return source; }
// destination + (source − destination) × weight, the product truncated
// toward zero. A weight outside 0..1 wraps the result like a byte store.
inline uint8_t ChannelBlend(uint8_t destination, uint8_t source, float weight) {
  const double delta = (static_cast<int32_t>(source) - static_cast<int32_t>(destination)) *
                       static_cast<double>(weight);
  return static_cast<uint8_t>(destination + SaturateToInt32(delta));
}
// a × b / 255 for bytes, as (a × b × 32897) >> 23.
inline uint8_t Mul255(uint32_t a, uint32_t b) { return static_cast<uint8_t>(MulDiv255(a, b)); }
inline uint8_t ChannelMultiply(uint8_t destination, uint8_t source, float weight) {
  return ChannelBlend(destination, Mul255(destination, source), weight);
}

// The operator applied to blue, green and red.
struct TColourOp {
  constexpr explicit TColourOp(TChannelOp op) : Apply(op) {}
  TChannelOp Apply;
};
// The operator applied to alpha.
struct TAlphaOp {
  constexpr explicit TAlphaOp(TChannelOp op) : Apply(op) {}
  TChannelOp Apply;
};

inline constexpr TColourOp kColourKeep{ChannelKeep}, kColourCopy{ChannelCopy},
    kColourBlend{ChannelBlend}, kColourMultiply{ChannelMultiply};
inline constexpr TAlphaOp kAlphaKeep{ChannelKeep}, kAlphaCopy{ChannelCopy},
    kAlphaBlend{ChannelBlend}, kAlphaMultiply{ChannelMultiply};

// Writes one pixel: colour channels through the colour operator at
// colourWeight, alpha through the alpha operator at alphaWeight.
inline void WritePixel(uint32_t* pixel, uint32_t colour, float colourWeight, float alphaWeight,
                       TColourOp colourOp, TAlphaOp alphaOp) {
  const uint32_t d = *pixel;
  *pixel = MakeBGRA(colourOp.Apply(static_cast<uint8_t>(ChannelB(d)),
                                   static_cast<uint8_t>(ChannelB(colour)), colourWeight),
                    colourOp.Apply(static_cast<uint8_t>(ChannelG(d)),
                                   static_cast<uint8_t>(ChannelG(colour)), colourWeight),
                    colourOp.Apply(static_cast<uint8_t>(ChannelR(d)),
                                   static_cast<uint8_t>(ChannelR(colour)), colourWeight),
                    alphaOp.Apply(static_cast<uint8_t>(ChannelA(d)),
                                  static_cast<uint8_t>(ChannelA(colour)), alphaWeight));
}

// ---- falloff -----------------------------------------------------------------------

// A brush falloff profile: maps 0..1 to a density.
using TFalloffCurve = float (*)(float);

// The falloff of a soft ellipse: the curve, the hard core (the part of the
// radius at full density) and the floor (the lowest density).
struct TFalloff {
  TFalloffCurve Curve = nullptr;
  float Core = 0;
  float Floor = 0;
};

// The density at the elliptic radius rho (0 at the centre, 1 at the edge): 1
// when rho is 0 or Core or Floor is at least 1; otherwise the curve of t =
// clamp((rho − Core) / (1 − Core), 0, 1) (of rho itself when Core is 0),
// raised to Floor + (1 − Floor) × curve when Floor is not 0, clamped to 0..1.
// A missing curve counts as the constant 1.
float ApplyFalloff(float rho, const TFalloff& falloff);

// ---- the surface -------------------------------------------------------------------

class IDrawSurface {
 public:
  virtual ~IDrawSurface() = default;

  // The size; an invalid surface (no pixels) may still hold the size it
  // was asked for.
  virtual TRasterSize Size() const = 0;
  virtual bool IsValid() const = 0;
  // The colour Clear fills with.
  virtual uint32_t Background() const = 0;
  // The pixel (x, y), unchecked: only on a valid surface, inside it.
  virtual uint32_t* PixelAddress(int32_t x, int32_t y) = 0;

  // Every operation clips against the surface and answers whether it drew
  // anything; an invalid surface draws nothing and answers false.
  // Fills the whole surface with the background colour, all four channels.
  virtual bool Clear() = 0;
  virtual bool FillRect(const TRectLTRB& rect, uint32_t colour, TColourOp colourOp,
                        TAlphaOp alphaOp) = 0;
  // The block of a raw source (rows sourceSize.Width long) from sourceAt,
  // copied as it is to destination's position.
  virtual bool CopyPixels(const TRectXYWH& destination, const uint32_t* source, TPoint sourceAt,
                          TRasterSize sourceSize) = 0;
  // Anti-aliased ellipses with radii (x, y) whose longer axis lies along the
  // angle (radians); nothing is drawn when the shorter radius is not
  // positive. The gradient runs from the outer colour at the edge into the
  // inner colour inside the ellipse scaled by innerScale; the falloff
  // scales the coverage by the density at each pixel's elliptic radius.
  virtual bool FillEllipseGradient(TFloatPoint centre, TFloatPoint radii, float angle,
                                   float innerScale, uint32_t outerColour, uint32_t innerColour,
                                   TColourOp colourOp, TAlphaOp alphaOp) = 0;
  virtual bool FillEllipseFalloff(TFloatPoint centre, TFloatPoint radii, float angle,
                                  uint32_t colour, const TFalloff& falloff, TColourOp colourOp,
                                  TAlphaOp alphaOp) = 0;
};

}  // namespace kp
