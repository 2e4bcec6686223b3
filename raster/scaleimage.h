// Area-averaging resampler: every destination pixel takes the average of the
// source area it covers, partly covered source pixels weighted by how much
// of them is covered. The base class is abstract over the pixel format:
// subclasses address source and destination pixels and accumulate and store
// them. Positions are 16.16 fixed point, so sources are at most 32767 pixels
// on a side.
#pragma once

#include <cstdint>
#include <memory>

#include "raster/dib.h"
#include "raster/geometry.h"

namespace kp {

// Sums of the four channels (the 8-bit kinds use R only).
struct TScaleAccum {
  float R = 0, G = 0, B = 0, A = 0;
};

class CScaleImage {
 public:
  CScaleImage() = default;
  virtual ~CScaleImage() = default;
  CScaleImage(const CScaleImage&) = delete;
  CScaleImage& operator=(const CScaleImage&) = delete;

  int32_t SourceWidth = 0, SourceHeight = 0;
  int32_t DestWidth = 0, DestHeight = 0;
  TRectXYWH SourceRect, DestRect;
  int32_t StepX = kFixedOne, StepY = kFixedOne;  // source pixels per destination pixel, 16.16

  // Adds the pixel's R, G, B, A (bytes 2, 1, 0, 3).
  virtual void Accumulate(TScaleAccum& acc, const uint8_t* source) const;
  virtual void AccumulateWeighted(TScaleAccum& acc, const uint8_t* source, float weight) const;
  // Each channel := clamp(trunc((sum + 0.01) / weight), 0, 255), written B, G,
  // R, A (the 0.01 keeps a sum that lands just below an integer from losing
  // one).
  virtual void StorePixel(uint8_t* destination, const TScaleAccum& acc, float weight) const;
  virtual const uint8_t* SourcePixel(int32_t x, int32_t y) const = 0;
  virtual uint8_t* DestPixel(int32_t x, int32_t y) const = 0;

  // Stores both rects, Prepare, then Render.
  bool ScaleRect(const TRectXYWH& source, const TRectXYWH& dest);
  // Clips the rects to the two sizes (false when either is empty or the
  // source is too large for 16.16) and computes the steps.
  bool Prepare();
  void Render();
  // Samples the 16.16 area (clipped to the source) into destination; false,
  // nothing written, when nothing is left.
  bool SampleArea(uint8_t* destination, TRectLTRB area);
  // The caller guarantees that the area lies inside the source.
  void SampleAreaUnclipped(uint8_t* destination, const TRectLTRB& area);
  // One source row segment: the pixel at (x, y) weighted by leftWeight when
  // that is above 0, wholeCount whole pixels, the next one weighted by
  // rightWeight when that is above 0.
  void AccumulateRow(int32_t x, int32_t y, int32_t wholeCount, float rightWeight, float leftWeight,
                     TScaleAccum& acc) const;

  // The same as SampleArea with a 64-bit area (for callers whose positions
  // may pass the 32-bit range).
  bool SampleArea64(uint8_t* destination, int64_t l, int64_t t, int64_t r, int64_t b);

 protected:
  void AreaSample(uint8_t* destination, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
  // Whether Render may give bands of destination rows to the thread pool:
  // true for the kinds over flat rasters, whose reads and writes touch
  // nothing but their own pixels; the tiled kinds keep one thread (a write
  // may give a tile memory, a read goes through a shared sample).
  virtual bool RowsRenderApart() const { return false; }
  // Takes the source and destination sizes from the rasters; a null raster
  // leaves its size as it was.
  void TakeSizes(const TRasterSize* source, const TRasterSize* destination);
};

// 32-bit raster to 32-bit raster.
class CScaleImageTMTC : public CScaleImage {
 public:
  CScaleImageTMTC(const TMTC* source, TMTC* destination) { SetImages(source, destination); }
  // Takes the sizes from the rasters; a null destination keeps the
  // destination size as it was.
  void SetImages(const TMTC* source, TMTC* destination);
  const uint8_t* SourcePixel(int32_t x, int32_t y) const override {
    return reinterpret_cast<const uint8_t*>(PixelAddress32(*source_, x, y));
  }
  uint8_t* DestPixel(int32_t x, int32_t y) const override {
    return reinterpret_cast<uint8_t*>(PixelAddress32(*destination_, x, y));
  }

