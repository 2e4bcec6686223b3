/*
 * Runs an item list control that shows its items as a grid, as one compact item or as an
 * overlapping strip. Layout goes from the control's bounds and mode to list_, then to the cell
 * size, then through RefreshItems to scrolling and Redraw. Items are drawn one after another in
 * the shared cell_ surface and composited into items_, which PaintControl copies to the canvas.
 * The hit tests turn mouse input into an index, kept in pressedIndex_ and handed to the item
 * operations, and selections are reported through DoChange. A popup list can be attached, and its
 * changes are passed back to this view.
 */
#include "kit/item_list_view.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "raster/language.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "kit/appearance.h"
#include "kit/font_catalog.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

// Stands in when no host is set, so code can call through Host() without a null test. One instance
// is shared by the views that lack a host.
IListViewHost& QuietListHost() {
  static IListViewHost host;
  return host;
}

// These range tests rely on the order of the mode values: icon modes first, then the list modes,
// then text as the last grid mode, and after them the compact modes up to the strip. A new mode
// has to be placed inside its group.
bool IsCompactMode(uint8_t mode) { return mode >= lvmCompact && mode <= lvmStrip; }
bool IsGridMode(uint8_t mode) { return mode <= lvmText; }
bool IsIconMode(uint8_t mode) { return mode <= lvmIconLarge; }

// The right and bottom edges lie outside, so where two rectangles meet at an edge, just one of
// them contains a point on it.
bool PointIn(const TRectLTRB& r, int32_t x, int32_t y) {
  return x >= r.l && x < r.r && y >= r.t && y < r.b;
}

TRectXYWH ToXYWH(const TRectLTRB& r) { return {r.l, r.t, r.r - r.l, r.b - r.t}; }

void FillBox(TMemoryGraphic& g, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  g.FillRect({x, y, x + w, y + h}, colour, kColourCopy, kAlphaCopy);
}

// Works from the count instead of adding rounded steps, so rounding errors do not pile up and
// equal counts give equal edges. A step of 10.4 and a count of 3 give 31.2, rounded up to 32.
int32_t CeilStep(float step, int32_t count) {
  return static_cast<int32_t>(std::ceil(step * static_cast<float>(count)));
}

constexpr uint32_t kItemTextFormat = kDtEndEllipsis | kDtSingleLine | kDtVCenter;
constexpr uint32_t kCompactVeil = 0xAA555555u;

}  // namespace

TkPListView::TkPListView()
    : items_({1, 1}, UIColors().GrayText),
      cell_({32, 32}, UIColors().BtnFace),
      dropButton_({1, 1}, UIColors().BtnFace) {
  ChooseUIFont(Font, static_cast<uint8_t>(InterfaceCharset()));
}

TkPListView::~TkPListView() = default;

IListViewHost& TkPListView::Host() const { return host_ ? *host_ : QuietListHost(); }

// ---- layout ------------------------------------------------------------------------------

void TkPListView::LayoutListRect() {
  // The inset of 2 leaves room for the two frames PaintControl draws. In a grid mode, a control of
  // 200 × 100 gets a list from x 2 to 184 and y 2 to 98. The space to its right is for the scroll
  // bar or, in compact modes, the drop button.
  const int32_t listWidth = IsCompactMode(mode_) ? width_ - kScrollBarWidth : width_ - 18;
  list_ = {2, 2, 2 + listWidth, 2 + (height_ - 4)};
}

void TkPListView::LayoutSwitchRect() {
  // The switch picture is centred vertically in the list, in control coordinates like list_, so
  // list_ must be laid out first. Redraw takes the list's origin off again.
  const TMemoryGraphic& image = AppearanceManager().GetExpandImage(0, 0);
  const int32_t y = list_.t + (ListHeight() - image.Height()) / 2;
  switch_ = {list_.l + 1, y, list_.l + 1 + image.Width(), y + image.Height()};
}

// The bar's bounds use the coordinates of left_ and top_, while list_ is relative to the control;
// hence the sums.
void TkPListView::PlaceScrollBar() {
  scroll_.Bounds = {left_ + list_.r, top_ + list_.t, kScrollBarWidth, ListHeight()};
  ScrollChanged();
}

void TkPListView::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // Comes first because the drop button, the scroll bar, the surface and the cell below take their
  // sizes from list_.
  LayoutListRect();
  if (dropButton_.Width() != kDropButtonWidth || dropButton_.Height() != ListHeight())
    dropButton_.SetSize(kDropButtonWidth, ListHeight());
  PlaceScrollBar();
  items_.SetSize(std::max(ListWidth(), 1), std::max(ListHeight(), 1));
  if (mode_ >= lvmListSmall && mode_ <= lvmText) {
    SetCellWidth(ListWidth());
  } else if (IsCompactMode(mode_)) {
    SetCellHeight(ListHeight());
    DrawDropButton();
    if (mode_ == lvmCompactSwitch) LayoutSwitchRect();
  }
  // Icon cells keep their size when the bounds change, so for them this call is what arranges the
  // items in the new grid.
  RefreshItems(true);
}

void TkPListView::SetDisplayMode(uint8_t mode) {
  // A mode needs its bit set in allowedModes_, mode 3 for example the bit of value 8; the test
  // against 15 keeps the shift small. A mode equal to the present one is not filtered out, so its
  // layout is done again.
  if (mode > 15 || !(allowedModes_ & (1u << mode))) return;
  mode_ = mode;
  TRasterSize wanted{};
  if (IsIconMode(mode))
    wanted = table_.Sizes[mode];
  else if (mode <= lvmText)
    wanted = {ListWidth(), table_.Sizes[mode].Height};
  else if (mode <= lvmCompactSwitch)
    wanted = {ListWidth(), ListHeight()};
  else if (mode == lvmStrip)
    wanted = {ListHeight(), ListHeight()};
  scroll_.Visible = IsGridMode(mode);
  // mode_ must already hold the new mode here: LayoutListRect and SetCellSize choose their sizes
  // by it.
  LayoutListRect();
  PlaceScrollBar();
  if (IsCompactMode(mode)) {
    DrawDropButton();
    if (mode == lvmCompactSwitch) LayoutSwitchRect();
  }
  items_.SetSize(std::max(ListWidth(), 4), std::max(ListHeight(), 4));
  SetCellSize(wanted);
}

TRasterSize TkPListView::GetCellSize() const {
  if (!cell_.IsValid()) return {0, 0};
  return {cell_.Width(), cell_.Height()};
}

// Icon modes take the wanted size as it is. List and text modes keep its height and force the list
// width, and compact modes ignore it: a strip 40 high gets cells of 42 × 40, which leaves a border
// column at each side. Returns false when the size stays the same, and then nothing is redrawn.
bool TkPListView::SetCellSize(TRasterSize size) {
  if (mode_ >= lvmListSmall && mode_ <= lvmText)
    size.Width = ListWidth();
  else if (mode_ == lvmCompact || mode_ == lvmCompactSwitch)
    size = {ListWidth(), ListHeight()};
  else if (mode_ == lvmStrip)
    size = {ListHeight() + 2, ListHeight()};
  if (!cell_.IsValid() || size == GetCellSize()) return false;
  cell_.SetSize(std::max(size.Width, 4), std::max(size.Height, 4));
  RefreshItems(true);
  return true;
}

