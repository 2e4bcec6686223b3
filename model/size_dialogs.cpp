/*
 * Keeps the pixel fields and the unit fields of two size dialogs in agreement and turns the
 * confirmed state into whole pixels. A model stores each side as a value with the unit it is held
 * in, and the fields are views of that pair. Field edits, unit choices and check boxes all lead to
 * ParamChange, which sets the ranges, takes over the sender's value and rewrites the fields that
 * depend on it. SetOriginalSize has to come first, since percentages and ratios are measured
 * against the original sides. The two Run functions write to the caller's value only after a
 * confirmed dialog that changed something.
 */
#include "model/size_dialogs.h"

#include <algorithm>

#include "raster/text_format.h"
#include "raster/texts.h"
#include "raster/units.h"
#include "kit/ui_colors.h"
#include "model/value_dialogs.h"

namespace kp {

namespace {

constexpr int32_t kMinSide = 8, kMaxSide = 10000;

void SetNumRange(TNumMngr& num, double lo, double hi) {
  // Written as a negation so that a NaN limit is rejected along with a reversed pair. The field
  // then keeps the range it had.
  if (!(lo <= hi)) return;
  num.SetRange(num.GetValue(), RangeMin(static_cast<float>(lo)), RangeMax(static_cast<float>(hi)));
}

// The largest side the pixel fields take: 10000, or the canvas's own
// longer side when it is larger (imports allow more), so that the fields
// hold the size they are given.
int32_t FieldMaxSide(int32_t width, int32_t height) { return std::max({kMaxSide, width, height}); }

// Percent limits are the pixel limits measured against the original side: for 400 pixels, 8
// becomes 2 and 10000 becomes 2500. original must not be zero, which the models ensure by raising
// it to at least 1. In the other units the limits come from UnitLimits and maxSide plays no part.
void UnitRange(int32_t unit, int32_t original, int32_t maxSide, float resolution, float& lo, float& hi) {
  if (unit == kUnitPercent) {
    lo = static_cast<float>(kMinSide * 100.0 / original);
    hi = static_cast<float>(maxSide * 100.0 / original);
  } else {
    UnitLimits(lo, hi, unit, resolution);
  }
}

// A side held as value in valueUnit, shown in unit (a percentage of the
// original side in pixels) at the resolution.
float SideInUnit(int32_t unit, float value, int32_t valueUnit, int32_t original, float resolution) {
  // A percentage is not a length, so the side goes through pixels first: 600 pixels against an
  // original of 400 show as 150.
  if (unit == kUnitPercent)
    return static_cast<float>(ConvertUnit(valueUnit, kUnitPixel, value, resolution) * 100.0 / original);
  return ConvertUnit(valueUnit, unit, value, resolution);
}

// The constructors call this before they install OnChange, so the starting values do not reach
// ParamChange.
void SetupSizeNum(TNumMngr& num, float value, float lo, float hi) {
  num.SetRange(value, RangeMin(lo), RangeMax(hi));
  num.SetAmount(1);
}

// ParamChange indexes the unit table without a check of its own, so both index setters of each
// model pass through here. An index of -1 becomes 0.
int32_t ClampIndex(int32_t index) { return std::clamp(index, 0, 3); }

}  // namespace

std::string CurrentSizeText(int32_t width, int32_t height) {
  return FormatText(TextId::CurrentSizePixels, {width, Text(TextId::TimesSign), height});
}

// ---- the anchor grid -----------------------------------------------------------

int32_t CanvasSizeAnchor(int32_t rowMajor) {
  // Swaps rows and columns: cell 1, the middle of the top row, becomes 3. Cell 4, the centre, is
  // the same in both orders and also serves as the answer for a number outside the grid.
  static constexpr int32_t kTable[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
  return rowMajor >= 0 && rowMajor < 9 ? kTable[rowMajor] : 4;
}

void TSizePositionModel::SetBounds(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  // The first two columns and rows share two thirds of the inner size, and the last one takes what
  // integer division leaves. At 64 by 64, c is 40 and the edges are 2, 22, 42 and 62, so each cell
  // is 20 wide.
  const int32_t a = (height - 4) * 2 / 3, c = (width - 4) * 2 / 3;
  const int32_t cols[4] = {2, c / 2 + 2, c + 2, width - 2};
  const int32_t rows[4] = {2, a / 2 + 2, a + 2, height - 2};
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t k = 0; k < 3; ++k) cells_[r * 3 + k] = {cols[k], rows[r], cols[k + 1], rows[r + 1]};
}

int32_t TSizePositionModel::CellAt(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < 9; ++i) {
    const TRectLTRB& c = cells_[i];
    // Right and bottom edges are exclusive, so a point on a shared edge belongs to one cell only:
    // in the 64-pixel grid, x = 22 is in the second column. The 2-pixel border belongs to no cell
    // and gives -1.
    if (x >= c.l && x < c.r && y >= c.t && y < c.b) return i;
  }
  return -1;
}

