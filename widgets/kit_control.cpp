#include "widgets/kit_control.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariant>
#include <QWheelEvent>
#include <algorithm>

#include "platform/surface_blit.h"
#include "kit/ui_colors.h"

namespace kp {
namespace {

class QuietStatusLine final : public IStatusLine {
 public:
  void ShowHint(const QString&) override {}
};

QuietStatusLine g_quietStatusLine;
IStatusLine* g_statusLine = nullptr;

constexpr char kBlockedProperty[] = "kpBlocked";
constexpr int kWheelStep = 120;

bool ShownAndFree(const QWidget* control) {
  return control && control->isVisible() && control->isEnabled() && !IsControlBlocked(control);
}

}  // namespace

// Not owned: the caller keeps it alive while installed and can put back the returned one. Null
// brings back the silent line.
IStatusLine* InstallStatusLine(IStatusLine* statusLine) {
  IStatusLine* previous = g_statusLine;
  g_statusLine = statusLine;
  return previous;
}

IStatusLine& StatusLine() { return g_statusLine ? *g_statusLine : g_quietStatusLine; }

// "Open|Opens a file" gives "Open" here and "Opens a file" in LongHint; without a bar both return
// the whole text.
QString ShortHint(const QString& hint) {
  const qsizetype bar = hint.indexOf(u'|');
  return bar < 0 ? hint : hint.left(bar);
}

QString LongHint(const QString& hint) {
  const qsizetype bar = hint.indexOf(u'|');
  return bar < 0 ? hint : hint.mid(bar + 1);
}

void CancelHint() { QToolTip::hideText(); }

void SetControlBlocked(QWidget* control, bool blocked) {
  if (control) control->setProperty(kBlockedProperty, blocked);
}

// A control never blocked has no such property, and the empty QVariant reads as false. Blocked
// parents are not looked at.
bool IsControlBlocked(const QWidget* control) {
  return control && control->property(kBlockedProperty).toBool();
}

bool MouseCaptureHeld() {
  return QWidget::mouseGrabber() != nullptr || QGuiApplication::mouseButtons() != Qt::NoButton;
}

// A control that refused its real leave because a button was held is still hot. The leave sent
// here lets it cool down once the pointer is over a sibling. Child windows such as popups are left
// out.
void NotifySiblingsMouseLeave(QWidget* control) {
  QWidget* parent = control ? control->parentWidget() : nullptr;
  if (!parent) return;
  const QObjectList siblings = parent->children();  // a copy: a handler may change the list
  for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
    auto* sibling = qobject_cast<QWidget*>(*it);
    if (!sibling || sibling == control || sibling->isWindow()) continue;
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(sibling, &leave);
  }
}

bool BeginHotTracking(QWidget* control) {
  if (!EndHotTracking(control)) return false;
  NotifySiblingsMouseLeave(control);
  return true;
}

// Refused while a button is held or the mouse is grabbed, so the control under a drag keeps its
// hot look.
bool EndHotTracking(const QWidget* control) {
  return ShownAndFree(control) && !MouseCaptureHeld();
}

// Unlike BeginHotTracking this does not mind a held button, so moves during a drag get through.
bool CanHotTrackMove(QWidget* control) {
  if (!ShownAndFree(control)) return false;
  NotifySiblingsMouseLeave(control);
  return true;
}

bool CanReactToMouse(const QWidget* control) { return ShownAndFree(control); }

// A control without a parent gets screen coordinates, not its own.
QPoint GetControlCursorPos(const QWidget* control) {
  const QPoint screen = QCursor::pos();
  if (!control || !control->parentWidget()) return screen;
  return control->mapFromGlobal(screen);
}

int DragThreshold() { return QApplication::startDragDistance(); }

// The distance is the sum of both axes: with a threshold of 10, a move of 6 across and 4 down is
// enough.
bool BeyondDragThreshold(QPoint from, QPoint to) {
  return (to - from).manhattanLength() >= DragThreshold();
}

// ---- KitControl ------------------------------------------------------------------------

