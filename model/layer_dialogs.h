// The models of the new-layer dialog and of the layer and mask options
// dialog, with the options dialog's preview of the layer's (or mask's)
// pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/memory_graphic.h"
#include "model/value_dialogs.h"

namespace kp {

class CBlockVMTC;
class CBlockVCH;

// Percent 0..100 to a byte: trunc(v × 255 / 100 + 0.5), so 50 gives 128 and
// 90 gives 230 (the factor 2.55 in doubles lands just below the halves).
int32_t PercentToByteRounded(double percent);

// ---- new layer -------------------------------------------------------------------

struct TNewLayerValue {
  std::string Name;
  uint8_t BlendRow = 3;
  int32_t Opacity = 255;
  uint32_t Color = 0;  // 0xAARRGGBB: alpha 0 for a transparent layer, 0xFF for a fill
};

inline constexpr int32_t kFillColorCount = 3;
// TextId::FillWhite, TextId::FillBlack, TextId::FillGray.
std::string FillColorName(int32_t index);
uint32_t FillColor(int32_t index);

class TNewLayerModel {
 public:
  TNewLayerModel();
  std::string Name;
  int32_t ModeIndex = 0;  // TBlendMode order
  int32_t ColorIndex = 0;
  bool Transparent = true;
  TValueTrackPair Opacity;  // 0..100

  // The 22 blend modes' names in TBlendMode order.
  static std::vector<std::string> ModeNames();
  const std::vector<std::string>& ColorNames() const { return colorNames_; }
  // The mode chosen: the colour names follow the mode's blend row.
  void SetMode(int32_t index);
  std::function<void()> OnColorNamesChanged;

  void Load(const TNewLayerValue& value);
  void Store(TNewLayerValue& value) const;

 private:
  void ResetColorNames();
  int32_t row_ = 3;
  std::vector<std::string> colorNames_;
};

bool RunNewLayerModel(TNewLayerValue& value, const std::function<bool(TNewLayerModel&)>& show);

// ---- layer and mask options ------------------------------------------------------

struct TLayerOptionValue {
  int32_t X = 0, Y = 0;
  bool Crop = false;
  std::string Name;
  uint8_t BlendRow = 3;
  int32_t Opacity = 255;
  bool Dither = false;
  int32_t DitherDensity = 255;
};

struct TMaskOptionValue {
  int32_t X = 0, Y = 0;
  bool Crop = false;
  std::string Name;
};

// A layer's or mask's name as the document takes it from the dialog: its
// first 32766 characters (UTF-8 sequences kept whole).
inline constexpr size_t kMaxItemNameLength = 32766;
std::string CutItemName(std::string_view name);

// The range of a position field: m := min(size, 10000 − size); from
// min(−m, value) to max(m, value).
void PositionRange(int32_t size, int32_t value, float& minimum, float& maximum);

inline constexpr int32_t kLayerPreviewSize = 112;

class TLayerOptionModel {
 public:
  explicit TLayerOptionModel(bool mask);
  const bool IsMask;
  std::string Caption;
  std::string Name;
  int32_t ModeIndex = 0;
  TValueTrackPair Opacity, Density;  // 0..100
  bool Dither = false;
  TNumMngr X, Y;
  bool Crop = false;
  bool CropEnabled = false;
  bool PositionEnabled = true;
  int32_t BlockWidth = 0, BlockHeight = 0;
  TMemoryGraphic Preview;

  // Position fields, size and crop from the block and the canvas.
  void SetBlock(int32_t width, int32_t height, int32_t x, int32_t y, int32_t canvasWidth, int32_t canvasHeight);
  void Load(const TLayerOptionValue& value);
  void Store(TLayerOptionValue& value) const;
  void Load(const TMaskOptionValue& value);
  void Store(TMaskOptionValue& value) const;
};

// The preview of a layer's block in surface (which keeps its size; 112 ×
// 112 in the dialog): the block fitted into the box less 4 by area
// averaging, over a checker, framed twice, and the canvas (x, y, width,
// height in the block) outlined on top. False, nothing drawn, for a block
// without pixels or a surface without memory.
bool DrawLayerPreview(TMemoryGraphic& surface, const CBlockVMTC& block, const TRectXYWH& canvas);
// The same with a mask's values as grey; without a block only the canvas
// rectangle is fitted and framed.
bool DrawMaskPreview(TMemoryGraphic& surface, const CBlockVCH* block, const TRectXYWH& canvas);
// The block area-averaged into width × height straight 0xAARRGGBB pixels
// (a mask's values as opaque grey): each target pixel the mean of the
// block pixels it covers (the nearest one when enlarging); a tile without
// memory adds its one value times the area it covers. False for a block
// without pixels or a size below 1.
bool AreaScaleBlock(const CBlockVMTC& block, int32_t width, int32_t height, std::vector<uint32_t>& out);
bool AreaScaleBlock(const CBlockVCH& block, int32_t width, int32_t height, std::vector<uint32_t>& out);

using TShowLayerOption = std::function<bool(TLayerOptionModel&)>;
// False without the dialog when the preview cannot be drawn.
bool RunLayerOptionModel(TLayerOptionValue& value, const CBlockVMTC& block, TRasterSize canvas,
                         const TShowLayerOption& show);
// A mask without a block edits its name only.
bool RunMaskOptionModel(TMaskOptionValue& value, const CBlockVCH* block, TRasterSize canvas,
                        const TShowLayerOption& show);

}  // namespace kp
