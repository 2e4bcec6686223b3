#include "paint/drawing_context.h"

#include "paint/falloff.h"
#include "paint/plot_inline.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "paint/tool_window.h"
#include "raster/channeldraw.h"
#include "raster/color.h"
#include "raster/host.h"
#include "raster/rasterops.h"

namespace kp {

namespace plot {
TState gState{nullptr, nullptr, nullptr, 0, 0, nullptr, ChannelPixelPlain, ImagePixelPlain,
              ChannelMaxWrite, BlendPixel, false};
}  // namespace plot

using plot::gState;

// ---- the drawing window ----

void SetDrawWindow(IPaintDocument* document) {
  gState.Document = document;
  RefreshDrawingGlobals();
}

IPaintDocument* DrawWindowDocument() { return gState.Document; }

void RefreshDrawingGlobals() {
  IPaintDocument* doc = gState.Document;
  gState.Tones = doc ? &doc->DrawingTones() : &ToolWindow().ToneManager();
  gState.Mask = nullptr;
  gState.MaskX = gState.MaskY = 0;
  gState.Gradation = nullptr;
  if (!doc || !doc->PaintReady()) return;
  TPoint offset;
  gState.Mask = doc->DrawingMask(offset);
  if (gState.Mask) {
    gState.MaskX = offset.x;
    gState.MaskY = offset.y;
  }
  gState.Gradation = doc->DrawingGradation();
}

CToneMngr& DrawingTones() {
  if (!gState.Tones) gState.Tones = &ToolWindow().ToneManager();
  return *gState.Tones;
}
const CBlockVCH* DrawingMask() { return gState.Mask; }
TPoint DrawingMaskOffset() { return {gState.MaskX, gState.MaskY}; }
const CGradation* DrawingGradation() { return gState.Gradation; }

// ---- the slots ----

ChannelPixelProc CurrentChannelPixelProc() { return gState.ChannelPixel; }
ImagePixelProc CurrentImagePixelProc() { return gState.ImagePixel; }
ChannelWriteRoutine CurrentChannelWrite() { return gState.ChannelWrite; }
ImageWriteRoutine CurrentImageWrite() { return gState.ImageWrite; }
void SetChannelPixelProc(ChannelPixelProc proc) { gState.ChannelPixel = proc ? proc : ChannelPixelPlain; }
void SetImagePixelProc(ImagePixelProc proc) { gState.ImagePixel = proc ? proc : ImagePixelPlain; }
void SetChannelWrite(ChannelWriteRoutine write) { gState.ChannelWrite = write ? write : ChannelMaxWrite; }
void SetImageWrite(ImageWriteRoutine write) { gState.ImageWrite = write ? write : BlendPixel; }

void InitPlotProcs() {
  gState.ChannelPixel = ChannelPixelPlain;
  gState.ImagePixel = ImagePixelPlain;
  gState.ChannelWrite = ChannelMaxWrite;
  gState.ImageWrite = BlendPixel;
  SelectFalloff(nullptr, kFalloffLinear, true);
}

bool PlotProcsLocked() { return gState.Locked; }
void SetPlotProcsLocked(bool locked) { gState.Locked = locked; }

// ---- choosing the routines ----

void SelectStrokePlotProcs(TStroke& stroke) {
  RefreshDrawingGlobals();
  SelectFalloff(&stroke, stroke.FalloffKind(), false);
  if (gState.Locked) return;
  const bool mask = gState.Mask != nullptr;
  const bool gradation = stroke.UseGradation() && gState.Gradation != nullptr;
  if (stroke.UseTone()) {
    gState.ChannelPixel = mask ? ChannelPixelMaskTone : ChannelPixelTone;
    if (gradation)
      gState.ImagePixel = mask ? ImagePixelMaskToneGradation : ImagePixelToneGradation;
    else
      gState.ImagePixel = mask ? ImagePixelMaskTone : ImagePixelTone;
  } else {
    gState.ChannelPixel = mask ? ChannelPixelMask : ChannelPixelPlain;
    if (gradation)
      gState.ImagePixel = mask ? ImagePixelMaskGradation : ImagePixelGradation;
    else
      gState.ImagePixel = mask ? ImagePixelMask : ImagePixelPlain;
  }
  SetChannelDabPlotProc(ChannelPlotChecked);
  SetDabPlotProc(ImagePlotChecked);
  gState.ImageWrite = stroke.KeepAlpha() ? BlendPixel : BlendPixelOver;
}

void SelectPlotProcs(TStroke& stroke, IPaintDocument* document) {
  SelectStrokePlotProcs(stroke);
  if (!document) return;
  if (document->LastLayerIndex() >= 0)
    stroke.SetKeepAlpha(document->LayerProtectsAlpha(document->CurrentLayerIndex()), true);
  if (document->Playing() && !document->UsesAlphaLayers()) gState.ImageWrite = BlendPixel;
}

void SelectFalloffAndProcs(TStroke& stroke) {
  SelectFalloff(&stroke, stroke.FalloffKind(), true);
  SelectPlotProcs(stroke, nullptr);
}

// ---- the pixel procedures ----

using plot::SlotChannelWrite;
using plot::SlotImageWrite;

void ChannelPixelPlain(uint8_t* p, int32_t x, int32_t y, uint32_t v, int32_t c) {
  plot::ChannelPlain<SlotChannelWrite>::Plot(p, x, y, v, c);
}
void ChannelPixelMask(uint8_t* p, int32_t x, int32_t y, uint32_t v, int32_t c) {
  plot::ChannelMask<SlotChannelWrite>::Plot(p, x, y, v, c);
}
void ChannelPixelTone(uint8_t* p, int32_t x, int32_t y, uint32_t v, int32_t c) {
  plot::ChannelTone<SlotChannelWrite>::Plot(p, x, y, v, c);
}
void ChannelPixelMaskTone(uint8_t* p, int32_t x, int32_t y, uint32_t v, int32_t c) {
  plot::ChannelMaskTone<SlotChannelWrite>::Plot(p, x, y, v, c);
}
void ImagePixelPlain(uint32_t* p, int32_t x, int32_t y, uint32_t colour, int32_t c) {
  plot::ImagePlain<SlotImageWrite>::Plot(p, x, y, colour, c);
}
void ImagePixelMask(uint32_t* p, int32_t x, int32_t y, uint32_t colour, int32_t c) {
  plot::ImageMask<SlotImageWrite>::Plot(p, x, y, colour, c);
}
void ImagePixelTone(uint32_t* p, int32_t x, int32_t y, uint32_t colour, int32_t c) {
  plot::ImageTone<SlotImageWrite>::Plot(p, x, y, colour, c);
}
void ImagePixelMaskTone(uint32_t* p, int32_t x, int32_t y, uint32_t colour, int32_t c) {
  plot::ImageMaskTone<SlotImageWrite>::Plot(p, x, y, colour, c);
}
void ImagePixelGradation(uint32_t* p, int32_t x, int32_t y, uint32_t colour, int32_t c) {
  plot::ImageGradation<SlotImageWrite>::Plot(p, x, y, colour, c);
}
void ImagePixelMaskGradation(uint32_t* p, int32_t x, int32_t y, uint32_t colour, int32_t c) {
  plot::ImageMaskGradation<SlotImageWrite>::Plot(p, x, y, colour, c);
}
void ImagePixelToneGradation(uint32_t* p, int32_t x, int32_t y, uint32_t colour, int32_t c) {
  plot::ImageToneGradation<SlotImageWrite>::Plot(p, x, y, colour, c);
}
void ImagePixelMaskToneGradation(uint32_t* p, int32_t x, int32_t y, uint32_t colour, int32_t c) {
  plot::ImageMaskToneGradation<SlotImageWrite>::Plot(p, x, y, colour, c);
}

void ChannelPlotChecked(TChannel& channel, int32_t x, int32_t y, uint8_t value, uint8_t coverage) {
  if (!channel.IsValid() || !PointInSize(x, y, channel.Width, channel.Height)) return;
  gState.ChannelPixel(PixelAddress8(channel, x, y), x, y, value, coverage);
}

void ImagePlotChecked(TMTC& image, int32_t x, int32_t y, uint32_t colour, int32_t coverage) {
  if (!image.IsValid() || !PointInSize(x, y, image.Width, image.Height)) return;
  gState.ImagePixel(PixelAddress32(image, x, y), x, y, colour, coverage);
}

void LightnessCurvePixel(uint32_t* pixel, uint32_t, int32_t coverage) {
  THSLColor hsl = ColorToHSL(pixel);
  hsl.L = PowerCurveLookup(PowerTable(), hsl.L);
  uint32_t shifted = *pixel;
  HSLToColor(hsl, &shifted);
  BlendPixel(pixel, shifted, coverage);
}

// ---- the managed stroke procedure ----

void StrokeProcManaged(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke) {
  CStrokeMngr* manager = document.StrokeManager();
  if (!manager) return;
  manager->SetTarget(target, &document);
  manager->SetStroke(&stroke);
  manager->Step();
}

}  // namespace kp