bool TSizePositionModel::Press(int32_t x, int32_t y) {
  const int32_t cell = CellAt(x, y);
  // A press on the border or on the current anchor changes nothing and returns false, so true
  // means that the grid looks different now.
  if (cell < 0 || cell == Anchor) return false;
  Anchor = cell;
  return true;
}

void TSizePositionModel::Draw(TMemoryGraphic& surface) const {
  const TUIColors& ui = UIColors();
  const TRectLTRB all{0, 0, width_, height_};
  surface.FillRect(all, ui.BtnFace, kColourCopy, kAlphaCopy);
  surface.Frame3D(all, 1, ui.BtnShadow, ui.BtnHighlight, kColourCopy, kAlphaCopy);
  surface.FrameRect({1, 1, width_ - 1, height_ - 1}, 1, ui.WindowFrame, kColourCopy, kAlphaCopy);
  // The cells are painted over the background drawn above. The anchor gets a flat frame; the
  // others get a 3D frame with its two colours in the opposite order to the outer one.
  for (int32_t i = 0; i < 9; ++i) {
    const TRectLTRB& c = cells_[i];
    const bool anchor = i == Anchor;
    surface.FillRect(c, anchor ? ui.HighlightText : ui.BtnFace, kColourCopy, kAlphaCopy);
    if (anchor)
      surface.FrameRect(c, 1, ui.Highlight, kColourCopy, kAlphaCopy);
    else
      surface.Frame3D(c, 1, ui.BtnHighlight, ui.BtnShadow, kColourCopy, kAlphaCopy);
  }
}

// ---- image size ------------------------------------------------------------------

TImageSizeModel::TImageSizeModel() {
  SetupSizeNum(NumWidth, 100, 0, 1600);
  SetupSizeNum(NumHeight, 100, 0, 1600);
  SetupSizeNum(NumPixelW, 8, kMinSide, kMaxSide);
  SetupSizeNum(NumPixelH, 8, kMinSide, kMaxSide);
  NumWidth.OnChange = [this](TNumMngr&) { ParamChange(TSizeSender::NumWidth); };
  NumHeight.OnChange = [this](TNumMngr&) { ParamChange(TSizeSender::NumHeight); };
  NumPixelW.OnChange = [this](TNumMngr&) { ParamChange(TSizeSender::NumPixelW); };
  NumPixelH.OnChange = [this](TNumMngr&) { ParamChange(TSizeSender::NumPixelH); };
  Position.SetBounds(64, 64);
}

void TImageSizeModel::SetOriginalSize(int32_t width, int32_t height, int32_t resolution) {
  // The originals are divisors in the percentage calculations, so they are kept at 1 or more,
  // while the stored side below keeps the number as given.
  originalWidth_ = std::max(1, width);
  originalHeight_ = std::max(1, height);
  widthValue_ = static_cast<float>(width);
  heightValue_ = static_cast<float>(height);
  widthUnit_ = heightUnit_ = kUnitPixel;
  resolution_ = resolution;
  maxSide_ = FieldMaxSide(originalWidth_, originalHeight_);
  // The range has to be widened before the value is set: a canvas 12000 pixels wide does not fit
  // the constructor's limit of 10000.
  SetNumRange(NumPixelW, kMinSide, maxSide_);
  SetNumRange(NumPixelH, kMinSide, maxSide_);
  NumPixelW.SetValue(static_cast<float>(width));
  NumPixelH.SetValue(static_cast<float>(height));
  // Values that equal the stored ones fire nothing: the fields are shown
  // from the new size in any case.
  ParamChange(TSizeSender::Check);
  SizeText = CurrentSizeText(width, height);
}

