// The preset editors' base over a fake list, and the brush and nib editor
// over the nine default brushes and the seven built-in nibs with pages that
// stand for the two frames.
#include "model/preset_editor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/preset_sets.h"
#include "raster/memory.h"
#include "raster/texts.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"

namespace kp {
namespace {

// ---- the base ----------------------------------------------------------------------------

struct FakeEditorList : IPresetEditorList {
  // With four items and item 1 current, a duplicate is expected to go from 1 to index 4, just past
  // the end.
  int32_t count = 4, current = 1;
  bool canReplace = true, canDelete = true, modified = false;
  // The member function AllowedModes below hides the free function of that name inside this
  // struct, so the call needs the kp:: prefix.
  uint16_t allowed = kp::AllowedModes({0, 1, 2, 3, 4, 5, 6});
  // The mode a test expects to find when a stored one is refused.
  uint8_t mode = lvmListSmall;
  // Logs the replace question, copies and deletes in order. The delete question is not logged, so
  // expected lists have no entry for it.
  std::vector<std::string> calls;
  int32_t Count() override { return count; }
  int32_t CurrentIndex() override { return current; }
  bool CanReplaceItem(int32_t target, int32_t source) override {
    calls.push_back("canReplace " + std::to_string(target) + " " + std::to_string(source));
    return canReplace;
  }
  bool CanDeleteItem(int32_t) override { return canDelete; }
  bool CopyItem(int32_t target, int32_t source) override {
    calls.push_back("copy " + std::to_string(target) + " " + std::to_string(source));
    return true;
  }
  bool DeleteItem(int32_t index) override {
    calls.push_back("delete " + std::to_string(index));
    return true;
  }
  uint16_t AllowedModes() override { return allowed; }
  uint8_t DisplayMode() override { return mode; }
  // Takes whatever it is given, so when a disallowed mode doesn't arrive here, it was stopped
  // before reaching the list.
  void SetDisplayMode(uint8_t m) override { mode = m; }
  bool Modified() override { return modified; }
  bool MouseWheel(uint32_t, int32_t, TPoint) override { return true; }
  void RefreshItems() override {}
  void SelectItem(int32_t) override {}
};

struct FakeEditor : TPresetEditorModel {
  // Null until a test sets it, which is how the case of an editor without a list is made.
  FakeEditorList* list = nullptr;
  std::string file;
  // The result of WriteItem; false plays a write that ran out of memory.
  bool writes = true;
  int32_t pathUpdates = 0;
  IPresetEditorList* GetListView() override { return list; }
  std::string GetSetFileName() override { return file; }
  void UpdateSetPath() override { ++pathUpdates; }
  // Restoring and storing name the same key, so the mode left at closing is the one found at the
  // next opening.
  void RestoreListMode() override { RestoreListModeFrom("EdtToneListType"); }
  void StoreListMode() override { StoreListModeTo("EdtToneListType"); }
  bool WriteItem() override { return writes; }
};

// A hidden entry and a greyed one both count as unusable. The item constants serve directly as
// positions in Entries().
bool EntryUsable(TPresetEditorModel& e, int32_t item) {
  const TMenuEntry& entry = e.Menu().Entries()[item];
  return entry.Visible && entry.Enabled;
}

TEST(PresetEditorBase, DuplicateAndDeleteFollowTheListsRules) {
  struct Case {
    bool canReplace, canDelete;
  };
  // The third case lets the two answers differ, which shows that neither entry takes its state
  // from the other's rule.
  for (const Case c : {Case{true, true}, Case{false, false}, Case{true, false}}) {
    fakes::ScopedFakeHost host;
    FakeEditorList list;
    list.canReplace = c.canReplace;
    list.canDelete = c.canDelete;
    FakeEditor editor;
    editor.list = &list;
    // The entries get their state when the menu pops up, so this must run before they are looked
    // at.
    editor.PopupPopup();
    EXPECT_EQ(EntryUsable(editor, pemDuplicate), c.canReplace);
    EXPECT_EQ(EntryUsable(editor, pemDelete), c.canDelete);
    // The question is about a copy of the current item at the end.
    EXPECT_EQ(list.calls.front(), "canReplace 4 1");
    // Drops the question asked by the popup, leaving just what the two clicks cause.
    list.calls.clear();
    editor.MenuItemDuplicateClick();
    editor.MenuItemDeleteClick();
    // The duplicate click asks the list again rather than relying on the menu's state, so the
    // question is logged even when the copy is refused. The fake copy adds no item and moves no
    // selection, so the delete still goes to item 1.
    std::vector<std::string> expected{"canReplace 4 1"};
    if (c.canReplace) expected.push_back("copy 4 1");
    if (c.canDelete) expected.push_back("delete 1");
    EXPECT_EQ(list.calls, expected);
  }
}

TEST(PresetEditorBase, DisplayItemsShowOnlyAllowedModesAndCheckTheCurrentOne) {
  fakes::ScopedFakeHost host;
  FakeEditorList list;
  list.allowed = kp::AllowedModes({1, 3, 4});
  list.mode = lvmList;
  FakeEditor editor;
  editor.list = &list;
  editor.PopupPopup();
  // Relies on the display entries having consecutive numbers from pemDispText to pemDispListL.
  for (int32_t item = pemDispText; item <= pemDispListL; ++item) {
    const int32_t mode = PresetEditorMenuMode(item);
    const TMenuEntry& e = editor.Menu().Entries()[item];
    EXPECT_EQ(e.Visible, mode == 1 || mode == 3 || mode == 4) << e.Caption;
    EXPECT_EQ(e.Checked, mode == lvmList) << e.Caption;
  }
  EXPECT_EQ(editor.Menu().Entries()[pemDispText].Caption, "テキストを表示(&1)");
  // A click sets an allowed mode only.
  editor.Menu().Choose(pemDispIconS);
  EXPECT_EQ(list.mode, lvmList);
  editor.Menu().Choose(pemDispIconM);
  EXPECT_EQ(list.mode, lvmIcon);
}

TEST(PresetEditorBase, RevertNeedsAModifiedSetWithAnExistingFile) {
  test::TempDir dir;
  const std::string there = dir.File("set.pmt");
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // cases run.
  std::ofstream(there) << "x";
  struct Case {
    bool modified;
    std::string file;
    bool enabled;
  };
  for (const Case& c : {Case{true, there, true}, Case{false, there, false},
                        Case{true, dir.File("gone.pmt"), false}, Case{true, "", false}}) {
    fakes::ScopedFakeHost host;
    FakeEditorList list;
    list.modified = c.modified;
    FakeEditor editor;
    editor.list = &list;
    editor.file = c.file;
    editor.PopupPopup();
    EXPECT_EQ(EntryUsable(editor, pemSetRevert), c.enabled) << c.file << " " << c.modified;
    // Appending, saving and opening stay usable in all four cases, including the one with no file
    // name.
    for (int32_t item : {pemSetAppend, pemSetSave, pemSetOpen}) EXPECT_TRUE(EntryUsable(editor, item));
  }
}

TEST(PresetEditorBase, StoredModesAreTakenOnlyWhenValidAndAllowed) {
  struct Case {
    // Wider than a display mode, so that -1 and 16 can be written as cases.
    int32_t stored;
    uint8_t shown;
  };
  // −1 (nothing stored), beyond 15, and a mode the list does not allow
  // leave the initial mode; an allowed one is taken.
  for (const Case c : {Case{-1, lvmListSmall}, Case{16, lvmListSmall}, Case{lvmStrip, lvmListSmall},
                       Case{lvmIconLarge, lvmIconLarge}}) {
    fakes::ScopedFakeHost host;
    // For -1 the key is left out altogether, so the editor meets a missing setting and not a
    // stored -1.
    if (c.stored != -1) host.settings.WriteInt("window", "EdtToneListType", c.stored);
    FakeEditorList list;
    FakeEditor editor;
    editor.list = &list;
    int32_t seen = -1;
    // ShowModal restores the list mode, runs the callback in place of the dialog, stores the mode
    // the list has by then and returns the callback's result.
    EXPECT_EQ(editor.ShowModal([&] {
      seen = list.mode;
      // Changing the mode while the dialog is open shows that the closing mode is stored, not the
      // one restored at the start.
      list.mode = lvmText;
      return 2;
    }),
              2);
    EXPECT_EQ(seen, c.shown) << c.stored;
    // The closing mode also replaces a stored value that was refused at opening.
    EXPECT_EQ(host.settings.IntOr("window", "EdtToneListType", -1), lvmText);
  }
}

TEST(PresetEditorBase, WithoutAListNothingRuns) {
  fakes::ScopedFakeHost host;
  FakeEditor editor;
  editor.PopupPopup();
  EXPECT_FALSE(EntryUsable(editor, pemDuplicate));
  EXPECT_FALSE(EntryUsable(editor, pemDelete));
  EXPECT_FALSE(EntryUsable(editor, pemSetRevert));
  // Called directly, past the greyed menu, so the handlers themselves have to cope with a missing
  // list.
  editor.MenuItemDuplicateClick();
  editor.MenuDispClick(lvmIcon);
  EXPECT_FALSE(editor.FormMouseWheel(0, 120, {0, 0}));
  EXPECT_EQ(editor.ShowModal([] { return 1; }), 1);
  // With no list there is no mode to keep, so closing must not create the key.
  EXPECT_EQ(host.settings.IntOr("window", "EdtToneListType", -1), -1);
}

TEST(PresetEditorBase, ApplyMarksAndDisablesOnlyAfterTheWriteSucceeded) {
  fakes::ScopedFakeHost host;
  FakeEditor editor;
  editor.SetApplyEnabled(true);
  editor.writes = false;
  EXPECT_FALSE(editor.ButtonOKClick());
  // Apply stays enabled after a failed write, so the user can try again with the change still
  // pending.
  EXPECT_TRUE(editor.ApplyEnabled());
  EXPECT_FALSE(editor.PathModified());
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], Text(TextId::OutOfMemoryWarning));
  editor.writes = true;
  EXPECT_TRUE(editor.ButtonOKClick());
  EXPECT_FALSE(editor.ApplyEnabled());
  EXPECT_TRUE(editor.PathModified());
  // Still the one warning from the failed attempt; a successful write adds none.
  EXPECT_EQ(host.messages.warnings.size(), 1u);
}

