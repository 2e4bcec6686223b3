// The new-layer dialog and the layer and mask options dialog: thin forms
// over TNewLayerModel and TLayerOptionModel (model/layer_dialogs.h).
// The options dialog shows the model's preview, drawn once when it opens.
#pragma once

#include "widgets/base_form.h"
#include "widgets/kit_control.h"
#include "model/layer_dialogs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace kp {

class TGraphicTrackbar;
class TNumEdit;

// Shows a surface it does not own.
class SurfaceView : public KitControl {
  Q_OBJECT

 public:
  SurfaceView(const TMemoryGraphic& surface, QWidget* parent);

 protected:
  const TMemoryGraphic* Picture() override { return &surface_; }

 private:
  const TMemoryGraphic& surface_;
};

class NewLayerForm : public TDialogBaseForm {
  Q_OBJECT

 public:
  explicit NewLayerForm(TNewLayerModel& model, QWidget* owner = nullptr);
  ~NewLayerForm() override;
  QLineEdit* EdtLayerName;
  QComboBox *CmbDrawMode, *CmbColor;
  QCheckBox* ChkTransparent;
  TNumEdit* EdtOpaque;
  TGraphicTrackbar* TrackOpaque;

 protected:
  void ButtonOKClick() override;

 private:
  void ShowColorNames();
  TNewLayerModel& model_;
};

class LayerOptionForm : public TDialogBaseForm {
  Q_OBJECT

 public:
  explicit LayerOptionForm(TLayerOptionModel& model, QWidget* owner = nullptr);
  ~LayerOptionForm() override;
  QGroupBox *BoxGeneral, *GrpPositionSize;
  QLineEdit* EdtLayerName;
  QComboBox* CmbDrawMode = nullptr;
  TNumEdit *EdtOpaque = nullptr, *EdtDither = nullptr, *EdtX, *EdtY;
  TGraphicTrackbar *TrackOpaque = nullptr, *TrackDither = nullptr;
  QCheckBox *ChkDither = nullptr, *ChkCrop;
  SurfaceView* BoxPreview;

 protected:
  void ButtonOKClick() override;

 private:
  void ShowDither();
  TLayerOptionModel& model_;
  QList<QWidget*> ditherControls_;
};

bool RunNewLayerDialog(TNewLayerValue& value, QWidget* owner = nullptr);
// False without the dialog when the block has no pixels.
bool RunLayerOptionDialog(TLayerOptionValue& value, const CBlockVMTC& block, TRasterSize canvas,
                          QWidget* owner = nullptr);
bool RunMaskOptionDialog(TMaskOptionValue& value, const CBlockVCH* block, TRasterSize canvas,
                         QWidget* owner = nullptr);

}  // namespace kp
