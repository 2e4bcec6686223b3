// The number edit and the shared in-place editors.
//
// TCustomEditEx: a single-line edit with an alignment. TNumEdit: the edit
// that shows and edits the value of one TNumMngr: typed characters are
// filtered, every change of the text that converts reaches the manager, Up
// and Down (and the wheel) step it, leaving the edit or Enter checks the text
// (a message once for text that is no number) and shows the value, cut resets
// the value to its default and paste applies the pasted text.
//
// TCaptureEdit and TCaptureNumEdit: one hidden instance each for the whole
// program, which label-like controls place over themselves to edit in place.
// While one is open its handler is on the capture stack: Tab, Enter and
// Space accept, Escape cancels, a click outside accepts (and reaches
// nothing), switching to another application accepts; keys with Ctrl or
// Alt do nothing. The client reads Result() in its OnExit handler; the
// handler may hide, unbind or free the editor (an editor freed from there
// goes with deleteLater when its own handling may still be running).
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <string>

#include "widgets/capture_stack.h"
#include "kit/num_mngr.h"

namespace kp {

class TCustomEditEx : public QLineEdit {
  Q_OBJECT

 public:
  explicit TCustomEditEx(QWidget* parent = nullptr);
  // Left, right or centred text (Qt::AlignLeft, AlignRight, AlignHCenter).
  void SetAlignment(Qt::Alignment alignment);
};

class TCustomNumEdit : public TCustomEditEx, public INumControl {
  Q_OBJECT

 public:
  // Width 40, at most 16 characters, right-aligned, "0"; no input method.
  explicit TCustomNumEdit(QWidget* parent = nullptr);
  ~TCustomNumEdit() override;

  // Binds to a manager (nullptr: none) and shows its value.
  void SetAssociate(TNumMngr* manager);
  TNumMngr* Associate() const { return associate_; }
  // The pattern of the shown value ("%1.0f"); a new one shows the value.
  void SetFormatString(const std::string& format);
  const std::string& FormatString() const { return format_; }
  // The pattern applied to the manager's value; "0" without one.
  void ShowValue();
  // The typed text first, then one step (ten with large).
  void StepUp(bool large);
  void StepDown(bool large);

  void NumValueChanged(TNumMngr& manager) override;
  void NumManagerDetached(TNumMngr& manager) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void TextChanged(const QString& text);
  // Leaving or Enter: the text goes to the manager, then the value is shown.
  void CheckText();
  void AfterCut();
  void AfterPaste();

  TNumMngr* associate_ = nullptr;
  std::string format_;
  int wheelSum_ = 0;
  // A check runs (its message takes the focus).
  bool checking_ = false;
};

class TNumEdit : public TCustomNumEdit {
  Q_OBJECT

 public:
  using TCustomNumEdit::TCustomNumEdit;
};

// The capture of a shared editor; one per editor.
class TEditCapture final : public ICaptureHandler {
 public:
  TEditCapture(QLineEdit& edit, bool ignoresAfterResult)
      : edit_(edit), ignoresAfterResult_(ignoresAfterResult) {}

  // Takes the input, only when not yet capturing; the result becomes 0.
  void Enter();
  // Only while capturing: gives the input back, then fires OnExit (which
  // may free the editor: nothing of it is touched afterwards).
  void Exit();

  int32_t result = 0;  // 0 undecided, 1 accepted, 2 cancelled
  bool capturing = false;
  std::function<void()> onExit;

  bool CaptureMessage(const TCaptureMessage& message) override;
  bool CaptureShortCut(const QKeyEvent& key) override;
  void CaptureDeactivate() override;

 private:
  bool Finish(int32_t result);

  QLineEdit& edit_;
  bool ignoresAfterResult_;
};

// A shared editor on an edit class (TCustomEditEx or TCustomNumEdit). The
// number editor ignores every input once its result is decided.
template <class Base>
class TCaptureEditor final : public Base {
 public:
  explicit TCaptureEditor(QWidget* parent = nullptr);
  // Runs the exit handling first.
  ~TCaptureEditor() override;

  // The client's completion handler.
  std::function<void(TCaptureEditor&)> OnExit;
  // Called by the client once the editor is placed, shown and focused:
  // the text is selected, so that what is typed first replaces it.
  void DoEnter() {
    this->selectAll();
    capture_.Enter();
  }
  int32_t Result() const { return capture_.result; }
  bool Capturing() const { return capture_.capturing; }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  TEditCapture capture_;
  bool cursorSet_ = false;
};

using TCaptureEdit = TCaptureEditor<TCustomEditEx>;
using TCaptureNumEdit = TCaptureEditor<TCustomNumEdit>;

// The shared editors: made hidden and without a parent at the first call
// (a QApplication must exist), made again when one was freed, and freed
// before the application ends.
TCaptureEdit& SharedCaptureEdit();
TCaptureNumEdit& SharedCaptureNumEdit();

// Ends an edit in the shared number editor: a confirmed text goes to the
// manager, a cancelled one puts back the value saved at the start; the
// editor is hidden and let go.
void EndSharedNumEdit(TCaptureNumEdit& editor, TNumMngr* associate, float savedValue);

}  // namespace kp
