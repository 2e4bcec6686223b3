/*
 * Spaces overlapping caption tabs, paints them and finds the tab under a point, and also models a
 * drop-down button and builds a path caption. The strip keeps two surfaces of equal size, one
 * shown and one holding tab indices. Adding a tab, changing the active index or resizing ends in a
 * redraw, which frames the strip, lays out the tabs and paints both surfaces. A click reads the
 * index back from the second surface, so it agrees with the last redraw.
 */
#include "kit/tab_strip.h"

#include <algorithm>
#include <cmath>

#include "kit/appearance.h"
#include "kit/menu_entries.h"
#include "kit/text_renderer.h"
#include "kit/ui_colors.h"
#include "raster/texts.h"

namespace kp {

void LayoutCaptionTabs(std::span<const int32_t> widths, std::span<const uint8_t> shown,
                       int32_t stripWidth, int32_t room, std::span<int32_t> lefts) {
  const size_t count = std::min({widths.size(), shown.size(), lefts.size()});
  int32_t x = kTabStripStart;
  for (size_t i = 0; i < count; ++i) {
    if (!shown[i]) continue;
    // Hidden tabs are skipped, so their entries keep whatever value the caller passed in.
    lefts[i] = x;
    x += widths[i] - kTabOverlap;
  }
  // Here x is where a further tab would start, 9 pixels before the last shown tab's right edge.
  const int64_t overflow = static_cast<int64_t>(x) + room - stripWidth;
  if (overflow < 0 || count < 2) return;
  int32_t c = 0;
  bool first = true;
  for (size_t i = 0; i < count; ++i) {
    if (!shown[i]) continue;
    if (first) {
      first = false;
      continue;
    }
    ++c;
    // Three shown tabs of width 100 in a 250-pixel strip with room 38 start at 4, 95 and 186 and
    // leave x at 277. The overflow is 65, so the shifts are 33 and 65 and the tabs end up at 4, 62
    // and 121.
    lefts[i] -= static_cast<int32_t>(
        std::trunc(static_cast<double>(c) * static_cast<double>(overflow) /
                       static_cast<double>(count - 1) +
                   0.5));
  }
}

void DrawCaptionTab(TMemoryGraphic& image, TMemoryGraphic& hitMap, const TMemoryGraphic& tab,
                    int32_t x, int32_t y, uint8_t index) {
  image.DrawGraphic({x, y, tab.Width(), tab.Height()}, tab, {0, 0}, kColourBlend, kAlphaKeep);
  // Alpha 255 keeps index 0 distinct from a cleared pixel, which reads as no tab.
  const uint32_t mark = MakePixel(index, index, index, 255);
  for (int32_t ty = 0; ty < tab.Height(); ++ty)
    for (int32_t tx = 0; tx < tab.Width(); ++tx)
      if ((tab.GetPixel(tx, ty) >> 24) != 0 && hitMap.Contains(x + tx, y + ty))
        hitMap.SetPixel(x + tx, y + ty, mark);
}

bool FrameCaptionStrip(TMemoryGraphic& image, const TRectLTRB& rect) {
  const TUIColors& ui = UIColors();
  const bool outer =
      image.Frame3D(rect, 1, ui.BtnShadow, ui.BtnHighlight, kColourCopy, kAlphaKeep);
  // Computed before the result is combined, so the inner line is attempted even when the outer
  // frame fails.
  const bool inner = image.FrameRect({rect.l + 1, rect.t + 1, rect.r - 1, rect.b - 1}, 1,
                                     ui.WindowFrame, kColourCopy, kAlphaKeep);
  return outer && inner;
}

// ---- the tab strip ---------------------------------------------------------------------

TGraphicTabStripModel::TGraphicTabStripModel() {
  display_.BackgroundColour = UIColors().BtnFace;
  hit_.BackgroundColour = 0;
}

int32_t TGraphicTabStripModel::AddTab(std::string_view caption) {
  if (Count() >= kMaxTabs) return -1;
  auto tab = std::make_unique<TTab>();
  const TAppearanceManager& appearance = AppearanceManager();
  for (int32_t k = 0; k < 2; ++k) {
    TMemoryGraphic& image = tab->Images[k];
    image.BackgroundColour = 0;
    if (!image.SetSize(1, 1)) return -1;
    image.Clear();
    TRectLTRB rect{0, 0, 1, 1};
    // The first call only measures: it runs on a 1×1 surface and leaves the caption's extent in
    // rect, which then sizes the image for the real drawing.
    if (!appearance.DrawCaptionBar(image, caption, rect, kDtCalcRect, k == 1)) return -1;
    if (!image.SetSize(rect.r, rect.b)) return -1;
    image.Clear();
    appearance.DrawCaptionBar(image, caption, rect, 0, k == 1);
  }
  // The tab joins the strip only once both images are sized, so an early return leaves the strip
  // as it was.
  tabs_.push_back(std::move(tab));
  Redraw();
  return Count() - 1;
}

bool TGraphicTabStripModel::SetActiveIndex(int32_t index) {
  if (index == activeIndex_) return false;
  activeIndex_ = index;
  Redraw();
  return true;
}

void TGraphicTabStripModel::SetSize(int32_t width, int32_t height) {
  if (width == display_.Width() && height == display_.Height()) return;
  display_.SetSize(width, height);
  hit_.SetSize(width, height);
  Redraw();
}

void TGraphicTabStripModel::Layout() {
  std::vector<int32_t> widths, lefts;
  std::vector<uint8_t> shown;
  for (const auto& tab : tabs_) {
    widths.push_back(tab->Images[0].Width());
    // Seeding with the current X lets hidden tabs keep their position through the layout.
    lefts.push_back(tab->X);
    shown.push_back(tab->Shown ? 1 : 0);
  }
  LayoutCaptionTabs(widths, shown, display_.Width(), kRightRoom, lefts);
  for (size_t i = 0; i < tabs_.size(); ++i) tabs_[i]->X = lefts[i];
}

void TGraphicTabStripModel::Redraw() {
  display_.Clear();
  // Cleared ahead of the early returns, so a redraw that stops short leaves no old tab clickable.
  hit_.Clear();
  if (!display_.IsValid()) return;
  TRectLTRB strip{0, 0, display_.Width(), display_.Height()};
  // The frame follows the first tab's height: a 20-pixel tab gives a bottom of 21, with the tabs
  // drawn from row 1.
  if (!tabs_.empty()) strip.b = strip.t + tabs_[0]->Images[0].Height() + 1;
  if (!FrameCaptionStrip(display_, strip)) return;
  // An empty strip stops here too, since the active index starts at 0 while the count is 0.
  if (activeIndex_ < 0 || activeIndex_ >= Count()) return;
  Layout();
  const int32_t y = strip.t + 1;
  auto draw = [&](int32_t i) {
    const TTab& tab = *tabs_[static_cast<size_t>(i)];
    if (!tab.Shown) return;
    DrawCaptionTab(display_, hit_, tab.Images[i == activeIndex_ ? 1 : 0], tab.X, y,
                   static_cast<uint8_t>(i));
  };
  // Painting runs from both ends towards the active tab, so each tab overlaps its outer neighbour
  // and the active one covers both sides. With five tabs and index 2 active the order is 0, 1, 4,
  // 3, 2.
  for (int32_t i = 0; i < activeIndex_; ++i) draw(i);
  for (int32_t i = Count() - 1; i > activeIndex_; --i) draw(i);
  draw(activeIndex_);
}

int32_t TGraphicTabStripModel::TabAt(int32_t x, int32_t y) const {
  if (!hit_.Contains(x, y)) return -1;
  return HitIndexOf(hit_.GetPixel(x, y));
}

bool TGraphicTabStripModel::Click(int32_t x, int32_t y) {
  const int32_t tab = TabAt(x, y);
  if (tab < 0 || tab >= Count()) return false;
  return SetActiveIndex(tab);
}

// ---- the drop-down menu button ------------------------------------------------------------

bool TDropDownMenuModel::MouseEnter() {
  if (!enabled_ || state_ == gsActive) return false;
  state_ = gsActive;
  return true;
}

bool TDropDownMenuModel::MouseLeave() {
  if (!enabled_ || state_ == gsNone) return false;
  state_ = gsNone;
  return true;
}

void TDropDownMenuModel::SetEnabled(bool enabled, bool pointerOver) {
  enabled_ = enabled;
  state_ = !enabled ? gsDisabled : pointerOver ? gsActive : gsNone;
}

bool TDropDownMenuModel::Press(TPopupMenuModel* menu, TPoint bottomLeft,
                               const TRectLTRB& keepClear) {
  if (!enabled_ || !menu) return false;
  down_ = true;
  RunPopupMenu(*menu, bottomLeft, keepClear);
  down_ = false;
  // Hot tracking restarts from normal, so the next MouseEnter counts as a change.
  state_ = gsNone;
  return true;
}

void TDropDownMenuModel::Render(TMemoryGraphic& surface) const {
  surface.BackgroundColour = UIColors().BtnFace;
  surface.Clear();
  const TMemoryGraphic& arrow = AppearanceManager().GetArrowImage(kArrowDown, state_);
  surface.DrawGraphic({0, 0, arrow.Width(), arrow.Height()}, arrow, {0, 0}, kColourBlend,
                      kAlphaKeep);
}

// ---- the path label ------------------------------------------------------------------------

std::string PathLabelCaption(std::string_view path, bool modified) {
  // The asterisk is appended to either form, so a modified set without a path shows the untitled
  // text followed by "*".
  std::string caption = path.empty() ? std::string(Text(TextId::PresetSetUntitled)) : std::string(path);
  if (modified) caption += '*';
  return caption;
}

}  // namespace kp
