// The one-number dialogs and the maximum-size dialog: thin forms over
// TValueDialogModel and TForceDialogModel (model/value_dialogs.h),
// each a label, a number edit, its unit and a trackbar (a dial for the
// rotation), shown through the kit's modal runner.
#pragma once

#include <cstdint>
#include <string>

#include "widgets/base_form.h"
#include "model/value_dialogs.h"

namespace kp {

class TGraphicTrackbar;
class TNumEdit;

class ValueForm : public TDialogBaseForm {
  Q_OBJECT

 public:
  explicit ValueForm(TValueDialogModel& model, QWidget* owner = nullptr);
  ~ValueForm() override;
  TNumEdit* Edit = nullptr;
  TGraphicTrackbar* Track = nullptr;

 private:
  TValueDialogModel& model_;
};

class ForceForm : public TDialogBaseForm {
  Q_OBJECT

 public:
  explicit ForceForm(TForceDialogModel& model, QWidget* owner = nullptr);
  ~ForceForm() override;
  TNumEdit *EditWidth = nullptr, *EditHeight = nullptr;
  TGraphicTrackbar *TrackWidth = nullptr, *TrackHeight = nullptr;

 private:
  TForceDialogModel& model_;
};

bool RunLogCountDialog(int32_t& count, QWidget* owner = nullptr);
bool RunSplitDialog(int32_t& count, int32_t limit, QWidget* owner = nullptr);
bool RunRotationDialog(float& angle, QWidget* owner = nullptr);
bool RunSelExtDialog(int32_t& count, const std::string& caption, QWidget* owner = nullptr);
bool RunForceDialog(int32_t& width, int32_t& height, QWidget* owner = nullptr);

}  // namespace kp
