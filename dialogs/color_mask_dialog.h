// The colour-range dialog TextId::ColorMaskCaption over TColorMaskModel
// (model/color_mask_dialog.h): the preview of the selection (pick with a
// click), the newest colour, the mode group and its label, the range field
// and trackbar, the display and reset, and the source view (TPreviewLayer:
// its source combo box above the preview frame). The 100 ms timer only
// ticks while the model waits for the range's quiet time.
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "widgets/base_form.h"
#include "model/color_mask_dialog.h"
#include "model/selection_commands.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;
class QTimer;

namespace kp {

class PreviewFrameWidget;

// The source view: the combo box over the preview frame, whose paint box
// thus sits at (0, 26) with the frame's height less 48.
class PreviewLayerWidget : public QWidget {
  Q_OBJECT

 public:
  PreviewLayerWidget(TPreviewLayerModel& model, QWidget* parent = nullptr);
  QComboBox* ComboBox1() const { return combo_; }
  PreviewFrameWidget* Frame() const { return frame_; }
  QWidget* PaintBox1() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QComboBox* combo_;
  PreviewFrameWidget* frame_;
};

class ColorMaskForm : public TDialogBaseForm {
  Q_OBJECT

 public:
  ColorMaskForm(TColorMaskModel& model, QWidget* owner = nullptr);
  ~ColorMaskForm() override;

  TColorMaskModel& Model() { return model_; }
  QWidget* PreviewS() const { return previewS_; }
  QWidget* PreviewC() const { return previewC_; }
  QButtonGroup* RadioGroupM() const { return radios_; }
  QLabel* LabelV() const { return labelV_; }
  QSpinBox* NumR() const { return numR_; }
  QSlider* TrackR() const { return trackR_; }
  QComboBox* ComboBoxS() const { return comboS_; }
  PreviewLayerWidget* PreviewLayer1() const { return view_; }
  QTimer* Timer1() const { return timer_; }

 protected:
  void ButtonOKClick() override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void KeysFrom(Qt::KeyboardModifiers modifiers, int key = 0, bool pressed = false);
  void ShowMode();
  void ShowRange();

  TColorMaskModel& model_;
  QWidget* previewS_;
  QWidget* previewC_;
  QButtonGroup* radios_;
  QLabel* labelV_;
  QSpinBox* numR_;
  QSlider* trackR_;
  QComboBox* comboS_;
  PreviewLayerWidget* view_;
  QTimer* timer_;
  bool updating_ = false;
};

// Runs the dialog for the layer; on OK the list and the parameter record
// are filled and the remembered settings stored.
bool RunColorMaskDialog(TPaper& paper, TFlowImage& flow, int32_t layerIndex, TColorMaskMemory& memory,
                        std::vector<TColorRangeEntry>& list, TColorRangeParams& params, QWidget* owner = nullptr);
// The command: the checks, this dialog and the recorded result.
TColorRangeOutcome ColorRangeSelectDialog(TPaper& paper, TFlowImage& flow, int32_t layerIndex,
                                          TColorMaskMemory& memory, QWidget* owner = nullptr);

}  // namespace kp
