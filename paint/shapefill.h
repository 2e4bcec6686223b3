// Shape fills: a filled rectangle, ellipse or polygon with anti-aliased
// edges, painted into the work image through the drawing context's image
// pixel procedure (so that the stroke's colour, opacity, tone, gradation,
// mask and write apply) or into an 8-bit channel with a fixed value (to
// build a selection). The document's fill and selection commands use them;
// the document window outlines its three-point ellipse with the ellipse
// routines.
//
// The three fillers share one scan-line engine: the shape is cut into one
// span per pixel row, each with fractional left and right ends, a vertical
// coverage for the row and the slopes of its two edges; the span routine
// turns a span into per-pixel coverage. Coordinates are 32-bit floats in
// the layer's pixels.
//
// Shapes come from replayed packets as well as from the mouse: a
// non-finite coordinate refuses the shape, and every buffer is sized from
// the shape clipped to the layer, so that a vertex far outside costs no
// more than one at the layer's edge and paints the same pixels inside it.
//
// Use: create, set the shape (stop when it refuses), read GetBounds (for the
// undo record), SetImageTarget, for a channel also SetChannelTarget(255),
// then Fill; a positive result means rows were drawn.
#pragma once

#include <cstdint>
#include <memory>

#include "paint/drawing_context.h"
#include "paint/paint_document.h"
#include "raster/dib.h"
#include "raster/geometry.h"
#include "raster/memory.h"

namespace kp {

class TStroke;

// ---- ellipse geometry ----

// The ellipse through three points: p0 and p1 the ends of one diameter, p2
// a further point of the outline. Around the centre c, with (X, Y) = point
// − c, the outline is A·X² + 2B·X·Y + C·Y² = K.
struct TEllipseGeom {
  bool Valid = false;
  float Cross = 0;  // a × b
  TFloatPoint P0, P1, P2;
  TFloatPoint HalfA;     // a = p0 − c
  TFloatPoint HalfAOpp;  // p1 − c
  TFloatPoint HalfB;     // b = p2 − c
  TFloatPoint Center;    // (p0 + p1) / 2
  float LongSq = 0;      // the longer of a and b, squared
  float ShortSq = 0;     // s², the other semi-axis squared
  float A = 0, B = 0, C = 0, K = 0;
  float M = 0;  // A·C − B²
  float E = 0;  // vertical half extent
  float Top = 0, Bottom = 0;
  int32_t FirstRow = 0, LastRow = 0;  // floor(Top), ceil(Bottom)
};

// A growable list of float points in a guarded block.
struct TFloatPointBuffer {
  GuardedPtr<TFloatPoint> Items;
  int32_t Capacity = 0;

  // Replaces the block with one of count points; false (the buffer empty)
  // for count < 0, above the int32 range or beyond the memory limits.
  bool Alloc(int64_t count);
  TFloatPoint* Data() const { return Items.get(); }
};

// False (the geometry invalid) when p0 = p1, when the three points are
// collinear, or when a coordinate or a result is not finite.
bool EllipseFromPoints(TEllipseGeom& geometry, const TFloatPoint& p0, const TFloatPoint& p1,
                       const TFloatPoint& p2);
// The outline's points on the integer row (left first): 0, 1 (a tangent
// row) or 2. 0 outside the row range or for an invalid geometry.
int32_t EllipseRowPoints(const TEllipseGeom& geometry, int32_t row, TFloatPoint points[2]);
// EllipseFromPoints, then the points of every row of the range, top to
// bottom, into a new buffer of 2 × rows points. False when the geometry is
// refused or the buffer cannot be had.
bool BuildEllipse(TEllipseGeom& geometry, TFloatPointBuffer& buffer, const TFloatPoint& p0,
                  const TFloatPoint& p1, const TFloatPoint& p2, int32_t& count);
// The same for the rows firstRow..lastRow of an already set geometry (the
// buffer sized for those rows only).
bool BuildEllipseRows(const TEllipseGeom& geometry, TFloatPointBuffer& buffer, int32_t firstRow,
                      int32_t lastRow, int32_t& count);
// BuildEllipse with a geometry of its own.
bool BuildEllipseOutline(TFloatPointBuffer& buffer, const TFloatPoint& p0, const TFloatPoint& p1,
                         const TFloatPoint& p2, int32_t& count);
// Turns the row points (pairs, single points on tangent rows) into one
// closed outline: down the left side, up the right side, back to the first
// point. False when the new buffer cannot be had (the old one stays).
bool EllipseOutlineToPolygon(TFloatPointBuffer& buffer, int32_t& count);
// The smallest and largest x of the outline over all its rows, found at
// the rows around the ellipse's leftmost and rightmost points. False for an
// invalid geometry.
bool EllipseOutlineXRange(const TEllipseGeom& geometry, float& minX, float& maxX);

void FloorPoints(const TFloatPoint* points, TPoint* out, int32_t count);
// 0 and 0 for no points.
void MinMaxX(float& minX, float& maxX, const TFloatPoint* points, int32_t count);

// ---- the fillers ----

// The rectangle filler and the span engine the others share.
class CFillMngr {
 public:
  // The clip rectangle is the document's current layer; no shape yet; the
  // image target; SelectPlotProcs for the stroke.
  CFillMngr(IPaintDocument* document, TStroke& stroke);
  virtual ~CFillMngr() = default;
  CFillMngr(const CFillMngr&) = delete;
  CFillMngr& operator=(const CFillMngr&) = delete;
  // What the spans paint through.
  TDrawingContext& Context() const { return *context_; }

