// The models of the generating filters' dialogs: clouds and rock, plasma
// and tiles.
//
// Clouds, rock and plasma draw from a seed taken from the clock when the
// dialog opens and again on TextId::FltRecreateButton; the previews and the final run of
// one dialog share it, so the run paints what the preview showed. The
// repeat command takes a new seed every time.
//
// Colours are held as 0xAARRGGBB with alpha 255 (the view's colour cells
// show and set them through SetColor). Radio groups are an index and
// Select; a group's change reaches ValueChange with the group's field as
// the sender.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filters/render_params.h"
#include "model/simple_filter_dialogs.h"

namespace kp {

class CFlt4Core;

// A colour of a dialog's colour cell: alpha 255 added.
inline uint32_t OpaqueColor(uint32_t rgb) { return rgb | 0xFF000000u; }

// TextId::FilterRock
class TCloudsModel final : public TSimpleFilterModel<TFilterDialogModel, SFltCloudRock> {
 public:
  enum Kind : int32_t { kClouds = 0, kRock = 1 };
  explicit TCloudsModel(DialogMemory& memory, IClock* clock = nullptr);

  int32_t KindIndex = kClouds;
  TValuePair Contrast, Softness, TileWidth, TileHeight;
  bool WrapAround = true;
  uint32_t Color1 = 0xFFFFFFFFu, Color2 = 0xFF000000u;
  uint32_t Seed = 0;

  void SelectKind(int32_t kind);
  void SetColor(uint32_t& cell, uint32_t argb);
  void PressRecreate() { ValueChange(&recreateButton_); }
  TControlId RecreateId() const { return &recreateButton_; }
  bool SoftnessEnabled() const { return KindIndex == kRock; }
  bool SizeEnabled() const { return WrapAround; }

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;

 private:
  void TakeSeed();
  IClock& clock_;
  char recreateButton_ = 0;
};

// TextId::FilterPlasma
class TPlasmaModel final : public TSimpleFilterModel<TFilterDialogModel, SFltPlasma> {
 public:
  explicit TPlasmaModel(DialogMemory& memory, IClock* clock = nullptr);

  bool Monochrome = false;  // FltMonochromeRadio; FltColorRadio when false
  TValuePair Contrast, Opacity;
  int32_t BlendMode = 0;
  uint32_t Seed = 0;

  // The 22 names of the blend-mode list.
  static std::vector<std::string> BlendModeNames();
  void SelectMonochrome(bool monochrome);
  void SelectBlendMode(int32_t index);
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

// TextId::FilterTile
class TTilesModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltTile> {
 public:
  explicit TTilesModel(DialogMemory& memory, IClock* clock = nullptr);

  bool Squares = true;  // FltSquaresRadio; FltTrianglesRadio when false
  TValuePair Size;
  TValuePair Opacity[3];
  uint32_t Colors[3] = {0xFF000000u, 0xFF000000u, 0xFF000000u};
  bool ThirdColor = false;

  void SelectSquares(bool squares);
  void SetColor(int32_t index, uint32_t argb);
  bool ThirdColorEnabled() const { return ThirdColor; }

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
};

// A per-cent value as a byte: round(percent × 255 / 100) in 0..255.
uint8_t PercentToOpacityByte(double percent);

bool LoadLastClouds4(const DialogMemory& memory, SFltCloudRock& params, const CFlt4Core& run);
bool LoadLastPlasma4(const DialogMemory& memory, SFltPlasma& params);
bool LoadLastTiles4(const DialogMemory& memory, SFltTile& params);

}  // namespace kp
