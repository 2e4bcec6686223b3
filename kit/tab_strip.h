// Caption tabs: the layout and drawing the docking strips and the tab strip
// share, the tab strip's model (TGraphicTabControl in ui/), the drop-down
// menu button's model and the path label's caption.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/glyph_state.h"
#include "kit/memory_graphic.h"

namespace kp {

class TPopupMenuModel;

// ---- shared by the caption strips -------------------------------------------------------

inline constexpr int32_t kTabStripStart = 4;
inline constexpr int32_t kTabOverlap = 9;

// The tabs' left edges: from x = 4, each shown tab after the previous one
// less the 9-pixel overlap of the tab ends. When the end lies within room of
// the strip's right edge (or beyond) and there are two or more tabs, every
// shown tab after the first moves left by its share of the overflow:
// c × overflow / (count − 1) rounded half up, c counting the shown tabs after
// the first and count every tab, hidden ones included.
void LayoutCaptionTabs(std::span<const int32_t> widths, std::span<const uint8_t> shown,
                       int32_t stripWidth, int32_t room, std::span<int32_t> lefts);

// Draws a tab picture onto the strip (colour blended, alpha kept) and marks
// its opaque pixels in the hit surface with the index (blue = green = red =
// index, alpha 255).
void DrawCaptionTab(TMemoryGraphic& image, TMemoryGraphic& hitMap, const TMemoryGraphic& tab,
                    int32_t x, int32_t y, uint8_t index);

// The index a hit surface pixel names, −1 for none.
inline int32_t HitIndexOf(uint32_t pixel) {
  return (pixel >> 24) != 0 ? static_cast<int32_t>((pixel >> 16) & 0xFF) : -1;
}

// The sunken frame of a strip: a one-pixel 3D frame and a WindowFrame line
// one pixel inside it. False when either could not be drawn.
bool FrameCaptionStrip(TMemoryGraphic& image, const TRectLTRB& rect);

// ---- the tab strip ---------------------------------------------------------------------

class TGraphicTabStripModel {
 public:
  // The hit surface keeps a tab's index in one byte.
  static constexpr int32_t kMaxTabs = 256;
  static constexpr int32_t kRightRoom = 38;

  struct TTab {
    TMemoryGraphic Images[2];  // inactive, active
    bool Shown = true;
    int32_t X = 0;
  };

  TGraphicTabStripModel();

  // A tab for the caption, both images drawn; its index, or −1 when the tab
  // cannot be made or the strip already holds kMaxTabs tabs.
  int32_t AddTab(std::string_view caption);
  int32_t Count() const { return static_cast<int32_t>(tabs_.size()); }
  const TTab& Tab(int32_t index) const { return *tabs_[static_cast<size_t>(index)]; }
  int32_t ActiveIndex() const { return activeIndex_; }
  // True when it changed (the control then fires its change event).
  bool SetActiveIndex(int32_t index);
  // The control's size.
  void SetSize(int32_t width, int32_t height);
  void Redraw();
  // The tab under a point, −1 for none.
  int32_t TabAt(int32_t x, int32_t y) const;
  // A left press: the tab under it becomes active; true when that changed.
  bool Click(int32_t x, int32_t y);

  const TMemoryGraphic& Display() const { return display_; }
  const TMemoryGraphic& HitSurface() const { return hit_; }

 private:
  void Layout();

  std::vector<std::unique_ptr<TTab>> tabs_;
  TMemoryGraphic display_, hit_;
  int32_t activeIndex_ = 0;
};

// ---- the drop-down menu button ------------------------------------------------------------

class TDropDownMenuModel {
 public:
  static constexpr int32_t kSize = 11;

  TGlyphState GlyphState() const { return state_; }
  bool Down() const { return down_; }
  bool Enabled() const { return enabled_; }

  // Hot tracking, when the control's rules allow it; true when the state
  // changed.
  bool MouseEnter();
  bool MouseLeave();
  // Disabled draws the disabled image; enabled again is hot when the pointer
  // is over the button.
  void SetEnabled(bool enabled, bool pointerOver);
  // A left press on an enabled button: without a menu nothing happens
  // (false); otherwise the menu runs at the screen point of the button's
  // bottom-left corner with Down set, and afterwards Down is cleared and the
  // state is normal again.
  bool Press(TPopupMenuModel* menu, TPoint bottomLeft, const TRectLTRB& keepClear);
  // The button face and its circular down arrow.
  void Render(TMemoryGraphic& surface) const;

 private:
  TGlyphState state_ = gsNone;
  bool down_ = false;
  bool enabled_ = true;
};

// ---- the path label ------------------------------------------------------------------------

// The caption: the path, with "*" while what it names is modified. A set
// that has no file yet (the built-in items, or a set not saved) reads as
// untitled, never as a bare "*".
std::string PathLabelCaption(std::string_view path, bool modified);

}  // namespace kp