// ---- the brush and nib editor --------------------------------------------------------------

// The pen method page as far as the editor sees it: the density and the
// kind drop-down's enabling.
struct FakeMethodPage : IPenMethodPage {
  float density = 0;
  bool kindEnabled = true;
  int32_t loads = 0;
  // Holds the handler passed to SetOnChange, through which the editor hears of edits on this page.
  std::function<void()> onChange;
  bool LoadFromParams(const TPaintParam* p) override {
    if (!p) return false;
    ++loads;
    density = p->Values.Opacity;
    return true;
  }
  // The comma runs SetOpacity and then yields true; a null parameter stops at the && and gives
  // false.
  bool SaveToParams(TPaintParam* p) override { return p && (p->SetOpacity(density), true); }
  void SetOnChange(std::function<void()> handler) override { onChange = std::move(handler); }
  void SetKindEnabled(bool enabled) override { kindEnabled = enabled; }
  // Plays a user's edit: the value changes first, so the handler already finds the new one if it
  // saves the page.
  void Change(float value) {
    density = value;
    if (onChange) onChange();
  }
};

// The nib page: the radius, or a 64 × 64 bitmap nib.
struct FakeNibPage : IBrushEditorPage {
  float radius = 0;
  bool bitmap = false;
  std::function<void()> onChange;
  bool LoadFromParams(const TPaintParam* p) override {
    if (!p) return false;
    radius = p->GetParamWidth();
    bitmap = p->HoldsBitmapNib();
    return true;
  }
  bool SaveToParams(TPaintParam* p) override {
    if (!p) return false;
    if (bitmap) {
      // 64 * 64 is 4096 bytes. AFailedWriteKeepsApplyAndTheSetUnmarked depends on this being too
      // much for its memory limit of 1024.
      std::vector<uint8_t> bytes(64 * 64, 200);
      p->SetWidth(1);
      p->SetNibScale(1);
      p->SetBitmapBytes(bytes.data(), 64, 64);
    } else {
      p->SetWidth(radius);
      p->SetNibScale(1);
      // Null with a zero size drops the bitmap, leaving a nib described by its radius.
      p->SetBitmapBytes(nullptr, 0, 0);
    }
    return true;
  }
  void SetOnChange(std::function<void()> handler) override { onChange = std::move(handler); }
  // Takes no value, unlike the method page's Change: tests set radius or bitmap first and then
  // call this to notify the editor.
  void Change() {
    if (onChange) onChange();
  }
};