void TkPListView::SetOptions(uint16_t options) {
  if (options == options_) return;
  options_ = options;
  // Margin and frame both follow lvoHasCurrent, and both make the picture smaller in GetImageSize.
  imageMargin_ = imageFrame_ = (options & lvoHasCurrent) != 0;
  Redraw();
}

// ---- grid arithmetic -----------------------------------------------------------------------

int32_t TkPListView::ColumnCount() const {
  // The result is at least 1, also when the cell is missing or wider than the list, because RowOf,
  // ColumnOf and the rectangle code divide by it. A list 182 wide with cells of 64 has 2 columns.
  const int32_t cw = GetCellWidth();
  return cw > 0 ? std::max(ListWidth() / cw, 1) : 1;
}

// A partly visible row counts as a row: with cells 32 high, a list of 96 has 3 rows and one of 100
// has 4.
TRasterSize TkPListView::GridSize() const {
  const int32_t ch = GetCellHeight();
  const int32_t rows = ch > 0 ? std::max((ListHeight() - 1) / ch + 1, 1) : 1;
  return {ColumnCount(), rows};
}

// Rows count from 1, whereas scroll_.Position counts from 0. With 10 items in 4 columns, index 9
// is in row 3; in a reversed list it takes place 0 and so row 1.
int32_t TkPListView::RowOf(int32_t index) const {
  const int32_t i = reversed_ ? GetCount() - index - 1 : index;
  return i / ColumnCount() + 1;
}

// Columns count from 1 too, so a last item whose column equals the column count means that its row
// is full.
int32_t TkPListView::ColumnOf(int32_t index) const {
  const int32_t i = reversed_ ? GetCount() - index - 1 : index;
  return i % ColumnCount() + 1;
}

// The two kinds differ in origin: grid rectangles are relative to the list surface, strip
// rectangles to the control.
TRectLTRB TkPListView::GetItemRect(int32_t index) {
  return IsGridMode(mode_) ? GetGridItemRect(index) : GetStripItemRect(index);
}

// Makes no range check, since DrawDropMarker also asks for the place just past the last item. With
// cells of 64 × 32, 2 columns and scroll position 1, index 5 is in column 1 and row 2 counted from
// 0, so left is 64 and top is 64 − 32 = 32. A row scrolled off above gets a negative top.
TRectLTRB TkPListView::GetGridItemRect(int32_t index) {
  const TRasterSize cell = GetCellSize();
  const int32_t cols = ColumnCount();
  const int32_t i = reversed_ ? GetCount() - index - 1 : index;
  TRectLTRB r;
  r.l = (i % cols) * cell.Width;
  r.t = (i / cols) * cell.Height - cell.Height * scroll_.Position;
  r.r = r.l + cell.Width;
  r.b = r.t + cell.Height;
  return r;
}

// Takes a point in control coordinates. With cells of 64 × 32, 2 columns and scroll position 1, a
// point 70 right and 40 down from the list's corner gives row 1 + 1 and column 1, thus 1 + 2 × 2 =
// 5. The result can lie past the last item, so callers test it with IsValidIndex or clamp it.
int32_t TkPListView::GridItemAtPos(int32_t x, int32_t y) {
  const TRasterSize cell = GetCellSize();
  // Without a cell (its surface could not be made) no point names an item.
  if (GetCount() <= 0 || cell.Width <= 0 || cell.Height <= 0) return -1;
  const int32_t p = scroll_.Position;
  const int32_t row = reversed_ ? GetCount() - (y - list_.t) / cell.Height - p - 1
                                : p + (y - list_.t) / cell.Height;
  return (x - list_.l) / cell.Width + row * ColumnCount();
}

// Finds the gap to insert before, not the item under the point, by moving the point on by half a
// cell: in a list with rows 20 high, y 8 falls in row 0 and y 12 in row 1. Reversed lists do
// without the −1 of GridItemAtPos, so the top gap means behind the last item. The result is also
// kept in dropIndex_ for the marker.
int32_t TkPListView::DropIndexAtPos(int32_t x, int32_t y) {
  const TRasterSize cell = GetCellSize();
  if (GetCount() <= 0 || cell.Width <= 0 || cell.Height <= 0) {
    dropIndex_ = -1;
    return -1;
  }
  int32_t dx = x - list_.l, dy = y - list_.t;
  if (IsIconMode(mode_))
    dx += cell.Width / 2;
  else if (mode_ <= lvmText)
    dy += cell.Height / 2;
  const int32_t p = scroll_.Position;
  const int32_t row = reversed_ ? GetCount() - dy / cell.Height - p : p + dy / cell.Height;
  dropIndex_ = dx / cell.Width + row * ColumnCount();
  return dropIndex_;
}

int32_t TkPListView::ItemAtPos(int32_t x, int32_t y) {
  // With a single item on show the point does not matter: the answer is the current item, even for
  // a point on the drop button.
  if (mode_ == lvmCompact || mode_ == lvmCompactSwitch) return GetCurrentIndex();
  if (mode_ == lvmStrip) return StripItemAtPos(x, y);
  return GridItemAtPos(x, y);
}

uint8_t TkPListView::ListHitTest(int32_t x, int32_t y) {
  // Tested first because the switch lies inside the list and would otherwise count as an item. The
  // drop button lies to the right of list_, so it has to be asked before the test for outside.
  if (mode_ == lvmCompactSwitch && PointIn(switch_, x, y)) return lhtSwitch;
  if (IsCompactMode(mode_) && x >= list_.r && x < width_ - list_.l && y >= list_.t &&
      y < list_.b)
    return lhtDropButton;
  if (!PointIn(list_, x, y)) return lhtOutside;
  return IsValidIndex(ItemAtPos(x, y)) ? lhtItem : lhtEmpty;
}

uint8_t TkPListView::HitTest(int32_t x, int32_t y) { return ListHitTest(x, y); }

// The pressed bit needs a held button or a drag as well, since pressedIndex_ keeps its value after
// the button is released.
uint8_t TkPListView::GetItemState(int32_t index) {
  uint8_t state = lisPlain;
  if (index == GetCurrentIndex()) state |= lisCurrent;
  if (index == pressedIndex_ && (pressedOnItem_ || dragging_)) state |= lisPressed;
  return state;
}

// The index plays no part. In a cell 32 high the square is 25 with margin and frame and 31
// without, which then fills the cell inside its border lines. Very low cells can give zero or
// less, and the drawing methods then leave the picture out.
TRasterSize TkPListView::GetImageSize(int32_t) {
  const int32_t edge = GetCellHeight() - 7 + (imageMargin_ ? 0 : 4) + (imageFrame_ ? 0 : 2);
  return {edge, edge};
}

