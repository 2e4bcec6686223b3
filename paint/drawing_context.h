// The drawing context: the process-wide state every brush, fill and dab
// writes pixels through.
//
// - The drawing window's document (IPaintDocument), its tone set, its
//   current mask with the mask's offset from the current layer, and its
//   gradation.
// - Four plot slots: the channel and image pixel procedures (the mask, tone
//   and gradation stage of every pixel) and the channel and image writes
//   (the final combination of a colour with a coverage).
// The slots are chosen once per stroke or fill from the stroke's flags and
// the presence of a mask (SelectStrokePlotProcs), so that no pixel loop
// decides anything per pixel. A routine that swaps a slot for one dab or one
// fill puts the previous routine back on every path (TScopedImageWrite).
//
// One thread (the interface thread) uses all of this; nothing is locked.
#pragma once

#include <cstdint>

#include "paint/paint_document.h"
#include "raster/pixelops.h"

namespace kp {

class CBlockVCH;
class CGradation;
class CToneMngr;
class TChannel;
class TMTC;
class TStroke;

// (pixel, x, y, value, coverage): (x, y) are the pixel's coordinates in the
// target raster; coverage is 0..255.
using ChannelPixelProc = void (*)(uint8_t* pixel, int32_t x, int32_t y, uint32_t value,
                                  int32_t coverage);
using ImagePixelProc = void (*)(uint32_t* pixel, int32_t x, int32_t y, uint32_t colour,
                                int32_t coverage);
// The image write has the pixel-routine shape (pixel, colour, coverage).
using ImageWriteRoutine = PixelRoutine;

// ---- the drawing window ----

// Drawing window := document, then RefreshDrawingGlobals. nullptr: none.
void SetDrawWindow(IPaintDocument* document);
IPaintDocument* DrawWindowDocument();
// Tones := the document's (the tool window's without a document); mask,
// offset and gradation := the document's when it is ready, else none.
void RefreshDrawingGlobals();
CToneMngr& DrawingTones();
const CBlockVCH* DrawingMask();
TPoint DrawingMaskOffset();
const CGradation* DrawingGradation();

// ---- the four slots ----

ChannelPixelProc CurrentChannelPixelProc();
ImagePixelProc CurrentImagePixelProc();
ChannelWriteRoutine CurrentChannelWrite();
ImageWriteRoutine CurrentImageWrite();
void SetChannelPixelProc(ChannelPixelProc proc);
void SetImagePixelProc(ImagePixelProc proc);
void SetChannelWrite(ChannelWriteRoutine write);
void SetImageWrite(ImageWriteRoutine write);
// The slots as at program start: the plain procedures, ChannelMaxWrite and
// BlendPixel; the falloff table for kind 3.
void InitPlotProcs();

// While set (the document window draws with routines of its own),
// SelectStrokePlotProcs leaves the four slots alone.
bool PlotProcsLocked();
void SetPlotProcsLocked(bool locked);

// Replaces the image write for a scope and puts the previous one back on
// leaving, also when an exception passes.
class TScopedImageWrite {
 public:
  explicit TScopedImageWrite(ImageWriteRoutine write) : previous_(CurrentImageWrite()) {
    SetImageWrite(write);
  }
  ~TScopedImageWrite() { SetImageWrite(previous_); }
  TScopedImageWrite(const TScopedImageWrite&) = delete;
  TScopedImageWrite& operator=(const TScopedImageWrite&) = delete;

 private:
  ImageWriteRoutine previous_;
};

// ---- choosing the routines ----

// RefreshDrawingGlobals; SelectFalloff for the stroke's kind (not forced);
// unless locked: the pixel procedures for the stroke's tone and gradation
// flags and the mask, the checked plots in the dab plot slots of raster/,
// and the image write (BlendPixel with keep-alpha, else BlendPixelOver). A
// gradation flag without a document gradation paints as without it.
void SelectStrokePlotProcs(TStroke& stroke);
// SelectStrokePlotProcs; with a document that has layers, the stroke's
// keep-alpha := the current layer's protect-transparency flag (reselecting);
// while the document replays with stroke procedure 0, image write :=
// BlendPixel.
void SelectPlotProcs(TStroke& stroke, IPaintDocument* document);
// SelectFalloff (forced), then SelectPlotProcs without a document.
void SelectFalloffAndProcs(TStroke& stroke);

// ---- the pixel procedures ----

void ChannelPixelPlain(uint8_t* pixel, int32_t x, int32_t y, uint32_t value, int32_t coverage);
void ChannelPixelMask(uint8_t* pixel, int32_t x, int32_t y, uint32_t value, int32_t coverage);
void ChannelPixelTone(uint8_t* pixel, int32_t x, int32_t y, uint32_t value, int32_t coverage);
void ChannelPixelMaskTone(uint8_t* pixel, int32_t x, int32_t y, uint32_t value, int32_t coverage);
void ImagePixelPlain(uint32_t* pixel, int32_t x, int32_t y, uint32_t colour, int32_t coverage);
void ImagePixelMask(uint32_t* pixel, int32_t x, int32_t y, uint32_t colour, int32_t coverage);
void ImagePixelTone(uint32_t* pixel, int32_t x, int32_t y, uint32_t colour, int32_t coverage);
void ImagePixelMaskTone(uint32_t* pixel, int32_t x, int32_t y, uint32_t colour, int32_t coverage);
// The gradation's colour at (x, y) (red and blue exchanged into pixel
// order) with coverage × its alpha / 255; the colour argument is not used.
void ImagePixelGradation(uint32_t* pixel, int32_t x, int32_t y, uint32_t colour, int32_t coverage);
void ImagePixelMaskGradation(uint32_t* pixel, int32_t x, int32_t y, uint32_t colour,
                             int32_t coverage);
// The tone's coverage with the gradation's colour; its alpha is not applied.
void ImagePixelToneGradation(uint32_t* pixel, int32_t x, int32_t y, uint32_t colour,
                             int32_t coverage);
void ImagePixelMaskToneGradation(uint32_t* pixel, int32_t x, int32_t y, uint32_t colour,
                                 int32_t coverage);

// The channel and image pixel procedures for a point that may lie outside
// the raster; they fill the dab plot slots of raster/ (channeldraw.h,
// rasterops.h).
void ChannelPlotChecked(TChannel& channel, int32_t x, int32_t y, uint8_t value, uint8_t coverage);
void ImagePlotChecked(TMTC& image, int32_t x, int32_t y, uint32_t colour, int32_t coverage);

// ---- final writes of the painting engine (the others are in raster/pixelops.h) ----

// The pixel's colour through the power table as a lightness curve (HSL),
// blended into the pixel by the coverage; the colour argument is not used.
void LightnessCurvePixel(uint32_t* pixel, uint32_t colour, int32_t coverage);

// ---- the managed stroke procedure ----

// Procedure 2: the document's stroke manager takes the target and the
// stroke and steps the newest segment. Nothing without a manager.
void StrokeProcManaged(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke);

}  // namespace kp
