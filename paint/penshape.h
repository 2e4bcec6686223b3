// The nib rasteriser: turns a nib into a grid of dab values that the brush
// renderer samples for every dab. A grid holds a circle of a radius, an
// ellipse of a radius, aspect and rotation, or a bitmap nib at a scale,
// aspect and rotation; it is built once and kept until the nib, its size or
// the flags change, so that each dab only reads it. Under pressure the size
// changes all the time, so radii are quantised and grids of the same size
// reuse their memory.
//
// Three grids of int32 cells, all of one size: distance (16.16, 1.0 at the
// nib edge), coverage (16.16, 0..1.0) and output (16.16, 0..255.0: the
// profile value at the distance times the coverage). Small nibs are
// supersampled m times per pixel (m 1..5). Positions and sizes are 16.16
// fixed point; the per-cell preparation runs in 32-bit floats, so that a
// replayed stroke builds the very same grids.
#pragma once

#include <cstdint>

#include "paint/grademap.h"
#include "paint/nib.h"
#include "paint/nibspans.h"
#include "raster/dynbuf.h"

namespace kp {

class CPenShape {
 public:
  // What the grids were last built as; part of the cache key, so that a
  // grid is only reused for a nib of its own kind.
  enum class TGridKind : uint8_t { None, Circle, Ellipse, Bitmap, Dab };

  // Flags: use distance on, anti-alias off, use table on; then a circle of
  // the smallest radius. The grade map is not owned.
  explicit CPenShape(CGradeMapObj* gradeMap);
  ~CPenShape();
  CPenShape(const CPenShape&) = delete;
  CPenShape& operator=(const CPenShape&) = delete;

  // Each stores its flag; a change drops the cached nib. Returns whether it
  // changed.
  bool SetAntiAlias(bool flag);
  bool SetUseDistance(bool flag);
  bool SetUseTable(bool flag);
  // Drops the cached nib: the next Set… builds again.
  void Invalidate() { valid_ = false; }

  // A circular nib of the radius (16.16, quantised). False, and no valid
  // grid, for a radius above 512 px or when the grids cannot be had.
  bool SetCircle(int32_t radius);
  // An elliptic nib: radius (16.16, quantised), aspect percent (1..100; a
  // value outside is clamped) and rotation in degrees.
  bool SetEllipse(int32_t radius, int32_t aspectPercent, int32_t rotationDegrees);
  // A bitmap nib at its scale, aspect and rotation. Only a valid bitmap nib
  // is taken (false, nothing changed, otherwise). Unless forced, a grid last
  // built from the same nib id with the same scale, aspect and rotation is
  // kept.
  bool SetBitmapNib(const CPenShapeObj& nib, bool force);
  // The same with the aspect and rotation of the given geometry in place
  // of the nib's own (the brush renderer's geometry, which the record
  // carries).
  bool SetBitmapNib(const CPenShapeObj& nib, const TNibGeometry& geometry, bool force);

  // A one-off grid for a single round dab centred at (x, y) (16.16, the
  // canvas position), radius not quantised; variant picks the row forms of
  // the span routines (strokes that run mainly vertically). The grid is
  // built but not valid, so the next Set… rebuilds. Afterwards SampleNib
  // takes positions relative to (x, y), and m is 1. False for a radius that
  // is not above 0 or above 512 px, a position too near the 16.16 limits, or
  // grids that cannot be had.
  bool RenderRoundDab(int32_t x, int32_t y, bool variant, int32_t radius);
  // The same for an elliptic dab (aspect percent clamped to 1..100,
  // rotation in degrees).
  bool RenderEllipseDab(int32_t x, int32_t y, bool variant, int32_t rotation, int32_t aspectPercent,
                        int32_t radius);

  // Recomputes the output grid from the distance and coverage grids and the
  // grade map's table (after the profile changed). False when the grids or a
  // needed table are missing.
  bool Compose();
  // The output cell under a point relative to the nib centre (16.16); 0
  // outside the grid.
  int32_t SampleNib(int32_t x, int32_t y) const;
  // All three grids hold at least (m × width) × (m × height) cells.
  bool IsAllocated() const;

