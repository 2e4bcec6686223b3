/*
 * Puts Qt widgets around the docking model: panels (views), the caption strips of their groups,
 * the floating windows that hold them, and the manager of those windows. Mouse and wheel events
 * are turned into plain points and records for the model, which calls back through the host
 * interfaces to place, show or create widgets. A floating window and its model both keep the
 * window's rectangle: Relaid and PlacementChanged carry it from model to widget, SyncFromWidget
 * carries it back, and applying_ stops the two directions from calling each other in a circle.
 * Code that changes the geometry on the model's behalf has to set that flag first.
 */
#include "widgets/dock_float.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QHideEvent>
#include <QTimer>
#include <QWheelEvent>

#include "kit/ui_colors.h"
#include "widgets/popup_base_form.h"

namespace kp {

namespace {

QRect DfQRect(const TRectLTRB& r) { return QRect(r.l, r.t, r.r - r.l, r.b - r.t); }
// The right and bottom of a TRectLTRB lie one past the last pixel, while QRect::right() is the
// last pixel itself. A QRect at x 10 with width 100 has right() 109 but gives r = 110 here, so r -
// l is the width.
TRectLTRB DfRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
// Forces full opacity, so a colour stored without alpha still paints: 0x00112233 becomes
// 0xFF112233.
QColor DfColour(uint32_t argb) { return QColor::fromRgba(argb | 0xFF000000u); }

// A wheel event for a widget, from the event the wheel came with or from the
// model's record.
QWheelEvent DfWheelFor(QWidget* widget, const TDockWheel& wheel) {
  // The original event is preferred because it keeps the pixel delta, horizontal delta, buttons
  // and scroll phase, which the record lacks. Its local position belongs to another widget, so it
  // is mapped again from the global one.
  if (const auto* native = static_cast<const QWheelEvent*>(wheel.Native)) {
    return QWheelEvent(widget->mapFromGlobal(native->globalPosition()), native->globalPosition(),
                       native->pixelDelta(), native->angleDelta(), native->buttons(),
                       native->modifiers(), native->phase(), native->inverted());
  }
  const QPointF global(wheel.Screen.x, wheel.Screen.y);
  return QWheelEvent(widget->mapFromGlobal(global), global, QPoint(), QPoint(0, wheel.Delta),
                     Qt::NoButton, Qt::KeyboardModifiers(static_cast<int>(wheel.Modifiers)),
                     Qt::NoScrollPhase, false);
}

TDockWheel DfWheelOf(const QWheelEvent& event) {
  TDockWheel wheel;
  wheel.Delta = event.angleDelta().y();
  const QPoint global = event.globalPosition().toPoint();
  wheel.Screen = {global.x(), global.y()};
  wheel.Modifiers = static_cast<uint32_t>(event.modifiers().toInt());
  // Borrowed, not copied: the record may be used only while the handler of this event is still
  // running.
  wheel.Native = &event;
  return wheel;
}

}  // namespace

void SetFloatingWindowVisible(QWidget& window, bool visible) {
  // Qt counts a minimised window as visible, so the test below would leave it minimised; the state
  // is cleared first.
  if (visible && window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  if (window.isVisible() != visible) window.setVisible(visible);
}

// ---- dock views ----------------------------------------------------------------------

TCustomDockView::TCustomDockView(QWidget* parent) : QWidget(parent), model_(this) {
  resize(TDockViewModel::kDefaultWidth, TDockViewModel::kDefaultHeight);
  setMinimumSize(TDockViewModel::kDefaultWidth, TDockViewModel::kDefaultHeight);
  setAutoFillBackground(false);
}

TCustomDockView::~TCustomDockView() {
  // Leaves its group without calling back into this half-destroyed widget.
  model_.Host = nullptr;
  // The drag controller would otherwise keep a pointer to a deleted source. The model is a member
  // and outlives this body, so its group can still be told to drop it afterwards.
  if (TDragController::Instance().Source() == this) TDragController::Instance().Cancel();
  if (model_.Manager) model_.Manager->RemoveView(&model_);
}

void TCustomDockView::SetCaption(const QString& caption) {
  model_.SetCaption(caption.toStdString());
}

TDockFloatForm* TCustomDockView::GetFloatForm() const {
  return TDockFloatForm::Of(model_.GetFloatForm());
}

TDockFloatWindows* TCustomDockView::GetFloatManager() const {
  // Null when the view belongs to no manager, or when the manager's host is not a
  // TDockFloatWindows.
  const TDockFloatManager* manager = model_.GetFloatManager();
  return manager ? dynamic_cast<TDockFloatWindows*>(manager->Host) : nullptr;
}

// Without a parent the view is no longer deleted along with the window it left. A parentless
// widget is a window of its own, so it has to be hidden here until Relaid gives it a new parent.
void TCustomDockView::Detached() {
  hide();
  setParent(nullptr);
}

void TCustomDockView::BeginDockDrag() { TDragController::Instance().Begin(this, this); }

bool TCustomDockView::TakeWheel(const TDockWheel& wheel) {
  QWheelEvent event = DfWheelFor(this, wheel);
  // Set to accepted beforehand, so the result is false just when the handler ignores the wheel.
  // QWidget's own wheel handler ignores it, so a view that does not handle wheels declines here.
  event.accept();
  // The view's own handler only: an ignored wheel must not climb back to the
  // window that offers it.
  static_cast<QObject*>(this)->event(&event);
  return event.isAccepted();
}

bool TCustomDockView::DragNoTarget(QPoint global, QRect& outline) {
  outline = DfQRect(model_.FloatOutline({global.x(), global.y()}));
  return true;
}

// A drop in the open makes a new floating window at the outline and docks the view in it. Failing
// to get a manager or a window ends as a cancelled drag, so the model is told in either case.
void TCustomDockView::DropNoTarget(QPoint global, const QRect& outline) {
  TDockFloatManager* manager = model_.GetFloatManager();
  if (!manager) {
    model_.DragCanceled();
    return;
  }
  TDockFloatFormModel* form = manager->CreateFloatForm();
  if (!form) {
    // Nothing docks: the view stays where it was.
    model_.DragCanceled();
    return;
  }
  form->SetWindowRect(DfRect(outline));
  if (form->Host) form->Host->PlacementChanged();
  // Read after the window has been placed, because the drop point is relative to it: a drop at
  // (500, 400) with the origin at (480, 370) docks at (20, 30).
  const TPoint origin = form->ClientOrigin();
  model_.EndDock(*form, {global.x() - origin.x, global.y() - origin.y});
}

void TCustomDockView::DragCanceled() { model_.DragCanceled(); }

void TCustomDockView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), DfColour(UIColors().BtnFace));
  // Qt allows one active painter on a widget at a time, so this one ends before OnPaint may open
  // its own.
  painter.end();
  DoPaint();
}