// Empty for icon and compact modes, so a click there cannot start a rename. The list modes step
// over the square picture at the left. The measured extent then replaces the wide rectangle, so
// the blank part behind a short name does not count as text.
TRectLTRB TkPListView::GetTextRect(int32_t index) {
  if (IsIconMode(mode_) || !IsGridMode(mode_)) return {};
  TRectLTRB r = GetItemRect(index);
  if (mode_ == lvmText) {
    r.l += 3;
    r.r -= 3;
  } else {
    r.l += (r.b - r.t) + 3;
    r.r -= 3;
  }
  TRectLTRB measured = r;
  if (items_.DrawText(GetItemText(index), measured, kItemTextFormat | kDtCalcRect, 0, Font))
    r = measured;
  return r;
}

// ---- scrolling -----------------------------------------------------------------------------

void TkPListView::UpdateScrollBar() {
  const int32_t count = GetCount();
  if (count <= 0) {
    scroll_.Min = 0;
    scroll_.Max = 1;
    scroll_.Position = 0;
    scroll_.PageSize = 1;
    scroll_.LargeChange = 1;
    scroll_.Enabled = false;
    ScrollChanged();
    Redraw();
    scrollTracking_ = false;
    return;
  }
  // A reversed list ends with item 0, so the row of that item tells the number of rows.
  int32_t rows = reversed_ ? RowOf(0) : RowOf(count - 1);
  const TRasterSize grid = GridSize();
  const int32_t ch = GetCellHeight();
  // When the height does not fit whole rows, the bottom row is cut off, and one more row is
  // counted so the last items can scroll fully into view. With cells 32 high, a list of 100 shows
  // 4 rows; 10 rows count as 11, and the last position, 7, shows rows 8 to 10 whole. Otherwise,
  // with lvoAppendOnEmpty, a full last row gets an empty one below it as a place to click.
  if (ch > 0 && (ListHeight() + 1) % ch != 0)
    ++rows;
  else if ((options_ & lvoAppendOnEmpty) && ColumnOf(reversed_ ? 0 : count - 1) == grid.Width)
    ++rows;
  const int32_t visible = grid.Height;
  if (rows > visible) {
    // The list may have shrunk, so the position is pulled back to the last page. Max is the last
    // row, which makes the largest position Max − visible + 1; ScrollTo and ScrollBarScroll use
    // the same sum.
    scroll_.Position = std::min(scroll_.Position, rows - visible);
    scroll_.Min = 0;
    scroll_.Max = rows - 1;
    scroll_.Enabled = true;
    scroll_.LargeChange = visible;
    scroll_.PageSize = visible;
    ScrollChanged();
  } else if (scroll_.Enabled) {
    // Reached when the items begin to fit while the bar is still enabled; a bar already disabled
    // is not reported again.
    scroll_.Position = 0;
    scroll_.Min = 0;
    scroll_.Max = visible;
    scroll_.PageSize = visible;
    scroll_.LargeChange = visible;
    scroll_.Enabled = false;
    ScrollChanged();
  }
}

void TkPListView::ScrollTo(int32_t row) {
  if (!scroll_.Enabled) return;
  const int32_t visible = GridSize().Height;
  row = std::max(std::min(row, scroll_.Max - visible + 1), 0);
  if (row == scroll_.Position) return;
  scroll_.Position = row;
  ScrollChanged();
  Redraw();
}

// The scroll bar is updated first because ScrollTo depends on its Enabled and Max. RowOf counts
// from 1, so position r − 1 puts the item's row at the top. The bottom row may be cut off, so an
// item there is moved up by one: with 4 visible rows at position 0, an item in row 4 scrolls to
// position 1.
void TkPListView::MakeVisible(int32_t index) {
  UpdateScrollBar();
  const int32_t r = RowOf(index);
  const int32_t p = scroll_.Position;
  const int32_t visible = GridSize().Height;
  if (p >= r - 1)
    ScrollTo(r - 1);
  else if (r >= p + visible)
    ScrollTo(r - visible + 1);
  Redraw();
}

void TkPListView::ScrollBarScroll(TScrollCode code, int32_t& position) {
  // While the user holds the bar, RefreshItems must not pull the view back to the chosen item;
  // this flag prevents it until EndScroll. The position goes back to the caller limited to the
  // last page.
  scrollTracking_ = code != TScrollCode::EndScroll;
  position = std::min(position, scroll_.Max - GridSize().Height + 1);
  if (scroll_.Enabled && position != scroll_.Position) ScrollTo(position);
}

void TkPListView::ScrollBarChange() {
  if (scroll_.Enabled) UpdateScrollBar();
}

void TkPListView::RefreshItems(bool scrollIntoView) {
  if (GetCount() <= 0) {
    if (scroll_.Visible)
      UpdateScrollBar();
    else
      Redraw();  // a compact view that lost its items shows the empty list
    return;
  }
  if (!scrollTracking_) {
    const int32_t i = (options_ & lvoHasCurrent) ? GetCurrentIndex() : pressedIndex_;
    if (IsGridMode(mode_)) {
      if (scrollIntoView)
        MakeVisible(i);
      else
        UpdateScrollBar();
    } else {
      ScrollStripTo(i, true);
    }
  }
  if (popup_ && popup_->List()) popup_->List()->RefreshItems(true);
}

// ---- the strip -----------------------------------------------------------------------------

int32_t TkPListView::GetStripCapacity() {
  // Strip items may overlap down to about half their width: a list 200 wide with cells 42 wide
  // holds 158 / 21 + 1 = 8 items instead of the 4 that fit side by side. The other compact modes
  // show 1, and an empty list or a missing cell gives 0.
  const int32_t cw = GetCellWidth();
  if (GetCount() == 0 || cw < 1) return 0;
  if (mode_ == lvmCompact || mode_ == lvmCompactSwitch || ListWidth() - cw < 1) return 1;
  return (ListWidth() - cw) / ((cw + 1) / 2) + 1;
}

// With a capacity of 0 the result lies before firstShown_, which means that nothing is shown;
// StripItemAtPos tests for this.
int32_t TkPListView::GetLastShownIndex() {
  return std::min(GetStripCapacity() + firstShown_, GetCount()) - 1;
}

int32_t TkPListView::GetStripCount() {
  return std::min(GetStripCapacity(), GetCount() - firstShown_);
}

// In a strip, leaves a neighbour in sight on the side scrolled to. With a capacity of 8 and
// firstShown_ 0, index 10 of 20 gives 10 − 8 + 2 = 4, so 4 to 11 are shown and 10 is next to last.
// The clamp drops the neighbour at either end of the list.
void TkPListView::ScrollStripTo(int32_t index, bool redraw) {
  const int32_t c = GetStripCapacity();
  if (firstShown_ >= index)
    firstShown_ = index - 1;
  else if (index >= GetLastShownIndex())
    firstShown_ = index - c + 2;
  firstShown_ = std::max(std::min(firstShown_, GetCount() - c), 0);
  if (redraw) Redraw();
}

