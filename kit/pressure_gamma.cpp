/*
 * Keeps a gamma value and paints its power curve into a small framed image. Changes of the value
 * go through SetGamma, which the mouse handlers also use and which ends in Redraw; SetSize resizes
 * the three images together before it redraws. The curve is drawn into the large image, scaled
 * down into the second and copied inside the face's two-pixel frame.
 */
#include "kit/pressure_gamma.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "raster/pixelops.h"
#include "raster/scaleimage.h"
#include "kit/ui_colors.h"

namespace kp {

TPressureGammaModel::TPressureGammaModel() {
  face_.BackgroundColour = UIColors().BtnFace;
  SetSize(1, 1);
}

void TPressureGammaModel::SetGamma(float value) {
  // The negated test also turns a NaN into 0; once stored, a NaN would never equal itself in the
  // check below.
  if (!(value >= 0)) value = 0;
  if (value == gamma_) return;
  gamma_ = value;
  // Listeners run before the repaint: they read the new gamma while Face still shows the old
  // curve.
  if (OnChange) OnChange();
  Redraw();
}

std::string TPressureGammaModel::ValueText() const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0.2f", static_cast<double>(gamma_));
  return buffer;
}

void TPressureGammaModel::SetSize(int32_t width, int32_t height) {
  const int32_t w = std::max(width, 1), h = std::max(height, 1);
  if (face_.IsValid() && face_.Width() == w && face_.Height() == h) return;
  face_.SetSize(w, h);
  const int32_t iw = std::max(w - 4, 1), ih = std::max(h - 4, 1);
  sampled_.Resize(4 * iw, 4 * ih);
  scaled_.Resize(iw, ih);
  Redraw();
}

void TPressureGammaModel::Redraw() {
  if (!face_.IsValid()) return;
  const TUIColors& c = UIColors();
  const int32_t W = face_.Width(), H = face_.Height();
  face_.FrameRect({0, 0, W, H}, 1, c.GrayText, kColourCopy, kAlphaCopy);
  face_.FrameRect({1, 1, W - 1, H - 1}, 1, c.Window, kColourCopy, kAlphaCopy);
  if (W <= 4 || H <= 4 || sampled_.Width <= 0 || scaled_.Width <= 0) return;

  // The curve, supersampled: each column filled from the curve down.
  const int32_t w = sampled_.Width, h = sampled_.Height;
  sampled_.Fill(c.BtnFace);
  const double g = gamma_;
  const uint32_t highlight = c.Highlight;
  for (int32_t i = 0; i < w; ++i) {
    // Rows grow downwards, so the curve's height is taken from h, and 0.5 makes the later
    // truncation round. With h 384 and gamma 2 the middle column gives 384 − 96 + 0.5 and fills
    // from row 288.
    const double v = h - std::pow(static_cast<double>(i) / w, g) * h + 0.5;
    const int32_t top = static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(h)));
    for (int32_t y = top; y < h; ++y) BlendPixel(PixelAddress32(sampled_, i, y), highlight, 128);
  }
  CScaleImageTMTC scaler(&sampled_, &scaled_);
  scaler.ScaleRect({0, 0, w, h}, {0, 0, scaled_.Width, scaled_.Height});
  face_.CopyPixels({2, 2, scaled_.Width, scaled_.Height}, PixelAddress32(scaled_, 0, 0), {0, 0},
                   {scaled_.Width, scaled_.Height});

  // The dotted centre cross.
  const uint32_t dot = WithAlpha(c.WindowText, 51);
  const int32_t ax = 2, ay = 2, aw = W - 4, ah = H - 4;
  const int32_t row = ay + (ah - 1) / 2, column = ax + (aw - 1) / 2;
  for (int32_t k = 0; k <= (aw - 1) / 4; ++k)
    for (int32_t x : {ax + 2 * k, ax + aw - 1 - 2 * k})
      face_.FillRect({x, row, x + 1, row + 2}, dot, kColourBlend, kAlphaKeep);
  for (int32_t k = 0; k <= (ah - 1) / 4; ++k)
    for (int32_t y : {ay + 2 * k, ay + ah - 1 - 2 * k})
      face_.FillRect({column, y, column + 2, y + 1}, dot, kColourBlend, kAlphaKeep);
}

void TPressureGammaModel::MouseDown(int32_t x, int32_t y) {
  if (readOnly_) return;
  lastX_ = x;
  lastY_ = y;
  dragging_ = true;
}

void TPressureGammaModel::MouseMove(int32_t x, int32_t y, bool shift) {
  if (readOnly_ || !dragging_) return;
  int64_t d = (int64_t{x} - lastX_) + (int64_t{y} - lastY_);
  lastX_ = x;
  lastY_ = y;
  const int64_t c = static_cast<int64_t>(static_cast<double>(gamma_) * 100.0 + 0.5);
  if (c > 100 || (c == 100 && d > 0)) d *= 5;
  // A step that would cross 100 lands on it: from 98, five pixels would give 103, so the value
  // becomes 1.00.
  if ((c < 100 && c + d > 100) || (c > 100 && c + d < 100)) {
    SetGamma(1.0f);
    return;
  }
  // Shift counts in whole fives: 52 moved by one pixel gives (10 + 1) × 5 = 55.
  const int64_t v = shift ? (c / 5 + d) * 5 : c + d;
  SetGamma(static_cast<float>(std::min<int64_t>(600, std::max<int64_t>(5, v))) / 100.0f);
}

void TPressureGammaModel::MouseUp() {
  if (!readOnly_) dragging_ = false;
}

void TPressureGammaModel::DoubleClick() {
  if (!readOnly_) SetGamma(1.0f);
}

}  // namespace kp