void TImageSizeModel::SetWidthIndex(int32_t index) {
  WidthIndex = ClampIndex(index);
  ParamChange(TSizeSender::CmbWidth);
}
void TImageSizeModel::SetHeightIndex(int32_t index) {
  HeightIndex = ClampIndex(index);
  ParamChange(TSizeSender::CmbHeight);
}
void TImageSizeModel::SetRelative(bool relative) {
  // The Check sender rewrites all four fields from the stored sides, so switching the display
  // between absolute and relative does not alter the chosen size.
  Relative = relative;
  ParamChange(TSizeSender::Check);
}

void TImageSizeModel::ParamChange(TSizeSender sender) {
  // Setting a field below can fire its OnChange, which leads back here. Without this guard such an
  // echo would be taken for user input and overwrite the stored side with what the field shows.
  if (updating_) return;
  updating_ = true;
  const int32_t wU = kSizeUnitOfIndex[WidthIndex], hU = kSizeUnitOfIndex[HeightIndex];
  const int32_t OW = originalWidth_, OH = originalHeight_;
  const float dpi = static_cast<float>(resolution_);
  float rW = 0, rH = 0, pW = 0, pH = 0;
  // In relative mode the fields hold the difference from the original, and these offsets are what
  // must be added to get the full size. With an original of 400 pixels, -50 means 350; in percent
  // the offset is 100, so 25 means 125. They stay zero otherwise, which lets the same formulas
  // serve both modes.
  if (Relative) {
    rW = static_cast<float>(OW);
    rH = static_cast<float>(OH);
    pW = wU == kUnitPercent ? 100.0f : ConvertUnit(kUnitPixel, wU, rW, dpi);
    pH = hU == kUnitPercent ? 100.0f : ConvertUnit(kUnitPixel, hU, rH, dpi);
  }
  float wLo, wHi, hLo, hHi;
  UnitRange(wU, OW, maxSide_, dpi, wLo, wHi);
  UnitRange(hU, OH, maxSide_, dpi, hLo, hHi);
  // The limits are shifted by the same offsets, so a relative width for 400 pixels runs from -392
  // to 9600. The ranges are set before the values because those must be placed within the limits
  // of the present unit and mode.
  SetNumRange(NumPixelW, kMinSide - rW, maxSide_ - rW);
  SetNumRange(NumPixelH, kMinSide - rH, maxSide_ - rH);
  SetNumRange(NumWidth, double(wLo) - pW, double(wHi) - pW);
  SetNumRange(NumHeight, double(hLo) - pH, double(hHi) - pH);

  auto width = [&] { return SideInUnit(wU, widthValue_, widthUnit_, OW, dpi); };
  auto height = [&] { return SideInUnit(hU, heightValue_, heightUnit_, OH, dpi); };
  auto widthPx = [&] { return ConvertUnit(widthUnit_, kUnitPixel, widthValue_, dpi); };
  auto heightPx = [&] { return ConvertUnit(heightUnit_, kUnitPixel, heightValue_, dpi); };
  switch (sender) {
    case TSizeSender::CmbWidth:
      // A new unit only restates the stored side. Value and unit of the store stay as they are, so
      // going back and forth between units adds no error.
      NumWidth.SetValue(width() - pW);
      break;
    case TSizeSender::CmbHeight:
      NumHeight.SetValue(height() - pH);
      break;
    case TSizeSender::NumPixelW:
      widthValue_ = NumPixelW.GetValue() + rW;
      widthUnit_ = kUnitPixel;
      NumWidth.SetValue(width() - pW);
      break;
    case TSizeSender::NumPixelH:
      heightValue_ = NumPixelH.GetValue() + rH;
      heightUnit_ = kUnitPixel;
      NumHeight.SetValue(height() - pH);
      break;
    case TSizeSender::NumWidth:
      if (wU == kUnitPercent) {
        // A percentage is stored as pixels: 150 of an original 400 becomes 600. Entries in other
        // units are stored in the unit they were typed in, without a detour through pixels.
        widthValue_ = static_cast<float>((double(NumWidth.GetValue()) + pW) * OW / 100.0);
        widthUnit_ = kUnitPixel;
      } else {
        widthValue_ = NumWidth.GetValue() + pW;
        widthUnit_ = wU;
      }
      NumPixelW.SetValue(widthPx() - rW);
      break;
    case TSizeSender::NumHeight:
      if (hU == kUnitPercent) {
        heightValue_ = static_cast<float>((double(NumHeight.GetValue()) + pH) * OH / 100.0);
        heightUnit_ = kUnitPixel;
      } else {
        heightValue_ = NumHeight.GetValue() + pH;
        heightUnit_ = hU;
      }
      NumPixelH.SetValue(heightPx() - rH);
      break;
    case TSizeSender::Check:
      NumPixelW.SetValue(widthPx() - rW);
      NumPixelH.SetValue(heightPx() - rH);
      NumWidth.SetValue(width() - pW);
      NumHeight.SetValue(height() - pH);
      break;
    default:
      break;
  }
  // Taken from the stored sides and not from the pixel fields, so the caption shows the full size
  // in relative mode too.
  PixelCaption = FormatText(TextId::PixelGroupSize, {double(widthPx()), double(heightPx())});
  // The guard is released before OnChanged runs, so a listener that changes the model again is
  // heard.
  updating_ = false;
  if (OnChanged) OnChanged();
}

