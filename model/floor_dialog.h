// The model of the floor filter's dialog TextId::FilterFloor.
//
// Both planes start with the layer's own picture as their texture (the
// affected rectangle scaled into 256 × 256). A plane's browse button replaces its
// texture with a picture file chosen through the file dialogs (starting in
// and updating the settings' load folder); a file that cannot be read is
// reported and the texture stays. Its clear button brings back the layer picture. A
// plane cannot be switched off while the other one is off.
//
// The dialog always opens at the form's own values with the preview box
// off; the last confirmed values (with the pictures that came from files)
// serve the repeat command only.
#pragma once

#include <cstdint>
#include <string>

#include "filters/params.h"
#include "model/simple_filter_dialogs.h"

namespace kp {

class CFlt4Core;

class TFloorModel final : public TFilterPreviewDialogModel {
 public:
  enum Plane : int32_t { kCeiling = 0, kFloor = 1 };
  explicit TFloorModel(DialogMemory& memory, IClock* clock = nullptr);

  TValuePair X, Y, Z, Heading, Tilt, Distance, CeilingHeight, FogDistance, FogOpacity;
  bool KeepLayer = true;
  bool TransparentFog = true;  // FltFogClearRadio; FltFogColorRadio when false
  uint32_t FogColor = 0xFF000000u;
  bool InfiniteFog = true;
  bool CeilingOn = true, FloorOn = true;

  void SelectTransparentFog(bool transparent);
  void SetFogColor(uint32_t argb);
  // Browse (TextId::FltCeilingBrowseButton, TextId::FltFloorBrowseButton): a picture file
  // for the plane; clear (TextId::FltCeilingClearButton, TextId::FltFloorClearButton): the
  // layer picture again.
  void PressBrowse(int32_t plane) { ValueChange(&browseButtons_[plane & 1]); }
  void PressClear(int32_t plane) { ValueChange(&clearButtons_[plane & 1]); }
  TControlId BrowseId(int32_t plane) const { return &browseButtons_[plane & 1]; }
  TControlId ClearId(int32_t plane) const { return &clearButtons_[plane & 1]; }

  // What the view enables.
  bool FogColorEnabled() const { return !TransparentFog; }
  bool PlaneCheckEnabled(int32_t plane) const { return plane == kCeiling ? FloorOn : CeilingOn; }
  bool BrowseEnabled(int32_t plane) const { return plane == kCeiling ? CeilingOn : FloorOn; }
  bool ClearEnabled(int32_t plane) const { return BrowseEnabled(plane) && fromFile_[plane & 1]; }
  bool FromFile(int32_t plane) const { return fromFile_[plane & 1]; }

  const void* GetParams() const override { return &params_; }
  const void* GetShownParams() const override { return &shown_; }
  int32_t GetParamsSize() const override { return SFltFloor::kSize; }
  void SetShownParams(const void* params) override;
  bool ParamsChanged() const override { return true; }
  const SFltFloor& Params() const { return params_; }
  const SFltFloor& ShownParams() const { return shown_; }

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;

 private:
  SFltTexture& Texture(int32_t plane) { return plane == kCeiling ? params_.Ceiling : params_.Floor; }
  bool LayerTexture(int32_t plane);
  uint8_t BrowseTexture(int32_t plane);

  DialogMemory& memory_;
  SFltFloor params_, shown_;
  bool fromFile_[2] = {false, false};
  char browseButtons_[2] = {0, 0}, clearButtons_[2] = {0, 0};
};

// Copies the 63 stored bytes and both textures (pictures, resolution,
// names) from one record into another.
void CopyFloorParams(const SFltFloor& from, SFltFloor& to);

bool LoadLastFloor4(const DialogMemory& memory, SFltFloor& params, const CFlt4Core& run);

}  // namespace kp
