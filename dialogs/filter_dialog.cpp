/*
 * Base form that builds a filter dialog's controls and keeps them in step with the model. Each Add
 * helper that binds a control to a model value also stores a refresher, a small function that
 * copies the value back into the control. User input goes to the model, whose OnControlsChanged
 * calls RefreshControls to run the refreshers in the order they were added. While that runs,
 * refreshing_ keeps the controls' own change reports from reaching the model again. The model also
 * starts and stops the update timer, and the first show refreshes the controls before it calls
 * FormShow.
 */
#include "dialogs/filter_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

#include "dialogs/preview_frame_widget.h"
#include "raster/texts.h"
#include "widgets/color_cell_widgets.h"
#include "kit/color_manager.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {

namespace {

constexpr int kFormWidth = 344, kPlainHeight = 100, kPreviewHeight = 292;
constexpr int kRowLabelWidth = 96, kEditWidth = 56, kTrackWidth = 220;

QString Qs(TextId id) { return QString::fromUtf8(Text(id)); }

}  // namespace

FilterDialog::FilterDialog(TFilterDialogModel& model, TextId caption, TPreviewFrameModel* frame, QWidget* owner)
    : TDialogBaseForm(owner), model_(model) {
  setWindowTitle(Qs(caption));
  resize(kFormWidth, frame ? kPreviewHeight : kPlainHeight);
  checkBoxPreview_ = new QCheckBox(Qs(TextId::FilterPreviewCheck), this);
  checkBoxPreview_->setGeometry(240, 72, 96, 20);
  AnchorTopRight(checkBoxPreview_);
  // Qt emits clicked for the user's action but not for setChecked, so the refresher below cannot
  // feed back into the model.
  connect(checkBoxPreview_, &QCheckBox::clicked, this, [this](bool checked) { model_.SetPreviewChecked(checked); });
  refreshers_.push_back([this] { checkBoxPreview_->setChecked(model_.PreviewChecked()); });

  timerUpdate_ = new QTimer(this);
  timerUpdate_->setInterval(static_cast<int>(TFilterDialogModel::kQuietTime));
  connect(timerUpdate_, &QTimer::timeout, this, &FilterDialog::TimerUpdateTimer);
  // Both callbacks capture this form, so they must not outlive it; the destructor clears them.
  model_.OnTimerEnabled = [this](bool enabled) {
    if (enabled)
      timerUpdate_->start();
    else
      timerUpdate_->stop();
  };
  model_.OnControlsChanged = [this] { RefreshControls(); };

  if (frame) {
    preview_ = new PreviewFrameWidget(*frame, this);
    preview_->move(16, 8);
  }
}

FilterDialog::~FilterDialog() {
  model_.OnTimerEnabled = nullptr;
  model_.OnControlsChanged = nullptr;
}

// QRect's bottom() is the last row inside the frame (top + height - 1), so the controls begin 11
// free pixels below it.
int FilterDialog::ControlsTop() const { return preview_ ? preview_->geometry().bottom() + 12 : 8; }

void FilterDialog::TimerUpdateTimer() { model_.TimerTick(); }

void FilterDialog::RefreshControls() {
  // A refresher may set off a change that asks for another refresh; the nested call returns here
  // instead of recursing.
  if (refreshing_) return;
  refreshing_ = true;
  // A refresher must not add another one: growing the vector would invalidate this loop.
  for (const auto& refresh : refreshers_) refresh();
  if (preview_) preview_->ShowZoom();
  refreshing_ = false;
}

// The pair is held by reference in the handler and the refresher, so it must live as long as the
// form. With x = 8 the edit starts at 108 and the unit at 167. The trackbar ends at y + 36, which
// leaves 8 pixels before the next row at y + 44.
FilterDialog::TValueRow FilterDialog::AddValueRow(TValuePair& pair, TextId label, const std::string& format, int y,
                                                  bool centerLine, const TextId* unit, int x) {
  TValueRow row;
  auto* caption = new QLabel(Qs(label), this);
  caption->setGeometry(x, y, kRowLabelWidth, 20);
  row.Edit = new TNumEdit(this);
  row.Edit->setGeometry(x + kRowLabelWidth + 4, y, kEditWidth, 20);
  row.Edit->SetFormatString(format);
  row.Edit->SetAssociate(&pair.Num);
  caption->setBuddy(row.Edit);
  if (unit) {
    auto* unitLabel = new QLabel(QString::fromUtf8(FormatText(*unit, {})), this);
    unitLabel->setGeometry(row.Edit->geometry().right() + 4, y, 24, 20);
  }
  row.Track = new TGraphicTrackbar(this);
  row.Track->setGeometry(x, y + 22, kTrackWidth, 14);
  row.Track->SetCenterLine(centerLine);
  row.Track->SetFocusControl(row.Edit);
  row.Track->SetPosition(pair.Track);
  TGraphicTrackbar* track = row.Track;
  TNumEdit* edit = row.Edit;
  // Set after the first SetPosition, so placing the initial value cannot count as a move by the
  // user.
  track->OnChange = [this, &pair, track] {
    if (!refreshing_) model_.TrackMoved(pair, track->Position());
  };
  // The trackbar follows the model at once, but an edit with the focus is left alone, or a refresh
  // would overwrite what the user is typing.
  refreshers_.push_back([&pair, track, edit] {
    track->SetPosition(pair.Track);
    if (!edit->hasFocus()) edit->ShowValue();
  });
  return row;
}

