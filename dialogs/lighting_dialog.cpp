/*
 * Shows the lighting filter's form: two pictures of the light that can be dragged, and lists,
 * colours and numbers beside them, all over one model. The view widgets hold no state of the drag
 * themselves; they pass left-button events and their size to the model's views, which ask for a
 * repaint through OnInvalidate. Controls call the model's setters or are tied to its numbers, and
 * refreshers bring the kind list and the enabled edits up to date. The model must outlive the form
 * and its widgets, because they keep references to it.
 */
#include "dialogs/lighting_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

#include "raster/texts.h"
#include "widgets/color_cell_widgets.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {

// ---- the two views ----------------------------------------------------------------------------------

LightPreviewWidget::LightPreviewWidget(TLightPreview& view, QWidget* parent) : KitControl(parent), view_(view) {
  view_.OnInvalidate = [this] { update(); };
}

// The view belongs to the model and outlives the widget, so its hook must not be left calling
// update() on a destroyed widget.
LightPreviewWidget::~LightPreviewWidget() { view_.OnInvalidate = nullptr; }

void LightPreviewWidget::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  view_.MouseDown(event->position().toPoint().x(), event->position().toPoint().y());
}

void LightPreviewWidget::MouseMove(QMouseEvent* event) {
  // In a move event Qt's button() names no button, so the held buttons are tested instead. A
  // release is the other way round: buttons() no longer holds the released one, so MouseUp tests
  // button().
  if (!(event->buttons() & Qt::LeftButton)) return;
  view_.MouseMove(event->position().toPoint().x(), event->position().toPoint().y());
}

void LightPreviewWidget::MouseUp(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) view_.MouseUp();
}

void LightPreviewWidget::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  // The view gets its size in the same widget pixels as the mouse positions, so the two agree
  // after a resize.
  view_.SetBounds(width(), height());
}

// The side view works by the same rules as the preview above: left button only, and the hook is
// set here and cleared in the destructor.
LightSideWidget::LightSideWidget(TLightControl& view, QWidget* parent) : KitControl(parent), view_(view) {
  view_.OnInvalidate = [this] { update(); };
}

LightSideWidget::~LightSideWidget() { view_.OnInvalidate = nullptr; }

void LightSideWidget::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  view_.MouseDown(event->position().toPoint().x(), event->position().toPoint().y());
}

void LightSideWidget::MouseMove(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  view_.MouseMove(event->position().toPoint().x(), event->position().toPoint().y());
}

void LightSideWidget::MouseUp(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) view_.MouseUp();
}

void LightSideWidget::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  view_.SetBounds(width(), height());
}

// ---- the form ------------------------------------------------------------------------------------------

namespace {

constexpr int kLightingWidth = 448, kLightingHeight = 380;

}  // namespace

