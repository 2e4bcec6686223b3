// The models of the colour halftone, mosaic, median, noise and custom
// sharpen dialogs. All five show the preview frame.
//
// Halftone opens with its preview box unticked: the remembered box state
// is only what a change of the box is measured against. Mosaic and median
// carry the layer's keep-transparency flag of the moment their record is
// made. Noise draws by a seed taken when the dialog opens, on
// TextId::FltRecreateButton and for every repeat. Custom sharpen always
// opens at 0.3; its remembered amount serves the repeat only.
#pragma once

#include <array>
#include <cstdint>

#include "model/simple_filter_dialogs.h"

namespace kp {

class CFlt4Core;

// TextId::FilterHalftone
class THalftoneModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltHalftone> {
 public:
  explicit THalftoneModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Diameter;
  std::array<TValuePair, 3> Angles;  // red, green, blue: clockwise dials

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
};

// TextId::FilterMosaic4
class TMosaicModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltMosaic> {
 public:
  explicit TMosaicModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Cell;

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
};

// TextId::FilterMedian4
class TMedianModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltMedian> {
 public:
  explicit TMedianModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Radius;

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
};

// TextId::FilterNoise4
class TNoiseModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltNoise> {
 public:
  explicit TNoiseModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Amount;
  bool Monochrome = false;
  uint32_t Seed = 0;

  void PressRecreate() { ValueChange(&recreateButton_); }
  TControlId RecreateId() const { return &recreateButton_; }

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;

 private:
  IClock& clock_;
  char recreateButton_ = 0;
};

// TextId::FilterSharpCustom4
class TSharpenCustomModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltSharpCustom> {
 public:
  static constexpr float kOpeningAmount = 0.3f;
  explicit TSharpenCustomModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Amount;

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
};

// The records of the last confirmed values (the repeat command); true.
// Mosaic and median read the layer's flag from the run object; noise takes
// a new seed from the host's clock.
bool LoadLastColorHalftone4(const DialogMemory& memory, SFltHalftone& params);
bool LoadLastMosaic4(const DialogMemory& memory, SFltMosaic& params, const CFlt4Core& run);
bool LoadLastMedian4(const DialogMemory& memory, SFltMedian& params, const CFlt4Core& run);
bool LoadLastNoise4(const DialogMemory& memory, SFltNoise& params);
bool LoadLastSharpenCustom4(const DialogMemory& memory, SFltSharpCustom& params);

}  // namespace kp
