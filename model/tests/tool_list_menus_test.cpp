// The preset lists' menus and buttons of the tool window over a recording
// list, fake set operations and editors, and a scripted prompter.
#include "model/tool_list_menus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "raster/language.h"
#include "raster/prompter.h"
#include "testing/raster/fake_host.h"
#include "kit/item_list_view.h"
#include "model/preset_list_views.h"

namespace kp {
namespace {

// A list of n items that records what the menus ask of it.
class MenuRecordingList final : public TkPListView {
 public:
  // Makes item 1 both current and pressed when there are at least two items, which is where the 1
  // in "delete 1" and "copy 1 to 3" comes from. An empty list still gets index 0, so the menus
  // must look at the count before they treat the current index as an item.
  explicit MenuRecordingList(int32_t n) : count(n) {
    SetAllowedModes(AllowedModes({0, 1, 2, 3, 4, 5, 6}));
    SetOptions(lvoHasCurrent);
    SetCurrentIndex(n > 1 ? 1 : 0);
    SetPressedIndex(GetCurrentIndex());
  }
  int32_t GetCount() const override { return count; }
  // With fixedFrom at -1 nothing is fixed. Otherwise the place behind the last item is fixed as
  // well: with 3 items and fixedFrom 1, indices 1, 2 and 3 all answer lifFixed, so neither the
  // current item nor the end is free.
  uint8_t GetItemFlags(int32_t index) override { return fixedFrom >= 0 && index >= fixedFrom ? lifFixed : 0; }
  bool NewItem(bool) override { return Record("new"); }
  bool DeleteItem(int32_t index, bool) override { return Record("delete " + std::to_string(index)); }
  // Logs the two indices and leaves the destination list out, so a copy into another list would
  // read the same in the log.
  bool CopyItemTo(TkPListView&, TTargetIndex target, TSourceIndex source, bool) override {
    return Record("copy " + std::to_string(source.Value) + " to " + std::to_string(target.Value));
  }
  bool EditItem(int32_t index) override { return Record("edit " + std::to_string(index)); }
  // Reports success without changing any item. The count therefore stays as constructed, and a
  // later call in the same test still sees the full list even after a "delete".
  bool Record(const std::string& what) {
    calls.push_back(what);
    return true;
  }
  int32_t count;
  int32_t fixedFrom = -1;  // items from here on are fixed (no insert, no delete)
  std::vector<std::string> calls;
};

// Logs each set operation with the kind's number in front, so a test also proves which kind of set
// was meant: 0 for brushes, 2 for swatches, 3 for gradations. The file name and its existence are
// plain fields that a test sets before the menu is updated, because the revert entry depends on
// both.
struct MenuFakeSetOps final : IPresetSetOps {
  std::string file;
  bool exists = true;
  bool answer = true;
  std::vector<std::string> calls;
  bool LoadSet(TPresetKind kind, const std::string& path, bool append) override {
    return Record(kind, "load " + path + (append ? " append" : " replace"));
  }
  bool OpenSet(TPresetKind kind, bool append) override {
    return Record(kind, append ? "open append" : "open replace");
  }
  bool SaveSet(TPresetKind kind) override { return Record(kind, "save as"); }
  std::string SetFileName(TPresetKind) override { return file; }
  bool FileExists(const std::string&) override { return exists; }
  bool Record(TPresetKind kind, const std::string& what) {
    calls.push_back(std::to_string(static_cast<int>(kind)) + " " + what);
    return answer;
  }
};

struct MenuFakeEditors final : IPresetEditors {
  int picks = 0;
  bool PickColor(uint32_t& colour) override {
    ++picks;
    // The colour has no alpha bits, so a test that reads the stored swatch back has to mask them
    // off before comparing.
    colour = 0x123456;
    return true;
  }
};

// The order of the members matters: services_ takes the addresses of ops_ and editors_, so it must
// be declared after them, and is then destroyed before them. The language is fixed to Japanese
// because the tests compare whole captions.
class ToolListMenusTest : public ::testing::Test {
 protected:
  fakes::ScopedFakeHost host_;
  ScopedLanguage language_{TLanguage::Japanese};
  MenuFakeSetOps ops_;
  MenuFakeEditors editors_;
  ScopedPresetServices services_{&ops_, &editors_};
};

// Separators are entries too and come out as "-", so positions in this list count them.
std::vector<std::string> MenuCaptions(const TPopupMenuModel& menu) {
  std::vector<std::string> out;
  for (const TMenuEntry& e : menu.Entries()) out.push_back(e.Caption);
  return out;
}

// Turns an id into the position that Choose takes, separators included. An id that is not in the
// menu gives -1, so a test that must be sure the entry exists has to check what Choose returns.
int32_t MenuIndexOf(TPopupMenuModel& menu, int32_t id) {
  for (size_t i = 0; i < menu.Entries().size(); ++i)
    if (menu.Entries()[i].Id == id) return static_cast<int32_t>(i);
  return -1;
}

bool ChooseMenuId(TPopupMenuModel& menu, int32_t id) { return menu.Choose(MenuIndexOf(menu, id)); }

// ---- PopOption -----------------------------------------------------------------------------

TEST_F(ToolListMenusTest, OptionMenuNamesTheSetAndKeepsItsEntriesWithoutOne) {
  MenuRecordingList list(3);
  // The menu's callbacks capture this by reference, so assigning a new target later is enough for
  // the next Popup to see another set.
  TOptionSetTarget target;
  bool dblClick = false;
  TOptionListMenu menu({[&] { return target; }, [&] { return dblClick; }, [&](bool on) { dblClick = on; }});
  const std::vector<std::string> first = {
      "新規アイテム(&N)...", "アイテムを複製(&D)", "アイテムを削除(&R)...", "-", "アイテムを編集(&E)...", "-",
      "セットを復帰(&V)...", "セットを追加(&A)...", "セットを保存(&S)...", "セットの置き換え(&O)...", "-",
      "リストのダブルクリックでエディタを起動(&L)"};
  EXPECT_EQ(MenuCaptions(menu.Menu()), first);

  // A tool without an option set: nothing is updated and no click acts.
  ops_.file = "";
  menu.Popup();
  EXPECT_EQ(MenuCaptions(menu.Menu()), first);
  // Walks the ids as one unbroken run from lmItemNew to lmDoubleClickEdits, so it relies on their
  // order. Click takes the id itself, so no entry has to be looked up first.
  for (int32_t id = lmItemNew; id <= lmDoubleClickEdits; ++id) menu.Click(id);
  EXPECT_TRUE(list.calls.empty());
  EXPECT_TRUE(ops_.calls.empty());
  EXPECT_FALSE(dblClick);

  target = {true, TPresetKind::Brush, &list};
  menu.Popup();
  // The same entries in the same order as before, now worded for brushes: Popup renames the
  // captions and leaves the ids alone.
  EXPECT_EQ(MenuCaptions(menu.Menu()),
            (std::vector<std::string>{"新規ブラシ(&N)...", "ブラシを複製(&D)", "ブラシを削除(&R)...", "-",
                                      "ブラシを編集(&E)...", "-", "ブラシ集を復帰(&V)...", "ブラシ集を追加(&A)...",
                                      "ブラシ集を保存(&S)...", "ブラシ集を置き換え(&O)...", "-",
                                      "リストのダブルクリックでエディタを起動(&L)"}));
  target = {true, TPresetKind::Gradation, &list};
  menu.Popup();
  EXPECT_EQ(menu.Menu().Entries()[0].Caption, "新規グラデーション(&N)...");
  // Entry 6 is the revert entry, because the separators at 3 and 5 count as positions.
  EXPECT_EQ(menu.Menu().Entries()[6].Caption, "グラデーション集を復帰(&V)...");

  // The tick follows the setting; the entry toggles it.
  EXPECT_FALSE(menu.Menu().Find(lmDoubleClickEdits)->Checked);
  // The click goes out through the third callback and changes dblClick. The tick is looked at
  // again only after another Popup, which reads the setting through the second callback.
  ChooseMenuId(menu.Menu(), lmDoubleClickEdits);
  EXPECT_TRUE(dblClick);
  menu.Popup();
  EXPECT_TRUE(menu.Menu().Find(lmDoubleClickEdits)->Checked);
}

TEST_F(ToolListMenusTest, OptionMenuEnablingFollowsTheListAndTheSetsFile) {
  // One row for each condition that can switch an entry off. Revert needs three things at once: a
  // modified list, a file name and a file that exists. New needs a free place at the end,
  // Duplicate needs that and a current item, and Delete needs a current item that is not fixed.
  // Edit works on a fixed item too, as "end fixed" shows.
  struct Row {
    const char* what;
    int32_t count, fixedFrom;
    std::string file;
    bool exists, modified;
    bool newItem, duplicate, remove, edit, revert;
  };
  const Row rows[] = {
      {"plain, saved, modified", 3, -1, "a.pmt", true, true, true, true, true, true, true},
      {"not modified", 3, -1, "a.pmt", true, false, true, true, true, true, false},
      {"never saved", 3, -1, "", true, true, true, true, true, true, false},
      {"file gone", 3, -1, "a.pmt", false, true, true, true, true, true, false},
      {"end fixed", 3, 1, "a.pmt", true, true, false, false, false, true, true},
      {"empty", 0, -1, "a.pmt", true, true, true, false, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MenuRecordingList list(r.count);
    list.fixedFrom = r.fixedFrom;
    list.SetModified(r.modified);
    ops_.file = r.file;
    ops_.exists = r.exists;
    // The two double-click callbacks are left empty, so Popup has to cope without them, and its
    // entry must still be enabled.
    TOptionListMenu menu({[&] { return TOptionSetTarget{true, TPresetKind::Brush, &list}; }, {}, {}});
    menu.Popup();
    TPopupMenuModel& m = menu.Menu();
    EXPECT_EQ(m.Find(lmItemNew)->Enabled, r.newItem);
    EXPECT_EQ(m.Find(lmItemDuplicate)->Enabled, r.duplicate);
    EXPECT_EQ(m.Find(lmItemDelete)->Enabled, r.remove);
    EXPECT_EQ(m.Find(lmItemEdit)->Enabled, r.edit);
    EXPECT_EQ(m.Find(lmSetRevert)->Enabled, r.revert);
    // These four do not depend on the items or the file, so they stay enabled even for the empty
    // list.
    for (int32_t id : {lmSetAppend, lmSetSaveAs, lmSetOpen, lmDoubleClickEdits}) EXPECT_TRUE(m.Find(id)->Enabled);
  }
}

TEST_F(ToolListMenusTest, OptionMenuClicks) {
  // The answer is what the confirmation box returns. Rows that expect no question carry kResultNo,
  // so an entry that wrongly asked would also fail to act.
  struct Row {
    int32_t id;
    int answer;
    std::vector<std::string> list, ops;
    size_t questions;
  };
  // Duplicate copies to the end: item 1 of 3 goes to index 3. Revert loads the set's own file
  // directly, while append and open leave the choice of file to OpenSet.
  const Row rows[] = {
      {lmItemNew, kResultNo, {"new"}, {}, 0},
      {lmItemDuplicate, kResultNo, {"copy 1 to 3"}, {}, 0},
      {lmItemDelete, kResultNo, {}, {}, 1},
      {lmItemDelete, kResultYes, {"delete 1"}, {}, 1},
      {lmItemEdit, kResultNo, {"edit 1"}, {}, 0},
      {lmSetRevert, kResultNo, {}, {"3 load g.kgs replace"}, 0},
      {lmSetAppend, kResultNo, {}, {"3 open append"}, 0},
      {lmSetOpen, kResultNo, {}, {"3 open replace"}, 0},
      {lmSetSaveAs, kResultNo, {}, {"3 save as"}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    MenuRecordingList list(3);
    // Together with the file name below and the fixture's default of an existing file, this
    // enables the revert entry that one of the rows chooses.
    list.SetModified(true);
    ops_.file = "g.kgs";
    // The fixture's fakes outlive a row while the list is made anew, so their logs are emptied
    // here. Otherwise the calls and questions of earlier rows would be counted again.
    ops_.calls.clear();
    host_.messages.confirmations.clear();
    host_.messages.confirmAnswer = r.answer;
    TOptionListMenu menu({[&] { return TOptionSetTarget{true, TPresetKind::Gradation, &list}; }, {}, {}});
    menu.Popup();
    ASSERT_TRUE(ChooseMenuId(menu.Menu(), r.id));
    EXPECT_EQ(list.calls, r.list);
    EXPECT_EQ(ops_.calls, r.ops);
    ASSERT_EQ(host_.messages.confirmations.size(), r.questions);
    if (r.questions) EXPECT_EQ(host_.messages.confirmations[0], "選択されたグラデーションを削除してよろしいですか？");
    EXPECT_EQ(list.GetCurrentIndex(), 1) << "the list keeps its current item";
  }
}

// ---- PopSwatch and PopBrush ----------------------------------------------------------------

std::unique_ptr<TSwatchMngr> MenuSwatchSet(std::initializer_list<uint32_t> colours) {
  auto set = std::make_unique<TSwatchMngr>();
  // Inserting at the current count appends, so the swatches keep the order of the arguments.
  for (uint32_t c : colours) set->AddColor(set->Count(), c);
  // The set must start out unmodified, since the tests look at whether later changes mark it.
  set->SetModified(false);
  return set;
}

TEST_F(ToolListMenusTest, SwatchMenu) {
  TSwatchListView list;
  list.SetBounds(0, 0, 200, 80);
  list.SetOptions(lvoHasCurrent);
  list.SetManager(MenuSwatchSet({0xFFFF0000u, 0xFF00FF00u}));
  list.SetDisplayMode(lvmIconLarge);
  // The file is named from the start, so the revert entry is first disabled for one reason alone:
  // nothing has been modified yet.
  ops_.file = "s.kpl";
  TPopupMenuModel menu;
  BuildSwatchListMenu(menu, list);
  EXPECT_EQ(MenuCaptions(menu), (std::vector<std::string>{
                                "新規カラー(&N)...", "-", "テキストを表示(&1)", "アイコン(小)を表示(&2)",
                                "アイコンを表示(&3)", "アイコン(大)を表示(&4)", "リストを表示(&5)", "-",
                                "色見本を復帰(&R)...", "色見本を追加(&A)...", "色見本を保存(&S)...",
                                "色見本の置き換え(&O)..."}));
  // Display entries have no ids of their own; the id is lmDisplay plus the display mode, and the
  // tick sits on the list's current mode.
  EXPECT_TRUE(menu.Find(lmDisplay + lvmIconLarge)->Checked);
  EXPECT_FALSE(menu.Find(lmDisplay + lvmText)->Checked);
  EXPECT_FALSE(menu.Find(lmSetRevert)->Enabled) << "not modified";

  ChooseMenuId(menu, lmDisplay + lvmListSmall);
  EXPECT_EQ(list.DisplayMode(), lvmListSmall);
  ChooseMenuId(menu, lmItemNew);
  EXPECT_EQ(editors_.picks, 1);
  ASSERT_EQ(list.GetCount(), 3);
  // The new colour is appended behind the two existing ones, hence index 2. The mask drops the
  // alpha, which the picker did not supply.
  EXPECT_EQ(list.GetItemColor(2) & 0xFFFFFFu, 0x123456u);

  // Enabling is worked out while the menu is built, so it has to be built again to see that the
  // added swatch modified the list.
  BuildSwatchListMenu(menu, list);
  EXPECT_TRUE(menu.Find(lmSetRevert)->Enabled) << "modified, with its file";
  for (int32_t id : {lmSetRevert, lmSetAppend, lmSetSaveAs, lmSetOpen}) ChooseMenuId(menu, id);
  EXPECT_EQ(ops_.calls, (std::vector<std::string>{"2 load s.kpl replace", "2 open append", "2 save as",
                                                  "2 open replace"}));
}

TEST_F(ToolListMenusTest, BrushMenuAsksBeforeDeleting) {
  MenuRecordingList list(4);
  list.SetDisplayMode(lvmList);
  TPopupMenuModel menu;
  BuildBrushListMenu(menu, list);
  EXPECT_EQ(MenuCaptions(menu), (std::vector<std::string>{
                                "新規ブラシ(&N)...", "ブラシを複製(&D)", "ブラシを削除(&R)...", "-",
                                "ブラシを編集(&E)...", "-", "テキストを表示(&1)", "アイコン(小)を表示(&2)",
                                "アイコンを表示(&3)", "アイコン(大)を表示(&4)", "リスト(小)を表示(&5)",
                                "リストを表示(&6)", "リスト(大)を表示(&7)", "-", "ブラシ集を復帰(&V)...",
                                "ブラシ集を追加(&A)...", "ブラシ集を保存(&S)...", "ブラシ集の置き換え(&O)..."}));
  EXPECT_TRUE(menu.Find(lmDisplay + lvmList)->Checked);
  host_.messages.confirmAnswer = kResultNo;
  // Answering No must leave the list's log empty; the same entry is chosen again below with Yes.
  ChooseMenuId(menu, lmItemDelete);
  EXPECT_TRUE(list.calls.empty());
  host_.messages.confirmAnswer = kResultYes;
  ChooseMenuId(menu, lmItemDelete);
  ChooseMenuId(menu, lmItemDuplicate);
  ChooseMenuId(menu, lmItemEdit);
  ChooseMenuId(menu, lmSetAppend);
  // The recording list still counts 4 items after the delete, so the copy goes to index 4. The
  // refused delete left no trace.
  EXPECT_EQ(list.calls, (std::vector<std::string>{"delete 1", "copy 1 to 4", "edit 1"}));
  // Both deletes asked, the refused one included.
  ASSERT_EQ(host_.messages.confirmations.size(), 2u);
  EXPECT_EQ(host_.messages.confirmations[1], "選択されたブラシを削除してよろしいですか？");
  EXPECT_EQ(ops_.calls, (std::vector<std::string>{"0 open append"}));
}

// ---- the buttons ---------------------------------------------------------------------------

TEST_F(ToolListMenusTest, OptionButtons) {
  // Each row clicks New and then Delete on the same target. A relayout count of 2 is one for each
  // button, and it is reached even when the items are fixed and neither button acts. Without an
  // option set nothing happens at all, not even a relayout.
  struct Row {
    const char* what;
    bool hasSet;
    int32_t fixedFrom;
    bool alt;
    int answer;
    bool stored, deleted;
    size_t questions;
    int relayouts;
  };
  const Row rows[] = {
      {"no option set", false, -1, false, kResultYes, false, false, 0, 0},
      {"asks, Yes", true, -1, false, kResultYes, true, true, 1, 2},
      {"asks, No", true, -1, false, kResultNo, true, false, 1, 2},
      {"Alt skips the question", true, -1, true, kResultNo, true, true, 0, 2},
      {"fixed items: neither, still laid out", true, 1, false, kResultYes, false, false, 0, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MenuRecordingList list(3);
    list.fixedFrom = r.fixedFrom;
    host_.messages.confirmations.clear();
    host_.messages.confirmAnswer = r.answer;
    const TOptionSetTarget target{r.hasSet, TPresetKind::Brush, &list};
    int stores = 0, relayouts = 0;
    // Counts the call and returns true through the comma operator, so each store seems to succeed.
    // It adds no item, so the delete that follows still finds item 1 in a list of 3.
    const auto store = [&] { return ++stores, true; };
    const auto relayout = [&] { ++relayouts; };
    EXPECT_EQ(OptionNewButtonClick(target, store, relayout), r.stored);
    EXPECT_EQ(stores, r.stored ? 1 : 0);
    EXPECT_EQ(OptionDeleteButtonClick(target, r.alt, relayout), r.deleted);
    // New works through the store callback and not through the list's NewItem, so a "new" in this
    // log would be an error.
    EXPECT_EQ(list.calls, r.deleted ? std::vector<std::string>{"delete 1"} : std::vector<std::string>{});
    EXPECT_EQ(host_.messages.confirmations.size(), r.questions);
    EXPECT_EQ(relayouts, r.relayouts);
  }
}

TEST_F(ToolListMenusTest, SwatchButtonsAndDrops) {
  TSwatchListView tools, other;
  for (TSwatchListView* v : {&tools, &other}) {
    v->SetBounds(0, 0, 200, 80);
    v->SetOptions(lvoHasCurrent | lvoDrag);
  }
  tools.SetManager(MenuSwatchSet({0xFF111111u, 0xFF222222u}));
  other.SetManager(MenuSwatchSet({0xFFAAAAAAu, 0xFFBBBBBBu, 0xFFCCCCCCu}));

  // The given colour is appended: two swatches become three, with the new one at index 2.
  ASSERT_TRUE(SwatchNewButtonClick(tools, 0xFF445566u));
  ASSERT_EQ(tools.GetCount(), 3);
  EXPECT_EQ(tools.GetItemColor(2), 0xFF445566u);

  // Press the other list's third swatch: it may be copied here, not deleted.
  const TRectLTRB r = other.GetItemRect(2);
  // The button is left down on purpose: the accept and drop calls below take their swatch from the
  // source list's pressed item.
  other.MouseDown(r.l + 2, r.t + 2, ssLeft);
  ASSERT_EQ(other.PressedIndex(), 2);
  MenuRecordingList notSwatches(2);
  // A list of another type is refused just as a null source is, so accepting a drop depends on the
  // source's type.
  EXPECT_FALSE(SwatchNewAccepts(tools, &notSwatches));
  EXPECT_FALSE(SwatchNewAccepts(tools, nullptr));
  // The delete button takes swatches of its own list alone, so the other list keeps its three
  // whatever is dropped there.
  EXPECT_FALSE(SwatchDeleteAccepts(tools, &other));
  EXPECT_FALSE(SwatchDeleteDrop(tools, &other));
  ASSERT_TRUE(SwatchNewAccepts(tools, &other));
  ASSERT_TRUE(SwatchNewDrop(tools, &other));
  ASSERT_EQ(tools.GetCount(), 4);
  EXPECT_EQ(tools.GetItemColor(3), 0xFFCCCCCCu);
  EXPECT_EQ(other.GetCount(), 3);

  // This list's pressed swatch onto the delete button.
  const TRectLTRB first = tools.GetItemRect(0);
  tools.MouseDown(first.l + 2, first.t + 2, ssLeft);
  // The press is released before the drop here, and the delete still finds the pressed swatch.
  // Item 0 goes, so 0xFF222222 moves up into its place.
  tools.MouseUp(first.l + 2, first.t + 2, 0);
  ASSERT_TRUE(SwatchDeleteAccepts(tools, &tools));
  ASSERT_TRUE(SwatchDeleteDrop(tools, &tools));
  ASSERT_EQ(tools.GetCount(), 3);
  EXPECT_EQ(tools.GetItemColor(0), 0xFF222222u);
  EXPECT_TRUE(tools.GetModified());
}

}  // namespace
}  // namespace kp