QCheckBox* FilterDialog::AddCheck(bool& field, TextId text, int x, int y, int width) {
  auto* box = new QCheckBox(Qs(text), this);
  box->setGeometry(x, y, width, 20);
  box->setChecked(field);
  connect(box, &QCheckBox::clicked, this, [this, &field](bool checked) { model_.CheckClicked(field, checked); });
  refreshers_.push_back([box, &field] {
    const QSignalBlocker quiet(box);
    box->setChecked(field);
  });
  return box;
}

QPushButton* FilterDialog::AddButton(TControlId id, TextId text, int x, int y) {
  auto* button = new QPushButton(Qs(text), this);
  button->setGeometry(x, y, 88, 20);
  // Qt makes push buttons in a dialog auto-default, so a focused one would take Enter from the OK
  // button.
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, [this, id] { model_.ValueChange(id); });
  return button;
}

QLabel* FilterDialog::AddLabel(TextId text, int x, int y, int width) {
  auto* label = new QLabel(QString::fromUtf8(FormatText(text, {})), this);
  label->setGeometry(x, y, width, 20);
  return label;
}

TNumEdit* FilterDialog::AddNumEdit(TNumMngr& num, const std::string& format, int x, int y, int width) {
  auto* edit = new TNumEdit(this);
  edit->setGeometry(x, y, width, 20);
  edit->SetFormatString(format);
  edit->SetAssociate(&num);
  refreshers_.push_back([edit] {
    if (!edit->hasFocus()) edit->ShowValue();
  });
  return edit;
}

QRadioButton* FilterDialog::AddRadio(TextId text, int x, int y, int width, std::function<bool()> checked,
                                     std::function<void()> select) {
  auto* radio = new QRadioButton(Qs(text), this);
  radio->setGeometry(x, y, width, 20);
  radio->setAutoExclusive(false);  // the model keeps the group
  // With Qt's exclusivity off, clicking the chosen radio would uncheck it. The refresh after
  // select() puts every radio back to what the model says, so the group keeps its choice.
  connect(radio, &QRadioButton::clicked, this, [this, select] {
    if (!refreshing_) select();
    RefreshControls();
  });
  refreshers_.push_back([radio, checked] {
    const QSignalBlocker quiet(radio);
    radio->setChecked(checked());
  });
  radio->setChecked(checked());
  return radio;
}

// The cell works without alpha: a picked colour reaches set() as fully opaque. The field is read
// again on each refresh and must outlive the form.
TPickerColorCellWidget* FilterDialog::AddColorCell(const uint32_t& field, std::function<void(uint32_t)> set, int x,
                                                   int y, int width, int height) {
  auto* cell = new TPickerColorCellWidget(this);
  cell->setGeometry(x, y, width, height);
  cell->Model().SetColor(ARGBToPickerColor(field));
  cell->Model().OnChange = [this, set](TCustomColorCell& changed) {
    if (!refreshing_) set(PickerColorToARGB(changed.GetColor(), 255));
  };
  refreshers_.push_back([cell, &field] {
    // The field's alpha is forced to 255 for the comparison. A field of 0x00FF8040 thus matches a
    // cell showing 0xFFFF8040 and is not set again on every refresh.
    if (PickerColorToARGB(cell->Model().GetColor(), 255) != (field | 0xFF000000u))
      cell->Model().SetColor(ARGBToPickerColor(field));
  });
  return cell;
}

// Only ever grows the form: at height 292 a bottom of 280 changes nothing, while a bottom of 300
// gives 308.
void FilterDialog::FitHeight(int bottom) { resize(width(), std::max(height(), bottom + 8)); }

void FilterDialog::showEvent(QShowEvent* event) {
  // Spontaneous shows come from the window system, such as a restore after minimising, and must
  // not count as the first one.
  const bool first = !shown_ && !event->spontaneous();
  // The preview toggle follows the filter's own values in the Tab order,
  // so that the first of them has the focus when the dialog opens.
  if (first)
    for (QWidget* w = previousInFocusChain(); w != this; w = w->previousInFocusChain())
      if (w != checkBoxPreview_ && w->focusPolicy() != Qt::NoFocus) {
        // Walking backwards from the form finds the last control that takes the focus; the preview
        // check is placed right after it.
        setTabOrder(w, checkBoxPreview_);
        break;
      }
  TDialogBaseForm::showEvent(event);
  if (first) {
    shown_ = true;
    RefreshControls();
    model_.FormShow();
  }
}

// Only mrOk counts as confirmation; any other modal result is reported to the model's runner as
// false.
bool RunFilterDialog(FilterDialog& form, TFilterDialogModel& model, CFlt4Core& core, void* out) {
  return RunFilterDialogModel(model, core, out, [&form] { return RunModalDialog(form) == mrOk; });
}

}  // namespace kp
