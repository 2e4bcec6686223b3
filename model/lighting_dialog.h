// The model of the lighting filter's dialog TextId::FilterLighting.
//
// The dialog shows the light twice (the top view and the side view of
// model/light_controls.h, both owned here) and edits one light: its
// kind (TextId::FltLightPointItem, TextId::FltLightWarmItem,
// TextId::FltLightSpotItem), colour, intensity, range,
// place (x and y over the layer's window, height), and for the directional
// kinds its angle, tilt and spread; with the ambient colour and the
// brightness of the unlit image. Choosing a kind loads the kind's preset.
//
// The dialog always opens at the point light's preset; only the preview
// box is remembered. TextId::FltDefaultsButtonD goes back to that opening state, the
// kind included, so that a warm or spot light never gets the point
// light's spread of 0. The record is the extended record with the ambient
// colour and the brightness in words 0 and 1 and the 56-byte light as its
// payload.
#pragma once

#include <cstdint>

#include "filters/render_params.h"
#include "model/light_controls.h"
#include "model/simple_filter_dialogs.h"

namespace kp {

class CFlt4Core;

class TLightingModel final : public TFilterDialogModel {
 public:
  explicit TLightingModel(DialogMemory& memory, IClock* clock = nullptr);

  TLightPreview Top;
  TLightControl Side;
  int32_t Kind = 0;  // the kind list's index
  uint32_t LightColor = LightPresets[0].Color, Ambient = kDefaultAmbientColor;
  TValuePair Intensity, Range, Level;
  TNumMngr X, Y, Height, Angle, Tilt, Spread;

  void SelectKind(int32_t kind);
  void SetLightColor(uint32_t argb);
  void SetAmbient(uint32_t argb);
  void PressDefaults() { ValueChange(&defaultsButton_); }
  TControlId DefaultsId() const { return &defaultsButton_; }
  // The angle, tilt and spread fields are for the directional kinds.
  bool DirectionEnabled() const { return Kind == 1 || Kind == 2; }

  bool Setup(CFlt4Core* core) override;
  const void* GetParams() const override { return &params_; }
  const void* GetShownParams() const override { return &shown_; }
  int32_t GetParamsSize() const override { return SFltParamArray::kSize; }
  void SetShownParams(const void* params) override;
  bool ParamsChanged() const override;
  const SFltParamArray& Params() const { return params_; }
  const SFltLight& Light() const { return light_; }

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;

 private:
  void SetKind(int32_t kind, bool redraw);
  void ShowSideValues();

  DialogMemory& memory_;
  SFltParamArray params_, shown_;
  SFltLight light_, shownLight_;
  char defaultsButton_ = 0;
};

// The extended record of the last confirmed light.
bool LoadLastLighting4(const DialogMemory& memory, SFltParamArray& params);

}  // namespace kp
