/*
 * Lays out the levels and threshold forms in two columns, the histogram with its edits and sliders
 * on the left and the buttons on the right. The edits and sliders work on numbers and slider
 * objects held by the model, and the refreshers registered with the base form bring the channel
 * list and the sliders back in line with it. An event filter tells the levels model when the input
 * minimum's or maximum's edit loses the focus. The runners leave the whole sequence to the shared
 * template and just name the model and form.
 */
#include "dialogs/levels_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "raster/texts.h"
#include "widgets/levels_trackbar.h"
#include "widgets/num_edit.h"

namespace kp {

namespace {

// The forms are wider than the plain filter form: the histogram and the
// sliders take the left column, the buttons the right one.
constexpr int kLevelsWidth = 420, kThresholdWidth = 380;
constexpr int kButtonRightMargin = 16, kButtonWidth = 88;
// The levels group: its left, top and the rows inside it.
constexpr int kGroupX = 8, kGroupY = 4, kGroupWidth = 290, kGroupHeight = 246;
// Three edits stand side by side, 8 pixels apart: kEditX is 128, so they start at 128, 180 and
// 232, and the last one ends at 276.
constexpr int kLabelX = kGroupX + 12, kEditX = kGroupX + 120, kEditWidth = 44, kEditStep = 52;
constexpr int kSliderX = kGroupX + 12, kSliderWidth = 264, kSliderHeight = 12;

QString LevelsText(TextId id) { return QString::fromUtf8(Text(id)); }

QLabel* BuddyLabel(QWidget* parent, TextId text, QWidget* buddy, int x, int y) {
  auto* label = new QLabel(LevelsText(text), parent);
  label->setGeometry(x, y, 104, 20);
  label->setBuddy(buddy);
  return label;
}

// Gives the left edge of the buttons: 420 - 16 - 88 = 316 for levels and 380 - 16 - 88 = 276 for
// threshold.
int RightColumn(int formWidth) { return formWidth - kButtonRightMargin - kButtonWidth; }

}  // namespace

// ---- levels --------------------------------------------------------------------------------

LevelsDialog::LevelsDialog(TLevelsModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterLevels4, nullptr, owner), levels_(model) {
  // Just the width is changed here; FitHeight sets the height once the rows are placed.
  resize(kLevelsWidth, height());
  // The group box is a frame and not a parent: the controls over it are children of the form, so
  // their coordinates count from the form. It is created first so that they lie above it.
  GroupBoxC = new QGroupBox(this);
  GroupBoxC->setGeometry(kGroupX, kGroupY, kGroupWidth, kGroupHeight);

  int y = kGroupY + 16;
  CmbC = new QComboBox(this);
  // The list spans the three edits below it: 3 * 52 - 8 = 148, from 128 to 276.
  CmbC->setGeometry(kEditX, y - 2, 3 * kEditStep - (kEditStep - kEditWidth), 22);
  // The rows stand in the order of the model's channel numbers, since the index is passed to
  // SelectChannel unchanged.
  for (TextId id : {TextId::FltLevelsChannelRGB, TextId::FltLevelsChannelR, TextId::FltLevelsChannelG,
                    TextId::FltLevelsChannelB})
    CmbC->addItem(LevelsText(id));
  BuddyLabel(this, TextId::FltLevelsChannelLabel, CmbC, kLabelX, y);
  // An index equal to the model's channel is ignored, so the channel is not selected a second
  // time.
  connect(CmbC, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index != levels_.Channel()) levels_.SelectChannel(index);
  });
  // The blocker keeps a channel shown from the model from coming back as a user's choice.
  AddRefresher([this] {
    const QSignalBlocker quiet(CmbC);
    CmbC->setCurrentIndex(levels_.Channel());
  });

  y += 28;
  EditIMin = AddNumEdit(model.InputMin, "%1.0f", kEditX, y, kEditWidth);
  EditIMid = AddNumEdit(model.InputMid, "%1.2f", kEditX + kEditStep, y, kEditWidth);
  EditIMax = AddNumEdit(model.InputMax, "%1.0f", kEditX + 2 * kEditStep, y, kEditWidth);
  BuddyLabel(this, TextId::FltLevelsInputLabel, EditIMin, kLabelX, y);
  // The filter watches the two ends and not the midpoint, matching the two cases in eventFilter.
  EditIMin->installEventFilter(this);
  EditIMax->installEventFilter(this);

  y += 26;
  // The histogram's columns stand over the slider's track.
  Histogram = new THistogramView(model.Histogram, this);
  Histogram->move(kSliderX + 3 - 1, y);
  y += CHistogram::kHeight + 4;
  InputSlider = new TLevelsTrackbar(this, &model.InputSlider);
  InputSlider->setGeometry(kSliderX, y, kSliderWidth, kSliderHeight);
  InputSlider->SetFocusControl(ltpMin, EditIMin);
  InputSlider->SetFocusControl(ltpMid, EditIMid);
  InputSlider->SetFocusControl(ltpMax, EditIMax);

  y += kSliderHeight + 8;
  // Output has no midpoint, so the maximum skips the middle place and stands under the input
  // maximum at 232.
  EditOMin = AddNumEdit(model.OutputMin, "%1.0f", kEditX, y, kEditWidth);
  EditOMax = AddNumEdit(model.OutputMax, "%1.0f", kEditX + 2 * kEditStep, y, kEditWidth);
  BuddyLabel(this, TextId::FltLevelsOutputLabel, EditOMin, kLabelX, y);
  y += 26;
  OutputSlider = new TLevelsTrackbar(this, &model.OutputSlider);
  OutputSlider->setGeometry(kSliderX, y, kSliderWidth, kSliderHeight);
  OutputSlider->SetFocusControl(ltpMin, EditOMin);
  OutputSlider->SetFocusControl(ltpMax, EditOMax);
  // The sliders draw from the model's own slider objects, so a repaint is enough and no value has
  // to be copied.
  AddRefresher([this] {
    InputSlider->update();
    OutputSlider->update();
  });

  const int right = RightColumn(kLevelsWidth);
  ChkL = AddCheck(model.Linear, TextId::FltLinearCheckL, right, 100, kButtonWidth + 8);
  ButtonD = AddButton(model.DefaultsId(), TextId::FltDefaultsButtonR, right, 132);
  ButtonA = AddButton(model.AutoId(), TextId::FltAutoButtonA, right, 160);
  // The list's type is written out because the check box and the buttons have different pointer
  // types, from which none could be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{ChkL, ButtonD, ButtonA}) AnchorTopRight(w);
  FitHeight(kGroupY + kGroupHeight);
}

