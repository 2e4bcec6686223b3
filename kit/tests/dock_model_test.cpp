/*
 * Exercises tab strips, docked groups, floating windows and popup menus as plain models, with
 * small hosts in place of the window system that answer from fields and count calls. Views go into
 * groups, groups stack inside a form and a manager owns the forms, so a change to a view is
 * checked up that chain: tab positions, group bounds, client height, window visibility. A form
 * that loses its last group is retired at once and freed by a later Collect, which the tests call
 * by hand. A group or world is declared before its views, so the views are destroyed first and can
 * still leave a living group.
 */
#include "kit/dock_model.h"

#include <gtest/gtest.h>

#include "kit/appearance.h"
#include "kit/menu_entries.h"

namespace kp {
namespace {

// A view whose tabs are opaque blocks of a given width.
struct DockTestView {
  // Each caption image gets the same size, so a tab keeps its width whichever image is shown. The
  // colour has a full alpha byte and is set before Clear, which fills the image with it.
  explicit DockTestView(int32_t tabWidth = 60, IDockViewHost* host = nullptr) : model(host) {
    for (TMemoryGraphic& image : model.CaptionImages) {
      image.SetSize(tabWidth, 18);
      image.BackgroundColour = 0xFF808080u;
      image.Clear();
    }
  }
  TDockViewModel model;
};

// Counts an offer before answering, so a view that refuses the wheel still shows that it was
// asked.
struct WheelView final : IDockViewHost {
  bool takes = false;
  int offered = 0;
  bool TakeWheel(const TDockWheel&) override {
    ++offered;
    return takes;
  }
};

// Counts the relayouts and notes being freed.
struct CountingFormHost final : IDockFormHost {
  // The flag belongs to the test and must outlive this host; with null nothing is reported.
  explicit CountingFormHost(bool* freed = nullptr) : freed(freed) {}
  ~CountingFormHost() override {
    if (freed) *freed = true;
  }
  void Relaid() override { ++relaid; }
  bool CursorPos(TPoint&) const override { return false; }
  bool* freed;
  int relaid = 0;
};

// Answers the manager from fields that a test can change between calls. ScheduleCollect only
// counts the request, so a retired form stays readable until the test itself calls Collect.
struct DockTestHost final : IDockManagerHost {
  std::unique_ptr<TDockFloatFormModel> CreateForm() override {
    ++made;
    if (refuse) return nullptr;
    auto form = std::make_unique<TDockFloatFormModel>();
    form->Frame = {3, 21, 3, 3};
    return form;
  }
  std::vector<TMonitorArea> Monitors() const override { return monitors; }
  bool OwnerClientRect(TRectLTRB& rect) const override {
    rect = client;
    return hasClient;
  }
  void FocusMainWindow() override { ++focused; }
  bool WheelToDocument(const TDockWheel&) override {
    ++documentWheels;
    return true;
  }
  void ScheduleCollect() override { ++collects; }

