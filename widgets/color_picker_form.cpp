/*
 * Keeps a colour picker, a preview cell and nine number fields showing the same colour. A change
 * in one of them arrives at ColorChange with its sender, which updates the others and repaints the
 * picker. Those updates can raise change events of their own, so busy_ makes nested calls return
 * at once. The picker widget is replaced when the kind changes, so picker_ must be read afresh and
 * its handler bound again. ShowColorPickerDialog wraps the form in a modal run and reads the
 * result from the preview cell.
 */
#include "widgets/color_picker_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <cmath>
#include <numbers>

#include "raster/geometry.h"
#include "raster/texts.h"
#include "widgets/color_cell_widgets.h"
#include "widgets/color_picker_widget.h"
#include "kit/color_pickers.h"
#include "widgets/num_edit.h"

namespace kp {
namespace {

QString FormText(TextId id) { return QString::fromUtf8(Text(id)); }

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// The space of each field's radio button.
constexpr uint8_t kFieldSpace[TColorPickerForm::kFieldCount] = {cpHSV, cpSHV, cpVHS, cpHSL, cpSHL,
                                                                cpLHS, cpRGB, cpGRB, cpBRG};
// The picker kind of each item of the kind list.
constexpr int32_t kItemKind[3] = {kPickerSquare, kPickerTriangle, kPickerCircle};

// Clears a flag on every way out of a scope.
class TBusyScope {
 public:
  explicit TBusyScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~TBusyScope() { flag_ = false; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

TColorPickerForm::TColorPickerForm(QWidget* owner) : TDialogBaseForm(owner) {
  setWindowTitle(FormText(TextId::ColorPickerCaption));
  resize(488, 300);

  // The two hue fields accept numbers outside the circle and wrap them into 0..360, so typing -30
  // or stepping past 360 stays usable.
  for (TField f : {fH, fU}) {
    TNumMngr& n = nums_[f];
    n.SetValueMax(999);
    n.SetValueMin(-999);
    n.SetWrapMin(0);
    n.SetWrapMax(360);
    n.SetWrapAround(true);
  }
  for (TField f : {fS, fV, fA, fL}) {
    nums_[f].SetValueMin(0);
    nums_[f].SetValueMax(100);
  }
  for (TField f : {fR, fG, fB}) {
    nums_[f].SetValueMin(0);
    nums_[f].SetValueMax(255);
  }

  // The picker and the preview cell at the places the form keeps for them.
  picker_ = new TColorPickerWidget(this);
  picker_->setGeometry(11, 5, 284, 266);
  BindPicker();
  cell_ = new TPickerColorCellWidget(this);
  cell_->setGeometry(312, 8, 56, 56);
  cell_->Model().SetDrawInitialColor(true);
  // This cell already sits inside the picker dialog, so its own dialog call is switched off.
  cell_->Model().CallPickerDialog = false;
  cell_->Model().OnChange = [this](TCustomColorCell&) { ColorChange(sCell); };
  cell_->OnMouseDown = [this](int x, int y) { InitialColorClick(x, y); };

  labelK_ = new QLabel(FormText(TextId::ColorPickerKindLabel), this);
  labelK_->setGeometry(312, 72, 160, 16);
  comboBoxK_ = new QComboBox(this);
  comboBoxK_->setGeometry(312, 90, 160, 22);
  comboBoxK_->addItem(FormText(TextId::ColorPickerKindAreaSlider));
  comboBoxK_->addItem(FormText(TextId::ColorPickerKindRingArea));
  comboBoxK_->addItem(FormText(TextId::ColorPickerKindRingSlider));
  // Set before the signal is connected, so ComboBoxKChange does not run during construction.
  comboBoxK_->setCurrentIndex(0);
  labelK_->setBuddy(comboBoxK_);
  connect(comboBoxK_, &QComboBox::currentIndexChanged, this,
          [this](int index) { ComboBoxKChange(index); });

  // HSV and RGB in the left column, HSL in the right.
  static constexpr TextId kRadioText[kFieldCount] = {
      TextId::ColorPickerRadioH, TextId::ColorPickerRadioS, TextId::ColorPickerRadioV,
      TextId::ColorPickerRadioU, TextId::ColorPickerRadioA, TextId::ColorPickerRadioL,
      TextId::ColorPickerRadioR, TextId::ColorPickerRadioG, TextId::ColorPickerRadioB};
  for (int32_t f = 0; f < kFieldCount; ++f) {
    // U, A and L take the right column; R, G and B continue the left one below a gap of 8 pixels.
    // For fL (5) this gives column 1, row 2, so x = 400 and y = 170; for fG (7) column 0, row 4,
    // so x = 312 and y = 226.
    const int32_t column = (f >= fU && f <= fL) ? 1 : 0;
    const int32_t row = f <= fV ? f : (f <= fL ? f - fU : f - fR + 3);
    const int32_t x = 312 + column * 88, y = 122 + row * 24 + (row >= 3 ? 8 : 0);
    radios_[f] = new QRadioButton(FormText(kRadioText[f]), this);
    radios_[f]->setGeometry(x, y, 44, 20);
    connect(radios_[f], &QRadioButton::clicked, this,
            [this, f] { RadioClick(static_cast<TField>(f)); });
    edits_[f] = new TNumEdit(this);
    edits_[f]->setGeometry(x + 44, y, 40, 20);
    edits_[f]->SetFormatString("%1.0f");
    edits_[f]->SetAlignment(Qt::AlignRight);
    edits_[f]->SetAssociate(&nums_[f]);
    // Bound after the ranges are set, so setting them does not reach ColorChange. The field's
    // index serves as the sender.
    nums_[f].OnChange = [this, f](TNumMngr&) { ColorChange(f); };
  }
  // setChecked does not emit clicked, so RadioClick stays out of it; the same holds in
  // ComboBoxKChange.
  radios_[fH]->setChecked(true);

  checkBoxC_ = new QCheckBox(FormText(TextId::ColorPickerLiveSliders), this);
  checkBoxC_->setGeometry(312, 274, 170, 20);
  checkBoxC_->setChecked(true);
  connect(checkBoxC_, &QCheckBox::clicked, this, [this] { CheckBoxCClick(); });
}

TColorPickerForm::~TColorPickerForm() {
  // The handlers reach into the form: none may run while it goes.
  busy_ = true;
  picker_->SetOnChange(nullptr);
  cell_->Model().OnChange = nullptr;
  for (TNumMngr& n : nums_) n.OnChange = nullptr;
}

void TColorPickerForm::BindPicker() {
  picker_->SetOnChange([this](TCustomColorPicker&) { ColorChange(sPicker); });
}

void TColorPickerForm::SetInitialColor(const TPickerColor& colour) {
  cell_->Model().SetInitialColor(colour);
}

void TColorPickerForm::SetColor(const TPickerColor& colour) { picker_->Model().SetColor(colour); }

TPickerColor TColorPickerForm::GetColor() const { return cell_->Model().GetColor(); }

void TColorPickerForm::SetAllFields(const TPickerColor& colour) {
  const uint32_t argb = PickerColorToARGB(colour, 255);
  // The hue is in radians and is shown in whole degrees within 0..359. The remainder keeps its
  // sign in C++, so -90 needs the added 360 to become 270, while 360 becomes 0.
  int32_t hue = SaturateToInt32(colour.hsv.h * kDegreesPerRadian + 0.5) % 360;
  if (hue < 0) hue += 360;
  nums_[fR].SetValue(static_cast<float>((argb >> 16) & 0xFF));
  nums_[fG].SetValue(static_cast<float>((argb >> 8) & 0xFF));
  nums_[fB].SetValue(static_cast<float>(argb & 0xFF));
  nums_[fH].SetValue(static_cast<float>(hue));
  nums_[fS].SetValue(colour.hsv.s * 100);
  nums_[fV].SetValue(colour.hsv.v * 100);
  nums_[fU].SetValue(static_cast<float>(hue));
  nums_[fA].SetValue(colour.hsl.s * 100);
  nums_[fL].SetValue(colour.hsl.l * 100);
}

// Reads the components back from the picker's manager, so the fields follow the colour it holds
// after a change in another space.
void TColorPickerForm::SetRGBFields() {
  const TPickerRGB rgb = picker_->Model().Manager().GetRGB();
  nums_[fR].SetValue(rgb.r * 255);
  nums_[fG].SetValue(rgb.g * 255);
  nums_[fB].SetValue(rgb.b * 255);
}

void TColorPickerForm::SetHSVFields(bool hue) {
  const TPickerHSV hsv = picker_->Model().Manager().GetHSV();
  if (hue) nums_[fH].SetValue(static_cast<float>(hsv.h * kDegreesPerRadian));
  nums_[fS].SetValue(hsv.s * 100);
  nums_[fV].SetValue(hsv.v * 100);
}

void TColorPickerForm::SetHSLFields(bool hue) {
  const TPickerHSL hsl = picker_->Model().Manager().GetHSL();
  // Copies the H field rather than converting again, so both hues agree; H must therefore be up to
  // date before this runs.
  if (hue) nums_[fU].SetValue(nums_[fH].GetValue());
  nums_[fA].SetValue(hsl.s * 100);
  nums_[fL].SetValue(hsl.l * 100);
}

void TColorPickerForm::ColorChange(int32_t sender) {
  // Setting a field, the cell or the picker below can fire a handler that leads back here; without
  // this check the updates would chase each other.
  if (busy_) return;
  TBusyScope busy(busy_);
  TCustomColorPicker& picker = picker_->Model();
  TPickerColorCell& cell = cell_->Model();
  constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
  switch (sender) {
    case sCell:
      // A non-zero answer means the colours differ. Equal colours are not set again.
      if (IsEqualPickerColor(cell.GetColor(), picker.GetColor()) != 0)
        picker.SetColor(cell.GetColor());
      SetAllFields(cell.GetColor());
      break;
    case sPicker:
      if (IsEqualPickerColor(picker.GetColor(), cell.GetColor()) != 0)
        cell.SetColor(picker.GetColor());
      SetAllFields(picker.GetColor());
      break;
    case fH:
    case fS:
    case fV:
      // The manager is changed directly: the picker's own event stays quiet.
      picker.Manager().SetHSV(static_cast<float>(nums_[fH].GetValue() * kRadiansPerDegree),
                              nums_[fS].GetValue() / 100, nums_[fV].GetValue() / 100);
      // The hue is copied as typed and left out of SetHSLFields, so it is not replaced by a value
      // converted back from the colour. With H = 180 and S = 50 the manager gets pi and 0.5.
      nums_[fU].SetValue(nums_[fH].GetValue());
      SetHSLFields(false);
      SetRGBFields();
      // The manager was changed without the picker's event, so its image has to be rebuilt here
      // before the repaint at the end.
      picker.UpdateImage();
      cell.SetColor(picker.GetColor());
      break;
    case fU:
    case fA:
    case fL:
      picker.Manager().SetHSL(static_cast<float>(nums_[fU].GetValue() * kRadiansPerDegree),
                              nums_[fA].GetValue() / 100, nums_[fL].GetValue() / 100);
      nums_[fH].SetValue(nums_[fU].GetValue());
      SetHSVFields(false);
      SetRGBFields();
      picker.UpdateImage();
      cell.SetColor(picker.GetColor());
      break;
    case fR:
    case fG:
    case fB:
      picker.Manager().SetRGB(nums_[fR].GetValue() / 255, nums_[fG].GetValue() / 255,
                              nums_[fB].GetValue() / 255);
      // HSV comes first because SetHSLFields(true) takes its hue from the H field.
      SetHSVFields(true);  // the manager of H wraps the hue into 0..360
      SetHSLFields(true);
      picker.UpdateImage();
      cell.SetColor(picker.GetColor());
      break;
    default:
      break;
  }
  picker_->update();
}

void TColorPickerForm::ComboBoxKChange(int index) {
  // A combo box reports -1 when it has no current item, which would index outside both arrays.
  if (index < 0 || index > 2) return;
  ChangePickerKind(picker_, kItemKind[index], spaces_[index]);
  // picker_ may now point to a new widget, so the handler is attached again.
  BindPicker();
  const TCustomColorPicker& picker = picker_->Model();
  for (int32_t f = 0; f < kFieldCount; ++f) {
    // GetColorSpaces is a bit mask in which bit n stands for space n; fields whose space this kind
    // lacks cannot be chosen.
    radios_[f]->setEnabled((picker.GetColorSpaces() >> kFieldSpace[f]) & 1u);
    if (kFieldSpace[f] == picker.ColorSpace()) radios_[f]->setChecked(true);
  }
  checkBoxC_->setEnabled(picker.GetPickerKind() != kPickerTriangle);
}

void TColorPickerForm::RadioClick(TField field) {
  const uint8_t space = kFieldSpace[field];
  const int index = comboBoxK_->currentIndex();
  TCustomColorPicker& picker = picker_->Model();
  if (!((picker.GetColorSpaces() >> space) & 1u) || index < 0 || index > 2) return;
  // Remembered per kind, so returning to this item of the list brings the same space back.
  spaces_[index] = space;
  picker.SetColorSpace(space);
}

void TColorPickerForm::CheckBoxCClick() {
  picker_->Model().SetLiveGradient(checkBoxC_->isChecked());
}

void TColorPickerForm::InitialColorClick(int x, int y) {
  TPickerColorCell& cell = cell_->Model();
  const TPickerColor initial = cell.GetInitialColor();
  // Setting the picker is enough: its change event carries the colour to the cell and the fields.
  if (cell.HitPart(x, y) == 2 && IsEqualPickerColor(initial, picker_->Model().GetColor()) != 0)
    picker_->Model().SetColor(initial);
}

bool ShowColorPickerDialog(TPickerColor& colour) {
  TColorPickerForm form;
  // The initial colour is a separate value in the cell, so SetColor alone would not fill the upper
  // half.
  form.SetInitialColor(colour);
  form.SetColor(colour);
  // The caller's colour is written only after OK, so another way of closing leaves it untouched.
  if (RunModal(form) != mrOk) return false;
  colour = form.GetColor();
  return true;
}

}  // namespace kp