class BrushEditorTest : public ::testing::Test {
 protected:
  // Gives every test nine default brushes with brush 2 current and seven built-in nibs, both sets
  // unmodified. The fixed indices in the tests rest on this.
  void SetUp() override {
    ASSERT_TRUE(brushes.AddMissingDefaults());
    ASSERT_EQ(brushes.Count(), 9);
    ASSERT_EQ(nibs.AddBuiltIn(), true);
    ASSERT_EQ(nibs.Count(), 7);
    brushes.SetCurrentIndex(2);
    // Cleared after the sets are filled, so that a later Modified() can be put down to the editor.
    brushes.SetModified(false);
    nibs.SetModified(false);
    bool ok = false;
    // Made from the current brush, so it must follow SetCurrentIndex.
    current = TPaintParam::CreateFromPenMethod(*brushes.GetCurrent(), ok);
    ASSERT_TRUE(ok);
    // The context holds plain pointers into the fixture, which outlives the editors because those
    // are local to the test bodies.
    context = {&brushes, &nibs, current.get(), nullptr};
  }
  std::unique_ptr<TBrushEditorModel> Make() {
    return std::make_unique<TBrushEditorModel>(context, method, nib);
  }
  // Reads the opacity out of a stored brush by the same conversion that SetUp uses, so the tests
  // compare what the set holds and not what a page shows.
  static float BrushOpacity(const CPenMethodObj& m) {
    bool ok = false;
    return TPaintParam::CreateFromPenMethod(m, ok)->Values.Opacity;
  }

