// The pixel procedures of the drawing context in a form that pixel loops can
// inline: each procedure is a class with a static Plot (taking the context),
// templated on the final write. The named procedures of paint/drawing_context.h are these
// with the write read from its slot; a dab loop that knows both slots picks
// the instance with both fixed (PlotInstance), so that a pixel costs no
// indirect call. The results are the same either way.
//
// Internal to the painting engine (paint/*.cpp).
#pragma once

#include <cstdint>

#include "paint/drawing_context.h"
#include "paint/gradation.h"
#include "paint/toneset.h"
#include "raster/blockvch.h"
#include "raster/pixelops.h"

namespace kp::plot {

// mask value × coverage / 255 at (x, y) of the target; 0 outside the mask.
inline int32_t MaskValue(const TDrawingContext& ctx, int32_t x, int32_t y, int32_t coverage) {
  const TPoint o = ctx.MaskOffset();
  const uint32_t m = ctx.Mask()->GetPixelSafe(AddWrap(x, o.x), AddWrap(y, o.y));
  return static_cast<int32_t>(MulDiv255(m, static_cast<uint32_t>(coverage)));
}
inline int32_t ToneValue(const TDrawingContext& ctx, int32_t x, int32_t y, int32_t coverage) {
  return ctx.Tones().ApplyTone(x, y, static_cast<uint8_t>(coverage));
}
// The gradation's colour in pixel order (the gradation gives red in the low
// byte), alpha in the top byte.
inline uint32_t GradationPixel(const TDrawingContext& ctx, int32_t x, int32_t y) {
  const uint32_t g = ctx.Gradation()->ColorAt(x, y);
  return (g & 0xFF00FF00u) | ((g & 0xFF) << 16) | ((g >> 16) & 0xFF);
}

// ---- final writes ----

struct SlotImageWrite {
  static void Write(const TDrawingContext& ctx, uint32_t* p, uint32_t c, int32_t v) {
    ctx.WriteImage(p, c, v);
  }
};
template <ImageWriteRoutine R>
struct FixedImageWrite {
  static void Write(const TDrawingContext&, uint32_t* p, uint32_t c, int32_t v) { R(p, c, v); }
};

// BlendPixel and BlendPixelOver without their early outs, for the dab loops
// (the same results for coverage 1..255): opacity 255 and an opaque pixel
// need no path of their own, since a2 = 255 and the weight c × 255 / 255 = c
// there, and whole opacity gives the colour by the formula itself. Where the
// coverage varies from pixel to pixel the branches cost more than they save.
inline void BlendPixelFlat(uint32_t* pixel, uint32_t colour, uint32_t o) {
  const uint32_t p = *pixel;
  const uint32_t so = o * 32897u, dO = 8388735u - so;
  const uint64_t sBR = (colour & 0xFFu) | (uint64_t{colour & 0xFF0000u} << 16);
  const uint64_t dBR = (p & 0xFFu) | (uint64_t{p & 0xFF0000u} << 16);
  const uint64_t br = sBR * so + dBR * dO;
  const uint32_t g = (ChannelG(colour) * so + ChannelG(p) * dO) >> 23;
  *pixel = (p & 0xFF000000u) | (static_cast<uint32_t>(br >> 23) & 0xFFu) | (g << 8) |
           ((static_cast<uint32_t>(br >> 55) & 0xFFu) << 16);
}
inline void BlendPixelOverFlat(uint32_t* pixel, uint32_t colour, uint32_t c) {
  const uint32_t a = ChannelA(*pixel);
  const uint32_t a2 = a + MulTab(c, 255 - a);
  *pixel = (*pixel & 0x00FFFFFFu) | (a2 << 24);
  BlendPixelFlat(pixel, colour, OverWeightTable[(a2 << 8) | c]);
}
template <>
struct FixedImageWrite<BlendPixelOver> {
  static void Write(const TDrawingContext&, uint32_t* p, uint32_t c, int32_t v) {
    BlendPixelOverFlat(p, c, static_cast<uint32_t>(v) & 0xFF);
  }
};
template <>
struct FixedImageWrite<BlendPixel> {
  static void Write(const TDrawingContext&, uint32_t* p, uint32_t c, int32_t v) {
    BlendPixelFlat(p, c, static_cast<uint32_t>(v) & 0xFF);
  }
};
struct SlotChannelWrite {
  static void Write(const TDrawingContext& ctx, uint8_t* p, uint32_t c, int32_t v) {
    ctx.WriteChannel(p, c, v);
  }
};
template <ChannelWriteRoutine R>
struct FixedChannelWrite {
  static void Write(const TDrawingContext&, uint8_t* p, uint32_t c, int32_t v) { R(p, c, v); }
};

// ---- image pixel procedures ----

template <class W>
struct ImagePlain {
  static void Plot(const TDrawingContext& ctx, uint32_t* p, int32_t, int32_t, uint32_t c,
                   int32_t v) {
    W::Write(ctx, p, c, v);
  }
};
template <class W>
struct ImageMask {
  static void Plot(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y, uint32_t c,
                   int32_t v) {
    v = MaskValue(ctx, x, y, v);
    if (v != 0) W::Write(ctx, p, c, v);
  }
};
template <class W>
struct ImageTone {
  static void Plot(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y, uint32_t c,
                   int32_t v) {
    v = ToneValue(ctx, x, y, v);
    if (v != 0) W::Write(ctx, p, c, v);
  }
};
template <class W>
struct ImageMaskTone {
  static void Plot(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y, uint32_t c,
                   int32_t v) {
    v = MaskValue(ctx, x, y, v);
    if (v == 0) return;
    v = ToneValue(ctx, x, y, v);
    if (v != 0) W::Write(ctx, p, c, v);
  }
};
template <class W>
struct ImageGradation {
  static void Plot(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y, uint32_t,
                   int32_t v) {
    const uint32_t g = GradationPixel(ctx, x, y);
    W::Write(ctx, p, g, static_cast<int32_t>(MulDiv255(static_cast<uint32_t>(v), ChannelA(g))));
  }
};
template <class W>
struct ImageMaskGradation {
  static void Plot(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y, uint32_t c,
                   int32_t v) {
    v = MaskValue(ctx, x, y, v);
    if (v != 0) ImageGradation<W>::Plot(ctx, p, x, y, c, v);
  }
};
template <class W>
struct ImageToneGradation {
  static void Plot(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y, uint32_t,
                   int32_t v) {
    v = ToneValue(ctx, x, y, v);
    if (v != 0) W::Write(ctx, p, GradationPixel(ctx, x, y), v);
  }
};
template <class W>
struct ImageMaskToneGradation {
  static void Plot(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y, uint32_t c,
                   int32_t v) {
    v = MaskValue(ctx, x, y, v);
    if (v != 0) ImageToneGradation<W>::Plot(ctx, p, x, y, c, v);
  }
};

// ---- channel pixel procedures ----

template <class W>
struct ChannelPlain {
  static void Plot(const TDrawingContext& ctx, uint8_t* p, int32_t, int32_t, uint32_t c,
                   int32_t v) {
    W::Write(ctx, p, c, v);
  }
};
template <class W>
struct ChannelMask {
  static void Plot(const TDrawingContext& ctx, uint8_t* p, int32_t x, int32_t y, uint32_t c,
                   int32_t v) {
    v = MaskValue(ctx, x, y, v);
    if (v != 0) W::Write(ctx, p, c, v);
  }
};
template <class W>
struct ChannelTone {
  static void Plot(const TDrawingContext& ctx, uint8_t* p, int32_t x, int32_t y, uint32_t c,
                   int32_t v) {
    v = ToneValue(ctx, x, y, v);
    if (v != 0) W::Write(ctx, p, c, v);
  }
};
template <class W>
struct ChannelMaskTone {
  static void Plot(const TDrawingContext& ctx, uint8_t* p, int32_t x, int32_t y, uint32_t c,
                   int32_t v) {
    v = MaskValue(ctx, x, y, v);
    if (v == 0) return;
    v = ToneValue(ctx, x, y, v);
    if (v != 0) W::Write(ctx, p, c, v);
  }
};

// A procedure that calls whatever stands in the slot (for slots holding a
// routine the engine does not know).
struct ImageSlot {
  static void Plot(const TDrawingContext& ctx, uint32_t* p, int32_t x, int32_t y, uint32_t c,
                   int32_t v) {
    ctx.CurrentImagePixelProc()(ctx, p, x, y, c, v);
  }
};
struct ChannelSlot {
  static void Plot(const TDrawingContext& ctx, uint8_t* p, int32_t x, int32_t y, uint32_t c,
                   int32_t v) {
    ctx.CurrentChannelPixelProc()(ctx, p, x, y, c, v);
  }
};

// Calls body(Proc{}) with the image procedure class that does what the two
// image slots hold now: a fixed instance for the engine's own procedures and
// its usual writes, else the slot itself.
template <template <class> class P, class Body>
inline void WithImageWrite(const TDrawingContext& ctx, Body& body) {
  const ImageWriteRoutine w = ctx.CurrentImageWrite();
  if (w == BlendPixelOver) body(P<FixedImageWrite<BlendPixelOver>>{});
  else if (w == BlendPixel) body(P<FixedImageWrite<BlendPixel>>{});
  else if (w == BlendPixelLerpAlpha) body(P<FixedImageWrite<BlendPixelLerpAlpha>>{});
  else if (w == AlphaErasePixel) body(P<FixedImageWrite<AlphaErasePixel>>{});
  else body(P<SlotImageWrite>{});
}
template <class Body>
inline void WithImagePlot(const TDrawingContext& ctx, Body&& body) {
  const ImagePixelProc p = ctx.CurrentImagePixelProc();
  if (p == ImagePixelPlain)
    WithImageWrite<ImagePlain>(ctx, body);
  else if (p == ImagePixelMask)
    WithImageWrite<ImageMask>(ctx, body);
  else if (p == ImagePixelTone)
    WithImageWrite<ImageTone>(ctx, body);
  else if (p == ImagePixelMaskTone)
    WithImageWrite<ImageMaskTone>(ctx, body);
  else if (p == ImagePixelGradation)
    WithImageWrite<ImageGradation>(ctx, body);
  else if (p == ImagePixelMaskGradation)
    WithImageWrite<ImageMaskGradation>(ctx, body);
  else if (p == ImagePixelToneGradation)
    WithImageWrite<ImageToneGradation>(ctx, body);
  else if (p == ImagePixelMaskToneGradation)
    WithImageWrite<ImageMaskToneGradation>(ctx, body);
  else body(ImageSlot{});
}
template <class Body>
inline void WithChannelPlot(const TDrawingContext& ctx, Body&& body) {
  const ChannelPixelProc p = ctx.CurrentChannelPixelProc();
  const bool maxWrite = ctx.CurrentChannelWrite() == ChannelMaxWrite;
  if (p == ChannelPixelPlain && maxWrite) body(ChannelPlain<FixedChannelWrite<ChannelMaxWrite>>{});
  else if (p == ChannelPixelMask && maxWrite) body(ChannelMask<FixedChannelWrite<ChannelMaxWrite>>{});
  else body(ChannelSlot{});
}

}  // namespace kp::plot
