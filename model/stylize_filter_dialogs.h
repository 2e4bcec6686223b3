// The models of the stylize filters' dialogs: diffuse, emboss and the
// custom 5 × 5 kernel. All three show the preview frame.
//
// Diffuse scatters by a seed taken when the dialog opens and on
// TextId::FltRecreateButton; the previews and the run share it. Emboss shows its angle
// with the opposite sign of the record's (a dial turning clockwise) and
// remembers the dialog's sign. The custom kernel's record is the extended
// record with the 108-byte kernel as its one payload element.
#pragma once

#include <array>
#include <cstdint>

#include "filters/render_params.h"
#include "model/simple_filter_dialogs.h"

namespace kp {

class CFlt4Core;

// TextId::FilterDifuse
class TDifuseModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltDifuse> {
 public:
  explicit TDifuseModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Radius;
  int32_t Mode = 0;  // FltModeNormalRadio, FltModeDarkerRadio, FltModeLighterRadio
  bool Radial = false;
  uint32_t Seed = 0;

  void SelectMode(int32_t mode);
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

// TextId::FilterEmboss4
class TEmbossModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltEmboss> {
 public:
  explicit TEmbossModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Angle, Height, Amount;

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
};

// TextId::FilterCustom55
class TCustomModel final : public TFilterPreviewDialogModel {
 public:
  static constexpr int32_t kCells = SFltCustomKernel::kSide * SFltCustomKernel::kSide;
  explicit TCustomModel(DialogMemory& memory, IClock* clock = nullptr);

  std::array<TNumMngr, kCells> Weights;  // row by row from the top, −999..999
  TNumMngr Divisor, Offset;              // FltDivisorLabel 1..9999, FltOffsetLabel -9999..9999

  const void* GetParams() const override { return &params_; }
  const void* GetShownParams() const override { return &shown_; }
  int32_t GetParamsSize() const override { return SFltParamArray::kSize; }
  void SetShownParams(const void* params) override;
  bool ParamsChanged() const override;
  // The extended record; its payload is the kernel.
  const SFltParamArray& Params() const { return params_; }
  SFltCustomKernel Kernel() const;

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId) override { return kPreviewLater; }
  void StoreLastValues() override;

 private:
  DialogMemory& memory_;
  SFltParamArray params_, shown_;
};

bool LoadLastDifuse4(const DialogMemory& memory, SFltDifuse& params, const CFlt4Core& run);
bool LoadLastEmboss4(const DialogMemory& memory, SFltEmboss& params);
// The extended record with the last kernel as its payload.
bool LoadLastCustom4(const DialogMemory& memory, SFltParamArray& params);

}  // namespace kp
