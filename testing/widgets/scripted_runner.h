// The kit's scripted modal runner for offscreen dialog tests: the dialog is
// shown, the script acts on it as a person would (QTest input, then OK or
// Cancel) and the dialog's result is returned. No event loop is nested and
// nothing sleeps; a dialog still open after the script gives 0.
//
// It refuses what the program's runner refuses: one of the main window's
// own dialogs (RunModalDialog) asked for while another one runs gets
// mrCancel, nothing shown; any other dialog opens over what runs.
#pragma once

#include <QDialog>
#include <functional>

#include "widgets/base_form.h"

namespace kp::testing {

class ScriptedModalRunner final : public IModalRunner {
 public:
  std::function<void(QDialog&)> act;
  int runs = 0;
  // RunModalDialog calls answered mrCancel.
  int refused = 0;

  int RunModal(QDialog& dialog) override {
    ++runs;
    dialog.setModal(true);
    dialog.show();
    if (act) act(dialog);
    const int result = dialog.isVisible() ? 0 : dialog.result();
    dialog.hide();
    return result;
  }

  int RunModalDialog(QDialog& dialog) override {
    if (dialogRunning_) return ++refused, mrCancel;
    dialogRunning_ = true;
    struct Clear {
      bool& running;
      ~Clear() { running = false; }
    } clear{dialogRunning_};
    return RunModal(dialog);
  }

 private:
  bool dialogRunning_ = false;
};

}  // namespace kp::testing
