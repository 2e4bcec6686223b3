// The models of the distortion filters' dialogs: polar coordinates, wave
// and twirl. All three show the preview frame.
//
// The wave's phase is shown in degrees on a clockwise dial and recorded in
// radians; the polar mode is 255 when no radio is set.
#pragma once

#include <cstdint>

#include "filters/render_params.h"
#include "model/simple_filter_dialogs.h"

namespace kp {

class CFlt4Core;

// TextId::FilterPolar
class TPolarModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltPolar> {
 public:
  explicit TPolarModel(DialogMemory& memory, IClock* clock = nullptr);
  // FltToPolarRadio 0, FltToRectRadio 1; -1 none.
  int32_t Mode = 0;

  void SelectMode(int32_t mode);

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId) override { return kPreviewNow; }
  void StoreLastValues() override;
};

// TextId::FilterWave
class TWaveModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltWave> {
 public:
  explicit TWaveModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair VerticalCount, VerticalStrength, HorizontalCount, HorizontalStrength;
  TValuePair Phase;  // degrees

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
};

// TextId::FilterTwist
class TTwirlModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltTwirl> {
 public:
  explicit TTwirlModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Angle;

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
};

bool LoadLastPolarCoordinates4(const DialogMemory& memory, SFltPolar& params, const CFlt4Core& run);
bool LoadLastWave4(const DialogMemory& memory, SFltWave& params);
bool LoadLastTwirl4(const DialogMemory& memory, SFltTwirl& params);

}  // namespace kp
