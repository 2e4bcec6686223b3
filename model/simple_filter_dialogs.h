// The models of the simple filter dialogs: brightness and contrast, colour
// balance, hue and saturation, posterize, motion blur and Gaussian blur.
//
// Each numeric parameter is a value pair: the number (a TNumMngr, which
// the dialog's number edit shows) and its trackbar's position. A change of
// either reaches ValueChange with the changed one as the sender, and
// ControlChanged copies the position across. Check boxes and buttons are
// plain fields and ids: the view sets the field and calls ValueChange with
// its address (the buttons: Press).
//
// The dialogs open as each one's table row says (neutral values for the
// three colour adjustments, the last confirmed ones for the others) and
// store their last-used values in the application's DialogMemory on OK.
// LoadLast X builds the record from those values for the repeat command.
#pragma once

#include <cstdint>

#include "filters/params.h"
#include "kit/num_mngr.h"
#include "model/dialog_memory.h"
#include "model/filter_dialog_model.h"

namespace kp {

// x + 0.5 truncated for x ≥ 0, x − 0.5 truncated below: halves away from
// zero. NaN gives 0; values beyond the 32-bit range give its limits.
int32_t RoundHalfAway(double x);

// The value pairs and buttons of a filter dialog over its base.
template <class Base, class Record>
class TSimpleFilterModel : public TFilterRecordModel<Base, Record> {
 public:
  explicit TSimpleFilterModel(DialogMemory& memory, IClock* clock = nullptr)
      : TFilterRecordModel<Base, Record>(clock), memory_(memory) {}

  // The defaults button.
  void PressDefaults() { this->ValueChange(&defaultsButton_); }
  TControlId DefaultsId() const { return &defaultsButton_; }

 protected:
  // The pair's number routed to ValueChange; range, step and default.
  void BindPair(TValuePair& pair, float minimum, float maximum, float amount) {
    pair.Num.SetRange(pair.Num.GetValue(), RangeMin(minimum), RangeMax(maximum));
    pair.Num.SetAmount(amount);
    pair.Num.OnChange = [this, &pair](TNumMngr&) { this->ValueChange(pair.NumId()); };
  }
  // Keeps a pair in step when it is the sender; true when it was.
  static bool SyncPair(TValuePair& pair, TControlId sender) { return SyncValuePair(pair, sender); }


  DialogMemory& memory_;
  char defaultsButton_ = 0;
};

// TextId::FilterContrast4
class TBrightnessContrastModel final : public TSimpleFilterModel<TFilterDialogModel, SFltContrast> {
 public:
  explicit TBrightnessContrastModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Brightness, Contrast;
  bool Linear = false;

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
};

// TextId::FilterGamma4
class TColorBalanceModel final : public TSimpleFilterModel<TFilterDialogModel, SFltGamma> {
 public:
  explicit TColorBalanceModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Red, Green, Blue;
  bool Synchronize = false;

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
};

// TextId::FilterHLS4
class THueSaturationModel final : public TSimpleFilterModel<TFilterDialogModel, SFltHLS> {
 public:
  explicit THueSaturationModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Hue, Saturation, Lightness;
  bool Monotone = false, Linear = false;

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;

 private:
  void ApplyMonotone();
};

// TextId::FilterPoster4
class TPosterizeModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltPoster> {
 public:
  explicit TPosterizeModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Levels;

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
};

// TextId::FilterBlurMove4
class TMotionBlurModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltBlurMove> {
 public:
  static constexpr uint8_t kFormat = 2;
  explicit TMotionBlurModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Angle, Distance;

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
};

// TextId::FilterGauss
class TGaussianBlurModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltGauss> {
 public:
  explicit TGaussianBlurModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Radius;

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
};

// The records of the last confirmed values (the repeat command); true.
bool LoadLastBrightnessContrast4(const DialogMemory& memory, SFltContrast& params);
bool LoadLastGamma4(const DialogMemory& memory, SFltGamma& params);
bool LoadLastHueSaturation4(const DialogMemory& memory, SFltHLS& params);
bool LoadLastPosterize4(const DialogMemory& memory, SFltPoster& params);
bool LoadLastMotionBlur4(const DialogMemory& memory, SFltBlurMove& params);
bool LoadLastGaussianBlur4(const DialogMemory& memory, SFltGauss& params);

}  // namespace kp
