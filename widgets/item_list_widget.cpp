/*
 * Puts a TkPListView on the screen and carries traffic both ways: Qt input goes to the view in its
 * own coordinates, and the view calls back through IListViewHost to repaint, scroll, drag,
 * auto-scroll or open a popup. The scroll bar is a sibling widget that copies the view's scroll
 * model, and syncing_ keeps that copying from coming back as user scrolling. A drag runs through
 * TDragController, with one shared pointer remembering which list lies under it. The drag ends in
 * the source list's EndDrag, whether it was dropped on a list or cancelled.
 */
#include "widgets/item_list_widget.h"

#include "widgets/preset_popup_form.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kp {

namespace {

// On a release Qt no longer counts the released button among the held ones, so a left MouseUp
// arrives without ssLeft.
uint32_t ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  uint32_t shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (buttons & Qt::LeftButton) shift |= ssLeft;
  return shift;
}

// The list under a drag last (its insertion mark is taken away when the
// drag moves on).
QPointer<TItemListWidget>& HoveredList() {
  // A QPointer, so it turns null by itself if the list is destroyed in the middle of a drag.
  static QPointer<TItemListWidget> hovered;
  return hovered;
}

// The popup as the view sees it. Destroying it only schedules the window's
// deletion: the view retires its popup from inside the popup's close.
class TQtListPopup final : public IListPopup {
 public:
  // The form's callbacks capture this object, so the destructor has to clear them before it goes.
  TQtListPopup(TPopupBaseForm* form, TItemListWidget* list, QWidget* owner)
      : form_(form), list_(list), owner_(owner) {
    form_->OnPopup = [this](TPopupBaseForm&) {
      if (OnOpened) OnOpened();
    };
    form_->OnClose = [this](TPopupBaseForm&) {
      if (OnClosed) OnClosed();
    };
  }
  // The callbacks are cleared before ClosePopup, so this close does not report OnClosed to a view
  // that is already retiring the popup. The form may be gone by now if its parent was destroyed
  // first.
  ~TQtListPopup() override {
    if (form_) {
      form_->OnPopup = nullptr;
      form_->OnClose = nullptr;
      if (form_->Shown()) form_->ClosePopup();
      form_->deleteLater();
    }
  }
  TkPListView* List() override { return form_ && list_ ? &list_->View() : nullptr; }
  int32_t CloseResult() const override { return form_ ? form_->CloseResult() : 0; }
  // Both the point and the rectangle come in the owner's coordinates. The rectangle is given by
  // its edges: l = 10 and r = 50 become a width of 40.
  void Show(TPoint at, const TRectLTRB& keepClear) override {
    if (!form_ || !owner_) return;
    const QPoint global = owner_->mapToGlobal(QPoint(at.x, at.y));
    const QRect avoid(owner_->mapToGlobal(QPoint(keepClear.l, keepClear.t)),
                      QSize(keepClear.r - keepClear.l, keepClear.b - keepClear.t));
    form_->SetPressOpen(true);
    form_->Popup(global.x(), global.y(), &avoid);
  }

 private:
  QPointer<TPopupBaseForm> form_;
  QPointer<TItemListWidget> list_;
  QPointer<QWidget> owner_;
};

}  // namespace

// The other constructor works on the view while the parameter still owns it. Moving the pointer
// afterwards does not move the view, so view_ stays valid.
TItemListWidget::TItemListWidget(std::unique_ptr<TkPListView> view, QWidget* parent)
    : TItemListWidget(*view, parent) {
  owned_ = std::move(view);
}

TItemListWidget::TItemListWidget(TkPListView& view, QWidget* parent) : KitControl(parent), view_(&view) {
  view_->SetHost(this);
  view_->DragThresholdX = view_->DragThresholdY = QApplication::startDragDistance();
  SetAcceptsWheel(true);
  setMouseTracking(true);
  // The bar is a child of the parent, not of this widget, so the destructor must delete it itself.
  scrollBar_ = new QScrollBar(Qt::Vertical, parent);
  scrollBar_->setFocusPolicy(Qt::NoFocus);
  // Dragging the slider, the arrows and paging all end in valueChanged; the slider being down
  // tells a drag (Track) from the rest (Position).
  connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (syncing_) return;
    int32_t position = value;
    view_->ScrollBarScroll(scrollBar_->isSliderDown() ? TScrollCode::Track : TScrollCode::Position,
                           position);
  });
  connect(scrollBar_, &QScrollBar::sliderPressed, this, [this] {
    int32_t position = scrollBar_->value();
    view_->ScrollBarScroll(TScrollCode::Track, position);
  });
  connect(scrollBar_, &QScrollBar::sliderReleased, this, [this] {
    int32_t position = scrollBar_->value();
    view_->ScrollBarScroll(TScrollCode::EndScroll, position);
  });
  autoScroll_.setSingleShot(false);
  connect(&autoScroll_, &QTimer::timeout, this, [this] { TickAutoScroll(); });
  SyncBounds();
  ScrollModelChanged();
}