int32_t TImageSizeModel::NewWidth() const {
  // The side is held unrounded in its own unit up to this point, and whole pixels are formed only
  // for the result.
  return TruncHalfUp(ConvertUnit(widthUnit_, kUnitPixel, widthValue_, static_cast<float>(resolution_)));
}
int32_t TImageSizeModel::NewHeight() const {
  return TruncHalfUp(ConvertUnit(heightUnit_, kUnitPixel, heightValue_, static_cast<float>(resolution_)));
}

bool RunImageSizeModel(TImageSizeValue& value, int32_t resolution, const TShowImageSize& show) {
  // The model lives on the stack for the length of this call, so show must not keep a reference to
  // it.
  TImageSizeModel model;
  model.SetOriginalSize(value.Width, value.Height, resolution);
  if (!show(model)) return false;
  const int32_t w = model.NewWidth(), h = model.NewHeight();
  // A confirmed but unchanged size returns false like a cancel, and a newly picked anchor is then
  // not passed on.
  if (w == value.Width && h == value.Height) return false;
  value.Width = w;
  value.Height = h;
  value.Anchor = model.Position.Anchor;
  return true;
}

// ---- resolution and scale --------------------------------------------------------

TResolutionModel::TResolutionModel() {
  Caption = Text(TextId::ResolutionCaption);
  SetupSizeNum(NumWidth, 100, 0, 1600);
  SetupSizeNum(NumHeight, 100, 0, 1600);
  SetupSizeNum(NumPixelW, 8, kMinSide, kMaxSide);
  SetupSizeNum(NumPixelH, 8, kMinSide, kMaxSide);
  SetupSizeNum(NumResolution, 72, 72, 600);
  NumWidth.OnChange = [this](TNumMngr&) { ParamChange(TSizeSender::NumWidth); };
  NumHeight.OnChange = [this](TNumMngr&) { ParamChange(TSizeSender::NumHeight); };
  NumPixelW.OnChange = [this](TNumMngr&) { ParamChange(TSizeSender::NumPixelW); };
  NumPixelH.OnChange = [this](TNumMngr&) { ParamChange(TSizeSender::NumPixelH); };
  NumResolution.OnChange = [this](TNumMngr&) {
    // Loading the given resolution also changes this field. Only a change made outside loading
    // counts as an edit, which is what lets NewResolution return the field's number.
    if (!loading_) resolutionEdited_ = true;
    ParamChange(TSizeSender::NumResolution);
  };
}

void TResolutionModel::SetOriginalSize(int32_t width, int32_t height, int32_t mode, int32_t resolution) {
  Mode = mode;
  originalWidth_ = std::max(1, width);
  originalHeight_ = std::max(1, height);
  widthValue_ = static_cast<float>(width);
  heightValue_ = static_cast<float>(height);
  widthUnit_ = heightUnit_ = kUnitPixel;
  givenResolution_ = resolution;
  // The field holds the given resolution even outside 72..600; one below 1
  // shows (and converts) as 72.
  const float shown = resolution >= 1 ? static_cast<float>(resolution) : 72.0f;
  loading_ = true;
  // The limits stretch to include the loaded number: 300 leaves 72 to 600, 1200 gives 72 to 1200
  // and 50 gives 50 to 600.
  NumResolution.SetRange(shown, RangeMin(std::min(72.0f, shown)), RangeMax(std::max(600.0f, shown)));
  loading_ = false;
  resolutionEdited_ = false;
  maxSide_ = FieldMaxSide(originalWidth_, originalHeight_);
  SetNumRange(NumPixelW, kMinSide, maxSide_);
  SetNumRange(NumPixelH, kMinSide, maxSide_);
  NumPixelW.SetValue(static_cast<float>(width));
  NumPixelH.SetValue(static_cast<float>(height));
  ParamChange(TSizeSender::Check);
  SizeText = CurrentSizeText(width, height);
  if (mode == 1) Caption = Text(TextId::ScaleCaption);
}

