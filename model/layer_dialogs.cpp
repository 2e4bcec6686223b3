/*
 * Holds the values behind the new-layer and the layer and mask options dialogs, and paints the
 * preview picture. Each Run function fills a model from the caller's value, hands it to the show
 * callback and writes the value back only when the callback returns true. Percent fields are
 * converted to bytes on that way out, and blend modes to blend rows. The preview is built in
 * steps: fit the block into the box, average its tiles down to that size, composite the result
 * over a checker, then draw the frames and the canvas outline. The scaling code is shared by
 * layers and masks through templates on block and pixel type.
 */
#include "model/layer_dialogs.h"

#include <algorithm>
#include <cmath>

#include "paint/paint_param.h"
#include "raster/blendmodes.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"
#include "raster/layerblend.h"
#include "raster/text_format.h"
#include "raster/texts.h"
#include "model/simple_filter_dialogs.h"

namespace kp {

namespace {

// The colours carry no alpha; TNewLayerModel::Store adds it. Both tables share one index order,
// which SetMode also relies on when it picks the entry to mark as neutral.
constexpr uint32_t kFillColors[kFillColorCount] = {0xFFFFFF, 0x000000, 0x7F7F7F};
constexpr TextId kFillNames[kFillColorCount] = {TextId::FillWhite, TextId::FillBlack, TextId::FillGray};

// The preview's colours: the box's face, the checker, the two frames and
// the canvas outline.
constexpr uint32_t kPreviewFace = 0xFFF0F0F0, kCheckerLight = 0xFFFFFFFF, kCheckerDark = 0xFFCCCCCC;
constexpr uint32_t kFrameInner = 0xFF404040, kFrameOuter = 0xFFA0A0A0, kCanvasOutline = 0xFFFF0000;
constexpr int32_t kCheckerCell = 4;

void SetupPercentPair(TValueTrackPair& pair) {
  pair.Num.SetRange(100, RangeMin(0), RangeMax(100));
  pair.Num.SetValueDefault(100);
  pair.Num.SetAmount(1);
  pair.Num.DoChange();
}

// The source span of each target index along one axis: a box of the
// source pixels it covers when shrinking, the nearest pixel when enlarging.
void AxisSpans(int32_t source, int32_t target, std::vector<int32_t>& start, std::vector<int32_t>& end) {
  // When shrinking, both ends are rounded up, so each span ends where the next starts and no
  // source pixel is lost or counted twice: 5 pixels into 2 give [0, 3) and [3, 5). When enlarging,
  // 2 into 5 gives the starts 0, 0, 0, 1, 1. Every span holds at least one pixel, which AreaScale
  // needs for its division. The products are formed in 64 bits so that large sizes can't overflow.
  start.resize(target);
  end.resize(target);
  const int64_t s = source, t = target;
  for (int64_t i = 0; i < t; ++i) {
    if (t <= s) {
      start[i] = static_cast<int32_t>((i * s + t - 1) / t);
      end[i] = static_cast<int32_t>(((i + 1) * s + t - 1) / t);
    } else {
      start[i] = static_cast<int32_t>(i * s / t);
      end[i] = start[i] + 1;
    }
  }
}

// Sums of one target pixel's channels.
struct TAreaSum {
  uint64_t c[4] = {0, 0, 0, 0};
};

// The channels are summed from the low byte up, so c[3] is the alpha. For a one-byte pixel just
// the low byte of the value counts.
template <class Pixel>
inline void AddValue(TAreaSum& sum, uint32_t value, uint64_t count) {
  if constexpr (sizeof(Pixel) == 1) {
    sum.c[0] += (value & 0xFF) * count;
  } else {
    sum.c[0] += (value & 0xFF) * count;
    sum.c[1] += ((value >> 8) & 0xFF) * count;
    sum.c[2] += ((value >> 16) & 0xFF) * count;
    sum.c[3] += (value >> 24) * count;
  }
}

// The sum of the block's pixels over rows [y0, y1) and columns [x0, x1),
// tile by tile: a tile without memory adds its Uniform times the area.
template <class Block, class Pixel>
void SumArea(const Block& block, int32_t x0, int32_t x1, int32_t y0, int32_t y1, TAreaSum& sum) {
  // The shift must match the tile size, so this works for tiles of 32 or 64 pixels; another size
  // would need its own shift.
  constexpr int32_t kShift = Block::kTileSize == 32 ? 5 : 6;
  constexpr int32_t kSize = Block::kTileSize;
  for (int32_t ty = y0 >> kShift; ty <= (y1 - 1) >> kShift; ++ty) {
    const int32_t ry0 = std::max(y0, ty * kSize), ry1 = std::min(y1, (ty + 1) * kSize);
    for (int32_t tx = x0 >> kShift; tx <= (x1 - 1) >> kShift; ++tx) {
      const int32_t rx0 = std::max(x0, tx * kSize), rx1 = std::min(x1, (tx + 1) * kSize);
      const TBlockTile& tile = block.TileAt(ty * block.TilesAcross() + tx);
      if (!tile.Allocated()) {
        AddValue<Pixel>(sum, tile.Uniform, uint64_t(rx1 - rx0) * uint64_t(ry1 - ry0));
        continue;
      }
      const Pixel* bits = reinterpret_cast<const Pixel*>(tile.Data());
      // One tile piece stays within 32 bits per channel (64 × 64 × 255).
      uint32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
      for (int32_t y = ry0; y < ry1; ++y) {
        // The row pointer is moved back by the tile's left edge, so x can stay a block coordinate
        // below. In the second tile of a 64-pixel block, x = 64 reads the tile's first column.
        const Pixel* row = bits + (y - ty * kSize) * kSize - tx * kSize;
        for (int32_t x = rx0; x < rx1; ++x) {
          const uint32_t v = row[x];
          if constexpr (sizeof(Pixel) == 1) {
            c0 += v;
          } else {
            c0 += v & 0xFF;
            c1 += (v >> 8) & 0xFF;
            c2 += (v >> 16) & 0xFF;
            c3 += v >> 24;
          }
        }
      }
      sum.c[0] += c0;
      sum.c[1] += c1;
      sum.c[2] += c2;
      sum.c[3] += c3;
    }
  }
}

template <class Block, class Pixel>
bool AreaScale(const Block& block, int32_t width, int32_t height, std::vector<uint32_t>& out) {
  // Rejected input leaves out as it was, since the buffer is first resized further down.
  if (!block.IsValid() || block.Width() < 1 || block.Height() < 1 || width < 1 || height < 1) return false;
  std::vector<int32_t> xs, xe, ys, ye;
  AxisSpans(block.Width(), width, xs, xe);
  AxisSpans(block.Height(), height, ys, ye);
  out.assign(static_cast<size_t>(width) * height, 0);
  for (int32_t j = 0; j < height; ++j)
    for (int32_t i = 0; i < width; ++i) {
      TAreaSum sum;
      SumArea<Block, Pixel>(block, xs[i], xe[i], ys[j], ye[j], sum);
      // The span sizes are at least 1 for the sizes accepted above, so n is never zero. The
      // division truncates: a 255 and a 0 averaged together give 127.
      const uint64_t n = uint64_t(xe[i] - xs[i]) * uint64_t(ye[j] - ys[j]);
      uint32_t v;
      if constexpr (sizeof(Pixel) == 1) {
        const uint32_t g = static_cast<uint32_t>(sum.c[0] / n);
        v = 0xFF000000u | g << 16 | g << 8 | g;
      } else {
        v = static_cast<uint32_t>(sum.c[0] / n) | static_cast<uint32_t>(sum.c[1] / n) << 8 |
            static_cast<uint32_t>(sum.c[2] / n) << 16 | static_cast<uint32_t>(sum.c[3] / n) << 24;
      }
      out[static_cast<size_t>(j) * width + i] = v;
    }
  return true;
}

// Where a w × h picture lands in the box less 4, and its scale.
struct TPreviewFit {
  TRectXYWH image;
  double scale = 1;
};

TPreviewFit FitPreview(int32_t boxWidth, int32_t w, int32_t h) {
  // The 4 leaves two pixels on each side for the two frames. The longer side fills the rest and
  // the shorter one is centred: in a box of 112, a 200 × 100 block becomes 108 × 54 at (2, 29)
  // with scale 0.54. Only the box's width is measured, so the surface should be at least as high
  // as it is wide.
  const int32_t s = boxWidth - 4;
  TPreviewFit fit;
  if (w > h) {
    // A very long, thin block would otherwise round to a height of 0, which AreaScale refuses.
    const int32_t dh = std::max(1, TruncHalfUp(double(h) * s / w));
    fit.image = {2, 2 + (s - dh) / 2, s, dh};
    fit.scale = double(s) / w;
  } else if (h > w) {
    const int32_t dw = std::max(1, TruncHalfUp(double(w) * s / h));
    fit.image = {2 + (s - dw) / 2, 2, dw, s};
    fit.scale = double(s) / h;
  } else {
    fit.image = {2, 2, s, s};
    fit.scale = double(s) / w;
  }
  return fit;
}

// Halves go up for negative values too, so -2.5 gives -2. A plain cast would round negative canvas
// edges towards zero instead.
int32_t RoundHalfUp(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

void DrawFramesAndOutline(TMemoryGraphic& surface, const TPreviewFit& fit, const TRectXYWH& canvas) {
  const TRectXYWH& r = fit.image;
  surface.FrameRect({r.x - 1, r.y - 1, r.x + r.w + 1, r.y + r.h + 1}, 1, kFrameInner, kColourCopy, kAlphaCopy);
  surface.FrameRect({r.x - 2, r.y - 2, r.x + r.w + 2, r.y + r.h + 2}, 1, kFrameOuter, kColourCopy, kAlphaCopy);
  // The canvas is given in block pixels, so each edge is scaled and then shifted by the picture's
  // origin. An x of -10 at scale 0.54 rounds to -5 and lands at -3 when the picture starts at 2.
  // Far edges are added up in doubles before scaling, so the sum can't overflow and its rounding
  // doesn't build on that of the near edge.
  const double k = fit.scale;
  const TRectLTRB outline{RoundHalfUp(canvas.x * k) + r.x, RoundHalfUp(canvas.y * k) + r.y,
                          RoundHalfUp((double(canvas.x) + canvas.w) * k) + r.x,
                          RoundHalfUp((double(canvas.y) + canvas.h) * k) + r.y};
  surface.FrameRect(outline, 1, kCanvasOutline, kColourCopy, kAlphaCopy);
}

// The scaled picture composited over a checker at its place.
void PutPicture(TMemoryGraphic& surface, const TRectXYWH& r, const std::vector<uint32_t>& picture) {
  // The checker has to be drawn first, because the loop below reads it back as the background to
  // blend with.
  surface.FillChecker({r.x, r.y, r.x + r.w, r.y + r.h}, {kCheckerCell, kCheckerCell}, kCheckerLight, kCheckerDark,
                      kColourCopy, kAlphaCopy);
  for (int32_t y = 0; y < r.h; ++y) {
    uint32_t* row = surface.PixelAddress(r.x, r.y + y);
    const uint32_t* src = picture.data() + static_cast<size_t>(y) * r.w;
    for (int32_t x = 0; x < r.w; ++x) {
      const uint32_t s = src[x], d = row[x], a = s >> 24;
      uint32_t v = 0xFF000000u;
      for (int32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t cs = (s >> shift) & 0xFF, cd = (d >> shift) & 0xFF;
        // Multiplying by 32897 and shifting by 23 is a truncating division by 255. The sum is at
        // most 255 × 255, so the product still fits in 32 unsigned bits. With alpha 128, a source
        // of 255 over 204 gives 58548 / 255, hence 229.
        v |= ((cs * a + cd * (255 - a)) * 32897 >> 23) << shift;
      }
      row[x] = v;
    }
  }
}

bool PreparePreview(TMemoryGraphic& surface) {
  // A width of at least 8 keeps the fitted size in FitPreview at 4 or more, so its scale stays
  // positive.
  if (!surface.IsValid() || surface.Width() < 8 || surface.Height() < 8) return false;
  surface.FillRect({0, 0, surface.Width(), surface.Height()}, kPreviewFace, kColourCopy, kAlphaCopy);
  return true;
}

}  // namespace

int32_t PercentToByteRounded(double percent) { return TruncHalfUp(percent * 255.0 / 100.0); }

std::string FillColorName(int32_t index) {
  return index >= 0 && index < kFillColorCount ? Text(kFillNames[index]) : std::string();
}
// An index outside the table gives 0, the same value as black.
uint32_t FillColor(int32_t index) { return index >= 0 && index < kFillColorCount ? kFillColors[index] : 0; }

// ---- new layer -------------------------------------------------------------------

TNewLayerModel::TNewLayerModel() {
  SetupPercentPair(Opacity);
  ResetColorNames();
}

std::vector<std::string> TNewLayerModel::ModeNames() {
  std::vector<std::string> names;
  for (int32_t m = 0; m < kBlendModeCount; ++m) {
    std::string name;
    GetBlendModeName(static_cast<TBlendMode>(m), name);
    names.push_back(std::move(name));
  }
  return names;
}

void TNewLayerModel::ResetColorNames() {
  colorNames_.clear();
  for (int32_t i = 0; i < kFillColorCount; ++i) colorNames_.push_back(FillColorName(i));
}

void TNewLayerModel::SetMode(int32_t index) {
  if (index < 0 || index >= kBlendModeCount) return;
  // The mode is recorded before the row test, so it changes even when the colour names don't need
  // to.
  ModeIndex = index;
  const TBlendRow row = BlendModeRow(static_cast<TBlendMode>(index));
  if (RowIndex(row) == row_) return;
  row_ = RowIndex(row);
  // The names are rebuilt first so that the mark of the previous row's neutral colour doesn't
  // remain beside the new one.
  ResetColorNames();
  const SLayerParam& param = BlendModeInfo(row);
  if (param.Flags & kBlendNamedNeutral) {
    const uint32_t neutral = param.NeutralColor & 0xFFFFFF;
    // The result is an index into the fill tables: 1 for black, 0 for white, and 2, grey, for any
    // other neutral colour. The selected ColorIndex is left alone here, while a row without a
    // named neutral resets it to white.
    const int32_t entry = neutral == 0x000000 ? 1 : neutral == 0xFFFFFF ? 0 : 2;
    colorNames_[entry] = FormatText(TextId::NeutralColorName, {colorNames_[entry], Text(TextId::NeutralColorWord)});
  } else {
    ColorIndex = 0;
  }
  if (OnColorNamesChanged) OnColorNamesChanged();
}

// Just the name is taken over; mode, opacity and colour open with the model's own defaults,
// whatever the value holds.
void TNewLayerModel::Load(const TNewLayerValue& value) { Name = value.Name; }

void TNewLayerModel::Store(TNewLayerValue& value) const {
  value.Name = Name;
  // The value keeps the blend row and not the list index, so the mode is converted through
  // BlendModeRow.
  value.BlendRow = static_cast<uint8_t>(RowIndex(BlendModeRow(static_cast<TBlendMode>(ModeIndex))));
  value.Opacity = PercentToByteRounded(Opacity.Num.GetValue());
  // Transparent clears the alpha but leaves the colour bits in place. An opaque white fill becomes
  // 0xFFFFFFFF, a transparent one 0x00FFFFFF.
  value.Color = FillColor(ColorIndex) | (Transparent ? 0u : 0xFF000000u);
}

bool RunNewLayerModel(TNewLayerValue& value, const std::function<bool(TNewLayerModel&)>& show) {
  TNewLayerModel model;
  model.Load(value);
  // A cancelled dialog returns before Store, so the caller's value stays unchanged.
  if (!show(model)) return false;
  model.Store(value);
  return true;
}

// ---- layer and mask options ------------------------------------------------------

std::string CutItemName(std::string_view name) {
  // The count rises inside the condition, and only for bytes that start a character, because &&
  // skips the increment for continuation bytes. The cut therefore falls just before the first
  // character too many and can't split a sequence.
  size_t characters = 0;
  for (size_t at = 0; at < name.size(); ++at) {
    // A byte that starts a character (not 10xxxxxx) past the last one kept.
    if ((static_cast<uint8_t>(name[at]) & 0xC0) != 0x80 && characters++ == kMaxItemNameLength)
      return std::string(name.substr(0, at));
  }
  return std::string(name);
}

void PositionRange(int32_t size, int32_t value, float& minimum, float& maximum) {
  // A 300-pixel block at 0 gets -300..300, and one of 9000 gets -1000..1000. Including the current
  // value widens the range for an item that already lies further out: 300 pixels at -450 give
  // -450..300.
  const int32_t m = std::min(size, 10000 - size);
  minimum = static_cast<float>(std::min(-m, value));
  maximum = static_cast<float>(std::max(m, value));
}

TLayerOptionModel::TLayerOptionModel(bool mask)
    : IsMask(mask), Preview(TRasterSize{kLayerPreviewSize, kLayerPreviewSize}) {
  Caption = mask ? FormatText(TextId::MaskOptionCaption, {Text(TextId::WordMask)}) : Text(TextId::LayerOptionCaption);
  SetupPercentPair(Opacity);
  SetupPercentPair(Density);
  for (TNumMngr* n : {&X, &Y}) {
    // A wide starting range; SetBlock replaces it once the block's size is known.
    n->SetRange(0, RangeMin(-10000), RangeMax(10000));
    n->SetAmount(1);
  }
}

void TLayerOptionModel::SetBlock(int32_t width, int32_t height, int32_t x, int32_t y, int32_t canvasWidth,
                                 int32_t canvasHeight) {
  BlockWidth = width;
  BlockHeight = height;
  float lo, hi;
  PositionRange(width, x, lo, hi);
  X.SetRange(static_cast<float>(x), RangeMin(lo), RangeMax(hi));
  PositionRange(height, y, lo, hi);
  Y.SetRange(static_cast<float>(y), RangeMin(lo), RangeMax(hi));
  // Trimming is offered when the block is larger than the canvas in either direction. The sizes
  // alone decide, not the position.
  CropEnabled = canvasWidth < width || canvasHeight < height;
  PositionEnabled = true;
}

// X and Y are not loaded here; they come from SetBlock, so a caller needs both calls before Store
// gives a full value.
void TLayerOptionModel::Load(const TLayerOptionValue& value) {
  Name = value.Name;
  TBlendRow row;
  // A byte that names no blend row selects mode 0; row is read only after a successful conversion.
  ModeIndex = BlendRowFromByte(value.BlendRow, row) ? static_cast<int32_t>(BlendModeFromRow(row)) : 0;
  // The percent is handed over unrounded: a byte of 128 becomes about 50.196, which
  // PercentToByteRounded turns back into 128.
  Opacity.Num.SetValue(static_cast<float>(value.Opacity * 100.0 / 255.0));
  Dither = value.Dither;
  Density.Num.SetValue(static_cast<float>(value.DitherDensity * 100.0 / 255.0));
  Crop = value.Crop;
}

void TLayerOptionModel::Store(TLayerOptionValue& value) const {
  // Halves are rounded away from zero here, so -2.5 becomes -3, unlike the preview's RoundHalfUp.
  value.X = RoundHalfAway(X.GetValue());
  value.Y = RoundHalfAway(Y.GetValue());
  value.Crop = Crop;
  value.Name = Name;
  value.BlendRow = static_cast<uint8_t>(RowIndex(BlendModeRow(static_cast<TBlendMode>(ModeIndex))));
  value.Opacity = PercentToByteRounded(Opacity.Num.GetValue());
  value.Dither = Dither;
  value.DitherDensity = PercentToByteRounded(Density.Num.GetValue());
}

void TLayerOptionModel::Load(const TMaskOptionValue& value) {
  Name = value.Name;
  Crop = value.Crop;
}

void TLayerOptionModel::Store(TMaskOptionValue& value) const {
  value.Name = Name;
  // Without position fields the caller's X, Y and Crop are kept, and the name is the one value
  // written.
  if (!PositionEnabled) return;
  value.X = RoundHalfAway(X.GetValue());
  value.Y = RoundHalfAway(Y.GetValue());
  value.Crop = Crop;
}

bool AreaScaleBlock(const CBlockVMTC& block, int32_t width, int32_t height, std::vector<uint32_t>& out) {
  // The pixel type must match what the block's tiles store, since SumArea reinterprets their
  // memory: four bytes here, one byte for the mask's block below.
  return AreaScale<CBlockVMTC, uint32_t>(block, width, height, out);
}
bool AreaScaleBlock(const CBlockVCH& block, int32_t width, int32_t height, std::vector<uint32_t>& out) {
  return AreaScale<CBlockVCH, uint8_t>(block, width, height, out);
}

bool DrawLayerPreview(TMemoryGraphic& surface, const CBlockVMTC& block, const TRectXYWH& canvas) {
  // The block is tested before PreparePreview clears the surface, so a block without pixels leaves
  // the old picture standing.
  if (!block.IsValid() || block.Width() < 1 || block.Height() < 1 || !PreparePreview(surface)) return false;
  const TPreviewFit fit = FitPreview(surface.Width(), block.Width(), block.Height());
  std::vector<uint32_t> picture;
  if (!AreaScaleBlock(block, fit.image.w, fit.image.h, picture)) return false;
  PutPicture(surface, fit.image, picture);
  DrawFramesAndOutline(surface, fit, canvas);
  return true;
}

bool DrawMaskPreview(TMemoryGraphic& surface, const CBlockVCH* block, const TRectXYWH& canvas) {
  if (!PreparePreview(surface)) return false;
  if (!block) {
    if (canvas.w < 1 || canvas.h < 1) return false;
    const TPreviewFit fit = FitPreview(surface.Width(), canvas.w, canvas.h);
    // The canvas is itself the fitted picture here, so the outline starts at 0, 0 and the mask's
    // position plays no part.
    DrawFramesAndOutline(surface, fit, {0, 0, canvas.w, canvas.h});
    return true;
  }
  if (!block->IsValid() || block->Width() < 1 || block->Height() < 1) return false;
  const TPreviewFit fit = FitPreview(surface.Width(), block->Width(), block->Height());
  std::vector<uint32_t> picture;
  if (!AreaScaleBlock(*block, fit.image.w, fit.image.h, picture)) return false;
  PutPicture(surface, fit.image, picture);
  DrawFramesAndOutline(surface, fit, canvas);
  return true;
}

bool RunLayerOptionModel(TLayerOptionValue& value, const CBlockVMTC& block, TRasterSize canvas,
                         const TShowLayerOption& show) {
  TLayerOptionModel model(false);
  model.SetBlock(block.Width(), block.Height(), value.X, value.Y, canvas.Width, canvas.Height);
  model.Load(value);
  // The preview is drawn once, before the dialog opens, from the position in value. Later edits to
  // the model's X and Y don't redraw it here.
  if (!DrawLayerPreview(model.Preview, block, {value.X, value.Y, canvas.Width, canvas.Height})) return false;
  if (!show(model)) return false;
  model.Store(value);
  return true;
}

bool RunMaskOptionModel(TMaskOptionValue& value, const CBlockVCH* block, TRasterSize canvas,
                        const TShowLayerOption& show) {
  TLayerOptionModel model(true);
  if (block) {
    model.SetBlock(block->Width(), block->Height(), value.X, value.Y, canvas.Width, canvas.Height);
  } else {
    // PositionEnabled starts as true in a new model, so it must be turned off here; Store relies
    // on it to leave the position alone.
    model.PositionEnabled = false;
    model.CropEnabled = false;
  }
  model.Load(value);
  if (!DrawMaskPreview(model.Preview, block, {value.X, value.Y, canvas.Width, canvas.Height})) return false;
  if (!show(model)) return false;
  model.Store(value);
  return true;
}

}  // namespace kp
