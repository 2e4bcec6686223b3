/*
 * Routes every painted pixel through two stages chosen ahead of the pixel loops: a pixel procedure
 * that applies mask, tone and gradation, then a write that combines the colour with the coverage.
 * Refresh pulls the tones, mask and gradation from the document, and the Select methods read that
 * state and the stroke's flags to fill the slots, so a refresh has to precede any choice. The free
 * functions further down are the values the slots can hold, plus bounds-checked entries for
 * callers outside the context. The lightness write is a special case, because its curve is stored
 * in the context and a plain write routine receives no context.
 */
#include "paint/drawing_context.h"

#include "paint/falloff.h"
#include "paint/plot_inline.h"
#include "paint/stroke.h"
#include "paint/tool_window.h"
#include "raster/channeldraw.h"
#include "raster/color.h"
#include "raster/host.h"
#include "raster/rasterops.h"

namespace kp {

// ---- the drawing context ----

TDrawingContext::TDrawingContext()
    : channelPixel_(ChannelPixelPlain),
      imagePixel_(ImagePixelPlain),
      channelWrite_(ChannelMaxWrite),
      imageWrite_(BlendPixel) {
  BuildFalloffTable(kFalloffLinear, falloff_);
  falloffKind_ = kFalloffLinear;
  BuildPowerTable(power_, 1.0);
}

// Serves Tones() while tones_ is still null, which lasts from construction to the first Refresh.
CToneMngr& TDrawingContext::ToolTones() { return ToolWindow().ToneManager(); }

void TDrawingContext::SetDocument(IPaintDocument* document) {
  document_ = document;
  Refresh();
}

// The context keeps bare pointers to what the document hands out, so they hold only until the
// document replaces its mask, tones or gradation; refresh again after such a change. Mask and
// gradation are cleared first, so the early return for a document that is not ready leaves none
// behind, though its tones are already in use.
void TDrawingContext::Refresh() {
  IPaintDocument* doc = document_;
  tones_ = doc ? &doc->DrawingTones() : &ToolWindow().ToneManager();
  mask_ = nullptr;
  maskX_ = maskY_ = 0;
  gradation_ = nullptr;
  if (!doc || !doc->PaintReady()) return;
  TPoint offset;
  mask_ = doc->DrawingMask(offset);
  if (mask_) {
    maskX_ = offset.x;
    maskY_ = offset.y;
  }
  gradation_ = doc->DrawingGradation();
}

// ---- the slots ----

void TDrawingContext::SetChannelPixelProc(ChannelPixelProc proc) {
  // Null selects the default, here and in the three setters below, so a slot is never null and the
  // plot calls need no test.
  channelPixel_ = proc ? proc : ChannelPixelPlain;
}
void TDrawingContext::SetImagePixelProc(ImagePixelProc proc) {
  imagePixel_ = proc ? proc : ImagePixelPlain;
}
void TDrawingContext::SetChannelWrite(ChannelWriteRoutine write) {
  channelWrite_ = write ? write : ChannelMaxWrite;
}
void TDrawingContext::SetImageWrite(ImageWriteRoutine write) {
  imageWrite_ = write ? write : BlendPixel;
}

// Applies even while the slots are locked; the mask, tones, gradation and power table stay as they
// are.
void TDrawingContext::InitPlotProcs() {
  channelPixel_ = ChannelPixelPlain;
  imagePixel_ = ImagePixelPlain;
  channelWrite_ = ChannelMaxWrite;
  imageWrite_ = BlendPixel;
  SelectFalloff(nullptr, kFalloffLinear, true);
}

void TDrawingContext::WriteImage(uint32_t* pixel, uint32_t colour, int32_t coverage) const {
  // The slot's address serves as a marker: calling LightnessCurvePixel through the pointer would
  // use the identity curve instead of power_.
  if (imageWrite_ == LightnessCurvePixel)
    LightnessCurvePixelWith(power_, pixel, coverage);
  else
    imageWrite_(pixel, colour, coverage);
}

// Force is for callers that may have changed the entries through the writable FalloffTable(),
// which leaves falloffKind_ as it was and would otherwise hide the change.
void TDrawingContext::SelectFalloff(TStroke* stroke, uint8_t kind, bool force) {
  if (stroke) stroke->SetFalloffKind(kind);
  if (force || kind != falloffKind_) {
    falloffKind_ = kind;
    BuildFalloffTable(kind, falloff_);
  }
}

// ---- choosing the routines ----

void TDrawingContext::SelectStrokePlotProcs(const TStroke& stroke) {
  Refresh();
  SelectFalloff(nullptr, stroke.FalloffKind(), false);
  // The lock covers only the slots; the document state and the falloff table above are already up
  // to date for this stroke.
  if (locked_) return;
  const bool mask = mask_ != nullptr;
  const bool gradation = stroke.UseGradation() && gradation_ != nullptr;
  // Example: with a mask, both flags set and no document gradation, the slots become
  // ChannelPixelMaskTone and ImagePixelMaskTone. Gradation never affects the channel choice, since
  // a channel pixel has no colour. The channel write is left as it was.
  if (stroke.UseTone()) {
    channelPixel_ = mask ? ChannelPixelMaskTone : ChannelPixelTone;
    if (gradation)
      imagePixel_ = mask ? ImagePixelMaskToneGradation : ImagePixelToneGradation;
    else
      imagePixel_ = mask ? ImagePixelMaskTone : ImagePixelTone;
  } else {
    channelPixel_ = mask ? ChannelPixelMask : ChannelPixelPlain;
    if (gradation)
      imagePixel_ = mask ? ImagePixelMaskGradation : ImagePixelGradation;
    else
      imagePixel_ = mask ? ImagePixelMask : ImagePixelPlain;
  }
  imageWrite_ = stroke.KeepAlpha() ? BlendPixel : BlendPixelOver;
}

void TDrawingContext::SelectPlotProcs(TStroke& stroke, IPaintDocument* document) {
  SelectStrokePlotProcs(stroke);
  if (!document) return;
  // The first selection used the stroke's old keep-alpha flag, so when SetKeepAlpha returns true
  // the image write has to be chosen again.
  if (document->LastLayerIndex() >= 0 &&
      stroke.SetKeepAlpha(document->LayerProtectsAlpha(document->CurrentLayerIndex())))
    SelectStrokePlotProcs(stroke);
  // Must stay last, as either selection above would set the image write again.
  if (document->Playing() && !document->UsesAlphaLayers()) imageWrite_ = BlendPixel;
}

void TDrawingContext::SelectFalloffAndProcs(TStroke& stroke) {
  // The forced build comes first; the unforced one inside SelectPlotProcs then finds the same kind
  // and does no second build. With no document passed, the stroke's own keep-alpha flag decides
  // the image write.
  SelectFalloff(&stroke, stroke.FalloffKind(), true);
  SelectPlotProcs(stroke, nullptr);
}

// ---- the pixel procedures ----

using plot::SlotChannelWrite;
using plot::SlotImageWrite;

// This and the procedures below give each combination of stages a plain function whose address
// fits a slot; the work is in the plot templates, instantiated with the slot write as their last
// stage.
void ChannelPixelPlain(const TDrawingContext& ctx, uint8_t* p, int32_t x, int32_t y, uint32_t v,
                       int32_t c) {
  plot::ChannelPlain<SlotChannelWrite>::Plot(ctx, p, x, y, v, c);
}
void ChannelPixelMask(const TDrawingContext& ctx, uint8_t* p, int32_t x, int32_t y, uint32_t v,
                      int32_t c) {
  plot::ChannelMask<SlotChannelWrite>::Plot(ctx, p, x, y, v, c);
}
void ChannelPixelTone(const TDrawingContext& ctx, uint8_t* p, int32_t x, int32_t y, uint32_t v,
                      int32_t c) {
  plot::ChannelTone<SlotChannelWrite>::Plot(ctx, p, x, y, v, c);
}
void ChannelPixelMaskTone(const TDrawingContext& ctx, uint8_t* p, int32_t x, int32_t y, uint32_t v,
                          int32_t c) {
  plot::ChannelMaskTone<SlotChannelWrite>::Plot(ctx, p, x, y, v, c);
}
void ImagePixelPlain(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y, uint32_t colour,
                     int32_t c) {
  plot::ImagePlain<SlotImageWrite>::Plot(ctx, p, x, y, colour, c);
}
void ImagePixelMask(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y, uint32_t colour,
                    int32_t c) {
  plot::ImageMask<SlotImageWrite>::Plot(ctx, p, x, y, colour, c);
}
void ImagePixelTone(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y, uint32_t colour,
                    int32_t c) {
  plot::ImageTone<SlotImageWrite>::Plot(ctx, p, x, y, colour, c);
}
void ImagePixelMaskTone(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y,
                        uint32_t colour, int32_t c) {
  plot::ImageMaskTone<SlotImageWrite>::Plot(ctx, p, x, y, colour, c);
}
void ImagePixelGradation(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y,
                         uint32_t colour, int32_t c) {
  plot::ImageGradation<SlotImageWrite>::Plot(ctx, p, x, y, colour, c);
}
void ImagePixelMaskGradation(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y,
                             uint32_t colour, int32_t c) {
  plot::ImageMaskGradation<SlotImageWrite>::Plot(ctx, p, x, y, colour, c);
}
void ImagePixelToneGradation(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y,
                             uint32_t colour, int32_t c) {
  plot::ImageToneGradation<SlotImageWrite>::Plot(ctx, p, x, y, colour, c);
}
void ImagePixelMaskToneGradation(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y,
                                 uint32_t colour, int32_t c) {
  plot::ImageMaskToneGradation<SlotImageWrite>::Plot(ctx, p, x, y, colour, c);
}

// The context pointer is cast unchecked, so it must point to a TDrawingContext. The bounds test
// comes before the address is formed, and a point outside is dropped silently.
void ChannelPlotChecked(const void* context, TChannel& channel, int32_t x, int32_t y, uint8_t value,
                        uint8_t coverage) {
  if (!channel.IsValid() || !PointInSize(x, y, channel.Width, channel.Height)) return;
  static_cast<const TDrawingContext*>(context)->PlotChannel(PixelAddress8(channel, x, y), x, y,
                                                            value, coverage);
}

void ImagePlotChecked(const void* context, TMTC& image, int32_t x, int32_t y, uint32_t colour,
                      int32_t coverage) {
  if (!image.IsValid() || !PointInSize(x, y, image.Width, image.Height)) return;
  static_cast<const TDrawingContext*>(context)->PlotImage(PixelAddress32(image, x, y), x, y, colour,
                                                          coverage);
}

void LightnessCurvePixelWith(const int32_t* power, uint32_t* pixel, int32_t coverage) {
  THSLColor hsl = ColorToHSL(pixel);
  hsl.L = PowerCurveLookup(power, hsl.L);
  // Starts as a copy of the pixel, so any bits HSLToColor does not write keep the pixel's own
  // value.
  uint32_t shifted = *pixel;
  HSLToColor(hsl, &shifted);
  BlendPixel(pixel, shifted, coverage);
}

namespace {
// The identity curve: entry i = round(i / 2047 × 65536).
struct TIdentityPower {
  // For example, entry 1024 is 32784 and entry 2047 is 65536, the fixed-point form of 1.0.
  int32_t Table[kFalloffEntries];
  TIdentityPower() { BuildPowerTable(Table, 1.0); }
};
}  // namespace

void LightnessCurvePixel(uint32_t* pixel, uint32_t, int32_t coverage) {
  // Built once, on the first call, and shared read-only by all later ones.
  static const TIdentityPower identity;
  LightnessCurvePixelWith(identity.Table, pixel, coverage);
}

}  // namespace kp
