// The lighting filter's dialog TextId::FilterLighting: the top view and the side view of
// the light (thin widgets over the views of model/light_controls.h),
// the kind list, the two colour cells and the numbers, over TLightingModel
// (model/lighting_dialog.h); and its runner.
#pragma once

#include "dialogs/filter_dialog.h"
#include "widgets/kit_control.h"
#include "model/lighting_dialog.h"

class QComboBox;

namespace kp {

class TPickerColorCellWidget;

// The top view: the lit thumbnail with the light's marker and handles.
class LightPreviewWidget final : public KitControl {
  Q_OBJECT
 public:
  LightPreviewWidget(TLightPreview& view, QWidget* parent);
  ~LightPreviewWidget() override;

 protected:
  const TMemoryGraphic* Picture() override { return &view_.Picture(); }
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TLightPreview& view_;
};

// The side view: the light's height, pitch and spread over its profile.
class LightSideWidget final : public KitControl {
  Q_OBJECT
 public:
  LightSideWidget(TLightControl& view, QWidget* parent);
  ~LightSideWidget() override;

 protected:
  const TMemoryGraphic* Picture() override { return &view_.Picture(); }
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TLightControl& view_;
};

class LightingDialog final : public FilterDialog {
  Q_OBJECT
 public:
  LightingDialog(TLightingModel& model, QWidget* owner = nullptr);
  const TLightingModel& Lighting() const { return lighting_; }
  LightPreviewWidget* Top;
  LightSideWidget* Side;
  QComboBox* Kind;
  TPickerColorCellWidget* LightColor;
  TPickerColorCellWidget* Ambient;
  TValueRow Intensity, Range, Level;
  TNumEdit* X;
  TNumEdit* Y;
  TNumEdit* Height;
  TNumEdit* Angle;
  TNumEdit* Tilt;
  TNumEdit* Spread;
  QPushButton* Defaults;

 private:
  TLightingModel& lighting_;
};

// True on OK with the extended record (its light as the payload) filled;
// false when cancelled or when the area is empty (nothing shown then).
bool RunDialogLighting4(DialogMemory& memory, SFltParamArray& params, CFlt4Core& run, QWidget* owner = nullptr);

}  // namespace kp
