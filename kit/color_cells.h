// The colour cells: the swatches through which the program shows and edits a
// colour.
//
//   TPickerColorCell  a framed swatch that opens the colour picker dialog when
//                     clicked; its upper half may show an initial colour
//   TTwinColorCell    the tool panel's front and back colour: two
//                     overlapping squares and a swap corner
//
// Models without a window: each draws its picture into a TMemoryGraphic that
// its widget (widgets/color_cell_widgets.h) blits, and takes presses in control
// coordinates. The dialog is reached through ShowDialog, which the widget
// sets (the dialog lives on a higher floor); without it nothing opens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kit/color_manager.h"
#include "kit/memory_graphic.h"

namespace kp {

class TCustomColorCell {
 public:
  virtual ~TCustomColorCell() = default;
  TCustomColorCell(const TCustomColorCell&) = delete;
  TCustomColorCell& operator=(const TCustomColorCell&) = delete;

  std::function<void(TCustomColorCell&)> OnChange;
  std::function<void()> OnInvalidate;
  // Runs the colour picker dialog on the record; true when the user chose a
  // colour (the record then holds it).
  std::function<bool(TPickerColor&)> ShowDialog;

  // When the record differs from the colour: load it, OnChange, rebuild.
  virtual void SetColor(const TPickerColor& colour);
  virtual TPickerColor GetColor() const { return manager_.GetColor(); }
  void DoChange();
  // Rebuilds the picture; false when there is nothing to draw.
  virtual bool UpdateImage() = 0;
  void SetBounds(int32_t width, int32_t height);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  const TMemoryGraphic& Picture() const { return picture_; }

 protected:
  TCustomColorCell() = default;
  void Invalidate() {
    if (OnInvalidate) OnInvalidate();
  }

  TColorManager manager_;  // the front colour of a twin cell
  TMemoryGraphic picture_;
  int32_t width_ = 0, height_ = 0;
  bool enabled_ = true;
};

class TPickerColorCell final : public TCustomColorCell {
 public:
  TPickerColorCell();

  bool CallPickerDialog = true;
  bool DrawInitialColor() const { return drawInitial_; }
  void SetDrawInitialColor(bool draw);
  // When different: load, rebuild; no change event.
  void SetInitialColor(const TPickerColor& colour);
  TPickerColor GetInitialColor() const { return initial_.GetColor(); }
  // 0 on the border (within two pixels of the left and top, one of the right
  // and bottom), 2 the upper half when the initial colour is drawn, else 1.
  int32_t HitPart(int32_t x, int32_t y) const;
  bool UpdateImage() override;
  // Left button: with CallPickerDialog and a press off the border, the
  // dialog runs on the colour and a chosen colour is set (OnChange).
  void MouseDown(int32_t x, int32_t y);

 private:
  TColorManager initial_;
  bool drawInitial_ = false;
};

class TTwinColorCell final : public TCustomColorCell {
 public:
  TTwinColorCell();

  std::function<void(TTwinColorCell&)> OnActiveChange;
  bool SwitchingAllowed = true;

  // 1 the front colour, 2 the back.
  int32_t ActiveIndex() const { return active_; }
  // When switching is allowed and the value differs and is 1 or 2: store,
  // OnActiveChange, rebuild.
  void SetActiveIndex(int32_t index);
  TPickerColor GetColor1() const { return manager_.GetColor(); }
  TPickerColor GetColor2() const { return back_.GetColor(); }
  void SetColor1(const TPickerColor& colour) { TCustomColorCell::SetColor(colour); }
  void SetColor2(const TPickerColor& colour);
  // The active colour.
  void SetColor(const TPickerColor& colour) override;
  TPickerColor GetColor() const override;
  // SetBySpace on the active colour, then OnChange and rebuild, changed or
  // not.
  void SetActiveComponents(uint8_t space, float a, float b, float c);
  // Exchanges the two records as they are; one OnChange.
  void SwapColors();
  // 1 the front square (tested first), 2 the back square, 3 the swap
  // corner, 0 elsewhere.
  int32_t HitPart(int32_t x, int32_t y) const;
  bool UpdateImage() override;
  // Left button: a square becomes active, the corner swaps.
  void MouseDown(int32_t x, int32_t y);
  // After the press of a double click: on the active colour, the dialog runs
  // on it and a chosen colour is stored there.
  void DoubleClick(int32_t x, int32_t y);

 private:
  TColorManager& Active() { return active_ == 2 ? back_ : manager_; }

  TColorManager back_;
  int32_t active_ = 1;
};

}  // namespace kp
