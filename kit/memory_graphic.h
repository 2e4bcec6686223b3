// The off-screen drawing surface of the interface kit.
//
// Every control draws into a TMemoryGraphic and copies the finished picture
// to the screen in one go. The pixels are a plain block of 32-bit values
// 0xAARRGGBB (bytes B, G, R, A in memory), rows top-down and exactly Width
// pixels long, so pixel (x, y) is Bits + x + y × Width.
//
// It is the engine's drawing surface (raster/draw_surface.h, which also
// holds the per-channel operators all pixel writing goes through). Every
// drawing operation clips against the surface and returns whether it drew
// anything; an invalid surface (no pixels) draws nothing and answers false.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "raster/color.h"
#include "raster/draw_surface.h"
#include "raster/geometry.h"
#include "raster/memory.h"
#include "raster/pixelops.h"
#include "kit/text_renderer.h"

namespace kp {

// ---- colour values ---------------------------------------------------------------

inline uint32_t MakePixel(uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha) {
  return MakeBGRA(blue, green, red, alpha);
}
// A Windows-style colour value 0x00BBGGRR and an alpha byte to 0xAARRGGBB.
inline uint32_t ColorRefToARGB(uint32_t colorRef, uint8_t alpha) {
  return (SwapRB(colorRef) & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
}
// 0x..RRGGBB to 0x00BBGGRR; alpha is dropped.
inline uint32_t ARGBToColorRef(uint32_t value) { return SwapRB(value) & 0x00FFFFFFu; }
// Each of the four channels: ChannelBlend(c1 channel, c2 channel, t).
inline uint32_t LerpColor(uint32_t c1, uint32_t c2, float t) {
  return MakeBGRA(
      ChannelBlend(ChannelB(c1), ChannelB(c2), t), ChannelBlend(ChannelG(c1), ChannelG(c2), t),
      ChannelBlend(ChannelR(c1), ChannelR(c2), t), ChannelBlend(ChannelA(c1), ChannelA(c2), t));
}

// ---- shape parameters ------------------------------------------------------------

// Which model the colour fields convert with.
enum class THsx : uint8_t { HSL, HSV };

// ---- the surface -----------------------------------------------------------------

class TMemoryGraphic final : public IDrawSurface {
 public:
  // No pixels yet; background 0x00FFFFFF (white with alpha 0).
  TMemoryGraphic();
  // Sized and cleared to the background (0x00FFFFFF).
  explicit TMemoryGraphic(TRasterSize size);
  // Sized and cleared to the given background colour.
  TMemoryGraphic(TRasterSize size, uint32_t backgroundColour);
  ~TMemoryGraphic() override;
  TMemoryGraphic(const TMemoryGraphic&) = delete;
  TMemoryGraphic& operator=(const TMemoryGraphic&) = delete;

  static std::unique_ptr<TMemoryGraphic> Create();
  static std::unique_ptr<TMemoryGraphic> CreateColor(uint32_t backgroundColour);
  static std::unique_ptr<TMemoryGraphic> CreateSize(TRasterSize size);
  static std::unique_ptr<TMemoryGraphic> CreateSizeColor(TRasterSize size,
                                                         uint32_t backgroundColour);

  // Used by Clear and by every resize.
  uint32_t BackgroundColour = 0x00FFFFFF;
  uint32_t Background() const override { return BackgroundColour; }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  TRasterSize Size() const override { return {width_, height_}; }
  uint32_t* Bits() { return bits_.get(); }
  const uint32_t* Bits() const { return bits_.get(); }

  // Width and height are raised to at least 1. A valid surface of that size
  // is kept as it is (true); otherwise the pixels are replaced and cleared to
  // the background. False when they cannot be allocated: the surface is then
  // invalid and Width and Height hold the size asked for.
  bool SetSize(int32_t width, int32_t height);
  // Fills the whole surface with the background colour, all four channels.
  bool Clear() override;
  bool IsValid() const override { return bits_ && width_ > 0 && height_ > 0; }
  bool Contains(int32_t x, int32_t y) const {
    return IsValid() && PointInSize(x, y, width_, height_);
  }
  // No check.
  uint32_t* PixelAddress(int32_t x, int32_t y) override {
    return bits_.get() + static_cast<ptrdiff_t>(y) * width_ + x;
  }
  const uint32_t* PixelAddress(int32_t x, int32_t y) const {
    return bits_.get() + static_cast<ptrdiff_t>(y) * width_ + x;
  }
  // A point outside is clamped to the nearest edge pixel; 0 when invalid.
  uint32_t GetPixel(int32_t x, int32_t y) const;
  // Writes only inside the surface.
  void SetPixel(int32_t x, int32_t y, uint32_t value);
  // The first pixel of row y, or nullptr when the row is outside.
  uint32_t* ScanLine(int32_t y);

  // Clips a rectangle to the surface; false when invalid or nothing is left.
  bool ClipBounds(const TRectXYWH& bounds, TRectXYWH& clipped) const;
  bool ClipRect(const TRectLTRB& rect, TRectXYWH& clipped) const;
  // out is written only on success.
  bool IntersectRect(const TRectLTRB& rect, TRectLTRB& out) const;

  bool FillRect(const TRectLTRB& rect, uint32_t colour, TColourOp colourOp,
                TAlphaOp alphaOp) override;
  // A checkerboard of cells of the given size; the cell holding the
  // rectangle's top-left pixel takes the first colour.
  bool FillChecker(const TRectLTRB& rect, TRasterSize cell, uint32_t first, uint32_t second,
                   TColourOp colourOp, TAlphaOp alphaOp);
  // Direction 0: first colour at the top, second at the bottom; 1 the
  // reverse; 2 first at the left, second at the right; 3 the reverse.
  bool FillGradient(const TRectLTRB& rect, uint32_t first, uint32_t second, int32_t direction,
                    TColourOp colourOp, TAlphaOp alphaOp);
  bool FillGradient4(const TRectLTRB& rect, uint32_t topLeft, uint32_t topRight,
                     uint32_t bottomRight, uint32_t bottomLeft, TColourOp colourOp,
                     TAlphaOp alphaOp);
  // A frame of the given width inside the rectangle; at width 1 every frame
  // pixel is written exactly once.
  bool FrameRect(const TRectLTRB& rect, int32_t border, uint32_t colour, TColourOp colourOp,
                 TAlphaOp alphaOp);
  bool FrameRect4(const TRectLTRB& rect, int32_t border, uint32_t left, uint32_t top,
                  uint32_t right, uint32_t bottom, TColourOp colourOp, TAlphaOp alphaOp);
  bool Frame3D(const TRectLTRB& rect, int32_t border, uint32_t topLeft, uint32_t bottomRight,
               TColourOp colourOp, TAlphaOp alphaOp);
  // A frame with cut, softened corners; the corners are those of the whole
  // surface, so callers pass the surface's rectangle.
  bool FrameRounded(const TRectLTRB& rect, int32_t border, uint32_t colour, TColourOp colourOp,
                    TAlphaOp alphaOp);

  // The compositing core: the block of the source starting at sourceAt is
  // drawn at block's position in the destination. Each pixel: colour
  // channels through the colour operator at weight source alpha / 255, alpha
  // through the alpha operator at weight 1. Clipped against both buffers.
  static bool BlendBlock(uint32_t* destination, const TRectXYWH& block, TRasterSize destinationSize,
                         const uint32_t* source, TPoint sourceAt, TRasterSize sourceSize,
                         TColourOp colourOp, TAlphaOp alphaOp);
  bool DrawGraphic(const TRectXYWH& destination, const TMemoryGraphic& source, TPoint sourceAt,
                   TColourOp colourOp, TAlphaOp alphaOp);
  // From a raw block of 32-bit pixels whose rows are sourceSize.Width long.
  bool DrawPixels(const TRectXYWH& destination, const uint32_t* source, TPoint sourceAt,
                  TRasterSize sourceSize, TColourOp colourOp, TAlphaOp alphaOp);
  // The same without any operator: the pixels are copied as they are.
  bool CopyPixels(const TRectXYWH& destination, const uint32_t* source, TPoint sourceAt,
                  TRasterSize sourceSize) override;

  // Draws UTF-8 text through the installed text renderer, or only measures
  // it with kDtCalcRect (rect gets the text's extent; no pixel changes).
  // Drawing first makes the alpha of every pixel of rect 255, since the text
  // is drawn as onto an opaque picture. Returns whether the renderer drew
  // (false on an invalid surface).
  bool DrawText(std::string_view text, TRectLTRB& rect, uint32_t format, uint32_t colour,
                const TFont& font);

  // ---- anti-aliased shapes ----
  // Coverage of a pixel at distance d from a centre, for a radius R: a = R −
  // d + 1; at a ≥ 1 the pixel is written fully, at 0 < a < 1 both weights are
  // scaled by a, at a ≤ 0 it is left alone. Distances are measured to each
  // pixel's integer coordinates.
  bool FillCircle(TFloatPoint centre, float radius, uint32_t colour, TColourOp colourOp,
                  TAlphaOp alphaOp);
  // The disc inscribed in the square (topLeft, size × size).
  bool FillEllipseRect(TPoint topLeft, int32_t size, uint32_t colour, TColourOp colourOp,
                       TAlphaOp alphaOp);
  // That disc less an inner disc whose radius is thickness smaller; a full
  // disc when the thickness reaches the radius.
  bool FillRing(TPoint topLeft, int32_t size, uint32_t colour, float thickness, TColourOp colourOp,
                TAlphaOp alphaOp);
  // An ellipse with radii (x, y) whose longer axis lies along the angle
  // (radians). Nothing is drawn when the shorter radius is not positive.
  bool FillEllipse(TFloatPoint centre, TFloatPoint radii, float angle, uint32_t colour,
                   TColourOp colourOp, TAlphaOp alphaOp);
  // The ellipse in the outer colour running into the inner colour inside the
  // same ellipse scaled by innerScale.
  bool FillEllipseGradient(TFloatPoint centre, TFloatPoint radii, float angle, float innerScale,
                           uint32_t outerColour, uint32_t innerColour, TColourOp colourOp,
                           TAlphaOp alphaOp) override;
  // The ellipse with its coverage scaled by the falloff of the elliptic
  // radius.
  bool FillEllipseFalloff(TFloatPoint centre, TFloatPoint radii, float angle, uint32_t colour,
                          const TFalloff& falloff, TColourOp colourOp,
                          TAlphaOp alphaOp) override;
  // Anti-aliased line in 16.16 fixed point; the end pixel is drawn at about a
  // quarter strength, so joined segments do not double their joints.
  bool DrawLine(TFloatPoint a, TFloatPoint b, uint32_t colour, TColourOp colourOp,
                TAlphaOp alphaOp);
  // Segments from point i to i + 1; stops at the first segment that draws
  // nothing.
  bool DrawPolyline(std::span<const TFloatPoint> points, uint32_t colour, TColourOp colourOp,
                    TAlphaOp alphaOp);
  // An isosceles triangle filling the rectangle: direction 0 apex up, 1 apex
  // down, 2 apex right, 3 apex left.
  bool FillTriangle(const TRectLTRB& rect, uint32_t colour, int32_t direction, TColourOp colourOp,
                    TAlphaOp alphaOp);
  // The same with the first colour at one end of the base (the top end for
  // directions 2 and 3, the left end for 0 and 1), the second at the other
  // and the third at the apex.
  bool FillTriangleGradient(const TRectLTRB& rect, uint32_t first, uint32_t second, uint32_t third,
                            int32_t direction, TColourOp colourOp, TAlphaOp alphaOp);

  // ---- colour ramps, fields and discs ----
  // Directions: 0 top to bottom, 1 bottom to top, 2 left to right, 3 right
  // to left. A component running along an axis of n pixels takes i / (n − 1)
  // (1 − that when reversed; the start value when n is 1); a hue takes
  // offset ± i × 2pi / n. Each pixel's colour goes through the chosen model
  // and is written with colour weight opacity and alpha byte
  // opacity × 255 + 0.5 (truncated).
  bool FillHueRamp(const TRectLTRB& rect, int32_t direction, THsx model, TColourOp colourOp,
                   TAlphaOp alphaOp, float opacity, float s, float vl, float hueOffset);
  bool FillSaturationRamp(const TRectLTRB& rect, int32_t direction, THsx model, TColourOp colourOp,
                          TAlphaOp alphaOp, float opacity, float h, float vl);
  bool FillValueRamp(const TRectLTRB& rect, int32_t direction, THsx model, TColourOp colourOp,
                     TAlphaOp alphaOp, float opacity, float h, float s);
  bool FillHueValueField(const TRectLTRB& rect, int32_t hueDirection, int32_t valueDirection,
                         THsx model, TColourOp colourOp, TAlphaOp alphaOp, float opacity, float s,
                         float hueOffset);
  bool FillHueSaturationField(const TRectLTRB& rect, int32_t hueDirection,
                              int32_t saturationDirection, THsx model, TColourOp colourOp,
                              TAlphaOp alphaOp, float opacity, float vl, float hueOffset);
  bool FillSaturationValueField(const TRectLTRB& rect, int32_t saturationDirection,
                                int32_t valueDirection, THsx model, TColourOp colourOp,
                                TAlphaOp alphaOp, float opacity, float h);
  // Discs of FillEllipseRect coloured by angle (counter-clockwise from the
  // right, about the square's middle) and, for the last two, by distance
  // from the centre.
  bool FillHueDisc(TPoint topLeft, int32_t size, THsx model, TColourOp colourOp, TAlphaOp alphaOp,
                   float opacity, float vl, float s, float hueOffset);
  bool FillHueSaturationDisc(TPoint topLeft, int32_t size, THsx model, TColourOp colourOp,
                             TAlphaOp alphaOp, float opacity, float vl, float hueOffset);
  bool FillHueValueDisc(TPoint topLeft, int32_t size, THsx model, TColourOp colourOp,
                        TAlphaOp alphaOp, float opacity, float s, float hueOffset);
  bool FillHueRing(TPoint topLeft, int32_t size, THsx model, TColourOp colourOp, TAlphaOp alphaOp,
                   float opacity, float vl, float s, float hueOffset, float thickness);

 private:
  // The four bands of a frame; false when the clipped rectangle is narrower
  // or lower than minSide.
  bool FrameBands(const TRectLTRB& rect, int32_t border, int64_t minSide, uint32_t left,
                  uint32_t top, uint32_t right, uint32_t bottom, TColourOp colourOp,
                  TAlphaOp alphaOp);
  bool FillBand(const TRectXYWH& clip, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                uint32_t colour, TColourOp colourOp, TAlphaOp alphaOp);

  int32_t width_ = 0, height_ = 0;
  GuardedPtr<uint32_t> bits_;
};

}  // namespace kp
