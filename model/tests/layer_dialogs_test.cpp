/*
 * Tests the new-layer, layer-options and mask-options dialogs without a window, and the small
 * previews they draw. A value goes into a Run...Model call, which builds a model and hands it to a
 * callback playing the user: the callback checks and edits the fields, and returning true accepts
 * them. The test then reads the value to see which edits came back and how they were rounded. The
 * preview tests draw into a square memory surface and compare it with a slow pixel-by-pixel
 * reference or with a few known pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "raster/blendmodes.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"
#include "raster/language.h"
#include "raster/layerblend.h"
#include "raster/text_format.h"
#include "raster/texts.h"
#include "model/layer_dialogs.h"

namespace kp {
namespace {

TEST(LayerDialogs, PercentsBecomeBytesRoundedAtTheHalf) {
  struct Case {
    double percent;
    int32_t byte;
  } cases[] = {{50, 128}, {90, 230}, {100, 255}, {0, 0}, {10, 26}, {50.196, 128}};
  for (const auto& c : cases) EXPECT_EQ(PercentToByteRounded(c.percent), c.byte) << c.percent;
}

TEST(LayerDialogs, NewLayerValue) {
  // The colour index picks white, black or mid grey. The transparent flag clears only the alpha
  // byte and keeps the RGB part, so index 2 gives 0x007F7F7F when ticked and 0xFF7F7F7F when not.
  struct Case {
    float opacity;
    int32_t color;
    bool transparent;
    int32_t wantOpacity;
    uint32_t wantColor;
  } cases[] = {
      {50, 0, true, 128, 0x00FFFFFF}, {90, 1, true, 230, 0x00000000},  {100, 2, true, 255, 0x007F7F7F},
      {0, 0, false, 0, 0xFFFFFFFF},   {100, 2, false, 255, 0xFF7F7F7F},
  };
  for (const auto& c : cases) {
    TNewLayerValue value;
    value.Name = "Layer 3";
    EXPECT_TRUE(RunNewLayerModel(value, [&](TNewLayerModel& m) {
      EXPECT_EQ(m.Name, "Layer 3");
      EXPECT_TRUE(m.Transparent) << "ticked at start";
      m.Opacity.Num.SetValue(c.opacity);
      m.ColorIndex = c.color;
      m.Transparent = c.transparent;
      m.Name = "sky";
      return true;
    }));
    EXPECT_EQ(value.Opacity, c.wantOpacity) << c.opacity;
    EXPECT_EQ(value.Color, c.wantColor) << c.color;
    EXPECT_EQ(value.Name, "sky");
    // The callback leaves the mode alone, so the row written back is that of mode 0.
    EXPECT_EQ(value.BlendRow, RowIndex(BlendModeRow(TBlendMode(0))));
  }
}

// A mode whose row has a black neutral colour names the black entry
// "黒( 中性色 )"; a mode without one puts the choice back on the first.
TEST(LayerDialogs, NeutralColourNaming) {
  // -1 means not found. The assertions after the search stop the test before such an index could
  // reach SetMode.
  int32_t blackMode = -1, plainMode = -1;
  for (int32_t m = 0; m < kBlendModeCount; ++m) {
    const SLayerParam& p = BlendModeInfo(BlendModeRow(TBlendMode(m)));
    // The mask drops the alpha byte, so black is recognised whatever alpha the table stores with
    // it.
    if ((p.Flags & kBlendNamedNeutral) && (p.NeutralColor & 0xFFFFFF) == 0 && blackMode < 0) blackMode = m;
    if (!(p.Flags & kBlendNamedNeutral) && m != 0 && plainMode < 0) plainMode = m;
  }
  ASSERT_GE(blackMode, 0);
  ASSERT_GE(plainMode, 0);
  for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    // Must exist before the model, so that the names are made and compared under the same
    // language.
    ScopedLanguage scoped(language);
    TNewLayerModel model;
    int renamed = 0;
    model.OnColorNamesChanged = [&] { ++renamed; };
    model.SetMode(blackMode);
    EXPECT_EQ(renamed, 1);
    EXPECT_EQ(model.ColorNames()[1],
              Format("%s( %s )", {Text(TextId::FillBlack), Text(TextId::NeutralColorWord)}));
    EXPECT_EQ(model.ColorNames()[0], Text(TextId::FillWhite));
    // Moved off the first entry so that the reset to 0 by the next SetMode can be seen.
    model.ColorIndex = 2;
    model.SetMode(plainMode);
    EXPECT_EQ(model.ColorNames()[1], Text(TextId::FillBlack));
    EXPECT_EQ(model.ColorIndex, 0);
  }
}

// The range is the block size either way, held to 1000, then widened on one side if the current
// value lies outside. Size 300 at -450 gives -450 to 300, and size 9000 at 2500 gives -1000 to
// 2500, so opening the dialog does not clip a far position.
TEST(LayerDialogs, PositionRanges) {
  struct Case {
    int32_t size, value;
    float minimum, maximum;
  } cases[] = {{300, 0, -300, 300}, {300, -450, -450, 300}, {9000, 0, -1000, 1000}, {9000, 2500, -1000, 2500}};
  for (const auto& c : cases) {
    float lo, hi;
    PositionRange(c.size, c.value, lo, hi);
    EXPECT_EQ(lo, c.minimum) << c.size << " " << c.value;
    EXPECT_EQ(hi, c.maximum) << c.size << " " << c.value;
  }
}

// The limit counts UTF-8 characters, not bytes, and a cut never splits one: a full run of
// three-byte kana stays whole, and one letter short of the limit followed by two kana keeps
// exactly one of them.
TEST(LayerDialogs, NamesKeepTheirFirst32766Characters) {
  const std::string kana = "\xE3\x81\x82";  // one character of three bytes
  std::string many;
  for (size_t i = 0; i < kMaxItemNameLength; ++i) many += kana;
  const struct {
    std::string name, kept;
  } cases[] = {
      {"", ""},
      {"layer", "layer"},
      {std::string(kMaxItemNameLength, 'a'), std::string(kMaxItemNameLength, 'a')},
      {std::string(kMaxItemNameLength + 5, 'a'), std::string(kMaxItemNameLength, 'a')},
      {many, many},
      {many + "xyz", many},
      {std::string(kMaxItemNameLength - 1, 'a') + kana + kana, std::string(kMaxItemNameLength - 1, 'a') + kana},
  };
  // Prints the length on failure, because the names themselves run to tens of thousands of bytes.
  for (const auto& c : cases) EXPECT_EQ(CutItemName(c.name), c.kept) << c.name.size();
}

TEST(LayerDialogs, LayerOptionsRoundTrip) {
  CBlockVMTC block(300, 200);
  block.Fill(0xFF336699);
  TLayerOptionValue value;
  value.X = -450;
  value.Y = 12;
  value.Name = "ink";
  value.BlendRow = static_cast<uint8_t>(RowIndex(BlendModeRow(TBlendMode(5))));
  value.Opacity = 255;
  value.DitherDensity = 128;
  EXPECT_TRUE(RunLayerOptionModel(value, block, {640, 480}, [](TLayerOptionModel& m) {
    EXPECT_EQ(m.Opacity.Num.GetValue(), 100) << "255 shows 100";
    EXPECT_EQ(m.ModeIndex, 5);
    EXPECT_EQ(m.X.ValueMin(), -450);
    // Only the sizes count: at X = -450 the block lies wholly left of the canvas, yet 300 × 200
    // fits into 640 × 480, so cropping stays off.
    EXPECT_FALSE(m.CropEnabled) << "the canvas holds the block";
    EXPECT_EQ(m.BlockWidth, 300);
    m.Opacity.Num.SetValue(50);
    m.Dither = true;
    m.Density.Num.SetValue(90);
    // The preview is drawn once when the dialog opens: position edits
    // leave it.
    const std::vector<uint32_t> before(m.Preview.Bits(), m.Preview.Bits() + kLayerPreviewSize * kLayerPreviewSize);
    m.X.SetValue(-10.5f);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), m.Preview.Bits()));
    return true;
  }));
  EXPECT_EQ(value.Opacity, 128);
  EXPECT_EQ(value.DitherDensity, 230);
  EXPECT_TRUE(value.Dither);
  // Rounding with floor(v + 0.5) would give -10 here, so negative positions need their own
  // handling.
  EXPECT_EQ(value.X, -11) << "half away from zero";
  EXPECT_EQ(value.Y, 12);
  EXPECT_EQ(value.BlendRow, RowIndex(BlendModeRow(TBlendMode(5))));

  // Unchanged density survives the round trip through the percent field.
  TLayerOptionValue same = value;
  EXPECT_TRUE(RunLayerOptionModel(same, block, {100, 480}, [](TLayerOptionModel& m) {
    EXPECT_TRUE(m.CropEnabled) << "the canvas is narrower than the block";
    return true;
  }));
  EXPECT_EQ(same.Opacity, 128);
  EXPECT_EQ(same.DitherDensity, 230);

  CBlockVMTC empty(0, 0);
  bool shown = false;
  // The assignment is also the return value: if the callback ran, it would both set the flag and
  // accept the dialog.
  EXPECT_FALSE(RunLayerOptionModel(value, empty, {640, 480}, [&](TLayerOptionModel&) { return shown = true; }));
  EXPECT_FALSE(shown) << "a block without pixels refuses the dialog";
}

// Unlike an empty layer block, a missing mask block still opens the dialog. The callback edits X
// and Crop as well, to prove that those edits are dropped and only the name is written back.
TEST(LayerDialogs, MaskWithoutBlockReturnsItsNameOnly) {
  TMaskOptionValue value;
  value.X = 7;
  value.Y = 9;
  value.Name = "mask";
  EXPECT_TRUE(RunMaskOptionModel(value, nullptr, {640, 480}, [](TLayerOptionModel& m) {
    EXPECT_FALSE(m.PositionEnabled);
    EXPECT_EQ(m.Caption, Format(Text(TextId::MaskOptionCaption), {Text(TextId::WordMask)}));
    m.Name = "edge";
    m.X.SetValue(100);
    m.Crop = true;
    return true;
  }));
  EXPECT_EQ(value.Name, "edge");
  EXPECT_EQ(value.X, 7);
  EXPECT_EQ(value.Y, 9);
  EXPECT_FALSE(value.Crop);
}

// ---- the preview against a plain reference ---------------------------------------

// The preview drawn the slow way: every target pixel the mean of the block
// pixels of its box (the nearest pixel when enlarging), read one by one.
std::vector<uint32_t> ReferencePreview(const CBlockVMTC& block, const TRectXYWH& canvas) {
  // Four pixels less than the surface leaves two on each side, just enough for the two grey frames
  // around the picture.
  const int32_t size = kLayerPreviewSize, s = size - 4, w = block.Width(), h = block.Height();
  std::vector<uint32_t> out(size * size, 0xFFF0F0F0);
  int32_t dw = s, dh = s;
  double k = double(s) / w;
  // The longer side fills the space and the shorter one follows in proportion, at least one pixel:
  // 4 × 2 becomes 108 × 54, and 70 × 300 becomes 25 × 108. The scale k comes from the longer side
  // and later places the canvas frame.
  if (w > h) dh = std::max(1, int32_t(double(h) * s / w + 0.5));
  if (h > w) dw = std::max(1, int32_t(double(w) * s / h + 0.5)), k = double(s) / h;
  const int32_t ox = 2 + (s - dw) / 2, oy = 2 + (s - dh) / 2;
  auto span = [](int64_t i, int64_t src, int64_t dst, int64_t& a, int64_t& b) {
    if (dst <= src) {
      // Both ends round up, so neighbouring boxes meet without gap or overlap. With 300 rows
      // shrunk to 108, the first boxes are 0 to 3, 3 to 6 and 6 to 9, end excluded. Since dst <=
      // src, a box holds at least one pixel and the later division by n is never by zero.
      a = (i * src + dst - 1) / dst;
      b = ((i + 1) * src + dst - 1) / dst;
    } else {
      a = i * src / dst;
      b = a + 1;
    }
  };
  for (int32_t j = 0; j < dh; ++j)
    for (int32_t i = 0; i < dw; ++i) {
      int64_t x0, x1, y0, y1;
      span(i, w, dw, x0, x1);
      span(j, h, dh, y0, y1);
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
          for (int c = 0; c < 4; ++c) sum[c] += (block.GetPixel(int32_t(x), int32_t(y)) >> (8 * c)) & 0xFF;
      const uint64_t n = (x1 - x0) * (y1 - y0);
      const uint32_t a = uint32_t(sum[3] / n);
      // Colours are averaged without weighting by alpha, which is right only when a box is wholly
      // opaque or wholly clear. A block that mixes both in one box would need another reference.
      EXPECT_TRUE(a == 0 || a == 255) << "the reference knows only opaque and clear pixels";
      // Squares of four pixels, counted from the picture's corner and not from the surface's.
      const uint32_t checker = ((i / 4 + j / 4) % 2) ? 0xFFCCCCCC : 0xFFFFFFFF;
      out[(oy + j) * size + ox + i] =
          a ? 0xFF000000u | uint32_t(sum[2] / n) << 16 | uint32_t(sum[1] / n) << 8 | uint32_t(sum[0] / n) : checker;
    }
  // Right and bottom are exclusive, and nothing is clipped here, so callers must pass a rectangle
  // inside the surface.
  auto frame = [&](int32_t l, int32_t t, int32_t r, int32_t b, uint32_t colour) {
    for (int32_t x = l; x < r; ++x) out[t * size + x] = out[(b - 1) * size + x] = colour;
    for (int32_t y = t; y < b; ++y) out[y * size + l] = out[y * size + r - 1] = colour;
  };
  frame(ox - 1, oy - 1, ox + dw + 1, oy + dh + 1, 0xFF404040);
  frame(ox - 2, oy - 2, ox + dw + 2, oy + dh + 2, 0xFFA0A0A0);
  // floor is needed for a canvas that starts left of or above the block, since a cast alone would
  // round negative values towards zero.
  auto up = [](double v) { return int32_t(std::floor(v + 0.5)); };
  // Drawn last, so it covers the grey frames where they meet. For the 4 × 2 block k is 27 and the
  // picture starts at (2, 29), so the canvas {1, -1, 2, 2} gives a frame from (29, 2) to (83, 56),
  // end excluded.
  frame(std::max(0, ox + up(canvas.x * k)), std::max(0, oy + up(canvas.y * k)),
        std::min(size, ox + up((canvas.x + canvas.w) * k)), std::min(size, oy + up((canvas.y + canvas.h) * k)),
        0xFFFF0000);
  return out;
}

// Counts all differing pixels but reports just the first three, so a wholly wrong picture does not
// flood the log. The counter moves only on a mismatch, because && skips it otherwise.
int32_t PreviewDifferences(const TMemoryGraphic& surface, const std::vector<uint32_t>& reference) {
  int32_t differ = 0;
  for (int32_t y = 0; y < kLayerPreviewSize; ++y)
    for (int32_t x = 0; x < kLayerPreviewSize; ++x)
      if (surface.GetPixel(x, y) != reference[y * kLayerPreviewSize + x] && differ++ < 3)
        ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << surface.GetPixel(x, y) << " against "
                      << reference[y * kLayerPreviewSize + x];
  return differ;
}

TEST(LayerDialogs, LayerPreviewEqualsTheReference) {
  // A 4 × 2 block enlarged (one clear pixel shows the checker) and a tall
  // block of uniform tiles beside tiles with memory, shrunk.
  CBlockVMTC small(4, 2);
  const uint32_t colours[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00FFFFFF,
                               0xFF123456, 0xFF808080, 0xFF000000, 0xFFFFFFFF};
  for (int32_t i = 0; i < 8; ++i) small.SetPixel(i % 4, i / 4, colours[i]);

  CBlockVMTC tall(70, 300);
  tall.Fill(0xFF2040C0);
  // The largest values, 69 × 3 = 207 and 199, fit their bytes, and all pixels stay opaque as the
  // reference requires.
  for (int32_t y = 64; y < 200; ++y)
    for (int32_t x = 0; x < 70; x += 1) tall.SetPixel(x, y, 0xFF000000u | uint32_t(x * 3) << 16 | uint32_t(y) << 8);

  struct Case {
    const CBlockVMTC* block;
    TRectXYWH canvas;
  } cases[] = {{&small, {0, 0, 4, 2}}, {&small, {1, -1, 2, 2}}, {&tall, {10, 20, 40, 100}}};
  for (const auto& c : cases) {
    TMemoryGraphic surface(TRasterSize{kLayerPreviewSize, kLayerPreviewSize});
    ASSERT_TRUE(DrawLayerPreview(surface, *c.block, c.canvas));
    EXPECT_EQ(PreviewDifferences(surface, ReferencePreview(*c.block, c.canvas)), 0) << c.block->Width();
  }
}

TEST(LayerDialogs, MaskPreviewShowsGrey) {
  CBlockVCH mask(128, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) mask.SetPixel(x, y, 200);
  TMemoryGraphic surface(TRasterSize{kLayerPreviewSize, kLayerPreviewSize});
  ASSERT_TRUE(DrawMaskPreview(surface, &mask, {0, 0, 128, 64}));
  // 128 × 64 shrinks to 108 × 54 at (2, 29): the left half grey 200, the
  // right half the empty value 0.
  EXPECT_EQ(surface.GetPixel(20, 50), 0xFFC8C8C8u);
  EXPECT_EQ(surface.GetPixel(90, 50), 0xFF000000u);
  // Drawn on the same surface, so the old grey at (50, 50) must be cleared as well. Without a
  // block the canvas gives the shape: 200 × 100 also becomes 108 × 54 at (2, 29), which puts the
  // corner of the inner frame at (1, 28).
  ASSERT_TRUE(DrawMaskPreview(surface, nullptr, {0, 0, 200, 100}));
  EXPECT_EQ(surface.GetPixel(50, 50), 0xFFF0F0F0u) << "no block: only the frames";
  EXPECT_EQ(surface.GetPixel(1, 28), 0xFF404040u);
}

}  // namespace
}  // namespace kp
