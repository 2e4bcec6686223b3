// The pen-pressure correction editor: the curve of pressure x (0..1) raised
// to the gamma, drawn supersampled four times and scaled down, with a dotted
// centre cross; dragging changes the gamma, a double click resets it.
//
// The Qt control (widgets/option_editors.h) shows Face() and draws ValueText()
// over it in the control's font.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "raster/dib.h"
#include "kit/memory_graphic.h"

namespace kp {

class TPressureGammaModel {
 public:
  TPressureGammaModel();

  std::function<void()> OnChange;

  float Gamma() const { return gamma_; }
  // Below 0 (or not a number) becomes 0; a new value is stored, fires
  // OnChange and redraws.
  void SetGamma(float value);
  // The value as it is shown: two decimals.
  std::string ValueText() const;

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool Dragging() const { return dragging_; }

  // The control's size: the face and the supersampled image of
  // 4 × (width − 4) by 4 × (height − 4) follow it.
  void SetSize(int32_t width, int32_t height);
  void Redraw();
  const TMemoryGraphic& Face() const { return face_; }
  const TMTC& Supersampled() const { return sampled_; }

  // The mouse, after the control's own rules passed. A move changes the
  // value by the sum of its x and y steps (right and down raise it): by
  // 0.01 a pixel below 1.00, 0.05 from 1.00 upwards, always stopping at
  // 1.00 on the way through; with Shift on the grid of 0.05; within
  // 0.05..6.00.
  void MouseDown(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y, bool shift);
  void MouseUp();
  void DoubleClick();

 private:
  TMemoryGraphic face_;
  TMTC sampled_, scaled_;
  float gamma_ = 1.0f;
  int32_t lastX_ = 0, lastY_ = 0;
  bool dragging_ = false;
  bool readOnly_ = false;
};

}  // namespace kp
