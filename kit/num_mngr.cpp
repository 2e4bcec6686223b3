/*
 * Parses typed numbers and keeps one value with its limits, wrap range, centre and list of bound
 * controls. Text becomes a TNumParse, and changes then pass through ChangeValue, which fits the
 * value into its range, refreshes the controls except the sender and fires OnChange last.
 * Positions map the same value to a 0..1 scale. While loading_ is set, values are stored as given
 * and the limits do not adjust each other. The controls are plain pointers that the manager does
 * not own.
 */
#include "kit/num_mngr.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

#include "raster/host.h"
#include "kit/num_format.h"
#include "raster/texts.h"

namespace kp {
namespace {

// Min(hi, Max(lo, v)); a NaN becomes lo (no value of the model is one).
float ClampValue(float v, float lo, float hi) {
  // Comparisons with a NaN are false, so without this test it would pass through both limits.
  if (std::isnan(v)) return lo;
  const float m = lo > v ? lo : v;
  return hi < m ? hi : m;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- typed text ------------------------------------------------------------------

bool IsNumberChar(char c, bool signAllowed, bool separatorAllowed) {
  if (IsDigit(c)) return true;
  if (c == '-') return signAllowed;
  return separatorAllowed && c == DecimalSeparator();
}

TNumParse ParseNumTextEx(std::string_view text, bool signAllowed, bool report) {
  const char separator = DecimalSeparator();
  std::string kept;
  bool sign = signAllowed, separatorAllowed = true;
  size_t i = 0;
  bool exponent = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // An exponent directly after a digit of the number, as formatting
    // writes it: "E", an optional sign and at least one digit.
    if ((c == 'E' || c == 'e') && i > 0 && IsDigit(text[i - 1]) && !kept.empty() &&
        IsDigit(kept.back())) {
      // An 'e' without digits after it is skipped like other text. A plus sign is dropped, so
      // "1.5E+3" is kept as "1.5e3".
      size_t j = i + 1;
      if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
      if (j < text.size() && IsDigit(text[j])) {
        kept.push_back('e');
        if (text[i + 1] == '-') kept.push_back('-');
        for (; j < text.size() && IsDigit(text[j]); ++j) kept.push_back(text[j]);
        exponent = true;
        break;  // nothing of the number follows its exponent
      }
    }
    if (IsNumberChar(c, sign, separatorAllowed)) {
      kept.push_back(c);
      sign = false;
    }
    if (c == separator) separatorAllowed = false;
  }
  TNumParse out;
  // Nothing, a lone minus or a lone separator ends without a message. "-." goes on, fails in
  // from_chars and is reported if asked for.
  if (kept.empty() || kept == "-" || (kept.size() == 1 && kept[0] == separator)) return out;
  // from_chars expects '.' whatever the locale; kept retains the user's separator for the message.
  std::string number = kept;
  std::replace(number.begin(), number.end(), separator, '.');
  double d = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), d);
  const bool negative = number[0] == '-';
  // from_chars leaves d untouched in this case, so sign and size are read from the text: "1e-400"
  // becomes zero, "1e400" an overflow.
  if (ec == std::errc::result_out_of_range) {
    // Beyond double: a huge number overflows, a tiny one is zero.
    const size_t e = number.find('e');
    const bool tiny =
        exponent && e != std::string::npos && e + 1 < number.size() && number[e + 1] == '-';
    if (tiny) {
      out.result = TNumParse::Result::Ok;
      out.value = negative ? -0.0f : 0.0f;
    } else {
      out.result = TNumParse::Result::Overflow;
      out.negative = negative;
      out.value = negative ? -FLT_MAX : FLT_MAX;
    }
    return out;
  }
  if (ec != std::errc() || end != number.data() + number.size()) {
    if (report) Messages().ShowInformation(FormatText(TextId::NotAFloat, {kept}));
    return out;
  }
  // Catches numbers that fit a double but not a float, such as 1e39.
  if (std::fabs(d) > FLT_MAX) {
    // Converting such a double to float is undefined: clamp by its sign.
    out.result = TNumParse::Result::Overflow;
    out.negative = d < 0;
    out.value = d < 0 ? -FLT_MAX : FLT_MAX;
    return out;
  }
  out.result = TNumParse::Result::Ok;
  out.value = static_cast<float>(d);
  return out;
}

// An overflow counts as success here and yields the largest float of its sign. On false, value is
// unchanged.
bool ParseNumText(float& value, std::string_view text, bool signAllowed) {
  const TNumParse p = ParseNumTextEx(text, signAllowed);
  if (p.result == TNumParse::Result::Rejected) return false;
  value = p.value;
  return true;
}

