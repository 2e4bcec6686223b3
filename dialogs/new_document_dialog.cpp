/*
 * Lays the new-document form over a model that holds the values, and runs it modally. Clicks and
 * list choices go to the model's setters; the model answers through OnChanged, and ShowModel then
 * copies its state into the controls, with showing_ keeping the lists' own signals from going back
 * as user choices. The number edits are tied straight to the model's number managers, while the
 * file name is read back at OK. The model has to outlive the form, which clears the callback when
 * it is destroyed.
 */
#include "dialogs/new_document_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>

#include "raster/texts.h"
#include "raster/units.h"
#include "widgets/num_edit.h"

namespace kp {

namespace {

QString DocText(TextId id) { return QString::fromUtf8(FormatText(id, {})); }

QLabel* DocLabel(QWidget* parent, TextId text, int x, int y, int width, QWidget* buddy) {
  auto* label = new QLabel(DocText(text), parent);
  label->setGeometry(x, y, width, 20);
  label->setBuddy(buddy);
  return label;
}

// The rows follow the order of the unit constants, since the form passes bare row numbers to and
// from the model's width and height units.
QComboBox* LengthUnitList(QWidget* parent, int x, int y) {
  auto* box = new QComboBox(parent);
  box->setGeometry(x, y, 72, 22);
  for (int32_t unit = kUnitPixel; unit <= kUnitMm; ++unit) box->addItem(QString::fromUtf8(UnitName(unit)));
  return box;
}

}  // namespace

PresetItemDelegate::PresetItemDelegate(const TNewDocumentModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

void PresetItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const QRect r = option.rect;
  if (IsSeparatorItem(index.row())) {
    // A separator is just a line at mid-height: for a row 8 high starting at 40, y is 44.
    painter->fillRect(r, option.palette.base());
    painter->setPen(option.palette.color(QPalette::Disabled, QPalette::Text));
    const int y = r.top() + r.height() / 2;
    painter->drawLine(r.left() + 4, y, r.right() - 4, y);
    return;
  }
  // The base class paints the background and the name first; the size then goes over them at the
  // right.
  QStyledItemDelegate::paint(painter, option, index);
  const QString size = QString::fromUtf8(model_.ItemSizeText(index.row()));
  if (size.isEmpty()) return;
  const bool selected = option.state & QStyle::State_Selected;
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->drawText(r.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, size);
}

QSize PresetItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // Text rows are at least 16 high: a hint of 14 becomes 16 and one of 20 stays.
  size.setHeight(IsSeparatorItem(index.row()) ? 8 : std::max(size.height(), 16));
  // Leaves room for the size text, which the base hint doesn't count.
  size.setWidth(size.width() + 120);
  return size;
}

