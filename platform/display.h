// The window-system side of the rasters: showing them in widgets, blitting
// them through a painter, and drawing into a display raster with Qt.
//
// A "device context" here is an active QPainter (on a widget inside its
// paint event, on a QImage or a QPixmap); a "window" or "paint box" is a
// QWidget, drawn from inside its own paint event.
//
// What is shown is the picture upright (row 0 at the top) whatever the row
// order of the raster, and opaque: a screen has no alpha, so a blit shows
// each pixel's R, G, B as stored and ignores its alpha byte (a pixel with
// alpha 0 still shows its colour, not what lies behind it).
#pragma once

#include <QImage>
#include <QPainter>
#include <cstdint>

#include "raster/dib.h"
#include "raster/geometry.h"
#include "raster/ttc.h"

class QWidget;

namespace kp {

// ---- display raster ------------------------------------------------------------

// The whole raster 1:1 with its top-left at (x, y) of the painter's device.
// False, drawing nothing, when the raster has no pixels or no drawing
// context, or the painter is not active.
bool BlitToDC(const TTC& raster, QPainter& dc, int32_t x, int32_t y);
inline bool BlitToCanvas(const TTC& raster, QPainter& canvas, int32_t x, int32_t y) {
  return BlitToDC(raster, canvas, x, y);
}

// The source rect of the raster (cut to the raster) 1:1 with its top-left at
// (x, y) of the painter's device, upright and opaque. False, drawing nothing,
// when the raster is not valid or the painter is not active; true when
// nothing of the rect lies on the raster.
bool BlitRectToCanvas(const TMTC& raster, TRectXYWH source, QPainter& canvas, int32_t x, int32_t y);

// Draws into the widget's client area; call it from the widget's paint
// event (it opens its own painter on the widget). Without stretch the raster
// is blitted 1:1 at (x, y); with stretch it is blitted at (0, 0) when it has
// the widget's size, otherwise stretched (nearest pixel) over the whole
// widget.
void DrawToWindow(const TTC& raster, QWidget& window, int32_t x, int32_t y, bool stretch);
// The same for a paint box (a widget whose paint event draws the picture).
void DrawToPaintBox(const TTC& raster, QWidget& paintBox, int32_t x, int32_t y, bool stretch);

// A one-pixel frame along the inside of the rectangle (l, t, r, b; right and
// bottom exclusive) in a Windows colour value 0x00BBGGRR, clipped to the
// raster. Like any drawing that knows nothing of alpha, the frame's pixels
// get alpha 0. Draws nothing without a drawing context or for an empty
// rectangle.
void FrameRect(TTC& raster, const TRectLTRB& rect, uint32_t colour);

// Drawing into a display raster with Qt: a painter over the raster's own
// pixels (wrapped, not copied, as a QImage of Format_ARGB32) whose
// coordinates are the picture's (row 0 at the top). The painter is not
// active when the raster has no pixels or no drawing context. Qt draws with
// its own alpha rules: Format_ARGB32 means straight (not premultiplied)
// alpha.
class TTCPainter {
 public:
  explicit TTCPainter(TTC& raster);
  ~TTCPainter();
  TTCPainter(const TTCPainter&) = delete;
  TTCPainter& operator=(const TTCPainter&) = delete;

  bool IsActive() const { return painter_.isActive(); }
  QPainter& Painter() { return painter_; }
  QPainter* operator->() { return &painter_; }

 private:
  QImage image_;
  QPainter painter_;
};

// ---- any 32-bit raster -------------------------------------------------------------

// The whole raster 1:1 at (x, y), upright and opaque, for either row order.
// Draws nothing when the raster is not valid or the painter is not active.
void DrawToDC(const TMTC& raster, QPainter& dc, int32_t x, int32_t y);

// An upright copy of the raster as Qt shows it: Format_RGB32 with alpha
// forced to 255. A null image when the raster is not valid or the copy
// cannot be made.
QImage OpaqueImage(const TMTC& raster);

// Copies srcRect of the bitmap (converted to 32 bits, straight alpha) to
// point in the raster, both clipped with ClipBlitRects; false when nothing
// is left or the conversion fails.
bool CopyFromBitmap(TMTC& raster, const QImage& bitmap, TPoint point, TRectXYWH srcRect);

}  // namespace kp
