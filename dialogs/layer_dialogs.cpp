/*
 * Builds the forms for creating a layer and for editing a layer's or mask's options, each over a
 * model it borrows. Most controls write to the model as soon as they change, while the name is
 * read from its edit on OK. The model reaches back through hooks for slider positions and colour
 * names, and the destructors clear these hooks before the child widgets are gone. The runners pass
 * a callback that shows the form; the model functions supply the model and get back whether OK was
 * pressed.
 */
#include "dialogs/layer_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "raster/blockvch.h"
#include "raster/blockvmtc.h"
#include "raster/texts.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {

namespace {

QString TextOfId(TextId id) { return QString::fromUtf8(FormatText(id, {})); }

// A label with a buddy passes its keyboard shortcut's focus to that control; unit labels have none
// and leave it null.
QLabel* AddLabel(QWidget* parent, TextId text, int x, int y, int width, QWidget* buddy = nullptr) {
  auto* label = new QLabel(TextOfId(text), parent);
  label->setGeometry(x, y, width, 20);
  if (buddy) label->setBuddy(buddy);
  return label;
}

QComboBox* AddModeList(QWidget* parent, int x, int y, int width, int index) {
  auto* box = new QComboBox(parent);
  box->setGeometry(x, y, width, 22);
  for (const std::string& name : TNewLayerModel::ModeNames()) box->addItem(QString::fromUtf8(name));
  box->setMaxVisibleItems(22);
  // The index is set before the caller connects the list, so the starting choice is not reported
  // as a change.
  box->setCurrentIndex(index);
  return box;
}

// A percent edit with its unit and trackbar beside it, bound to pair.
void AddPercentRow(QWidget* parent, TValueTrackPair& pair, TextId label, int x, int y, TNumEdit*& edit,
                   TGraphicTrackbar*& track, QList<QWidget*>* group = nullptr) {
  // The edit and track parameters are references to the caller's pointers, so this row fills in
  // the form's own members. Offsets count from x: with x = 8 the edit starts at 88, the unit at
  // 132 and the slider at 152, ending at 272.
  edit = new TNumEdit(parent);
  edit->setGeometry(x + 80, y, 40, 20);
  edit->SetFormatString("%1.0f");
  edit->SetAssociate(&pair.Num);
  QLabel* caption = AddLabel(parent, label, x, y, 76, edit);
  QLabel* unit = AddLabel(parent, TextId::ValueDlgPercentUnit, x + 124, y, 16);
  track = new TGraphicTrackbar(parent);
  track->setGeometry(x + 144, y + 4, 120, 12);
  track->SetFocusControl(edit);
  // The position is set before OnChange is attached, so that the opening value does not count as a
  // move by the user.
  track->SetPosition(pair.Track());
  // The handlers outlive this call, so they hold a copy of the pointer rather than a reference to
  // the parameter. The pair is captured by reference and must live as long as the slider can
  // report moves.
  TGraphicTrackbar* t = track;
  track->OnChange = [&pair, t] { pair.TrackMoved(t->Position()); };
  // From here on the pair points at a widget, so the form that owns the row has to clear this hook
  // in its destructor.
  pair.OnTrackChanged = [&pair, t] { t->SetPosition(pair.Track()); };
  if (group) *group << caption << edit << unit << track;
}

}  // namespace

SurfaceView::SurfaceView(const TMemoryGraphic& surface, QWidget* parent) : KitControl(parent), surface_(surface) {}

// ---- new layer -------------------------------------------------------------------