NewDocumentForm::NewDocumentForm(TNewDocumentModel& model, QWidget* owner) : TDialogBaseForm(owner), model_(model) {
  setWindowTitle(DocText(TextId::NewDocCaption));
  resize(400, 262);
  EdtFileName = new QLineEdit(QString::fromUtf8(model.Name), this);
  EdtFileName->setGeometry(104, 8, 190, 20);
  DocLabel(this, TextId::NewDocFileNameLabel, 8, 8, 92, EdtFileName);

  GrpImage = new QGroupBox(this);
  GrpImage->setGeometry(8, 36, 296, 160);
  CmbType = new QComboBox(GrpImage);
  CmbType->setGeometry(96, 22, 190, 22);
  CmbType->setMaxVisibleItems(16);
  CmbType->view()->setMinimumWidth(260);
  CmbType->setItemDelegate(new PresetItemDelegate(model, CmbType));
  // Separators take up real rows, so row numbers here match the model's TypeIndex;
  // ComboToPresetIndex finds the preset behind a row for its name.
  for (int32_t c = 0; c < kDocComboCount; ++c) {
    if (IsSeparatorItem(c))
      CmbType->insertSeparator(c);
    else
      CmbType->addItem(QString::fromUtf8(DocPresetName(ComboToPresetIndex(c))));
  }
  DocLabel(GrpImage, TextId::NewDocTypeLabel, 8, 22, 84, CmbType);
  EdtWidth = new TNumEdit(GrpImage);
  EdtWidth->setGeometry(96, 52, 72, 20);
  EdtWidth->SetAssociate(&model.NumWidth);
  CmbWidth = LengthUnitList(GrpImage, 172, 51);
  DocLabel(GrpImage, TextId::SizeWidthLabelW, 8, 52, 84, EdtWidth);
  EdtHeight = new TNumEdit(GrpImage);
  EdtHeight->setGeometry(96, 80, 72, 20);
  EdtHeight->SetAssociate(&model.NumHeight);
  CmbHeight = LengthUnitList(GrpImage, 172, 79);
  DocLabel(GrpImage, TextId::SizeHeightLabelH, 8, 80, 84, EdtHeight);
  EdtResolution = new TNumEdit(GrpImage);
  EdtResolution->setGeometry(96, 108, 72, 20);
  EdtResolution->SetFormatString("%1.0f");
  EdtResolution->SetAssociate(&model.NumResolution);
  DocLabel(GrpImage, TextId::ResolutionLabel, 8, 108, 84, EdtResolution);
  auto* unit = new QLabel(DocText(TextId::ResolutionUnit), GrpImage);
  unit->setGeometry(172, 108, 90, 20);
  RadHorizontal = new QRadioButton(DocText(TextId::NewDocLandscape), GrpImage);
  RadHorizontal->setGeometry(96, 134, 96, 20);
  RadVertical = new QRadioButton(DocText(TextId::NewDocPortrait), GrpImage);
  RadVertical->setGeometry(196, 134, 96, 20);

  auto* background = new QGroupBox(DocText(TextId::NewDocBackground), this);
  background->setGeometry(8, 204, 384, 50);
  RadWhite = new QRadioButton(DocText(TextId::NewDocWhite), background);
  RadWhite->setGeometry(16, 22, 110, 20);
  RadTransparent = new QRadioButton(DocText(TextId::TransparentCheck), background);
  RadTransparent->setGeometry(130, 22, 110, 20);

  // The first fill comes before the connects, so it can't reach the model as a choice of the user.
  model_.OnChanged = [this] { ShowModel(); };
  ShowModel();
  connect(CmbType, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!showing_) model_.SelectType(index);
  });
  connect(CmbWidth, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!showing_) model_.SetWidthUnit(index);
  });
  connect(CmbHeight, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!showing_) model_.SetHeightUnit(index);
  });
  // setChecked does not emit clicked, so these four need no showing_ check.
  connect(RadHorizontal, &QRadioButton::clicked, this, [this] { model_.SetLandscape(true); });
  connect(RadVertical, &QRadioButton::clicked, this, [this] { model_.SetLandscape(false); });
  connect(RadWhite, &QRadioButton::clicked, this, [this] { model_.SetTransparent(false); });
  connect(RadTransparent, &QRadioButton::clicked, this, [this] { model_.SetTransparent(true); });
}

// The callback holds a pointer to this form, and the model lives on after it.
NewDocumentForm::~NewDocumentForm() { model_.OnChanged = nullptr; }

void NewDocumentForm::ShowModel() {
  // A change reported while the controls are being filled must not start a second fill inside the
  // first.
  if (showing_) return;
  showing_ = true;
  CmbType->setCurrentIndex(model_.TypeIndex);
  CmbWidth->setCurrentIndex(model_.WidthUnit);
  CmbHeight->setCurrentIndex(model_.HeightUnit);
  // The formats go in before ShowValue, so that the numbers are written in the form that suits the
  // current unit.
  EdtWidth->SetFormatString(model_.WidthFormat);
  EdtHeight->SetFormatString(model_.HeightFormat);
  // An edit that has the focus keeps its text, so a refresh can't overwrite what is being typed.
  if (!EdtWidth->hasFocus()) EdtWidth->ShowValue();
  if (!EdtHeight->hasFocus()) EdtHeight->ShowValue();
  RadHorizontal->setEnabled(model_.OrientationEnabled);
  RadVertical->setEnabled(model_.OrientationEnabled);
  (model_.Landscape ? RadHorizontal : RadVertical)->setChecked(true);
  (model_.Transparent ? RadTransparent : RadWhite)->setChecked(true);
  GrpImage->setTitle(QString::fromUtf8(model_.GroupCaption));
  CmbType->update();
  showing_ = false;
}

// The name is stored before the base class handles OK, so it is in the model by the time the modal
// run returns.
void NewDocumentForm::ButtonOKClick() {
  model_.Name = EdtFileName->text().toStdString();
  TDialogBaseForm::ButtonOKClick();
}

bool RunNewDocumentDialog(TNewDocumentValue& value, CAppProfile& profile, WindowHandle window, QWidget* owner) {
  int32_t w = 0, h = 0;
  // Both are reset on failure, so the model gets 0 and 0 whatever the call may have written.
  if (!NewDocumentClipboardSize(window, w, h)) w = h = 0;
  return RunNewDocumentModel(value, profile, w, h, [owner](TNewDocumentModel& model) {
    // The form is local to the callback and so is gone before RunNewDocumentModel goes on with the
    // model.
    NewDocumentForm form(model, owner);
    return RunModal(form) == mrOk;
  });
}

}  // namespace kp
