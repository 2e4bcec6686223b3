// The pixel procedures of the drawing context in a form that pixel loops can
// inline: each procedure is a class with a static Plot, templated on the
// final write. The named procedures of paint/drawing_context.h are these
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

// The drawing context's state (paint/drawing_context.cpp).
struct TState {
  IPaintDocument* Document = nullptr;
  CToneMngr* Tones = nullptr;
  const CBlockVCH* Mask = nullptr;
  int32_t MaskX = 0, MaskY = 0;
  const CGradation* Gradation = nullptr;
  ChannelPixelProc ChannelPixel = nullptr;
  ImagePixelProc ImagePixel = nullptr;
  ChannelWriteRoutine ChannelWrite = nullptr;
  ImageWriteRoutine ImageWrite = nullptr;
  bool Locked = false;
};
extern TState gState;

// mask value × coverage / 255 at (x, y) of the target; 0 outside the mask.
inline int32_t MaskValue(int32_t x, int32_t y, int32_t coverage) {
  const uint32_t m = gState.Mask->GetPixelSafe(AddWrap(x, gState.MaskX), AddWrap(y, gState.MaskY));
  return static_cast<int32_t>(MulDiv255(m, static_cast<uint32_t>(coverage)));
}
inline int32_t ToneValue(int32_t x, int32_t y, int32_t coverage) {
  return gState.Tones->ApplyTone(x, y, static_cast<uint8_t>(coverage));
}
// The gradation's colour in pixel order (the gradation gives red in the low
// byte), alpha in the top byte.
inline uint32_t GradationPixel(int32_t x, int32_t y) {
  const uint32_t g = gState.Gradation->ColorAt(x, y);
  return (g & 0xFF00FF00u) | ((g & 0xFF) << 16) | ((g >> 16) & 0xFF);
}

// ---- final writes ----

struct SlotImageWrite {
  static void Write(uint32_t* p, uint32_t c, int32_t v) { gState.ImageWrite(p, c, v); }
};
template <ImageWriteRoutine R>
struct FixedImageWrite {
  static void Write(uint32_t* p, uint32_t c, int32_t v) { R(p, c, v); }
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
  static void Write(uint32_t* p, uint32_t c, int32_t v) { BlendPixelOverFlat(p, c, static_cast<uint32_t>(v) & 0xFF); }
};
template <>
struct FixedImageWrite<BlendPixel> {
  static void Write(uint32_t* p, uint32_t c, int32_t v) { BlendPixelFlat(p, c, static_cast<uint32_t>(v) & 0xFF); }
};
struct SlotChannelWrite {
  static void Write(uint8_t* p, uint32_t c, int32_t v) { gState.ChannelWrite(p, c, v); }
};
template <ChannelWriteRoutine R>
struct FixedChannelWrite {
  static void Write(uint8_t* p, uint32_t c, int32_t v) { R(p, c, v); }
};

// ---- image pixel procedures ----

template <class W>
struct ImagePlain {
  static void Plot(uint32_t* p, int32_t, int32_t, uint32_t c, int32_t v) { W::Write(p, c, v); }
};
template <class W>
struct ImageMask {
  static void Plot(uint32_t* p, int32_t x, int32_t y, uint32_t c, int32_t v) {
    v = MaskValue(x, y, v);
    if (v != 0) W::Write(p, c, v);
  }
};
template <class W>
struct ImageTone {
  static void Plot(uint32_t* p, int32_t x, int32_t y, uint32_t c, int32_t v) {
    v = ToneValue(x, y, v);
    if (v != 0) W::Write(p, c, v);
  }
};
template <class W>
struct ImageMaskTone {
  static void Plot(uint32_t* p, int32_t x, int32_t y, uint32_t c, int32_t v) {
    v = MaskValue(x, y, v);
    if (v == 0) return;
    v = ToneValue(x, y, v);
    if (v != 0) W::Write(p, c, v);
  }
};
template <class W>
struct ImageGradation {
  static void Plot(uint32_t* p, int32_t x, int32_t y, uint32_t, int32_t v) {
    const uint32_t g = GradationPixel(x, y);
    W::Write(p, g, static_cast<int32_t>(MulDiv255(static_cast<uint32_t>(v), ChannelA(g))));
  }
};
template <class W>
struct ImageMaskGradation {
  static void Plot(uint32_t* p, int32_t x, int32_t y, uint32_t c, int32_t v) {
    v = MaskValue(x, y, v);
    if (v != 0) ImageGradation<W>::Plot(p, x, y, c, v);
  }
};
template <class W>
struct ImageToneGradation {
  static void Plot(uint32_t* p, int32_t x, int32_t y, uint32_t, int32_t v) {
    v = ToneValue(x, y, v);
    if (v != 0) W::Write(p, GradationPixel(x, y), v);
  }
};
template <class W>
struct ImageMaskToneGradation {
  static void Plot(uint32_t* p, int32_t x, int32_t y, uint32_t c, int32_t v) {
    v = MaskValue(x, y, v);
    if (v != 0) ImageToneGradation<W>::Plot(p, x, y, c, v);
  }
};