// ---- the manager -----------------------------------------------------------------

TNumMngr::~TNumMngr() {
  // Each round removes the front control even if it did not unbind itself, so the loop ends.
  // RemoveControl merely compares the pointer, which keeps the call valid after the control has
  // left the list.
  while (!controls_.empty()) {
    INumControl* control = controls_.front();
    control->NumManagerDetached(*this);
    RemoveControl(control);
  }
}

float TNumMngr::Place(double v) const {
  // While wrapping, only the wrap range counts, not valueMin_ and valueMax_.
  if (wrapAround_) {
    // The wrap range is closed: a value inside it, its ends included, stays.
    if (wrapMin_ <= v && v <= wrapMax_) return static_cast<float>(v);
    const double span = static_cast<float>(static_cast<double>(wrapMax_) - wrapMin_);
    // An empty range would divide by zero below.
    if (!(span > 0)) return ClampValue(static_cast<float>(v), wrapMin_, wrapMax_);
    // Takes off whole turns, then at most one more: in 0..360, 370 becomes 10, and -10 becomes
    // 350. In -180..180, 190 becomes -170.
    double r = v - span * std::trunc(v / span);
    if (r < wrapMin_)
      r += span;
    else if (r > wrapMax_)
      r -= span;
    return static_cast<float>(r);
  }
  return ClampValue(static_cast<float>(v), valueMin_, valueMax_);
}

// The comparison uses v before it is placed, so asking for 150 at a maximum of 100 still refreshes
// and fires when the value is already 100. Controls are refreshed before OnChange, so a handler
// finds them up to date.
float TNumMngr::ChangeValue(INumControl* sender, float v) {
  // A NaN (of a computation) changes nothing.
  if (v == value_ || std::isnan(v)) return value_;
  value_ = loading_ ? v : Place(v);
  UpdateControls(sender);
  DoChange();
  return value_;
}

float TNumMngr::SetText(INumControl* sender, std::string_view text) {
  const TNumParse p = ParseNumTextEx(text, GetIsSigned());
  switch (p.result) {
    case TNumParse::Result::Rejected:
      return value_;
    case TNumParse::Result::Overflow:
      return ApplyOverflow(nullptr, p.negative);
    case TNumParse::Result::Ok:
      break;
  }
  // The null sender lets a change refresh the edit the text came from as well.
  return ChangeValue(nullptr, p.value);
}

float TNumMngr::ApplyOverflow(INumControl* sender, bool negative) {
  // The far limit, applied as a change from the other one, so that every
  // control refreshes and the event fires.
  value_ = negative ? valueMax_ : valueMin_;
  return ChangeValue(sender, negative ? valueMin_ : valueMax_);
}

// At the centre, up takes the high amount and StepDown the low one, each that of the side being
// entered. With centre 50, low 1 and high 5, 50 goes up to 55 or down to 49. The sender is
// ignored, so it is refreshed too.
void TNumMngr::StepUp(INumControl*, bool large) {
  double step = amount_;
  if (useCenter_) step = value_ < valueCenter_ ? amountLow_ : amountHigh_;
  if (large) step *= 10;
  ChangeValue(nullptr, static_cast<float>(value_ + step));
}

void TNumMngr::StepDown(INumControl*, bool large) {
  double step = amount_;
  if (useCenter_) step = value_ > valueCenter_ ? amountHigh_ : amountLow_;
  if (large) step *= 10;
  ChangeValue(nullptr, static_cast<float>(value_ - step));
}

// Refuses a NaN limit or a reversed range before storing anything. If the value already fits,
// OnChange is still fired, as the range may have changed.
bool TNumMngr::SetRange(float value, RangeMin minimum, RangeMax maximum) {
  if (std::isnan(minimum.value) || std::isnan(maximum.value) || minimum.value > maximum.value)
    return false;
  valueMin_ = minimum.value;
  valueMax_ = maximum.value;
  // A NaN keeps the value the model has.
  const float clamped = ClampValue(std::isnan(value) ? value_ : value, valueMin_, valueMax_);
  if (clamped != value_)
    SetValue(clamped);
  else
    DoChange();
  return true;
}

// Removing first prevents duplicates; a control added again moves to the end. The index holds only
// until the list changes.
int32_t TNumMngr::AddControl(INumControl* control) {
  if (!control) return -1;
  RemoveControl(control);
  controls_.push_back(control);
  return static_cast<int32_t>(controls_.size() - 1);
}

int32_t TNumMngr::RemoveControl(INumControl* control) {
  if (!control) return -1;
  const auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it == controls_.end()) return -1;
  const auto index = static_cast<int32_t>(it - controls_.begin());
  controls_.erase(it);
  return index;
}