bool LevelsDialog::eventFilter(QObject* watched, QEvent* event) {
  // Checking on leaving the edit, not on each keystroke, lets a half-typed number stand. The event
  // still goes on to the base class, so the edit handles its loss of focus as usual.
  if (event->type() == QEvent::FocusOut) {
    if (watched == EditIMin) levels_.EditExit(&levels_.InputMin);
    if (watched == EditIMax) levels_.EditExit(&levels_.InputMax);
  }
  return FilterDialog::eventFilter(watched, event);
}

// ---- threshold -----------------------------------------------------------------------------

ThresholdDialog::ThresholdDialog(TThresholdModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FltThresholdCaption, nullptr, owner) {
  resize(kThresholdWidth, height());
  Histogram = new THistogramView(model.Histogram, this);
  Histogram->move(8, 8);
  const int y = 8 + CHistogram::kHeight + 10;
  Threshold = AddValueRow(model.Threshold, TextId::FltThresholdLabel, "%1.0f", y, false);
  // The slider is moved out of the place the row gave it, to a line of its own as wide as the
  // histogram and with the same left edge.
  Threshold.Track->setGeometry(8, y + 22, CHistogram::kWidth, 14);
  const int right = RightColumn(kThresholdWidth);
  ButtonD = AddButton(model.DefaultsId(), TextId::FltDefaultsButtonD, right, 104);
  ButtonA = AddButton(model.AutoId(), TextId::FltAutoButtonA, right, 132);
  AnchorTopRight(ButtonD);
  AnchorTopRight(ButtonA);
  // The slider ends at y + 22 + 14 = y + 36, which leaves 4 pixels below it.
  FitHeight(y + 40);
}

// ---- the runners ---------------------------------------------------------------------------

bool RunDialogLevels4(DialogMemory& memory, SFltLevels& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TLevelsModel, LevelsDialog>(memory, params, run, owner);
}

bool RunDialogThreshold4(DialogMemory& memory, SFltThreshold& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TThresholdModel, ThresholdDialog>(memory, params, run, owner);
}

}  // namespace kp