 protected:
  bool RowsRenderApart() const override { return true; }

 private:
  const TMTC* source_ = nullptr;
  TMTC* destination_ = nullptr;
};

// The mean colour of the 16.16 area (cut to the raster) as a
// CScaleImageTMTC over the raster samples it with SampleArea64, to the
// byte, without its virtual calls; false, out unchanged, when nothing of
// the area lies inside.
bool SampleAreaTMTC(uint32_t& out, const TMTC& source, int64_t l, int64_t t, int64_t r, int64_t b);

// A source turned and scaled about a centre as a destination of DestWidth ×
// DestHeight shows it, all in 16.16: the destination pixel (x, y) averages
// the square of side Side whose top left corner is
//   Centre + R × (u, v) − Side / 2,  u = (x + ½ − DestWidth / 2) × Side,
//                                    v = (y + ½ − DestHeight / 2) × Side,
// with R = (Cos, −Sin; Sin, Cos), every product truncated toward −∞ to
// 16.16 on its own (u and v first, then each of their products with Cos
// and Sin). The sample is SampleAreaTMTC's over that square.
//
// LimitX and LimitY, when above 0, cut the source short of its size (16.16,
// at most its width and height): a square is sampled over its part left of
// LimitX and above LimitY, and one wholly beyond them is not inside. A
// reduced level whose last column or row stands for less than a whole
// block of the picture is sampled so with the picture's size scaled down.
struct TTurnedArea {
  int64_t CentreX = 0, CentreY = 0;
  int64_t Sin = 0, Cos = 0x10000, Side = 0x10000;
  int32_t DestWidth = 0, DestHeight = 0;
  int64_t LimitX = 0, LimitY = 0;
};

// The pixels [x0, x1) of destination row y, sampled into row[x0 .. x1):
// inside[x − x0] is 1 where the pixel's square meets the source and the
// pixel was written, 0 where it does not and row[x] is left as it was.
// Returns the number of pixels written. Bands of rows may run on different
// threads.
int32_t SampleTurnedAreaRow(const TMTC& source, const TTurnedArea& area, int32_t y, int32_t x0, int32_t x1,
                            uint32_t* row, uint8_t* inside);

// SampleTurnedAreaRow over the rect of destination (which must lie inside
// it): inside holds rect.h rows of rect.w flags. A turned row crosses many
// source rows, so the rows go in strips of columns: the squares sampled one
// after another then lie close together in the source and what they read
// stays in the caches. The rows go from the bottom up where
// TurnedRowsUpward says so. Turned, with squares of two pixels or less, the
// source's part under the rect is first asked of the memory along its rows
// (the lines a turned row meets first would each be waited for). Returns
// the number of pixels written.
int64_t SampleTurnedAreaRect(const TMTC& source, const TTurnedArea& area, TMTC& destination,
                             const TRectXYWH& rect, uint8_t* inside);
// SampleTurnedAreaRect for an area that is not turned (Sin 0, Cos 1.0),
// separably: each destination column's share of the source columns and
// each row's of the source rows, the columns' sums of a source row made
// once for every destination row that reads it. The mean of each square
// within one of SampleAreaTMTC's (single precision, in another order); the
// same squares, limits and flags. Bands of rows may run on different
// threads.
int64_t SampleUnturnedAreaRect(const TMTC& source, const TTurnedArea& area, TMTC& destination,
                               const TRectXYWH& rect, uint8_t* inside);
// Whether destination rows are best sampled from the bottom up: turned
// between 0 and 90 degrees a row walks down the source to the right, and
// the row below it starts further left, where the caches have least of
// what it reads; the row above starts to the right (measured at 30 and 60
// degrees: some 40 % less time; other angles take the same either way).
// The pixels are the same in either order.
bool TurnedRowsUpward(const TTurnedArea& area);

// An 8-bit channel to a 32-bit raster: gray, opaque pixels.
class CScaleImageCH2TMTC : public CScaleImage {
 public:
  CScaleImageCH2TMTC(const TChannel* source, TMTC* destination);
  void Accumulate(TScaleAccum& acc, const uint8_t* source) const override { acc.R += *source; }
  void AccumulateWeighted(TScaleAccum& acc, const uint8_t* source, float weight) const override {
    acc.R += *source * weight;
  }
  // v = clamp(trunc(sum / weight)) into B, G and R, 255 into alpha (no
  // margin before the truncation).
  void StorePixel(uint8_t* destination, const TScaleAccum& acc, float weight) const override;
  const uint8_t* SourcePixel(int32_t x, int32_t y) const override { return PixelAddress8(*source_, x, y); }
  uint8_t* DestPixel(int32_t x, int32_t y) const override {
    return reinterpret_cast<uint8_t*>(PixelAddress32(*destination_, x, y));
  }

