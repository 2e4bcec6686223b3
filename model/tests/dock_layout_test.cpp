/*
 * Checks how the dock panels are arranged, stored and restored, with a fake host in place of real
 * windows. A reset places the forms, storing writes them into a profile, and restoring that
 * profile into a second, untouched set of panels must give the same records when stored again. The
 * manager's form 0 is the tool window, so floating forms start at 1 there, while the profile
 * counts them without the tool window. A damaged profile is expected to end in the same
 * arrangement as a reset.
 */
#include "model/dock_layout.h"

#include <gtest/gtest.h>

#include <memory>

namespace kp {
namespace {

// Forms with a frame, one monitor, a document area.
class FakeDockHost final : public IDockManagerHost {
 public:
  std::unique_ptr<TDockFloatFormModel> CreateForm() override {
    // Lets a test play a host that cannot supply a window; callers then get no form at all.
    if (refuse) return nullptr;
    auto form = std::make_unique<TDockFloatFormModel>();
    form->Frame = {3, 19, 3, 3};
    form->SetWindowRect({0, 0, 202, 113});
    return form;
  }
  std::vector<TMonitorArea> Monitors() const override {
    // The second rectangle ends 40 above the first at the bottom. The areas used by the tests lie
    // inside both.
    return {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}};
  }
  bool refuse = false;
  int32_t focused = 0;
  // Counts the calls, so that a test can ask for exactly one focus change per reset.
  void FocusMainWindow() override { ++focused; }
};

constexpr TRectLTRB kArea{100, 60, 1300, 900};

// The tool window and ten views with the panels' limits.
struct Panels {
  FakeDockHost host;
  // The manager is given the host's address, so the host is declared first: it is built before the
  // manager and destroyed after it.
  TDockFloatManager manager{&host};
  // This array owns the views; the one below holds plain pointers to them under the same indexes.
  std::array<std::unique_ptr<TDockViewModel>, kDockViewCount> owned;
  TDockViews views{};

