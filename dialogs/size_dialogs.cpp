/*
 * Lays out the image-size and resolution forms in fixed pixels and runs them modally. Each number
 * edit is attached to a TNumMngr of the model, so no slot here handles typed text, while unit
 * lists and check boxes call the model's setters through connections made last. The image-size
 * form also listens to OnChanged to refresh its pixel caption and anchor grid. The runners give
 * the model's runner a callback that builds a form on the stack, shows it and reports whether it
 * closed with mrOk.
 */
#include "dialogs/size_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>

#include "raster/texts.h"
#include "raster/units.h"
#include "widgets/num_edit.h"

namespace kp {

namespace {

QString SizeText(TextId id) { return QString::fromUtf8(FormatText(id, {})); }

QLabel* SizeLabel(QWidget* parent, const QString& text, int x, int y, int width, QWidget* buddy = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, width, 20);
  // With a buddy set, a mnemonic in the label's text moves the focus to that edit.
  if (buddy) label->setBuddy(buddy);
  return label;
}

TNumEdit* SizeEdit(QWidget* parent, TNumMngr& num, const char* format, int x, int y) {
  auto* edit = new TNumEdit(parent);
  edit->setGeometry(x, y, 64, 20);
  edit->SetFormatString(format);
  edit->SetAssociate(&num);
  return edit;
}

// "%", "inch", "cm", "mm".
QComboBox* UnitList(QWidget* parent, int x, int y) {
  auto* box = new QComboBox(parent);
  box->setGeometry(x, y, 72, 22);
  // Entries follow kSizeUnitOfIndex, so the index later sent to SetWidthIndex or SetHeightIndex is
  // a position in that array.
  for (int32_t unit : kSizeUnitOfIndex) box->addItem(QString::fromUtf8(UnitName(unit)));
  return box;
}

// The current size and the group of the size in a unit: its width and
// height edits over the two numbers, with the unit lists; returns the group.
QGroupBox* AddSizeGroup(QWidget* form, const std::string& current, TNumMngr& width, TNumMngr& height, int groupHeight,
                        TNumEdit*& editWidth, TNumEdit*& editHeight, QComboBox*& unitWidth, QComboBox*& unitHeight) {
  SizeLabel(form, SizeText(TextId::CurrentSizeLabel), 8, 8, 88);
  SizeLabel(form, QString::fromUtf8(current), 100, 8, 150);
  auto* image = new QGroupBox(SizeText(TextId::ImageSizeCaption), form);
  image->setGeometry(8, 36, 240, groupHeight);
  // The edits come before their labels, which need them as buddies. Coordinates from here on are
  // relative to the group box, not to the form.
  editWidth = SizeEdit(image, width, "%1.5g", 80, 24);
  editHeight = SizeEdit(image, height, "%1.5g", 80, 52);
  SizeLabel(image, SizeText(TextId::SizeWidthLabelI), 8, 24, 68, editWidth);
  SizeLabel(image, SizeText(TextId::SizeHeightLabelE), 8, 52, 68, editHeight);
  // The list is 22 high against the edit's 20, so it starts one pixel higher to share the edit's
  // centre line: 23 + 11 = 24 + 10.
  unitWidth = UnitList(image, 150, 23);
  unitHeight = UnitList(image, 150, 51);
  return image;
}

}  // namespace

SizePositionControl::SizePositionControl(TSizePositionModel& model, QWidget* parent)
    : KitControl(parent), model_(model) {}

void SizePositionControl::Render(TMemoryGraphic& surface) { model_.Draw(surface); }

void SizePositionControl::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  // Repaints only when the model reports that the press had an effect.
  if (model_.Press(p.x(), p.y())) update();
}

void SizePositionControl::resizeEvent(QResizeEvent* event) {
  // Press receives only a point, so the model has to be told the new size here for clicks to map
  // to the right cell.
  model_.SetBounds(width(), height());
  KitControl::resizeEvent(event);
}

// ---- image size ------------------------------------------------------------------

ImageSizeForm::ImageSizeForm(TImageSizeModel& model, QWidget* owner) : TDialogBaseForm(owner), model_(model) {
  setWindowTitle(SizeText(TextId::ImageSizeCaption));
  // The relative check box at the foot keeps the groups' margin below it.
  resize(360, 242);
  AddSizeGroup(this, model.SizeText, model.NumWidth, model.NumHeight, 84, EdtWidth, EdtHeight, CmbWidth, CmbHeight);
  GrpPixel = new QGroupBox(this);
  // The size group ends at 36 + 84 = 120, this one runs from 126 to 210, and the check box below
  // ends at 234, leaving 8 of the form's 242.
  GrpPixel->setGeometry(8, 126, 240, 84);
  EdtPixelW = SizeEdit(GrpPixel, model.NumPixelW, "%1.0f", 80, 24);
  EdtPixelH = SizeEdit(GrpPixel, model.NumPixelH, "%1.0f", 80, 52);
  SizeLabel(GrpPixel, SizeText(TextId::SizeWidthLabelW), 8, 24, 68, EdtPixelW);
  SizeLabel(GrpPixel, SizeText(TextId::SizeHeightLabelH), 8, 52, 68, EdtPixelH);
  SizeLabel(GrpPixel, SizeText(TextId::UnitPixel), 150, 24, 60);
  SizeLabel(GrpPixel, SizeText(TextId::UnitPixel), 150, 52, 60);
  ChkRelation = new QCheckBox(SizeText(TextId::RelativeCheck), this);
  ChkRelation->setGeometry(8, 214, 120, 20);
  Position = new SizePositionControl(model.Position, this);
  Position->setGeometry(264, 126, 84, 84);

  auto show = [this] {
    GrpPixel->setTitle(QString::fromUtf8(model_.PixelCaption));
    Position->update();
  };
  // The callback captures this, so it must not outlive the form; the destructor clears it.
  model_.OnChanged = show;
  // Calls the lambda above, which hides QWidget::show() in this scope. It fills in the first
  // caption; the window itself appears later, in RunModal.
  show();
  // Connected after the lists are filled, since adding the first entry already changes the current
  // index and would otherwise reach the model.
  connect(CmbWidth, &QComboBox::currentIndexChanged, this, [this](int i) { model_.SetWidthIndex(i); });
  connect(CmbHeight, &QComboBox::currentIndexChanged, this, [this](int i) { model_.SetHeightIndex(i); });
  connect(ChkRelation, &QCheckBox::toggled, this, [this](bool on) { model_.SetRelative(on); });
}

