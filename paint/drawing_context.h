// The drawing context: the state every brush, fill and dab of one stroke
// session writes pixels through. Each document owns one
// (IPaintDocument::DrawingContext) and hands it down to the renderer, the
// stroke engines and the fills; nothing of it is process-wide.
//
// - The document, its tone set, its current mask with the mask's offset
//   from the current layer, and its gradation.
// - Four plot slots: the channel and image pixel procedures (the mask, tone
//   and gradation stage of every pixel) and the channel and image writes
//   (the final combination of a colour with a coverage).
// - The falloff table of the classic engines' dabs and the power table of
//   the lightness brushes.
// The slots are chosen once per stroke or fill from the stroke's flags and
// the presence of a mask (SelectStrokePlotProcs), so that no pixel loop
// decides anything per pixel. A routine that swaps a slot for one dab or one
// fill puts the previous routine back on every path (TScopedImageWrite).
//
// A context is used by one thread at a time; nothing is locked.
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
class TDrawingContext;
using ChannelPixelProc = void (*)(const TDrawingContext& context, uint8_t* pixel, int32_t x,
                                  int32_t y, uint32_t value, int32_t coverage);
using ImagePixelProc = void (*)(const TDrawingContext& context, uint32_t* pixel, int32_t x,
                                int32_t y, uint32_t colour, int32_t coverage);
// The image write has the pixel-routine shape (pixel, colour, coverage).
using ImageWriteRoutine = PixelRoutine;

// ---- the drawing context ----

// What one stroke session (a document's strokes, fills and selections, or a
// player replaying into its document) paints through. Each document owns
// one; nothing of it is shared between documents, so strokes of two
// documents, or a replay beside a live stroke, never see each other's mask,
// tones, gradation, procedures or falloff.
class TDrawingContext {
 public:
  // The plain procedures, ChannelMaxWrite and BlendPixel; the falloff table
  // for kind 3; the identity power table; no document.
  TDrawingContext();
  TDrawingContext(const TDrawingContext&) = delete;
  TDrawingContext& operator=(const TDrawingContext&) = delete;

  // ---- the document ----
  // Document := document, then Refresh. nullptr: none.
  void SetDocument(IPaintDocument* document);
  IPaintDocument* Document() const { return document_; }
  // Tones := the document's (the tool window's without a document); mask,
  // offset and gradation := the document's when it is ready, else none.
  void Refresh();
  CToneMngr& Tones() const { return tones_ ? *tones_ : ToolTones(); }
  const CBlockVCH* Mask() const { return mask_; }
  TPoint MaskOffset() const { return {maskX_, maskY_}; }
  const CGradation* Gradation() const { return gradation_; }

  // ---- the four slots ----
  ChannelPixelProc CurrentChannelPixelProc() const { return channelPixel_; }
  ImagePixelProc CurrentImagePixelProc() const { return imagePixel_; }
  ChannelWriteRoutine CurrentChannelWrite() const { return channelWrite_; }
  ImageWriteRoutine CurrentImageWrite() const { return imageWrite_; }
  void SetChannelPixelProc(ChannelPixelProc proc);
  void SetImagePixelProc(ImagePixelProc proc);
  void SetChannelWrite(ChannelWriteRoutine write);
  void SetImageWrite(ImageWriteRoutine write);
  // The slots as at construction, and the falloff table rebuilt for kind 3.
  void InitPlotProcs();
  // While set (the document window draws with routines of its own),
  // SelectStrokePlotProcs leaves the four slots alone.
  bool PlotProcsLocked() const { return locked_; }
  void SetPlotProcsLocked(bool locked) { locked_ = locked; }

  // ---- the falloff and power tables ----
  const int32_t* FalloffTable() const { return falloff_; }
  int32_t* FalloffTable() { return falloff_; }
  // The kind the falloff table was last built for.
  uint8_t FalloffTableKind() const { return falloffKind_; }
  // The stroke's FalloffKind := kind (when a stroke is given); the table is
  // rebuilt when forced or when the kind differs from the one it holds.
  void SelectFalloff(TStroke* stroke, uint8_t kind, bool force);
  // The lightness curve of the darken, lighten, burn and dodge brushes,
  // prepared at their start (BuildPowerTable).
  const int32_t* PowerTable() const { return power_; }
  int32_t* PowerTable() { return power_; }

  // ---- choosing the routines ----
  // Refresh; SelectFalloff for the stroke's kind (not forced); unless
  // locked: the pixel procedures for the stroke's tone and gradation flags
  // and the mask, and the image write (BlendPixel with keep-alpha, else
  // BlendPixelOver). A gradation flag without a document gradation paints
  // as without it.
  void SelectStrokePlotProcs(const TStroke& stroke);
  // SelectStrokePlotProcs; with a document that has layers, the stroke's
  // keep-alpha := the current layer's protect-transparency flag (selecting
  // again); while the document replays with stroke procedure 0, image
  // write := BlendPixel.
  void SelectPlotProcs(TStroke& stroke, IPaintDocument* document);
  // SelectFalloff (forced), then SelectPlotProcs without a document.
  void SelectFalloffAndProcs(TStroke& stroke);

