/*
 * Keeps the number edits, slider handles and filter records of two histogram dialogs in step. A
 * change in a levels control is reported through ValueChange unless quiet_ is set; ControlChanged
 * then brings the matching number or handle into line and returns the kind of preview wanted.
 * ReadControls turns what the controls show into the record, and StoreLastValues copies that
 * record into the dialog memory, so it depends on ReadControls having run. The LoadLast functions
 * build a record from that memory alone, with no dialog open.
 */
#include "model/levels_dialogs.h"

#include <algorithm>
#include <cstring>

#include "model/scoped_flag.h"

namespace kp {

namespace {

// Five one-byte values for four channels make the 20 bytes copied from the start of the record;
// Linear travels separately.
constexpr int32_t kLevelBytes = 20;

int32_t WholeLevel(const TNumMngr& num) { return RoundHalfAway(num.GetValue()); }
// A handle's position as a whole level 0..255.
int32_t LevelAt(float position) { return std::clamp(RoundHalfAway(position * 255.0), 0, 255); }

// Puts a crossed input pair right: the value not just typed moves to one
// beyond the other; at the ends the typed one gives way instead.
void OrderInputLevels(int32_t& low, int32_t& high, bool highTyped) {
  // Equal levels count as crossed. A maximum of 100 typed under a minimum of 120 gives 99 / 100; a
  // minimum of 255 makes the maximum 256, which becomes 254 / 255.
  if (high > low) return;
  if (highTyped) {
    low = high - 1;
    if (low < 0) {
      low = 0;
      high = 1;
    }
  } else {
    high = low + 1;
    if (high > 255) {
      high = 255;
      low = 254;
    }
  }
}

void BindLevel(TNumMngr& num, float minimum, float maximum, float value, float step) {
  num.SetRange(value, RangeMin(minimum), RangeMax(maximum));
  num.SetValueDefault(value);
  num.SetAmount(step);
}

}  // namespace

// ---- levels ------------------------------------------------------------------------------------------

TLevelsModel::TLevelsModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindLevel(InputMin, 0, 255, 0, 1);
  // The range matches the stored form, whole hundredths from 1 to 199.
  BindLevel(InputMid, 0.01f, 1.99f, 1, 0.01f);
  BindLevel(InputMax, 0, 255, 255, 1);
  BindLevel(OutputMin, 0, 255, 0, 1);
  BindLevel(OutputMax, 0, 255, 255, 1);
  // The callbacks hold this, so the model must stay at one address while its controls live. They
  // test quiet_ at the time of the change, which lets the model set its own controls without being
  // told about it.
  for (TNumMngr* num : {&InputMin, &InputMid, &InputMax, &OutputMin, &OutputMax})
    num->OnChange = [this](TNumMngr& changed) {
      if (!quiet_) ValueChange(&changed);
    };
  InputSlider.SetTrackbarType(ltInput);
  OutputSlider.SetTrackbarType(ltOutput);
  InputSlider.OnChange = [this] {
    if (!quiet_) ValueChange(&InputSlider);
  };
  OutputSlider.OnChange = [this] {
    if (!quiet_) ValueChange(&OutputSlider);
  };
  ClearParams();
}

// Only the entries of the current channel are written; the other channels keep what was stored for
// them. The pair is ordered in local copies, so a half-typed number is left alone in its edit.
// With no edit typed yet lastTyped_ is null, and the maximum is the one that gives way.
void TLevelsModel::ReadControls() {
  const int32_t c = channel_;
  int32_t low = WholeLevel(InputMin), high = WholeLevel(InputMax);
  OrderInputLevels(low, high, lastTyped_ == &InputMax);
  params_.InputMin[c] = static_cast<uint8_t>(low);
  params_.InputMax[c] = static_cast<uint8_t>(high);
  params_.Midpoint[c] = static_cast<uint8_t>(std::clamp(RoundHalfAway(InputMid.GetValue() * 100.0), 1, 199));
  params_.OutputMin[c] = static_cast<uint8_t>(WholeLevel(OutputMin));
  params_.OutputMax[c] = static_cast<uint8_t>(WholeLevel(OutputMax));
  params_.Linear = Linear ? 1 : 0;
}

// Quiet because the five values change one after another: a report in between would let
// ReadControls store a mixture of two channels.
void TLevelsModel::ShowChannel() {
  const TScopedFlag quiet(quiet_);
  const int32_t c = channel_;
  InputMin.SetValue(params_.InputMin[c]);
  InputMid.SetValue(params_.Midpoint[c] / 100.0f);
  InputMax.SetValue(params_.InputMax[c]);
  OutputMin.SetValue(params_.OutputMin[c]);
  OutputMax.SetValue(params_.OutputMax[c]);
}

