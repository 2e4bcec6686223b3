/*
 * Tests drop-down pickers against fake hosts: a popup with preset buttons and a graph, and pickers
 * that show a menu. A press asks the host for a popup or runs the installed menu runner, and the
 * result comes back as a changed value plus an OnChange event. The fakes answer at once, so each
 * press can be checked on the next line. Values are percentages in the drop-down and fractions in
 * its graph, and closing with 2 must undo what the popup changed.
 */
#include "model/option_pickers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/paint_param.h"
#include "raster/language.h"
#include "kit/menu_entries.h"

namespace kp {
namespace {

// A lone picker at a fixed screen place with no known cursor position; the popup position expected
// below comes from this rectangle.
struct OptionPickerHost : IItemPickerHost {
  std::vector<TItemPickerModel*> SiblingPickers() override { return {}; }
  TRectLTRB ScreenRect() override { return {50, 60, 80, 80}; }
  bool CursorPos(TPoint& p) override {
    p = {-1, -1};
    return false;
  }
  void Invalidate() override {}
};

// Keeps the model it was created for and confirms the opening at once, so a press returns with the
// popup already open.
struct FakeAirMapPopup : IAirMapPopupHost {
  TAirMapDropDownModel* model = nullptr;
  int creates = 0, frees = 0;
  bool createFails = false;
  TPoint at;
  bool CreatePopup(TAirMapDropDownModel& m) override {
    // Attempts are counted before the failure is reported, so a refused creation counts too.
    ++creates;
    model = &m;
    return !createFails;
  }
  void OpenPopup(TPoint p, const TRectLTRB&) override {
    at = p;
    model->PopupOpened();
  }
  void FreePopup() override { ++frees; }
};

// The host and the popup are declared before the picker: members die in reverse order, so the
// pointers given to the picker stay valid for its whole life.
struct AirMapFixture {
  AirMapFixture() {
    dropDown.SetHost(&host);
    dropDown.SetPopupHost(&popup);
    dropDown.SetSize(40, 24);
    dropDown.OnChange = [this](TItemPickerModel&) { ++changes; };
  }
  OptionPickerHost host;
  FakeAirMapPopup popup;
  TAirMapDropDownModel dropDown;
  int changes = 0;
};

TEST(AirMapDropDown, KindZeroTogglesAndANewKindClearsThePreset) {
  AirMapFixture f;
  EXPECT_EQ(f.dropDown.MapKind(), 2);
  EXPECT_EQ(f.dropDown.Preset(), 0);
  f.dropDown.SetFlat(30);
  f.dropDown.SetPreset(4);
  f.changes = 0;
  // The new kind drops the preset and sets flat back to 0, but silently: the owner gets no event
  // for it.
  f.dropDown.SetMapKind(0);
  EXPECT_EQ(f.dropDown.Preset(), TAirMapDropDownModel::kPresetNone);
  EXPECT_EQ(f.dropDown.GetFlat(), 0);
  EXPECT_EQ(f.changes, 0);
  EXPECT_EQ(f.dropDown.Style(), kPickerPlain);
  // From no preset the first press gives 2, and further presses alternate between 3 and 2, with
  // one event per press.
  const uint8_t expected[] = {2, 3, 2, 3};
  for (uint8_t preset : expected) {
    f.dropDown.MouseDown(10, 10);
    EXPECT_EQ(f.dropDown.Preset(), preset);
  }
  EXPECT_EQ(f.changes, 4);
  EXPECT_EQ(f.popup.creates, 0);  // no popup in kind 0
  f.dropDown.SetMapKind(1);
  EXPECT_EQ(f.dropDown.Style(), kPickerDropDown);
  EXPECT_EQ(f.dropDown.Preset(), TAirMapDropDownModel::kPresetNone);
}

TEST(AirMapDropDown, KindOneWithPresetFourOpensWithNoButtonDown) {
  AirMapFixture f;
  f.dropDown.SetMapKind(1);
  f.dropDown.SetPreset(4);
  f.dropDown.MouseDown(10, 10);
  ASSERT_TRUE(f.dropDown.PopupOpen());
  EXPECT_TRUE(f.dropDown.Dropped());
  // Left and bottom of the button's screen rectangle, 50 and 80: the popup hangs directly below
  // it.
  EXPECT_EQ(f.popup.at, (TPoint{50, 80}));
  EXPECT_EQ(f.dropDown.PopupClientSize(), (TRasterSize{152, 32}));
  // This kind offers five of the seven presets. Preset 4 is not among them, which is why no button
  // can be down.
  EXPECT_EQ(f.dropDown.PopupPresets(), (std::vector<uint8_t>{6, 5, 0, 3, 2}));
  int present = 0;
  for (uint8_t p = 0; p < 7; ++p) {
    const auto& b = f.dropDown.PresetButton(p);
    // A preset without a button gives an empty result, so it must be tested before use.
    if (!b) continue;
    ++present;
    EXPECT_FALSE(b->Down()) << int(p);
  }
  EXPECT_EQ(present, 5);
  EXPECT_FALSE(f.dropDown.Editor());
  // A second request while it is open is refused.
  EXPECT_FALSE(f.dropDown.DropDown(0));
  EXPECT_EQ(f.popup.creates, 1);
  f.dropDown.PopupClosed(1);
  EXPECT_FALSE(f.dropDown.PopupOpen());
  EXPECT_FALSE(f.dropDown.Dropped());
  EXPECT_EQ(f.popup.frees, 1);
  // Closing with 1 accepts, and as nothing was picked the preset without a button survives.
  EXPECT_EQ(f.dropDown.Preset(), 4);
  // A popup that cannot be made leaves nothing open.
  f.popup.createFails = true;
  // The failure must be undone completely, or the next press would be refused as a second request.
  EXPECT_FALSE(f.dropDown.DropDown(0));
  EXPECT_FALSE(f.dropDown.PopupOpen());
}

TEST(AirMapDropDown, CancelBringsBackEveryValueWithOneEventEach) {
  AirMapFixture f;
  f.dropDown.SetPreset(5);
  f.dropDown.SetFlat(10);
  f.dropDown.SetAdd(20);
  f.dropDown.MouseDown(10, 10);
  ASSERT_TRUE(f.dropDown.PopupOpen());
  ASSERT_TRUE(f.dropDown.PresetButton(5)->Down());
  auto editor = f.dropDown.Editor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->Kind(), 5);
  // The percentages are handed to the graph as fractions: 10 becomes 0.1.
  EXPECT_FLOAT_EQ(editor->Flat(), 0.1f);
  EXPECT_FLOAT_EQ(editor->Add(), 0.2f);
  // Another preset by its button (the old one is released), then a drag in
  // the graph moves both values.
  f.dropDown.PresetButton(1)->MouseDown(5, 5);
  EXPECT_EQ(f.dropDown.Preset(), 1);
  EXPECT_FALSE(f.dropDown.PresetButton(5)->Down());
  EXPECT_EQ(editor->Kind(), 1);
  // A press alone moves the values to the point; no move is needed before the release.
  editor->MouseDown(73, 50);
  editor->MouseUp();
  EXPECT_NE(f.dropDown.GetFlat(), 10);
  EXPECT_NE(f.dropDown.GetAdd(), 20);
  // Typing into the flat field reaches the editor.
  f.dropDown.FlatModel().SetValue(50);
  EXPECT_FLOAT_EQ(editor->Flat(), 0.5f);
  // Cleared here so that only the events of the cancel are counted.
  f.changes = 0;
  f.dropDown.PopupClosed(2);
  EXPECT_EQ(f.dropDown.Preset(), 5);
  EXPECT_EQ(f.dropDown.GetFlat(), 10);
  EXPECT_EQ(f.dropDown.GetAdd(), 20);
  // One event each for the preset, flat and add, since all three differ from the values at
  // opening.
  EXPECT_EQ(f.changes, 3);
  EXPECT_FALSE(f.dropDown.Editor());
  // Closed: the models no longer reach the freed popup.
  f.dropDown.FlatModel().SetValue(70);
  EXPECT_EQ(f.changes, 3);
  // Cancelling without a change fires nothing.
  f.dropDown.MouseDown(10, 10);
  f.changes = 0;
  f.dropDown.PopupClosed(2);
  // A value that already equals the one at opening is not reported again.
  EXPECT_EQ(f.changes, 0);
}

TEST(AirMapControl, PointsToValues) {
  TAirMapControlModel c;
  c.SetSize(100, 100);  // 2 × x − 8 over 88, less 1; 1 − (y − 4) over 88
  struct Case {
    int x, y;
    float flat, add;
  };
  // The graph spans 4 to 92 in both directions, and points beyond are held to 0..1. For (70, 70):
  // 132 / 88 - 1 = 0.5 and 1 - 66 / 88 = 0.25.
  const Case cases[] = {
      {2, 2, 0, 1},   {30, 4, 0, 1},   {48, 48, 0, 0.5f}, {50, 92, 0.045454547f, 0},
      {70, 70, 0.5f, 0.25f}, {92, 50, 1, 0.47727275f}, {99, 99, 1, 0},
  };
  for (const Case& k : cases) {
    EXPECT_FLOAT_EQ(c.FlatAt(k.x), k.flat) << k.x;
    EXPECT_FLOAT_EQ(c.AddAt(k.y), k.add) << k.y;
  }
  int changes = 0;
  c.OnChange = [&] { ++changes; };
  // A drag over the left half keeps flat at 0.
  c.MouseDown(10, 30);
  for (int x = 10; x < 48; x += 6) c.MouseMove(x, 30);
  // Left of x = 48 the formula is negative, and the result is held at 0.
  EXPECT_EQ(c.Flat(), 0);
  EXPECT_GT(changes, 0);
  c.MouseUp();
  // A press outside the graph does not drag.
  c.MouseDown(1, 50);
  // x = 1 lies in the margin left of the graph, which starts at 4.
  EXPECT_FALSE(c.Dragging());
}

// Plays the user in a menu: it records the captions and ticks of the latest run and picks the
// entry with pickId. An id that is not in the menu means the menu is dismissed.
struct ChoosingMenuRunner : IMenuRunner {
  int32_t pickId = -1;
  std::vector<std::string> captions;
  std::vector<int32_t> checked;
  int32_t Run(TPopupMenuModel& menu, TPoint, const TRectLTRB&) override {
    captions.clear();
    checked.clear();
    int32_t chosen = -1;
    for (size_t i = 0; i < menu.Entries().size(); ++i) {
      const TMenuEntry& e = menu.Entries()[i];
      captions.push_back(e.Caption);
      if (e.Checked) checked.push_back(e.Id);
      if (!e.IsSeparator() && e.Id == pickId) chosen = static_cast<int32_t>(i);
    }
    // The answer is the position in the entry list, separators included, or -1; it is not the id.
    return chosen;
  }
};

TEST(OptionMenus, DrawingMethodsAndBlendModes) {
  ScopedLanguage japanese(TLanguage::Japanese);
  ChoosingMenuRunner runner;
  // The runner lives on this stack frame, so the one before it must be put back before the test
  // ends.
  IMenuRunner* previous = InstallMenuRunner(&runner);
  OptionPickerHost host;

  TSubPaintDropDownModel method(GlyphManager());
  method.SetHost(&host);
  method.SetSize(30, 30);
  int methodChanges = 0;
  method.OnChange = [&](TItemPickerModel&) { ++methodChanges; };
  runner.pickId = 1000;  // the current entry: nothing happens
  method.MouseDown(5, 5);
  EXPECT_EQ(methodChanges, 0);
  EXPECT_EQ(runner.captions,
            (std::vector<std::string>{"フリーハンド", "-", "単線描画", "複線描画", "-",
                                      "矩形描画", "楕円描画", "多角形描画"}));
  EXPECT_EQ(runner.checked, (std::vector<int32_t>{1000}));
  runner.pickId = 1004;
  method.MouseDown(5, 5);
  // Entry ids are 1000 plus the method, so 1004 selects 4.
  EXPECT_EQ(method.DrawMethod(), 4);
  EXPECT_EQ(methodChanges, 1);
  EXPECT_FALSE(method.Dropped());
  runner.pickId = -1;
  method.MouseDown(5, 5);
  // The tick follows the choice, and dismissing the menu leaves the method alone.
  EXPECT_EQ(runner.checked, (std::vector<int32_t>{1004}));
  EXPECT_EQ(method.DrawMethod(), 4);

  TBlendModeDropDownModel blend;
  blend.SetHost(&host);
  blend.SetSize(90, 20);
  int blendChanges = 0;
  blend.OnChange = [&](TItemPickerModel&) { ++blendChanges; };
  std::string name;
  GetBlendModeName(TBlendMode::bmStandard, name);
  EXPECT_EQ(blend.Caption(), name);
  runner.pickId = 1000 + 6;
  blend.MouseDown(5, 5);
  EXPECT_EQ(blend.BlendMode(), static_cast<TBlendMode>(6));
  EXPECT_EQ(blendChanges, 1);
  // 22 modes and 5 separators; ids count the modes only, so an id and a list position drift apart
  // after the first separator.
  ASSERT_EQ(runner.captions.size(), 22u + 5u);
  for (size_t at : {1u, 6u, 12u, 19u, 22u}) EXPECT_EQ(runner.captions[at], "-") << at;
  runner.pickId = 1006;
  blend.MouseDown(5, 5);
  // The mode chosen again is the current one, so the count stays at 1.
  EXPECT_EQ(blendChanges, 1);
  InstallMenuRunner(previous);
}

TEST(OptionMenus, ShapeModeNamesInBothLanguages) {
  ScopedLanguage japanese(TLanguage::Japanese);
  EXPECT_EQ(ShapeModeName(0), "フリーハンド");
  EXPECT_EQ(ShapeModeName(5), "多角形描画");
  // Names exist for 0 to 5; a number on either side gives an empty string.
  EXPECT_EQ(ShapeModeName(6), "");
  EXPECT_EQ(ShapeModeName(-1), "");
  ScopedLanguage chinese(TLanguage::Chinese);
  EXPECT_EQ(ShapeModeName(3), "矩形绘制");
}

}  // namespace
}  // namespace kp
