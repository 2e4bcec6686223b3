// The base forms of the program's windows.
//
// TBaseForm: every dialog, popup, floating tool window and the progress
// window; it gives them the interface font. TDialogBaseForm: every modal
// dialog, with OK and Cancel at the top right and a switch between an
// OK-only and an OK-and-Cancel dialog. Forms are laid out in absolute
// pixels, as designed; AnchorTopRight keeps a child's distance to the right
// edge when the form is resized.
//
// Modal dialogs run through one seam, IModalRunner: the default runs the
// dialog's own event loop (exec); tests install a scripted runner that acts
// on the dialog and returns a result without a nested loop. RunModal shows
// any dialog, also one opened from another (the colour picker of a dialog's
// colour cell, a file dialog of a browse button); RunModalDialog is the
// main window's one-at-a-time run of its own dialogs (filters, colour range,
// preset files, preferences), which the program's runner refuses while
// another of them or the text window is up.
#pragma once

#include <QDialog>
#include <QFont>

class QPushButton;

namespace kp {

// The modal results of the program's dialogs.
inline constexpr int mrOk = 1, mrCancel = 2;

class IModalRunner {
 public:
  virtual ~IModalRunner() = default;
  // Shows the dialog modally and returns its result once it has ended.
  virtual int RunModal(QDialog& dialog) = 0;
  // The same for a dialog of the main window's own: a runner that keeps
  // them one at a time answers mrCancel here, nothing shown, while another
  // one runs. By default it is RunModal.
  virtual int RunModalDialog(QDialog& dialog) { return RunModal(dialog); }
};

// Installs a runner (nullptr puts back the default, exec) and returns the
// previous one (nullptr for the default). The caller keeps it alive while it
// is installed.
IModalRunner* InstallModalRunner(IModalRunner* runner);
// The installed runner; never null.
IModalRunner& ModalRunner();
// ModalRunner().RunModal(dialog): how every modal dialog of the program is
// shown.
inline int RunModal(QDialog& dialog) { return ModalRunner().RunModal(dialog); }
// ModalRunner().RunModalDialog(dialog): the filter, colour range, preset
// file and preference dialogs.
inline int RunModalDialog(QDialog& dialog) { return ModalRunner().RunModalDialog(dialog); }

// A runner installed for a scope.
class ScopedModalRunner {
 public:
  explicit ScopedModalRunner(IModalRunner* runner) : previous_(InstallModalRunner(runner)) {}
  ~ScopedModalRunner() { InstallModalRunner(previous_); }
  ScopedModalRunner(const ScopedModalRunner&) = delete;
  ScopedModalRunner& operator=(const ScopedModalRunner&) = delete;

 private:
  IModalRunner* previous_;
};

// The font of the forms: the interface font.
QFont InterfaceFormFont();

// Keeps the child's distance to its parent's right edge (as it is now) when
// the parent is resized; the top stays.
void AnchorTopRight(QWidget* child);

class TBaseForm : public QDialog {
  Q_OBJECT

 public:
  // Client size 208 × 114, the interface font, hints shown.
  explicit TBaseForm(QWidget* owner = nullptr, Qt::WindowFlags flags = {});
};

class TDialogBaseForm : public TBaseForm {
  Q_OBJECT

 public:
  // Client size 320 × 80, top-most, centred on the screen when shown, with
  // a title and a close button only; both buttons (mode 1). Shown the first
  // time, its first field (not OK) takes the focus unless it chose another.
  explicit TDialogBaseForm(QWidget* owner = nullptr);

  // 0: OK only (Esc and Enter both end the dialog with mrOk); 1: OK and
  // Cancel (Esc gives mrCancel). The same mode again changes nothing; any
  // other value is stored and changes nothing else.
  void SetButtonMode(uint8_t mode);
  uint8_t ButtonMode() const { return buttonMode_; }

  QPushButton* ButtonOK() const { return buttonOK_; }
  QPushButton* ButtonCancel() const { return buttonCancel_; }

  // A dialog keeps the size it was shown at: the window manager offers no
  // resizing (nor maximising, nor a grip at its foot). One with the size
  // grip on (setSizeGripEnabled) is meant to be resized and stays free.
  // A dialog that changes its own size while shown does it here.
  void ResizeShown(int width, int height);

  // Esc and closing the window: mrCancel, mrOk in mode 0.
  void reject() override;

 protected:
  // OK: moves the focus to the OK button (its field's exit handling runs)
  // and ends the dialog with mrOk.
  virtual void ButtonOKClick();
  void showEvent(QShowEvent* event) override;

 private:
  QPushButton* buttonOK_;
  QPushButton* buttonCancel_;
  uint8_t buttonMode_ = 255;
  bool shownOnce_ = false;
};

}  // namespace kp
