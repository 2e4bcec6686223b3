/*
 * Builds the brush editor's two pages, each a widget that owns its model and fills itself from it.
 * A control's change goes to the model; the model calls OnControlsChanged, and Refresh runs the
 * stored refreshers, which copy the model's state back into the controls. While that happens
 * refreshing_ is set, so controls that report being filled don't feed the model again. Number
 * edits are tied to the model's number managers and have no refresher for their value. Since the
 * controls point into the model, each destructor deletes them before the model member goes.
 */
#include "dialogs/pen_frames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <cstring>

#include "raster/texts.h"
#include "widgets/bevels.h"
#include "widgets/glyph_label.h"
#include "widgets/item_picker.h"
#include "kit/ui_colors.h"
#include "widgets/num_edit.h"
#include "widgets/option_editors.h"
#include "widgets/trackbar.h"

namespace kp {

namespace {

QString PenFrameQText(TextId id) { return QString::fromUtf8(Text(id)); }

QGroupBox* PenFrameGroup(QWidget* parent, const QString& title, int x, int y, int w, int h) {
  auto* group = new QGroupBox(title, parent);
  group->setGeometry(x, y, w, h);
  return group;
}

TkPGlyphLabel* PenFrameGlyph(QWidget* parent, TkPGlyphType type, int x, int y) {
  auto* glyph = new TkPGlyphLabel(parent);
  glyph->setGeometry(x, y, 16, 16);
  glyph->SetGlyphType(type);
  glyph->SetReadOnly(true);
  return glyph;
}

// The edit works on the given number manager directly, so num must live as long as the edit.
TNumEdit* PenFrameEdit(QWidget* parent, TNumMngr& num, const char* format, int x, int y, int w = 44) {
  auto* edit = new TNumEdit(parent);
  edit->setGeometry(x, y, w, 20);
  edit->SetFormatString(format);
  edit->SetAssociate(&num);
  return edit;
}

TGraphicTrackbar* PenFrameTrack(QWidget* parent, QWidget* focus, int x, int y, int w) {
  auto* track = new TGraphicTrackbar(parent);
  track->setGeometry(x, y, w, 16);
  track->SetFocusControl(focus);
  return track;
}

// The frame's children go before its model, which they show.
void PenFrameDropChildren(QWidget* frame) {
  // Only direct children are listed: deleting a group deletes what is inside it, and a recursive
  // list would then hold dangling pointers. The list is a copy, so it doesn't change as the
  // children go.
  const QList<QWidget*> children = frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) delete child;
}

}  // namespace

// ---- the picture box ----------------------------------------------------------------------

TPenFrameImageBox::TPenFrameImageBox(QWidget* parent) : QWidget(parent) {}

// Only the pointer is kept, so the picture must stay alive until another is set. Setting the same
// pointer again still repaints, which brings changed pixels to the screen.
void TPenFrameImageBox::SetPicture(const TMTC* picture) {
  picture_ = picture;
  update();
}

void TPenFrameImageBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawSunkenField(painter, {0, 0, width(), height()}, QColor::fromRgba(UIColors().GrayText));
  // With no usable picture the empty sunken field is all that shows.
  if (!picture_ || !picture_->IsValid()) return;
  QImage image(picture_->Width, picture_->Height, QImage::Format_RGB32);
  // Rows are copied one by one because the two pictures may pad their rows differently; each pixel
  // takes 4 bytes in both.
  for (int32_t y = 0; y < picture_->Height; ++y)
    std::memcpy(image.scanLine(y), picture_->PixelAddress(0, y), size_t(picture_->Width) * 4);
  // The picture is drawn unscaled, 2 pixels in from the frame, so it must already have the right
  // size: a box of 154 × 76 has room for 150 × 72 with an even margin.
  painter.drawImage(2, 2, image);
}

void TPenFrameImageBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (OnResized) OnResized();
}

// ---- the pen method page ------------------------------------------------------------------

