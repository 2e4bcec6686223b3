// The preset popup without a window: sizes, preview sizes, the layout in
// the settings, the menu and the control rows.
#include "model/preset_popup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "raster/host.h"
#include "raster/language.h"
#include "raster/prompter.h"
#include "model/brush_list_view.h"

namespace kp {
namespace {

// Separators are skipped, so an id that one of them shares is not matched by mistake. The result
// is -1 when the id is absent; callers that index Entries() directly therefore need an id the menu
// holds.
int32_t IndexOfEntry(TPopupMenuModel& menu, int32_t id) {
  for (size_t i = 0; i < menu.Entries().size(); ++i)
    if (menu.Entries()[i].Id == id && !menu.Entries()[i].IsSeparator()) return static_cast<int32_t>(i);
  return -1;
}

// Builds a fresh menu for each choice, so the enabled and checked states follow the popup's
// present state and not an earlier one. Choose takes an index, hence the lookup by id first.
bool ChooseEntry(TPresetPopupModel& popup, int32_t id) {
  TPopupMenuModel menu;
  popup.BuildMenu(menu);
  return menu.Choose(IndexOfEntry(menu, id));
}

// The list is given the set's address, so the set is declared first: members are destroyed in
// reverse order, and the list goes before the set it points to.
struct GradationPopup : ::testing::Test {
  void SetUp() override {
    set.AddBuiltIns();
    set.SetCurrentIndex(1);
    list.SetOptions(lvoHasCurrent | lvoDoubleClickEdits);
    list.SetManager(&set);
  }
  CGradMngr set{true};
  TGradientListView list;
};

// Walks one popup from the default height of 217 to 117 with the preview hidden, then to 313 with
// the large one. The height gained must go to the preview and leave the list's rectangle
// untouched.
TEST_F(GradationPopup, HiddenPreviewThenLargeMakesItTallerAndKeepsTheList) {
  TPresetPopupModel popup(TPresetKind::Gradation, list);
  EXPECT_EQ(popup.ClientSize(), (TRasterSize{223, 217}));
  EXPECT_EQ(popup.MinClientSize(), (TRasterSize{223, 217}));
  MemorySettings settings;
  settings.WriteInt("window", "PopGradPrevType", 0);
  // A stored size of -1 by -1 gives no usable size; the popup then comes up at 223 × 117, the
  // preview's 100 rows having gone from the default 217.
  settings.WriteInt("window", "PopGradListWidth", -1);
  settings.WriteInt("window", "PopGradListHeight", -1);
  popup.LoadLayout(settings, {1000, 700});
  EXPECT_EQ(popup.PreviewSize(), 0);
  EXPECT_EQ(popup.ClientSize(), (TRasterSize{223, 117}));
  const TRasterSize arrow{12, 12};
  const TRectLTRB listBefore = popup.ListRect(arrow);
  // The list reaches down to the control row.
  EXPECT_EQ(listBefore.b, popup.ControlRowTop() - 2);
  // The control row is 16 high with 2 below it: 117 - 18 puts its top at 99, and the list above
  // ends at 97.
  EXPECT_EQ(popup.ControlRowTop() + 16 + 2, popup.ClientSize().Height);
  {
    // The language has to be in force before BuildMenu, because the captions compared below are
    // filled in there.
    ScopedLanguage japanese(TLanguage::Japanese);
    TPopupMenuModel menu;
    popup.BuildMenu(menu);
    const int32_t large = IndexOfEntry(menu, pmPreviewL);
    // A fatal check, since the index is used to reach into the entries on the next lines.
    ASSERT_GE(large, 0);
    EXPECT_EQ(menu.Entries()[large].Caption, "プレビュー(大)を表示(&W)");
    EXPECT_TRUE(menu.Entries()[large].Visible);
    EXPECT_TRUE(menu.Entries()[IndexOfEntry(menu, pmPreviewHide)].Checked);
    ASSERT_TRUE(menu.Choose(large));
  }
  EXPECT_EQ(popup.ClientSize().Height, 117 + 196);
  EXPECT_EQ(popup.ListRect(arrow), listBefore);
  // Worked through: the height is now 117 + 196 = 313, so the preview ends at 311 and starts at
  // 119. The 196 added is the picture's 192 plus 4 of spacing.
  EXPECT_EQ(popup.PreviewRect(arrow).b - popup.PreviewRect(arrow).t, 192);
  EXPECT_EQ(popup.PreviewRect(arrow).b, popup.ClientSize().Height - 2);
  EXPECT_EQ(popup.GradientPreview().Height(), 192);
}

// One popup saves its layout and a second one, on the same list, loads it. The second half then
// feeds LoadLayout sizes no popup would have saved.
TEST_F(GradationPopup, LayoutRoundTripAndStoredSizesAreHeld) {
  MemorySettings settings;
  {
    TPresetPopupModel popup(TPresetKind::Gradation, list);
    popup.SetPreviewSize(1);
    popup.SetClientSize({300, 400});
    list.SetDisplayMode(lvmListSmall);
    popup.SaveLayout(settings);
  }
  // The fallback of -1 differs from the expected values, so a key that was not written fails the
  // comparison.
  EXPECT_EQ(settings.IntOr("window", "PopGradListType", -1), lvmListSmall);
  EXPECT_EQ(settings.IntOr("window", "PopGradPrevType", -1), 1);
  // Moves the shared list away from the saved mode; otherwise the check after loading would pass
  // even if LoadLayout restored nothing.
  list.SetDisplayMode(lvmIcon);
  TPresetPopupModel again(TPresetKind::Gradation, list);
  again.LoadLayout(settings, {1000, 700});
  EXPECT_EQ(list.DisplayMode(), lvmListSmall);
  EXPECT_EQ(again.PreviewSize(), 1);
  EXPECT_EQ(again.ClientSize(), (TRasterSize{300, 400}));
  // A size beyond the work area is held to it, one below the minimum to
  // the minimum, whatever the file says.
  for (auto [w, h, ew, eh] : {std::array<int32_t, 4>{5000, 90000, 1000, 700},
                              std::array<int32_t, 4>{10, -7, 223, again.MinClientSize().Height},
                              std::array<int32_t, 4>{2147483647, 300, 1000, 300}}) {
    // Each row holds the stored width and height, then the expected ones. The two axes are held
    // separately: 2147483647 × 300 becomes 1000 × 300. That width is the largest int32_t, so
    // adding to it before limiting it would overflow.
    settings.WriteInt("window", "PopGradListWidth", w);
    settings.WriteInt("window", "PopGradListHeight", h);
    again.LoadLayout(settings, {1000, 700});
    EXPECT_EQ(again.ClientSize(), (TRasterSize{ew, eh})) << w << " " << h;
  }
  // A work area smaller than the minimum still leaves the minimum.
  again.LoadLayout(settings, {100, 50});
  // The stored size is still 2147483647 × 300 here. When the two limits conflict the minimum wins,
  // so it must be applied after the work area's limit.
  EXPECT_EQ(again.ClientSize(), again.MinClientSize());
}

TEST_F(GradationPopup, TwoColourEntryDisablesRemindAndRepeatCountReachesTheGradation) {
  // The entry is chosen before the popup is constructed, because the control values checked next
  // are those the constructor reads from the current gradation.
  set.SetCurrentIndex(0);
  TPresetPopupModel twoColour(TPresetKind::Gradation, list);
  EXPECT_FALSE(twoColour.GradRemindEnabled);
  EXPECT_FALSE(twoColour.GradRemind);

  set.SetCurrentIndex(2);
  // (The set's defaults live in the settings, which other cases change.)
  TGradAttr once;
  // Starts from initialised attributes, which give the repeat count of 1 expected from the new
  // popup below.
  InitGradAttr(once);
  list.SetGradationOptions(once);
  TPresetPopupModel popup(TPresetKind::Gradation, list);
  EXPECT_TRUE(popup.GradRemindEnabled);
  EXPECT_EQ(popup.RepeatCount.GetValue(), 1.0f);
  const int draws = popup.GradientPreview().FrameDraws();
  // Setting the number field takes effect at once, without a call to ApplyGradationControls: it
  // reaches the set's current gradation and the working copy, and redraws the preview.
  popup.RepeatCount.SetValue(5);
  EXPECT_EQ(set.Current()->Attr().RepeatCount, 5);
  EXPECT_EQ(set.WorkingCopy()->Attr().RepeatCount, 5);
  EXPECT_GT(popup.GradientPreview().FrameDraws(), draws);
  // The preview points at the working copy, not at the set's own entry, so a change has to reach
  // both objects to be kept and seen.
  EXPECT_EQ(popup.GradientPreview().Gradation(), set.WorkingCopy());
  // GradShape is a plain field; assigning it changes nothing in the gradation until
  // ApplyGradationControls copies it over. The repeat count of 5 set earlier must survive that
  // call.
  popup.GradShape = 2;
  popup.ApplyGradationControls();
  EXPECT_EQ(set.Current()->Attr().Shape, 2);
  EXPECT_EQ(set.Current()->Attr().RepeatCount, 5);
}

// A mode the nib popup does not offer leaves the list's present mode alone instead of falling back
// to some default.
TEST(PresetPopup, StoredModeTheKindRefusesIsIgnored) {
  CPenShapeMngr nibs;
  nibs.AddBuiltIn();
  TPenNibListView list;
  list.SetDisplayMode(lvmIcon);
  TPresetPopupModel popup(TPresetKind::Nib, list);
  MemorySettings settings;
  settings.WriteInt("window", "PopPenNibListType", lvmIconSmall);
  popup.LoadLayout(settings, {800, 600});
  EXPECT_EQ(list.DisplayMode(), lvmIcon);
  // The 0x100 bit is not part of the mode: with it set, the stored value still selects
  // lvmListLarge.
  settings.WriteInt("window", "PopPenNibListType", 0x100 | lvmListLarge);
  popup.LoadLayout(settings, {800, 600});
  EXPECT_EQ(list.DisplayMode(), lvmListLarge);
  // The nib popup has no preview entries; its display entries are those
  // the kind allows.
  TPopupMenuModel menu;
  popup.BuildMenu(menu);
  // Entries that do not apply to nibs stay in the menu with Visible off, so looking them up by id
  // still gives a valid index.
  EXPECT_FALSE(menu.Entries()[IndexOfEntry(menu, pmPreviewL)].Visible);
  EXPECT_FALSE(menu.Entries()[IndexOfEntry(menu, pmDispIconS)].Visible);
  EXPECT_TRUE(menu.Entries()[IndexOfEntry(menu, pmDispIconM)].Visible);
  EXPECT_FALSE(menu.Entries()[IndexOfEntry(menu, pmShowAll)].Visible);
}

// Prepares a set in which the first item's kind has two brushes and the current brush is alone in
// its kind. A failed ASSERT in SetUp keeps the test body from running on a half-built set.
struct BrushPopup : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(set.AddMissingDefaults());
    set.Add(CPenMethodObj::CreateCopy(*set.GetItem(0)));
    set.SetCurrentIndex(3);
    list.SetOptions(lvoHasCurrent | lvoDoubleClickEdits);
    list.SetManager(&set, nullptr, nullptr);
    TPaintKind kind;
    ASSERT_TRUE(GetPenMethodPaintKind(kind, *set.GetCurrent()));
    // The filter kind is taken from the current brush, but has no effect on the listing while
    // ShowAll is on.
    list.SetPaintKind(kind);
    list.SetShowAll(true);
  }
  CPenMethodMngr set;
  TPenMethodListView list;
};

