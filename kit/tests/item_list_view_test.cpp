#include "kit/item_list_view.h"

#include <gtest/gtest.h>

#include "raster/memory.h"
#include "testing/raster/fake_host.h"
#include "testing/kit/fixed_cell_text_renderer.h"
#include "testing/kit/test_list_view.h"
#include "kit/tests/surface_support.h"
#include "kit/ui_colors.h"

namespace kp {
namespace {

using testing::MakeTestItems;
using testing::TTestListView;

// A view of count items in a mode with a list area of listWidth × listHeight.
std::unique_ptr<TTestListView> MakeView(int count, uint8_t mode, int listWidth, int listHeight,
                                        uint16_t options = lvoHasCurrent) {
  auto v = std::make_unique<TTestListView>(MakeTestItems(count));
  v->SetOptions(options);
  v->SetDisplayMode(mode);
  const bool compact = mode >= lvmCompact;
  v->SetBounds(0, 0, listWidth + (compact ? 14 : 18), listHeight + 4);
  return v;
}

class ListHost : public IListViewHost {
 public:
  int drags = 0;
  bool timerOn = false;
  int32_t interval = 0;
  void BeginDrag() override { ++drags; }
  void SetAutoScrollTimer(bool enabled, int32_t ms) override {
    timerOn = enabled;
    interval = ms;
  }
};

// ---- geometry and scrolling ----------------------------------------------------------------

TEST(ItemListView, ScrollRangeFollowsRowsHeightAndAppendSlot) {
  // Mode 3: one column of 24-pixel rows.
  struct Row {
    int count, listHeight;
    uint16_t options;
    int max;
    bool enabled;
    int page;
  } rows[] = {
      {10, 71, lvoHasCurrent, 9, true, 3},  // k × 24 − 1: no extra row
      {10, 72, lvoHasCurrent, 10, true, 3},  // an exact multiple adds one
      {10, 73, lvoHasCurrent, 10, true, 4},
      {10, 71, lvoHasCurrent | lvoAppendOnEmpty, 10, true, 3},  // the append slot
      {0, 71, lvoHasCurrent, 1, false, 1},  // empty
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.count << " items, height " << row.listHeight);
    auto v = MakeView(row.count, lvmListSmall, 60, row.listHeight, row.options);
    v->UpdateScrollBar();
    const TListScrollModel& s = v->ScrollBar();
    EXPECT_EQ(s.Min, 0);
    EXPECT_EQ(s.Max, row.max);
    EXPECT_EQ(s.Enabled, row.enabled);
    EXPECT_EQ(s.PageSize, row.page);
  }
}

TEST(ItemListView, EmptyListShowsTheBackgroundAndRowsThatFitDisableTheBar) {
  auto v = MakeView(0, lvmIcon, 64, 64);
  const TMemoryGraphic& items = v->ItemsSurface();
  for (int y = 0; y < items.Height(); ++y)
    for (int x = 0; x < items.Width(); ++x) ASSERT_EQ(items.GetPixel(x, y), UIColors().GrayText);
  EXPECT_EQ(v->ItemAtPos(5, 5), -1);
  EXPECT_EQ(v->HitTest(5, 5), lhtEmpty);

  // Scrolled down among 20 rows, then the list shrinks to rows that fit.
  auto list = MakeView(20, lvmListSmall, 60, 71);
  list->ScrollTo(5);
  ASSERT_EQ(list->ScrollPosition(), 5);
  list->Data->Names.resize(2);
  list->UpdateScrollBar();
  EXPECT_FALSE(list->ScrollBar().Enabled);
  EXPECT_EQ(list->ScrollBar().Max, 3);
  EXPECT_EQ(list->ScrollPosition(), 0);
}

TEST(ItemListView, HitTestsAndIndexesInGridAndReversedOrder) {
  // Icon mode 1 (32 × 32) in a list 100 wide: three columns and a margin of 4.
  auto icons = MakeView(5, lvmIcon, 100, 64);
  const TRectLTRB& list = icons->ListRect();
  EXPECT_EQ(icons->ColumnCount(), 3);
  EXPECT_EQ(icons->ItemAtPos(list.l + 33, list.t + 1), 1);
  // The margin right of the last full column answers the first item of the next row.
  EXPECT_EQ(icons->ItemAtPos(list.l + 97, list.t + 5), 3);
  EXPECT_EQ(icons->HitTest(list.l + 33, list.t + 40), lhtItem);   // item 4
  EXPECT_EQ(icons->HitTest(list.l + 70, list.t + 40), lhtEmpty);  // item 5: none
  EXPECT_EQ(icons->HitTest(0, 0), lhtOutside);

  // Reversed, one column: item 0 in the bottom row, the top row Count − 1 − position.
  auto layers = MakeView(10, lvmListSmall, 60, 71);
  layers->SetReversed(true);
  layers->RefreshItems(false);
  const TRectLTRB& l2 = layers->ListRect();
  EXPECT_EQ(layers->ItemAtPos(l2.l + 5, l2.t + 1), 9);
  layers->ScrollTo(4);
  EXPECT_EQ(layers->ItemAtPos(l2.l + 5, l2.t + 1), 10 - 1 - 4);
  EXPECT_EQ(layers->GetGridItemRect(5).t, 0);
  EXPECT_EQ(layers->RowOf(0), 10);
}

TEST(ItemListView, RefusedModesLeaveModeAndLayout) {
  auto v = std::make_unique<TTestListView>(MakeTestItems(3), AllowedModes({3, 4, 5, 6}));
  v->SetDisplayMode(lvmList);
  v->SetBounds(0, 0, 118, 64);
  const TRectLTRB list = v->ListRect();
  const TRasterSize cell = v->GetCellSize();
  for (int mode : {0, 7, 9, 12, 16, 255}) {
    v->SetDisplayMode(static_cast<uint8_t>(mode));
    EXPECT_EQ(v->DisplayMode(), lvmList) << mode;
    EXPECT_EQ(v->ListRect(), list) << mode;
    EXPECT_EQ(v->GetCellSize(), cell) << mode;
  }
  EXPECT_EQ(cell, (TRasterSize{100, 32}));
}

TEST(ItemListView, StripCapacityStepScrollingAndCell) {
  // 10 items of height 20 in a strip 100 wide.
  auto v = MakeView(10, lvmStrip, 100, 20);
  EXPECT_EQ(v->GetCellSize(), (TRasterSize{22, 20}));
  EXPECT_EQ(v->GetStripCapacity(), 8);
  EXPECT_NEAR(v->StripStep(), 21.0 * 79 / (8 * 21 - 22), 1e-4);
  EXPECT_NEAR(v->StripStep(), 11.36, 0.01);
  // Whatever size is asked, the strip's cell is (height + 2) × height.
  v->SetCellSize({50, 7});
  EXPECT_EQ(v->GetCellSize(), (TRasterSize{22, 20}));

  // Capacity 5 (a list 70 wide): one neighbour stays visible beside the current item.
  struct Row {
    int select, firstShown;
  } rows[] = {{4, 1}, {0, 0}, {9, 5}};
  for (const Row& row : rows) {
    auto s = MakeView(10, lvmStrip, 70, 20);
    ASSERT_EQ(s->GetStripCapacity(), 5);
    ASSERT_EQ(s->FirstShown(), 0);
    s->SelectItem(row.select, true);
    EXPECT_EQ(s->FirstShown(), row.firstShown) << row.select;
    // The current item can be hit where it is drawn.
    const TRectLTRB r = s->GetStripItemRect(row.select);
    EXPECT_EQ(s->StripItemAtPos(r.l + 2, r.t + 2), row.select);
  }
}

TEST(ItemListView, DropMarkerAtCountSitsOnTheCellAfterTheLast) {
  auto v = MakeView(3, lvmListSmall, 60, 140);
  v->DrawDropMarker(3);
  const TMemoryGraphic& items = v->ItemsSurface();
  const uint32_t ink = UIColors().WindowFrame;
  // The bar (y − 2 .. y) across the top edge (y = 72) of the fourth cell.
  for (int x = 2; x < 58; ++x)
    for (int y = 70; y < 73; ++y) ASSERT_EQ(items.GetPixel(x, y), ink) << x << "," << y;
  EXPECT_EQ(items.GetPixel(0, 68), ink);  // the left end, 7 high from y − 4
  EXPECT_NE(items.GetPixel(30, 74), ink);
}

// With no cell surface (its allocation refused) nothing divides by a zero
// cell: the view shows no item and answers −1.
TEST(ItemListView, WithoutACellSurfaceNoItemIsShownOrHit) {
  for (uint8_t mode : {lvmIconLarge, lvmListLarge, lvmStrip}) {
    SCOPED_TRACE(static_cast<int>(mode));
    auto v = std::make_unique<TTestListView>(MakeTestItems(5));
    v->SetOptions(lvoHasCurrent);
    v->SetDisplayMode(lvmIconSmall);
    v->SetBounds(0, 0, 118, 104);
    {
      ScopedMemoryLimits limits(1000);
      v->SetDisplayMode(mode);
    }
    ASSERT_FALSE(v->CellSurface().IsValid());
    EXPECT_EQ(v->GetCellSize(), (TRasterSize{0, 0}));
    EXPECT_EQ(v->ItemAtPos(10, 10), -1);
    EXPECT_EQ(v->DropIndexAtPos(10, 10), -1);
    EXPECT_NE(v->HitTest(10, 10), lhtItem);
    v->SelectItem(2, true);
    v->Redraw();
    v->UpdateScrollBar();
    v->MouseDown(10, 10, 0);
    v->MouseMove(30, 30, ssLeft);
    v->MouseUp(30, 30, 0);
    EXPECT_EQ(v->GetStripCapacity(), 0);
  }
}

// ---- interaction ---------------------------------------------------------------------------

TEST(ItemListView, MovesAndRefusedDrops) {
  auto v = MakeView(8, lvmListSmall, 60, 200, lvoHasCurrent | lvoDrag | lvoAcceptDrop);
  // Item 3 onto the insertion index 3 or 4 of its own view stays where it is.
  for (int target : {3, 4}) EXPECT_FALSE(v->CanMoveItem(target, 3)) << target;
  EXPECT_TRUE(v->CanMoveItem(5, 3));
  EXPECT_TRUE(v->CanMoveItem(8, 3));  // the end
  EXPECT_FALSE(v->MoveItem(4, 3, true));
  EXPECT_EQ(v->Data->Copies, 0);

  struct Row {
    int target, source;
    std::vector<std::string> names;
    int selected;
  } rows[] = {
      {0, 5, {"item5", "item0", "item1", "item2", "item3", "item4", "item6", "item7"}, 0},
      {5, 0, {"item1", "item2", "item3", "item4", "item0", "item5", "item6", "item7"}, 4},
  };
  for (const Row& row : rows) {
    auto m = MakeView(8, lvmListSmall, 60, 200);
    EXPECT_TRUE(m->MoveItem(row.target, row.source, true));
    EXPECT_EQ(m->Data->Names, row.names);
    EXPECT_EQ(m->GetCurrentIndex(), row.selected);
  }

  // A failing primitive stops the move with false.
  auto f = MakeView(8, lvmListSmall, 60, 200);
  f->Data->FailDelete = true;
  EXPECT_FALSE(f->MoveItem(0, 5, true));
  EXPECT_EQ(f->GetCurrentIndex(), -1);
  // A fixed item neither moves nor takes one before it.
  f->Data->Flags = {0, lifFixed};
  EXPECT_FALSE(f->CanMoveItem(3, 1));
  EXPECT_FALSE(f->CanMoveItem(1, 4));
}

TEST(ItemListView, PressesByKeysAndOptions) {
  fakes::ScopedFakeHost host;
  struct Row {
    uint16_t options;
    uint32_t keys;
    int count, current, changes;
  } rows[] = {
      {lvoHasCurrent, 0, 5, 2, 1},                                // a plain click selects
      {lvoHasCurrent, ssCtrl, 5, -1, 0},                          // Ctrl without 0x0040
      {lvoHasCurrent | lvoCtrlDeletes, ssCtrl, 4, -1, 0},         // Ctrl deletes
      {lvoHasCurrent | lvoCtrlDeletes, ssCtrl | ssAlt, 4, -1, 0},  // with Alt too
      {lvoHasCurrent | lvoCtrlShiftDuplicates, ssCtrl | ssShift, 6, -1, 0},
      {lvoHasCurrent, ssAlt, 5, -1, 0},  // Alt alone does nothing
      {lvoHasCurrent | lvoShiftStores, ssShift, 5, -1, 0},  // stores the item onto itself: refused
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.options << " keys " << row.keys);
    auto v = MakeView(5, lvmListSmall, 60, 200, row.options);
    int changes = 0;
    v->OnChange = [&](TkPListView&) { ++changes; };
    const TRectLTRB& l = v->ListRect();
    v->MouseDown(l.l + 5, l.t + 2 * 24 + 5, row.keys);
    EXPECT_EQ(v->GetCount(), row.count);
    EXPECT_EQ(v->GetCurrentIndex(), row.current);
    EXPECT_EQ(changes, row.changes);
  }
  // A click on an item's text only selects it: there is no rename in place.
  auto v = MakeView(5, lvmListSmall, 100, 200);
  {
    testing::FixedCellTextRenderer text;
    ScopedTextRenderer use(&text);
    const TRectLTRB r = v->GetTextRect(1);
    ASSERT_LT(r.l, r.r);
    v->MouseDown(v->ListRect().l + r.l + 2, v->ListRect().t + r.t + 2, 0);
  }
  EXPECT_EQ(v->Data->Renames, 1);
  EXPECT_FALSE(v->BeginRename(1));
  EXPECT_EQ(v->GetCurrentIndex(), 1);
  // A click in the empty part that the kind refuses to append to warns.
  auto e = MakeView(2, lvmListSmall, 60, 200, lvoHasCurrent | lvoAppendOnEmpty);
  e->Data->FailCopy = true;
  e->MouseDown(10, 150, 0);
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], "操作に失敗しました！");
}

