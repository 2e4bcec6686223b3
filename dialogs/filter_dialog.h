// The form every filter dialog derives from: the dialog base form with the
// TextId::FilterPreviewCheck box, the 700 ms update timer and (with a frame model) the
// preview frame, over a TFilterDialogModel (model/filter_dialog_model.h).
//
// The form only shows and forwards: a control's change goes to the model
// (ValueChange, TrackMoved, CheckClicked, SetPreviewChecked), the model's
// OnControlsChanged shows the controls again, and the timer ticks while the
// model asks for it. The first show previews once (FormShow).
//
// RunFilterDialog runs a form through the kit's modal runner with the
// runner's flow of RunFilterDialogModel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "widgets/base_form.h"
#include "model/filter_dialog_model.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kp {

struct DialogMemory;
class PreviewFrameWidget;
class TGraphicTrackbar;
class TPickerColorCellWidget;
class TNumEdit;
enum class TextId : uint16_t;

class FilterDialog : public TDialogBaseForm {
  Q_OBJECT

 public:
  // frame: the preview frame's model of a dialog that shows one (the frame
  // at (16, 8), the form 292 high), else null (the form 100 high).
  FilterDialog(TFilterDialogModel& model, TextId caption, TPreviewFrameModel* frame, QWidget* owner = nullptr);
  ~FilterDialog() override;

  QCheckBox* CheckBoxPreview() const { return checkBoxPreview_; }
  QTimer* TimerUpdate() const { return timerUpdate_; }
  PreviewFrameWidget* Preview() const { return preview_; }
  // The controls shown again from the model.
  void RefreshControls();
  // The update timer's tick (the model decides whether the quiet time is
  // over).
  void TimerUpdateTimer();

  // A value row: its edit and trackbar.
  struct TValueRow {
    TNumEdit* Edit = nullptr;
    TGraphicTrackbar* Track = nullptr;
  };

 protected:
  void showEvent(QShowEvent* event) override;

  // The top of the dialog's own controls (below the frame when there is one).
  int ControlsTop() const;
  // A labelled number with its trackbar beneath, at y; unit: a text after
  // the edit or none; x: the row's left. Returns the row; the next row goes
  // 44 pixels lower.
  TValueRow AddValueRow(TValuePair& pair, TextId label, const std::string& format, int y, bool centerLine,
                        const TextId* unit = nullptr, int x = 8);
  QCheckBox* AddCheck(bool& field, TextId text, int x, int y, int width);
  QPushButton* AddButton(TControlId id, TextId text, int x, int y);
  // A plain label; its text is a format without arguments ("%%" for "%").
  QLabel* AddLabel(TextId text, int x, int y, int width);
  // A number edit alone (no trackbar).
  TNumEdit* AddNumEdit(TNumMngr& num, const std::string& format, int x, int y, int width);
  // A radio button of a group the model keeps: checked() says whether it
  // is the chosen one, select() chooses it in the model.
  QRadioButton* AddRadio(TextId text, int x, int y, int width, std::function<bool()> checked,
                         std::function<void()> select);
  // A colour cell showing an 0xAARRGGBB field; set() hands a new colour
  // to the model.
  TPickerColorCellWidget* AddColorCell(const uint32_t& field, std::function<void(uint32_t)> set, int x, int y,
                                       int width, int height);
  // Run on every refresh from the model (enabling and the like).
  void AddRefresher(std::function<void()> refresh) { refreshers_.push_back(std::move(refresh)); }
  // The form's height fitted to its controls (at least the designed one).
  void FitHeight(int bottom);

  TFilterDialogModel& model_;

 private:
  QCheckBox* checkBoxPreview_;
  QTimer* timerUpdate_;
  PreviewFrameWidget* preview_ = nullptr;
  std::vector<std::function<void()>> refreshers_;
  bool refreshing_ = false;
  bool shown_ = false;
};

// Runs the form through the kit's modal runner: true on OK, the record
// copied to out (RunFilterDialogModel).
bool RunFilterDialog(FilterDialog& form, TFilterDialogModel& model, CFlt4Core& core, void* out);

// The whole run of a dialog whose model keeps a plain record: the model
// over the last values, its form, the modal run, the record on OK.
template <class Model, class Form, class Record>
bool RunRecordDialog(DialogMemory& memory, Record& params, CFlt4Core& run, QWidget* owner) {
  Model model(memory);
  Form form(model, owner);
  return RunFilterDialog(form, model, run, &params);
}

}  // namespace kp