// Delete depends on how many brushes share the list's paint kind, not on how many are listed: with
// the whole set showing it is still disabled for a kind of one.
TEST_F(BrushPopup, ShowAllOffShowsOnlyTheCurrentKindAndDeleteNeedsTwo) {
  TPresetPopupModel popup(TPresetKind::Brush, list);
  EXPECT_EQ(popup.ClientSize(), (TRasterSize{223, 97 + 96}));
  EXPECT_TRUE(popup.ShowAll());
  EXPECT_EQ(list.GetCount(), set.Count());
  {
    TPopupMenuModel menu;
    popup.BuildMenu(menu);
    const TMenuEntry& all = menu.Entries()[IndexOfEntry(menu, pmShowAll)];
    EXPECT_TRUE(all.Visible);
    EXPECT_TRUE(all.Checked);
    // The current brush is the only one of its kind.
    EXPECT_FALSE(menu.Entries()[IndexOfEntry(menu, pmDelete)].Enabled);
  }
  // Choosing the checked entry turns it off, and the list shrinks at once to the single brush of
  // the current kind, item 3.
  ASSERT_TRUE(ChooseEntry(popup, pmShowAll));
  EXPECT_FALSE(popup.ShowAll());
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetPenMethod(0), set.GetItem(3));
  // Kind 0 has two brushes: deleting one is offered.
  list.SetPaintKind(kFirstBrushKind);
  TPopupMenuModel menu;
  popup.BuildMenu(menu);
  EXPECT_TRUE(menu.Entries()[IndexOfEntry(menu, pmDelete)].Enabled);
}

