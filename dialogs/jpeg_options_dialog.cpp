/*
 * Builds a fixed-layout form whose controls show and change one options model. A user's choice
 * goes from the control to the model, and the model's OnControlsChanged hook leads back to
 * RefreshControls, which copies the class, check marks and slider positions into the controls. The
 * two number edits are tied directly to the model's numbers. The form borrows the model, so the
 * model must outlive it. The runner hands the options to the caller only after OK.
 */
#include "dialogs/jpeg_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include "raster/app_profile.h"
#include "raster/texts.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {

namespace {

QString JpegText(TextId id) { return QString::fromUtf8(Text(id)); }

QLabel* JpegLabel(QWidget* parent, TextId id, int x, int y, int width, Qt::Alignment align = Qt::AlignLeft) {
  auto* label = new QLabel(JpegText(id), parent);
  label->setGeometry(x, y, width, 16);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

// Both sliders share this width and their captions are placed from it: the centre caption starts
// at 8 + 110 - 30 = 88 and is 60 wide, so its middle is at 118, the middle of the slider.
constexpr int kJpegTrackWidth = 220;

}  // namespace

JpegOptionsDialog::JpegOptionsDialog(TJpegOptionsModel& model, QWidget* owner)
    : TDialogBaseForm(owner), model_(model) {
  setWindowTitle(JpegText(TextId::JpegOptionsCaption));
  resize(344, 160);

  QLabel* quality = JpegLabel(this, TextId::JpegQualityLabel, 8, 10, 84);
  CmbC = new QComboBox(this);
  // The order of the items matters: the row number goes to SelectClass as it is, and
  // RefreshControls uses QualityClass() as the row.
  for (TextId id : {TextId::JpegClassHighest, TextId::JpegClassHigh, TextId::JpegClassStandard,
                    TextId::JpegClassLow})
    CmbC->addItem(JpegText(id));
  CmbC->setGeometry(96, 8, 76, 20);
  quality->setBuddy(CmbC);
  EditQ = new TNumEdit(this);
  EditQ->setGeometry(180, 8, 48, 20);
  EditQ->SetFormatString("%1.0f");
  EditQ->SetAssociate(&model_.Quality.Num);
  TrackQ = new TGraphicTrackbar(this);
  TrackQ->setGeometry(8, 32, kJpegTrackWidth, 14);
  TrackQ->SetCenterLine(true);
  TrackQ->SetFocusControl(EditQ);
  JpegLabel(this, TextId::JpegTrackLowest, 8, 46, 60);
  JpegLabel(this, TextId::JpegTrackStandard, 8 + kJpegTrackWidth / 2 - 30, 46, 60, Qt::AlignHCenter);
  JpegLabel(this, TextId::JpegTrackHighest, 8 + kJpegTrackWidth - 60, 46, 60, Qt::AlignRight);

  QLabel* smoothing = JpegLabel(this, TextId::JpegSmoothingLabel, 8, 72, 120);
  EditS = new TNumEdit(this);
  EditS->setGeometry(180, 70, 48, 20);
  EditS->SetFormatString("%1.0f");
  EditS->SetAssociate(&model_.Smoothing.Num);
  smoothing->setBuddy(EditS);
  TrackS = new TGraphicTrackbar(this);
  TrackS->setGeometry(8, 94, kJpegTrackWidth, 14);
  TrackS->SetFocusControl(EditS);
  JpegLabel(this, TextId::JpegTrackNone, 8, 108, 60);
  JpegLabel(this, TextId::JpegTrackMost, 8 + kJpegTrackWidth - 60, 108, 60, Qt::AlignRight);

  ChkG = new QCheckBox(JpegText(TextId::JpegMonochromeCheck), this);
  ChkG->setGeometry(8, 134, 110, 20);
  ChkP = new QCheckBox(JpegText(TextId::JpegProgressiveCheck), this);
  ChkP->setGeometry(120, 134, 140, 20);

  // The first fill comes before the handlers are attached, so showing the initial state sends
  // nothing to the model.
  RefreshControls();
  // Qt emits activated for a user's choice and not for setCurrentIndex, so a refresh cannot select
  // a class.
  connect(CmbC, &QComboBox::activated, this, [this](int index) { model_.SelectClass(index); });
  // This is a plain callback that QSignalBlocker cannot hold back; the flag keeps a position set
  // by RefreshControls from being taken for a user's move.
  TrackQ->OnChange = [this] {
    if (!refreshing_) model_.MoveQualityTrack(TrackQ->Position());
  };
  TrackS->OnChange = [this] {
    if (!refreshing_) model_.MoveSmoothingTrack(TrackS->Position());
  };
  connect(ChkG, &QCheckBox::clicked, this, [this](bool on) { model_.SetMonochrome(on); });
  connect(ChkP, &QCheckBox::clicked, this, [this](bool on) { model_.SetProgressive(on); });
  model_.OnControlsChanged = [this] { RefreshControls(); };
}

// The model lives on after the form, so it must not keep a hook that captures this form, nor the
// edits their ties to its numbers.
JpegOptionsDialog::~JpegOptionsDialog() {
  model_.OnControlsChanged = nullptr;
  EditQ->SetAssociate(nullptr);
  EditS->SetAssociate(nullptr);
}

void JpegOptionsDialog::RefreshControls() {
  // A refresh that leads back here through the model's hook ends at once instead of recursing.
  if (refreshing_) return;
  refreshing_ = true;
  {
    const QSignalBlocker quietC(CmbC), quietG(ChkG), quietP(ChkP);
    CmbC->setCurrentIndex(model_.QualityClass());
    ChkG->setChecked(model_.Monochrome);
    ChkP->setChecked(model_.Progressive);
  }
  TrackQ->SetPosition(model_.Quality.Track);
  TrackS->SetPosition(model_.Smoothing.Track);
  refreshing_ = false;
}

void JpegOptionsDialog::ButtonOKClick() {
  TDialogBaseForm::ButtonOKClick();
  model_.StoreSettings();
}

bool RunJpegOptionDialog(TJpegOptions& options, CAppProfile& profile, QWidget* owner) {
  // The model is declared before the form so that it is destroyed after it; the form's destructor
  // still writes to the model.
  TJpegOptionsModel model(profile);
  JpegOptionsDialog form(model, owner);
  if (RunModal(form) != mrOk) return false;
  options = model.Options();
  return true;
}

bool RunJpegOptionDialog(TJpegOptions& options) { return RunJpegOptionDialog(options, AppProfile()); }

}  // namespace kp