void TResolutionModel::SetWidthIndex(int32_t index) {
  WidthIndex = ClampIndex(index);
  ParamChange(TSizeSender::CmbWidth);
}
void TResolutionModel::SetHeightIndex(int32_t index) {
  HeightIndex = ClampIndex(index);
  ParamChange(TSizeSender::CmbHeight);
}
void TResolutionModel::SetConstraint(bool constraint) {
  Constraint = constraint;
  ParamChange(TSizeSender::Check);
}

int32_t TResolutionModel::Res() const { return TruncHalfUp(NumResolution.GetValue()); }

void TResolutionModel::ParamChange(TSizeSender sender) {
  if (updating_) return;
  updating_ = true;
  const int32_t wU = kSizeUnitOfIndex[WidthIndex], hU = kSizeUnitOfIndex[HeightIndex];
  // Held as doubles so that the ratios below are not cut by integer division.
  const double OW = originalWidth_, OH = originalHeight_;
  const float dpi = static_cast<float>(Res());
  float wLo, wHi, hLo, hHi;
  UnitRange(wU, originalWidth_, maxSide_, dpi, wLo, wHi);
  UnitRange(hU, originalHeight_, maxSide_, dpi, hLo, hHi);
  const double maxSide = maxSide_;
  if (Constraint) {
    SetNumRange(NumWidth, std::max<double>(wLo, wLo * OW / OH), std::min<double>(wHi, wHi * OW / OH));
    SetNumRange(NumHeight, std::max<double>(hLo, hLo * OH / OW), std::min<double>(hHi, hHi * OH / OW));
    // With the sides coupled, a side's range is narrowed so that the other stays within its limits
    // too. For 2000 by 1000 the width runs from 16 to 10000 and the height from 8 to 5000. For
    // 10000 by 1 the width limits would cross, 80000 against 10000, and SetNumRange leaves the
    // field's range alone.
    SetNumRange(NumPixelW, std::max(kMinSide * OW / OH, double(kMinSide)), std::min(maxSide, maxSide * OW / OH));
    SetNumRange(NumPixelH, std::max(kMinSide * OH / OW, double(kMinSide)), std::min(maxSide, maxSide * OH / OW));
  } else {
    SetNumRange(NumPixelW, kMinSide, maxSide);
    SetNumRange(NumPixelH, kMinSide, maxSide);
    SetNumRange(NumWidth, wLo, wHi);
    SetNumRange(NumHeight, hLo, hHi);
  }

  auto width = [&] { return SideInUnit(wU, widthValue_, widthUnit_, originalWidth_, dpi); };
  auto height = [&] { return SideInUnit(hU, heightValue_, heightUnit_, originalHeight_, dpi); };
  auto toPx = [&](int32_t unit, float v) { return ConvertUnit(unit, kUnitPixel, v, dpi); };
  switch (sender) {
    case TSizeSender::CmbWidth:
      NumWidth.SetValue(width());
      break;
    case TSizeSender::CmbHeight:
      NumHeight.SetValue(height());
      break;
    case TSizeSender::NumPixelW:
      widthValue_ = NumPixelW.GetValue();
      widthUnit_ = kUnitPixel;
      NumWidth.SetValue(width());
      break;
    case TSizeSender::NumPixelH:
      heightValue_ = NumPixelH.GetValue();
      heightUnit_ = kUnitPixel;
      NumHeight.SetValue(height());
      break;
    case TSizeSender::NumWidth:
      if (wU == kUnitPercent) {
        widthValue_ = static_cast<float>(NumWidth.GetValue() * OW / 100.0);
        widthUnit_ = kUnitPixel;
      } else {
        widthValue_ = NumWidth.GetValue();
        widthUnit_ = wU;
      }
      NumPixelW.SetValue(toPx(widthUnit_, widthValue_));
      break;
    case TSizeSender::NumHeight:
      if (hU == kUnitPercent) {
        heightValue_ = static_cast<float>(NumHeight.GetValue() * OH / 100.0);
        heightUnit_ = kUnitPixel;
      } else {
        heightValue_ = NumHeight.GetValue();
        heightUnit_ = hU;
      }
      NumPixelH.SetValue(toPx(heightUnit_, heightValue_));
      break;
    case TSizeSender::NumResolution:
      // A new resolution keeps the length and changes the pixels: 10 inches are 720 pixels at 72
      // per inch and 3000 at 300. The side is first taken back from the unit field, because the
      // store may hold it in pixels, which would not follow the resolution. A side shown in
      // percent has no length to keep and is skipped.
      if (wU != kUnitPercent) {
        widthValue_ = NumWidth.GetValue();
        widthUnit_ = wU;
        NumPixelW.SetValue(toPx(wU, widthValue_));
      }
      if (hU != kUnitPercent) {
        heightValue_ = NumHeight.GetValue();
        heightUnit_ = hU;
        NumPixelH.SetValue(toPx(hU, heightValue_));
      }
      break;
    case TSizeSender::Check:
      NumPixelW.SetValue(toPx(widthUnit_, widthValue_));
      NumPixelH.SetValue(toPx(heightUnit_, heightValue_));
      NumWidth.SetValue(width());
      NumHeight.SetValue(height());
      break;
    default:
      break;
  }
  if (Constraint) {
    // One side leads and the other follows. After a resolution change, a side in percent was
    // skipped above and so follows the other; with both in percent the width leads. With neither
    // in percent both sides have already been recalculated and no coupling is needed.
    const bool byWidth = sender == TSizeSender::NumPixelW || sender == TSizeSender::NumWidth ||
                         (sender == TSizeSender::NumResolution && hU == kUnitPercent);
    const bool byHeight = !byWidth && (sender == TSizeSender::NumPixelH || sender == TSizeSender::NumHeight ||
                                       (sender == TSizeSender::NumResolution && wU == kUnitPercent));
    if (byWidth) {
      // The follower takes the leader's unit along with the scaled value, so the ratio holds in
      // whatever unit was typed: at 2000 by 1000, a width of 1500 gives a height of 750.
      heightValue_ = static_cast<float>(OH * widthValue_ / OW);
      heightUnit_ = widthUnit_;
      NumPixelH.SetValue(toPx(heightUnit_, heightValue_));
      // The percentage is worked out from what the pixel field holds after it was set, so the two
      // fields describe the same height. In other units it comes from the stored side.
      NumHeight.SetValue(hU == kUnitPercent ? static_cast<float>(NumPixelH.GetValue() * 100.0 / OH) : height());
    } else if (byHeight) {
      widthValue_ = static_cast<float>(OW * heightValue_ / OH);
      widthUnit_ = heightUnit_;
      NumPixelW.SetValue(toPx(widthUnit_, widthValue_));
      NumWidth.SetValue(wU == kUnitPercent ? static_cast<float>(NumPixelW.GetValue() * 100.0 / OW) : width());
    }
  }
  updating_ = false;
  if (OnChanged) OnChanged();
}

