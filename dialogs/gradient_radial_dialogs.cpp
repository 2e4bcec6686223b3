/*
 * Builds the gradient map and radial blur forms and runs them. The gradient map form takes its
 * list view from the model and shows it in a list widget, with a menu whose ticks follow the
 * model. The radial blur form has two number edits and a picker for the centre; the picker widget
 * passes mouse input to a track area in the model, which calls back to repaint and to move the
 * focus. In both runners the model has to outlive the form.
 */
#include "dialogs/gradient_radial_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>

#include "paint/gradset.h"
#include "paint/tool_window.h"
#include "raster/texts.h"
#include "widgets/item_list_widget.h"
#include "widgets/num_edit.h"

namespace kp {

namespace {

// The right column, under the preview box.
constexpr int kGradRadRightX = 240, kGradRadFirstRowY = 104;
// Four rows of the small list and the frame.
constexpr int kGradRadListHeight = 104;
// A named constant because the rows take the unit by address.
constexpr TextId kGradRadPixels = TextId::FltPixelUnit;

}  // namespace

// ---- the centre picker ----------------------------------------------------------------------------

TrackAreaWidget::TrackAreaWidget(TTrackArea& area, QWidget* parent) : KitControl(parent), area_(area) {
  // The area reports its changes through this hook, and update() only schedules a repaint.
  area_.OnInvalidate = [this] { update(); };
}

// The area belongs to the model and outlives this widget, so the hooks are cleared; a later call
// would reach a destroyed object.
TrackAreaWidget::~TrackAreaWidget() {
  area_.OnInvalidate = nullptr;
  area_.OnFocus = nullptr;
}

void TrackAreaWidget::SetFocusControl(QWidget* control) {
  // A guarded pointer turns null when the control is deleted, so the hook then does nothing.
  QPointer<QWidget> target(control);
  area_.OnFocus = [target] {
    if (target) target->setFocus(Qt::MouseFocusReason);
  };
}

void TrackAreaWidget::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  area_.MouseDown(at.x(), at.y());
}

void TrackAreaWidget::MouseMove(QMouseEvent* event) {
  // A move event carries no button of its own, so the held buttons are tested, unlike in
  // MouseDown.
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint at = event->position().toPoint();
  area_.MouseMove(at.x(), at.y());
}

void TrackAreaWidget::MouseUp(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) area_.MouseUp();
}

void TrackAreaWidget::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  // Keeps the bounds of the area in the same pixels as the mouse positions passed to it.
  area_.SetBounds(width(), height());
}

// ---- gradient map ----------------------------------------------------------------------------------

GradientMapDialog::GradientMapDialog(TGradientMapModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterGradateMap, &model.Frame(), owner), map_(model) {
  const int y = ControlsTop();
  QLabel* label = AddLabel(TextId::FltGradationLabel, 8, y, 200);
  // Ownership passes from the model to this pointer and then into the list widget, so the display
  // mode is set while the list is still at hand.
  std::unique_ptr<TGradientListView> list = model.TakeList();
  list->SetDisplayMode(lvmListSmall);
  List = new TItemListWidget(std::move(list), this);
  List->setGeometry(8, y + 20, 328, kGradRadListHeight);
  List->AttachScrollBar();
  // right() is x + width - 1, here 335, so a form 350 wide gives a margin of 14.
  listRightMargin_ = width() - List->geometry().right() - 1;
  label->setBuddy(List);
  Reverse = AddCheck(model.Reverse, TextId::FltReverseCheck, kGradRadRightX, kGradRadFirstRowY, 96);

  PopMenu = new QMenu(this);
  const auto& items = GradMapMenuItems();
  for (int32_t i = 0; i < kGradMapMenuItems; ++i) {
    QAction* action = PopMenu->addAction(QString::fromUtf8(Text(items[i].Caption)));
    action->setCheckable(true);
    // i is captured by value, as the action fires after the loop has ended.
    connect(action, &QAction::triggered, this, [this, i] { map_.ChooseMenuItem(i); });
    MenuItems[i] = action;
  }
  // A checkable action flips its own tick when chosen, so the ticks are set anew from the model
  // before each showing.
  connect(PopMenu, &QMenu::aboutToShow, this, [this] {
    const int32_t checked = map_.CheckedMenuItem();
    for (int32_t i = 0; i < kGradMapMenuItems; ++i) MenuItems[i]->setChecked(i == checked);
  });
  FitHeight(y + 24 + kGradRadListHeight);
}

void GradientMapDialog::resizeEvent(QResizeEvent* event) {
  FilterDialog::resizeEvent(event);
  // Keeps the right margin: with a margin of 14, a form 400 wide gives 400 - 8 - 14 = 378. The
  // lower limit of 1 avoids a negative width.
  if (List) List->resize(std::max(width() - List->x() - listRightMargin_, 1), List->height());
}

void GradientMapDialog::contextMenuEvent(QContextMenuEvent* event) {
  PopMenu->exec(event->globalPos());
  event->accept();
}

// ---- radial blur -----------------------------------------------------------------------------------

RadialBlurDialog::RadialBlurDialog(TRadialBlurModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterBlurZoom, &model.Frame(), owner) {
  int y = ControlsTop();
  Amount = AddValueRow(model.Amount, TextId::FltAmountLabelA, "%1.0f", y, false, &kGradRadPixels);
  Amount.Edit->setMaxLength(4);
  y += 44;
  AddLabel(TextId::FltCentreLabel, 8, y, 96);
  y += 22;
  // The numbers at the left, the picker beside them.
  QLabel* xLabel = AddLabel(TextId::FltCentreXLabel, 16, y, 20);
  CentreX = AddNumEdit(model.CentreX, "%1.0f", 40, y, 56);
  CentreX->setMaxLength(7);
  xLabel->setBuddy(CentreX);
  AddLabel(kGradRadPixels, 100, y, 24);
  QLabel* yLabel = AddLabel(TextId::FltCentreYLabel, 16, y + 26, 20);
  CentreY = AddNumEdit(model.CentreY, "%1.0f", 40, y + 26, 56);
  CentreY->setMaxLength(7);
  yLabel->setBuddy(CentreY);
  AddLabel(kGradRadPixels, 100, y + 26, 24);
  Picker = new TrackAreaWidget(model.Picker, this);
  // Spans y - 6 to y + 54, beside both number rows, and its lower edge sets the height of the
  // form.
  Picker->setGeometry(132, y - 6, 96, 60);
  // A press on the picker can so hand the focus to the X edit.
  Picker->SetFocusControl(CentreX);
  FitHeight(y + 54);
}

// ---- the runners ------------------------------------------------------------------------------------

bool RunDialogGradientMap4(DialogMemory& memory, SFltGradMap& params, CFlt4Core& run, QWidget* owner) {
  CGradMngr* set = ToolWindow().GradationManager();
  // Without a gradation manager there is nothing to choose from; no form is shown and params stays
  // unchanged.
  if (!set) return false;
  TGradientMapModel model(memory, set);
  GradientMapDialog form(model, owner);
  // The record holds the stops by reference: copied as a whole.
  if (!RunFilterDialog(form, model, run, nullptr)) return false;
  params = model.Params();
  return true;
}

// This record goes through the common runner, unlike the gradient map above.
bool RunDialogRadialBlur4(DialogMemory& memory, SFltBlurZoom& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TRadialBlurModel, RadialBlurDialog>(memory, params, run, owner);
}

}  // namespace kp