TFramePenMtdEditor::TFramePenMtdEditor(QWidget* parent) : QWidget(parent) {
  resize(TPenMethodFrameModel::kWidth, TPenMethodFrameModel::kHeight);
  TPenMethodFrameModel& m = model_;

  QGroupBox* general = PenFrameGroup(this, PenFrameQText(TextId::GeneralGroup), 0, 0, 352, 112);
  EdtName = new QLineEdit(general);
  EdtName->setGeometry(12, 20, 224, 20);
  // textEdited comes from typing and not from setText, so filling the edit doesn't rename
  // anything.
  connect(EdtName, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!refreshing_) model_.SetName(text.toStdString());
  });
  CmbType = new QComboBox(general);
  CmbType->setGeometry(12, 46, 224, 20);
  // List rows and the model's kind rows have the same numbering, so KindRow and SelectKindRow need
  // no translation.
  for (int32_t row = 0; row < TPenMethodFrameModel::kKindRows; ++row)
    CmbType->addItem(QString::fromStdString(TPenMethodFrameModel::KindRowName(row)));
  CmbType->setMaxVisibleItems(TPenMethodFrameModel::kKindRows);
  connect(CmbType, &QComboBox::currentIndexChanged, this, [this](int row) {
    if (!refreshing_) model_.SelectKindRow(row);
  });
  BtnIconLoad = new QPushButton(PenFrameQText(TextId::PenFrameIconLoad), general);
  BtnIconLoad->setGeometry(12, 76, 110, 24);
  // Without this, Enter could press this button instead of the dialog's default one.
  BtnIconLoad->setAutoDefault(false);
  connect(BtnIconLoad, &QPushButton::clicked, this, [this] { model_.LoadIcon(); });
  BtnIconRemove = new QPushButton(PenFrameQText(TextId::PenFrameIconRemove), general);
  BtnIconRemove->setGeometry(126, 76, 110, 24);
  BtnIconRemove->setAutoDefault(false);
  connect(BtnIconRemove, &QPushButton::clicked, this, [this] { model_.RemoveIcon(); });
  BoxIcon = new TPenFrameImageBox(general);
  BoxIcon->setGeometry(252, 24, TPenMethodFrameModel::kIconBoxWidth, TPenMethodFrameModel::kIconBoxHeight);

  QGroupBox* brush = PenFrameGroup(this, PenFrameQText(TextId::PenFrameGroupBrush), 0, 118, 352, 168);
  // Makes the edit and slider of one value and ties both to it. The edit sits 2 higher than the
  // slider but is 4 taller, so their centres line up: at y = 22 the edit spans 20 to 40 and the
  // slider 22 to 38. The stored callbacks keep a reference to value, which must therefore be a
  // member of the model and not a local.
  const auto valueRow = [&](TPenFrameValue& value, TNumEdit*& edit, TGraphicTrackbar*& track, int y) {
    edit = PenFrameEdit(brush, value.Num, "%1.0f", 296, y - 2);
    track = PenFrameTrack(brush, edit, 134, y, 156);
    TGraphicTrackbar* t = track;
    track->OnChange = [this, &value, t] {
      if (!refreshing_) model_.TrackMoved(value, t->Position());
    };
    // Only the slider is set here; the edit follows value.Num.
    refreshers_.push_back([&value, t] { t->SetPosition(value.Track); });
  };
  int y = 22;
  PenFrameGlyph(brush, kgDensity, 12, y);
  valueRow(m.Density, EdtDensity, TrackDensity, y);
  y += 28;
  PenFrameGlyph(brush, kgBrushSpace, 12, y);
  valueRow(m.Space, EdtSpace, TrackSpace, y);
  // The rows are 28 apart: density is at 22 and spacing at 50, so the three effects come at 78,
  // 106 and 134.
  for (int i = 0; i < 3; ++i) {
    y += 28;
    GlyphEffect[i] = PenFrameGlyph(brush, m.EffectGlyph(), 12, y);
    StaticEffect[i] = new QLabel(brush);
    StaticEffect[i]->setGeometry(32, y - 2, 100, 20);
    valueRow(m.Effects[i], EdtEffect[i], TrackEffect[i], y);
    StaticEffect[i]->setBuddy(EdtEffect[i]);
    // Caption, glyph and enabled state are asked of the model at each refresh, and the row's four
    // widgets are enabled or greyed together.
    refreshers_.push_back([this, i] {
      const bool on = model_.EffectEnabled(i);
      StaticEffect[i]->setText(QString::fromStdString(model_.EffectCaption(i)));
      GlyphEffect[i]->SetGlyphType(model_.EffectGlyph());
      // The casts give the list a single element type, which the loop over a braced list needs.
      for (QWidget* w : {static_cast<QWidget*>(StaticEffect[i]), static_cast<QWidget*>(GlyphEffect[i]),
                         static_cast<QWidget*>(EdtEffect[i]), static_cast<QWidget*>(TrackEffect[i])})
        w->setEnabled(on);
    });
  }

  QGroupBox* pressure = PenFrameGroup(this, PenFrameQText(TextId::PenFrameGroupPressure), 0, 292, 352, 88);
  PrsGamma = new TPressureGamma(pressure);
  PrsGamma->setGeometry(12, 24, 40, 40);
  // The curve and the edit beside it show the same gamma: dragging the curve hands its value to
  // the model, and the refresher below sets the curve from m.Gamma.
  PrsGamma->OnChange = [this] {
    if (!refreshing_) model_.CurveChanged(PrsGamma->Gamma());
  };
  EdtPrsGamma = PenFrameEdit(pressure, m.Gamma, "%1.2f", 60, 34, 48);
  PenFrameGlyph(pressure, kgPrsDensity, 124, 26);
  ChkPrsDensity = new QCheckBox(PenFrameQText(TextId::PenFramePrsDensity), pressure);
  ChkPrsDensity->setGeometry(144, 24, 200, 20);
  connect(ChkPrsDensity, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) model_.SetPressureDensity(on);
  });
  PenFrameGlyph(pressure, kgPrsRadius, 124, 52);
  ChkPrsRadius = new QCheckBox(PenFrameQText(TextId::PenFramePrsRadius), pressure);
  ChkPrsRadius->setGeometry(144, 50, 200, 20);
  connect(ChkPrsRadius, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) model_.SetPressureSize(on);
  });

  refreshers_.push_back([this] {
    const QString name = QString::fromStdString(model_.Name());
    // setText moves the cursor to the end, so the text is replaced only when it differs; otherwise
    // typing in the middle of a name would lose its place.
    if (EdtName->text() != name) EdtName->setText(name);
    CmbType->setCurrentIndex(model_.KindRow());
    CmbType->setEnabled(model_.KindEnabled());
    BoxIcon->SetPicture(model_.IconDisplay());
    BtnIconRemove->setEnabled(model_.IconRemoveEnabled());
    PrsGamma->SetGamma(model_.Gamma.GetValue());
    ChkPrsDensity->setChecked(model_.PressureDensity());
    ChkPrsRadius->setChecked(model_.PressureSize());
  });
  // The hooks are set once all controls and refreshers exist, because a refresh uses every one of
  // them.
  model_.OnControlsChanged = [this] { Refresh(); };
  // The frame's own OnChange is looked up at the time of the call, so the owner can set or replace
  // it after construction.
  model_.OnChange = [this] {
    if (OnChange) OnChange();
  };
  Refresh();
}

