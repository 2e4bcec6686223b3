// The models of the levels and threshold dialogs, both with the histogram
// of the pixels the filter will change (counted once, when the dialog
// opens; a channel switch only draws it again).
//
// Levels always opens neutral (its remembered levels serve the repeat; the
// linear box opens as last confirmed). The channel list picks which
// entries of the record the five values edit: "RGB" the master entries,
// else one colour channel's. Typed input levels move their handle only
// while the maximum stays above the minimum; leaving the edit puts a
// crossed pair right (the maximum goes one above a minimum just typed, the
// minimum one below a maximum). The record never waits for that: every
// record the dialog gives, preview or OK, holds each channel's minimum below
// its maximum, by the same rule, and at the ends the other value gives way
// (254 / 255, 0 / 1) so that the pair never meets.
//
// Automatic levels take each colour channel's lowest and highest non-empty
// bins: minimum max(min(lo, (lo + hi − 1) / 2), 0), maximum
// min(max(hi, lo + 1), 255); an empty histogram gives 127..255. The values
// shown are those of the channel selected ("RGB": neutral master entries).
//
// Threshold opens at its last value; automatic threshold is
// (lowest + highest − 1) / 2 + 1 over the grey bins (128 when empty). The
// dialog writes format 1 (the alpha kept).
#pragma once

#include <cstdint>

#include "filters/params.h"
#include "kit/num_mngr.h"
#include "model/histogram.h"
#include "model/levels_trackbar.h"
#include "model/simple_filter_dialogs.h"

namespace kp {

class CFlt4Core;

// TextId::FilterLevels4
class TLevelsModel final : public TSimpleFilterModel<TFilterDialogModel, SFltLevels> {
 public:
  // The channel list: "RGB", "R", "G", "B".
  static constexpr int32_t kChannels = 4;

  explicit TLevelsModel(DialogMemory& memory, IClock* clock = nullptr);
  TNumMngr InputMin, InputMid, InputMax, OutputMin, OutputMax;
  TLevelsTrackbarModel InputSlider, OutputSlider;
  bool Linear = true;
  CHistogram Histogram;

  int32_t Channel() const { return channel_; }
  // The channel list changed: the values show that channel's entries, the
  // histogram its array, the handles follow.
  void SelectChannel(int32_t channel);
  // The input minimum's or maximum's edit lost the focus (the id of its
  // number).
  void EditExit(TControlId edit);
  void PressAuto() { ValueChange(&autoButton_); }
  TControlId AutoId() const { return &autoButton_; }

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;

 private:
  void ResetToDefaults();
  void ShowChannel();
  void HandlesFromControls();
  void AutoLevels();

  int32_t channel_ = 0;
  TControlId lastTyped_ = nullptr;  // the input minimum or maximum
  bool quiet_ = false;              // the model moves the handles itself
  char autoButton_ = 0;
};

// TextId::FilterMonotone
class TThresholdModel final : public TSimpleFilterModel<TFilterDialogModel, SFltThreshold> {
 public:
  static constexpr int32_t kDefault = 128;
  explicit TThresholdModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Threshold;
  CHistogram Histogram;

  void PressAuto() { ValueChange(&autoButton_); }
  TControlId AutoId() const { return &autoButton_; }

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;

 private:
  char autoButton_ = 0;
};

// The records of the last confirmed values (the repeat command); true.
bool LoadLastLevels4(const DialogMemory& memory, SFltLevels& params);
bool LoadLastThreshold4(const DialogMemory& memory, SFltThreshold& params);

}  // namespace kp
