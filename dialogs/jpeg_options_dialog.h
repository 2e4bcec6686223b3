// The JPEG options dialog: a thin form over TJpegOptionsModel
// (model/jpeg_options.h), and its runner.
#pragma once

#include "widgets/base_form.h"
#include "model/jpeg_options.h"

class QCheckBox;
class QComboBox;

namespace kp {

class TGraphicTrackbar;
class TNumEdit;

class JpegOptionsDialog final : public TDialogBaseForm {
  Q_OBJECT

 public:
  explicit JpegOptionsDialog(TJpegOptionsModel& model, QWidget* owner = nullptr);
  ~JpegOptionsDialog() override;

  QComboBox* CmbC;
  TNumEdit* EditQ;
  TGraphicTrackbar* TrackQ;
  TNumEdit* EditS;
  TGraphicTrackbar* TrackS;
  QCheckBox* ChkG;
  QCheckBox* ChkP;

  // The controls shown again from the model.
  void RefreshControls();

 protected:
  void ButtonOKClick() override;

 private:
  TJpegOptionsModel& model_;
  bool refreshing_ = false;
};

// Shows the dialog over the settings; on OK stores the choice in them and
// copies the options into the caller's record: true. Cancel changes
// neither.
bool RunJpegOptionDialog(TJpegOptions& options, CAppProfile& profile, QWidget* owner = nullptr);
// The same over the program's settings.
bool RunJpegOptionDialog(TJpegOptions& options);

}  // namespace kp