  // ---- writing one pixel ----
  // The image write slot on one pixel (the lightness curve reads this
  // context's power table).
  void WriteImage(uint32_t* pixel, uint32_t colour, int32_t coverage) const;
  void WriteChannel(uint8_t* pixel, uint32_t value, int32_t coverage) const {
    channelWrite_(pixel, value, coverage);
  }
  void PlotImage(uint32_t* pixel, int32_t x, int32_t y, uint32_t colour, int32_t coverage) const {
    imagePixel_(*this, pixel, x, y, colour, coverage);
  }
  void PlotChannel(uint8_t* pixel, int32_t x, int32_t y, uint32_t value, int32_t coverage) const {
    channelPixel_(*this, pixel, x, y, value, coverage);
  }

 private:
  static CToneMngr& ToolTones();

  IPaintDocument* document_ = nullptr;
  CToneMngr* tones_ = nullptr;
  const CBlockVCH* mask_ = nullptr;
  int32_t maskX_ = 0, maskY_ = 0;
  const CGradation* gradation_ = nullptr;
  ChannelPixelProc channelPixel_;
  ImagePixelProc imagePixel_;
  ChannelWriteRoutine channelWrite_;
  ImageWriteRoutine imageWrite_;
  bool locked_ = false;
  uint8_t falloffKind_ = 255;
  int32_t falloff_[2048];
  int32_t power_[2048];
};

// Replaces the context's image write for a scope and puts the previous one
// back on leaving, also when an exception passes.
class TScopedImageWrite {
 public:
  TScopedImageWrite(TDrawingContext& context, ImageWriteRoutine write)
      : context_(context), previous_(context.CurrentImageWrite()) {
    context_.SetImageWrite(write);
  }
  ~TScopedImageWrite() { context_.SetImageWrite(previous_); }
  TScopedImageWrite(const TScopedImageWrite&) = delete;
  TScopedImageWrite& operator=(const TScopedImageWrite&) = delete;

 private:
  TDrawingContext& context_;
  ImageWriteRoutine previous_;
};

// ---- the pixel procedures ----

void ChannelPixelPlain(const TDrawingContext& context, uint8_t* pixel, int32_t x, int32_t y,
                       uint32_t value, int32_t coverage);
void ChannelPixelMask(const TDrawingContext& context, uint8_t* pixel, int32_t x, int32_t y,
                      uint32_t value, int32_t coverage);
void ChannelPixelTone(const TDrawingContext& context, uint8_t* pixel, int32_t x, int32_t y,
                      uint32_t value, int32_t coverage);
void ChannelPixelMaskTone(const TDrawingContext& context, uint8_t* pixel, int32_t x, int32_t y,
                          uint32_t value, int32_t coverage);
void ImagePixelPlain(const TDrawingContext& context, uint32_t* pixel, int32_t x, int32_t y,
                     uint32_t colour, int32_t coverage);
void ImagePixelMask(const TDrawingContext& context, uint32_t* pixel, int32_t x, int32_t y,
                    uint32_t colour, int32_t coverage);
void ImagePixelTone(const TDrawingContext& context, uint32_t* pixel, int32_t x, int32_t y,
                    uint32_t colour, int32_t coverage);
void ImagePixelMaskTone(const TDrawingContext& context, uint32_t* pixel, int32_t x, int32_t y,
                        uint32_t colour, int32_t coverage);
// The gradation's colour at (x, y) (red and blue exchanged into pixel
// order) with coverage × its alpha / 255; the colour argument is not used.
void ImagePixelGradation(const TDrawingContext& context, uint32_t* pixel, int32_t x, int32_t y,
                         uint32_t colour, int32_t coverage);
void ImagePixelMaskGradation(const TDrawingContext& context, uint32_t* pixel, int32_t x, int32_t y,
                             uint32_t colour, int32_t coverage);
// The tone's coverage with the gradation's colour; its alpha is not applied.
void ImagePixelToneGradation(const TDrawingContext& context, uint32_t* pixel, int32_t x, int32_t y,
                             uint32_t colour, int32_t coverage);
void ImagePixelMaskToneGradation(const TDrawingContext& context, uint32_t* pixel, int32_t x,
                                 int32_t y, uint32_t colour, int32_t coverage);

// The channel and image pixel procedures of the context (a const
// TDrawingContext*) for a point that may lie outside the raster; the plot
// routines of raster's round dabs (channeldraw.h, rasterops.h).
void ChannelPlotChecked(const void* context, TChannel& channel, int32_t x, int32_t y, uint8_t value,
                        uint8_t coverage);
void ImagePlotChecked(const void* context, TMTC& image, int32_t x, int32_t y, uint32_t colour,
                      int32_t coverage);

// ---- final writes of the painting engine (the others are in raster/pixelops.h) ----

// The pixel's colour through a power table as a lightness curve (HSL),
// blended into the pixel by the coverage; the colour argument is not used.
void LightnessCurvePixelWith(const int32_t* power, uint32_t* pixel, int32_t coverage);
// The marker of that write in an image write slot: the context applies it
// with its own power table. Called bare, it uses the identity curve.
void LightnessCurvePixel(uint32_t* pixel, uint32_t colour, int32_t coverage);

}  // namespace kp
