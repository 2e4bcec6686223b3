// The document window's tool arithmetic that needs no window: the zoom-grid
// snap of the move and selection tools, client and canvas deltas under a
// rotated view, the 15-degree snap of lines and gradations, the corners of
// a rectangle figure and the three points of an ellipse figure, the signed
// angle of a rotation drag, the canvas point a zoom click keeps, the
// brush-size drag and whether a repaint must rebuild the view image. The
// window (app/) converts between client and canvas coordinates through the
// document and hands the numbers here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "raster/geometry.h"

namespace kp {

// Snaps a client point to the zoom's pixel grid: s = max(floor(zoom), 1),
// each coordinate s × (v div s), truncating toward zero. Without the
// inclusive form and at s > 1 both then step back by s + 1 (the rectangle
// selection's far corner); the selection moves use the inclusive form.
TPoint SnapToZoomGrid(TPoint point, float zoom, bool inclusive);

// A client delta in canvas pixels for a view turned by `angle` radians
// (0: unrotated), each coordinate truncated toward zero.
TPoint ClientDeltaToCanvas(int32_t dx, int32_t dy, float zoom, float angle);
// The inverse: a canvas delta in client pixels.
TPoint CanvasDeltaToClient(int32_t dx, int32_t dy, float zoom, float angle);

// The end of a line from `start` turned to the nearest multiple of 15
// degrees, its length kept (canvas floats). A zero-length line is left as
// it is.
TFloatPoint SnapLineAngle(TFloatPoint start, TFloatPoint end);

// The four corners of a rectangle figure from p0 to p1 (canvas integers):
// p0, (p1.x, p0.y), p1, (p0.x, p1.y). With square the side is the larger of
// |dx| and |dy|, each keeping the sign of the drag.
std::array<TPoint, 4> RectangleFigureCorners(TPoint p0, TPoint p1, bool square);

// The square rule of the ellipse and rectangle fills on canvas floats: the
// shorter of the two axis differences takes the length of the longer (a
// tie changes y), keeping its own sign; a zero difference counts as
// positive.
TFloatPoint SquareEnd(TFloatPoint p0, TFloatPoint p1);

// The ellipse figure's three defining points in canvas floats: the left and
// right ends of the horizontal middle line and the middle of the top edge
// of the bounding rectangle of p0 and p1 (right and bottom + 1), squared
// first when asked. Nothing when the two client points lie closer than 16
// pixels (`clientDistance`): such a drag draws and commits nothing.
struct TEllipseFigurePoints {
  TFloatPoint left, right, top;
};
std::optional<TEllipseFigurePoints> EllipseFigurePoints(TFloatPoint p0, TFloatPoint p1, bool square,
                                                        float clientDistance);

// The signed angle in radians from the press point to the point, both seen
// from the view centre (half the view size, truncated).
float RotateDragAngle(TPoint press, TPoint point, int32_t viewWidth, int32_t viewHeight);

// The canvas coordinate under client coordinate p on one axis, unrotated:
// Trunc(p / zoom − offset / zoom) when the canvas starts `offset` client
// pixels into the window, else Trunc(p / zoom + the first visible canvas
// coordinate).
int32_t ZoomStepCanvasCoordinate(int32_t p, float zoom, int32_t windowOffset, float firstVisible);

// The nib size a brush-size drag asks for: (x − startX) × 100 divided by
// the radius range of the paint parameters, plus the size at the press.
// Nothing while the pointer has not moved sideways or the range is empty.
std::optional<float> BrushSizeDragValue(int32_t x, int32_t startX, float lowerRadius,
                                        float upperRadius, float startValue);

// Whether a repaint must rebuild the view image: false only when the
// background colour shows, the zoomed canvas fits and the view is not
// turned.
bool NeedsViewRebuild(bool backgroundShown, bool zoomFits, float angle);

}  // namespace kp
