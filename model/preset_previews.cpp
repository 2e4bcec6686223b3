/*
 * Draws the small framed preset pictures in two stages. A setter stores its data and calls
 * Refresh, which renders the kind's content through the virtual DrawContent and then composes it
 * into the frame surface. Gradations and tones go through an intermediate image sized to the
 * content surface. Nothing is drawn before SetBounds has given the surfaces a size, so setters may
 * be called earlier. DrawFrame ends by asking for a repaint.
 */
#include "model/preset_previews.h"

#include <algorithm>
#include <memory>

#include "paint/pattern.h"
#include "paint/toneset.h"
#include "raster/scaleimage.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

// Treats a row as 32-bit pixels; y must lie within the image's height.
uint32_t* PreviewImageRow(TMTC& image, int32_t y) {
  return static_cast<uint32_t*>(image.PixelAddress(0, y));
}

void FillPreviewImage(TMTC& image, uint32_t value) {
  for (int32_t y = 0; y < image.Height; ++y) std::fill_n(PreviewImageRow(image, y), image.Width, value);
}

// The image takes the content surface's size; false when it cannot.
bool SizePreviewImage(TMTC& image, const TMemoryGraphic& content) {
  // The image is resized only when its size differs, so repeated draws at one size reuse it. The
  // final test catches a resize that did not succeed.
  if (!content.IsValid()) return false;
  if (image.Width != content.Width() || image.Height != content.Height())
    image.Resize(content.Width(), content.Height());
  return image.IsValid() && image.Width == content.Width() && image.Height == content.Height();
}

// x wrapped into 0..size − 1, negative values too.
int32_t WrapPreview(int64_t x, int32_t size) {
  // The remainder takes the sign of x in C++: for x = -3 and size 8 it is -3, and adding 8 gives
  // 5. size must be above zero.
  const int64_t m = x % size;
  return static_cast<int32_t>(m < 0 ? m + size : m);
}

}  // namespace

// ---- the base ----

TPresetPreview::TPresetPreview() {
  frame_.BackgroundColour = UIColors().BtnFace;
  content_.BackgroundColour = UIColors().Window;
}

TPresetPreview::~TPresetPreview() = default;

void TPresetPreview::SetBounds(int32_t width, int32_t height) {
  if (frame_.IsValid() && frame_.Width() == width && frame_.Height() == height) return;
  frame_.SetSize(width, height);
  // The frame is 2 pixels thick on each side: bounds of 203 by 96 leave 199 by 92 for the content.
  content_.SetSize(width - 4, height - 4);
  contentRect_ = {2, 2, 2 + content_.Width(), 2 + content_.Height()};
  Refresh();
}

void TPresetPreview::Refresh() {
  // Content comes first because DrawFrame copies its pixels.
  if (content_.IsValid()) DrawContent();
  if (frame_.IsValid()) DrawFrame();
}

void TPresetPreview::DrawContent() { content_.Clear(); }

void TPresetPreview::DrawFrame() {
  const TUIColors& c = UIColors();
  const TRectLTRB all{0, 0, frame_.Width(), frame_.Height()};
  frame_.Clear();
  // Two nested one-pixel outlines, shadow outside and window colour inside, fill the 2 pixel
  // margin.
  frame_.FrameRect(all, 1, c.BtnShadow, kColourCopy, kAlphaCopy);
  frame_.FrameRect({1, 1, all.r - 1, all.b - 1}, 1, c.Window, kColourCopy, kAlphaCopy);
  const TRectXYWH at{2, 2, content_.Width(), content_.Height()};
  if (checker_) {
    frame_.FillChecker({2, 2, all.r - 2, all.b - 2}, {4, 4}, kCheckerLight, kCheckerDark, kColourCopy,
                       kAlphaCopy);
    // Blended over the checkerboard, so it shows wherever the content is transparent; without a
    // checker the content simply replaces what is there.
    frame_.DrawPixels(at, content_.Bits(), {0, 0}, content_.Size(), kColourBlend, kAlphaKeep);
  } else {
    frame_.CopyPixels(at, content_.Bits(), {0, 0}, content_.Size());
  }
  ++frameDraws_;
  if (OnInvalidate) OnInvalidate();
}

// ---- nib ----

TPenNibPreview::TPenNibPreview() { InitNibInfo(info_); }

void TPenNibPreview::SetNibParams(const TNibInfo& info) {
  info_ = info;
  Refresh();
}

void TPenNibPreview::DrawContent() {
  // Removes the top byte, the alpha, and leaves only the colour.
  const uint32_t text = UIColors().WindowText & 0x00FFFFFFu;
  DrawNibPreview(Content(), info_, text, 1.0f, true, text);
}

// ---- swatch ----

void TSwatchPreview::SetColor(uint32_t colour) {
  // Forces full alpha: 0x00336699 becomes 0xFF336699.
  colour_ = colour | 0xFF000000u;
  Refresh();
}

