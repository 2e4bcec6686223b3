// The models of the image-size dialog (a new canvas size around an anchor)
// and of the resolution dialog (a new pixel size and resolution for
// resampling; in its second mode the new size of one layer).
//
// Sizes are typed in pixels or in percent, inches, centimetres or
// millimetres (the unit lists hold "%", "inch", "cm", "mm": list index i is
// unit kSizeUnitOfIndex[i], 4 standing for percent). The size as last typed
// is kept in its own unit, so a switch of the shown unit never changes it.
// Every number's change reaches ParamChange with its sender.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "raster/geometry.h"
#include "kit/memory_graphic.h"
#include "kit/num_mngr.h"

namespace kp {

inline constexpr int32_t kSizeUnitOfIndex[4] = {4, 1, 2, 3};

enum class TSizeSender : uint8_t {
  None,
  CmbWidth,
  CmbHeight,
  NumWidth,
  NumHeight,
  NumPixelW,
  NumPixelH,
  NumResolution,
  Check,  // RelativeCheck or ConstrainCheck
};

// "%d × %d pixel" of the current size.
std::string CurrentSizeText(int32_t width, int32_t height);

// ---- image size ------------------------------------------------------------------

// The anchor cell row-major (row × 3 + column) as the canvas-size command
// takes it: column × 3 + row.
int32_t CanvasSizeAnchor(int32_t rowMajor);

// The anchor grid: nine cells in a control of width × height, a 2-pixel
// border around them.
class TSizePositionModel {
 public:
  int32_t Anchor = 4;
  void SetBounds(int32_t width, int32_t height);
  const TRectLTRB& Cell(int32_t index) const { return cells_[index]; }
  // The first cell holding the point, −1 for none.
  int32_t CellAt(int32_t x, int32_t y) const;
  // A left press: the anchor moves to the cell under the point; true when
  // it changed.
  bool Press(int32_t x, int32_t y);
  // The sunken frame and the nine raised cells, the anchor's highlighted.
  void Draw(TMemoryGraphic& surface) const;

 private:
  int32_t width_ = 0, height_ = 0;
  TRectLTRB cells_[9];
};

struct TImageSizeValue {
  int32_t Width = 0, Height = 0, Anchor = 4;  // anchor row-major
};

class TImageSizeModel {
 public:
  TImageSizeModel();
  TNumMngr NumWidth, NumHeight, NumPixelW, NumPixelH;
  int32_t WidthIndex = 0, HeightIndex = 0;  // unit lists, "%" first
  bool Relative = false;
  TSizePositionModel Position;
  std::string SizeText, PixelCaption;
  std::function<void()> OnChanged;

  void SetOriginalSize(int32_t width, int32_t height, int32_t resolution);
  void SetWidthIndex(int32_t index);
  void SetHeightIndex(int32_t index);
  void SetRelative(bool relative);
  void ParamChange(TSizeSender sender);
  int32_t NewWidth() const;
  int32_t NewHeight() const;

 private:
  int32_t originalWidth_ = 8, originalHeight_ = 8, resolution_ = 72;
  int32_t maxSide_ = 10000;  // the pixel fields' upper end
  float widthValue_ = 8, heightValue_ = 8;
  int32_t widthUnit_ = 0, heightUnit_ = 0;
  bool updating_ = false;
};

using TShowImageSize = std::function<bool(TImageSizeModel&)>;
// True with the new size and anchor when OK changed the size; false (the
// value untouched) on Cancel or when the size stayed.
bool RunImageSizeModel(TImageSizeValue& value, int32_t resolution, const TShowImageSize& show);

// ---- resolution and scale --------------------------------------------------------

struct TResolutionValue {
  int32_t Width = 0, Height = 0, Resolution = 72;
};

class TResolutionModel {
 public:
  TResolutionModel();
  TNumMngr NumWidth, NumHeight, NumPixelW, NumPixelH, NumResolution;
  int32_t WidthIndex = 0, HeightIndex = 0;
  bool Constraint = true;
  int32_t Mode = 0;  // 0 resolution, 1 the layer's scale
  std::string Caption, SizeText;
  std::function<void()> OnChanged;

  // mode 1 hides the resolution row and takes 28 pixels off the form.
  void SetOriginalSize(int32_t width, int32_t height, int32_t mode, int32_t resolution);
  void SetWidthIndex(int32_t index);
  void SetHeightIndex(int32_t index);
  void SetConstraint(bool constraint);
  void ParamChange(TSizeSender sender);
  int32_t NewWidth() const;
  int32_t NewHeight() const;
  // The given resolution unless the field was edited (always in mode 1).
  int32_t NewResolution() const;

 private:
  int32_t Res() const;
  int32_t originalWidth_ = 8, originalHeight_ = 8, givenResolution_ = 72;
  int32_t maxSide_ = 10000;  // the pixel fields' upper end
  float widthValue_ = 8, heightValue_ = 8;
  int32_t widthUnit_ = 0, heightUnit_ = 0;
  bool updating_ = false, resolutionEdited_ = false, loading_ = false;
};

using TShowResolution = std::function<bool(TResolutionModel&)>;
bool RunResolutionModel(TResolutionValue& value, int32_t mode, const TShowResolution& show);

}  // namespace kp