  Panels() {
    // Has to be the first form added. That makes it form 0, on which every form index in these
    // tests relies.
    auto tools = std::make_unique<TDockFloatFormModel>();
    tools->DockSite = false;
    tools->Visible = true;
    tools->WindowRect = {0, 0, 56, 330};
    manager.AddForm(std::move(tools));
    for (int32_t v = 0; v < kDockViewCount; ++v) {
      owned[v] = std::make_unique<TDockViewModel>();
      views[v] = owned[v].get();
    }
    views[kOptionView]->Constraints = {210, 144, 0, 192};
    views[kLoupeView]->Constraints = {210, 96, 0, 320};
    views[kInfomationView]->Constraints = {210, 96, 210, 96};
    views[kColorView]->Constraints = {210, 98, 0, 266};
  }
  // Every call makes a new layout object over the same manager and views. A setting such as
  // layerViewHeight is therefore lost with the object, and a test that changes it must keep the
  // layout in a variable.
  TDockLayout Layout() { return TDockLayout(manager, views); }
  TDockFloatFormModel& Form(int32_t index) { return *manager.GetForm(index); }
  CAppProfile Stored() {
    CAppProfile profile;
    Layout().StoreLayout(profile);
    return profile;
  }
};

// The stored arrangement, field by field.
void ExpectSameLayout(const CAppProfile& a, const CAppProfile& b) {
  // The form counts come first because the loop below runs to a's count for both profiles. A
  // failed ASSERT leaves only this function, and the calling test goes on.
  ASSERT_EQ(a.FloatFormCount, b.FloatFormCount);
  // The panes of all forms stand in one flat array, so the number in use is the sum of the forms'
  // pane counts. The default arrangement has five forms of one pane each and compares five
  // entries; whatever lies behind them is ignored.
  int32_t panes = 0;
  for (int32_t f = 0; f < a.FloatFormCount; ++f) {
    const TFloatFormRecord &x = a.FloatForms[f], &y = b.FloatForms[f];
    EXPECT_EQ(x.PaneCount, y.PaneCount) << f;
    EXPECT_EQ(x.Visible, y.Visible) << f;
    EXPECT_EQ(x.X, y.X) << f;
    EXPECT_EQ(x.Y, y.Y) << f;
    EXPECT_EQ(x.Width, y.Width) << f;
    EXPECT_EQ(x.Height, y.Height) << f;
    panes += x.PaneCount;
  }
  for (int32_t p = 0; p < panes; ++p) {
    const TFloatPaneRecord &x = a.FloatPanes[p], &y = b.FloatPanes[p];
    EXPECT_EQ(x.ParentForm, y.ParentForm) << p;
    EXPECT_EQ(x.PaneIndex, y.PaneIndex) << p;
    EXPECT_EQ(x.ViewCount, y.ViewCount) << p;
    EXPECT_EQ(x.ActiveView, y.ActiveView) << p;
    EXPECT_EQ(x.Collapse, y.Collapse) << p;
  }
  for (int32_t v = 0; v < kDockViewCount; ++v) {
    const TDockViewRecord &x = a.DockViews[v], &y = b.DockViews[v];
    EXPECT_EQ(x.ParentForm, y.ParentForm) << kDockViewNames[v];
    EXPECT_EQ(x.ParentPane, y.ParentPane) << kDockViewNames[v];
    EXPECT_EQ(x.ViewIndex, y.ViewIndex) << kDockViewNames[v];
    EXPECT_EQ(x.Visible, y.Visible) << kDockViewNames[v];
    EXPECT_EQ(x.Width, y.Width) << kDockViewNames[v];
    EXPECT_EQ(x.Height, y.Height) << kDockViewNames[v];
  }
  EXPECT_EQ(a.ToolFormVisible, b.ToolFormVisible);
  EXPECT_EQ(a.ToolFormX, b.ToolFormX);
  EXPECT_EQ(a.ToolFormY, b.ToolFormY);
}

// Edges that merely touch do not count: a form ending at 500 and one starting at 500 fail the
// strict comparison. Forms docked edge to edge therefore pass.
bool Overlap(const TRectLTRB& a, const TRectLTRB& b) {
  return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b;
}

TEST(DockLayout, DefaultArrangement) {
  Panels panels;
  panels.Layout().ResetPosition(kArea);
  // The tool window, four forms in the column and the loupe's form.
  ASSERT_EQ(panels.manager.GetFormCount(), 6);
  // The tool window at the area's top left.
  EXPECT_EQ(panels.Form(0).WindowRect.l, kArea.l);
  EXPECT_EQ(panels.Form(0).WindowRect.t, kArea.t);
  EXPECT_TRUE(panels.Form(0).Visible);
  // The column: its tabs, top to bottom along the right edge, the last
  // reaching the bottom.
  const std::vector<std::vector<int32_t>> column = {
      {kNavigatorView, kInfomationView, kEventView},
      {kOptionView},
      {kColorView, kSwatchView, kBrushListView},
      {kLayerView, kMaskView}};
  // Carries the bottom of one form to the next as its expected top. Together with the check
  // against the area's bottom after the loop, this rules out gaps as well as overlaps in the
  // column.
  int32_t top = kArea.t;
  for (size_t f = 0; f < column.size(); ++f) {
    TDockFloatFormModel& form = panels.Form(static_cast<int32_t>(f) + 1);
    EXPECT_TRUE(form.Visible);
    EXPECT_EQ(form.WindowRect.r, kArea.r) << f;
    EXPECT_EQ(form.WindowRect.t, top) << f;
    top = form.WindowRect.b;
    ASSERT_EQ(form.GetGroupCount(), 1);
    const TDockViewManager& group = *form.GetGroup(0);
    EXPECT_EQ(group.ActiveIndex, 0);
    ASSERT_EQ(group.GetViewCount(), static_cast<int32_t>(column[f].size()));
    for (size_t v = 0; v < column[f].size(); ++v)
      EXPECT_EQ(group.GetView(static_cast<int32_t>(v)), panels.views[column[f][v]]);
  }
  EXPECT_EQ(top, kArea.b);
  // The two are tabs of one group and so must share its height, including the one that is not in
  // front.
  EXPECT_EQ(panels.views[kMaskView]->Height, panels.views[kLayerView]->Height);
  // The loupe, square, left of the column at the top.
  TDockFloatFormModel& loupe = panels.Form(5);
  EXPECT_EQ(loupe.GetGroup(0)->GetView(0), panels.views[kLoupeView]);
  EXPECT_EQ(loupe.WindowRect.r, panels.Form(1).WindowRect.l);
  EXPECT_EQ(loupe.WindowRect.t, kArea.t);
  // Square refers to the view and not to its window: the view's height is compared with the width
  // of its bounds, without the form's frame.
  EXPECT_EQ(panels.views[kLoupeView]->Height, panels.views[kLoupeView]->Bounds.r -
                                                  panels.views[kLoupeView]->Bounds.l);
  // Nothing overlaps, every view sits in a shown form with its tab.
  for (int32_t a = 0; a < 6; ++a)
    for (int32_t b = a + 1; b < 6; ++b)
      EXPECT_FALSE(Overlap(panels.Form(a).WindowRect, panels.Form(b).WindowRect)) << a << " " << b;
  for (TDockViewModel* view : panels.views) {
    ASSERT_NE(view->GetFloatForm(), nullptr);
    EXPECT_TRUE(view->Opened);
  }
  EXPECT_EQ(panels.host.focused, 1);
  // A second reset gives the same.
  const CAppProfile first = panels.Stored();
  panels.Layout().ResetPosition(kArea);
  panels.manager.Collect();
  ExpectSameLayout(panels.Stored(), first);
}

// Where the column's foot leaves the layers too little, the navigator's
// form goes below the loupe and the other three make the column; where
// there is room the column of four stays.
TEST(DockLayout, ShortAreaMovesTheNavigatorBelowTheLoupe) {
  constexpr int32_t kLayers = 180;
  {
    Panels panels;
    // Kept in a variable because layerViewHeight has to be set on the very object whose
    // ResetPosition is called.
    TDockLayout layout = panels.Layout();
    layout.layerViewHeight = kLayers;
    layout.ResetPosition(kArea);
    EXPECT_EQ(panels.Form(1).WindowRect.r, kArea.r);
    EXPECT_EQ(panels.Form(1).WindowRect.t, kArea.t);
  }
  // The same area with 580 instead of 840 in height, too little for four forms above layers of
  // 180.
  constexpr TRectLTRB kShort{100, 60, 1300, 640};
  Panels panels;
  TDockLayout layout = panels.Layout();
  layout.layerViewHeight = kLayers;
  layout.ResetPosition(kShort);
  ASSERT_EQ(panels.manager.GetFormCount(), 6);
  EXPECT_GE(panels.views[kLayerView]->Height, kLayers);
  EXPECT_EQ(panels.views[kMaskView]->Height, panels.views[kLayerView]->Height);
  int32_t top = kShort.t;
  // Moving the navigator does not renumber the forms: it is still form 1 and the loupe form 5, so
  // the remaining column is 2 to 4.
  for (int32_t f = 2; f <= 4; ++f) {
    EXPECT_EQ(panels.Form(f).WindowRect.r, kShort.r) << f;
    EXPECT_EQ(panels.Form(f).WindowRect.t, top) << f;
    top = panels.Form(f).WindowRect.b;
  }
  EXPECT_EQ(top, kShort.b);
  const TDockFloatFormModel &navigator = panels.Form(1), &loupe = panels.Form(5);
  EXPECT_EQ(navigator.GetGroup(0)->GetView(0), panels.views[kNavigatorView]);
  EXPECT_EQ(navigator.WindowRect.r, loupe.WindowRect.r);
  EXPECT_EQ(navigator.WindowRect.t, loupe.WindowRect.b);
  EXPECT_EQ(loupe.WindowRect.r, panels.Form(2).WindowRect.l);
  // Only an upper limit: unlike the column, the navigator's form need not reach the bottom of the
  // area.
  EXPECT_LE(navigator.WindowRect.b, kShort.b);
  for (int32_t a = 0; a < 6; ++a)
    for (int32_t b = a + 1; b < 6; ++b)
      EXPECT_FALSE(Overlap(panels.Form(a).WindowRect, panels.Form(b).WindowRect)) << a << " " << b;
}

// Changes one property of each kind away from the default, so that a field forgotten in storing or
// restoring shows up as a difference. The second set of panels shares nothing with the first
// except the profile.
TEST(DockLayout, StoredArrangementComesBackWhole) {
  Panels before;
  before.Layout().ResetPosition(kArea);
  // Moves of a person: a tab chosen, a group rolled up, a view closed, the
  // loupe docked under the options, a form moved and one hidden, the tool
  // window moved.
  before.Form(1).GetGroup(0)->SetActiveIndex(2);
  before.Form(3).GetGroup(0)->SetRolledUp(true);
  before.views[kMaskView]->SetOpened(false);
  // The view is taken out of its old form before it goes into the options' form, where index 1
  // makes it the second group below the options.
  before.manager.UndockView(before.views[kLoupeView]);
  before.Form(2).InsertView(1, before.views[kLoupeView]);
  before.views[kLoupeView]->SetHeight(250);
  // Fits the form to its new contents. The height is read only after this, so that the move below
  // changes the place and the width but keeps the fitted height.
  before.Form(2).UpdateClientHeight(true);
  const int32_t height = before.Form(2).WindowRect.b - before.Form(2).WindowRect.t;
  before.Form(2).SetWindowRect({40, 300, 300, 300 + height});
  before.Form(1).SetVisible(false);
  // Still 56 × 330 as in the constructor; only the place differs.
  before.Form(0).WindowRect = {7, 9, 63, 339};
  // The loupe's old form has lost its only view. Of the five floating forms four are expected in
  // the profile, the tool window not being counted.
  before.manager.Collect();
  const CAppProfile stored = before.Stored();
  ASSERT_EQ(stored.FloatFormCount, 4);

  Panels after;
  EXPECT_TRUE(after.Layout().RestoreLayout(stored, kArea));
  ExpectSameLayout(after.Stored(), stored);
  EXPECT_EQ(after.Form(0).WindowRect.l, 7);
  EXPECT_EQ(after.views[kLoupeView]->Height, 250);
  EXPECT_TRUE(after.Form(3).GetGroup(0)->IsRolledUp());
  // The mask view was closed, the navigator is open but sits in the hidden form; the two cases
  // must stay distinct after restoring.
  EXPECT_EQ(after.views[kMaskView]->GetViewState(), 1);
  EXPECT_EQ(after.views[kNavigatorView]->GetViewState(), 3);
}

TEST(DockLayout, DamagedLayoutGivesTheDefault) {
  Panels reference;
  reference.Layout().ResetPosition(kArea);
  // The starting point for every damage. It holds the default arrangement too, so the expected
  // result is the same whether it is read from here or from a reset.
  const CAppProfile good = reference.Stored();
  const CAppProfile defaults = reference.Stored();

  struct Damage {
    const char* what;
    void (*apply)(CAppProfile&);
  };
  // Each entry spoils one field of a good profile. Pane 0 holds three tabs, for instance, so a
  // count of 4 asks for a fourth that no view claims; the huge count must be turned down without
  // trying to fill it.
  const Damage damages[] = {
      {"no floating form", [](CAppProfile& p) { p.FloatFormCount = 0; }},
      {"negative form", [](CAppProfile& p) { p.DockViews[kColorView].ParentForm = -1; }},
      {"negative pane", [](CAppProfile& p) { p.DockViews[kEventView].ParentPane = -2; }},
      {"negative position", [](CAppProfile& p) { p.DockViews[kLoupeView].ViewIndex = -1; }},
      {"width 0", [](CAppProfile& p) { p.DockViews[kOptionView].Width = 0; }},
      {"height 0", [](CAppProfile& p) { p.DockViews[kMaskView].Height = 0; }},
      {"a place no view claims", [](CAppProfile& p) { p.FloatPanes[0].ViewCount = 4; }},
      {"a huge pane", [](CAppProfile& p) { p.FloatPanes[2].ViewCount = 0x7FFFFFFF; }},
  };
  for (const Damage& damage : damages) {
    CAppProfile profile = good;
    damage.apply(profile);
    Panels panels;
    panels.Layout().RestoreLayout(profile, kArea);
    panels.manager.Collect();
    // The comparison labels its failures with indexes and view names only; the trace adds which
    // damage was being tried.
    SCOPED_TRACE(damage.what);
    ExpectSameLayout(panels.Stored(), defaults);
  }
  // An active tab out of range and a form of no panes are ignored.
  CAppProfile odd = good;
  // Pane 0 has tabs 0 to 2. The bad index costs only the choice of tab: the layout is still
  // restored and the first tab is in front.
  odd.FloatPanes[0].ActiveView = 9;
  Panels panels;
  EXPECT_TRUE(panels.Layout().RestoreLayout(odd, kArea));
  EXPECT_EQ(panels.Form(1).GetGroup(0)->ActiveIndex, 0);
}

TEST(DockLayout, TwoViewsClaimingOnePlace) {
  Panels reference;
  reference.Layout().ResetPosition(kArea);
  CAppProfile profile = reference.Stored();
  // The information view claims the navigator's place (form 0, pane 0,
  // tab 0): the navigator comes first in search order and wins; the pane's
  // second tab is still the information view's, and the loser is docked
  // alone at the end.
  profile.DockViews[kEventView] = profile.DockViews[kInfomationView];
  // Must come after the event view has copied the old value. The other way round both views would
  // end up with the navigator's place and nobody would claim tab 1.
  profile.DockViews[kInfomationView] = profile.DockViews[kNavigatorView];
  // Down from three, since only tabs 0 and 1 are claimed now. A count of 3 would make this a pane
  // with an unclaimed tab, which is a different case.
  profile.FloatPanes[0].ViewCount = 2;
  Panels panels;
  panels.Layout().RestoreLayout(profile, kArea);
  // The usual six and one more for the view that lost its place; being added last, it is form 6.
  EXPECT_EQ(panels.manager.GetFormCount(), 7);
  const TDockViewManager& first = *panels.Form(1).GetGroup(0);
  ASSERT_EQ(first.GetViewCount(), 2);
  EXPECT_EQ(first.GetView(0), panels.views[kNavigatorView]);
  EXPECT_EQ(first.GetView(1), panels.views[kEventView]);
  TDockFloatFormModel& last = panels.Form(6);
  ASSERT_EQ(last.GetGroupCount(), 1);
  EXPECT_EQ(last.GetGroup(0)->GetView(0), panels.views[kInfomationView]);
  EXPECT_TRUE(last.Visible);
}

TEST(DockLayout, NoFormsMeansTheViewsWaitLoose) {
  Panels panels;
  // From here on no form can be made, so both restoring and docking a single view must fail
  // cleanly, leaving the views without a form.
  panels.host.refuse = true;
  EXPECT_FALSE(panels.Layout().RestoreLayout(CAppProfile{}, kArea));
  for (TDockViewModel* view : panels.views) EXPECT_EQ(view->GetFloatForm(), nullptr);
  EXPECT_EQ(panels.Layout().DockView(*panels.views[kLoupeView]), nullptr);
}

TEST(DockLayout, PanelCommandsNameTheirViews) {
  // The index is the command's argument. Arguments 1 to 10 name the ten views, and the values just
  // outside, 0 and 11, give -1.
  const int32_t expected[] = {-1,          kOptionView, kNavigatorView, kInfomationView,
                              kEventView,  kColorView,  kSwatchView,    kBrushListView,
                              kLayerView,  kMaskView,   kLoupeView,     -1};
  for (int32_t argument = 0; argument <= 11; ++argument)
    EXPECT_EQ(DockViewOfCommand(argument), expected[argument]) << argument;
}

TEST(DockLayout, ToolSubModeRoundTrip) {
  // Each bit alone gives its group's tool back, and that tool alone gives the
  // bit.
  const struct {
    int32_t bit, group, tool;
  } rows[] = {{0, 0, 1},   {1, 1, 4},   {2, 1, 3},   {3, 2, 6},   {4, 3, 8},   {5, 4, 10},
              {6, 4, 11},  {7, 4, 12},  {8, 4, 13},  {9, 5, 15},  {10, 5, 16}, {11, 5, 17},
              {12, 6, 19}, {13, 6, 20}, {14, 6, 21}, {15, 7, 23}, {16, 8, 25}, {17, 8, 26},
              {18, 8, 27}, {19, 10, 30}, {20, 11, 32}};
  for (const auto& row : rows) {
    // The row {5, 4, 10}, for example, decodes 32 for group 4 to tool 10. The other direction puts
    // tool 10 into slot 4 of an array of zeros and expects 32 again.
    EXPECT_EQ(DecodeToolSubMode(1 << row.bit, row.group), row.tool) << row.bit;
    std::array<uint8_t, 16> tools{};
    tools[static_cast<size_t>(row.group)] = static_cast<uint8_t>(row.tool);
    EXPECT_EQ(EncodeToolSubMode(tools), 1 << row.bit) << row.bit;
  }
  // Within a group the lower bit wins; no bit of a group: nothing
  // remembered; bits of other groups and beyond the table are ignored.
  EXPECT_EQ(DecodeToolSubMode(0b110, 1), 4);
  // Bits 5 to 8 are all set and belong to group 4; bit 5 is the lowest, so tool 10 is given.
  EXPECT_EQ(DecodeToolSubMode(0b111100000, 4), 10);
  EXPECT_EQ(DecodeToolSubMode(0b110000000, 4), 12);
  EXPECT_EQ(DecodeToolSubMode((1 << 10) | (1 << 11), 5), 16);
  EXPECT_EQ(DecodeToolSubMode((1 << 13) | (1 << 14), 6), 20);
  EXPECT_EQ(DecodeToolSubMode((1 << 17) | (1 << 18), 8), 26);
  EXPECT_EQ(DecodeToolSubMode(0, 1), -1);
  // Every bit except 1 and 2, the two of group 1, so nothing is left for that group.
  EXPECT_EQ(DecodeToolSubMode(-1 & ~0b110, 1), -1);
  // No row of the table belongs to group 9, so even a value with all bits set gives no tool.
  EXPECT_EQ(DecodeToolSubMode(-1, 9), -1);
  // Default tools have no bit.
  std::array<uint8_t, 16> defaults{};
  EXPECT_EQ(EncodeToolSubMode(defaults), 0);
}

TEST(DockLayout, ColorSamplerBits) {
  // Only the first element spells out its type; the list's type is deduced from it and the other
  // braces follow.
  for (const auto& [layout, space] : {std::pair{0, 0}, {1, 8}, {2, 3}, {3, 255}}) {
    int32_t l = -1, s = -1;
    DecodeColorSampler(EncodeColorSampler(layout, space), l, s);
    EXPECT_EQ(l, layout);
    EXPECT_EQ(s, space);
  }
  int32_t l = -1, s = -1;
  // Pins the packing itself, which a round trip alone would not: the layout counts in units of
  // 65536 and the space is added below, here 196613.
  DecodeColorSampler(3 * 65536 + 5, l, s);
  EXPECT_EQ(l, 3);
  EXPECT_EQ(s, 5);
}

}  // namespace
}  // namespace kp
