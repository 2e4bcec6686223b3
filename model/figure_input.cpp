/*
 * Holds the geometry and bookkeeping behind the figure tools. A mode number is turned into a
 * family and kind, clicks and drags collect in TFigurePointList, and the free functions derive
 * from such points what is committed, stroked or drawn as a rubber band. The list must be started
 * with Begin before anything is added. Its slots just past the count are in use too, for the
 * moving end and the closing copy, so growing and shifting have to cover them.
 */
#include "model/figure_input.h"

#include <algorithm>
#include <cstring>

#include "paint/shapefill.h"

namespace kp {

// The figure is written just on a match; for a mode not in the table, such as 12, the caller's
// value stays as it was.
bool FigureOfMode(int32_t mode, TFigureTool& figure) {
  using K = TFigureKind;
  struct TRow {
    int32_t mode;
    TToolFamily family;
    K kind;
  };
  static constexpr TRow kRows[] = {
      {3, kShapeFamily, K::Rectangle},   {5, kShapeFamily, K::Polygon},
      {4, kShapeFamily, K::Ellipse},     {1, kShapeFamily, K::Line},
      {2, kShapeFamily, K::Polyline},    {8, kFillFamily, K::Rectangle},
      {10, kFillFamily, K::Polygon},     {9, kFillFamily, K::Ellipse},
      {11, kFillFamily, K::Lasso},       {14, kSelectFamily, K::Rectangle},
      {16, kSelectFamily, K::Polygon},   {15, kSelectFamily, K::Ellipse},
      {17, kSelectFamily, K::Lasso},
  };
  for (const TRow& row : kRows)
    if (row.mode == mode) {
      figure = {row.family, row.kind};
      return true;
    }
  return false;
}

// ---- the point list --------------------------------------------------------------------

bool TFigurePointList::Begin() {
  // The old block goes first, so a failed allocation leaves an empty list with capacity 0, on
  // which Reserve fails.
  Free();
  points_ = GuardedAllocArray<TPoint>(kStep, true);
  if (!points_) return false;
  capacity_ = kStep;
  return true;
}

void TFigurePointList::Free() {
  points_.reset();
  count_ = capacity_ = 0;
}

// Rounds the shortfall up to whole steps: with capacity 10, 13 points give 20 and 21 give 30. The
// sum is made in 64 bits so that it can be checked against INT32_MAX before narrowing. Growth
// replaces the block, so pointers from Data() do not outlast it.
bool TFigurePointList::Reserve(int64_t needed) {
  if (!points_) return false;
  if (needed <= capacity_) return true;
  const int64_t steps = (needed - capacity_ + kStep - 1) / kStep;
  const int64_t capacity = int64_t{capacity_} + steps * kStep;
  if (capacity > INT32_MAX) return false;
  GuardedPtr<TPoint> grown = GuardedAllocArray<TPoint>(uint64_t(capacity), true);
  if (!grown) return false;
  // Copies the whole capacity, not the count, because the moving end and the closing copy lie past
  // the count.
  std::memcpy(grown.get(), points_.get(), sizeof(TPoint) * size_t(capacity_));
  points_ = std::move(grown);
  capacity_ = static_cast<int32_t>(capacity);
  return true;
}

// Two slots beyond the points are reserved for the moving end and the closing copy. The source
// must not lie in this list's own block, which Reserve may replace before the copy.
bool TFigurePointList::Assign(const TPoint* points, int32_t count) {
  if (count < 0 || !Reserve(int64_t{count} + 2)) return false;
  std::copy(points, points + count, points_.get());
  count_ = count;
  return true;
}

bool TFigurePointList::AppendLasso(TPoint point) {
  if (!Reserve(int64_t{count_} + 2 + 1)) return false;
  (*this)[count_] = point;
  (*this)[count_ + 1] = point;
  ++count_;
  return true;
}

bool TFigurePointList::AddVertex(TPoint point) {
  if (!Reserve(int64_t{count_} + 3)) return false;
  (*this)[count_] = point;
  // The new vertex is stored before slot 0 is read, so the first click A gives A, A, A with count
  // 1. A second click B gives A, B, A, A with count 2.
  ++count_;
  (*this)[count_] = (*this)[0];
  (*this)[count_ + 1] = (*this)[0];
  return true;
}

bool TFigurePointList::RemoveVertex(TPoint point) {
  if (!points_ || count_ <= 1) return false;
  --count_;
  (*this)[count_] = point;
  // With one vertex left there is nothing to close, and FigureOverlayShape then draws a polygon
  // from two points only, the vertex and the moving end.
  if (count_ > 1) (*this)[count_ + 1] = (*this)[0];
  return true;
}

void TFigurePointList::Offset(int32_t dx, int32_t dy) {
  for (int32_t i = 0; i < capacity_; ++i) {
    (*this)[i].x += dx;
    (*this)[i].y += dy;
  }
}

std::vector<TPoint> FigureVerticesWithEnd(const TPoint* points, int32_t count, TPoint end) {
  std::vector<TPoint> out;
  if (!points || count <= 0) return out;
  out.assign(points, points + count);
  // Only the last vertex is compared, so ending on it adds no duplicate, while ending on the first
  // vertex does add a point.
  if (end.x != out.back().x || end.y != out.back().y) out.push_back(end);
  return out;
}

// ---- the ellipse outline ------------------------------------------------------------------

std::vector<TFloatPoint> EllipseFigureOutline(TFloatPoint left, TFloatPoint right, TFloatPoint top) {
  TFloatPointBuffer buffer;
  int32_t count = 0;
  if (!BuildEllipseOutline(buffer, left, right, top, count) ||
      !EllipseOutlineToPolygon(buffer, count) || count <= 0)
    return {};
  return std::vector<TFloatPoint>(buffer.Data(), buffer.Data() + count);
}

std::vector<TFloatPoint> FigureStrokePath(const std::vector<TFloatPoint>& points, bool closed) {
  std::vector<TFloatPoint> path = points;
  if (closed && path.size() > 2) {
    const TFloatPoint& first = path.front();
    // Points a, b, c become a, b, c, a. Appending an element of the same vector is well defined
    // even when it reallocates.
    if (path.back().x != first.x || path.back().y != first.y) path.push_back(first);
  }
  return path;
}

// ---- the rubber band ------------------------------------------------------------------------

TFigureOverlayShape FigureOverlayShape(TToolFamily family, TFigureKind kind, int32_t count) {
  using O = TFigureOverlay;
  const bool filled = family == kFillFamily;
  switch (kind) {
    case TFigureKind::Rectangle:
      if (count > 3) return {filled ? O::Filled : O::Closed, 4};
      break;
    case TFigureKind::Polygon:
      // The extra point is the moving end, which sits at index count. A single vertex has no area
      // yet and shows as an open line to it.
      if (count > 1) return {filled ? O::Filled : O::Closed, count + 1};
      if (count == 1) return {O::Open, 2};
      break;
    case TFigureKind::Ellipse:
      // A fill needs three points to cover an area; an outline can already be drawn from two.
      if (filled ? count > 2 : count > 1) return {filled ? O::Filled : O::Closed, count};
      break;
    case TFigureKind::Line:
    case TFigureKind::Polyline:
    case TFigureKind::Lasso:
      if (count > 0) return {O::Open, count + 1};
      break;
  }
  return {};
}

int32_t SelectionCursorNumber(bool hasMask, bool subtractKey, bool shift, bool insideSelection,
                              int32_t otherToolCursor) {
  // Without a mask there is nothing to combine with, so the keys and otherToolCursor play no part.
  if (!hasMask) return 5;
  // 0 new, 1 add, 2 subtract, 3 intersect.
  int32_t choice = 0;
  if (subtractKey)
    choice = shift ? 3 : 2;
  else if (shift)
    choice = 1;
  else if (insideSelection)
    return 9;
  // The keys outrank the hover position: subtract with Shift gives 8, or 37 when otherToolCursor
  // is set, even over the selection.
  return (otherToolCursor != 0 ? 34 : 5) + choice;
}

}  // namespace kp
