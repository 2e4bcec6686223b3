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
#pragma once

#include "raster/dib.h"
#include "raster/geometry.h"

namespace kp {

class CAntPoints;
class TPaperView;

// Draws the four edge lists into the image, only inside the clip (view
// coordinates) and the image. False, nothing drawn, unless every list has
// points.
bool DrawAntPoints(TMTC& image, const CAntPoints& ants, const TPaperView& view,
                   const TRectXYWH& clip);

}  // namespace kp
