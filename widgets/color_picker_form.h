// The colour picker dialog: a picker of a selectable kind, a preview cell
// (the initial colour above, the new colour below) and number fields for H,
// S, V, H, S, L, R, G and B. The picker, the cell and the fields follow each
// other through ColorChange; a click on the preview cell's upper half puts
// the initial colour back.
//
// ShowColorPickerDialog is how the cells, the filter dialogs and the swatch
// list ask for a colour; it runs through the modal runner (widgets/base_form.h).
#pragma once

#include <array>
#include <cstdint>

#include "widgets/base_form.h"
#include "kit/color_manager.h"
#include "kit/num_mngr.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace kp {

class TColorPickerWidget;
class TPickerColorCellWidget;
class TNumEdit;

class TColorPickerForm : public TDialogBaseForm {
  Q_OBJECT

 public:
  // The components, in the order of the fields: H, S, V (HSV), U, A, L
  // (HSL: hue, saturation, lightness), R, G, B.
  enum TField : int32_t { fH, fS, fV, fU, fA, fL, fR, fG, fB, kFieldCount };

  explicit TColorPickerForm(QWidget* owner = nullptr);
  ~TColorPickerForm() override;

  // The preview cell's initial colour (its upper half).
  void SetInitialColor(const TPickerColor& colour);
  // Given to the picker; the cell and the fields follow.
  void SetColor(const TPickerColor& colour);
  // The preview cell's colour: what the dialog answers.
  TPickerColor GetColor() const;

  TColorPickerWidget* Picker() const { return picker_; }
  TPickerColorCellWidget* PreviewCell() const { return cell_; }
  QComboBox* ComboBoxK() const { return comboBoxK_; }
  QCheckBox* CheckBoxC() const { return checkBoxC_; }
  QRadioButton* RadioButton(TField field) const { return radios_[field]; }
  TNumEdit* Edit(TField field) const { return edits_[field]; }
  TNumMngr& Num(TField field) { return nums_[field]; }
  // The space remembered for each item of the kind list.
  uint8_t RememberedSpace(int32_t item) const { return spaces_[item]; }

 private:
  enum TSender : int32_t { sPicker = -2, sCell = -1 };  // or a TField
  void ColorChange(int32_t sender);
  void SetAllFields(const TPickerColor& colour);
  void SetHSVFields(bool hue);
  void SetHSLFields(bool hue);
  void SetRGBFields();
  void ComboBoxKChange(int index);
  void RadioClick(TField field);
  void CheckBoxCClick();
  void InitialColorClick(int x, int y);
  void BindPicker();

  std::array<TNumMngr, kFieldCount> nums_;
  TColorPickerWidget* picker_ = nullptr;
  TPickerColorCellWidget* cell_ = nullptr;
  std::array<uint8_t, 3> spaces_ = {cpHSV, cpHSL, cpLHS};
  bool busy_ = false;
  QLabel* labelK_ = nullptr;
  QComboBox* comboBoxK_ = nullptr;
  QCheckBox* checkBoxC_ = nullptr;
  std::array<QRadioButton*, kFieldCount> radios_{};
  std::array<TNumEdit*, kFieldCount> edits_{};
};

// Shows the dialog with the record as its initial colour and its colour;
// on OK the record takes the dialog's colour and the answer is true,
// otherwise the record stays as it was and the answer is false.
bool ShowColorPickerDialog(TPickerColor& colour);

}  // namespace kp
