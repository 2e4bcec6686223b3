// The models of the rotation and scaling dialogs.
//
// Both open at their neutral values every time (angle 0; 100 % without
// mirroring); only the preview box and, for the repeat command, the last
// confirmed values are remembered.
//
// Scaling couples four numbers: the new width and height in pixels and in
// per cent of the affected size. With the aspect fixed a change of either
// side moves the other to the same percentage. While a per-cent edit has
// the focus (the view says so through SetPercentFocus) its number is not
// rewritten from the pixels, so that typing into it is not disturbed.
#pragma once

#include <cstdint>

#include "filters/render_params.h"
#include "model/simple_filter_dialogs.h"

namespace kp {

class CFlt4Core;

// The layer's protect-transparency flag of a run object, 0 or 1.
uint8_t RunKeepAlpha(const CFlt4Core* run);

// TextId::FilterRotate4
class TRotateModel final : public TSimpleFilterModel<TFilterDialogModel, SFltRotate> {
 public:
  explicit TRotateModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Angle;  // the dial turns clockwise

  void PressReset() { ValueChange(&resetButton_); }
  TControlId ResetId() const { return &resetButton_; }

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;

 private:
  char resetButton_ = 0;
};

// TextId::FltScaleCaption
class TScaleModel final : public TSimpleFilterModel<TFilterDialogModel, SFltScale> {
 public:
  explicit TScaleModel(DialogMemory& memory, IClock* clock = nullptr);
  TNumMngr Width, Height;                // pixels
  TValuePair WidthPercent, HeightPercent;  // per cent, centre 100
  bool FixedAspect = true;
  bool MirrorH = false, MirrorV = false;

  // A per-cent edit took or lost the focus (0 width, 1 height).
  void SetPercentFocus(int32_t side, bool focused);
  void PressReset() { ValueChange(&resetButton_); }
  TControlId ResetId() const { return &resetButton_; }
  // The affected size the dialog scales.
  int32_t SourceWidth() const { return sourceWidth_; }
  int32_t SourceHeight() const { return sourceHeight_; }

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;

 private:
  void WidthChange(double x);
  void HeightChange(double y);
  char resetButton_ = 0;
  bool percentFocus_[2] = {false, false};
  int32_t sourceWidth_ = 1, sourceHeight_ = 1;
};

bool LoadLastRotate4(const DialogMemory& memory, SFltRotate& params, const CFlt4Core& run);
bool LoadLastScale4(const DialogMemory& memory, SFltScale& params, const CFlt4Core& run);

}  // namespace kp