// The distance between item starts when the items do not fit side by side. For a list 200 wide,
// cells 40 high and 8 items it is 41 × 159 / 286, about 22.8, instead of the full 41. A zero
// divisor gives a step of 0.
float TkPListView::StripStep() {
  const int32_t h = GetCellHeight();
  const int32_t n = GetStripCount();
  const int32_t divisor = n * (h + 1) - h - 2;
  if (divisor == 0) return 0.0f;
  return static_cast<float>(h + 1) * static_cast<float>(ListWidth() - h - 1) /
         static_cast<float>(divisor);
}

TRectLTRB TkPListView::GetStripItemRect(int32_t index) {
  // An item that is not shown gets this rectangle of no width, which contains no point.
  TRectLTRB r{list_.l - 1, list_.t, list_.l - 1, list_.b};
  if (!IsValidIndex(index) || !IsIndexShown(index)) return r;
  if (mode_ == lvmCompact || mode_ == lvmCompactSwitch) {
    r.r = list_.r;
    return r;
  }
  if (mode_ != lvmStrip) return r;
  const int32_t h = GetCellHeight();
  const int32_t f = (options_ & lvoHasCurrent) ? GetCurrentIndex() : pressedIndex_;
  const int32_t first = firstShown_;
  const int32_t e = GetStripCount() * (h + 1);
  if (e - ListWidth() <= 0) {
    // Items are h + 2 wide but start h + 1 apart, so neighbours share one border column.
    r.l += (h + 1) * (index - first);
    r.r = r.l + h + 2;
    return r;
  }
  // Here the items are squeezed: the one in focus keeps its full width h + 2, and the others show
  // about one step each. With the numbers given at StripStep and the focus on the third item, the
  // second covers offsets 23 to 46, the third 46 to 88 and the fourth 88 to 111, without gaps.
  const float x = StripStep();
  if (index == f) {
    r.l += CeilStep(x, index - first);
    r.r = r.l + h + 2;
  } else if (index < f) {
    r.l += CeilStep(x, index - first);
    r.r += CeilStep(x, index - first + 1);
  } else {
    r.l += h + 2 + CeilStep(x, index - first - 1);
    r.r += h + 2 + CeilStep(x, index - first);
  }
  return r;
}

int32_t TkPListView::StripItemAtPos(int32_t x, int32_t y) {
  if (GetCount() <= 0) return -1;
  const int32_t last = GetLastShownIndex();
  if (last < firstShown_) return -1;
  // Goes from right to left, so the right-hand item gets a shared border column.
  for (int32_t i = last; i >= firstShown_; --i)
    if (PointIn(GetStripItemRect(i), x, y)) return i;
  return -1;
}

// ---- drawing -------------------------------------------------------------------------------

void TkPListView::CompositeCell(const TRectLTRB& rect) {
  // cell_ is one scratch surface for the items, so it must be put into items_ before the next item
  // is drawn. With a checker, the pattern goes down first and the cell is blended over it, so
  // transparent parts show the pattern; otherwise the cell is copied without blending.
  const TRectXYWH place = ToXYWH(rect);
  if (checker_) {
    items_.FillChecker(rect, checkerCell_, checkerColours_[0], checkerColours_[1], kColourCopy,
                       kAlphaCopy);
    items_.DrawGraphic(place, cell_, {0, 0}, kColourBlend, kAlphaKeep);
  } else {
    items_.DrawGraphic(place, cell_, {0, 0}, kColourCopy, kAlphaKeep);
  }
}

void TkPListView::Redraw() {
  if (!items_.IsValid()) return;
  const TUIColors& c = UIColors();
  items_.FillRect({0, 0, items_.Width(), items_.Height()}, c.GrayText, kColourCopy, kAlphaCopy);
  if (GetCount() > 0) {
    switch (mode_) {
      case lvmCompact:
        DrawCompactItem(GetCurrentIndex(), {0, 0, items_.Width(), items_.Height()}, lisCurrent);
        break;
      case lvmCompactSwitch: {
        DrawCompactItem(GetCurrentIndex(), {0, 0, items_.Width(), items_.Height()}, lisCurrent);
        const TMemoryGraphic& image =
            AppearanceManager().GetExpandImage(switchState_ ? 1 : 0, hotSwitch_ ? 1 : 0);
        items_.CopyPixels({switch_.l - list_.l, switch_.t - list_.t, image.Width(), image.Height()},
                          image.Bits(), {0, 0}, image.Size());
        break;
      }
      case lvmStrip:
        DrawStrip();
        // DrawStrip and DrawGrid invalidate on their own, hence return and not break; the other
        // cases reach the call at the end.
        return;
      default:
        DrawGrid();
        return;
    }
  }
  InvalidateItems();
}

void TkPListView::DrawGrid() {
  // The items at two opposite corners of the list bound the visible range. A reversed list gives
  // them in the opposite order, so the ends are sorted and then clamped. A corner past the last
  // item is normal when the items do not fill the list.
  const int32_t a = ItemAtPos(list_.l, list_.t);
  const int32_t b = ItemAtPos(list_.r - 1, list_.b - 1);
  const int32_t from = std::max(std::min(a, b), 0);
  const int32_t to = std::min(std::max(a, b), GetCount() - 1);
  if (a >= 0 || b >= 0)
    for (int32_t i = from; i <= to; ++i) DrawItem(i, GetItemState(i));
  // The marker is drawn after the items, or they would cover it.
  if (dragging_ && dropAccepted_) DrawDropMarker(dropIndex_);
  InvalidateItems();
}