// Members are destroyed before the QWidget base deletes its children, so without this the edits
// and sliders would outlive the model they point to. The hooks are cleared first, so that nothing
// the children do while going can start a refresh.
TFramePenMtdEditor::~TFramePenMtdEditor() {
  model_.OnControlsChanged = nullptr;
  model_.OnChange = nullptr;
  PenFrameDropChildren(this);
}

void TFramePenMtdEditor::Refresh() {
  // A refresher may make the model or a control report a change; the nested call is dropped and
  // the running one carries on.
  if (refreshing_) return;
  refreshing_ = true;
  {
    // The blockers silence Qt signals only. The sliders and the curve report through plain
    // callbacks, which is why refreshing_ is needed as well.
    const QSignalBlocker a(CmbType), b(ChkPrsDensity), c(ChkPrsRadius);
    for (const auto& refresh : refreshers_) refresh();
  }
  refreshing_ = false;
}

// ---- the nib page -------------------------------------------------------------------------

TFramePenNibEditor::TFramePenNibEditor(QWidget* parent) : QWidget(parent) {
  resize(TPenNibFrameModel::kWidth, TPenNibFrameModel::kHeight);
  TPenNibFrameModel& m = model_;

  QGroupBox* shape = PenFrameGroup(this, PenFrameQText(TextId::NibFrameGroupShape), 0, 0, 352, 128);
  int y = 22;
  PenFrameGlyph(shape, kgNibRadius, 12, y);
  // The radius and scale edits share one place, and the refresher below shows just one of them.
  EdtRadius = PenFrameEdit(shape, m.Radius.Num, "%1.1f", 268, y - 2, 48);
  EdtScale = PenFrameEdit(shape, m.Scale.Num, "%1.0f", 268, y - 2, 48);
  LblRadiusUnit = new QLabel(shape);
  LblRadiusUnit->setGeometry(320, y - 2, 28, 20);
  TrackRadius = PenFrameTrack(shape, EdtRadius, 34, y, 226);
  TrackRadius->OnChange = [this] {
    if (!refreshing_) model_.SizeTrackMoved(TrackRadius->Position());
  };
  // A bitmap nib is sized by scale, any other by radius. The one slider serves both, so its focus
  // target, unit text and position switch along with the visible edit.
  refreshers_.push_back([this] {
    const bool bitmap = model_.IsBitmap();
    EdtRadius->setVisible(!bitmap);
    EdtScale->setVisible(bitmap);
    TrackRadius->SetFocusControl(bitmap ? static_cast<QWidget*>(EdtScale) : static_cast<QWidget*>(EdtRadius));
    LblRadiusUnit->setText(QString::fromStdString(model_.UnitText()));
    TrackRadius->SetPosition(model_.SizeTrack());
  });
  // The slider's width is worked out so that it ends at x = 260 wherever it starts, 8 before the
  // edit: from 34 it is 226 wide, from 76 it is 184.
  const auto valueRow = [&](TPenFrameValue& value, TNumEdit*& edit, TGraphicTrackbar*& track, int row,
                            int trackLeft) {
    edit = PenFrameEdit(shape, value.Num, "%1.0f", 268, row - 2, 48);
    track = PenFrameTrack(shape, edit, trackLeft, row, 260 - trackLeft);
    TGraphicTrackbar* t = track;
    track->OnChange = [this, &value, t] {
      if (!refreshing_) model_.TrackMoved(value, t->Position());
    };
    refreshers_.push_back([&value, t] { t->SetPosition(value.Track); });
  };
  y += 26;
  PenFrameGlyph(shape, kgNibMinRadius, 12, y);
  valueRow(m.MinRadius, EdtMinRad, TrackMinRad, y, 34);
  (new QLabel(QStringLiteral("%"), shape))->setGeometry(320, y - 2, 28, 20);
  y += 26;
  auto* aspect = new QLabel(PenFrameQText(TextId::NibFrameAspect), shape);
  aspect->setGeometry(12, y - 2, 60, 20);
  valueRow(m.Aspect, EdtAspect, TrackAspect, y, 76);
  aspect->setBuddy(EdtAspect);
  (new QLabel(QStringLiteral("%"), shape))->setGeometry(320, y - 2, 28, 20);
  y += 26;
  PenFrameGlyph(shape, kgDegree, 12, y + 2);
  EdtDegree = PenFrameEdit(shape, m.Degree.Num, "%1.0f", 268, y, 48);
  TrackDegree = PenFrameTrack(shape, EdtDegree, 34, y - 2, 24);
  // The helper makes every slider 16 high, so this one is made square afterwards for its round
  // form.
  TrackDegree->resize(24, 24);
  TrackDegree->SetOrientation(gtClockWise);
  TrackDegree->OnChange = [this] {
    if (!refreshing_) model_.TrackMoved(model_.Degree, TrackDegree->Position());
  };
  refreshers_.push_back([this] { TrackDegree->SetPosition(model_.Degree.Track); });

  QGroupBox* spread =
      PenFrameGroup(this, PenFrameQText(TextId::NibFrameGroupDistribution), 0, 132, 352, 118);
  // The map shows the model's own graph, which outlives it.
  AirMap = new TAirMapControl(spread, std::shared_ptr<TAirMapControlModel>(std::shared_ptr<void>(), &m.Map()));
  AirMap->setGeometry(12, 20, TPenNibFrameModel::kMapSize, TPenNibFrameModel::kMapSize);
  // The buttons are built over the model's own items, so no click handler is connected here. They
  // stand 36 apart, from x = 116 to 296.
  for (int i = 0; i < 6; ++i) {
    BtnDistribute[i] = new TItemButton(spread, m.DistributionButton(i));
    BtnDistribute[i]->setGeometry(116 + i * 36, 20, TPenNibFrameModel::kButtonSize, TPenNibFrameModel::kButtonSize);
    m.DistributionButton(i)->Redraw();
  }
  PenFrameGlyph(spread, kgFlat, 116, 68);
  EdtFlat = PenFrameEdit(spread, m.Flat, "%1.0f", 136, 66);
  PenFrameGlyph(spread, kgAdd, 228, 68);
  EdtAdd = PenFrameEdit(spread, m.Add, "%1.0f", 248, 66);

  QGroupBox* bitmap = PenFrameGroup(this, PenFrameQText(TextId::NibFrameGroupBitmap), 0, 254, 352, 104);
  BoxShape = new TPenFrameImageBox(bitmap);
  BoxShape->setGeometry(12, 20, 154, 76);
  BoxShape->OnResized = [this] { model_.ShapeBoxResized(BoxShape->width(), BoxShape->height()); };
  // The box got its size before OnResized was set, and Qt holds back the resize event of a hidden
  // widget until it is shown. The model is therefore told the first size, 154 × 76, directly.
  model_.ShapeBoxResized(BoxShape->width(), BoxShape->height());
  BtnShapeLoad = new QPushButton(PenFrameQText(TextId::NibFrameShapeLoad), bitmap);
  BtnShapeLoad->setGeometry(178, 20, 162, 24);
  connect(BtnShapeLoad, &QPushButton::clicked, this, [this] { model_.LoadShape(); });
  BtnShapeCreate = new QPushButton(PenFrameQText(TextId::NibFrameShapeCreate), bitmap);
  BtnShapeCreate->setGeometry(178, 46, 162, 24);
  connect(BtnShapeCreate, &QPushButton::clicked, this, [this] { model_.CreateShape(); });
  BtnShapeRemove = new QPushButton(PenFrameQText(TextId::NibFrameShapeRemove), bitmap);
  BtnShapeRemove->setGeometry(178, 72, 162, 24);
  connect(BtnShapeRemove, &QPushButton::clicked, this, [this] { model_.RemoveShape(); });
  for (QPushButton* b : {BtnShapeLoad, BtnShapeCreate, BtnShapeRemove}) b->setAutoDefault(false);

  PenFrameGlyph(this, kgAntiAlias, 12, 364);
  ChkAntiAlias = new QCheckBox(PenFrameQText(TextId::NibFrameAntiAlias), this);
  ChkAntiAlias->setGeometry(32, 362, 300, 20);
  connect(ChkAntiAlias, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) model_.SetAntiAlias(on);
  });

  // The shape picture is handed over again at each refresh, since the model may have replaced or
  // redrawn it.
  refreshers_.push_back([this] {
    BoxShape->SetPicture(model_.ShapeDisplay());
    BtnShapeRemove->setEnabled(model_.ShapeRemoveEnabled());
    BtnShapeCreate->setEnabled(model_.CreateEnabled());
    ChkAntiAlias->setChecked(model_.AntiAlias());
  });
  model_.OnControlsChanged = [this] { Refresh(); };
  model_.OnChange = [this] {
    if (OnChange) OnChange();
  };
  Refresh();
}

// Takes the controls down before the model, as the method page does; here the air map and the
// distribution buttons also show objects inside the model.
TFramePenNibEditor::~TFramePenNibEditor() {
  model_.OnControlsChanged = nullptr;
  model_.OnChange = nullptr;
  PenFrameDropChildren(this);
}

// The refresh is needed because the create button's enabled state is read from the model, which
// now has another document.
void TFramePenNibEditor::SetActiveDocument(TPaper* paper) {
  model_.SetActiveDocument(paper);
  Refresh();
}

void TFramePenNibEditor::Refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  {
    // The anti-alias box is the one control here whose Qt signal a refresh can set off; the
    // sliders are held back by refreshing_.
    const QSignalBlocker a(ChkAntiAlias);
    for (const auto& refresh : refreshers_) refresh();
  }
  refreshing_ = false;
}

}  // namespace kp