ImageSizeForm::~ImageSizeForm() { model_.OnChanged = nullptr; }

// ---- resolution ------------------------------------------------------------------

ResolutionForm::ResolutionForm(TResolutionModel& model, QWidget* owner) : TDialogBaseForm(owner), model_(model) {
  setWindowTitle(QString::fromUtf8(model.Caption));
  const bool scale = model.Mode == 1;
  // Mode 1 has no resolution row, so everything below it moves up by that row's 28 pixels: the
  // form shrinks from 236 to 208, the group from 112 to 84, and the pixel group starts at 148
  // instead of 176.
  const int lower = scale ? 28 : 0;
  resize(360, 236 - lower);
  QGroupBox* image = AddSizeGroup(this, model.SizeText, model.NumWidth, model.NumHeight, 112 - lower, EdtWidth,
                                  EdtHeight, CmbWidth, CmbHeight);
  // Created in both modes and merely hidden in mode 1, so EdtResolution is a valid pointer either
  // way.
  EdtResolution = SizeEdit(image, model.NumResolution, "%1.0f", 80, 80);
  QLabel* caption = SizeLabel(image, SizeText(TextId::ResolutionLabel), 8, 80, 68, EdtResolution);
  QLabel* unit = SizeLabel(image, SizeText(TextId::ResolutionUnit), 150, 80, 80);
  // The casts give the braced list a single element type; without them the loop could not deduce
  // one from TNumEdit* and QLabel*.
  for (QWidget* w : {static_cast<QWidget*>(EdtResolution), static_cast<QWidget*>(caption),
                     static_cast<QWidget*>(unit)})
    w->setVisible(!scale);
  ChkConstraint = new QCheckBox(SizeText(TextId::ConstrainCheck), this);
  ChkConstraint->setGeometry(8, 152 - lower, 200, 20);
  // Set before the connection below, so showing the model's own state does not call SetConstraint.
  ChkConstraint->setChecked(model.Constraint);
  auto* pixel = new QGroupBox(SizeText(TextId::PixelGroup), this);
  pixel->setGeometry(8, 176 - lower, 344, 52);
  EdtPixelW = SizeEdit(pixel, model.NumPixelW, "%1.0f", 60, 22);
  EdtPixelH = SizeEdit(pixel, model.NumPixelH, "%1.0f", 230, 22);
  SizeLabel(pixel, SizeText(TextId::SizeWidthLabelW), 8, 22, 50, EdtPixelW);
  SizeLabel(pixel, SizeText(TextId::SizeHeightLabelH), 176, 22, 50, EdtPixelH);
  SizeLabel(pixel, SizeText(TextId::UnitPixel), 128, 22, 40);
  SizeLabel(pixel, SizeText(TextId::UnitPixel), 298, 22, 40);
  connect(CmbWidth, &QComboBox::currentIndexChanged, this, [this](int i) { model_.SetWidthIndex(i); });
  connect(CmbHeight, &QComboBox::currentIndexChanged, this, [this](int i) { model_.SetHeightIndex(i); });
  connect(ChkConstraint, &QCheckBox::toggled, this, [this](bool on) { model_.SetConstraint(on); });
}

ResolutionForm::~ResolutionForm() { model_.OnChanged = nullptr; }

bool RunImageSizeDialog(TImageSizeValue& value, int32_t resolution, QWidget* owner) {
  return RunImageSizeModel(value, resolution, [owner](TImageSizeModel& model) {
    // The form is destroyed when the callback returns, so OnChanged is already cleared when the
    // model's runner goes on with the model.
    ImageSizeForm form(model, owner);
    return RunModal(form) == mrOk;
  });
}

bool RunResolutionDialog(TResolutionValue& value, int32_t mode, QWidget* owner) {
  return RunResolutionModel(value, mode, [owner](TResolutionModel& model) {
    // The form takes no mode argument; its constructor reads model.Mode to choose the layout.
    ResolutionForm form(model, owner);
    return RunModal(form) == mrOk;
  });
}

}  // namespace kp
