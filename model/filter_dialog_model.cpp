/*
 * Drives a filter dialog's parameters and previews. A control change passes through ValueChange,
 * which lets the dialog answer, reads the record again and then previews at once, waits for the
 * quiet time or does nothing. The updating_ flag keeps changes made by the model itself from
 * starting this path again. Setup must succeed before previews can run, and RunFilterDialogModel
 * wraps the whole life of a dialog.
 */
#include "model/filter_dialog_model.h"

#include <cstring>

#include "filters/flt4core.h"
#include "raster/host.h"

namespace kp {

namespace {

// Clears a flag when the scope ends, also by an exception.
struct TFlagReset {
  bool& flag;
  ~TFlagReset() { flag = false; }
};

}  // namespace

// The clock is held by reference and must outlive the model.
TFilterDialogModel::TFilterDialogModel(IClock* clock) : clock_(clock ? *clock : Clock()) {
  changeTime_ = clock_.Milliseconds();
}

TFilterDialogModel::~TFilterDialogModel() = default;

bool TFilterDialogModel::Setup(CFlt4Core* core) {
  if (!core || !core->IsReady()) return false;
  // Bound before InitControls, so that a dialog can already use Core() for its opening values.
  core_ = core;
  updating_ = true;
  {
    TFlagReset reset{updating_};
    InitControls();
    ReadControls();
  }
  ControlsChanged();
  return true;
}

void TFilterDialogModel::UpdatePreview(bool force) {
  if (!force && !ParamsChanged()) return;
  SetShownParams(GetParams());
  if (PreviewChecked()) ApplyPreview();
}

void TFilterDialogModel::ValueChange(TControlId sender) {
  if (updating_) return;
  updating_ = true;
  uint8_t answer;
  {
    TFlagReset reset{updating_};
    // ControlChanged brings paired controls into step first, so ReadControls sees the final values
    // and UpdatePreview compares a fresh record.
    answer = ControlChanged(sender);
    ReadControls();
    changeTime_ = clock_.Milliseconds();
    // Answer 2 alone keeps the timer running; an immediate preview takes the place of a waiting
    // one.
    SetTimerEnabled(answer == kPreviewLater);
    if (answer == kPreviewNow) UpdatePreview(false);
  }
  ControlsChanged();
}

// A change at 0xFFFFFF00 and a tick at 0x00000200 are 768 ms apart, so the preview runs.
void TFilterDialogModel::TimerTick() {
  if (!timerEnabled_) return;
  // Unsigned difference: correct across the wrap of the 32-bit clock.
  if (clock_.Milliseconds() - changeTime_ < kQuietTime) return;
  SetTimerEnabled(false);
  UpdatePreview(false);
}

void TFilterDialogModel::SetTimerEnabled(bool enabled) {
  if (timerEnabled_ == enabled) return;
  timerEnabled_ = enabled;
  if (OnTimerEnabled) OnTimerEnabled(enabled);
}

void TFilterDialogModel::SetPreviewChecked(bool checked) {
  previewChecked_ = checked;
  // The reference follows the box, so the click is not seen again as a change by ParamsChanged.
  previewState_ = checked;
  if (updating_) return;
  if (checked)
    ApplyPreview();
  else
    ClearPreview();
}

bool TFilterDialogModel::ApplyPreview() {
  if (!core_) return false;
  return core_->PreviewRect(GetParams(), GetParamsSize());
}

void TFilterDialogModel::ClearPreview() {
  if (core_) core_->EndPreview(true);
}

bool RunFilterDialogModel(TFilterDialogModel& model, CFlt4Core& core, void* out,
                          const std::function<bool()>& runModal) {
  if (!model.Setup(&core)) return false;
  bool ok = false;
  {
    // Holds ok by reference, so the destructor sees the result of the run; an exception leaves it
    // false and the canvas is redrawn.
    struct EndPreviewOnExit {
      CFlt4Core& core;
      const bool& ok;
      ~EndPreviewOnExit() { core.EndPreview(!ok); }
    } end{core, ok};
    ok = runModal();
  }
  if (!ok) return false;
  model.StoreLastValues();
  if (out && model.GetParamsSize() > 0) std::memcpy(out, model.GetParams(), model.GetParamsSize());
  return true;
}

// ---- with the preview frame ----------------------------------------------------------------

bool TFilterPreviewDialogModel::Setup(CFlt4Core* core) {
  if (!TFilterDialogModel::Setup(core)) return false;
  // The base Setup has to come first, since it fills the record that the frame is bound to.
  if (!frame_.BindFilter(core, GetParams(), GetParamsSize())) return false;
  frame_.RenderPreview();
  return true;
}

void TFilterPreviewDialogModel::UpdatePreview(bool force) {
  if (!force && !ParamsChanged()) return;
  SetShownParams(GetParams());
  frame_.RenderPreview();
  if (PreviewChecked()) ApplyPreview();
}

}  // namespace kp