// Show-all is off and the kind has two brushes, so Delete is enabled. The scripted answers are
// used in order, No for the first choice and Yes for the second.
TEST_F(BrushPopup, DeleteAsksAndOnlyYesDeletes) {
  list.SetShowAll(false);
  list.SetPaintKind(kFirstBrushKind);
  TPresetPopupModel popup(TPresetKind::Brush, list);
  const int32_t n = set.Count();
  ScriptedPrompter prompter{kResultNo, kResultYes};
  ScopedPrompter scope(prompter);
  ScopedLanguage japanese(TLanguage::Japanese);
  // Choose returns true although the answer is No: the result tells that the entry was run, not
  // that a brush was removed.
  ASSERT_TRUE(ChooseEntry(popup, pmDelete));
  EXPECT_EQ(set.Count(), n);
  ASSERT_TRUE(ChooseEntry(popup, pmDelete));
  EXPECT_EQ(set.Count(), n - 1);
  ASSERT_EQ(prompter.prompts.size(), 2u);
  EXPECT_EQ(prompter.prompts[0].text, "選択されたブラシを削除してよろしいですか？");
  EXPECT_EQ(prompter.prompts[0].buttons, kButtonYes | kButtonNo);
}

// Records the calls as text in the order they arrive, with " +" marking an append, so one vector
// comparison checks operations, arguments and order together. The load, open and save calls report
// success without touching a file.
struct FakeSetOps : IPresetSetOps {
  std::vector<std::string> calls;
  std::string file;
  bool LoadSet(TPresetKind, const std::string& path, bool append) override {
    calls.push_back("load " + path + (append ? " +" : ""));
    return true;
  }
  bool OpenSet(TPresetKind, bool append) override {
    calls.push_back(append ? "open +" : "open");
    return true;
  }
  bool SaveSet(TPresetKind) override {
    calls.push_back("save");
    return true;
  }
  std::string SetFileName(TPresetKind) override { return file; }
  bool FileExists(const std::string& path) override { return path == "a.kgs"; }
};

