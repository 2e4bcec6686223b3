// The figure tools' bookkeeping without a window: which figure a drawing
// mode draws, the figure's point list (client points in a guarded block
// that grows ten points at a time), the ellipse outline through three
// points, the path a shape stroke takes along a figure, what the rubber
// band draws for a figure, and the selection tools' hover cursor.
#pragma once

#include <cstdint>
#include <vector>

#include "model/tool_model.h"
#include "raster/geometry.h"
#include "raster/memory.h"

namespace kp {

// The figures of the shape-stroke, fill and selection families.
enum class TFigureKind : uint8_t { Rectangle, Polygon, Ellipse, Line, Polyline, Lasso };

struct TFigureTool {
  TToolFamily family = kShapeFamily;
  TFigureKind kind = TFigureKind::Rectangle;
};

// The family and figure of a drawing mode; false for a mode outside the
// three families.
bool FigureOfMode(int32_t mode, TFigureTool& figure);
// Polygons and polylines collect one vertex per click.
inline bool IsMultiClickFigure(TFigureKind kind) {
  return kind == TFigureKind::Polygon || kind == TFigureKind::Polyline;
}

// The figure's client points. Multi-click figures keep the fixed vertices
// 0..Count−1, the moving end at Count and, for closed kinds, a copy of
// vertex 0 at Count + 1. The block comes from the guarded allocator; every
// growth adds ten points, and a growth that cannot be had fails with the
// list as it was.
class TFigurePointList {
 public:
  static constexpr int32_t kStep = 10;

  // A fresh list of ten points, count 0; false (and no list) when the
  // block cannot be had.
  bool Begin();
  void Free();
  bool Allocated() const { return points_ != nullptr; }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  TPoint* Data() const { return points_.get(); }
  // The point at an index below the capacity.
  TPoint& operator[](int32_t index) { return points_.get()[index]; }
  const TPoint& operator[](int32_t index) const { return points_.get()[index]; }
  void SetCount(int32_t count) { count_ = count; }
  // Grows by steps of ten until `needed` points fit.
  bool Reserve(int64_t needed);
  // Count points replace the list (the rectangle's corners, the ellipse's
  // outline).
  bool Assign(const TPoint* points, int32_t count);
  // A lasso point: it becomes vertex Count and the moving end; Count + 1.
  bool AppendLasso(TPoint point);
  // A clicked vertex: vertex Count := point, Count + 1, and the moving end
  // starts as a copy of vertex 0.
  bool AddVertex(TPoint point);
  // The last vertex removed, the moving end at the point and the closing
  // copy renewed; false (nothing changed) when only one vertex is left:
  // the figure ends.
  bool RemoveVertex(TPoint point);
  // Every point moved by a delta (the view scrolled under the figure).
  void Offset(int32_t dx, int32_t dy);

 private:
  GuardedPtr<TPoint> points_;
  int32_t count_ = 0, capacity_ = 0;
};

// The vertices a multi-click or lasso figure commits: 0..count−1, then the
// end point when it differs from the last of them.
std::vector<TPoint> FigureVerticesWithEnd(const TPoint* points, int32_t count, TPoint end);

// The closed outline through the ellipse of three points: `left` and
// `right` the ends of one diameter, `top` a further point of it. Empty when
// the points cannot make an ellipse (two equal, or all on one line).
std::vector<TFloatPoint> EllipseFigureOutline(TFloatPoint left, TFloatPoint right, TFloatPoint top);

// The points a shape stroke passes along a figure: a closed figure of
// more than two points comes back to its first point (unless it ends
// there); a shorter one is drawn open.
std::vector<TFloatPoint> FigureStrokePath(const std::vector<TFloatPoint>& points, bool closed);

// What the rubber band draws of a figure with `count` points.
enum class TFigureOverlay : uint8_t { None, Open, Closed, Filled };
struct TFigureOverlayShape {
  TFigureOverlay draw = TFigureOverlay::None;
  int32_t points = 0;  // from index 0
};
TFigureOverlayShape FigureOverlayShape(TToolFamily family, TFigureKind kind, int32_t count);

// The selection tools' hover cursor: 5 without a current mask; with one,
// intersect (Shift) or subtract with the subtract key held, else add
// (Shift), move (9) over the selection, or new. OtherToolCursor chooses
// 5..8 (off) or 34..37 (on) for new, add, subtract, intersect.
int32_t SelectionCursorNumber(bool hasMask, bool subtractKey, bool shift, bool insideSelection,
                              int32_t otherToolCursor);

}  // namespace kp
