// The model of the new-document dialog: name, size in pixels, inches,
// centimetres or millimetres, resolution and background, or one of 40
// presets (custom, five user presets kept in the settings, screen, paper,
// canvas and photo sizes). The preset list shows a separator between its
// 11 groups; the combo box's indexes and the preset numbers map through the
// separator table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "raster/app_profile.h"
#include "raster/host.h"
#include "kit/num_mngr.h"

namespace kp {

inline constexpr int32_t kDocPresetCount = 40, kDocPresetGroups = 11, kDocComboCount = 50;
inline constexpr int32_t kUserPresetCount = 5;

struct TDocPreset {
  int32_t Unit, Resolution;
  float Width, Height;
};

// The combo box index of a preset, and the preset of a combo index (a
// separator gives the preset before it).
int32_t PresetToComboIndex(int32_t preset);
int32_t ComboToPresetIndex(int32_t combo);
bool IsSeparatorItem(int32_t combo);
// The fixed table's record of presets 6..39.
const TDocPreset& StaticDocPreset(int32_t preset);
std::string DocPresetName(int32_t preset);

// A preset's value in pixels at its resolution against a document's, both
// rounded half up; a paper preset compares by physical size.
bool SameSize(int32_t presetUnit, int32_t documentUnit, float documentResolution, float documentValue,
              float presetResolution, float presetValue);

struct TNewDocumentValue {
  std::string Name;
  int32_t Width = 0, Height = 0, Resolution = 72;
  bool Transparent = false;
};

enum class TDocSender : uint8_t { Type, Orientation, NumWidth, NumHeight, NumResolution, CmbWidth, CmbHeight };

class TNewDocumentModel {
 public:
  // The user presets come from the settings' paper presets 0..4; a
  // clipboard picture (width and height above 0) sets the size.
  TNewDocumentModel(const TPaperPreset (&paper)[kPaperPresetCount], int32_t clipWidth, int32_t clipHeight);

  std::string Name;
  TNumMngr NumWidth, NumHeight, NumResolution;
  int32_t TypeIndex = 0;                  // combo index
  int32_t WidthUnit = 0, HeightUnit = 0;  // the unit lists' indexes
  bool Landscape = true, OrientationEnabled = false;
  bool Transparent = false;
  std::string GroupCaption, WidthFormat = "%1.0f", HeightFormat = "%1.0f";
  TPaperPreset UserPresets[kUserPresetCount];
  std::function<void()> OnChanged;

  // The list's selection moved to combo (CmbTypeChange): a separator is
  // passed over in the direction of travel.
  void SelectType(int32_t combo);
  void SetWidthUnit(int32_t unit);
  void SetHeightUnit(int32_t unit);
  void SetLandscape(bool landscape);
  void SetTransparent(bool transparent);
  void DocumentSizeChange(TDocSender sender);
  // The right-aligned size text of a list item ("" for custom and the
  // separators).
  std::string ItemSizeText(int32_t combo) const;
  // (preset, portrait) of the size as typed; (0, false) for none.
  void MatchPreset(int32_t& preset, bool& portrait) const;
  int32_t PixelWidth() const;
  int32_t PixelHeight() const;
  void Store(TNewDocumentValue& value) const;
  // The user presets back into the settings' paper presets 0..4.
  void StoreUserPresets(TPaperPreset (&paper)[kPaperPresetCount]) const;

 private:
  void UpdateUserSettings();
  int32_t previousTypeIndex_ = 0;
  float widthValue_ = 512, heightValue_ = 512;
  int32_t widthUnit_ = 0, heightUnit_ = 0;
  bool updating_ = false;
};

// The size of the clipboard's picture: its packed bitmap's, or the
// program's clip box's when that is there too. False without a picture.
bool NewDocumentClipboardSize(WindowHandle window, int32_t& width, int32_t& height);

using TShowNewDocument = std::function<bool(TNewDocumentModel&)>;
// The user presets go back to the settings also on Cancel.
bool RunNewDocumentModel(TNewDocumentValue& value, CAppProfile& profile, int32_t clipWidth, int32_t clipHeight,
                         const TShowNewDocument& show);

}  // namespace kp
