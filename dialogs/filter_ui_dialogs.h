// The filter commands' dialogs (IFilterUi): the application installs one
// TDialogFilterUi for its run. A filter kind with a dialog unit gets its
// parameters from the unit: on repeat from LoadLast (the last confirmed
// values, nothing shown), else from its dialog through the kit's modal
// runner. A kind without a unit here gets none (false). The tool colours
// are the tool window's (paint/tool_window.h).
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>

#include "filters/filter_ui.h"
#include "model/dialog_memory.h"

namespace kp {

class TDialogFilterUi final : public IFilterUi {
 public:
  // memory: the application's last-used values; owner: the window the
  // dialogs belong to (null: none).
  explicit TDialogFilterUi(DialogMemory& memory, QWidget* owner = nullptr) : memory_(memory), owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }
  // The application's last-used values of every dialog.
  DialogMemory& Memory() { return memory_; }

  bool ObtainParams(FilterKind kind, CFlt4Core& run, bool repeat, TFilterParams& params) override;
  void ToolColors(uint32_t& primary, uint32_t& secondary) override;
  // A dialog is registered for this kind.
  static bool HasDialog(FilterKind kind);

 private:
  DialogMemory& memory_;
  QPointer<QWidget> owner_;
};

}  // namespace kp