  // Declared first, so it is in place before the sets are built and goes away after them.
  fakes::ScopedFakeHost host;
  test::TempDir dir;
  CPenMethodMngr brushes;
  CPenShapeMngr nibs;
  std::unique_ptr<TPaintParam> current;
  TBrushEditorContext context;
  FakeMethodPage method;
  FakeNibPage nib;
};

TEST_F(BrushEditorTest, ADensityAppliedReachesTheSetAndItsSavedFile) {
  auto editor = Make();
  EXPECT_EQ(editor->Caption(), "ブラシエディタ");
  ASSERT_NE(editor->BrushList(), nullptr);
  EXPECT_EQ(editor->BrushList()->GetCount(), 9) << "every kind is listed";
  EXPECT_EQ(editor->BrushList()->GetCurrentIndex(), 2);
  EXPECT_EQ(editor->BrushList()->DisplayMode(), lvmListSmall);
  EXPECT_FALSE(editor->ApplyEnabled());
  EXPECT_TRUE(editor->MethodPageShown());
  EXPECT_FALSE(editor->NibPageShown());

  method.Change(0.37f);
  EXPECT_TRUE(editor->ApplyEnabled());
  EXPECT_FALSE(brushes.Modified()) << "nothing is written before Apply";
  ASSERT_TRUE(editor->ButtonOKClick());
  EXPECT_FALSE(editor->ApplyEnabled());
  EXPECT_TRUE(brushes.Modified());
  EXPECT_TRUE(editor->PathModified());
  EXPECT_FLOAT_EQ(BrushOpacity(*brushes.GetItem(2)), 0.37f);

  const std::string file = dir.File("edited.pmt");
  // The editor's dialogs come from the host, so the answer has to be queued there before the menu
  // entry is chosen.
  host.fileDialogs.answers = {file};
  editor->Menu().Choose(pemSetSave);
  EXPECT_EQ(host.fileDialogs.calls.at(0).kind, fkBrushSetSave);
  EXPECT_FALSE(brushes.Modified());
  EXPECT_EQ(editor->Path(), file);
  // Saving clears the path's modified mark along with the set's own.
  EXPECT_FALSE(editor->PathModified());
  // A second manager reads the file, so the value checked below can't come from the set still in
  // memory.
  CPenMethodMngr reread;
  ASSERT_TRUE(LoadFromFile(reread, file, false));
  ASSERT_EQ(reread.Count(), 9);
  EXPECT_FLOAT_EQ(BrushOpacity(*reread.GetItem(2)), 0.37f);
  EXPECT_TRUE(host.messages.warnings.empty());
}