NewLayerForm::NewLayerForm(TNewLayerModel& model, QWidget* owner) : TDialogBaseForm(owner), model_(model) {
  setWindowTitle(TextOfId(TextId::NewLayerCaption));
  resize(384, 136);
  EdtLayerName = new QLineEdit(QString::fromUtf8(model.Name), this);
  EdtLayerName->setGeometry(100, 8, 168, 20);
  AddLabel(this, TextId::LayerNameLabel, 8, 8, 88, EdtLayerName);
  CmbDrawMode = AddModeList(this, 100, 36, 168, model.ModeIndex);
  AddLabel(this, TextId::BlendModeLabel, 8, 36, 88, CmbDrawMode);
  CmbColor = new QComboBox(this);
  CmbColor->setGeometry(100, 64, 120, 22);
  AddLabel(this, TextId::InitialColorLabel, 8, 64, 88, CmbColor);
  // The list is filled before its handler is connected further down; later refills come through
  // OnColorNamesChanged.
  ShowColorNames();
  ChkTransparent = new QCheckBox(TextOfId(TextId::TransparentCheck), this);
  ChkTransparent->setGeometry(228, 64, 100, 20);
  ChkTransparent->setChecked(model.Transparent);
  AddPercentRow(this, model.Opacity, TextId::OpacityLabel, 8, 100, EdtOpaque, TrackOpaque);

  connect(CmbDrawMode, &QComboBox::currentIndexChanged, this, [this](int index) { model_.SetMode(index); });
  // Qt reports -1 when no row is selected, which is not a colour index, so the model keeps its
  // last one.
  connect(CmbColor, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) model_.ColorIndex = index;
  });
  connect(ChkTransparent, &QCheckBox::toggled, this, [this](bool on) { model_.Transparent = on; });
  model_.OnColorNamesChanged = [this] { ShowColorNames(); };
}

// The hooks refer to this form and its slider, both of which go away while the model still exists.
NewLayerForm::~NewLayerForm() {
  model_.OnColorNamesChanged = nullptr;
  model_.Opacity.OnTrackChanged = nullptr;
}

void NewLayerForm::ShowColorNames() {
  // Without the blocker the refill would change the model. With ColorIndex 3, the first item added
  // to the cleared list would become current and report 0, the handler would store 0, and the last
  // line would then select row 0 instead of 3.
  const QSignalBlocker quiet(CmbColor);
  CmbColor->clear();
  for (const std::string& name : model_.ColorNames()) CmbColor->addItem(QString::fromUtf8(name));
  CmbColor->setCurrentIndex(model_.ColorIndex);
}

void NewLayerForm::ButtonOKClick() {
  // The name is taken over before the base handler runs, so the model is complete when the dialog
  // ends with OK. Cancel leaves the model's name as it was.
  model_.Name = EdtLayerName->text().toStdString();
  TDialogBaseForm::ButtonOKClick();
}

// ---- layer and mask options ------------------------------------------------------

