#include "kit/item_picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/menu_entries.h"
#include "kit/ui_colors.h"

namespace kp {
namespace {

// Pickers on one parent: each one's host lists the others.
class PickerParent {
 public:
  // The screen rectangle is a fixed 24 × 24 square that does not follow the picker's own size, so
  // a test can tell which of the two a result came from.
  struct Host : IItemPickerHost {
    PickerParent* parent = nullptr;
    TRectLTRB screen{100, 200, 124, 224};
    TPoint cursor{-1, -1};
    bool inside = false;
    int clicks = 0;
    // The list includes the picker that asks, since Add puts each one into the same vector. The
    // pointers are not owned.
    std::vector<TItemPickerModel*> SiblingPickers() override { return parent->pickers; }
    TRectLTRB ScreenRect() override { return screen; }
    bool CursorPos(TPoint& p) override {
      p = cursor;
      return inside;
    }
    void Invalidate() override {}
    void Click() override { ++clicks; }
  };

  // The parent is set before the host is attached, because SiblingPickers dereferences it. Picker
  // and host must stay alive as long as they are used through this parent.
  void Add(TItemPickerModel& picker, Host& host) {
    host.parent = this;
    picker.SetHost(&host);
    pickers.push_back(&picker);
  }
  std::vector<TItemPickerModel*> pickers;
};

// Three 30 × 30 buttons under one parent that log their index on each group event. The handlers
// capture this, so a fixture must not be copied or moved. The buttons are declared after the
// parent and hosts and are therefore destroyed before them.
struct PickerGroupFixture {
  PickerGroupFixture() {
    for (int i = 0; i < 3; ++i) {
      parent.Add(buttons[i], hosts[i]);
      buttons[i].SetSize(30, 30);
      buttons[i].OnGroupClick = [this, i](TItemPickerModel&) { clicks.push_back(i); };
    }
  }
  PickerParent parent;
  PickerParent::Host hosts[3];
  TItemButtonModel buttons[3];
  std::vector<int> clicks;
};

TEST(ItemPicker, GroupSelection) {
  PickerGroupFixture f;
  // A group index on a button that is up fires once through SetDown(false).
  f.buttons[0].SetGroupIndex(1);
  EXPECT_EQ(f.clicks, (std::vector<int>{0}));
  f.buttons[1].SetGroupIndex(1);
  f.buttons[2].SetGroupIndex(2);
  // Assigning the group indexes raised events of its own; dropping them lets the log below hold
  // presses only.
  f.clicks.clear();

  f.buttons[0].MouseDown(5, 5);
  EXPECT_TRUE(f.buttons[0].IsDown());
  f.buttons[1].MouseDown(5, 5);
  // The other of the group is released without an event; group 2 is left.
  EXPECT_FALSE(f.buttons[0].Down());
  EXPECT_TRUE(f.buttons[1].Down());
  EXPECT_EQ(f.clicks, (std::vector<int>{0, 1}));

  // Already down, AllowAllUp off: nothing changes but the event fires again.
  f.buttons[1].MouseDown(5, 5);
  EXPECT_TRUE(f.buttons[1].Down());
  EXPECT_EQ(f.clicks, (std::vector<int>{0, 1, 1}));

  // AllowAllUp reaches the group's other members only.
  f.buttons[1].SetAllowAllUp(true);
  EXPECT_TRUE(f.buttons[0].AllowAllUp());
  EXPECT_FALSE(f.buttons[2].AllowAllUp());
  // With AllowAllUp on, pressing the button that is already down lets it up, where the same press
  // above left it down.
  f.buttons[1].MouseDown(5, 5);
  EXPECT_FALSE(f.buttons[1].Down());
  EXPECT_EQ(f.clicks.back(), 1);

  // Outside a group a button never stays down.
  TItemButtonModel lone;
  lone.SetSize(30, 30);
  lone.SetDown(true);
  EXPECT_FALSE(lone.Down());
  EXPECT_FALSE(lone.IsDown());
}

TEST(ItemPicker, SetDownInsideItsOwnEventIsIgnored) {
  PickerGroupFixture f;
  f.buttons[0].SetGroupIndex(1);
  int events = 0;
  // Installed after SetGroupIndex, whose own event would otherwise be counted here and make every
  // expected number one too high.
  f.buttons[0].OnGroupClick = [&](TItemPickerModel& b) {
    ++events;
    // This nested call must neither change the state nor fire again, so the button is still down
    // after the outer call and the count stays at 1.
    b.SetDown(false);
  };
  f.buttons[0].SetDown(true);
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(f.buttons[0].Down());
  // The guard is released afterwards.
  f.buttons[0].SetDown(false);
  EXPECT_EQ(events, 2);
  EXPECT_FALSE(f.buttons[0].Down());
}

TEST(ItemPicker, PartLayoutByStyle) {
  // The arrow strip is 7 pixels wide and sits inside the border: unframed, 40 − 1 = 39 and 39 − 7
  // = 32. The framed picker is inset by 2, which puts the strip at 31 to 38. Only the framed split
  // style also leaves a one-pixel gap, so its content ends at 30 and is 28 wide against 29 for the
  // drop-down. The plain style has an empty strip at the right edge.
  struct Case {
    uint8_t style;
    bool framed;
    TRectLTRB arrow, content;
    int contentW, contentH;
  };
  // A 40 × 20 control.
  const Case cases[] = {
      {kPickerPlain, false, {39, 1, 39, 19}, {1, 1, 39, 19}, 38, 18},
      {kPickerDropDown, false, {32, 1, 39, 19}, {1, 1, 32, 19}, 31, 18},
      {kPickerSplit, false, {32, 1, 39, 19}, {1, 1, 32, 19}, 31, 18},
      {kPickerSplit, true, {31, 2, 38, 18}, {2, 2, 30, 18}, 28, 16},
      {kPickerDropDown, true, {31, 2, 38, 18}, {2, 2, 31, 18}, 29, 16},
  };
  for (const Case& c : cases) {
    TItemPickerModel p;
    p.SetFramed(c.framed);
    p.SetSize(40, 20);
    p.SetStyle(c.style);
    SCOPED_TRACE(std::to_string(c.style) + (c.framed ? " framed" : ""));
    EXPECT_EQ(p.ArrowRect(), c.arrow);
    EXPECT_EQ(p.ContentRect(), c.content);
    EXPECT_EQ(p.Content().Width(), c.contentW);
    EXPECT_EQ(p.Content().Height(), c.contentH);
    // A style of 3 is stored and changes nothing else.
    p.SetStyle(3);
    EXPECT_EQ(p.Style(), 3);
    EXPECT_EQ(p.ArrowRect(), c.arrow);
    EXPECT_EQ(p.ContentRect(), c.content);
  }
  // A tiny control keeps a content of at least one pixel.
  TItemPickerModel tiny;
  // The usual layout would give a width of 3 − 2 − 7 = −6 and a height of 2 − 2 = 0, so both sides
  // have to be clamped.
  tiny.SetSize(3, 2);
  tiny.SetStyle(kPickerDropDown);
  EXPECT_EQ(tiny.Content().Width(), 1);
  EXPECT_EQ(tiny.Content().Height(), 1);
}

TEST(ItemPicker, HitPartsAndHotTracking) {
  TItemPickerModel p;
  p.SetSize(40, 20);
  p.SetStyle(kPickerSplit);
  EXPECT_EQ(p.HitPart(5, 5), ppContent);
  EXPECT_EQ(p.HitPart(35, 5), ppArrow);
  EXPECT_EQ(p.HitPart(0, 0), ppClient);
  // Right edges are exclusive: in a 40-pixel control x = 39 is the last column, and 40 is already
  // outside.
  EXPECT_EQ(p.HitPart(40, 5), ppNone);
  struct Move {
    uint8_t style;
    int x;
    uint8_t hot;
  };
  // The drop-down style heats both parts wherever the pointer is, the split style just the one
  // under it. At x = 0 the pointer is on the frame, which heats nothing.
  for (const Move& m : {Move{kPickerPlain, 5, kHotContent}, Move{kPickerPlain, 0, 0},
                        Move{kPickerDropDown, 5, kHotBoth}, Move{kPickerDropDown, 35, kHotBoth},
                        Move{kPickerSplit, 5, kHotContent}, Move{kPickerSplit, 35, kHotArrow}}) {
    p.SetStyle(m.style);
    p.MouseMove(m.x, 5);
    EXPECT_EQ(p.HotParts(), m.hot) << int(m.style) << " at " << m.x;
    p.MouseEnter(m.x, 5);
    EXPECT_EQ(p.HotParts(), m.hot) << int(m.style) << " at " << m.x;
  }
  p.MouseLeave();
  EXPECT_EQ(p.HotParts(), 0);
  const TUIColors& c = UIColors();
  // The split style is still set from the last row of the table, so the arrow lights up while the
  // content keeps its plain paper.
  p.MouseMove(35, 5);
  EXPECT_EQ(p.FrameColor, c.Highlight);
  EXPECT_EQ(p.ArrowPaper, c.HighlightText);
  EXPECT_EQ(p.ContentPaper, c.BtnFace);
  // A disabled picker lets presses through and draws grey.
  p.SetEnabled(false);
  EXPECT_FALSE(p.TakesMouse());
  EXPECT_EQ(p.ContentInk, c.GrayText);
  // Read-only: no reaction at all.
  TItemPickerModel r;
  r.SetSize(40, 20);
  r.SetReadOnly(true);
  r.MouseMove(5, 5);
  EXPECT_EQ(r.HotParts(), 0);
}

TEST(ItemPicker, FaceDrawsFrameArrowAndContent) {
  TItemPickerModel p;
  p.OnDrawContent = [](TItemPickerModel&, TMemoryGraphic& s) {
    s.Clear();
    // Drawn in the content's own coordinates: the 2 × 2 square lands on (1, 1) to (2, 2) of the
    // face, which leaves (3, 3) showing the cleared paper.
    s.FillRect({0, 0, 2, 2}, kOpaqueRed, kColourCopy, kAlphaCopy);
  };
  p.SetSize(20, 12);
  p.SetStyle(kPickerDropDown);
  const TUIColors& c = UIColors();
  const TMemoryGraphic& f = p.Face();
  EXPECT_EQ(f.GetPixel(0, 0), c.GrayText);
  EXPECT_EQ(f.GetPixel(19, 11), c.GrayText);
  EXPECT_EQ(f.GetPixel(1, 1), kOpaqueRed);  // the content at (1, 1)
  EXPECT_EQ(f.GetPixel(3, 3), c.BtnFace);
  // The arrow: five, three and one pixels under each other, r = 19, m = 6.
  std::string rows;
  // The scanned window is the 7-pixel strip, x = 12 to 18, with one empty row above and below the
  // arrow. The tip is at (15, 7).
  for (int y = 4; y <= 8; ++y) {
    for (int x = 12; x <= 18; ++x) rows += f.GetPixel(x, y) == c.WindowText ? '#' : '.';
    rows += '/';
  }
  EXPECT_EQ(rows, "......./.#####./..###../...#.../......./");
}

// Samples Dropped from inside Run, the one moment the button should report it, and returns at
// once. The button pointer must be set before the first run.
struct PickerMenuRunner : IMenuRunner {
  int runs = 0;
  bool droppedDuringRun = false;
  TPoint at;
  TRectLTRB keepClear;
  const TItemPickerModel* button = nullptr;
  int32_t Run(TPopupMenuModel&, TPoint p, const TRectLTRB& clear) override {
    ++runs;
    droppedDuringRun = button->Dropped();
    at = p;
    keepClear = clear;
    return -1;
  }
};

TEST(ItemPicker, SplitGlyphButtonOpensItsMenuOnlyFromTheArrowStrip) {
  TGlyphButtonModel b(GlyphManager());
  PickerParent parent;
  PickerParent::Host host;
  parent.Add(b, host);
  b.SetSize(32, 24);
  b.SetStyle(kPickerSplit);
  TPopupMenuModel menu;
  menu.Add("A", 1);
  b.SetPopupMenu(&menu);
  PickerMenuRunner runner;
  runner.button = &b;
  // The runner lives on this stack frame, so the previous one is kept and reinstalled at the end;
  // otherwise the installed pointer would dangle.
  IMenuRunner* previous = InstallMenuRunner(&runner);
  b.MouseDown(10, 10);  // content: nothing opens
  EXPECT_EQ(runner.runs, 0);
  EXPECT_EQ(host.clicks, 0);
  // A width of 32 less the one-pixel frame puts the strip at 24 to 30. Each press there runs the
  // menu once and also clicks the host once.
  for (int x = 24; x < 31; ++x) b.MouseDown(x, 10);  // the 7-pixel strip
  EXPECT_EQ(runner.runs, 7);
  EXPECT_EQ(host.clicks, 7);
  EXPECT_TRUE(runner.droppedDuringRun);
  EXPECT_FALSE(b.Dropped());
  // The menu opens at the bottom-left corner of the host's screen rectangle (100, 200, 124, 224),
  // and that whole rectangle is passed on as the area to keep clear.
  EXPECT_EQ(runner.at, (TPoint{100, 224}));
  EXPECT_EQ(runner.keepClear, host.screen);
  b.MouseDown(31, 10);  // the frame
  EXPECT_EQ(runner.runs, 7);
  // Plain style: never a menu.
  b.SetStyle(kPickerPlain);
  b.MouseDown(28, 10);
  EXPECT_EQ(runner.runs, 7);
  InstallMenuRunner(previous);
}

TEST(ItemPicker, GlyphButtonStatesFollowTheContentPart) {
  TGlyphButtonModel b(GlyphManager());
  b.SetSize(26, 26);
  b.SetGlyphType(kgZoom);
  EXPECT_TRUE(b.Flat());
  EXPECT_EQ(b.FrameColor, UIColors().BtnFace);
  EXPECT_EQ(b.GlyphState(), gsNone);
  b.MouseEnter(10, 10);
  EXPECT_EQ(b.GlyphState(), gsActive);
  // Compares addresses, not pixels: the button hands out the manager's own image instead of a
  // copy.
  EXPECT_EQ(&b.GlyphImage(), &GlyphManager().GetGlyph(kgZoom, gsActive));
  // The pointer has not left the button, so this also shows that disabled takes precedence over
  // hot.
  b.SetEnabled(false);
  EXPECT_EQ(b.GlyphState(), gsDisabled);
}

}  // namespace
}  // namespace kp