  // The work area ends 28 pixels above the monitor's bottom, 740 against 768, which tells apart
  // the two edges a window could snap to.
  std::vector<TMonitorArea> monitors{{{0, 0, 1024, 768}, {0, 0, 1024, 740}}};
  TRectLTRB client{};
  bool hasClient = false;
  bool refuse = false;
  int made = 0, focused = 0, documentWheels = 0, collects = 0;
};

// A manager with one window of the given groups, each of the given views.
struct DockTestWorld {
  // The manager keeps a pointer to the host, so the host is declared first and destroyed last.
  DockTestHost host;
  TDockFloatManager manager{&host};
  // The manager takes ownership, and the returned pointer stays good until the form is collected.
  // The frame takes 21 pixels at the top and 3 on the other sides, so {100, 100, 316, 240} leaves
  // a client area of 210 by 116.
  TDockFloatFormModel* AddWindow(TRectLTRB rect) {
    auto owned = std::make_unique<TDockFloatFormModel>();
    owned->Frame = {3, 21, 3, 3};
    owned->SetWindowRect(rect);
    owned->Visible = true;
    return manager.AddForm(std::move(owned));
  }
};

// Unsqueezed, tabs start at 4 and step by their width less an overlap of 9: 4, 95, 186. The last
// would end at 186 + 91 = 277, which is 107 past the limit of 200 - 30 = 170. The two steps share
// that: the second tab moves back 54 (53.5 rounded) to 41, the third the full 107 to 79.
TEST(DockStrip, ThreeTabsSqueezedToEndThirtyPixelsBeforeTheRightEdge) {
  TDockViewManager group;
  DockTestView a(100), b(100), c(100);
  group.AddView(&a.model);
  group.AddView(&b.model);
  group.AddView(&c.model);
  group.SetBounds({0, 0, 200, 19});
  EXPECT_EQ(a.model.TabLeft, 4);
  EXPECT_EQ(b.model.TabLeft, 95 - 54);
  EXPECT_EQ(c.model.TabLeft + 100 - 9, 200 - 30);
  // The active (last) tab is drawn over its neighbour: the overlap is its.
  EXPECT_EQ(group.TabAtPos(c.model.TabLeft + 2, 10), 2);
  EXPECT_EQ(group.TabAtPos(a.model.TabLeft + 2, 10), 0);
  EXPECT_EQ(group.TabAtPos(199, 10), -1);
}

// Each shift is rounded from the whole overflow, not added up from rounded steps: 107 / 3 gives 36
// for the second tab and 214 / 3 gives 71, not 72, for the third. As the closed view counts too,
// the last open tab stays at 115 instead of the 79 it gets among three views.
TEST(DockStrip, SqueezeDividesByEveryViewClosedOnesIncluded) {
  TDockFloatFormModel form;
  DockTestView a(100), b(100), c(100), closed(100);
  form.InsertView(-1, &a.model);
  TDockViewManager* group = form.GetGroup(0);
  group->AddView(&b.model);
  group->AddView(&c.model);
  group->AddView(&closed.model);
  group->SetActiveIndex(0);
  // Written straight to the field, so the SetBounds below is what lays the strip out without this
  // tab.
  closed.model.Opened = false;
  group->SetBounds({0, 0, 200, 19});
  // Three open tabs overflow by 107; four views share it: 107 / 3 per step.
  EXPECT_EQ(b.model.TabLeft, 95 - 36);
  EXPECT_EQ(c.model.TabLeft, 186 - 71);
}

TEST(DockStrip, ViewWithoutMenuShowsTheDisabledButtonAndIgnoresPresses) {
  TDockViewManager group;
  DockTestView a;
  group.AddView(&a.model);
  group.SetBounds({0, 0, 200, 19});
  const TRectLTRB button = group.MenuButtonRect();
  const TMemoryGraphic& disabled = AppearanceManager().GetMenuButtonImage(2);
  TMemoryGraphic expected(TRasterSize{200, 19}, 0);
  int differences = 0;
  // Only pixels with full alpha are compared. Where the button image is partly clear the strip
  // behind shows through, and the colours may differ.
  for (int32_t y = 0; y < disabled.Height(); ++y)
    for (int32_t x = 0; x < disabled.Width(); ++x)
      if ((disabled.GetPixel(x, y) >> 24) == 255 &&
          group.Image.GetPixel(button.l + x, button.t + y) != disabled.GetPixel(x, y))
        ++differences;
  EXPECT_EQ(differences, 0);
  group.MouseDown(button.l + 5, button.t + 5);
  EXPECT_FALSE(group.MenuHot);
  EXPECT_EQ(group.MouseMode, 0);
}

// Acts as a user who picks the first entry and records where the menu was asked to open. The
// result of Run is an entry's index, not its id: returning 0 runs the entry whose id is 7.
struct ChoosingRunner final : IMenuRunner {
  int32_t Run(TPopupMenuModel&, TPoint at, const TRectLTRB& keepClear) override {
    ++runs;
    lastAt = at;
    lastClear = keepClear;
    return 0;
  }
  int runs = 0;
  TPoint lastAt;
  TRectLTRB lastClear;
};

// The runner is given screen coordinates. The area to keep clear is the button's rectangle moved
// by the client origin, and the menu opens at the button's left edge, 19 pixels below the origin,
// where the first strip ends.
TEST(DockStrip, MenuButtonRunsTheViewsMenuBelowItself) {
  DockTestWorld world;
  TDockFloatFormModel* form = world.AddWindow({100, 100, 316, 240});
  DockTestView a;
  int clicked = 0;
  TPopupMenuModel menu;
  menu.Add("&Close", 7, [&] { ++clicked; });
  a.model.SetPopupMenu(&menu);
  form->InsertView(-1, &a.model);
  ChoosingRunner runner;
  IMenuRunner* previous = InstallMenuRunner(&runner);
  TDockViewManager* group = form->GetGroup(0);
  const TRectLTRB button = group->MenuButtonRect();
  group->MouseDown(button.l + 3, button.t + 3);
  // The earlier runner goes back before the checks, because this one lives on the test's stack and
  // must not stay installed after it.
  InstallMenuRunner(previous);
  EXPECT_EQ(runner.runs, 1);
  EXPECT_EQ(clicked, 1);
  const TPoint origin = form->ClientOrigin();
  EXPECT_EQ(runner.lastClear, (TRectLTRB{origin.x + button.l, origin.y + button.t,
                                         origin.x + button.r, origin.y + button.b}));
  EXPECT_EQ(runner.lastAt, (TPoint{origin.x + button.l, origin.y + 19}));
  EXPECT_FALSE(group->MenuHot);  // the cursor cannot be read: not over it
}

// Closing the only open view hides the window and leaves Opened set, so the flag alone does not
// tell whether the view can be seen. GetViewState does: 3 while the window is hidden, 0 once it is
// back.
TEST(DockViews, ClosingTheOnlyOpenViewHidesTheWindowAndReopeningShowsIt) {
  DockTestWorld world;
  TDockFloatFormModel* form = world.AddWindow({100, 100, 316, 240});
  DockTestView a;
  form->InsertView(-1, &a.model);
  ASSERT_TRUE(form->Visible);
  a.model.SetOpened(false);
  EXPECT_FALSE(form->Visible);
  EXPECT_TRUE(a.model.Opened);  // the view shown when the window comes back
  EXPECT_EQ(a.model.GetViewState(), 3);
  a.model.SetOpened(true);
  EXPECT_TRUE(form->Visible);
  EXPECT_EQ(a.model.GetViewState(), 0);
}

TEST(DockViews, ClosingTheLastOpenViewOfOneOfTwoGroupsRollsItUp) {
  DockTestWorld world;
  TDockFloatFormModel* form = world.AddWindow({100, 100, 316, 400});
  DockTestView a, b, c;
  // Index -1 puts a view into a new group at the bottom, while an existing index adds it to that
  // group as the shown tab. Group 0 therefore holds a, and group 1 holds b and c with c shown.
  form->InsertView(-1, &a.model);
  form->InsertView(-1, &b.model);
  form->InsertView(1, &c.model);
  ASSERT_EQ(form->GetGroupCount(), 2);
  // Closing the tab behind the shown one keeps the shown one.
  b.model.SetOpened(false);
  EXPECT_EQ(form->GetGroup(1)->ActiveView(), &c.model);
  EXPECT_FALSE(form->GetGroup(1)->IsRolledUp());
  // Closing the shown one of two open views moves to the other.
  b.model.SetOpened(true);
  b.model.SetOpened(false);
  EXPECT_EQ(form->GetGroup(1)->ActiveView(), &c.model);
  c.model.SetOpened(false);
  EXPECT_TRUE(form->GetGroup(1)->IsRolledUp());
  EXPECT_TRUE(form->Visible);
  EXPECT_EQ(c.model.GetViewState(), 2);
  // The client height follows the roll-up: 19 + 96 for the first group and just the 23 pixel strip
  // of the second make 138.
  EXPECT_EQ(form->ClientHeight, 19 + 96 + 23);
}

// The client height is 19 with the strip alone and 115 with the 96 pixel view below it. The tab is
// 60 pixels wide, so x = 190 is well past it.
TEST(DockViews, DoubleClicksOnATabRollTheGroupUpAndDown) {
  DockTestWorld world;
  TDockFloatFormModel* form = world.AddWindow({100, 100, 316, 240});
  DockTestView a;
  form->InsertView(-1, &a.model);
  TDockViewManager* group = form->GetGroup(0);
  const int32_t x = a.model.TabLeft + 5;
  group->DoubleClick(x, 8);
  EXPECT_TRUE(group->IsRolledUp());
  EXPECT_EQ(form->ClientHeight, 19);
  group->DoubleClick(x, 8);
  EXPECT_FALSE(group->IsRolledUp());
  EXPECT_EQ(form->ClientHeight, 19 + 96);
  // Off every tab nothing happens.
  group->DoubleClick(190, 8);
  EXPECT_FALSE(group->IsRolledUp());
}

TEST(DockViews, PressOnTheTopOfTheSecondStripResizesTheGroupAbove) {
  DockTestWorld world;
  TDockFloatFormModel* form = world.AddWindow({100, 100, 316, 400});
  auto* host = new CountingFormHost;
  // OwnedHost takes ownership, so the raw pointers in Host and in the test stay good for as long
  // as the form keeps it.
  form->OwnedHost.reset(host);
  form->Host = host;
  DockTestView a, b;
  form->InsertView(-1, &a.model);
  form->InsertView(-1, &b.model);
  TDockViewManager* second = form->GetGroup(1);
  // The top of a lower strip is a splitter: a press at y = 2 gives mode 2, and the move to y = 12
  // adds the 10 pixels to the view above, 96 to 106. The second strip moves down by the same
  // amount.
  second->MouseDown(b.model.TabLeft + 5, 2);
  EXPECT_EQ(second->MouseMode, 2);
  second->MouseMove(b.model.TabLeft + 5, 12, 4);
  EXPECT_EQ(a.model.Height, 106);
  EXPECT_EQ(form->ClientHeight, 19 + 106 + 23 + 96);
  EXPECT_EQ(second->Bounds.t, 19 + 106);
  // Below the splitter a press on a tab arms a drag instead.
  second->MouseUp();
  second->MouseDown(b.model.TabLeft + 5, 10);
  EXPECT_EQ(second->MouseMode, 1);
  second->MouseUp();
  // Past the view's smallest height the resize fails, and the window is laid
  // out and repainted all the same.
  second->MouseDown(b.model.TabLeft + 5, 2);
  // Read after the press, so that an increase can only come from the move.
  const int relaid = host->relaid;
  second->MouseMove(b.model.TabLeft + 5, -200, 4);
  EXPECT_EQ(a.model.Height, 96);
  EXPECT_GT(host->relaid, relaid);
}

// The last argument of MouseMove is the threshold, and the distance has to exceed it. From x = 10,
// a move to 14 is 4 pixels and starts nothing; 15 is 5 pixels and starts the drag.
TEST(DockViews, DragStartsPastTheThreshold) {
  struct DragHost final : IDockViewHost {
    int drags = 0;
    void BeginDockDrag() override { ++drags; }
  } host;
  TDockViewManager group;
  DockTestView a(60, &host);
  group.AddView(&a.model);
  group.MouseDown(10, 8);
  group.MouseMove(14, 8, 4);
  EXPECT_EQ(host.drags, 0);
  group.MouseMove(15, 8, 4);
  EXPECT_EQ(host.drags, 1);
}

// SnapRect changes the rectangle in place and reports whether it did. An edge pulls from up to 8
// pixels away and the whole rectangle shifts, so its size stays: left 1032 goes to 1024 and right
// 1232 to 1224, while 1033 is left alone.
TEST(DockFloat, SnapRectTable) {
  DockTestWorld world;
  // Two monitors side by side; the second's work area leaves 40 pixels at
  // its top.
  world.host.monitors = {{{0, 0, 1024, 768}, {0, 0, 1024, 740}},
                         {{1024, 0, 2048, 768}, {1024, 40, 2048, 768}}};
  struct Row {
    TRectLTRB in, out;
    bool snapped;
  } rows[] = {
      {{1032, 300, 1232, 500}, {1024, 300, 1224, 500}, true},   // 8 from the left edge
      {{1033, 300, 1233, 500}, {1033, 300, 1233, 500}, false},  // 9 stays
      {{1500, 48, 1700, 248}, {1500, 40, 1700, 240}, true},     // 8 below the work top
      {{1500, 49, 1700, 249}, {1500, 49, 1700, 249}, false},
      {{1840, 300, 2040, 500}, {1848, 300, 2048, 500}, true},   // right edge, from inside
      {{8, 300, 208, 500}, {0, 300, 200, 500}, true},           // the first monitor too
      {{400, 535, 600, 732}, {400, 543, 600, 740}, true},       // bottom onto the task bar
  };
  // Each row works on a copy, and the rows that do not snap also check that the rectangle comes
  // back unchanged.
  for (const Row& row : rows) {
    TRectLTRB rect = row.in;
    EXPECT_EQ(world.manager.SnapRect(rect, nullptr, false), row.snapped);
    EXPECT_EQ(rect, row.out) << row.in.l << "," << row.in.t;
  }
}

TEST(DockFloat, SnapsBesideAnotherWindowWithTheTopsAligned) {
  DockTestWorld world;
  TDockFloatFormModel* other = world.AddWindow({300, 200, 500, 400});
  TDockFloatFormModel* moving = world.AddWindow({600, 600, 800, 700});
  // The grip is 50 right of and 10 below the window's corner at (600, 600), and MoveTo keeps that
  // offset. The cursor at (553, 215) thus proposes a corner at (503, 205), which is pulled to
  // (500, 200).
  moving->BeginMove({650, 610});
  // Dropped 3 pixels right of the other, tops 5 apart.
  const TRectLTRB rect = moving->MoveTo({553, 215});
  EXPECT_EQ(rect, (TRectLTRB{500, 200, 700, 300}));
  // Above it, lefts 6 apart: bottom onto its top, lefts aligned.
  TRectLTRB above{306, 95, 506, 195};
  // Both axes are pulled at once: the bottom goes from 195 to 200 and the left from 306 to 300.
  EXPECT_TRUE(world.manager.SnapRect(above, moving, true));
  EXPECT_EQ(above, (TRectLTRB{300, 100, 500, 200}));
  // A window does not snap to itself when it is excluded, and hidden ones
  // pull nothing.
  TRectLTRB self{305, 205, 505, 405};
  // The rectangle is only 5 pixels off the other window's own position, so it would snap if that
  // window were not the one excluded.
  EXPECT_FALSE(world.manager.SnapRect(self, other, true));
  other->Visible = false;
  TRectLTRB beside{503, 205, 703, 405};
  EXPECT_FALSE(world.manager.SnapRect(beside, moving, true));
}

TEST(DockFloat, SnapsInsideTheMainWindowsDocumentArea) {
  DockTestWorld world;
  // Without this flag the host reports that there is no document area. The left edge at 106 is 6
  // from the area's edge and far from the monitor's, so the area alone explains the snap.
  world.host.hasClient = true;
  world.host.client = {100, 120, 900, 700};
  TRectLTRB rect{106, 300, 306, 500};
  EXPECT_TRUE(world.manager.SnapRect(rect, nullptr, false));
  EXPECT_EQ(rect, (TRectLTRB{100, 300, 300, 500}));
}

// Points are in client coordinates, outlines in screen ones. With two groups, 0 and 1 mean a drop
// into that group, 2 a new group on top, 3 the seam between them and -1 the end of the window. The
// second group starts at y = 115, and its seam covers 111 to 121, four pixels above and six below.
// The stack ends at 115 + 23 + 96 = 234, and from 230 on the answer is -1.
TEST(DockFloat, DropPositionsAndOutlines) {
  DockTestWorld world;
  TDockFloatFormModel* form = world.AddWindow({100, 100, 316, 400});
  DockTestView a, b;
  form->InsertView(-1, &a.model);
  form->InsertView(-1, &b.model);
  const TPoint o = form->ClientOrigin();
  TRectLTRB outline;
  struct Row {
    int32_t y, position;
  } rows[] = {{0, 2}, {2, 2}, {3, 0}, {110, 0}, {111, 3}, {115 + 6, 3}, {115 + 7, 1},
              {115 + 23 + 96 - 5, 1}, {115 + 23 + 96 - 4, -1}, {400, -1}};
  for (const Row& row : rows)
    EXPECT_EQ(form->DropPosition({20, row.y}, outline), row.position) << row.y;
  EXPECT_EQ(form->DropPosition({20, 1}, outline), 2);
  // A drop on an edge is outlined as a bar reaching 4 pixels to each side of it. A drop into a
  // group outlines the group itself, for the second one without the top 4 pixels of its strip.
  EXPECT_EQ(outline, (TRectLTRB{o.x, o.y - 4, o.x + 210, o.y + 4}));
  EXPECT_EQ(form->DropPosition({20, 50}, outline), 0);
  EXPECT_EQ(outline, (TRectLTRB{o.x, o.y, o.x + 210, o.y + 115}));
  EXPECT_EQ(form->DropPosition({20, 130}, outline), 1);
  EXPECT_EQ(outline, (TRectLTRB{o.x, o.y + 115 + 4, o.x + 210, o.y + 234}));
  EXPECT_EQ(form->DropPosition({20, 500}, outline), -1);
  EXPECT_EQ(outline, (TRectLTRB{o.x, o.y + 230, o.x + 210, o.y + 238}));
}

TEST(DockFloat, DropInTheTopOfTheFirstGroupMakesANewGroupOnTop) {
  DockTestWorld world;
  TDockFloatFormModel* source = world.AddWindow({500, 100, 716, 240});
  TDockFloatFormModel* target = world.AddWindow({100, 100, 316, 240});
  DockTestView a, b, moved;
  target->InsertView(-1, &a.model);
  target->InsertView(-1, &b.model);
  source->InsertView(-1, &moved.model);
  // At y = 2 the point is still in the top band of the first group, so the view gets a group of
  // its own and the two old groups each move down an index.
  moved.model.EndDock(*target, {20, 2});
  ASSERT_EQ(target->GetGroupCount(), 3);
  EXPECT_EQ(target->GetGroup(0)->GetView(0), &moved.model);
  EXPECT_EQ(target->GetGroup(1)->GetView(0), &a.model);
  EXPECT_TRUE(target->GetGroup(0)->IsFirst);
  EXPECT_FALSE(target->GetGroup(1)->IsFirst);
  // The source window lost its last group: out of the list at once, freed
  // only by Collect.
  EXPECT_EQ(world.manager.GetFormCount(), 1);
  EXPECT_TRUE(world.manager.HasRetired());
  EXPECT_GT(world.host.collects, 0);
  world.manager.Collect();
  EXPECT_FALSE(world.manager.HasRetired());
}

TEST(DockFloat, DropOnAGroupOfTheSameWindowKeepsTheChosenGroup) {
  // The view's own group goes away when it leaves; the group it was dropped
  // on moves up an index and still receives it.
  DockTestWorld world;
  TDockFloatFormModel* form = world.AddWindow({100, 100, 316, 500});
  DockTestView a, b, c;
  form->InsertView(-1, &a.model);
  form->InsertView(-1, &b.model);
  form->InsertView(-1, &c.model);
  // The point y = 155 is in b's group, index 1, past the seam that ends at 121. When a's group
  // disappears, b's becomes index 0; using the old index would drop the view into c's group.
  a.model.EndDock(*form, {20, 115 + 40});
  ASSERT_EQ(form->GetGroupCount(), 2);
  EXPECT_EQ(form->GetGroup(0)->GetViewCount(), 2);
  EXPECT_EQ(form->GetGroup(0)->GetView(1), &a.model);
  EXPECT_EQ(form->GetGroup(0)->ActiveView(), &a.model);
  EXPECT_TRUE(form->GetGroup(0)->IsFirst);
  world.manager.Collect();
  EXPECT_EQ(a.model.GetFloatForm(), form);
}

TEST(DockFloat, DropOnItsOwnLoneGroupUnrollsIt) {
  DockTestWorld world;
  TDockFloatFormModel* form = world.AddWindow({100, 100, 316, 240});
  DockTestView a;
  form->InsertView(-1, &a.model);
  form->SetRolledUp(true);
  // At y = 2 a drop would otherwise make a new group on top. For the only view of the only group
  // that would change nothing, so the drop just unrolls the window.
  a.model.EndDock(*form, {20, 2});
  EXPECT_EQ(form->GetGroupCount(), 1);
  EXPECT_FALSE(form->IsRolledUp());
}

TEST(DockFloat, RemovingTheLastViewFreesTheWindowOnlyAtCollect) {
  DockTestWorld world;
  bool freed = false;
  TDockFloatFormModel* form = world.AddWindow({100, 100, 316, 240});
  // The form owns this host, so the flag turns true when the form itself is destroyed.
  form->OwnedHost = std::make_unique<CountingFormHost>(&freed);
  DockTestView a;
  form->InsertView(-1, &a.model);
  EXPECT_TRUE(world.manager.UndockView(&a.model));
  EXPECT_FALSE(freed);
  // The caller may still look at the window it worked on.
  EXPECT_EQ(form->GetGroupCount(), 0);
  EXPECT_FALSE(form->Visible);
  EXPECT_EQ(world.manager.IndexOfForm(form), -1);
  EXPECT_EQ(a.model.Manager, nullptr);
  world.manager.Collect();
  EXPECT_TRUE(freed);
  // The view no longer belongs to a group, so there is nothing to undock and the call reports
  // false.
  EXPECT_FALSE(world.manager.UndockView(&a.model));
}

TEST(DockFloat, ViewFreedInsideAGroupLeavesIt) {
  DockTestWorld world;
  TDockFloatFormModel* form = world.AddWindow({100, 100, 316, 240});
  DockTestView kept;
  form->InsertView(-1, &kept.model);
  {
    // This view dies while the group still lists it. Its destruction has to take it out and leave
    // the other view shown, or the group would keep a dangling pointer.
    DockTestView gone;
    form->InsertView(0, &gone.model);
  }
  EXPECT_EQ(form->GetGroup(0)->GetViewCount(), 1);
  EXPECT_EQ(form->GetGroup(0)->ActiveView(), &kept.model);
}

TEST(DockFloat, DropOutsideMakesAWindowAtTheOutlineOrNothingWhenItCannotBeMade) {
  DockTestWorld world;
  TDockFloatFormModel* form = world.AddWindow({100, 100, 316, 400});
  DockTestView a, b;
  form->InsertView(-1, &a.model);
  form->InsertView(0, &b.model);
  const TRectLTRB outline = b.model.FloatOutline({600, 300});
  // The window's corner goes to the given point, and the frame is added around the view: 216 wide
  // and 138 high. The outline allows 18 for the strip and the docked window uses 19, so later only
  // the corner is compared with it.
  EXPECT_EQ(outline, (TRectLTRB{600, 300, 600 + 3 + 210 + 3, 300 + 21 + 96 + 18 + 3}));
  world.host.refuse = true;
  // A host that returns null makes this fail before EndDock is reached, so the view is still in
  // its old window.
  EXPECT_EQ(world.manager.CreateFloatForm(), nullptr);
  EXPECT_EQ(b.model.GetFloatForm(), form);
  world.host.refuse = false;
  TDockFloatFormModel* made = world.manager.CreateFloatForm();
  ASSERT_NE(made, nullptr);
  made->SetWindowRect(outline);
  b.model.EndDock(*made, {10, 10});
  EXPECT_EQ(b.model.GetFloatForm(), made);
  EXPECT_TRUE(made->Visible);
  EXPECT_EQ(made->WindowRect.l, 600);
  EXPECT_EQ(made->WindowRect.t, 300);
  EXPECT_EQ(made->ClientHeight, 19 + 96);
  EXPECT_EQ(form->GetGroup(0)->GetViewCount(), 1);
}

TEST(DockFloat, CaptionDoubleClickShrinksATwoGroupWindowToItsStrips) {
  DockTestWorld world;
  TDockFloatFormModel* form = world.AddWindow({100, 100, 316, 400});
  DockTestView a, b;
  form->InsertView(-1, &a.model);
  form->InsertView(-1, &b.model);
  // Only the views fold away. The strips leave a client height of 19 + 23 = 42, and the frame's 21
  // + 3 make the window 66 high.
  form->CaptionDoubleClick();
  EXPECT_TRUE(form->IsRolledUp());
  EXPECT_EQ(form->ClientHeight, 19 + 23);
  EXPECT_EQ(form->WindowRect.b - form->WindowRect.t, 21 + 19 + 23 + 3);
  form->CaptionDoubleClick();
  EXPECT_EQ(form->ClientHeight, 19 + 96 + 23 + 96);
}

TEST(DockFloat, HidingAllTwiceAndShowingOnceRestoresTheWindowsSeenBefore) {
  DockTestWorld world;
  TDockFloatFormModel* shown = world.AddWindow({100, 100, 316, 240});
  TDockFloatFormModel* hidden = world.AddWindow({400, 100, 616, 240});
  hidden->Visible = false;
  world.manager.SetAllHidden(true);
  // By now every window is hidden. Recording visibility afresh here would lose the fact that the
  // first window was shown, and the single show below could not bring it back.
  world.manager.HideAll();
  EXPECT_FALSE(shown->Visible);
  world.manager.SetAllHidden(false);
  EXPECT_TRUE(shown->Visible);
  EXPECT_EQ(shown->WindowRect, (TRectLTRB{100, 100, 316, 240}));
  EXPECT_FALSE(hidden->Visible);
  EXPECT_FALSE(world.manager.HiddenAll);
  EXPECT_EQ(world.host.focused, 1);
}

TEST(DockFloat, TrackSizesOfATwoGroupWindow) {
  DockTestWorld world;
  TDockFloatFormModel* form = world.AddWindow({100, 100, 316, 400});
  DockTestView a, b;
  b.model.Constraints = {230, 60, 0, 150};
  form->InsertView(-1, &a.model);
  form->InsertView(-1, &b.model);
  // The first two arguments are added to the width and height as the space outside the client
  // area, and the last holds the sizes to start from. Only the last view's limits stretch the
  // range: the fixed part is 19 + 96 + 23 + 24 = 162, so its 60 and 150 give 222 and 312. Rolled
  // up, both ends are 162.
  const TDockTrackSizes sizes = form->TrackSizes(6, 24, {100, 30, 0, 5000});
  EXPECT_EQ(sizes.MinWidth, 230 + 6);
  EXPECT_EQ(sizes.MinHeight, 19 + 96 + 60 + 23 + 24);
  EXPECT_EQ(sizes.MaxHeight, 19 + 96 + 150 + 23 + 24);
  // A last view without a height limit leaves the maximum alone; rolled up,
  // the strip is the limit.
  b.model.Constraints.MaxHeight = 0;
  EXPECT_EQ(form->TrackSizes(6, 24, {100, 30, 0, 5000}).MaxHeight, 5000);
  form->GetGroup(1)->SetRolledUp(true);
  const TDockTrackSizes rolled = form->TrackSizes(6, 24, {100, 30, 0, 5000});
  EXPECT_EQ(rolled.MinHeight, 19 + 96 + 23 + 24);
  EXPECT_EQ(rolled.MaxHeight, 19 + 96 + 23 + 24);
}

TEST(DockFloat, WheelGoesToTheFirstViewThatTakesItElseTheDocument) {
  DockTestWorld world;
  TDockFloatFormModel* first = world.AddWindow({100, 100, 316, 400});
  TDockFloatFormModel* second = world.AddWindow({400, 100, 616, 400});
  WheelView h1, h2, h3;
  DockTestView a(60, &h1), b(60, &h2), c(60, &h3);
  first->InsertView(-1, &a.model);
  first->InsertView(0, &b.model);
  second->InsertView(-1, &c.model);
  // The first view keeps refusing, so the wheel must pass it and stop at the second, before it
  // reaches the other window.
  h2.takes = h3.takes = true;
  EXPECT_TRUE(world.manager.BroadcastWheel(TDockWheel{120, {}, 0, nullptr}));
  EXPECT_EQ(h1.offered, 1);
  EXPECT_EQ(h2.offered, 1);
  EXPECT_EQ(h3.offered, 0);
  EXPECT_EQ(world.host.documentWheels, 0);
  h2.takes = h3.takes = false;
  // With each view refusing, the offer runs through both windows to the document, and the result
  // is true because the host takes it there.
  EXPECT_TRUE(world.manager.BroadcastWheel(TDockWheel{-120, {}, 0, nullptr}));
  EXPECT_EQ(h3.offered, 1);
  EXPECT_EQ(world.host.documentWheels, 1);
}

TEST(PopupMenuModel, ChooseSkipsWhatCannotBeChosen) {
  TPopupMenuModel menu;
  int ran = 0;
  menu.Add("&One", 1, [&] { ++ran; });
  menu.AddSeparator();
  const int32_t off = menu.Add("Off", 2, [&] { ran += 10; });
  menu.Entries()[static_cast<size_t>(off)].Enabled = false;
  const int32_t gone = menu.Add("Gone", 3, [&] { ran += 100; });
  menu.Entries()[static_cast<size_t>(gone)].Visible = false;
  // In turn: before the start, the separator, the disabled entry, the invisible one and past the
  // end. The callbacks add 1, 10 and 100, so a wrong total would tell which entry ran.
  for (int32_t i : {-1, 1, 2, 3, 4}) EXPECT_FALSE(menu.Choose(i)) << i;
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(menu.Choose(0));
  EXPECT_EQ(ran, 1);
  // The lookup goes by id: the entry with id 2 sits at index 2 only because the separator takes
  // index 1.
  EXPECT_EQ(menu.Find(2), &menu.Entries()[2]);
  EXPECT_EQ(menu.Find(0), nullptr);  // separators have no id
  EXPECT_TRUE(menu.HasChoosable());
}

TEST(PopupMenuModel, PlacementTable) {
  const TMonitorArea monitors[] = {{{0, 0, 800, 600}, {0, 0, 800, 560}}};
  // The work area, 560 high, sets the limits, not the monitor's 600. A 200 high menu at y = 500
  // would end at 700, so it goes to 485 - 200 = 285. One of 380 at 190 would end at 570 and has no
  // room above 175, so it starts at 560 - 380 = 180. One 150 wide at x = 750 moves to 800 - 150 =
  // 650.
  struct Row {
    TRasterSize size;
    TPoint at;
    TRectLTRB keepClear;
    TPoint place;
  } rows[] = {
      // Room below the button.
      {{150, 200}, {100, 120}, {100, 105, 117, 120}, {100, 120}},
      // Only above: the menu ends at the button's top.
      {{150, 200}, {100, 500}, {100, 485, 117, 500}, {100, 285}},
      // Neither: from the work area's bottom, over the button.
      {{150, 380}, {100, 190}, {100, 175, 117, 190}, {100, 180}},
      // Taller than the work area: from its top.
      {{150, 700}, {100, 190}, {100, 175, 117, 190}, {100, 0}},
      // Too far right: moved left into the work area.
      {{150, 200}, {750, 120}, {750, 105, 767, 120}, {650, 120}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(PlaceMenu(monitors, row.size, row.at, row.keepClear), row.place)
        << row.at.x << "," << row.at.y;
}

}  // namespace
}  // namespace kp