void TkPListView::DrawStrip() {
  const int32_t h = GetCellHeight();
  const int32_t width = ListWidth();
  const int32_t n = GetStripCount();
  const int32_t first = firstShown_;
  const int32_t last = GetLastShownIndex();
  const int32_t cur = (options_ & lvoHasCurrent) ? GetCurrentIndex() : pressedIndex_;
  const int32_t k = std::min(cur, last);
  // Items are drawn at full width and cover each other: those left of the focus from left to
  // right, those right of it from right to left, and the focused item last so that it stays whole.
  // What remains uncovered matches the slices of GetStripItemRect up to rounding.
  auto place = [&](int32_t index, int32_t left) {
    DrawCompactItem(index, {left, 0, left + h + 2, h}, GetItemState(index));
  };
  int32_t currentLeft;
  if (n * (h + 1) - width <= 0) {
    int32_t left = -1;
    for (int32_t i = first; i < k; ++i, left += h + 1) place(i, left);
    currentLeft = left;
    left = n * (h + 1) - h - 2;
    for (int32_t i = last; i > k; --i, left -= h + 1) place(i, left);
  } else {
    const float x = StripStep();
    for (int32_t i = first; i < k; ++i) place(i, -1 + CeilStep(x, i - first));
    currentLeft = -1 + CeilStep(x, std::max(k - first, 0));
    for (int32_t i = last; i > k; --i) place(i, (width - h - 1) - CeilStep(x, last - i));
  }
  if (n > 0) {
    const int32_t shown = IsIndexShown(cur) ? cur : k;
    DrawCompactItem(shown, {currentLeft, 0, currentLeft + h + 2, h}, GetItemState(cur));
  }
  const TAppearanceManager& look = AppearanceManager();
  // The arrows show that more items are hidden on that side, and they go on top of the items.
  if (first > 0) {
    const TMemoryGraphic& arrow = look.GetArrowImage(kArrowLeft, hotLeft_ ? 1 : 0);
    items_.DrawGraphic({1, (items_.Height() - arrow.Height()) / 2, arrow.Width(), arrow.Height()},
                       arrow, {0, 0}, kColourBlend, kAlphaKeep);
  }
  if (last < GetCount() - 1) {
    const TMemoryGraphic& arrow = look.GetArrowImage(kArrowRight, hotRight_ ? 1 : 0);
    items_.DrawGraphic({items_.Width() - arrow.Width() - 1, (items_.Height() - arrow.Height()) / 2,
                        arrow.Width(), arrow.Height()},
                       arrow, {0, 0}, kColourBlend, kAlphaKeep);
  }
  InvalidateItems();
}

void TkPListView::DrawItem(int32_t index, uint8_t state) {
  if (!IsValidIndex(index) || !cell_.IsValid()) return;
  const TUIColors& c = UIColors();
  TRectLTRB r{0, 0, GetCellWidth(), GetCellHeight()};
  cell_.FrameRect(r, 1, c.WindowFrame, kColourCopy, kAlphaCopy);
  // Leaves the right and bottom lines of the frame and lets the face cover the left and top ones,
  // so adjoining cells are parted by one line, not two.
  --r.r;
  --r.b;
  const uint32_t face =
      (state & lisCurrent) ? c.Highlight : (state & lisPressed) ? c.Window : c.BtnFace;
  cell_.FillRect(r, face, kColourCopy, kAlphaCopy);
  if (IsIconMode(mode_))
    DrawIconCell(r, index, state);
  else if (mode_ <= lvmListLarge)
    DrawListCell(r, index, state);
  else
    DrawItemText(r, index, state);
  if (state & lisPressed) cell_.FrameRect(r, 1, c.Highlight, kColourCopy, kAlphaCopy);
  CompositeCell(GetGridItemRect(index));
}

namespace {

// The item's picture rectangle centred in box, framed when asked; empty
// when the picture has no area.
TRectLTRB CentredImageRect(const TRectLTRB& box, TRasterSize image) {
  const int32_t x = box.l + ((box.r - box.l) - image.Width) / 2;
  const int32_t y = box.t + ((box.b - box.t) - image.Height) / 2;
  return {x, y, x + image.Width, y + image.Height};
}

// The state is compared whole, not bit by bit, so an item both current and pressed takes the last
// colour.
uint32_t ImageFrameColour(uint8_t state) {
  const TUIColors& c = UIColors();
  if (state == lisCurrent) return c.HighlightText;
  if (state == lisPressed) return c.WindowText;
  return c.GrayText;
}

}  // namespace

void TkPListView::DrawIconCell(const TRectLTRB& rect, int32_t index, uint8_t state) {
  const TRasterSize size = GetImageSize(index);
  if (size.Width <= 0 || size.Height <= 0) return;
  const TRectLTRB image = CentredImageRect(rect, size);
  if (imageFrame_)
    cell_.FrameRect({image.l - 1, image.t - 1, image.r + 1, image.b + 1}, 1,
                    ImageFrameColour(state), kColourCopy, kAlphaCopy);
  DrawItemImage(cell_, image, index, state);
}

void TkPListView::DrawListCell(const TRectLTRB& rect, int32_t index, uint8_t state) {
  // The picture gets a square as wide as the row is high. The text starts behind it even when no
  // picture is drawn, so the names line up.
  const int32_t side = rect.b - rect.t;
  const TRasterSize size = GetImageSize(index);
  if (size.Width > 0 && size.Height > 0) {
    const TRectLTRB image = CentredImageRect({rect.l, rect.t, rect.l + side, rect.b}, size);
    if (imageFrame_)
      cell_.FrameRect({image.l - 1, image.t - 1, image.r + 1, image.b + 1}, 1,
                      ImageFrameColour(state), kColourCopy, kAlphaCopy);
    DrawItemImage(cell_, image, index, state);
  }
  DrawItemText({rect.l + side, rect.t, rect.r, rect.b}, index, state);
}

void TkPListView::DrawItemText(const TRectLTRB& rect, int32_t index, uint8_t state) {
  const TUIColors& c = UIColors();
  const uint32_t colour = state == lisCurrent ? c.HighlightText : c.WindowText;
  TRectLTRB r{rect.l + 3, rect.t, rect.r - 3, rect.b};
  if (r.r <= r.l) return;
  cell_.DrawText(ShownItemText(index), r, kItemTextFormat, colour, Font);
}

// An empty name is replaced for drawing and hints alone; GetTextRect measures the name as stored.
std::string TkPListView::ShownItemText(int32_t index) {
  std::string t = GetItemText(index);
  if (t.empty()) t = std::string("(") + Text(TextId::ItemListUndefined) + ")";
  return t;
}

void TkPListView::DrawCompactItem(int32_t index, const TRectLTRB& rect, uint8_t state) {
  if (!IsValidIndex(index) || !cell_.IsValid()) return;
  const TUIColors& c = UIColors();
  TRectLTRB r2{0, 0, rect.r - rect.l, rect.b - rect.t};
  if (mode_ == lvmStrip) {
    cell_.FrameRect(r2, 1, c.WindowFrame, kColourCopy, kAlphaCopy);
    ++r2.l;
    --r2.r;
  }
  DrawItemImage(cell_, r2, index, state);
  CompositeCell(rect);
  // Tints the items that are not current, so the current one stands out. One column at each side
  // is left out, which keeps the side borders clear.
  if (!(state & lisCurrent))
    items_.FillRect({rect.l + 1, rect.t, rect.r - 1, rect.b}, kCompactVeil, kColourBlend,
                    kAlphaKeep);
}