// ---- channel pixel procedures ----

template <class W>
struct ChannelPlain {
  static void Plot(uint8_t* p, int32_t, int32_t, uint32_t c, int32_t v) { W::Write(p, c, v); }
};
template <class W>
struct ChannelMask {
  static void Plot(uint8_t* p, int32_t x, int32_t y, uint32_t c, int32_t v) {
    v = MaskValue(x, y, v);
    if (v != 0) W::Write(p, c, v);
  }
};
template <class W>
struct ChannelTone {
  static void Plot(uint8_t* p, int32_t x, int32_t y, uint32_t c, int32_t v) {
    v = ToneValue(x, y, v);
    if (v != 0) W::Write(p, c, v);
  }
};
template <class W>
struct ChannelMaskTone {
  static void Plot(uint8_t* p, int32_t x, int32_t y, uint32_t c, int32_t v) {
    v = MaskValue(x, y, v);
    if (v == 0) return;
    v = ToneValue(x, y, v);
    if (v != 0) W::Write(p, c, v);
  }
};

// A procedure that calls whatever stands in the slot (for slots holding a
// routine the engine does not know).
struct ImageSlot {
  static void Plot(uint32_t* p, int32_t x, int32_t y, uint32_t c, int32_t v) {
    gState.ImagePixel(p, x, y, c, v);
  }
};
struct ChannelSlot {
  static void Plot(uint8_t* p, int32_t x, int32_t y, uint32_t c, int32_t v) {
    gState.ChannelPixel(p, x, y, c, v);
  }
};

// Calls body(Proc{}) with the image procedure class that does what the two
// image slots hold now: a fixed instance for the engine's own procedures and
// its usual writes, else the slot itself.
template <template <class> class P, class Body>
inline void WithImageWrite(Body& body) {
  const ImageWriteRoutine w = gState.ImageWrite;
  if (w == BlendPixelOver) body(P<FixedImageWrite<BlendPixelOver>>{});
  else if (w == BlendPixel) body(P<FixedImageWrite<BlendPixel>>{});
  else if (w == BlendPixelLerpAlpha) body(P<FixedImageWrite<BlendPixelLerpAlpha>>{});
  else if (w == AlphaErasePixel) body(P<FixedImageWrite<AlphaErasePixel>>{});
  else body(P<SlotImageWrite>{});
}
template <class Body>
inline void WithImagePlot(Body&& body) {
  const ImagePixelProc p = gState.ImagePixel;
  if (p == ImagePixelPlain) WithImageWrite<ImagePlain>(body);
  else if (p == ImagePixelMask) WithImageWrite<ImageMask>(body);
  else if (p == ImagePixelTone) WithImageWrite<ImageTone>(body);
  else if (p == ImagePixelMaskTone) WithImageWrite<ImageMaskTone>(body);
  else if (p == ImagePixelGradation) WithImageWrite<ImageGradation>(body);
  else if (p == ImagePixelMaskGradation) WithImageWrite<ImageMaskGradation>(body);
  else if (p == ImagePixelToneGradation) WithImageWrite<ImageToneGradation>(body);
  else if (p == ImagePixelMaskToneGradation) WithImageWrite<ImageMaskToneGradation>(body);
  else body(ImageSlot{});
}
template <class Body>
inline void WithChannelPlot(Body&& body) {
  const ChannelPixelProc p = gState.ChannelPixel;
  const bool maxWrite = gState.ChannelWrite == ChannelMaxWrite;
  if (p == ChannelPixelPlain && maxWrite) body(ChannelPlain<FixedChannelWrite<ChannelMaxWrite>>{});
  else if (p == ChannelPixelMask && maxWrite) body(ChannelMask<FixedChannelWrite<ChannelMaxWrite>>{});
  else body(ChannelSlot{});
}

}  // namespace kp::plot
