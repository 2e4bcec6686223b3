// Text on an off-screen surface.
//
// The kit holds no window and links no GUI library, so drawing text (which
// needs fonts and a rasteriser) goes through the small interface below. The
// platform layer installs a real renderer when the program starts; until
// then, and in tests that install nothing, a renderer that draws nothing and
// reports failure serves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "raster/geometry.h"

namespace kp {

// Layout flags of a text drawing call. Horizontal placement is left unless
// kDtCenter or kDtRight is given; vertical placement (single line only) is
// top unless kDtVCenter or kDtBottom is given.
inline constexpr uint32_t kDtLeft = 0x0000;
inline constexpr uint32_t kDtCenter = 0x0001;
inline constexpr uint32_t kDtRight = 0x0002;
inline constexpr uint32_t kDtVCenter = 0x0004;
inline constexpr uint32_t kDtBottom = 0x0008;
inline constexpr uint32_t kDtWordBreak = 0x0010;
inline constexpr uint32_t kDtSingleLine = 0x0020;
inline constexpr uint32_t kDtExpandTabs = 0x0040;
inline constexpr uint32_t kDtNoClip = 0x0100;
// Only measure: the rectangle's right and bottom are set to fit the text (the
// width is kept with kDtWordBreak); no pixel changes.
inline constexpr uint32_t kDtCalcRect = 0x0400;
// Without it '&' underlines the next character and "&&" shows one '&'.
inline constexpr uint32_t kDtNoPrefix = 0x0800;
inline constexpr uint32_t kDtPathEllipsis = 0x4000;
inline constexpr uint32_t kDtEndEllipsis = 0x8000;

inline constexpr uint8_t fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

// Character sets a font can be asked for.
inline constexpr uint8_t kCharsetAnsi = 0, kCharsetDefault = 1, kCharsetShiftJis = 128,
                         kCharsetGb2312 = 134;

// A font as the controls describe it. Height is in pixels: negative gives the
// character height (the em size), positive the cell height (ascent plus
// descent). The text tool's font (paint/font.h) is another kp::TFont: this
// one lives in an inline namespace so that the two are different types to
// the linker too (their implicit members had one symbol, and a program that
// links both took one of them for either).
inline namespace kit {
struct TFont {
  std::string Name;  // family name; empty: the renderer's default
  int32_t Height = -12;
  uint8_t Style = 0;  // fsBold | fsItalic | ...
  uint8_t Charset = kCharsetDefault;
};
}  // namespace kit

// The pixels a renderer draws into: 32-bit 0xAARRGGBB, rows top-down and
// exactly Width pixels long.
struct TTextTarget {
  uint32_t* Bits = nullptr;
  int32_t Width = 0, Height = 0;
};

class ITextRenderer {
 public:
  virtual ~ITextRenderer() = default;
  // Draws the UTF-8 text into the target inside rect (clipped to it unless
  // kDtNoClip) in the colour 0x..RRGGBB. The caller has made the alpha of the
  // rectangle 255, so the text may be drawn as onto an opaque picture.
  // Returns whether the text was drawn.
  virtual bool DrawText(const TTextTarget& target, std::string_view text, const TRectLTRB& rect,
                        uint32_t format, uint32_t colour, const TFont& font) = 0;
  // Measures the text as kDtCalcRect describes; returns whether it could.
  virtual bool MeasureText(std::string_view text, TRectLTRB& rect, uint32_t format,
                           const TFont& font) = 0;
};

// Installs a renderer (nullptr puts the default back) and returns the
// previous one (nullptr for the default). The caller keeps it alive while it
// is installed.
ITextRenderer* InstallTextRenderer(ITextRenderer* renderer);
// The installed renderer; never null.
ITextRenderer& TextRenderer();

// Installs a renderer for its lifetime and puts the previous one back.
class ScopedTextRenderer {
 public:
  explicit ScopedTextRenderer(ITextRenderer* renderer) : previous_(InstallTextRenderer(renderer)) {}
  ~ScopedTextRenderer() { InstallTextRenderer(previous_); }
  ScopedTextRenderer(const ScopedTextRenderer&) = delete;
  ScopedTextRenderer& operator=(const ScopedTextRenderer&) = delete;

 private:
  ITextRenderer* previous_;
};

}  // namespace kp
