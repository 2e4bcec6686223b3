// The image-size dialog with its anchor grid and the resolution (and
// layer scale) dialog: thin forms over TImageSizeModel and
// TResolutionModel (model/size_dialogs.h).
#pragma once

#include "widgets/base_form.h"
#include "widgets/kit_control.h"
#include "model/size_dialogs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

namespace kp {

class TNumEdit;

// The 3 × 3 anchor grid.
class SizePositionControl : public KitControl {
  Q_OBJECT

 public:
  SizePositionControl(TSizePositionModel& model, QWidget* parent);

 protected:
  void Render(TMemoryGraphic& surface) override;
  void MouseDown(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TSizePositionModel& model_;
};

class ImageSizeForm : public TDialogBaseForm {
  Q_OBJECT

 public:
  explicit ImageSizeForm(TImageSizeModel& model, QWidget* owner = nullptr);
  ~ImageSizeForm() override;
  TNumEdit *EdtWidth, *EdtHeight, *EdtPixelW, *EdtPixelH;
  QComboBox *CmbWidth, *CmbHeight;
  QCheckBox* ChkRelation;
  QGroupBox* GrpPixel;
  SizePositionControl* Position;

 private:
  TImageSizeModel& model_;
};

class ResolutionForm : public TDialogBaseForm {
  Q_OBJECT

 public:
  explicit ResolutionForm(TResolutionModel& model, QWidget* owner = nullptr);
  ~ResolutionForm() override;
  TNumEdit *EdtWidth, *EdtHeight, *EdtPixelW, *EdtPixelH, *EdtResolution;
  QComboBox *CmbWidth, *CmbHeight;
  QCheckBox* ChkConstraint;

 private:
  TResolutionModel& model_;
};

// True with the new size and the anchor (row-major) when the size changed.
bool RunImageSizeDialog(TImageSizeValue& value, int32_t resolution, QWidget* owner = nullptr);
// Mode 0: size and resolution for resampling; mode 1: a layer's new size.
bool RunResolutionDialog(TResolutionValue& value, int32_t mode, QWidget* owner = nullptr);

}  // namespace kp
