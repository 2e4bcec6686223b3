// A filter document whose filter commands take their parameters from the
// program's dialogs (TDialogFilterUi), shown by the scripted runner, with
// the built-in gradations in the tool window.
#pragma once

#include "dialogs/filter_ui_dialogs.h"
#include "model/dialog_memory.h"
#include "paint/gradset.h"
#include "testing/filters/filter_document.h"
#include "testing/widgets/scripted_runner.h"

namespace kp {

class DialogFilterDocument : public testing::FilterDocument {
 protected:
  void SetUp() override {
    FilterDocument::SetUp();
    paperView.SetClientSize(64, 64);
    gradations.AddBuiltIns();
    gradations.SetCurrentIndex(1);
    host.toolWindow.gradations = &gradations;
    InstallFilterUi(&dialogUi);
  }
  void TearDown() override {
    InstallFilterUi(&ui);
    host.toolWindow.gradations = nullptr;
    FilterDocument::TearDown();
  }

  CGradMngr gradations;
  testing::ScriptedModalRunner runner;
  ScopedModalRunner installed{&runner};
  DialogMemory memory;
  TDialogFilterUi dialogUi{memory};
};

}  // namespace kp