bool TNumMngr::UpdateControls(INumControl* skip) {
  // A control may unbind itself (or another) while it refreshes.
  const std::vector<INumControl*> snapshot = controls_;
  for (INumControl* control : snapshot) {
    if (control == skip) continue;
    // Checked just before each call, since an earlier control may have removed this one and its
    // pointer could be dead. Controls added during the round are not in the snapshot and wait for
    // the next one.
    if (std::find(controls_.begin(), controls_.end(), control) == controls_.end()) continue;
    control->NumValueChanged(*this);
  }
  return true;
}

float TNumMngr::GetPosition() const {
  const double lo = wrapAround_ ? wrapMin_ : valueMin_;
  const double hi = wrapAround_ ? wrapMax_ : valueMax_;
  const double v = value_, c = valueCenter_;
  double p;
  if (!useCenter_)
    p = hi == lo ? 0 : (v - lo) / (hi - lo);
  else if (v < c)
    p = c == lo ? 0 : (v - lo) * 0.5 / (c - lo);
  else if (v > c)
    p = hi == c ? 1 : 0.5 + (v - c) * 0.5 / (hi - c);
  else
    p = 0.5;
  return static_cast<float>(p);
}

// The inverse of GetPosition: in the same example 0.25 gives 10 and 0.75 gives 60. Positions
// outside 0..1 are extended along the line, not cut off here.
void TNumMngr::SetPosition(float position) {
  const double lo = wrapAround_ ? wrapMin_ : valueMin_;
  const double hi = wrapAround_ ? wrapMax_ : valueMax_;
  const double c = valueCenter_, p = position;
  double v;
  if (!useCenter_)
    v = lo + (hi - lo) * p;
  else if (p < 0.5)
    v = lo + (c - lo) * p * 2;
  else if (p > 0.5)
    v = c + (hi - c) * (p - 0.5) * 2;
  else
    v = c;
  // Far positions may leave the float range; a double beyond it has no float.
  SetValue(static_cast<float>(
      std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX))));
}

void TNumMngr::DoChange() {
  if (OnChange) OnChange(*this);
}

// Limits the default to the range and refreshes the controls, but leaves the value alone and does
// not fire OnChange.
void TNumMngr::SetValueDefault(float v) {
  if (v == valueDefault_) return;
  if (std::isnan(v)) return;
  valueDefault_ = loading_ ? v : ClampValue(v, valueMin_, valueMax_);
  UpdateControls(nullptr);
}

void TNumMngr::SetValueCenter(float v) {
  if (v == valueCenter_) return;
  if (std::isnan(v)) return;
  valueCenter_ = loading_ ? v : ClampValue(v, valueMin_, valueMax_);
}

// Pushes whatever lies below the new minimum up with it: in 0..10, a minimum of 20 also makes the
// maximum 20. The limits move before SetValue, because placing the value uses them.
void TNumMngr::SetValueMin(float v) {
  if (v == valueMin_ || std::isnan(v)) return;
  valueMin_ = v;
  if (!loading_) {
    if (wrapMin_ < v) wrapMin_ = v;
    if (valueMax_ < v) valueMax_ = v;
    if (value_ < v) SetValue(v);
  }
  UpdateControls(nullptr);
}

void TNumMngr::SetValueMax(float v) {
  if (v == valueMax_ || std::isnan(v)) return;
  valueMax_ = v;
  if (!loading_) {
    if (wrapMax_ > v) wrapMax_ = v;
    if (valueMin_ > v) valueMin_ = v;
    if (value_ > v) SetValue(v);
  }
  UpdateControls(nullptr);
}

// Lowers valueMin_ if needed, so the wrap minimum does not fall below it. The value stays where it
// is until its next change, but controls refresh because positions depend on this range.
void TNumMngr::SetWrapMin(float v) {
  if (v == wrapMin_) return;
  wrapMin_ = v;
  if (!loading_) {
    if (valueMin_ > v) valueMin_ = v;
    if (wrapMax_ < v) wrapMax_ = v;
  }
  UpdateControls(nullptr);
}

void TNumMngr::SetWrapMax(float v) {
  if (v == wrapMax_) return;
  wrapMax_ = v;
  if (!loading_) {
    if (wrapMin_ > v) wrapMin_ = v;
    if (valueMax_ < v) valueMax_ = v;
  }
  UpdateControls(nullptr);
}

// Switching does not place the value anew; it changes which range later changes and positions use.
void TNumMngr::SetWrapAround(bool v) {
  if (v == wrapAround_) return;
  wrapAround_ = v;
  UpdateControls(nullptr);
}

}  // namespace kp