void TCustomDockView::DoPaint() {
  if (OnPaint) OnPaint();
}

// ---- the caption strip ------------------------------------------------------------------

TDockStrip::TDockStrip(TDockViewManager& group, QWidget* parent)
    : KitControl(parent), group_(group) {
  // Without tracking, moves would arrive only while a button is held, and the group could not
  // follow a hovering pointer.
  setMouseTracking(true);
}

void TDockStrip::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  group_.MouseDown(p.x(), p.y());
}

void TDockStrip::MouseMove(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  group_.MouseMove(p.x(), p.y(), DragThreshold());
}

void TDockStrip::MouseUp(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) group_.MouseUp();
}

void TDockStrip::MouseDoubleClick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  group_.DoubleClick(p.x(), p.y());
}

void TDockStrip::MouseEnter() {
  // The enter call brings no position, so the pointer is asked for and mapped to the strip.
  const QPoint p = mapFromGlobal(QCursor::pos());
  group_.MouseEnter(p.x(), p.y());
}

void TDockStrip::MouseLeave() { group_.MouseLeave(); }

// ---- floating windows -------------------------------------------------------------------

std::unique_ptr<TDockFloatFormModel> TDockFloatForm::Make(TDockFloatWindows* windows,
                                                          QWidget* parent) {
  auto model = std::make_unique<TDockFloatFormModel>();
  auto* form = new TDockFloatForm(*model, windows, parent);
  // The model has to exist first, since the window keeps a reference to it; from here on the model
  // holds the window.
  model->OwnedHost.reset(form);
  return model;
}

