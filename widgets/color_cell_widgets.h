// The colour cell controls over the cell models of kit/color_cells.h: the
// picker cell (a swatch that opens the colour picker dialog) and the twin
// cell of the tool panel. Both open the dialog through ShowColorPickerDialog
// (widgets/color_picker_form.h), which runs through the modal runner.
#pragma once

#include "kit/color_cells.h"
#include "widgets/kit_control.h"

namespace kp {

class TPickerColorCellWidget : public KitControl {
  Q_OBJECT

 public:
  explicit TPickerColorCellWidget(QWidget* parent = nullptr);
  TPickerColorCell& Model() { return model_; }
  // Fired on every left press, before the cell's own handling (the colour
  // dialog uses it for the initial-colour half).
  std::function<void(int x, int y)> OnMouseDown;

 protected:
  const TMemoryGraphic* Picture() override;
  void MouseDown(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  TPickerColorCell model_;
};

class TTwinColorCellWidget : public KitControl {
  Q_OBJECT

 public:
  explicit TTwinColorCellWidget(QWidget* parent = nullptr);
  TTwinColorCell& Model() { return model_; }

 protected:
  const TMemoryGraphic* Picture() override;
  void MouseDown(QMouseEvent* event) override;
  void MouseDoubleClick(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TTwinColorCell model_;
};

}  // namespace kp
