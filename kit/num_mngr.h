// The value model behind every numeric control.
//
// A TNumMngr holds one value with its range, an optional centre that splits
// the range into two halves of their own (for trackbars and steps), an
// optional wrap range for angles and hues, the step sizes, a default and a
// change event. Any number of controls bind to one manager and show the same
// value; the manager never draws and never owns them. A control that changes
// the value names itself as the sender so that it is not refreshed while the
// user types into it; every other bound control is refreshed, then the
// change event fires.
//
// Values are stored as 32-bit floats; arithmetic is done in double and each
// stored result rounded to float; "unchanged" always compares the stored
// floats exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kp {

class TNumMngr;

// A control bound to a manager. Each kind of control (up/down buttons, number
// labels, number edits, label-edit popups, popup buttons) decides how it
// shows the value again: redraw, or reformat its text with its format string.
class INumControl {
 public:
  virtual ~INumControl() = default;
  // The value (or the range, which the control may show) changed.
  virtual void NumValueChanged(TNumMngr& manager) = 0;
  // The manager is being destroyed: the control drops its reference (and may
  // call RemoveControl, which is then a no-op answer).
  virtual void NumManagerDetached(TNumMngr& manager) = 0;
};

// The bounds of TNumMngr::SetRange, typed so that they cannot be swapped with
// each other or with the value.
struct RangeMin {
  constexpr explicit RangeMin(float v) : value(v) {}
  float value;
};
struct RangeMax {
  constexpr explicit RangeMax(float v) : value(v) {}
  float value;
};

// The outcome of parsing typed text.
struct TNumParse {
  enum class Result : uint8_t { Ok, Rejected, Overflow };
  Result result = Result::Rejected;
  float value = 0;        // Ok: the number; Overflow: the float limit of its sign
  bool negative = false;  // Overflow: the number was below -FLT_MAX
};

// Filters typed text and converts it. Digits are kept; a minus sign only as
// the first accepted character and only when signAllowed; the first decimal
// separator (later ones are dropped); an exponent "E", optional sign and
// digits directly after the number, as "%g" produces it; every other
// character is dropped. Empty text, a lone "-" and a lone separator are
// rejected. A number beyond the float range is reported as Overflow with the
// limit of its sign, never converted unchecked. Text that keeps number
// characters but does not convert ("-.") is rejected, with a message when
// report is set.
TNumParse ParseNumTextEx(std::string_view text, bool signAllowed, bool report = true);
// The plain form: false when rejected; an overflow gives the float limit of
// its sign and true.
bool ParseNumText(float& value, std::string_view text, bool signAllowed);
// '0'..'9', '-' when the sign is allowed, the locale's decimal separator when
// that is allowed.
bool IsNumberChar(char c, bool signAllowed, bool separatorAllowed);

class TNumMngr {
 public:
  TNumMngr() = default;
  // Detaches every bound control first.
  virtual ~TNumMngr();
  TNumMngr(const TNumMngr&) = delete;
  TNumMngr& operator=(const TNumMngr&) = delete;

  // Fired after every accepted change.
  std::function<void(TNumMngr&)> OnChange;

  // While loading (the owning form applies its stored values), setters store
  // their values unchecked: no clamping, wrapping or adjusting of the other
  // limits.
  void BeginLoading() { loading_ = true; }
  void EndLoading() { loading_ = false; }
  bool IsLoading() const { return loading_; }