TDockFloatForm::TDockFloatForm(TDockFloatFormModel& model, TDockFloatWindows* windows,
                               QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      model_(model),
      windows_(windows),
      client_(new QWidget(this)) {
  model_.Host = this;
  // In the order left, top, right, bottom; the caption is counted in the top part. The window's
  // size below is the client size plus these.
  model_.Frame = {kBorder, kBorder + kCaptionHeight, kBorder, kBorder};
  setMouseTracking(true);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // A click on the window outside its fields (a button, a list's caption,
  // the frame) takes the keys from a field that had them: they go on to
  // the document's shortcuts again.
  setFocusPolicy(Qt::ClickFocus);
  client_->move(kBorder, kBorder + kCaptionHeight);
  const TRectLTRB& frame = model_.Frame;
  resize(model_.ClientWidth + frame.l + frame.r, model_.ClientHeight + frame.t + frame.b);
  model_.SetWindowRect(DfRect(geometry()));
}

TDockFloatForm::~TDockFloatForm() {
  // The model owns this widget and is going away with it, or the widget was
  // deleted on its own: either way no call may reach back.
  if (model_.Host == this) model_.Host = nullptr;
}

TDockFloatForm* TDockFloatForm::Of(const TDockFloatFormModel* model) {
  return model ? dynamic_cast<TDockFloatForm*>(model->Host) : nullptr;
}

QRect TDockFloatForm::CaptionRect() const {
  return QRect(kBorder, kBorder, width() - 2 * kBorder, kCaptionHeight);
}

// Brings the widgets into line with a new layout of the model. Strips and views whose host is of
// another widget type, or absent, are passed over.
void TDockFloatForm::Relaid() {
  client_->setGeometry(model_.Frame.l, model_.Frame.t, model_.ClientWidth, model_.ClientHeight);
  for (int32_t g = 0; g < model_.GetGroupCount(); ++g) {
    TDockViewManager* group = model_.GetGroup(g);
    if (auto* strip = dynamic_cast<TDockStrip*>(group->Host.get())) {
      strip->setGeometry(DfQRect(group->Bounds));
      strip->setVisible(group->Visible);
      strip->update();
    }
    for (TDockViewModel* viewModel : group->Views) {
      auto* view = dynamic_cast<TCustomDockView*>(viewModel->Host);
      if (!view) continue;
      // Done only on a real change, because setParent hides the widget; the setVisible below shows
      // it again where the model wants it.
      if (view->parentWidget() != client_) view->setParent(client_);
      view->setGeometry(DfQRect(viewModel->Bounds));
      view->setVisible(viewModel->Visible);
    }
  }
  // The limits come before the rectangle: with the old ones still set, Qt would clamp the new size
  // to them.
  ApplyTrackSizes();
  // The model's rectangle, then whatever the limits made of it.
  PlacementChanged();
  // The window is named after its panels (a window list tells them apart).
  setWindowTitle(QString::fromStdString(model_.Title()));
  update();
}

void TDockFloatForm::ApplyTrackSizes() {
  const int fx = model_.Frame.l + model_.Frame.r, fy = model_.Frame.t + model_.Frame.b;
  const TDockTrackSizes sizes = model_.TrackSizes(fx, fy, {0, 0, 0, QWIDGETSIZE_MAX});
  // The old value is put back rather than false, so a call made inside another guarded section
  // does not lift that section's guard. New limits can resize the window at once, and the resize
  // event must not write to the model halfway.
  const bool was = applying_;
  applying_ = true;
  setMinimumSize(sizes.MinWidth, sizes.MinHeight);
  // The width has no upper limit; a MaxHeight of 0 or less means that the height has none either.
  setMaximumSize(QWIDGETSIZE_MAX, sizes.MaxHeight > 0 ? sizes.MaxHeight : QWIDGETSIZE_MAX);
  applying_ = was;
}

void TDockFloatForm::PlacementChanged() {
  const bool was = applying_;
  applying_ = true;
  const QRect wanted = DfQRect(model_.WindowRect);
  if (geometry() != wanted) setGeometry(wanted);
  SetFloatingWindowVisible(*this, model_.Visible);
  applying_ = was;
  // Reads back the geometry the window really took, which the size limits may have changed. Inside
  // an outer guarded section it does nothing.
  SyncFromWidget();
}

void TDockFloatForm::SyncFromWidget() {
  if (applying_) return;
  const TRectLTRB actual = DfRect(geometry());
  // An equal rectangle is not enough: the client width must fit it too. With 3 pixels of frame on
  // each side, a window 206 wide needs a ClientWidth of 200; otherwise the model lays out again.
  if (actual == model_.WindowRect &&
      model_.ClientWidth == actual.r - actual.l - model_.Frame.l - model_.Frame.r)
    return;
  // The model may call back into this window while it takes the rectangle; the guard ends such a
  // call in SyncFromWidget.
  applying_ = true;
  model_.SetWindowRect(actual);
  applying_ = false;
  // The groups were placed for the new size.
  client_->setGeometry(model_.Frame.l, model_.Frame.t, model_.ClientWidth, model_.ClientHeight);
  for (int32_t g = 0; g < model_.GetGroupCount(); ++g) {
    TDockViewManager* group = model_.GetGroup(g);
    if (auto* strip = dynamic_cast<TDockStrip*>(group->Host.get()))
      strip->setGeometry(DfQRect(group->Bounds));
    // Only the active view is resized here; the other views of a group get their bounds in the
    // next Relaid.
    if (TDockViewModel* active = group->ActiveView())
      if (auto* view = dynamic_cast<TCustomDockView*>(active->Host))
        view->setGeometry(DfQRect(active->Bounds));
  }
}

std::unique_ptr<IDockStripHost> TDockFloatForm::CreateStripHost(TDockViewManager& group) {
  auto strip = std::make_unique<TDockStrip>(group, client_);
  // A child added to a window already on screen stays hidden until it is shown.
  strip->show();
  return strip;
}

void TDockFloatForm::StripRetired(TDockViewManager& group) {
  // Hidden but not deleted: the group still holds the strip through Host.
  if (auto* strip = dynamic_cast<TDockStrip*>(group.Host.get())) strip->hide();
}

bool TDockFloatForm::CursorPos(TPoint& screen) const {
  const QPoint p = QCursor::pos();
  screen = {p.x(), p.y()};
  return true;
}

// Only asks where the view would land and changes no layout. A source that is not a dock view, or
// that has no manager, is refused.
bool TDockFloatForm::DragOver(QWidget* source, QPoint global, QRect& outline) {
  auto* view = dynamic_cast<TCustomDockView*>(source);
  if (!view || !view->Model().Manager) return false;
  const TPoint origin = model_.ClientOrigin();
  TRectLTRB rect;
  model_.DropPosition({global.x() - origin.x, global.y() - origin.y}, rect);
  outline = DfQRect(rect);
  return true;
}

void TDockFloatForm::DragDrop(QWidget* source, QPoint global) {
  auto* view = dynamic_cast<TCustomDockView*>(source);
  if (!view) return;
  const TPoint origin = model_.ClientOrigin();
  view->Model().EndDock(model_, {global.x() - origin.x, global.y() - origin.y});
}

void TDockFloatForm::paintEvent(QPaintEvent*) {
  const TUIColors& ui = UIColors();
  QPainter painter(this);
  const QRect all = rect();
  painter.fillRect(all, DfColour(ui.BtnFace));
  // A raised border.
  painter.setPen(DfColour(ui.BtnHighlight));
  painter.drawLine(all.topLeft(), all.topRight());
  painter.drawLine(all.topLeft(), all.bottomLeft());
  // Drawn after the light lines, so the two corners they share come out dark. The softer shadow
  // then runs one pixel further in.
  painter.setPen(DfColour(ui.DkShadow3D));
  painter.drawLine(all.bottomLeft(), all.bottomRight());
  painter.drawLine(all.topRight(), all.bottomRight());
  painter.setPen(DfColour(ui.BtnShadow));
  painter.drawLine(all.left() + 1, all.bottom() - 1, all.right() - 1, all.bottom() - 1);
  painter.drawLine(all.right() - 1, all.top() + 1, all.right() - 1, all.bottom() - 1);
  // The caption.
  const QRect caption = CaptionRect();
  const bool active = isActiveWindow();
  painter.fillRect(caption, DfColour(active ? ui.ActiveCaption : ui.InactiveCaption));
  painter.setPen(DfColour(active ? ui.CaptionText : ui.InactiveCaptionText));
  QFont font = this->font();
  font.setPixelSize(kCaptionHeight - 4);
  painter.setFont(font);
  // The text is inset by 4 pixels at each end, which is the 8 taken off the width for the
  // ellipsis.
  painter.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   painter.fontMetrics().elidedText(windowTitle(), Qt::ElideRight,
                                                    caption.width() - 8));
}

