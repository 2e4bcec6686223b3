#include "widgets/base_form.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "platform/qt_text_renderer.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "kit/font_catalog.h"

namespace kp {
namespace {

class ExecRunner final : public IModalRunner {
 public:
  int RunModal(QDialog& dialog) override { return dialog.exec(); }
};

ExecRunner g_execRunner;
IModalRunner* g_runner = nullptr;

// Moves an anchored child when its parent is resized.
class RightAnchor final : public QObject {
 public:
  RightAnchor(QWidget* child, int gap) : QObject(child), child_(child), gap_(gap) {
    child->parentWidget()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched == child_->parentWidget())
      child_->move(child_->parentWidget()->width() - gap_ - child_->width(), child_->y());
    return false;
  }

 private:
  QWidget* child_;
  int gap_;
};

// Selects the text of a dialog's first field when the focus first comes to
// it, as it does when the dialog opens: what a person types replaces the
// value shown. Goes once it has.
class SelectOnFirstFocus final : public QObject {
 public:
  explicit SelectOnFirstFocus(QWidget* field) : QObject(field) { field->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FocusIn) return false;
    if (auto* line = qobject_cast<QLineEdit*>(watched)) line->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(watched)) spin->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(watched); combo && combo->lineEdit())
      combo->lineEdit()->selectAll();
    watched->removeEventFilter(this);
    deleteLater();
    return false;
  }
};

}  // namespace

IModalRunner* InstallModalRunner(IModalRunner* runner) {
  IModalRunner* previous = g_runner;
  g_runner = runner;
  return previous;
}

IModalRunner& ModalRunner() { return g_runner ? *g_runner : g_execRunner; }

QFont InterfaceFormFont() {
  // The first interface face installed for the language's set; without one
  // (no catalog installed, or none of the faces) the application's font.
  TFont font;
  if (ChooseUIFont(font, static_cast<uint8_t>(InterfaceCharset())))
    return QtTextRenderer::ToQFont(font);
  return QApplication::font();
}

void AnchorTopRight(QWidget* child) {
  if (!child || !child->parentWidget()) return;
  new RightAnchor(child, child->parentWidget()->width() - child->x() - child->width());
}

TBaseForm::TBaseForm(QWidget* owner, Qt::WindowFlags flags) : QDialog(owner, flags) {
  resize(208, 114);
  setFont(InterfaceFormFont());
}

TDialogBaseForm::TDialogBaseForm(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  resize(320, 80);
  buttonOK_ = new QPushButton(QString::fromUtf8(Text(TextId::ButtonOk)), this);
  buttonOK_->setGeometry(216, 8, 88, 20);
  buttonOK_->setDefault(true);
  AnchorTopRight(buttonOK_);
  buttonCancel_ = new QPushButton(QString::fromUtf8(Text(TextId::ButtonCancel)), this);
  buttonCancel_->setGeometry(216, 40, 88, 20);
  AnchorTopRight(buttonCancel_);
  connect(buttonOK_, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  connect(buttonCancel_, &QPushButton::clicked, this, [this] { done(mrCancel); });
  SetButtonMode(1);
}

void TDialogBaseForm::SetButtonMode(uint8_t mode) {
  if (mode == buttonMode_) return;
  buttonMode_ = mode;
  if (mode == 0) buttonCancel_->hide();
  else if (mode == 1) buttonCancel_->show();
}

void TDialogBaseForm::reject() { done(buttonMode_ == 0 ? mrOk : mrCancel); }

void TDialogBaseForm::ButtonOKClick() {
  buttonOK_->setFocus(Qt::OtherFocusReason);
  done(mrOk);
}

void TDialogBaseForm::ResizeShown(int width, int height) {
  const bool fixed = minimumSize() == maximumSize();
  if (fixed) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  resize(width, height);
  if (fixed) setFixedSize(size());
}

void TDialogBaseForm::showEvent(QShowEvent* event) {
  if (!event->spontaneous() && !isSizeGripEnabled()) setFixedSize(size());
  if (!shownOnce_ && !event->spontaneous()) {
    shownOnce_ = true;
    if (QScreen* s = screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(s->availableGeometry().center());
      move(frame.topLeft());
    }
    // Keys typed at once go to the first field, not to OK: unless the
    // dialog chose its focus, the first control in the Tab order that
    // takes it and is not a push button has it when the dialog becomes
    // active.
    if (!focusWidget())
      for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (!w->isWindow() && isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QPushButton*>(w)) {
          new SelectOnFirstFocus(w);
          w->setFocus(Qt::OtherFocusReason);
          break;
        }
  }
  TBaseForm::showEvent(event);
}

}  // namespace kp