  // The one place where the value changes: nothing when v equals the stored
  // value; otherwise v is wrapped into [WrapMin, WrapMax] (a closed range: a
  // value equal to WrapMax stays) or clamped into [ValueMin, ValueMax], the
  // bound controls except the sender are refreshed and the change event
  // fires, even when clamping gave back the old value. Returns the stored
  // value.
  float ChangeValue(INumControl* sender, float v);
  void SetValue(float v) { ChangeValue(nullptr, v); }
  float GetValue() const { return value_; }
  // Parses typed text and applies it with no sender, so that every bound
  // control, the sender too, shows it reformatted. Rejected text changes
  // nothing. A number beyond the float range gives ValueMax (ValueMin for a
  // negative one), refreshing and firing as a change from the other limit.
  float SetText(INumControl* sender, std::string_view text);
  // A typed number beyond the float range: ValueMax, or ValueMin for a
  // negative one, applied as a change from the other limit with the sender
  // given (every other control refreshes and the event fires).
  float ApplyOverflow(INumControl* sender, bool negative);
  void ResetToDefault() { ChangeValue(nullptr, valueDefault_); }
  // One step up or down, ten with large. Without a centre the step is
  // Amount; with one, StepUp takes AmountLow below the centre and AmountHigh
  // from the centre on, StepDown AmountHigh above the centre and AmountLow
  // from the centre down.
  void StepUp(INumControl* sender, bool large);
  void StepDown(INumControl* sender, bool large);
  // Sets the range and the value (clamped into it) in one step. False and no
  // change when minimum > maximum. The wrap range, default and centre are not
  // adjusted. When the clamped value equals the stored one only the change
  // event fires, without refreshing the controls.
  bool SetRange(float value, RangeMin minimum, RangeMax maximum);

  // A control already bound moves to the end; returns its index (-1 for
  // null).
  int32_t AddControl(INumControl* control);
  // Returns the index it had, -1 when null or not bound.
  int32_t RemoveControl(INumControl* control);
  // Tells every bound control but skip to show the value again; true.
  bool UpdateControls(INumControl* skip);
  const std::vector<INumControl*>& Controls() const { return controls_; }

  // The value as a trackbar position 0..1 over [ValueMin, ValueMax] (over
  // [WrapMin, WrapMax] when wrapping), piecewise through ValueCenter at 0.5
  // with UseCenter. A range of zero width gives 0.
  float GetPosition() const;
  // The inverse, applied with SetValue. Positions are not limited to 0..1.
  void SetPosition(float position);
  bool IsAtMin() const { return value_ <= valueMin_; }
  bool IsAtMax() const { return value_ >= valueMax_; }
  // ValueMin < 0: typed text may carry a minus sign.
  bool GetIsSigned() const { return valueMin_ < 0; }

  virtual void DoChange();

  // ---- properties ----
  float ValueDefault() const { return valueDefault_; }
  float ValueMin() const { return valueMin_; }
  float ValueMax() const { return valueMax_; }
  float Amount() const { return amount_; }
  bool UseCenter() const { return useCenter_; }
  float ValueCenter() const { return valueCenter_; }
  float AmountLow() const { return amountLow_; }
  float AmountHigh() const { return amountHigh_; }
  bool WrapAround() const { return wrapAround_; }
  float WrapMin() const { return wrapMin_; }
  float WrapMax() const { return wrapMax_; }

  // Clamped into [ValueMin, ValueMax]; refreshes the controls, no event.
  void SetValueDefault(float v);
  // Clamped into [ValueMin, ValueMax]; no refresh, no event.
  void SetValueCenter(float v);
  // Raises WrapMin and ValueMax to it when they are lower and the value
  // (through SetValue) when it is lower; refreshes the controls.
  void SetValueMin(float v);
  // Lowers WrapMax and ValueMin to it when they are higher and the value
  // when it is higher; refreshes the controls.
  void SetValueMax(float v);
  // Lowers ValueMin to it and raises WrapMax to it where needed.
  void SetWrapMin(float v);
  // Raises ValueMax to it and lowers WrapMin to it where needed.
  void SetWrapMax(float v);
  // The stored value is not re-wrapped; no event.
  void SetWrapAround(bool v);
  void SetAmount(float v) { amount_ = v; }
  void SetUseCenter(bool v) { useCenter_ = v; }
  void SetAmountLow(float v) { amountLow_ = v; }
  void SetAmountHigh(float v) { amountHigh_ = v; }

 private:
  float Place(double v) const;

  std::vector<INumControl*> controls_;
  float valueMin_ = 0, valueMax_ = 255, valueDefault_ = 0, value_ = 0;
  float amount_ = 1;
  bool useCenter_ = false;
  float valueCenter_ = 0, amountLow_ = 1, amountHigh_ = 1;
  bool wrapAround_ = false;
  float wrapMin_ = 0, wrapMax_ = 255;
  bool loading_ = false;
};

}  // namespace kp