  // The rectangle spanning both corners (the larger coordinates + 1),
  // clipped to the layer; false when nothing remains or a corner is not
  // finite.
  virtual bool SetRect(const TFloatPoint& corner1, const TFloatPoint& corner2);
  // The prepared shape's pixels after clipping (x, y, w, h).
  void GetBounds(TRectXYWH& rect) const { rect = bounds_; }
  bool Prepared() const { return prepared_; }
  // The last shape was refused because a buffer it needs could not be had
  // (not for the shape itself).
  bool OutOfMemory() const { return outOfMemory_; }
  const TRectXYWH& ClipRect() const { return clip_; }

  // Spans go through the image pixel procedure (chosen again for the
  // stroke: tone, mask and gradation apply there).
  void SetImageTarget();
  // Spans go through the channel pixel procedure with this value.
  void SetChannelTarget(uint8_t value);

  // Draws the prepared shape into the target (a 32-bit raster for the
  // image target, an 8-bit one for the channel target, at least as large as
  // the part of the layer it covers: nothing is written outside it).
  // Returns the rows passed to the span routine; 0 when nothing is
  // prepared or the target does not fit the routine.
  virtual int32_t Fill(CDibCore& target);

  // The per-pixel coverage of the current span for the pixels
  // x0 .. x0 + count − 1: 1, with ramps where an edge moves more than one
  // pixel per row. Entry k belongs to pixel x0 + k.
  const float* BuildSpanCoverage(int32_t x0, int32_t count);

 protected:
  // The span buffer for a shape whose clipped width is width (+ 5).
  bool AllocSpanBuffer(int64_t width);
  // Clips the float rectangle, sets the integer bounds; false when nothing
  // remains.
  bool ClipShape(TFloatRect rect);
  // Checks the target against the span routine and cuts the drawing clip to
  // it; false when nothing can be drawn.
  bool BeginFill(CDibCore& target);
  void SetSpan(float left, float right, int32_t row, float rowCoverage) {
    spanLeft_ = left;
    spanRight_ = right;
    spanRow_ = row;
    rowCoverage_ = rowCoverage;
  }
  // The current span through the span routine.
  void DrawSpan();

  IPaintDocument* document_;
  // The document's drawing context, or one of the filler's own without a
  // document.
  std::unique_ptr<TDrawingContext> ownContext_;
  TDrawingContext* context_;
  TStroke* stroke_;
  bool prepared_ = false;
  uint8_t channelValue_ = 255;
  bool channelTarget_ = false;
  // The layer: (0, 0, width, height) in its three forms.
  TRectXYWH clip_;
  TRectLTRB clipLTRB_;
  TFloatRect clipFloat_;
  // The prepared shape after clipping.
  TRectXYWH bounds_;
  TFloatRect shapeFloat_;
  CDibCore* target_ = nullptr;
  TRectLTRB drawClip_;  // the layer ∩ the target
  // An image fill writes no pixel outside the bounds GetBounds gives (the
  // rect its caller writes back): the tangent row of an ellipse may lie
  // just past them. The pixels inside keep their coverage.
  TRectLTRB imageLimit_;
  float spanLeft_ = 0, spanRight_ = 0;
  int32_t spanRow_ = 0;
  float rowCoverage_ = 0;
  float leftSlope_ = 0.01f, rightSlope_ = 0.01f;
  GuardedPtr<float> coverage_;
  int64_t coverageCount_ = 0;
  bool outOfMemory_ = false;

 private:
  void ImageSpan();
  void ChannelSpan();
  // The pixels x0 .. x1 − 1 of the span inside the drawing clip and the
  // coverage of its end pixels; false when none.
  bool SpanPixels(int32_t& x0, int32_t& x1, float& leftEnd, float& rightEnd) const;
};

// The ellipse inscribed in a rectangle.
class CEllipseFiller : public CFillMngr {
 public:
  // fullBounds: the edge slopes follow the whole ellipse even where it is
  // clipped; otherwise they follow its clipped bounds.
  CEllipseFiller(IPaintDocument* document, bool fullBounds, TStroke& stroke);

  bool SetRect(const TFloatPoint& corner1, const TFloatPoint& corner2) override;
  int32_t Fill(CDibCore& target) override;

  const TEllipseGeom& Geometry() const { return geometry_; }
  const TRectXYWH& ReferenceBounds() const { return reference_; }
  float OutlineMinX() const { return minX_; }
  float OutlineMaxX() const { return maxX_; }

 private:
  // The edge slopes of a row from the reference bounds.
  void UpdateSlopes(int32_t row);

  bool fullBounds_;
  TRectXYWH reference_;
  TFloatPoint corners_[3];
  float minX_ = 0, maxX_ = 0;
  TEllipseGeom geometry_;
  // The outline's rows inside the layer, and the first and last rows the
  // whole outline has points on.
  TFloatPointBuffer outline_;
  int32_t outlineCount_ = 0;
  int32_t firstOutlineRow_ = 0, lastOutlineRow_ = 0;
};

// A polygon, filled even-odd: rows whose centres lie between pairs of edge
// crossings.
class CPolygonFiller : public CFillMngr {
 public:
  CPolygonFiller(IPaintDocument* document, TStroke& stroke);

  // False for fewer than 3 points, a coordinate that is not finite, a
  // polygon that misses the layer or memory that cannot be had.
  bool SetPoints(const TFloatPoint* points, int32_t count);
  int32_t Fill(CDibCore& target) override;

 private:
  struct TActiveEdge {
    float X;     // at the current row's centre
    float Step;  // per row
    int32_t Edge;
  };
  void AddEdge(int32_t edge, int32_t row);
  void RemoveEdge(int32_t edge);

  int32_t left_ = 0, right_ = 0;
  int32_t vertexCount_ = 0;
  int32_t activeCount_ = 0;
  GuardedPtr<int32_t> order_;
  GuardedPtr<TFloatPoint> vertices_;
  GuardedPtr<TActiveEdge> active_;
};

}  // namespace kp