void TkPListView::DrawDropMarker(int32_t index) {
  // An index equal to the count is allowed and means behind the last item.
  const int32_t b = std::min(std::max(index, 0), GetCount());
  const TRectLTRB r = GetItemRect(b);
  const uint32_t ink = UIColors().WindowFrame;
  const int32_t L = r.l, R = r.r;
  if (!IsIconMode(mode_)) {
    // Outside the icon modes the marker is a horizontal bar with flared ends. It sits on the row's
    // top edge or, as a reversed list runs upwards, on the bottom edge.
    const int32_t y = reversed_ ? r.b : r.t;
    FillBox(items_, L, y - 4, 1, 7, ink);
    FillBox(items_, L + 1, y - 3, 1, 5, ink);
    FillBox(items_, R - 2, y - 3, 1, 5, ink);
    FillBox(items_, R - 1, y - 4, 1, 7, ink);
    FillBox(items_, L + 2, y - 2, R - L - 4, 3, ink);
    return;
  }
  const int32_t T = r.t, H = r.b - r.t;
  // In icon modes the gap lies between two items that may be in different rows, as when the second
  // starts a new row. So one half of the marker goes to the right edge of the item before and the
  // other to the left edge of this one, each in its own row.
  if (b > 0) {
    const TRectLTRB p = GetItemRect(b - 1);
    const int32_t X = p.l + (R - L), T2 = p.t;
    FillBox(items_, X - 4, T2 - 1, 4, 1, ink);
    FillBox(items_, X - 3, T2, 3, 1, ink);
    FillBox(items_, X - 3, T2 + H - 2, 3, 1, ink);
    FillBox(items_, X - 4, T2 + H - 1, 4, 1, ink);
    FillBox(items_, X - 2, T2 + 1, 2, H - 3, ink);
  }
  FillBox(items_, L, T - 1, 3, 1, ink);
  FillBox(items_, L, T, 2, 1, ink);
  FillBox(items_, L, T + H - 2, 2, 1, ink);
  FillBox(items_, L, T + H - 1, 3, 1, ink);
  FillBox(items_, L, T + 1, 1, H - 3, ink);
}

void TkPListView::DrawDropButton() {
  if (!dropButton_.IsValid()) return;
  const TUIColors& c = UIColors();
  const int32_t w = dropButton_.Width(), h = dropButton_.Height();
  dropButton_.FillRect({1, 0, w, h}, c.BtnFace, kColourCopy, kAlphaCopy);
  dropButton_.FillRect({0, 0, 1, h}, c.WindowFrame, kColourCopy, kAlphaCopy);
  // Rows of 5, 3 and 1 pixels, one below the other, form an arrow that points down.
  const int32_t cx = w / 2, m = h / 2;
  FillBox(dropButton_, cx - 2, m - 1, 5, 1, c.WindowFrame);
  FillBox(dropButton_, cx - 1, m, 3, 1, c.WindowFrame);
  FillBox(dropButton_, cx, m + 1, 1, 1, c.WindowFrame);
  InvalidateItems();
}

// Copies finished surfaces and draws no items, so a change must have gone through Redraw or
// DrawDropButton before. The copied size is limited to the list because items_ has a minimum size
// and can be larger than a tiny list.
void TkPListView::PaintControl(TMemoryGraphic& canvas) const {
  if (!canvas.SetSize(std::max(width_, 1), std::max(height_, 1))) return;
  const TUIColors& c = UIColors();
  canvas.FillRect({0, 0, canvas.Width(), canvas.Height()}, c.BtnFace, kColourCopy, kAlphaCopy);
  canvas.Frame3D({0, 0, width_, height_}, 1, c.BtnShadow, c.BtnHighlight, kColourCopy, kAlphaCopy);
  canvas.FrameRect({1, 1, width_ - 1, height_ - 1}, 1, c.WindowFrame, kColourCopy, kAlphaCopy);
  if (items_.IsValid())
    canvas.CopyPixels({list_.l, list_.t, std::min(items_.Width(), ListWidth()),
                       std::min(items_.Height(), ListHeight())},
                      items_.Bits(), {0, 0}, items_.Size());
  if (IsCompactMode(mode_) && dropButton_.IsValid())
    canvas.CopyPixels({list_.r, list_.t, dropButton_.Width(), dropButton_.Height()},
                      dropButton_.Bits(), {0, 0}, dropButton_.Size());
}

// ---- the mouse -----------------------------------------------------------------------------

void TkPListView::SetDragging(bool on) {
  // Both flags are compared because AutoScrollTick can switch off auto-scroll alone during a drag;
  // a repeated call with true must then start the timer again.
  if (dragging_ == on && autoScrollEnabled_ == on) return;
  dragging_ = on;
  showHint_ = !on;
  autoScrollEnabled_ = on;
  autoScrollInterval_ = kAutoScrollFirstInterval;
  Host().SetAutoScrollTimer(on, autoScrollInterval_);
}

void TkPListView::MouseDown(int32_t x, int32_t y, uint32_t shift) {
  retiredPopup_.reset();
  if (!Visible || !Enabled) return;
  pressedOnItem_ = false;
  const uint8_t h = HitTest(x, y);
  if (h == lhtSwitch) {
    switchState_ = !switchState_;
    DrawDropButton();
    DoChange();
    Redraw();
    return;
  }
  // If no popup can be made, the press goes on and is handled like a press on the list.
  if (h == lhtDropButton && CreatePopup()) return;
  if (h != lhtItem && h != lhtDropButton && h != lhtEmpty) return;
  mouseDown_ = {x, y};
  pressedIndex_ = ItemAtPos(x, y);
  if (h == lhtEmpty) {
    // The count is not a valid index, so StorePressedItem takes its copying branch here and
    // replaces nothing.
    if ((options_ & lvoAppendOnEmpty) && !StorePressedItem(GetCount(), true))
      ShowWarning(Text(TextId::OperationFailed));
    return;
  }
  if (!IsValidIndex(pressedIndex_)) return;
  const bool ctrl = shift & ssCtrl, sh = shift & ssShift, alt = shift & ssAlt;
  // The pair of keys is tested first; otherwise the Ctrl branch would take the press and delete
  // the item instead of duplicating it.
  if (ctrl && sh) {
    if (options_ & lvoCtrlShiftDuplicates) DuplicatePressedItem(pressedIndex_, true);
  } else if (ctrl) {
    if (options_ & lvoCtrlDeletes) DeleteItem(pressedIndex_, true);
  } else if (sh) {
    if (options_ & lvoShiftStores) StorePressedItem(pressedIndex_, true);
  } else if (!alt) {
    pressedOnItem_ = true;
    // Kept in a local because SelectItem runs the change handler, which may set pressedIndex_ to
    // something else.
    const int32_t pressed = pressedIndex_;
    SelectItem(pressed, true);
    if (!(GetItemFlags(pressed) & lifNoRename) && PointIn(GetTextRect(pressed), x, y))
      BeginRename(pressed);
  }
  Redraw();
}