void TSwatchPreview::DrawContent() {
  TMemoryGraphic& content = Content();
  content.FillRect({0, 0, content.Width(), content.Height()}, colour_, kColourCopy, kAlphaCopy);
}

// ---- gradation ----

TGradientPreview::TGradientPreview() {
  SetChecker(true);
  InitGradAttr(attr_);
}

void TGradientPreview::SetGradation(const CGradObj* gradation, const TGradAttr& attributes) {
  // Redraws even for the same pointer, since the attributes or the gradation behind it may have
  // changed.
  gradation_ = gradation;
  attr_ = attributes;
  Refresh();
}

void TGradientPreview::DrawContent() {
  TMemoryGraphic& content = Content();
  content.Clear();
  if (!SizePreviewImage(image_, content)) return;
  // With no gradation, or one that cannot be drawn, the image becomes fully transparent and only
  // the checkerboard is seen.
  if (!gradation_ || !DrawGradationPreview(image_, *gradation_, attr_)) FillPreviewImage(image_, 0);
  content.CopyPixels({0, 0, image_.Width, image_.Height}, PreviewImageRow(image_, 0), {0, 0},
                     {image_.Width, image_.Height});
}

// ---- tone ----

TTonePreview::TTonePreview() = default;

void TTonePreview::SetPattern(const CPat8* pattern) {
  pattern_ = pattern;
  Refresh();
}

bool TTonePreview::RenderTone() {
  if (!pattern_) {
    // White leaves the window colour unchanged when DrawContent multiplies it in, so no pattern
    // looks like an empty window.
    FillPreviewImage(image_, 0xFFFFFFFFu);
    return true;
  }
  const CPat8& p = *pattern_;
  const bool inverted = p.Inverted != 0;
  auto put = [&](int32_t x, int32_t y, uint8_t v) {
    // A pattern value is coverage: 255 gives black and 0 gives white, unless the pattern is
    // inverted.
    const uint8_t g = inverted ? v : static_cast<uint8_t>(255 - v);
    PreviewImageRow(image_, y)[x] = MakeBGRA(g, g, g, 255);
  };
  if (p.IsTone()) {
    const SToneAttr& a = static_cast<const CPat8Tone&>(p).Attr();
    // Scale is a percentage, so a pitch of 6 at scale 150 becomes 9.
    const float pitch = TonePitch(a) * static_cast<float>(p.Scale) / 100.0f;
    if (!maker_.Make(static_cast<uint8_t>(a.Kind), a.Softness, pitch, a.Angle, a.Density)) return false;
    for (int32_t y = 0; y < image_.Height; ++y)
      for (int32_t x = 0; x < image_.Width; ++x)
        put(x, y, maker_.ToneValueAt(static_cast<int32_t>(int64_t{x} - p.OriginX),
                                     static_cast<int32_t>(int64_t{y} - p.OriginY)));
    return true;
  }
  // A bitmap pattern at its scale, tiled from its origin.
  const TChannel* source = p.Channel();
  if (!CDibCore::IsReady(source) || p.Scale <= 0) return false;
  // Worked out in 64 bits so the product cannot overflow. At scale 10 a 5 pixel side would give 0,
  // so it is raised to 1, which also keeps WrapPreview's divisor above zero.
  const int64_t w = std::max<int64_t>(1, int64_t{p.Scale} * source->Width / 100);
  const int64_t h = std::max<int64_t>(1, int64_t{p.Scale} * source->Height / 100);
  // Checked before the channel is allocated and before the sizes are narrowed to 32 bits.
  if (w > kMaxPatternSide || h > kMaxPatternSide) return false;
  auto scaled = std::make_unique<TChannel>(static_cast<int32_t>(w), static_cast<int32_t>(h));
  if (!scaled->IsValid()) return false;
  CScaleImageCH scaler(source, scaled.get());
  if (!scaler.ScaleRect({0, 0, source->Width, source->Height}, {0, 0, scaled->Width, scaled->Height}))
    return false;
  for (int32_t y = 0; y < image_.Height; ++y) {
    // The pattern's first row falls on y = OriginY and repeats both ways: with origin 3 and height
    // 8, y = 0 shows row 5.
    const int32_t sy = WrapPreview(int64_t{y} - p.OriginY, scaled->Height);
    for (int32_t x = 0; x < image_.Width; ++x)
      put(x, y, scaled->GetPixel(WrapPreview(int64_t{x} - p.OriginX, scaled->Width), sy));
  }
  return true;
}

void TTonePreview::DrawContent() {
  TMemoryGraphic& content = Content();
  content.Clear();
  // The content has been cleared by now, so a failure here shows the plain background and not the
  // previous tone.
  if (!SizePreviewImage(image_, content) || !RenderTone()) return;
  content.DrawPixels({0, 0, image_.Width, image_.Height}, PreviewImageRow(image_, 0), {0, 0},
                     {image_.Width, image_.Height}, kColourMultiply, kAlphaKeep);
}

}  // namespace kp
