// Drawing the marching ants into a view image.
//
// The outline (CAntPoints, document/antpoints.h) holds the selection's edge
// points in canvas coordinates. Each point is mapped into the view through
// the view's zoom, scroll and rotation (TPaperView::CanvasToWindowInt) and
// drawn as a short run of pixels along its edge, each pixel black or white
// by the dash pattern at its own view position, so the dashes form diagonal
// stripes that one step of the pattern moves by a pixel. The pixels are
// written into the image (no XOR): the window shows the image as it is, and
// the same pixels are written again, in the new colours, at the next step.
//
// A pixel's colour depends on nothing but its own position and the pattern,
// so the set of pixels stays the same from one step to the next as long as
// the view, the outline, its offset and the image stay the same. CAntView
// keeps that set: the edge points mapped to the view, and the pixels of a
// whole-image draw in memory order, each with its place in the dash
// pattern. A step then writes those pixels only; a change of the view
// (zoom, rotation, scroll, origin, client size), of the outline (traced
// again, points added, offset moved) or of the image (size, memory) maps
// them again on the next draw.
#pragma once

#include <cstdint>
#include <vector>

#include "document/paper_view.h"
#include "raster/dib.h"
#include "raster/geometry.h"

namespace kp {

class CAntPoints;
class TPaperView;

class CAntView {
 public:
  // Forgets what was mapped and frees it; the next draw maps the outline
  // again. A draw without an outline does the same.
  void Clear();
  // The pixels kept for whole-image draws (a figure for tests).
  size_t PixelCount() const { return pixels_.size(); }

 private:
  friend bool DrawAntPoints(TMTC&, const CAntPoints&, const TPaperView&, const TRectXYWH&,
                            CAntView&, TRectXYWH*);

  // What the mapped points stand for: the view's transform and each list
  // as it stands (its generation and its point count).
  struct TPointsKey {
    TPaperView view;
    uint64_t generations[4] = {};
    int32_t counts[4] = {};
  };
  // What the pixel list stands for: the mapped points, the outline's
  // offset and the image's memory and layout.
  struct TPixelsKey {
    uint64_t pointsVersion = 0;
    int32_t offsetX = 0, offsetY = 0;
    const uint8_t* bits = nullptr;
    const TRowOffset* rows = nullptr;
    TRowOffset firstRow = 0, lastRow = 0;
    int32_t width = 0, height = 0;
  };

  bool PointsCurrent(const CAntPoints& ants, const TPaperView& view) const;
  bool MapPoints(const CAntPoints& ants, const TPaperView& view);
  bool PixelsCurrent(const CAntPoints& ants, const TMTC& image) const;
  bool CollectPixels(const CAntPoints& ants, const TMTC& image, int32_t zoom, int32_t sin,
                     int32_t cos);

  bool pointsValid_ = false, pixelsValid_ = false;
  TPointsKey pointsKey_;
  TPixelsKey pixelsKey_;
  uint64_t pointsVersion_ = 0;
  // The four lists mapped to the view (left, top, right, bottom), before
  // the offset.
  std::vector<TPoint> mapped_[4];
  // Each pixel of a whole-image draw as (offset from the image's bits in
  // pixels) × 8 + its place in the pattern ((x + y) and 7), ascending.
  std::vector<uint32_t> pixels_;
  // Where those pixels lie (view coordinates); empty when there are none.
  TRectXYWH pixelBounds_{};
  // Scratch of a whole-image draw: one byte per image pixel.
  std::vector<uint8_t> marks_;
};

// Draws the four edge lists into the image, only inside the clip (view
// coordinates) and the image. False, nothing drawn, unless every list has
// points.
bool DrawAntPoints(TMTC& image, const CAntPoints& ants, const TPaperView& view,
                   const TRectXYWH& clip);

// The same pixels, through what the cache keeps: the points are mapped only
// when the view or the outline changed, and a draw over the whole image
// writes the kept pixel list. When drawn is given it receives the bounds of
// the pixels written (view coordinates), or the clip ∩ image when they are
// not known.
bool DrawAntPoints(TMTC& image, const CAntPoints& ants, const TPaperView& view,
                   const TRectXYWH& clip, CAntView& cache, TRectXYWH* drawn = nullptr);

}  // namespace kp
