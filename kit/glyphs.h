// The tool glyphs: the 24 × 24 pictures of tools and options shown by the
// tool window, the brush and nib editors, the event log and glyph buttons.
//
// All 87 glyphs come from one sheet built into the program
// (kit/glyph_sheet_bitmap.h, drawn by resources/icons/make_tool_glyphs.py):
// a 24-bit BMP of 24 × 2088 pixels whose red byte is a glyph's alpha and
// whose green byte its ink (255 paper, 0 full ink). TkPGlyphManager reads it
// once and keeps every glyph tinted for the three states, glyph g in state s
// being image g × 3 + s. Callers borrow the images and never free them.
//
// Glyph numbers reach the manager from records read from files (the event
// log names a glyph by a byte), so every getter checks its arguments: a
// glyph or state out of range gives a clear image, never a read past the
// table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kit/glyph_state.h"
#include "kit/memory_graphic.h"
#include "kit/ui_colors.h"

namespace kp {

enum TkPGlyphType : uint8_t {
  kgPencil4, kgPencil1, kgEraser4, kgSeedEraser, kgEraser1, kgWaterColor4, kgWaterColor1,
  kgAirBrush4, kgAirBrush1, kgBlur4, kgBlur1, kgFingertip4, kgFingertip1, kgSpread4, kgBurn4,
  kgBurn1, kgDodge4, kgDodge1, kgDrawLocus, kgDrawLine, kgDrawMultiLine, kgDrawRectangle,
  kgDrawEllipse, kgDrawPolygon, kgFillRectangle, kgFillEllipse, kgFillPolygon, kgFillLasso,
  kgSeedFill, kgGradient, kgSelectRectangle, kgSelectEllipse, kgSelectPolygon, kgSelectLasso,
  kgMagicWand, kgMoveLayer, kgMoveLayerWithSelection, kgFillText, kgSelectText, kgCrop, kgSpuit,
  kgGrabber, kgDegree, kgZoom, kgDensity, kgCreate, kgDelete, kgSave, kgAntiAlias, kgBrushSpace,
  kgPrsDensity, kgPrsRadius, kgNibRadius, kgNibMinRadius, kgGradNone, kgGradUse, kgGradUnUse,
  kgToneNone, kgToneUse, kgToneUnUse, kgGradLinear, kgGradRadial, kgGradCircular, kgGradReturn,
  kgGradRepeat, kgGradInfinity, kgGradRemind, kgZoomIn, kgZoomOut, kgDisplayGrid, kgColSampAreaS,
  kgColSampCircleA, kgColSampCircleS, kgColSampSlider, kgFlat, kgAdd, kgOffsetX, kgOffsetY,
  kgInvert, kgProtectAlpha, kgExtend, kgEventLock, kgPlay, kgPause, kgStep, kgStop, kgMenu
};
inline constexpr int32_t kGlyphCount = 87;
inline constexpr int32_t kGlyphSide = 24;
// What the two tables below give for a number outside them: no glyph, whose
// image is the clear one.
inline constexpr TkPGlyphType kNoGlyph = static_cast<TkPGlyphType>(kGlyphCount);

// The glyph of a paint-parameter kind 0..17 (the version-1 tools first).
TkPGlyphType PaintKindGlyphType(int32_t kind);
// The glyph of a tool id 0..37.
TkPGlyphType ToolGlyphType(int32_t toolId);

// How a state is tinted: each colour channel is ChannelBlend(paper, ink,
// ink weight); the images are cleared to the background before.
struct TGlyphTint {
  uint32_t Paper = 0, Ink = 0, Background = 0;
};
using TGlyphTints = std::array<TGlyphTint, kGlyphStateCount>;

// The tints in the interface colours: gsNone WindowText on Window, gsActive
// Highlight on HighlightText, both over BtnFaceClear; gsDisabled GrayText on
// BtnFace over GrayText with alpha 0.
TGlyphTints GlyphTints(const TUIColors& colours);

class TkPGlyphManager {
 public:
  // Reads the sheet (a BMP file in memory) and tints every glyph. A sheet
  // that cannot be read, or one narrower than 24 pixels, leaves every image
  // cleared (invisible glyphs); a sheet of fewer than 87 glyphs fills those
  // it holds.
  TkPGlyphManager(const void* sheet, int64_t size, const TGlyphTints& tints);
  TkPGlyphManager(const TkPGlyphManager&) = delete;
  TkPGlyphManager& operator=(const TkPGlyphManager&) = delete;

  // Whether the sheet was read.
  bool Loaded() const { return loaded_; }
  // The 24 × 24 image of the glyph in the state; a glyph or state out of
  // range gives the clear image.
  const TMemoryGraphic& GetGlyph(int32_t glyph, int32_t state) const;

 private:
  std::vector<std::unique_ptr<TMemoryGraphic>> images_;
  TMemoryGraphic clear_;
  bool loaded_ = false;
};

// The sheet built into the program.
const uint8_t* ToolGlyphSheet();
int64_t ToolGlyphSheetSize();

// The program's glyphs: the built-in sheet in the tints of UIColors(), made
// once on first use and kept to the end of the program (interface thread
// only).
const TkPGlyphManager& GlyphManager();

}  // namespace kp