  // ---- state ----
  bool Valid() const { return valid_; }
  bool AntiAlias() const { return antiAlias_; }
  bool UseDistance() const { return useDistance_; }
  bool UseTable() const { return useTable_; }
  TGridKind GridKind() const { return gridKind_; }
  int32_t Size() const { return size_; }  // 16.16 radius, or the bitmap scale percent
  int32_t Aspect() const { return aspect_; }
  int32_t Rotation() const { return rotation_; }
  int32_t HalfWidth() const { return halfX_; }    // 16.16 half extents of the nib box
  int32_t HalfHeight() const { return halfY_; }
  int32_t CentreX() const { return centreX_; }    // nib centre in grid pixels, 16.16
  int32_t CentreY() const { return centreY_; }
  const TRectLTRB& NibRect() const { return nibRect_; }
  int32_t Supersampling() const { return m_; }
  int32_t GridWidth() const { return width_; }    // in pixels
  int32_t GridHeight() const { return height_; }
  const TNibEllipse& Ellipse() const { return ellipse_; }
  const TDynGrid& DistanceGrid() const { return distance_; }
  const TDynGrid& CoverageGrid() const { return coverage_; }
  const TDynGrid& OutputGrid() const { return output_; }
  // How many grids were built (for tests: a kept nib builds nothing).
  int64_t BuildCount() const { return buildCount_; }

  // ---- the rules, exposed for the renderer and for tests ----
  // Radius in 16.16: from 10 px down to a multiple of 1/2 px, below 3 px to
  // a multiple of 1/8 px but at least 1/16 px, else to a multiple of 1/4
  // px. False above 512 px.
  static bool QuantizeRadius(int32_t radius, int32_t& quantized);
  // Cells per pixel for a grid whose larger side is a pixels.
  static int32_t SupersampleFactor(int32_t a);
  // The part of the one-pixel square centred on (x, y) that lies on the
  // centre's side of the circle's tangent at that direction. Near an axis
  // (the smaller offset below 1/16 px or 200 times smaller than the other,
  // offsets beyond 8 px first halved until within 8 px) the ramp
  // clamp(r + 0.5 − larger offset, 0, 1); elsewhere the exact area of the
  // square cut by the line at distance r from the centre, normal to (x, y).
  // d is sqrt(x² + y²). Pixel units.
  static float EdgeCoverage(float x, float y, float d, float r);

 private:
  // The end of a one-off dab at (x, y): the distance grid all kOne, or
  // filled by distances(origin of the distances) when distances are used
  // (their origin then stands for a nib without anti-alias); composed and
  // centred on the point with its fraction. origin: the coverage's.
  template <typename Distances>
  bool FinishDab(int32_t x, int32_t y, TPoint origin, Distances&& distances);
  // Sizes the grids for a nib box of half extents (hx, hy) (16.16); with
  // rotate, the extents are first scaled by the size percent and turned by
  // the rotation (bitmaps). Zeroes the grids.
  bool SetupBox(int64_t hx, int64_t hy, bool rotate);
  bool AllocateGrids(int32_t columns, int32_t rows);
  void FreeGrids();
  void SetRotation(int32_t degrees);
  void FillCircle();
  void FillEllipse();
  bool FillBitmap(const TChannel& bitmap);
  // The distance between cell centres, 1/m px in 16.16; cell (i, j) has
  // its centre at (s/2 + j·s, s/2 + i·s) − the nib centre.
  int32_t CellStep() const { return 65536 / m_; }

  bool valid_ = false;
  bool useDistance_ = true;
  bool antiAlias_ = false;
  bool useTable_ = true;
  TGridKind gridKind_ = TGridKind::None;
  int32_t size_ = 0;
  int32_t aspect_ = 100;
  int32_t rotation_ = 0;
  float radians_ = 0;
  int32_t sinFixed_ = 0, cosFixed_ = 65536;
  float sin_ = 0, cos_ = 1;
  int32_t halfX_ = 0, halfY_ = 0;
  int32_t requestedX_ = 0, requestedY_ = 0;
  int32_t centreX_ = 0, centreY_ = 0;
  TRectLTRB nibRect_;
  CGradeMapObj* gradeMap_;
  int32_t bitmapNibId_ = 0;  // the bitmap nib last rasterised, by id
  TDynGrid distance_, coverage_, output_;
  int32_t m_ = 1;
  int32_t width_ = 0, height_ = 0;
  TNibEllipse ellipse_;
  int64_t buildCount_ = 0;
};

}  // namespace kp
