// The filter dialogs without a window: the protocol every filter dialog
// fills in, the live preview on the canvas and its quiet time.
//
// A filter dialog binds the filter's run object (Setup), keeps a current
// parameter record (ReadControls fills it from the controls) and the record
// the previews show now, and routes every change of a parameter control
// through ValueChange(sender): ControlChanged answers 0 (no preview), 1
// (preview now) or 2 (preview once nothing changed for 700 ms). The canvas
// preview runs while the preview box is ticked (CFlt4Core::PreviewRect) and
// is undone when it is unticked (EndPreview, redrawn).
//
// The quiet time is measured with IClock, in unsigned 32-bit milliseconds
// (now − change ≥ 700), so it survives the clock's wrap. The view's timer
// only ticks (TimerTick) while TimerEnabled; the model decides.
//
// TFilterPreviewDialogModel adds the preview frame, which shows the
// filtered crop whether or not the box is ticked.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

#include "kit/num_mngr.h"
#include "model/preview_frame.h"

namespace kp {

class CFlt4Core;
class IClock;

// A control of a dialog, as the sender of a change: each dialog numbers its
// own controls; the kit's value models are named by their address.
using TControlId = const void*;

inline constexpr uint8_t kNoPreview = 0, kPreviewNow = 1, kPreviewLater = 2;

// A number and its trackbar.
struct TValuePair {
  TNumMngr Num;
  float Track = 0;  // the trackbar's position, 0..1

  // The number set, the trackbar following.
  void Set(float value) {
    Num.SetValue(value);
    Track = Num.GetPosition();
  }
  float Value() const { return Num.GetValue(); }
  TControlId NumId() const { return &Num; }
  TControlId TrackId() const { return &Track; }
};

// Keeps a pair in step when it is the sender (the number moves the
// trackbar, the trackbar sets the number); true when it was.
inline bool SyncValuePair(TValuePair& pair, TControlId sender) {
  if (sender == pair.NumId()) {
    pair.Track = pair.Num.GetPosition();
    return true;
  }
  if (sender == pair.TrackId()) {
    pair.Num.SetPosition(pair.Track);
    return true;
  }
  return false;
}

class TFilterDialogModel {
 public:
  static constexpr uint32_t kQuietTime = 700;  // ms

  // clock: the host's when null.
  explicit TFilterDialogModel(IClock* clock = nullptr);
  virtual ~TFilterDialogModel();
  TFilterDialogModel(const TFilterDialogModel&) = delete;
  TFilterDialogModel& operator=(const TFilterDialogModel&) = delete;

  // ---- what each dialog fills in ----
  virtual const void* GetParams() const = 0;
  virtual const void* GetShownParams() const = 0;
  virtual int32_t GetParamsSize() const = 0;
  virtual void SetShownParams(const void* params) = 0;
  // The current record cleared and filled from the controls.
  virtual void ReadControls() = 0;
  // The controls' opening values, the preview box through SetPreviewChecked.
  virtual void InitControls() = 0;
  // Pairs kept in step, then 0, 1 or 2.
  virtual uint8_t ControlChanged(TControlId sender) = 0;
  // The preview box changed since it was last acted on.
  virtual bool ParamsChanged() const { return PreviewChecked() != previewState_; }
  // OK: the dialog stores its last-used values.
  virtual void StoreLastValues() {}

  // Binds the run object and sets the controls (no preview meanwhile);
  // false, binding nothing, when the object is not ready.
  virtual bool Setup(CFlt4Core* core);
  // Both previews brought up to date; force repaints when nothing changed.
  virtual void UpdatePreview(bool force);

  // The dialog is shown: the first preview, forced.
  void FormShow() { UpdatePreview(true); }
  // The change handler of every parameter control.
  void ValueChange(TControlId sender);
  // The trackbar of a pair moved (to its position).
  void TrackMoved(TValuePair& pair, float position) {
    pair.Track = position;
    ValueChange(pair.TrackId());
  }
  // A check box of the dialog clicked to its new state.
  void CheckClicked(bool& box, bool checked) {
    box = checked;
    ValueChange(&box);
  }
  // The view's timer ticked.
  void TimerTick();
  bool TimerEnabled() const { return timerEnabled_; }

  // The preview box (a click of the box is SetPreviewChecked).
  bool PreviewChecked() const { return previewChecked_; }
  void SetPreviewChecked(bool checked);

  bool IsBound() const { return core_ != nullptr; }
  CFlt4Core* Core() const { return core_; }
  bool ApplyPreview();
  void ClearPreview();
  bool Updating() const { return updating_; }

  // The controls changed in the model (after Setup and every change): the
  // view shows them again.
  std::function<void()> OnControlsChanged;
  // The quiet-time timer started or stopped.
  std::function<void(bool enabled)> OnTimerEnabled;

 protected:
  // The box state a change of the box is measured against, the box left as
  // it is (a dialog that opens unticked whatever was remembered).
  void SetPreviewReference(bool checked) { previewState_ = checked; }
  void ControlsChanged() {
    if (OnControlsChanged) OnControlsChanged();
  }

 private:
  void SetTimerEnabled(bool enabled);

  IClock& clock_;
  CFlt4Core* core_ = nullptr;
  bool previewChecked_ = false;
  bool previewState_ = false;
  bool updating_ = false;
  bool timerEnabled_ = false;
  uint32_t changeTime_ = 0;
};

class TFilterPreviewDialogModel : public TFilterDialogModel {
 public:
  using TFilterDialogModel::TFilterDialogModel;
  // The base, then the frame bound to the run object and the record and
  // drawn; false when either fails.
  bool Setup(CFlt4Core* core) override;
  // As the base, the frame drawn again whether or not the box is ticked.
  void UpdatePreview(bool force) override;
  TPreviewFilterModel& Frame() { return frame_; }

 private:
  TPreviewFilterModel frame_;
};

// The runner's flow around a dialog's modal run: Setup (false: nothing is
// shown, false), the run (true: OK), the canvas preview ended (redrawn
// unless OK: the filter run that follows redraws), and on OK the last-used
// values stored and GetParamsSize bytes of the record copied to out. The
// preview is ended also when an exception passes.
bool RunFilterDialogModel(TFilterDialogModel& model, CFlt4Core& core, void* out,
                          const std::function<bool()>& runModal);

// The record part of a dialog: the current and shown records of one typed
// record (filters/params.h), compared byte for byte.
template <class Base, class Record>
class TFilterRecordModel : public Base {
 public:
  using Base::Base;
  const void* GetParams() const override { return &params_; }
  const void* GetShownParams() const override { return &shown_; }
  int32_t GetParamsSize() const override { return Record::kSize; }
  void SetShownParams(const void* params) override { std::memcpy(&shown_, params, Record::kSize); }
  bool ParamsChanged() const override {
    return Base::ParamsChanged() || std::memcmp(&params_, &shown_, Record::kSize) != 0;
  }
  const Record& Params() const { return params_; }

 protected:
  // Every byte zero (the pad bytes of the stored form included).
  void ClearParams() { std::memset(static_cast<void*>(&params_), 0, Record::kSize); }
  Record params_{};
  Record shown_{};
};

}  // namespace kp