TEST_F(GradationPopup, SetEntriesGoToTheToolWindowsOperations) {
  FakeSetOps ops;
  ScopedPresetServices services(&ops, nullptr);
  TPresetPopupModel popup(TPresetKind::Gradation, list);
  set.SetModified(false);
  {
    TPopupMenuModel menu;
    popup.BuildMenu(menu);
    EXPECT_FALSE(menu.Entries()[IndexOfEntry(menu, pmSetRevert)].Enabled);
  }
  ops.file = "a.kgs";
  // Revert was disabled before; now the set is modified and has a file name that FileExists
  // accepts. ChooseEntry builds its own menu, so it sees both changes.
  set.SetModified(true);
  ASSERT_TRUE(ChooseEntry(popup, pmSetRevert));
  ASSERT_TRUE(ChooseEntry(popup, pmSetAppend));
  ASSERT_TRUE(ChooseEntry(popup, pmSetOpen));
  ASSERT_TRUE(ChooseEntry(popup, pmSetSave));
  // Revert arrives as a plain load of the set's own file, without append. Append and Open share
  // OpenSet and differ in the flag alone.
  EXPECT_EQ(ops.calls, (std::vector<std::string>{"load a.kgs", "open +", "open", "save"}));
  {
    ScopedLanguage chinese(TLanguage::Chinese);
    TPopupMenuModel menu;
    popup.BuildMenu(menu);
    EXPECT_EQ(menu.Entries()[IndexOfEntry(menu, pmSetSave)].Caption, "保存渐变集(&S)...");
  }
}

TEST(PresetPopup, ToneRowReadsAndWritesTheCurrentPattern) {
  CToneMngr set;
  set.AddBuiltIns();
  TToneListView list;
  list.SetOptions(lvoHasCurrent);
  list.SetManager(&set);
  TPresetPopupModel popup(TPresetKind::Tone, list);
  CPat8* p = set.GetCurrentPattern();
  // Fatal, as the pattern is dereferenced from here on.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(popup.Scale.GetValue(), static_cast<float>(p->Scale));
  EXPECT_EQ(popup.TonePreview().Pattern(), p);
  // The offset field writes straight into the pattern, while ToneInvert below waits for
  // ApplyToneControls. That call must not disturb the offset of 7.
  popup.OffsetX.SetValue(7);
  EXPECT_EQ(p->OriginX, 7);
  popup.ToneInvert = true;
  popup.ApplyToneControls();
  EXPECT_EQ(p->Inverted, 1);
  EXPECT_EQ(p->OriginX, 7);
}

}  // namespace
}  // namespace kp