int32_t TResolutionModel::NewWidth() const {
  return TruncHalfUp(ConvertUnit(widthUnit_, kUnitPixel, widthValue_, NumResolution.GetValue()));
}
int32_t TResolutionModel::NewHeight() const {
  return TruncHalfUp(ConvertUnit(heightUnit_, kUnitPixel, heightValue_, NumResolution.GetValue()));
}
int32_t TResolutionModel::NewResolution() const {
  // Without an edit the given number is handed back untouched, even one the field cannot show: 0
  // is displayed as 72 but returned as 0. Mode 1 returns it in any case.
  if (Mode == 1 || !resolutionEdited_) return givenResolution_;
  return Res();
}

bool RunResolutionModel(TResolutionValue& value, int32_t mode, const TShowResolution& show) {
  TResolutionModel model;
  model.SetOriginalSize(value.Width, value.Height, mode, value.Resolution);
  if (!show(model)) return false;
  const int32_t w = model.NewWidth(), h = model.NewHeight(), r = model.NewResolution();
  // Here a changed resolution is enough by itself to count as a change, even when both sides keep
  // their pixels.
  if (w == value.Width && h == value.Height && r == value.Resolution) return false;
  value.Width = w;
  value.Height = h;
  value.Resolution = r;
  return true;
}

}  // namespace kp