TEST_F(BrushEditorTest, AnUnappliedChangeIsDroppedOnSelectingAnotherBrush) {
  auto editor = Make();
  const float before = BrushOpacity(*brushes.GetItem(2));
  method.Change(0.11f);
  // Selecting loads brush 4 into the page over the pending 0.11, and Apply goes off with it.
  editor->BrushList()->SelectItem(4, true);
  EXPECT_FALSE(editor->ApplyEnabled());
  EXPECT_FLOAT_EQ(method.density, BrushOpacity(*brushes.GetItem(4)));
  editor->BrushList()->SelectItem(2, true);
  // Coming back to brush 2 shows its stored density, so the dropped value was not kept anywhere
  // along the way.
  EXPECT_FLOAT_EQ(method.density, before);
  EXPECT_FALSE(brushes.Modified());
}

TEST_F(BrushEditorTest, TheOnlyBrushOfAKindKeepsItsKind) {
  auto editor = Make();
  EXPECT_FALSE(method.kindEnabled) << "each default brush is the only one of its kind";
  EXPECT_FALSE(editor->KindEnabled());
  // A duplicate appends at the end and a second brush of the kind frees it.
  editor->PopupPopup();
  ASSERT_TRUE(EntryUsable(*editor, pemDuplicate));
  // Deleting is refused for the same reason the kind is locked: the set would lose its last brush
  // of that kind.
  EXPECT_FALSE(EntryUsable(*editor, pemDelete));
  editor->Menu().Choose(pemDuplicate);
  ASSERT_EQ(brushes.Count(), 10);
  EXPECT_EQ(GetPenMethodIndex(*brushes.GetItem(9)), GetPenMethodIndex(*brushes.GetItem(2)));
  editor->BrushList()->SelectItem(9, true);
  EXPECT_TRUE(method.kindEnabled);
  editor->BrushList()->SelectItem(2, true);
  // The original is freed as well, since two brushes now share the kind.
  EXPECT_TRUE(method.kindEnabled);
  // Brush 3 is still alone in its kind, so the lock is worked out again for the newly selected
  // brush.
  editor->BrushList()->SelectItem(3, true);
  EXPECT_FALSE(method.kindEnabled);
}