// The result is a sum of bits: 1 left, 2 top, 4 right, 8 bottom, so the bottom left corner is 9.
// The top strip is kBorder deep, not kGrip, and so ends where the caption begins.
int TDockFloatForm::EdgesAt(QPoint local) const {
  int edges = 0;
  if (local.x() < kGrip) edges |= 1;
  if (local.y() < kBorder) edges |= 2;
  if (local.x() >= width() - kGrip) edges |= 4;
  if (local.y() >= height() - kGrip) edges |= 8;
  // The caption's ends move the window, except at the very corners.
  if (local.y() >= kBorder && local.y() < kBorder + kCaptionHeight && (edges & 8) == 0)
    edges &= ~(1 | 4);
  return edges;
}

void TDockFloatForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint local = event->position().toPoint();
  // Kept in screen coordinates, since local ones shift as the window itself moves or grows under
  // the pointer.
  pressGlobal_ = event->globalPosition().toPoint();
  pressGeometry_ = geometry();
  edges_ = EdgesAt(local);
  // Edges are tested before the caption. Mode 2 resizes, mode 1 moves, and a press elsewhere
  // leaves the mode as it was.
  if (edges_) {
    mouseMode_ = 2;
  } else if (CaptionRect().contains(local)) {
    mouseMode_ = 1;
    model_.BeginMove({pressGlobal_.x(), pressGlobal_.y()});
  }
}