LightingDialog::LightingDialog(TLightingModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterLighting, nullptr, owner), lighting_(model) {
  resize(kLightingWidth, kLightingHeight);
  // Moves the base form's preview box down and keeps its left edge; the button added at the end
  // takes the place above it, at 72.
  CheckBoxPreview()->move(CheckBoxPreview()->x(), 103);
  Top = new LightPreviewWidget(model.Top, this);
  Top->setGeometry(16, 8, 208, 208);
  Side = new LightSideWidget(model.Side, this);
  Side->setGeometry(240, 8, 88, 208);
  // These are named locals because the calls below take a unit by address, with null meaning no
  // unit in the number table.
  const TextId percent = TextId::FltPercentUnit, degrees = TextId::FltDegreeUnit;

  // Left: the kind, the light, the ambient term.
  QLabel* kindLabel = AddLabel(TextId::FltLightKindLabel, 16, 224, 56);
  Kind = new QComboBox(this);
  Kind->setGeometry(72, 223, 152, 22);
  // The order of the items is the numbering of the kinds: the row goes to SelectKind, and
  // model.Kind comes back as the row.
  for (const TextId item : {TextId::FltLightPointItem, TextId::FltLightWarmItem, TextId::FltLightSpotItem})
    Kind->addItem(QString::fromUtf8(Text(item)));
  kindLabel->setBuddy(Kind);
  connect(Kind, &QComboBox::currentIndexChanged, this, [&model](int index) { model.SelectKind(index); });
  // Without the blocker, showing the model's kind would call SelectKind again from within a
  // refresh.
  AddRefresher([this, &model] {
    const QSignalBlocker quiet(Kind);
    Kind->setCurrentIndex(model.Kind);
  });
  AddLabel(TextId::FltLightColorLabel, 16, 256, 40);
  // The cell starts with the model's colour and reports a new one through the setter, so the model
  // learns of the change.
  LightColor = AddColorCell(model.LightColor, [&model](uint32_t c) { model.SetLightColor(c); }, 72, 256, 40, 20);
  Intensity = AddValueRow(model.Intensity, TextId::FltLightIntensityLabel, "%1.0f", 284, false, &percent, 16);
  Range = AddValueRow(model.Range, TextId::FltLightRangeLabel, "%1.0f", 328, false, &percent, 16);
  AddLabel(TextId::FltAmbientColorLabel, 16, 376, 40);
  Ambient = AddColorCell(model.Ambient, [&model](uint32_t c) { model.SetAmbient(c); }, 72, 376, 40, 20);
  Level = AddValueRow(model.Level, TextId::FltLightLevelLabel, "%1.0f", 404, true, &percent, 16);

  // Right: the place and the direction.
  struct TNumberRow {
    TNumMngr& num;
    TextId label;
    const TextId* unit;
    TNumEdit*& edit;
  };
  // Each row's last member is a reference to one of the form's pointers, so the loop's assignment
  // to row.edit fills X, Y, Height, Angle, Tilt and Spread. A row added here needs a matching
  // member in the form.
  const TNumberRow numbers[] = {
      {model.X, TextId::FltFloorXLabel, nullptr, X},
      {model.Y, TextId::FltFloorYLabel, nullptr, Y},
      {model.Height, TextId::FltFloorZLabel, nullptr, Height},
      {model.Angle, TextId::FltFloorHeadingLabel, &degrees, Angle},
      {model.Tilt, TextId::FltLightTiltLabel, &degrees, Tilt},
      {model.Spread, TextId::FltLightSpreadLabel, &degrees, Spread},
  };
  // Rows are 26 pixels apart, so the six of them start at 224, 250 and so on down to 354.
  int y = 224;
  for (const TNumberRow& row : numbers) {
    QLabel* label = AddLabel(row.label, 248, y, 72);
    row.edit = AddNumEdit(row.num, "%1.0f", 324, y, 56);
    row.edit->SetAlignment(Qt::AlignRight);
    label->setBuddy(row.edit);
    if (row.unit) AddLabel(*row.unit, 384, y, 20);
    y += 26;
  }
  Defaults = AddButton(model.DefaultsId(), TextId::FltDefaultsButtonD, 344, 72);
  AnchorTopRight(Defaults);
  // The place stays editable for every kind, while the three direction edits follow
  // DirectionEnabled(). It is asked again at each refresh, since the answer can change while the
  // form is open.
  AddRefresher([this, &model] {
    for (TNumEdit* edit : {Angle, Tilt, Spread}) edit->setEnabled(model.DirectionEnabled());
  });
  FitHeight(448);
}

bool RunDialogLighting4(DialogMemory& memory, SFltParamArray& params, CFlt4Core& run, QWidget* owner) {
  // Declared before the form so that it is destroyed last; the widgets' destructors still reach
  // into its views.
  TLightingModel model(memory);
  LightingDialog form(model, owner);
  // The record holds its light as a payload: copied as a whole.
  if (!RunFilterDialog(form, model, run, nullptr)) return false;
  // Reached only after OK, so a cancelled dialog leaves the caller's record untouched.
  params = model.Params();
  return true;
}

}  // namespace kp