// Needs the numbers to be current, so it follows ShowChannel or a correction of the edits.
// SetPosition fires OnChange for each handle that moves, hence the flag.
void TLevelsModel::HandlesFromControls() {
  const TScopedFlag quiet(quiet_);
  InputSlider.SetPositionMin(InputMin.GetPosition());
  InputSlider.SetPositionMax(InputMax.GetPosition());
  InputSlider.SetPositionMid(InputMid.GetPosition());
  OutputSlider.SetPositionMin(OutputMin.GetPosition());
  OutputSlider.SetPositionMax(OutputMax.GetPosition());
}

// Resets the entries of all channels, not just the one shown, and leaves the selected channel as
// it is. Linear returns to its remembered state rather than to a fixed one.
void TLevelsModel::ResetToDefaults() {
  params_ = SFltLevels{};
  Linear = memory_.Levels.Linear;
  params_.Linear = Linear ? 1 : 0;
  lastTyped_ = nullptr;
  ShowChannel();
  HandlesFromControls();
}

void TLevelsModel::AutoLevels() {
  ResetToDefaults();
  for (int32_t k = 0; k < 3; ++k) {
    // For bins 30 to 200 the pair is 30 and 200. If everything lies in bin 80, (80 + 80 - 1) / 2 =
    // 79 and 80 + 1 = 81 keep the two apart. Entry 0, the master, stays neutral from the reset.
    const int32_t lo = Histogram.Lowest(haRed + k), hi = Histogram.Highest(haRed + k);
    params_.InputMin[1 + k] = static_cast<uint8_t>(std::max(std::min(lo, (lo + hi - 1) / 2), 0));
    params_.InputMax[1 + k] = static_cast<uint8_t>(std::min(std::max(hi, lo + 1), 255));
  }
  // A colour channel selected shows its own automatic values.
  ShowChannel();
  HandlesFromControls();
}

void TLevelsModel::InitControls() {
  Histogram.SetSourceOf(*Core());
  // Set before ResetToDefaults, which shows the entries of whichever channel is current.
  channel_ = 0;
  Histogram.SetChannel(0);
  OutputSlider.SetChannel(lcRGB);
  ResetToDefaults();
  SetPreviewChecked(memory_.Levels.Preview);
}

// ShowChannel overwrites the numbers, so edits of the channel being left must already be in
// params_ through ReadControls. The handles come after the numbers they are taken from.
void TLevelsModel::SelectChannel(int32_t channel) {
  channel_ = std::clamp(channel, 0, kChannels - 1);
  ShowChannel();
  Histogram.SetChannel(channel_);
  OutputSlider.SetChannel(static_cast<TLevelsChannel>(channel_));
  HandlesFromControls();
  ControlsChanged();
}

// Acts only on a crossed input pair. The controls are corrected quietly as a pair, then the
// handles follow, and the record is read last so that it holds what is now shown.
void TLevelsModel::EditExit(TControlId edit) {
  if (edit != &InputMin && edit != &InputMax) return;
  int32_t low = WholeLevel(InputMin), high = WholeLevel(InputMax);
  if (high > low) return;
  OrderInputLevels(low, high, edit == &InputMax);
  {
    const TScopedFlag quiet(quiet_);
    InputMin.SetValue(static_cast<float>(low));
    InputMax.SetValue(static_cast<float>(high));
  }
  HandlesFromControls();
  ReadControls();
  ControlsChanged();
}

