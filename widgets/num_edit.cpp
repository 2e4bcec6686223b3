/*
 * Number fields that keep their text in step with a value manager, and in-place editors that
 * follow input through the capture stack until the edit ends. Typing reaches the manager through
 * TextChanged, and its change notices come back as ShowValue; Enter and loss of focus run
 * CheckText. The in-place editors join the stack at focus-in and leave it before the client's
 * OnExit runs, with a result of 1 when the edit is taken and 2 when Escape ends it. One editor of
 * each kind is created on first use and lent out repeatedly; EndSharedNumEdit settles the value
 * and takes the number editor back.
 */
#include "widgets/num_edit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWheelEvent>
#include <type_traits>

#include "kit/num_edit_rules.h"
#include "widgets/kit_control.h"

namespace kp {
namespace {

bool IsLarge(Qt::KeyboardModifiers modifiers) { return modifiers & Qt::ShiftModifier; }

// The I-beam over a shared editor, as the override cursor.
void HoverEnter(QWidget* edit, bool& cursorSet) {
  // Override cursors stack up in Qt, so the flag makes sure that each one set here is restored
  // once.
  if (cursorSet || !BeginHotTracking(edit)) return;
  QGuiApplication::setOverrideCursor(Qt::IBeamCursor);
  cursorSet = true;
}

void HoverLeave(QWidget* edit, bool& cursorSet) {
  // When EndHotTracking refuses, for example while a button is held, the flag stays set and a
  // later leave or DropCursor restores the cursor.
  if (!cursorSet || !EndHotTracking(edit)) return;
  QGuiApplication::restoreOverrideCursor();
  cursorSet = false;
}

void DropCursor(bool& cursorSet) {
  if (!cursorSet) return;
  QGuiApplication::restoreOverrideCursor();
  cursorSet = false;
}

}  // namespace

// ---- TCustomEditEx ------------------------------------------------------------------------

TCustomEditEx::TCustomEditEx(QWidget* parent) : QLineEdit(parent) {}

void TCustomEditEx::SetAlignment(Qt::Alignment alignment) {
  setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

// ---- TCustomNumEdit -----------------------------------------------------------------------

TCustomNumEdit::TCustomNumEdit(QWidget* parent) : TCustomEditEx(parent), format_(kNumEditFormat) {
  resize(40, height());
  setMaxLength(16);
  SetAlignment(Qt::AlignRight);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  connect(this, &QLineEdit::textChanged, this, &TCustomNumEdit::TextChanged);
  // The signal is already connected, but with no manager yet TextChanged ignores this first text.
  ShowValue();
}

TCustomNumEdit::~TCustomNumEdit() {
  // The manager must not keep a pointer to a field that is gone.
  if (associate_) associate_->RemoveControl(this);
}

void TCustomNumEdit::SetAssociate(TNumMngr* manager) {
  if (associate_) associate_->RemoveControl(this);
  associate_ = manager;
  if (associate_) associate_->AddControl(this);
  ShowValue();
}

void TCustomNumEdit::SetFormatString(const std::string& format) {
  if (format == format_) return;
  format_ = format;
  ShowValue();
}

void TCustomNumEdit::ShowValue() {
  setText(QString::fromStdString(NumEditShownText(associate_, format_)));
}

void TCustomNumEdit::StepUp(bool large) {
  if (!associate_) return;
  // The typed text goes to the manager first, so the step starts from what the field shows.
  // SetText may lead to NumManagerDetached, hence the second test of associate_.
  associate_->SetText(this, text().toStdString());
  if (associate_) associate_->StepUp(this, large);
}

void TCustomNumEdit::StepDown(bool large) {
  if (!associate_) return;
  associate_->SetText(this, text().toStdString());
  if (associate_) associate_->StepDown(this, large);
}

void TCustomNumEdit::NumValueChanged(TNumMngr&) { ShowValue(); }

void TCustomNumEdit::NumManagerDetached(TNumMngr& manager) {
  if (associate_ == &manager) associate_ = nullptr;
}

void TCustomNumEdit::TextChanged(const QString& text) {
  if (associate_ && ApplyNumEditText(*associate_, this, text.toStdString())) ShowValue();
}

void TCustomNumEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Cut)) {
    // The line edit changes the text first; AfterCut then resets the manager to its default,
    // whatever text the cut left.
    QLineEdit::keyPressEvent(event);
    AfterCut();
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    QLineEdit::keyPressEvent(event);
    AfterPaste();
    return;
  }
  if (event->key() == Qt::Key_Up) StepUp(IsLarge(event->modifiers()));
  else if (event->key() == Qt::Key_Down) StepDown(IsLarge(event->modifiers()));
  // Enter checks the text before the dialog's default button takes it.
  else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) CheckText();
  // The character filter: every typed character must be one a number takes.
  const QString typed = event->text();
  if (!typed.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    const bool signAllowed = !associate_ || associate_->GetIsSigned();
    // What stays of the text: a selection goes with the typing.
    QString kept = text();
    // With "12" in the field and the 2 selected, a typed 5 is checked against "1", not "12".
    if (hasSelectedText()) kept.remove(selectionStart(), selectedText().size());
    std::string current = kept.toStdString();
    for (QChar c : typed) {
      // Control characters, such as the one Enter produces, are left to the line edit.
      if (c.unicode() < 32) continue;
      const char ascii = c.unicode() < 128 ? static_cast<char>(c.unicode()) : '\0';
      // One refused character drops the whole key event, so nothing of it is inserted. Characters
      // outside ASCII became '\0' above and are refused as well.
      if (ascii == '\0' || !NumEditAcceptsChar(ascii, current, signAllowed)) {
        event->accept();
        return;
      }
      current.push_back(ascii);
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TCustomNumEdit::wheelEvent(QWheelEvent* event) {
  // A delta of 240 gives two steps up; 180 gives one and leaves 60 in wheelSum_ for the next
  // event. At most one of the two loops runs, as steps has one sign.
  const int steps = TakeWheelSteps(wheelSum_, event->angleDelta().y());
  const bool large = IsLarge(event->modifiers());
  for (int i = 0; i < steps; ++i) StepUp(large);
  for (int i = 0; i > steps; --i) StepDown(large);
  // Accepted even when no whole step came out, so the parent does not scroll meanwhile.
  event->accept();
}

void TCustomNumEdit::CheckText() {
  // If NumEditLeft takes the focus away, focusOutEvent calls CheckText again; checking_ ends that
  // inner call at once.
  if (!associate_ || checking_) return;
  checking_ = true;
  const bool taken = NumEditLeft(*associate_, this, text().toStdString(), format_);
  checking_ = false;
  // Text that is no number (an emptied field too) gives way to the value
  // the model kept.
  if (!taken && associate_) ShowValue();
}

void TCustomNumEdit::focusOutEvent(QFocusEvent* event) {
  CheckText();
  TCustomEditEx::focusOutEvent(event);
}

void TCustomNumEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  for (QAction* action : menu->actions()) {
    // The standard actions are found by Qt's object names, as their captions are translated. Qt
    // connected its own slots earlier, so the text is already changed when AfterCut or AfterPaste
    // runs.
    if (action->objectName() == QLatin1String("edit-cut"))
      connect(action, &QAction::triggered, this, &TCustomNumEdit::AfterCut);
    else if (action->objectName() == QLatin1String("edit-paste"))
      connect(action, &QAction::triggered, this, &TCustomNumEdit::AfterPaste);
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TCustomNumEdit::AfterCut() {
  if (associate_) associate_->ResetToDefault();
}

void TCustomNumEdit::AfterPaste() {
  if (associate_) associate_->SetText(this, text().toStdString());
}

// ---- the capture of the shared editors ------------------------------------------------------

void TEditCapture::Enter() {
  // A repeated focus-in must not push the capture twice or wipe a result.
  if (capturing) return;
  capturing = true;
  result = 0;
  CaptureStack::Instance().Push(this);
}

void TEditCapture::Exit() {
  if (!capturing) return;
  capturing = false;
  // The input goes back before the client's handler runs: the handler may
  // free the editor, and nothing of it may run afterwards.
  CaptureStack::Instance().Remove(this);
  if (onExit) {
    // A copy is called because onExit itself goes away if the handler frees the editor.
    const std::function<void()> handler = onExit;
    handler();
  }
}

bool TEditCapture::Finish(int32_t r) {
  // The result is stored before Exit, since the client's handler reads it there; after Exit no
  // member is touched.
  result = r;
  Exit();
  return true;
}

bool TEditCapture::CaptureMessage(const TCaptureMessage& m) {
  if (ignoresAfterResult_ && result != 0) return false;
  switch (m.kind) {
    case TCaptureMessage::Kind::KeyDown:
      switch (m.key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
          return Finish(1);
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
          // An input method that composes takes these itself.
          return m.composing ? false : Finish(1);
        case Qt::Key_Escape:
          return m.composing ? false : Finish(2);
        default:
          return false;
      }
    case TCaptureMessage::Kind::ButtonDown:
      if (m.button != Qt::LeftButton && m.button != Qt::RightButton) return false;
      // A press inside the editor is left to it, to move the caret for instance; a left or right
      // press outside takes the edit.
      if (edit_.rect().contains(edit_.mapFromGlobal(m.globalPos))) return false;
      return Finish(1);
    case TCaptureMessage::Kind::ButtonUp:
      return false;
  }
  return false;
}

bool TEditCapture::CaptureShortCut(const QKeyEvent& key) {
  return key.modifiers() & (Qt::ControlModifier | Qt::AltModifier);
}

void TEditCapture::CaptureDeactivate() {
  // Losing the activation takes the edit like Enter does. Exit comes before the stack's
  // Deactivate, so this capture is off the stack by then.
  result = 1;
  Exit();
  // The deactivation handler this one displaced.
  CaptureStack::Instance().Deactivate();
}

// ---- TCaptureEdit, TCaptureNumEdit ----------------------------------------------------------

template <class Base>
TCaptureEditor<Base>::TCaptureEditor(QWidget* parent)
    : Base(parent), capture_(*this, std::is_base_of_v<TCustomNumEdit, Base>) {
  capture_.onExit = [this] {
    if (OnExit) OnExit(*this);
  };
}

template <class Base>
TCaptureEditor<Base>::~TCaptureEditor() {
  // An editor destroyed in mid-edit must leave the stack, and no leave event may come to restore
  // its cursor.
  capture_.Exit();
  DropCursor(cursorSet_);
}

template <class Base>
void TCaptureEditor<Base>::focusInEvent(QFocusEvent* event) {
  Base::focusInEvent(event);
  capture_.Enter();
}

template <class Base>
void TCaptureEditor<Base>::focusOutEvent(QFocusEvent* event) {
  Base::focusOutEvent(event);
  // Exit comes last: a number field has checked its text by then, and the handler may free the
  // editor. After Finish the capture is already over and this does nothing.
  capture_.Exit();
}

template <class Base>
void TCaptureEditor<Base>::enterEvent(QEnterEvent* event) {
  Base::enterEvent(event);
  HoverEnter(this, cursorSet_);
}

template <class Base>
void TCaptureEditor<Base>::leaveEvent(QEvent* event) {
  Base::leaveEvent(event);
  HoverLeave(this, cursorSet_);
}

// The member bodies are in this source file, so both kinds are instantiated here for other users
// to link against.
template class TCaptureEditor<TCustomEditEx>;
template class TCaptureEditor<TCustomNumEdit>;

namespace {

// QPointer turns null when a parent deletes the editor it holds, and Shared then creates a new
// one.
QPointer<TCaptureEdit> g_captureEdit;
QPointer<TCaptureNumEdit> g_captureNumEdit;

void FreeSharedEditors() {
  delete g_captureEdit.data();
  delete g_captureNumEdit.data();
}

template <class Editor>
Editor& Shared(QPointer<Editor>& slot) {
  // Each editor type has its own flag, so the routine may be registered twice; the second run
  // finds both pointers null and deletes nothing.
  static bool registered = false;
  if (!registered) {
    // Post routines run as the application object is destroyed, so the widgets do not outlive it.
    qAddPostRoutine(FreeSharedEditors);
    registered = true;
  }
  if (!slot) {
    slot = new Editor();
    slot->hide();
  }
  return *slot;
}

}  // namespace

TCaptureEdit& SharedCaptureEdit() { return Shared(g_captureEdit); }
TCaptureNumEdit& SharedCaptureNumEdit() { return Shared(g_captureNumEdit); }

void EndSharedNumEdit(TCaptureNumEdit& editor, TNumMngr* associate, float savedValue) {
  if (associate) {
    // Typing has already reached the manager through TextChanged, so any result but 1 must put
    // savedValue back.
    if (editor.Result() == 1) associate->SetText(&editor, editor.text().toStdString());
    else associate->SetValue(savedValue);
  }
  // OnExit is cleared before hide, which can take the focus and so run Exit. Without a parent the
  // shared editor does not die with the window that borrowed it.
  editor.OnExit = nullptr;
  editor.hide();
  editor.setParent(nullptr);
  editor.SetAssociate(nullptr);
}

}  // namespace kp