 protected:
  bool RowsRenderApart() const override { return true; }

 private:
  const TChannel* source_;
  TMTC* destination_;
};

// 8-bit values; the addressing is left to subclasses.
class CScaleImage8 : public CScaleImage {
 public:
  void Accumulate(TScaleAccum& acc, const uint8_t* source) const override { acc.R += *source; }
  void AccumulateWeighted(TScaleAccum& acc, const uint8_t* source, float weight) const override {
    acc.R += *source * weight;
  }
  // clamp(trunc(sum / weight)) into one byte (no margin).
  void StorePixel(uint8_t* destination, const TScaleAccum& acc, float weight) const override;
};

// Channel to channel.
class CScaleImageCH : public CScaleImage8 {
 public:
  CScaleImageCH(const TChannel* source, TChannel* destination);
  const uint8_t* SourcePixel(int32_t x, int32_t y) const override { return PixelAddress8(*source_, x, y); }
  uint8_t* DestPixel(int32_t x, int32_t y) const override { return PixelAddress8(*destination_, x, y); }

 protected:
  bool RowsRenderApart() const override { return true; }

 protected:
  const TChannel* source_;
  TChannel* destination_;
};

// Raw 8-bit buffers, rows without gaps.
class CScaleImageBYTE : public CScaleImage8 {
 public:
  CScaleImageBYTE(const uint8_t* source, const TRasterSize& destSize, const TRasterSize& sourceSize,
                  uint8_t* destination);
  const uint8_t* SourcePixel(int32_t x, int32_t y) const override {
    return source_ + x + static_cast<ptrdiff_t>(y) * SourceWidth;
  }
  uint8_t* DestPixel(int32_t x, int32_t y) const override {
    return destination_ + x + static_cast<ptrdiff_t>(y) * DestWidth;
  }

 protected:
  bool RowsRenderApart() const override { return true; }

 private:
  const uint8_t* source_;
  uint8_t* destination_;
};

// Channel coverage into a 32-bit cell as 16.16, 0..0x10000 (used through
// SampleArea with explicit cell addresses).
class CScaleImageCH_fixp : public CScaleImageCH {
 public:
  using CScaleImageCH::CScaleImageCH;
  void StorePixel(uint8_t* destination, const TScaleAccum& acc, float weight) const override;
};

// Fills the destination with the colour and scales the whole source into
// it: into the whole destination, or with fit into CenterSizeInBox.
bool ScaleImageTo(TMTC& destination, const TMTC& source, bool fit, uint32_t fillColour);
bool ScaleChannelTo(TMTC& destination, const TChannel& source, bool fit, uint32_t fillColour);
// A raster of the fitted size (exact) or of the box size with the source
// scaled into it; null when the fit is empty or anything fails.
std::unique_ptr<TMTC> CreateFittedImage(const TRasterSize& box, const TMTC& source, bool exact);
// Rotated and scaled area sampling of the source around centre (a source
// point) into the rect of the destination; pixels whose square lies outside
// the source get the fill colour. False when the rect misses the destination.
bool RotateScaleImage(TMTC& destination, const TMTC& source, CScaleImageTMTC& scaler, uint32_t fillColour,
                      double scale, double angle, const TRectXYWH& destRect, const TPoint& centre);
// The same over 8-bit buffers with separate x and y scales applied after the
// rotation. Always true.
bool RotateScaleBytes(uint8_t* destination, const uint8_t* source, const TRasterSize& destSize, uint8_t fill,
                      double yScale, double xScale, double angle, const TPoint& centre,
                      const TRasterSize& sourceSize);

}  // namespace kp