TEST_F(BrushEditorTest, BothTabsAreWrittenWhicheverIsShown) {
  auto editor = Make();
  EXPECT_TRUE(editor->HasTabs());
  method.Change(0.5f);
  editor->TabChanged(1);
  EXPECT_FALSE(editor->MethodPageShown());
  EXPECT_TRUE(editor->NibPageShown());
  // Set without a notice; the editor learns of it from the Change call that follows.
  nib.radius = 33;
  nib.Change();
  editor->TabChanged(0);
  EXPECT_TRUE(editor->MethodPageShown());
  // One Apply writes both pages, though the nib page is hidden by now.
  ASSERT_TRUE(editor->ButtonOKClick());
  bool ok = false;
  auto stored = TPaintParam::CreateFromPenMethod(*brushes.GetItem(2), ok);
  EXPECT_FLOAT_EQ(stored->Values.Opacity, 0.5f);
  EXPECT_FLOAT_EQ(stored->Values.Width, 33.0f);
  EXPECT_FLOAT_EQ(editor->Preview().NibInfo().Size, 33.0f);
}

TEST_F(BrushEditorTest, NibSetModeAppliesToTheSelectedNibOnly) {
  auto editor = Make();
  std::vector<TkPListView*> lists;
  // Hooked up after the editor was built, so the first brush list is not among the recorded ones.
  editor->OnListChange = [&](TkPListView* l) { lists.push_back(l); };
  // Kept to show at the end that editing the nib set leaves the nibs inside the brushes alone.
  const float brushRadius = brushes.GetItem(1)->Nib()->GetSize();
  editor->SetMode(TBrushEditorModel::kModeNibSet);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0], nullptr) << "the brush list goes before the nib list comes";
  EXPECT_EQ(lists[1], editor->NibList());
  EXPECT_EQ(editor->BrushList(), nullptr);
  EXPECT_EQ(editor->Caption(), "ペン先エディタ");
  EXPECT_FALSE(editor->HasTabs());
  EXPECT_FALSE(editor->MethodPageShown());
  EXPECT_TRUE(editor->NibPageShown());
  ASSERT_EQ(editor->NibList()->GetCount(), 7) << "no built-in item";
  EXPECT_EQ(editor->NibList()->DisplayMode(), lvmList);

  editor->NibList()->SelectItem(3, true);
  // The size of a neighbouring nib, compared after the write to show that nib 3 alone was changed.
  const float others = nibs.GetItem(4)->GetSize();
  method.Change(0.2f);
  EXPECT_FALSE(editor->ApplyEnabled()) << "the method page is not heard in nib-set mode";
  nib.radius = 42;
  nib.Change();
  ASSERT_TRUE(editor->ButtonOKClick());
  EXPECT_FLOAT_EQ(nibs.GetItem(3)->GetSize(), 42.0f);
  EXPECT_FLOAT_EQ(nibs.GetItem(4)->GetSize(), others);
  EXPECT_TRUE(nibs.Modified());
  EXPECT_FALSE(brushes.Modified());
  EXPECT_FLOAT_EQ(brushes.GetItem(1)->Nib()->GetSize(), brushRadius);
  // In this mode the path shown is that of the nib set, not of the brush set.
  EXPECT_EQ(editor->Path(), nibs.FileName());
  EXPECT_TRUE(editor->PathModified());
}

TEST_F(BrushEditorTest, AFailedWriteKeepsApplyAndTheSetUnmarked) {
  auto editor = Make();
  editor->SetMode(TBrushEditorModel::kModeNibSet);
  editor->NibList()->SelectItem(0, true);
  nib.bitmap = true;
  nib.Change();
  // The working copy already holds the bitmap before memory gets tight, so the failure below comes
  // from writing it to the set.
  ASSERT_TRUE(editor->Working().HoldsBitmapNib());
  {
    // The limit ends with this block, which lets the second Apply succeed.
    ScopedMemoryLimits tight(1024);
    EXPECT_FALSE(editor->ButtonOKClick());
  }
  EXPECT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_TRUE(editor->ApplyEnabled());
  EXPECT_FALSE(editor->PathModified());
  EXPECT_FALSE(nibs.Modified());
  // The nib in the set keeps its old form; a failed write leaves no half-changed item.
  EXPECT_FALSE(nibs.GetItem(0)->IsBitmap());
  // With the memory back the same Apply goes through.
  EXPECT_TRUE(editor->ButtonOKClick());
  EXPECT_TRUE(nibs.GetItem(0)->IsBitmap());
  EXPECT_TRUE(nibs.Modified());
  EXPECT_FALSE(editor->ApplyEnabled());
}