void TkPListView::MouseMove(int32_t x, int32_t y, uint32_t shift) {
  if (!Visible || !Enabled) return;
  if (options_ & lvoDrag) {
    // A drag needs a press on an item, the left button without modifier keys, and a move by the
    // threshold in at least one direction, so a small jitter stays a click.
    if ((shift & ssLeft) && pressedOnItem_ && !(shift & (ssCtrl | ssShift | ssAlt)) &&
        HitTest(x, y) == lhtItem &&
        (std::abs(x - mouseDown_.x) >= DragThresholdX ||
         std::abs(y - mouseDown_.y) >= DragThresholdY) &&
        !dragging_) {
      SetDragging(true);
      Host().BeginDrag();
    }
  }
  UpdateHint(x, y);
  UpdateHotStrip(x, y);
}

// An arrow lights up while the pointer is on the first or last shown item. The comparison saves a
// redraw for moves that change neither.
void TkPListView::UpdateHotStrip(int32_t x, int32_t y) {
  if (IsCompactMode(mode_)) {
    const int32_t i = StripItemAtPos(x, y);
    const bool left = i == firstShown_, right = i == GetLastShownIndex();
    if (left != hotLeft_ || right != hotRight_) {
      hotLeft_ = left;
      hotRight_ = right;
      Redraw();
    }
  }
  if (mode_ == lvmCompactSwitch) {
    hotSwitch_ = PointIn(switch_, x, y);
    Redraw();
  }
}

// The host hears of changes alone: moving within the item whose hint is shown, or over empty space
// with no hint set, sends nothing.
void TkPListView::UpdateHint(int32_t x, int32_t y) {
  const int32_t i = ItemAtPos(x, y);
  if (!IsValidIndex(i)) {
    if (!hint_.empty() || hintIndex_ != -1) {
      hint_.clear();
      hintIndex_ = -1;
      Host().HintChanged();
    }
    return;
  }
  if (i == hintIndex_ && !hint_.empty()) return;
  hintIndex_ = i;
  const std::string t = ShownItemText(i);
  hint_ = FormatText(TextId::ItemListHint, {t, t});
  Host().HintChanged();
}

void TkPListView::MouseUp(int32_t, int32_t, uint32_t) {
  SetDragging(false);
  pressedOnItem_ = false;
  Redraw();
}

void TkPListView::DoubleClick(int32_t x, int32_t y, uint32_t shift) {
  if (!Visible || !Enabled || !(options_ & lvoDoubleClickEdits)) return;
  const int32_t i = ItemAtPos(x, y);
  if (i == pressedIndex_ && !(shift & (ssCtrl | ssShift)) && HitTest(x, y) == lhtItem &&
      !(GetItemFlags(i) & lifNoEdit)) {
    pressedIndex_ = i;
    EditItem(i);
  }
}

void TkPListView::MouseEnter(int32_t x, int32_t y) {
  if (!Visible || !Enabled) return;
  UpdateHotStrip(x, y);
}

void TkPListView::MouseLeave() {
  hotLeft_ = hotRight_ = hotSwitch_ = false;
  Redraw();
}

bool TkPListView::HitsView(int32_t x, int32_t y) { return Enabled && HitTest(x, y) != lhtOutside; }

void TkPListView::AutoScrollTick(int32_t, int32_t y) {
  // The scroll zones at the top and bottom are one cell deep, but at least 24 pixels, which also
  // keeps the divisor z − 1 above zero.
  const int32_t z = std::max(GetCellHeight(), 24);
  int32_t d = y - list_.t;
  if (d < z) {
    ScrollTo(scroll_.Position - scroll_.SmallChange);
  } else {
    d = list_.b - y;
    if (d < z) {
      ScrollTo(scroll_.Position + scroll_.SmallChange);
    } else {
      autoScrollEnabled_ = false;
      Host().SetAutoScrollTimer(false, autoScrollInterval_);
      return;
    }
  }
  // The nearer to the edge, the shorter the interval: in a zone of 32, a distance of 31 gives 31 ×
  // 480 / 31 + 20 = 500 and a distance of 0 gives 20. A pointer beyond the edge has a negative
  // distance and counts as 0.
  autoScrollInterval_ = std::max(d, 0) * 480 / (z - 1) + 20;
  Host().SetAutoScrollTimer(true, autoScrollInterval_);
}

// Moves one row per call, whatever the size of the delta. Returns false when the view cannot
// scroll or the point lies outside it, and true even at the end of the range.
bool TkPListView::DoMouseWheel(uint32_t, int32_t wheelDelta, TPoint point) {
  if (!IsGridMode(mode_)) return false;
  if (!PointIn({0, 0, width_, height_}, point.x, point.y) || !scroll_.Enabled) return false;
  ScrollTo(wheelDelta < 1 ? scroll_.Position + 1 : scroll_.Position - 1);
  return true;
}

// ---- drag and drop -------------------------------------------------------------------------

bool TkPListView::DragOver(TkPListView* source, int32_t x, int32_t y, TDragState state) {
  // Items are exchanged between views of exactly the same class; a derived class does not match.
  if (!source || typeid(*source) != typeid(*this)) return false;
  bool accept = (options_ & lvoAcceptDrop) != 0;
  if (!accept) {
    dropAccepted_ = false;
    return false;
  }
  const int32_t drop = DropIndexAtPos(x, y);
  accept = !(HitTest(x, y) == lhtOutside ||
             (source == this && !CanDropHere(drop, source, source->pressedIndex_)));
  dropAccepted_ = accept;
  const bool on = (source == this && state == TDragState::Enter) || state == TDragState::Move;
  // Every move over the list switches it on again: the auto-scroll timer
  // stops itself at a tick outside the edge zones and starts again here
  // when the pointer comes back to an edge.
  SetDragging(on);
  Redraw();
  return accept;
}

void TkPListView::DragDrop(TkPListView* source, int32_t x, int32_t y) {
  if (!source || typeid(*source) != typeid(*this)) return;
  // The dragged item is the one last pressed in the source view. Within a view it is moved, while
  // from another view it is copied.
  const int32_t s = source->pressedIndex_;
  const int32_t drop = DropIndexAtPos(x, y);
  if (source == this) {
    if (CanDropHere(drop, this, s) && s != drop) MoveItem(drop, s, true);
  } else {
    source->CopyItemTo(*this, TTargetIndex(drop), TSourceIndex(s), true);
  }
  dropIndex_ = -1;
}

// ---- permissions ---------------------------------------------------------------------------

bool TkPListView::CanInsertAt(int32_t index) {
  // An index outside the list stands for its end, so GetItemFlags must also answer for an index
  // equal to GetCount().
  const int32_t at = IsValidIndex(index) ? index : GetCount();
  return !(GetItemFlags(at) & lifFixed);
}

bool TkPListView::CanDropItem(int32_t target, TkPListView* sourceView, int32_t sourceIndex) {
  if (!sourceView || (sourceView->GetItemFlags(sourceIndex) & lifNoDrag)) return false;
  if (sourceView == this) return CanMoveItem(target, sourceIndex);
  if (IsValidIndex(target)) return CanCopyFrom(target, sourceView, sourceIndex);
  return CanAddFrom(sourceView, sourceIndex);
}