LayerOptionForm::LayerOptionForm(TLayerOptionModel& model, QWidget* owner) : TDialogBaseForm(owner), model_(model) {
  setWindowTitle(QString::fromUtf8(model.Caption));
  // A mask has no blend mode, opacity or dither rows, so its general group is 60 high instead of
  // 170 and everything below moves up. The position group then ends at 76 + 150 = 226 in a form of
  // 230; for a layer it ends at 186 + 150 = 336 in one of 344.
  const bool mask = model.IsMask;
  resize(416, mask ? 230 : 344);
  BoxGeneral = new QGroupBox(TextOfId(TextId::GeneralGroup), this);
  BoxGeneral->setGeometry(8, 8, 300, mask ? 60 : 170);
  EdtLayerName = new QLineEdit(QString::fromUtf8(model.Name), BoxGeneral);
  EdtLayerName->setGeometry(96, 24, 190, 20);
  AddLabel(BoxGeneral, TextId::LayerNameLabel, 8, 24, 84, EdtLayerName);
  // For a mask these controls are not created and their pointers stay null, so code that uses them
  // from outside must check first.
  if (!mask) {
    CmbDrawMode = AddModeList(BoxGeneral, 96, 52, 190, model.ModeIndex);
    AddLabel(BoxGeneral, TextId::BlendModeLabel, 8, 52, 84, CmbDrawMode);
    AddPercentRow(BoxGeneral, model.Opacity, TextId::OpacityLabel, 8, 82, EdtOpaque, TrackOpaque);
    ChkDither = new QCheckBox(TextOfId(TextId::DitherCheck), BoxGeneral);
    ChkDither->setGeometry(8, 110, 200, 20);
    ChkDither->setChecked(model.Dither);
    // The caption, edit, unit and slider of this row are collected in ditherControls_, so that
    // they are enabled and greyed together. The check box stays out of the list, or it could not
    // be ticked again.
    AddPercentRow(BoxGeneral, model.Density, TextId::DitherDensityLabel, 24, 136, EdtDither, TrackDither,
                  &ditherControls_);
    connect(CmbDrawMode, &QComboBox::currentIndexChanged, this, [this](int index) { model_.ModeIndex = index; });
    connect(ChkDither, &QCheckBox::toggled, this, [this](bool on) {
      model_.Dither = on;
      ShowDither();
    });
    // The box was ticked before its handler was connected, so the starting state has to be applied
    // by hand.
    ShowDither();
  }
  const int top = mask ? 76 : 186;
  GrpPositionSize = new QGroupBox(TextOfId(TextId::PositionSizeGroup), this);
  GrpPositionSize->setGeometry(8, top, 400, 150);
  BoxPreview = new SurfaceView(model.Preview, GrpPositionSize);
  BoxPreview->setGeometry(8, 24, kLayerPreviewSize, kLayerPreviewSize);
  EdtX = new TNumEdit(GrpPositionSize);
  EdtX->setGeometry(190, 24, 64, 20);
  EdtX->SetFormatString("%1.0f");
  EdtX->SetAssociate(&model.X);
  EdtY = new TNumEdit(GrpPositionSize);
  EdtY->setGeometry(190, 50, 64, 20);
  EdtY->SetFormatString("%1.0f");
  EdtY->SetAssociate(&model.Y);
  // Gathers what PositionEnabled greys as a group, labels and size figures included. The crop box
  // is left out because it follows its own flag, CropEnabled.
  QList<QWidget*> position{EdtX, EdtY};
  position << AddLabel(GrpPositionSize, TextId::PositionLeftLabel, 130, 24, 56, EdtX)
           << AddLabel(GrpPositionSize, TextId::PositionTopLabel, 130, 50, 56, EdtY)
           << AddLabel(GrpPositionSize, TextId::FltPixelUnit, 258, 24, 30)
           << AddLabel(GrpPositionSize, TextId::FltPixelUnit, 258, 50, 30);
  // The block's size is shown as plain text and cannot be edited here.
  auto* width = new QLabel(QString::number(model.BlockWidth), GrpPositionSize);
  width->setGeometry(300, 24, 80, 20);
  auto* height = new QLabel(QString::number(model.BlockHeight), GrpPositionSize);
  height->setGeometry(300, 50, 80, 20);
  position << width << height;
  ChkCrop = new QCheckBox(TextOfId(TextId::CropCheck), GrpPositionSize);
  ChkCrop->setGeometry(130, 84, 260, 20);
  ChkCrop->setChecked(model.Crop);
  ChkCrop->setEnabled(model.CropEnabled);
  connect(ChkCrop, &QCheckBox::toggled, this, [this](bool on) { model_.Crop = on; });
  for (QWidget* w : position) w->setEnabled(model.PositionEnabled);
}

// For a mask neither hook was set by this form; clearing them anyway does no harm.
LayerOptionForm::~LayerOptionForm() {
  model_.Opacity.OnTrackChanged = nullptr;
  model_.Density.OnTrackChanged = nullptr;
}

void LayerOptionForm::ShowDither() {
  for (QWidget* w : ditherControls_) w->setEnabled(model_.Dither);
}

void LayerOptionForm::ButtonOKClick() {
  model_.Name = EdtLayerName->text().toStdString();
  TDialogBaseForm::ButtonOKClick();
}

bool RunNewLayerDialog(TNewLayerValue& value, QWidget* owner) {
  // The form lives inside the callback, so it is destroyed, and its hooks cleared, before control
  // returns to the function that supplied the model.
  return RunNewLayerModel(value, [owner](TNewLayerModel& model) {
    NewLayerForm form(model, owner);
    return RunModal(form) == mrOk;
  });
}

bool RunLayerOptionDialog(TLayerOptionValue& value, const CBlockVMTC& block, TRasterSize canvas, QWidget* owner) {
  return RunLayerOptionModel(value, block, canvas, [owner](TLayerOptionModel& model) {
    LayerOptionForm form(model, owner);
    return RunModal(form) == mrOk;
  });
}

bool RunMaskOptionDialog(TMaskOptionValue& value, const CBlockVCH* block, TRasterSize canvas, QWidget* owner) {
  // Masks use the same form as layers; the model's IsMask decides which controls it builds.
  return RunMaskOptionModel(value, block, canvas, [owner](TLayerOptionModel& model) {
    LayerOptionForm form(model, owner);
    return RunModal(form) == mrOk;
  });
}

}  // namespace kp