TItemListWidget::~TItemListWidget() {
  if (HoveredList() == this) HoveredList() = nullptr;
  // The view's popup and the scroll bar go before the view.
  view_->SetHost(nullptr);
  // Null if the parent has already deleted the bar, and deleting null does nothing.
  delete scrollBar_.data();
}

void TItemListWidget::AttachScrollBar() {
  if (scrollBar_ && scrollBar_->parentWidget() != parentWidget())
    scrollBar_->setParent(parentWidget());
  ScrollModelChanged();
}

// The view is told its place in the parent, because the bar's bounds are applied unconverted to a
// sibling. That is why a move has to sync as well as a resize.
void TItemListWidget::SyncBounds() {
  view_->SetBounds(x(), y(), width(), height());
  ScrollModelChanged();
}

void TItemListWidget::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  SyncBounds();
}

void TItemListWidget::moveEvent(QMoveEvent* event) {
  KitControl::moveEvent(event);
  SyncBounds();
}

void TItemListWidget::ScrollModelChanged() {
  if (!scrollBar_) return;
  const TListScrollModel& s = view_->ScrollBar();
  // Setting the range or value emits valueChanged, which must not reach the view as scrolling. For
  // the range below: with Min 0, Max 9 and a page of 4 the last top row is 9 - 4 + 1 = 6, showing
  // rows 6 to 9; a list shorter than its page stays at Min.
  syncing_ = true;
  // The bar's maximum is the last row; Qt's is the last top row.
  scrollBar_->setRange(s.Min, std::max(s.Min, s.Max - s.PageSize + 1));
  scrollBar_->setPageStep(std::max(s.PageSize, 1));
  scrollBar_->setSingleStep(s.SmallChange);
  scrollBar_->setValue(s.Position);
  scrollBar_->setEnabled(s.Enabled);
  scrollBar_->setGeometry(s.Bounds.x, s.Bounds.y, s.Bounds.w, std::max(s.Bounds.h, 0));
  // Without a parent the bar would open as a window of its own, so it stays hidden until
  // AttachScrollBar finds one.
  scrollBar_->setVisible(s.Visible && parentWidget() && !isHidden());
  scrollBar_->raise();
  syncing_ = false;
}

// The view paints straight into the control's surface, so the Render path of the base class is not
// used.
const TMemoryGraphic* TItemListWidget::Picture() {
  view_->PaintControl(Surface());
  return &Surface();
}

bool TItemListWidget::HitTest(QPoint point) const {
  return view_->HitsView(point.x(), point.y());
}

bool TItemListWidget::WheelHitTest(QPoint point) const { return rect().contains(point); }

void TItemListWidget::MouseDown(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const uint32_t shift = ShiftOf(event->modifiers(), event->buttons());
  if (event->button() == Qt::RightButton)
    view_->RightMouseDown(p.x(), p.y(), shift);
  else if (event->button() == Qt::LeftButton)
    view_->MouseDown(p.x(), p.y(), shift);
  setCursor(Qt::ArrowCursor);
}

void TItemListWidget::MouseMove(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  view_->MouseMove(p.x(), p.y(), ShiftOf(event->modifiers(), event->buttons()));
}

void TItemListWidget::MouseUp(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton)
    view_->MouseUp(p.x(), p.y(), ShiftOf(event->modifiers(), event->buttons()));
}

void TItemListWidget::MouseDoubleClick(QMouseEvent* event) {
  // A double click may open the item's editor: a popup this list lies in
  // stays until the editor returns.
  const TPopupBaseForm::TKeepAlive keep(qobject_cast<TPopupBaseForm*>(window()));
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton)
    view_->DoubleClick(p.x(), p.y(), ShiftOf(event->modifiers(), event->buttons()));
}

void TItemListWidget::MouseEnter() {
  const QPoint p = GetControlCursorPos(this);
  view_->MouseEnter(p.x(), p.y());
}

void TItemListWidget::MouseLeave() { view_->MouseLeave(); }

void TItemListWidget::wheelEvent(QWheelEvent* event) {
  // WheelStep is called without a position, so it is kept here before the base class counts the
  // steps.
  wheelAt_ = event->position().toPoint();
  KitControl::wheelEvent(event);
}

// The base class has already gathered small turns into whole steps, so each call passes on one
// full notch: a turn of 240 arrives as two calls of 120.
void TItemListWidget::WheelStep(int direction, Qt::KeyboardModifiers modifiers) {
  view_->DoMouseWheel(ShiftOf(modifiers, Qt::NoButton), direction > 0 ? 120 : -120,
                      {wheelAt_.x(), wheelAt_.y()});
}