void TDockFloatForm::mouseMoveEvent(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  if (mouseMode_ == 1) {
    // Every step is snapped to the screens, the frame and the other windows.
    const TRectLTRB rect = model_.MoveTo({global.x(), global.y()});
    // The move event that follows passes the new place to the model through SyncFromWidget.
    move(rect.l, rect.t);
    return;
  }
  if (mouseMode_ == 2) {
    // Each step starts from the geometry at the press, not the present one, so an edge held back
    // by a limit meets the pointer again when it returns.
    QRect r = pressGeometry_;
    const QPoint d = global - pressGlobal_;
    const QSize minimum = minimumSize(), maximum = maximumSize();
    // Stops the left edge while the right one stays put. With right() at 299 and a minimum width
    // of 100, left goes no further than 200, which is exactly 100 pixels.
    if (edges_ & 1) r.setLeft(std::min(r.left() + d.x(), r.right() - minimum.width() + 1));
    if (edges_ & 4) r.setRight(r.right() + d.x());
    if (edges_ & 2) r.setTop(std::min(r.top() + d.y(), r.bottom() - minimum.height() + 1));
    if (edges_ & 8) r.setBottom(r.bottom() + d.y());
    // Keeps the left and top edges and moves the right and bottom ones; for a drag of those two,
    // this alone enforces the minimum.
    r.setWidth(std::clamp(r.width(), minimum.width(), maximum.width()));
    r.setHeight(std::clamp(r.height(), minimum.height(), maximum.height()));
    setGeometry(r);
    return;
  }
  const int edges = EdgesAt(event->position().toPoint());
  // Corners come before single edges, because a corner's bits would match those tests as well.
  // Bottom left (9) and top right (6) share one diagonal, top left (3) and bottom right (12) the
  // other.
  if ((edges & (1 | 8)) == (1 | 8) || (edges & (2 | 4)) == (2 | 4)) {
    setCursor(Qt::SizeBDiagCursor);
  } else if ((edges & (1 | 2)) == (1 | 2) || (edges & (4 | 8)) == (4 | 8)) {
    setCursor(Qt::SizeFDiagCursor);
  } else if (edges & (1 | 4)) {
    setCursor(Qt::SizeHorCursor);
  } else if (edges & (2 | 8)) {
    setCursor(Qt::SizeVerCursor);
  } else {
    unsetCursor();
  }
}

void TDockFloatForm::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) mouseMode_ = 0;
}

void TDockFloatForm::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && CaptionRect().contains(event->position().toPoint())) {
    mouseMode_ = 0;
    model_.CaptionDoubleClick();
  }
}

void TDockFloatForm::wheelEvent(QWheelEvent* event) {
  // The person points at a panel: a view under the wheel may take it, and
  // nothing else does (the document neither zooms nor scrolls).
  if (windows_) windows_->OfferWheelToViews(*event);
  event->accept();
}

void TDockFloatForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  SyncFromWidget();
}

void TDockFloatForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SyncFromWidget();
}

void TDockFloatForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The caption is painted by this window, in colours that depend on activation and with the title
  // as its text, so both changes need a repaint.
  if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowTitleChange)
    update();
}

void TDockFloatForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown by a direct call, not through the model: the model follows.
  if (!applying_ && !event->spontaneous()) model_.Visible = true;
}

// Spontaneous events come from the window system, as when a window is minimised; they leave
// Visible alone, so the model still wants the window shown.
void TDockFloatForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!applying_ && !event->spontaneous()) model_.Visible = false;
}

// ---- the manager -------------------------------------------------------------------------

TDockFloatWindows::TDockFloatWindows(IDockFrame* frame) : frame_(frame), model_(this) {
  if (frame_ && frame_->FrameWindow()) frame_->FrameWindow()->installEventFilter(this);
}

bool TDockFloatWindows::eventFilter(QObject* watched, QEvent* event) {
  // Keeps the visible floating windows above the frame when it comes forward. They are raised in
  // the order of Forms, so the last one ends on top. The event itself is not consumed.
  if (frame_ && watched == frame_->FrameWindow() &&
      (event->type() == QEvent::WindowActivate || event->type() == QEvent::ZOrderChange ||
       event->type() == QEvent::Show)) {
    for (const auto& form : model_.Forms)
      if (TDockFloatForm* widget = TDockFloatForm::Of(form.get()); widget && widget->isVisible())
        widget->raise();
  }
  return QObject::eventFilter(watched, event);
}

TDockFloatWindows::~TDockFloatWindows() {
  // Cancels whatever drag is running, whoever began it, before the windows it could be dropped on
  // go away.
  if (TDragController::Instance().Dragging()) TDragController::Instance().Cancel();
}

TDockFloatForm* TDockFloatWindows::CreateFloatForm() {
  return TDockFloatForm::Of(model_.CreateFloatForm());
}

bool TDockFloatWindows::IsFloatWindow(const QWidget* window) const {
  for (const auto& form : model_.Forms)
    if (TDockFloatForm::Of(form.get()) == window) return true;
  return false;
}

bool TDockFloatWindows::BroadcastWheel(QWheelEvent& wheel) {
  return model_.BroadcastWheel(DfWheelOf(wheel));
}

bool TDockFloatWindows::OfferWheelToViews(QWheelEvent& wheel) {
  return model_.OfferWheelToViews(DfWheelOf(wheel));
}

std::unique_ptr<TDockFloatFormModel> TDockFloatWindows::CreateForm() {
  // DropNoTarget treats a missing form as a cancelled drag, so refusing here leaves the view where
  // it was.
  if (RefuseForms) return nullptr;
  return TDockFloatForm::Make(this, frame_ ? frame_->FrameWindow() : nullptr);
}

std::vector<TMonitorArea> TDockFloatWindows::Monitors() const { return ScreenMonitors(); }

bool TDockFloatWindows::OwnerClientRect(TRectLTRB& rect) const {
  QRect area;
  // On false, rect is left untouched.
  if (!frame_ || !frame_->DocumentAreaRect(area)) return false;
  rect = DfRect(area);
  return true;
}

void TDockFloatWindows::FocusMainWindow() {
  if (frame_) frame_->FocusFrame();
}

bool TDockFloatWindows::WheelToDocument(const TDockWheel& wheel) {
  QWidget* document = frame_ ? frame_->CurrentDocument() : nullptr;
  if (!document) return false;
  QWheelEvent event = DfWheelFor(document, wheel);
  // Sent through the application, unlike the direct call in TakeWheel, so event filters see it and
  // a wheel the document ignores can go on to its parents.
  QCoreApplication::sendEvent(document, &event);
  return event.isAccepted();
}

void TDockFloatWindows::ScheduleCollect() {
  // Several requests in one turn of the event loop share a single timer.
  if (collectPending_) return;
  collectPending_ = true;
  // The delay lets the handler now running return before its objects may be collected. With this
  // as the context, the call is dropped if the manager is deleted first.
  QTimer::singleShot(0, this, [this] {
    // Cleared before collecting, so a request made during Collect starts a timer of its own.
    collectPending_ = false;
    model_.Collect();
  });
}

}  // namespace kp