TEST_F(BrushEditorTest, SetCommandsRevertAppendReplaceThroughTheDialogs) {
  const std::string file = dir.File("nine.pmt");
  ASSERT_TRUE(SaveToFile(brushes, file));
  // The name and the cleared mark are set by hand to give a set that matches its file. Revert then
  // needs just the applied change below to become usable.
  brushes.SetFileName(file);
  brushes.SetModified(false);
  auto editor = Make();
  const float original = BrushOpacity(*brushes.GetItem(2));
  method.Change(0.9f);
  ASSERT_TRUE(editor->ButtonOKClick());
  editor->PopupPopup();
  ASSERT_TRUE(EntryUsable(*editor, pemSetRevert));
  editor->Menu().Choose(pemSetRevert);
  EXPECT_TRUE(host.fileDialogs.calls.empty()) << "revert asks for no file";
  EXPECT_FALSE(brushes.Modified());
  EXPECT_FLOAT_EQ(BrushOpacity(*brushes.GetItem(2)), original);
  // Reverting reloads the set and selects the first brush, although brush 2 was selected before.
  EXPECT_EQ(editor->BrushList()->GetCurrentIndex(), 0);
  EXPECT_FLOAT_EQ(method.density, BrushOpacity(*brushes.GetItem(0)));

  // Two answers, for the append and the first open. The last open finds none left, which counts as
  // a cancel.
  host.fileDialogs.answers = {file, file};
  editor->Menu().Choose(pemSetAppend);
  // Appending adds the file's nine brushes to the nine present, while opening replaces the set and
  // brings it back to nine.
  EXPECT_EQ(brushes.Count(), 18);
  EXPECT_EQ(editor->BrushList()->GetCount(), 18);
  editor->Menu().Choose(pemSetOpen);
  EXPECT_EQ(brushes.Count(), 9);
  EXPECT_EQ(host.fileDialogs.calls.size(), 2u);
  EXPECT_EQ(host.fileDialogs.calls[0].kind, fkBrushSetOpen);
  // A cancelled dialog changes nothing.
  editor->Menu().Choose(pemSetOpen);
  EXPECT_EQ(brushes.Count(), 9);
  EXPECT_TRUE(host.messages.warnings.empty());
}

TEST_F(BrushEditorTest, ListModesPersistPerMode) {
  host.settings.WriteInt("window", "EdtBrushListType", lvmIcon);
  // 16 is beyond the highest valid mode of 15, so the nib list should keep its initial lvmList.
  host.settings.WriteInt("window", "EdtPenNibListType", 16);
  auto editor = Make();
  editor->ShowModal([&] {
    EXPECT_EQ(editor->BrushList()->DisplayMode(), lvmIcon);
    return 1;
  });
  // The same editor now works with the nib list's key, so this second run must not touch the brush
  // list's.
  editor->SetMode(TBrushEditorModel::kModeNibSet);
  editor->ShowModal([&] {
    EXPECT_EQ(editor->NibList()->DisplayMode(), lvmList);
    // Changed while the dialog is open, so closing is what puts it in the settings.
    editor->MenuDispClick(lvmListLarge);
    return 1;
  });
  EXPECT_EQ(host.settings.IntOr("window", "EdtPenNibListType", -1), lvmListLarge);
  EXPECT_EQ(host.settings.IntOr("window", "EdtBrushListType", -1), lvmIcon);
}

}  // namespace
}  // namespace kp