void TItemListWidget::HintChanged() {
  CancelHint();
  SetHint(view_->ShowHint() ? QString::fromStdString(view_->Hint()) : QString());
}

TPoint TItemListWidget::ViewToScreen(TPoint point) {
  const QPoint global = mapToGlobal(QPoint(point.x, point.y));
  return {global.x(), global.y()};
}

// ---- dragging ------------------------------------------------------------------------------

void TItemListWidget::BeginDrag() {
  // The list is both the source widget that targets see and the IDragSource that hears of a
  // cancel. dragStarted fires only if the controller took the drag.
  if (TDragController::Instance().Begin(this, this) && dragStarted) dragStarted();
}

// Whether a drag was on is read before MouseUp, because that call makes the view let go of its
// item. A call with no drag running therefore does not fire dragEnded.
void TItemListWidget::EndDrag() {
  LeaveHoveredTarget();
  const QPoint p = GetControlCursorPos(this);
  const bool wasDragging = view_->Dragging();
  view_->MouseUp(p.x(), p.y(), 0);
  if (wasDragging && dragEnded) dragEnded();
}

// The shared pointer is cleared before the view is told, so a nested call finds no list to leave.
void TItemListWidget::LeaveHoveredTarget() {
  TItemListWidget* hovered = HoveredList();
  HoveredList() = nullptr;
  if (hovered && hovered->view_->Dragging()) {
    const QPoint p = GetControlCursorPos(hovered);
    hovered->view_->DragOver(hovered->view_, p.x(), p.y(), TDragState::Leave);
  }
}

// Only another TItemListWidget, or this one, is accepted as a source; whether its view may drop
// here is the view's decision. Entering a new list first takes the mark off the previous one.
bool TItemListWidget::DragOver(QWidget* source, QPoint global, QRect& outline) {
  auto* from = qobject_cast<TItemListWidget*>(source);
  if (!from) return false;
  if (HoveredList() != this) {
    LeaveHoveredTarget();
    HoveredList() = this;
  }
  const QPoint p = mapFromGlobal(global);
  outline = QRect();
  return view_->DragOver(from->view_, p.x(), p.y(), TDragState::Move);
}

// The drop is handed over before the source's EndDrag, since the source view lets go of its item
// there.
void TItemListWidget::DragDrop(QWidget* source, QPoint global) {
  auto* from = qobject_cast<TItemListWidget*>(source);
  if (!from) return;
  const QPoint p = mapFromGlobal(global);
  view_->DragDrop(from->view_, p.x(), p.y());
  LeaveHoveredTarget();
  if (view_->Dragging()) view_->DragOver(from->view_, p.x(), p.y(), TDragState::Leave);
  from->EndDrag();
}

void TItemListWidget::SetAutoScrollTimer(bool enabled, int32_t interval) {
  if (!enabled) {
    autoScroll_.stop();
    return;
  }
  // A timer already running takes the new interval and needs no second start.
  autoScroll_.setInterval(interval);
  if (!autoScroll_.isActive()) autoScroll_.start();
}

void TItemListWidget::TickAutoScroll() {
  const QPoint p = GetControlCursorPos(this);
  // Read before the tick, so that a tick which could not scroll any further does not trigger a
  // needless drag move.
  const int32_t position = view_->ScrollPosition();
  view_->AutoScrollTick(p.x(), p.y());
  // The list moved under a pointer that stood still: the drag is over
  // another place of it now, and the mark of where it goes follows.
  TDragController& drag = TDragController::Instance();
  if (view_->ScrollPosition() != position && drag.Dragging()) drag.MoveTo(QCursor::pos());
}

// ---- the popup -----------------------------------------------------------------------------

std::unique_ptr<IListPopup> TItemListWidget::MakePopup(TkPListView& owner,
                                                       std::unique_ptr<TkPListView> list) {
  // A preset list's popup has its menu, corner buttons and rows.
  if (auto* preset = dynamic_cast<TPresetListView*>(&owner)) {
    // The form takes over the list; the returned popup holds only guarded pointers to the form,
    // its list widget and this owner.
    auto* form = new TPresetPopupForm(std::move(list), preset->PresetKind(), this);
    return std::make_unique<TQtListPopup>(form, &form->List(), this);
  }
  auto* form = new TItemListPopupForm(std::move(list), this);
  return std::make_unique<TQtListPopup>(form, &form->List(), this);
}

TItemListPopupForm::TItemListPopupForm(std::unique_ptr<TkPListView> list, QWidget* owner)
    : TPopupBaseForm(owner) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  list_ = new TItemListWidget(std::move(list), this);
  layout->addWidget(list_);
  // An owner 200 wide gives 200, one 80 wide gives 120, and no owner gives 160.
  const int width = owner ? std::max(owner->width(), 120) : 160;
  resize(width, 4 * 32 + 6);
  list_->AttachScrollBar();
}

}  // namespace kp
