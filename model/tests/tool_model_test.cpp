/*
 * Checks how a tool's group, drawing mode, paint kind and opacity hang together, first in the
 * lookup tables and then in TToolModel. The shortcut tests send keys to HandleToolShortcutKey and
 * read from a fake target's log which action came out. The model tests drive TToolModel and
 * compare the calls it makes on a fake host, where their order counts. Each model test is one
 * running sequence, so a step relies on the tools, groups and opacities left by the steps before
 * it, and moving one changes what the later ones see.
 */
#include "model/tool_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/host.h"
#include "raster/language.h"
#include "model/option_pickers.h"

namespace kp {
namespace {

TEST(ToolTables, LookupsAndTheirDomains) {
  // Every mode's family and index lead back to the mode; the drag family's
  // index 5 names none.
  for (int32_t m = 0; m < kDrawingModeCount; ++m)
    EXPECT_EQ(ModeOfFamilyIndex(FamilyOfMode(m), IndexInFamily(m)), m) << m;
  EXPECT_EQ(ModeOfFamilyIndex(kDragFamily, 5), kNoDrawingMode);
  // A family number just past the last one must be refused, not looked up. The same holds for an
  // index the family does not have, as freehand's 1 in the next check.
  EXPECT_EQ(ModeOfFamilyIndex(TToolFamily(kToolFamilyCount), 0), kNoDrawingMode);
  EXPECT_EQ(ModeOfFamilyIndex(kFreehandFamily, 1), kNoDrawingMode);
  // Paint kinds there and back: kind 5 has no tool of its own (12).
  for (int32_t t = 0; t < kToolCount; ++t) {
    int32_t kind = -1;
    // Tools that paint with no kind answer false and are passed over. For the rest the way back
    // must lead to the same tool, so no two tools may share a kind.
    if (PaintKindOfTool(kind, t)) EXPECT_EQ(ToolOfPaintKind(kind), t) << t;
  }
  EXPECT_EQ(ToolOfPaintKind(5), 12);
  int32_t kind = 77;
  EXPECT_FALSE(PaintKindOfTool(kind, 22));
  // A failed lookup leaves the caller's variable alone, so the 77 put in beforehand is still
  // there.
  EXPECT_EQ(kind, 77);
  // The cycle of group 14 never reaches tool 36; single-tool groups stay.
  EXPECT_EQ(NextToolInCycle(35), 35);
  // Tool 36 can be left by the cycle but not entered: 36 goes to 35, and 35 goes to itself.
  EXPECT_EQ(NextToolInCycle(36), 35);
  for (int32_t t : {28, 33, 34, 37}) EXPECT_EQ(NextToolInCycle(t), t);
  // Every cycle stays in its group.
  for (int32_t t = 0; t < kToolCount; ++t) EXPECT_EQ(GroupOfTool(NextToolInCycle(t)), GroupOfTool(t));
  for (TToolFamily f : {kFreehandFamily, kSeedFamily, kDragFamily, kShapeFamily, kFillFamily,
                        kSelectFamily, kTextFamily})
    EXPECT_TRUE(IsLockedWhilePlaying(f)) << int(f);
  for (TToolFamily f : {kZoomFamily, kPickFamily, kViewFamily, kIdleFamily})
    EXPECT_FALSE(IsLockedWhilePlaying(f)) << int(f);
  EXPECT_EQ(OpacityCategoryOfTool(kToolCrop), 20);
  EXPECT_EQ(OpacityCategoryOfTool(kToolSeedFill), 4);
  // The per-family index lookups.
  struct Row {
    // The lookups share one signature, with the index as an output and success as the result, so a
    // single loop can run them all.
    bool (*lookup)(int32_t&, int32_t);
    int32_t mode, index;
    bool ok;
  };
  const Row rows[] = {{ViewIndexOfMode, 6, 2, true},    {ViewIndexOfMode, 0, 0, false},
                      {SeedIndexOfMode, 13, 4, true},   {DragIndexOfMode, 24, 8, true},
                      {FillIndexOfMode, 10, 1, true},   {SelectIndexOfMode, 16, 1, true},
                      {SelectIndexOfMode, 40, 0, false}, {ShapeKindOfMode, 1, 3, true},
                      {ShapeKindOfMode, 5, 1, true},    {ShapeKindOfMode, 0, 0, false}};
  for (const Row& r : rows) {
    int32_t index = -9;
    EXPECT_EQ(r.lookup(index, r.mode), r.ok) << r.mode;
    // A refused mode must not write the index: the -9 set before the call has to survive. Mode 24
    // gives drag index 8, while mode 0 is no view and leaves -9.
    EXPECT_EQ(index, r.ok ? r.index : -9) << r.mode;
  }
  int32_t tool = -1;
  EXPECT_TRUE(ToolOfMenuItem(tool, "MenuGrabberRotation"));
  EXPECT_EQ(tool, kToolViewRotation);
  // An empty and an unknown menu name both answer false, so a caller has to check the result
  // before it uses the tool.
  EXPECT_FALSE(ToolOfMenuItem(tool, ""));
  EXPECT_FALSE(ToolOfMenuItem(tool, "MenuNothing"));
}

TEST(ToolTables, NamesInBothLanguages) {
  {
    // The block restores the language before the Chinese one is set below, so the two scopes do
    // not overlap.
    ScopedLanguage ja(TLanguage::Japanese);
    EXPECT_EQ(ToolName(0), "鉛筆");
    EXPECT_EQ(ToolName(1), "鉛筆 - 3互換");
    EXPECT_EQ(ToolName(30), "レイヤ移動(選択範囲追随)");
    EXPECT_EQ(ShapeModeName(5), "多角形描画");
    // A number past the end of the table gives an empty name, for shape modes and tools alike.
    EXPECT_EQ(ShapeModeName(6), "");
    EXPECT_EQ(ToolName(38), "");
  }
  ScopedLanguage zh(TLanguage::Chinese);
  for (int32_t t = 0; t < kToolCount; ++t) EXPECT_FALSE(ToolName(t).empty()) << t;
  // The part after the dash in tool 1's name must survive the translation.
  EXPECT_NE(ToolName(1).find(" - "), std::string::npos);
}

// A target that logs what the keys did.
class TmShortcutLog final : public IToolShortcutTarget {
 public:
  bool playback = false, findNext = false, document = true, listShown = true;
  // The default of -1 matches no group, so no menu counts as dropped until a test says so.
  int32_t droppedGroup = -1;
  std::vector<std::string> log;
  bool PlaybackDisplay() const override { return playback; }
  void SetEventWait(int32_t wait) override { log.push_back("wait " + std::to_string(wait)); }
  void ToggleFloatingPanels() override { log.push_back("panels"); }
  bool ToolFindNext() const override { return findNext; }
  bool GroupMenuDropped(int32_t group) const override { return group == droppedGroup; }
  void SelectToolOfGroup(int32_t group, bool cycle) override {
    log.push_back("group " + std::to_string(group) + (cycle ? " cycle" : ""));
  }
  // The result tells the key handler whether a list was there to step through. It becomes the
  // answer for the key, so E and R count as consumed only while a list is shown.
  bool StepOptionList(int32_t delta) override {
    if (listShown) log.push_back("list " + std::to_string(delta));
    return listShown;
  }
  void SwapColors() override { log.push_back("swap"); }
  bool HasDocument() const override { return document; }
  void MoveCurrentLayer(bool up) override { log.push_back(up ? "layer up" : "layer down"); }
  void SelectVisibleLayer(bool up) override { log.push_back(up ? "visible up" : "visible down"); }
  void NibSizeStep(bool up, bool minRadius) override {
    log.push_back(std::string(up ? "nib up" : "nib down") + (minRadius ? " min" : ""));
  }
  void SetToolOpacityValue(float percent) override {
    // The percentage is cut to a whole number, which keeps the expected strings short: key 3 logs
    // "opacity 30".
    log.push_back("opacity " + std::to_string(int(percent)));
  }
};

TEST(ToolShortcuts, KeysModifiersAndDisplays) {
  // Consumed and did are separate on purpose, because a key can be swallowed without an effect. In
  // the playback display 7 is consumed and sets no wait, while 2 sets 4 and 5 sets 32. In the
  // normal display 0 stands for 100 percent and 3 for 30.
  struct Row {
    bool playback;
    int key;
    int32_t mods;
    bool consumed;
    const char* did;  // "" for nothing
  };
  const Row rows[] = {
      // The menu shortcuts pass.
      {false, 'S', kModCtrl, false, ""},
      {false, '1', kModAlt, false, ""},
      {false, 'A', kModAlt, false, ""},
      {false, '1', kModCtrl, false, ""},
      {false, 'A', 0, true, "group 0"},
      {false, 'A', kModShift, true, "group 0 cycle"},
      {false, 'K', 0, true, "group 7"},
      {false, 'M', 0, true, "group 8"},
      {false, 'E', 0, true, "list -1"},
      {false, 'R', 0, true, "list 1"},
      {false, 'X', 0, false, ""},
      {false, 'X', kModShift, true, "swap"},
      {false, toolkey::BracketOpen, kModCtrl, true, "layer down"},
      {false, toolkey::BracketClose, kModCtrl, true, "layer up"},
      {false, toolkey::BracketOpen, kModAlt, true, "visible down"},
      {false, toolkey::BracketClose, kModAlt, true, "visible up"},
      {false, toolkey::BracketOpen, 0, true, "nib down"},
      {false, toolkey::BracketClose, kModShift, true, "nib up min"},
      {false, '0', 0, true, "opacity 100"},
      {false, '3', 0, true, "opacity 30"},
      {false, '9', 0, true, "opacity 90"},
      {false, '5', kModShift, false, ""},
      {false, toolkey::Tab, 0, true, "panels"},
      {false, toolkey::Tab, kModCtrl, false, ""},
      {false, 'Z', 0, false, ""},
      // The playback display: digits set the wait, letters pass.
      {true, '0', 0, true, "wait 0"},
      {true, '2', 0, true, "wait 4"},
      {true, '5', 0, true, "wait 32"},
      {true, '7', 0, true, ""},
      {true, '3', kModShift, false, ""},
      {true, 'A', 0, false, ""},
      {true, toolkey::BracketOpen, 0, false, ""},
  };
  for (const Row& r : rows) {
    TmShortcutLog target;
    target.playback = r.playback;
    EXPECT_EQ(HandleToolShortcutKey(target, r.key, r.mods), r.consumed) << r.key << " " << r.mods;
    EXPECT_EQ(target.log.empty() ? std::string() : target.log[0], r.did) << r.key << " " << r.mods;
    // The line above compares the first entry alone, so this makes sure that no second action
    // followed it.
    EXPECT_LE(target.log.size(), 1u);
  }
  // Without a document Ctrl+[ is consumed and does nothing; a dropped menu
  // keeps the group from cycling; no list shown leaves E unconsumed.
  TmShortcutLog target;
  target.document = false;
  target.listShown = false;
  // Makes a plain group key cycle without Shift. The open menu of group 1 holds that back for S,
  // while D, whose group 2 has no open menu, cycles.
  target.findNext = true;
  target.droppedGroup = 1;
  EXPECT_TRUE(HandleToolShortcutKey(target, toolkey::BracketClose, kModCtrl));
  EXPECT_FALSE(HandleToolShortcutKey(target, 'E', 0));
  EXPECT_TRUE(HandleToolShortcutKey(target, 'S', 0));
  EXPECT_TRUE(HandleToolShortcutKey(target, 'D', 0));
  // The bracket key and E left nothing in the log, though one was consumed and the other was not.
  EXPECT_EQ(target.log, (std::vector<std::string>{"group 1", "group 2 cycle"}));
}

// A host that logs the model's calls.
class TmModelLog final : public IToolModelHost {
 public:
  int32_t shape = 0;
  bool autoFreeHand = false;
  std::vector<std::string> log;
  float shownOpacity = -1;
  bool shownEnabled = false;
  // The two words tell a real leave from a silent change of binding, so an expected log also fixes
  // the flag that was passed.
  void LeaveDrawingMode(bool notifyLeave) override { log.push_back(notifyLeave ? "leave" : "rebind"); }
  void EnterDrawingMode(uint8_t mode) override { log.push_back("mode " + std::to_string(mode)); }
  int32_t ShapeValue() const override { return shape; }
  // Stores and logs the value without calling the model back. When the model resets the shape, it
  // must therefore change the mode itself.
  void SetShapeValue(int32_t value) override { shape = value; log.push_back("shape " + std::to_string(value)); }
  bool AutoFreeHand() const override { return autoFreeHand; }
  // Not logged, so the expected sequences below say nothing about when the button is updated.
  void ToolButtonChanged(int32_t group, int32_t tool) override {}
  void PaintKindSelected(int32_t kind) override { log.push_back("kind " + std::to_string(kind)); }
  void ToolOpacityShown(float percent, bool enabled) override {
    shownOpacity = percent;
    shownEnabled = enabled;
  }
  void LayoutToolOptions() override { log.push_back("layout"); }
};

TEST(ToolModel, SelectionSequences) {
  TmModelLog host;
  TToolModel model(&host);
  EXPECT_EQ(model.CurrentTool(), 0);
  EXPECT_EQ(model.GroupOfDisplay(1), 14);
  // Re-selecting the current tool changes nothing.
  model.SelectTool(0);
  // Checked before any other tool is selected, since each real change adds entries and the log is
  // not cleared in this test.
  EXPECT_TRUE(host.log.empty());
  // Opacity per group: the pencil's group keeps 40, the fills' 70.
  model.SetToolOpacity(40);
  model.SelectTool(1);  // same group: the value stays
  EXPECT_EQ(model.ToolOpacity(), 40);
  model.SelectTool(18);
  // Tool 18 belongs to group 6, which has no opacity of its own yet, so it starts at 100 instead
  // of taking over the pencil's 40.
  EXPECT_EQ(model.ToolOpacity(), 100);
  EXPECT_EQ(model.DrawingMode(), 8);
  model.SetToolOpacity(70);
  // A tool without opacity shows 100 disabled, and leaving it stores 100.
  model.SelectTool(24);
  EXPECT_EQ(host.shownOpacity, 100);
  EXPECT_FALSE(host.shownEnabled);
  model.SetToolOpacity(55);  // typed while disabled
  model.SelectTool(0);
  EXPECT_EQ(model.ToolOpacity(), 40);
  EXPECT_TRUE(host.shownEnabled);
  EXPECT_EQ(model.OpacityOfGroup(6), 70);
  // The 55 set while tool 24 was current is kept for group 8. Even so, selecting tool 25 of the
  // same group below gives an opacity of 100.
  EXPECT_EQ(model.OpacityOfGroup(8), 55);
  model.SelectTool(25);
  EXPECT_EQ(model.ToolOpacity(), 100);
  // The group remembers its last tool.
  model.SelectToolOfGroup(0, false);
  EXPECT_EQ(model.CurrentTool(), 0);
  // Alt on the current group cycles, on another group selects its tool.
  model.SelectToolOfGroup(0, true);
  EXPECT_EQ(model.CurrentTool(), 1);
  // Group 0 is current at this point, so the cycle flag does not advance anything: group 8 comes
  // back with the 25 it had last. The same call again finds group 8 current and goes on to 26.
  model.SelectToolOfGroup(8, true);
  EXPECT_EQ(model.CurrentTool(), 25);
  model.SelectToolOfGroup(8, true);
  EXPECT_EQ(model.CurrentTool(), 26);
  // Group 14 by its menu item, then the cycle goes back to 35 and stays.
  model.SelectTool(kToolViewRotation);
  model.SelectToolOfGroup(14, true);
  // The rotation tool is number 36 of group 14, so one cycle leads to 35. The second call stays
  // there, because 35 is its own successor.
  EXPECT_EQ(model.CurrentTool(), kToolGrab);
  model.SelectToolOfGroup(14, true);
  EXPECT_EQ(model.CurrentTool(), kToolGrab);
}

TEST(ToolModel, DrawingModeShapeAndAutoFreeHand) {
  TmModelLog host;
  TToolModel model(&host);
  // Starts from a tool that is not a brush, so that selecting one below is a real change. The log
  // of this step is then dropped.
  model.SelectTool(kToolGrab);
  host.log.clear();
  // A brush tool takes its mode from the shape drop-down.
  host.shape = 3;
  model.SelectTool(2);
  EXPECT_EQ(model.DrawingMode(), 3);
  EXPECT_EQ(host.log, (std::vector<std::string>{"leave", "mode 3", "kind 10", "layout"}));
  // With AutoFreeHand the shape goes back to freehand.
  host.autoFreeHand = true;
  host.log.clear();
  model.SelectTool(5);
  EXPECT_EQ(model.DrawingMode(), kModeFreehandStroke);
  EXPECT_EQ(host.shape, 0);
  // The mode is entered twice: first 3 from the shape still set, then 0 once the shape has been
  // reset. The paint kind is announced once, between the two, and the layout comes last, when the
  // final mode is known.
  EXPECT_EQ(host.log, (std::vector<std::string>{"leave", "mode 3", "kind 11", "shape 0", "leave",
                                                "mode 0", "layout"}));
  // The shape drop-down sets the mode; SetDrawingMode tells a change.
  model.ShapeChanged(1);
  EXPECT_EQ(model.DrawingMode(), 1);
  EXPECT_TRUE(model.SetDrawingMode(29, false));
  // Setting the mode that is already current answers false, so a caller can tell whether anything
  // changed.
  EXPECT_FALSE(model.SetDrawingMode(29, false));
}

TEST(ToolModel, ToolSetsKeepTheirGroups) {
  // The model is built without a host here, so its selections must work with nobody to notify.
  TToolModel model;
  model.SelectTool(7);  // airbrush in set 0
  model.SwitchToolSet(1);
  // Set 1 has not been used yet and starts with its own tool, not with the airbrush of set 0.
  EXPECT_EQ(model.CurrentTool(), 2);  // the eraser group's tool
  model.SelectTool(3);
  EXPECT_EQ(model.GroupOfToolSet(1), 1);
  model.SwitchToolSet(0);
  EXPECT_EQ(model.CurrentTool(), 7);
  model.SwitchToolSet(1);
  EXPECT_EQ(model.CurrentTool(), 3);
  // Asks about set 0 while set 1 is current: the group of the airbrush, 3, is kept for the set
  // that is not shown.
  EXPECT_EQ(model.GroupOfToolSet(0), 3);
}

}  // namespace
}  // namespace kp