KitControl::KitControl(QWidget* parent) : QWidget(parent) {
  surface_.BackgroundColour = UIColors().BtnFace;
}

KitControl::~KitControl() {
  // A control destroyed under the pointer gets no leave event, so its text is removed here.
  if (showsStatusHint_) StatusLine().ShowHint(QString());
}

void KitControl::SetBlocked(bool blocked) { SetControlBlocked(this, blocked); }

void KitControl::SetHint(const QString& hint) {
  hint_ = hint;
  setToolTip(ShortHint(hint));
  // Only the control whose hint is on the status line may change it there.
  if (showsStatusHint_) StatusLine().ShowHint(LongHint(hint));
}

const TMemoryGraphic* KitControl::Picture() {
  // The surface is at least 1 × 1, even for an empty widget. If it cannot be sized, null makes
  // paintEvent draw nothing.
  if (!surface_.SetSize(std::max(1, width()), std::max(1, height()))) return nullptr;
  Render(surface_);
  return &surface_;
}

void KitControl::paintEvent(QPaintEvent*) {
  const TMemoryGraphic* picture = Picture();
  if (!picture || !picture->IsValid()) return;
  QPainter painter(this);
  DrawTo(painter, *picture, 0, 0, std::min(width(), picture->Width()),
         std::min(height(), picture->Height()));
}

void KitControl::mousePressEvent(QMouseEvent* event) {
  if (IsBlocked()) return;  // taken, and nothing happens
  if (!HitTest(event->position().toPoint())) {
    event->ignore();
    return;
  }
  MouseDown(event);
}

// Moves are not hit-tested here; a control that cares overrides this, as the grabber does.
void KitControl::mouseMoveEvent(QMouseEvent* event) {
  if (IsBlocked()) return;
  MouseMove(event);
}

void KitControl::mouseReleaseEvent(QMouseEvent* event) {
  if (IsBlocked()) return;
  MouseUp(event);
}

void KitControl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (IsBlocked()) return;
  if (!HitTest(event->position().toPoint())) {
    event->ignore();
    return;
  }
  MouseDoubleClick(event);
}

void KitControl::enterEvent(QEnterEvent*) {
  if (!BeginHotTracking(this)) return;
  // Comes before the hot_ test, so a repeated enter renews the status text without a second
  // MouseEnter.
  if (!hint_.isEmpty()) {
    StatusLine().ShowHint(LongHint(hint_));
    showsStatusHint_ = true;
  }
  if (hot_) return;
  hot_ = true;
  MouseEnter();
  update();
}

void KitControl::leaveEvent(QEvent*) {
  if (!EndHotTracking(this)) return;
  if (showsStatusHint_) {
    StatusLine().ShowHint(QString());
    showsStatusHint_ = false;
  }
  // Leaves sent by siblings also reach controls that were not hot; they stop here.
  if (!hot_) return;
  hot_ = false;
  MouseLeave();
  update();
}

void KitControl::wheelEvent(QWheelEvent* event) {
  // Returning without ignore keeps the wheel from passing to the parent; the ignored cases below
  // do pass on.
  if (IsBlocked()) return;
  if (!acceptsWheel_ || !WheelHitTest(event->position().toPoint())) {
    event->ignore();
    return;
  }
  const int steps = TakeWheelSteps(wheelSum_, event->angleDelta().y());
  // At most one of the two loops runs, depending on the sign of steps.
  for (int i = 0; i < steps; ++i) WheelStep(1, event->modifiers());
  for (int i = 0; i > steps; --i) WheelStep(-1, event->modifiers());
}

// Small turns add up in sum until they make a step: 90 held plus 60 gives one step and leaves 30,
// while 0 plus -150 gives -1 and leaves -30. The 64-bit total keeps the addition from overflowing.
int TakeWheelSteps(int& sum, int delta) {
  const int64_t total = int64_t{sum} + delta;
  const int64_t steps = total / kWheelStep;  // toward zero: the rest keeps its sign
  sum = static_cast<int>(total - steps * kWheelStep);
  return static_cast<int>(steps);
}

}  // namespace kp