// The target names the gap before item t, so the gaps on both sides of the source would change
// nothing and are refused: item 3 cannot be moved to 3 or 4. A fixed item can neither be moved nor
// have another put before it.
bool TkPListView::CanMoveItem(int32_t target, int32_t source) {
  const int32_t t = IsValidIndex(target) ? target : GetCount();
  return IsValidIndex(source) && source != t && t != source + 1 &&
         !(GetItemFlags(source) & lifFixed) && !(GetItemFlags(t) & lifFixed);
}

bool TkPListView::CanAddFrom(TkPListView* sourceView, int32_t sourceIndex) {
  return sourceView && sourceView->IsValidIndex(sourceIndex);
}

bool TkPListView::CanCopyFrom(int32_t target, TkPListView* sourceView, int32_t sourceIndex) {
  const int32_t t = IsValidIndex(target) ? target : GetCount();
  return sourceView && sourceView->IsValidIndex(sourceIndex) && sourceIndex != t &&
         t != sourceIndex + 1 && !(GetItemFlags(t) & lifFixed);
}

bool TkPListView::CanDeleteItem(int32_t index) {
  return IsValidIndex(index) && !(GetItemFlags(index) & lifFixed);
}

bool TkPListView::CanReplaceItem(int32_t target, TkPListView* sourceView, int32_t sourceIndex) {
  return !(GetItemFlags(target) & lifFixed) && sourceView && sourceView->IsValidIndex(sourceIndex);
}

bool TkPListView::CanEditItem(int32_t index) {
  return IsValidIndex(index) && !(GetItemFlags(index) & lifNoEdit);
}

bool TkPListView::CanDropHere(int32_t target, TkPListView* sourceView, int32_t sourceIndex) {
  return CanDropItem(target, sourceView, sourceIndex);
}

// ---- item operations -----------------------------------------------------------------------

bool TkPListView::SelectItem(int32_t index, bool refresh) {
  if (!IsValidIndex(index)) return false;
  SetCurrentIndex(index);
  if (refresh) RefreshItems(true);
  return true;
}

// pressedIndex_ follows in any case, current_ only with lvoHasCurrent. The change is reported even
// if the index stays the same.
void TkPListView::SetCurrentIndex(int32_t index) {
  if (!IsValidIndex(index)) return;
  if (options_ & lvoHasCurrent) current_ = index;
  pressedIndex_ = index;
  DoChange();
}

void TkPListView::DoChange() {
  if (OnChange) OnChange(*this);
}

// Inserts a copy and deletes the original, so indexes shift in between. Moving 4 to 1 puts the
// copy at 1, deletes the original, now at 5, and selects 1. Moving 1 to 4 puts the copy at 4,
// deletes 1, which brings the copy down to 3, and selects 3. The inner steps ask for no refresh;
// that is left to the selection.
bool TkPListView::MoveItem(int32_t target, int32_t source, bool refresh) {
  const int32_t t = std::min(std::max(target, 0), GetCount());
  if (!CanMoveItem(t, source)) return false;
  if (!CopyItem(t, source, false)) return false;
  if (!DeleteItem(source >= t ? source + 1 : source, false)) return false;
  SelectItem(source < t ? t - 1 : t, refresh);
  return true;
}

// The copy goes in at the target and pushes the old item to target + 1, which is then deleted:
// replacing 2 puts the copy at 2 and deletes 3. Deleting first would shift a source that lies
// behind the target.
bool TkPListView::ReplaceItem(int32_t target, int32_t source, bool refresh) {
  if (target == source || !IsValidIndex(target)) return false;
  if (!CopyItem(target, source, false)) return false;
  if (target + 1 < GetCount() && !DeleteItem(target + 1, false)) return false;
  SelectItem(target, refresh);
  return true;
}

bool TkPListView::StorePressedItem(int32_t index, bool refresh) {
  if (IsValidIndex(index)) return ReplaceItem(index, pressedIndex_, refresh);
  return CopyItem(index, pressedIndex_, refresh);
}

bool TkPListView::DuplicatePressedItem(int32_t index, bool refresh) {
  return CopyItemTo(*this, TTargetIndex(index), TSourceIndex(pressedIndex_), refresh);
}

bool TkPListView::CopyPressedItemToView(TkPListView& view, int32_t index, bool refresh) {
  return CopyItemTo(view, TTargetIndex(index), TSourceIndex(pressedIndex_), refresh);
}

// ---- the popup -----------------------------------------------------------------------------

bool TkPListView::OpenPopup(std::unique_ptr<IListPopup> popup, int32_t indexAtOpen) {
  if (!popup || popup_) return false;
  popup_ = std::move(popup);
  popupIndexAtOpen_ = indexAtOpen;
  // The handlers are set before Show, since the popup may report its opening from within that
  // call.
  popup_->OnOpened = [this] { PopupOpened(); };
  popup_->OnClosed = [this] { PopupClosed(); };
  popup_->Show({0, height_}, {0, 0, width_, height_});
  return true;
}

bool TkPListView::ReleasePopup() {
  if (!popup_) return false;
  // The popup may be closing right now (this runs from its close): it is
  // only retired here and destroyed at the next input or with the view.
  retiredPopup_ = std::move(popup_);
  return true;
}

bool TkPListView::FreePopup() {
  ReleasePopup();
  return true;
}

void TkPListView::PopupOpened() {
  TkPListView* list = popup_ ? popup_->List() : nullptr;
  if (!list) return;
  // Passed on before OnModify is connected below, so that setting the value does not come straight
  // back here.
  list->SetModified(modified_);
  list->OnChange = [this](TkPListView&) { PopupItemChanged(); };
  list->OnModify = [this](TkPListView&) { PopupModifyChanged(); };
}

void TkPListView::PopupClosed() {
  if (!popup_) return;
  // A result of 1 accepts the choice made in the popup; any other restores the index from before
  // it opened.
  if (popup_->CloseResult() == 1)
    DoChange();
  else
    SetCurrentIndex(popupIndexAtOpen_);
  RefreshItems(true);
  // popup_ is tested again because the change handlers run above may have released it. The handler
  // comes off before the popup is retired, as a retired popup and its list still exist for a
  // while.
  if (TkPListView* list = popup_ ? popup_->List() : nullptr) list->OnChange = nullptr;
  FreePopup();
}

void TkPListView::PopupItemChanged() {
  SetCurrentIndex(GetCurrentIndex());
  RefreshItems(true);
  DoChange();
}

void TkPListView::PopupModifyChanged() {
  // Writes modified_ directly. Going through SetModified would hand the value to the popup's list
  // again, whose OnModify leads back here, without end.
  if (TkPListView* list = popup_ ? popup_->List() : nullptr) modified_ = list->GetModified();
}

void TkPListView::SetModified(bool value) {
  modified_ = value;
  if (popup_ && popup_->List()) popup_->List()->SetModified(value);
  if (OnModify) OnModify(*this);
}

}  // namespace kp