TEST(ItemListView, CompactPressDoubleClickAndHint) {
  // Mode 7 without a popup: a press on the drop-down button selects the current item again.
  auto c = MakeView(4, lvmCompact, 80, 24);
  c->SelectItem(2, true);
  int changes = 0;
  c->OnChange = [&](TkPListView&) { ++changes; };
  ASSERT_EQ(c->HitTest(c->Width() - 6, 10), lhtDropButton);
  c->MouseDown(c->Width() - 6, 10, 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(c->GetCurrentIndex(), 2);

  // Mode 8: a press on the switch flips it and fires OnChange.
  auto sw = MakeView(4, lvmCompactSwitch, 80, 24);
  int flips = 0;
  sw->OnChange = [&](TkPListView&) { ++flips; };
  const TRectLTRB s = sw->SwitchRect();
  ASSERT_EQ(sw->HitTest(s.l + 1, s.t + 1), lhtSwitch);
  sw->MouseDown(s.l + 1, s.t + 1, 0);
  EXPECT_TRUE(sw->SwitchState());
  EXPECT_EQ(flips, 1);

  // A double click edits only the item pressed first.
  auto v = MakeView(5, lvmListSmall, 60, 200, lvoHasCurrent | lvoDoubleClickEdits);
  const TRectLTRB& l = v->ListRect();
  v->MouseDown(l.l + 5, l.t + 24 + 5, 0);
  v->MouseUp(l.l + 5, l.t + 24 + 5, 0);
  v->DoubleClick(l.l + 5, l.t + 48 + 5, 0);
  EXPECT_EQ(v->Data->Edits, 0);
  v->DoubleClick(l.l + 5, l.t + 24 + 5, ssShift);
  EXPECT_EQ(v->Data->Edits, 0);
  v->DoubleClick(l.l + 5, l.t + 24 + 5, 0);
  EXPECT_EQ(v->Data->Edits, 1);

  // The hint names the item under the mouse, "(未定義)" for one without a name.
  v->Data->Names[3].clear();
  v->MouseMove(l.l + 5, l.t + 5, 0);
  EXPECT_EQ(v->Hint(), "item0|クリック: [ item0 ] を選択");
  v->MouseMove(l.l + 5, l.t + 3 * 24 + 5, 0);
  EXPECT_EQ(v->Hint(), "(未定義)|クリック: [ (未定義) ] を選択");
  v->MouseMove(l.l + 5, l.t + 190, 0);
  EXPECT_EQ(v->Hint(), "");
}

TEST(ItemListView, DragStartAutoScrollAndWheel) {
  ListHost host;
  // Mode 6: 20-pixel rows, so the auto-scroll zone is 24.
  auto v = MakeView(30, lvmText, 60, 99, lvoHasCurrent | lvoDrag | lvoAcceptDrop);
  v->SetHost(&host);
  const TRectLTRB& l = v->ListRect();
  v->MouseDown(l.l + 5, l.t + 25, 0);
  v->MouseMove(l.l + 5, l.t + 26, ssLeft);  // within the threshold
  EXPECT_FALSE(v->Dragging());
  v->MouseMove(l.l + 5, l.t + 45, ssLeft | ssCtrl);  // a key held
  EXPECT_FALSE(v->Dragging());
  v->MouseMove(l.l + 5, l.t + 45, ssLeft);
  EXPECT_TRUE(v->Dragging());
  EXPECT_EQ(host.drags, 1);
  EXPECT_TRUE(host.timerOn);
  EXPECT_EQ(host.interval, 500);
  EXPECT_EQ(v->GetItemState(1), lisCurrent | lisPressed);

  v->ScrollTo(5);
  struct Row {
    int y, interval, position;
    bool on;
  } rows[] = {
      {l.t, 20, 4, true},         // at the top edge
      {l.t + 10, 228, 3, true},   // 10 pixels in: 20 + 10 × 480 div 23
      {l.b, 20, 4, true},         // at the bottom edge
      {l.t + 50, 228, 4, false},  // outside the zones: the timer stops
  };
  for (const Row& row : rows) {
    v->AutoScrollTick(l.l + 5, row.y);
    EXPECT_EQ(host.timerOn, row.on) << row.y;
    if (row.on) EXPECT_EQ(host.interval, row.interval) << row.y;
    EXPECT_EQ(v->ScrollPosition(), row.position) << row.y;
  }
  v->MouseUp(l.l + 5, l.t + 50, 0);
  EXPECT_FALSE(v->Dragging());
  EXPECT_FALSE(host.timerOn);

  // One notch scrolls one row; a wheel outside the view is not taken.
  EXPECT_TRUE(v->DoMouseWheel(0, -120, {10, 10}));
  EXPECT_EQ(v->ScrollPosition(), 5);
  EXPECT_TRUE(v->DoMouseWheel(0, 120, {10, 10}));
  EXPECT_EQ(v->ScrollPosition(), 4);
  EXPECT_FALSE(v->DoMouseWheel(0, 120, {-1, 10}));
}

TEST(ItemListView, DragsBetweenViewsOfTheSameKindOnly) {
  auto a = MakeView(4, lvmListSmall, 60, 200, lvoHasCurrent | lvoDrag | lvoAcceptDrop);
  auto b = MakeView(2, lvmListSmall, 60, 200, lvoHasCurrent | lvoDrag | lvoAcceptDrop);
  b->Data = MakeTestItems(2);
  b->Data->Names = {"b0", "b1"};
  const TRectLTRB& l = a->ListRect();
  a->MouseDown(l.l + 5, l.t + 24 + 5, 0);  // presses item1
  // Within a: dropped before item 3.
  EXPECT_TRUE(a->DragOver(a.get(), l.l + 5, l.t + 3 * 24 - 5, TDragState::Move));
  EXPECT_EQ(a->DropIndex(), 3);
  // A drop right after itself is refused.
  EXPECT_FALSE(a->DragOver(a.get(), l.l + 5, l.t + 24 + 15, TDragState::Move));
  // Into b, before its item 1.
  EXPECT_TRUE(b->DragOver(a.get(), l.l + 5, l.t + 24 - 5, TDragState::Move));
  b->DragDrop(a.get(), l.l + 5, l.t + 24 - 5);
  EXPECT_EQ(b->Data->Names, (std::vector<std::string>{"b0", "item1", "b1"}));
  EXPECT_EQ(a->GetCount(), 4);

  // A view of another kind is never accepted.
  struct OtherKind final : TTestListView {
    using TTestListView::TTestListView;
  };
  OtherKind other(MakeTestItems(3));
  other.SetOptions(lvoAcceptDrop);
  EXPECT_FALSE(other.DragOver(a.get(), 10, 10, TDragState::Move));
  other.DragDrop(a.get(), 10, 10);
  EXPECT_EQ(other.GetCount(), 3);
}

// ---- pictures ------------------------------------------------------------------------------

// The pictures of the control, as hex rows in kit/tests/data/list_NAME.txt.
// To write them again after an intended change: KP_WRITE_GOLDENS=1
// ./kit_tests --gtest_filter=ItemListViewGoldens.*, then look at them.
TEST(ItemListViewGoldens, ModesMatchTheirStoredPictures) {
  testing::FixedCellTextRenderer text;
  ScopedTextRenderer use(&text);
  struct Row {
    const char* name;
    uint8_t mode;
    int count, listWidth, listHeight, current;
    bool reversed, checker;
  } rows[] = {
      {"icons", lvmIconSmall, 5, 72, 48, 1, false, true},
      {"reversed_list", lvmListSmall, 4, 60, 72, 2, true, false},
      {"strip", lvmStrip, 10, 100, 20, 4, false, false},
      {"compact_switch", lvmCompactSwitch, 3, 60, 20, 1, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto v = std::make_unique<TTestListView>(MakeTestItems(row.count));
    v->SetReversed(row.reversed);
    v->SetChecker(row.checker);
    v->SetOptions(lvoHasCurrent);
    v->SetDisplayMode(row.mode);
    const bool compact = row.mode >= lvmCompact;
    v->SetBounds(0, 0, row.listWidth + (compact ? 14 : 18), row.listHeight + 4);
    v->SelectItem(row.current, true);
    TMemoryGraphic picture;
    v->PaintControl(picture);
    testing::ExpectStoredPicture(picture,
                                 std::string(KP_KIT_TEST_DATA) + "/list_" + row.name + ".txt");
  }
}

}  // namespace
}  // namespace kp