uint8_t TLevelsModel::ControlChanged(TControlId sender) {
  const bool ordered = WholeLevel(InputMax) > WholeLevel(InputMin);
  if (sender == &InputMin || sender == &InputMax) {
    // Remembered even while the pair is crossed, since ReadControls needs to know which value
    // gives way.
    lastTyped_ = sender;
    // Crossed values wait for the edit to be left.
    if (ordered) {
      const TScopedFlag quiet(quiet_);
      if (sender == &InputMin)
        InputSlider.SetPositionMin(InputMin.GetPosition());
      else
        InputSlider.SetPositionMax(InputMax.GetPosition());
    }
    return kPreviewLater;
  }
  // These values have no order to keep against one another, so the handle follows at once; the
  // flag stops its move from coming back as a slider change.
  if (sender == &InputMid || sender == &OutputMin || sender == &OutputMax) {
    const TScopedFlag quiet(quiet_);
    if (sender == &InputMid) InputSlider.SetPositionMid(InputMid.GetPosition());
    if (sender == &OutputMin) OutputSlider.SetPositionMin(OutputMin.GetPosition());
    if (sender == &OutputMax) OutputSlider.SetPositionMax(OutputMax.GetPosition());
    return kPreviewLater;
  }
  if (sender == &InputSlider) {
    const TScopedFlag quiet(quiet_);
    switch (InputSlider.ChangePart()) {
      case ltpMin:
        // A handle position is rounded to a whole level: 0.5 × 255 = 127.5 becomes 128. The slider
        // lets its handles meet but the levels must differ, so a minimum dragged onto a maximum of
        // 100 becomes 99 and its handle is moved back to match.
        InputMin.SetValue(static_cast<float>(LevelAt(InputSlider.PositionMin())));
        if (WholeLevel(InputMin) >= WholeLevel(InputMax)) {
          InputMin.SetValue(static_cast<float>(WholeLevel(InputMax) - 1));
          InputSlider.SetPositionMin(InputMin.GetPosition());
        }
        lastTyped_ = &InputMin;
        break;
      case ltpMax:
        InputMax.SetValue(static_cast<float>(LevelAt(InputSlider.PositionMax())));
        if (WholeLevel(InputMax) <= WholeLevel(InputMin)) {
          InputMax.SetValue(static_cast<float>(WholeLevel(InputMin) + 1));
          InputSlider.SetPositionMax(InputMax.GetPosition());
        }
        lastTyped_ = &InputMax;
        break;
      case ltpMid:
        // The midpoint handle is relative to the other two, so its position is passed on as a
        // position and not converted to a level.
        InputMid.SetPosition(InputSlider.PositionMid());
        break;
      default:
        break;
    }
    return kPreviewLater;
  }
  if (sender == &OutputSlider) {
    const TScopedFlag quiet(quiet_);
    if (OutputSlider.ChangePart() == ltpMin) OutputMin.SetValue(static_cast<float>(LevelAt(OutputSlider.PositionMin())));
    if (OutputSlider.ChangePart() == ltpMax) OutputMax.SetValue(static_cast<float>(LevelAt(OutputSlider.PositionMax())));
    return kPreviewLater;
  }
  // Nothing to bring into line here: ReadControls takes the flag directly.
  if (sender == &Linear) return kPreviewNow;
  if (sender == DefaultsId()) {
    ResetToDefaults();
    return kPreviewNow;
  }
  if (sender == AutoId()) {
    AutoLevels();
    return kPreviewNow;
  }
  return kNoPreview;
}

void TLevelsModel::StoreLastValues() {
  std::memcpy(memory_.Levels.Levels.data(), &params_, kLevelBytes);
  memory_.Levels.Linear = params_.Linear != 0;
  memory_.Levels.Preview = PreviewChecked();
}

// Starting from a fresh record gives defined values to whatever lies beyond the copied bytes.
bool LoadLastLevels4(const DialogMemory& memory, SFltLevels& params) {
  params = SFltLevels{};
  std::memcpy(static_cast<void*>(&params), memory.Levels.Levels.data(), kLevelBytes);
  params.Linear = memory.Levels.Linear ? 1 : 0;
  return true;
}

// ---- threshold ---------------------------------------------------------------------------------------

TThresholdModel::TThresholdModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(Threshold, 1, 255, 1);
}

// The record is rebuilt from a cleared state each time, so Mode has to be set again here.
void TThresholdModel::ReadControls() {
  ClearParams();
  params_.Threshold = static_cast<uint8_t>(std::clamp(RoundHalfAway(Threshold.Value()), 1, 255));
  params_.Mode = 1;
}

void TThresholdModel::InitControls() {
  Threshold.Set(static_cast<float>(memory_.Threshold.Threshold));
  Histogram.SetSourceOf(*Core());
  SetPreviewChecked(memory_.Threshold.Preview);
}

uint8_t TThresholdModel::ControlChanged(TControlId sender) {
  if (SyncPair(Threshold, sender)) return kPreviewLater;
  if (sender == AutoId()) {
    // With bins 40 to 200, 239 / 2 + 1 = 120. A single bin 80 gives 159 / 2 + 1 = 80, the bin
    // itself.
    const int32_t lo = Histogram.Lowest(haGray), hi = Histogram.Highest(haGray);
    Threshold.Set(static_cast<float>((lo + hi - 1) / 2 + 1));
    return kPreviewNow;
  }
  if (sender == DefaultsId()) {
    Threshold.Set(kDefault);
    return kPreviewNow;
  }
  return kNoPreview;
}

void TThresholdModel::StoreLastValues() {
  memory_.Threshold.Threshold = params_.Threshold;
  memory_.Threshold.Preview = PreviewChecked();
}

bool LoadLastThreshold4(const DialogMemory& memory, SFltThreshold& params) {
  params = SFltThreshold{};
  // The remembered number is wider than the byte it goes into, so it is brought into 1..255 before
  // the cast.
  params.Threshold = static_cast<uint8_t>(std::clamp(memory.Threshold.Threshold, 1, 255));
  params.Mode = 1;
  return true;
}

}  // namespace kp
