// The program's message boxes on Qt: the prompter of an interactive run.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <string_view>

#include "raster/host.h"

#include <QWidget>

namespace kp {

// Warnings, information and questions as modal message boxes. A warning
// without an owner is placed over the active window, else over the main
// window once the application names one, else on its own (over the
// desktop). Captions, in the process language: a warning's own or
// WarningCaption(), TextId::InfoCaption for information, TextId::ConfirmCaption
// for questions. The carriage returns that break the
// program's message lines become line breaks.
class QtPrompter final : public IMessageSink {
 public:
  // Shows a box modally: the program passes its modal runner, so that the
  // boxes go where its dialogs go (and tests answer them); unset, the box
  // runs its own exec().
  std::function<int(QDialog&)> run;

  void SetMainWindow(QWidget* window) { main_ = window; }

  void ShowWarning(std::string_view text) override { WarningBox(text, 0, {}); }
  void WarningBox(std::string_view text, WindowHandle owner, std::string_view caption) override;
  void ShowInformation(std::string_view text) override;
  // Closing the box without a button counts as Cancel.
  int AskConfirm(std::string_view text, int buttons) override;

  // The box's text for a message of the program.
  static QString BoxText(std::string_view text);

 private:
  QWidget* Owner(WindowHandle owner) const;
  void Show(QDialog& box);
  QPointer<QWidget> main_;
};

}  // namespace kp
