/*
 * Expands one glyph sheet into a picture per glyph and state, and maps paint kinds and tool ids to
 * glyph numbers. The constructor does all tinting up front, so GetGlyph is just a checked table
 * lookup. Numbers the maps do not know become kNoGlyph, which GetGlyph answers with the clear
 * image.
 */
#include "kit/glyphs.h"

#include <algorithm>

#include "raster/dib.h"
#include "kit/glyph_sheet_bitmap.h"

namespace kp {

namespace {

// Indexed by paint kind, so the order matters; kinds 4 and 5 share kgBlur1.
constexpr TkPGlyphType kPaintKindGlyphs[] = {
    kgPencil1, kgEraser1, kgWaterColor1, kgAirBrush1, kgBlur1,   kgBlur1,
    kgFingertip1, kgBurn1, kgDodge1, kgPencil4, kgEraser4, kgWaterColor4,
    kgAirBrush4, kgBlur4, kgFingertip4, kgSpread4, kgBurn4, kgDodge4,
};

// Indexed by tool id, whose order departs from the enum: tool 10 is kgFingertip4, while glyph 10
// is kgBlur1.
constexpr TkPGlyphType kToolGlyphs[] = {
    kgPencil4,       kgPencil1,         kgEraser4,          kgSeedEraser,
    kgEraser1,       kgWaterColor4,     kgWaterColor1,      kgAirBrush4,
    kgAirBrush1,     kgBlur4,           kgFingertip4,       kgSpread4,
    kgBlur1,         kgFingertip1,      kgBurn4,            kgDodge4,
    kgBurn1,         kgDodge1,          kgFillRectangle,    kgFillEllipse,
    kgFillPolygon,   kgFillLasso,       kgSeedFill,         kgGradient,
    kgSelectRectangle, kgSelectEllipse, kgSelectPolygon,    kgSelectLasso,
    kgMagicWand,     kgMoveLayer,       kgMoveLayerWithSelection, kgFillText,
    kgSelectText,    kgCrop,            kgSpuit,            kgGrabber,
    kgDegree,        kgZoom,
};

template <size_t N>
TkPGlyphType Lookup(const TkPGlyphType (&table)[N], int32_t index) {
  // The sign is tested first, since a negative index cast to size_t would become huge.
  return index >= 0 && static_cast<size_t>(index) < N ? table[index] : kNoGlyph;
}

}  // namespace

TkPGlyphType PaintKindGlyphType(int32_t kind) { return Lookup(kPaintKindGlyphs, kind); }
TkPGlyphType ToolGlyphType(int32_t toolId) { return Lookup(kToolGlyphs, toolId); }

TkPGlyphManager::TkPGlyphManager(const void* sheet, int64_t size, const TGlyphTints& tints)
    : clear_({kGlyphSide, kGlyphSide}, tints[gsNone].Background) {
  // Every slot is filled before the sheet is read, so GetGlyph has an image to return even after
  // the early exit below.
  images_.reserve(kGlyphCount * kGlyphStateCount);
  for (int32_t g = 0; g < kGlyphCount; ++g)
    for (int32_t s = 0; s < kGlyphStateCount; ++s)
      images_.push_back(TMemoryGraphic::CreateSizeColor({kGlyphSide, kGlyphSide}, tints[s].Background));

  TMTC raster;
  // The width test keeps the copy loop, which reads 24 pixels per row, inside the raster.
  if (!sheet || !raster.LoadBmpFromMemory(sheet, size) || raster.Width < kGlyphSide) return;
  // The reader keeps the file's row order, row 0 being the picture's
  // bottom; the glyphs are counted from the top.
  raster.FlipVertical();
  // The tint depends on the ink byte alone: one table of 256 colours per
  // state, the alpha byte added per pixel.
  uint32_t tinted[kGlyphStateCount][256];
  for (int32_t s = 0; s < kGlyphStateCount; ++s) {
    const TGlyphTint& t = tints[s];
    for (uint32_t green = 0; green < 256; ++green) {
      // Green 255 gives weight 0, pure paper; green 51 gives 204 / 255 = 0.8, mostly ink.
      const float weight = static_cast<float>(255 - green) / 255.0f;
      auto blend = [&](uint32_t (*channel)(uint32_t)) {
        return ChannelBlend(static_cast<uint8_t>(channel(t.Paper)),
                            static_cast<uint8_t>(channel(t.Ink)), weight);
      };
      // Alpha stays 0 here so that the sheet's red byte can be ORed into it later.
      tinted[s][green] = MakePixel(blend(ChannelB), blend(ChannelG), blend(ChannelR), 0);
    }
  }
  // Counts whole glyphs only: 100 rows give 4, and the last 4 rows are ignored. The minimum keeps
  // a taller sheet from indexing past images_.
  const int32_t glyphs = std::min(kGlyphCount, raster.Height / kGlyphSide);
  for (int32_t g = 0; g < glyphs; ++g) {
    for (int32_t s = 0; s < kGlyphStateCount; ++s) {
      TMemoryGraphic& image = *images_[g * kGlyphStateCount + s];
      if (!image.IsValid()) continue;
      for (int32_t y = 0; y < kGlyphSide; ++y) {
        const uint32_t* row = PixelAddress32(raster, 0, g * kGlyphSide + y);
        uint32_t* out = image.PixelAddress(0, y);
        // Each pixel is overwritten, not blended, so the background colour survives only in images
        // the sheet does not fill.
        for (int32_t x = 0; x < kGlyphSide; ++x)
          out[x] = tinted[s][ChannelG(row[x])] | ChannelR(row[x]) << 24;
      }
    }
  }
  loaded_ = true;
}

const TMemoryGraphic& TkPGlyphManager::GetGlyph(int32_t glyph, int32_t state) const {
  // Both arguments are checked separately, because a state of 3 would otherwise land on the next
  // glyph's first image.
  if (glyph < 0 || glyph >= kGlyphCount || state < 0 || state >= kGlyphStateCount) return clear_;
  return *images_[glyph * kGlyphStateCount + state];
}

// Rows follow the TGlyphState values, each as paper, ink, background.
TGlyphTints GlyphTints(const TUIColors& colours) {
  return {{
      {colours.Window, colours.WindowText, colours.BtnFaceClear},
      {colours.HighlightText, colours.Highlight, colours.BtnFaceClear},
      {colours.BtnFace, colours.GrayText, WithAlpha(colours.GrayText, 0)},
  }};
}

const uint8_t* ToolGlyphSheet() { return kToolGlyphSheet; }
int64_t ToolGlyphSheetSize() { return kToolGlyphSheetSize; }

const TkPGlyphManager& GlyphManager() {
  // The colours are read on the first call only; later changes to them do not retint these images.
  static const TkPGlyphManager glyphs(kToolGlyphSheet, kToolGlyphSheetSize, GlyphTints(UIColors()));
  return glyphs;
}

}  // namespace kp
