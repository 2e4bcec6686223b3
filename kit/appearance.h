// The appearance manager: the stock images every own control draws with, and
// the caption strip of the docking panels.
//
// One manager exists for the program (AppearanceManager()); it is made on
// first use from the interface colours (kit/ui_colors.h) and never
// rebuilt. Callers borrow its surfaces (draw them with DrawGraphic or copy
// them) and never free them. Every getter checks its arguments: an index out
// of range (a glyph number from a damaged record, say) gives a clear image
// of the kind's size, never a read past the tables.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/glyph_state.h"
#include "kit/memory_graphic.h"

namespace kp {

// The glyphs of the small circular buttons (GetArrowImage).
enum TArrowGlyph : int32_t {
  kArrowUp = 0,
  kArrowDown = 1,
  kArrowLeft = 2,  // the list views' scroll arrows: left and right
  kArrowRight = 3,
  kArrowUpDown = 4,
  kArrowSplitDiamond = 5,
  kArrowCross = 6,
  kArrowDotRight = 7,
  kArrowDotBottom = 8,
  kArrowDotLeft = 9,
  kArrowDotTop = 10,
  kArrowAdd = 11,
  kArrowSubtract = 12,
};
inline constexpr int32_t kArrowGlyphCount = 13;
inline constexpr int32_t kMarkerCount = 8;
// The height of a caption strip.
inline constexpr int32_t kCaptionBarHeight = 18;

class TAppearanceManager {
 public:
  // Builds every image from the program's interface colours.
  TAppearanceManager();
  TAppearanceManager(const TAppearanceManager&) = delete;
  TAppearanceManager& operator=(const TAppearanceManager&) = delete;

  // Markers: 0 the colour pickers' ring (11 × 11); 1 the trackbar's pointer
  // (9 × 9, pointing up), 2 the same pressed; 3 the slider pointer (9 × 7);
  // 4, 5 and 6 the minimum (dark face), midpoint (grey) and maximum (light)
  // handles (9 × 9); 7 the vertical trackbar's raised box (10 × 7).
  const TMemoryGraphic& GetMarker(int32_t index) const;
  // The ends of a caption tab (18 × 18): 0 inactive, 1 active. The left nine
  // columns are the left end, the right nine the right end.
  const TMemoryGraphic& GetImage18(int32_t active) const;
  // The circular menu button with a downward triangle (17 × 15), by state.
  const TMemoryGraphic& GetMenuButtonImage(int32_t state) const;
  // A small circular glyph button (11 × 11), by glyph (TArrowGlyph) and state.
  const TMemoryGraphic& GetArrowImage(int32_t glyph, int32_t state) const;
  // A check box (11 × 11): kind 0 empty, 1 checked; by state.
  const TMemoryGraphic& GetExpandImage(int32_t kind, int32_t state) const;
  // A kind icon (13 × 13): kind 0 hidden, 1 visible (an open eye); by state.
  const TMemoryGraphic& GetSmallImage(int32_t kind, int32_t state) const;

  // A caption strip, 18 pixels high, in the interface font (character set
  // InterfaceCharset()). With kDtCalcRect in format: the text is measured,
  // rect's bottom becomes 18 and its right grows by the strip's margins (21)
  // beyond the text; nothing is drawn. Otherwise the strip is drawn into rect
  // (clipped to the surface): its face, the text in WindowText from 11
  // pixels in, the tab's ends, and, when not active, the closing rows at the
  // bottom. False when the text cannot be measured or drawn or a drawing
  // step draws nothing; drawing stops at that step.
  bool DrawCaptionBar(TMemoryGraphic& surface, std::string_view text, TRectLTRB& rect,
                      uint32_t format, bool active) const;

 private:
  void BuildMarkers();
  void BuildCaptionCaps();
  void BuildMenuButtons();
  void BuildSmallButtons();
  void BuildCheckBoxes();
  void BuildKindIcons();

  TMemoryGraphic markers_[kMarkerCount];
  TMemoryGraphic captionCaps_[2];
  TMemoryGraphic menuButtons_[kGlyphStateCount];
  TMemoryGraphic smallButtons_[kArrowGlyphCount * kGlyphStateCount];
  TMemoryGraphic checkBoxes_[2 * kGlyphStateCount];
  TMemoryGraphic kindIcons_[2 * kGlyphStateCount];
  // What a getter answers out of range, one per size.
  TMemoryGraphic clear11_, clear18_, clearMenu_, clear13_;
};

// The program's manager, made on first use.
const TAppearanceManager& AppearanceManager();

}  // namespace kp
