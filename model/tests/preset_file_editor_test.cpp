// The preset file editor's model over the five kinds' default sets: the
// empty right lists and their menu, the remembered display modes, copies
// between the sides, saving and reloading through scripted file dialogs, the
// previews, the wheel, and a page switch whose lists cannot be made.
#include "model/preset_file_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "paint/pattern.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"
#include "model/brush_list_view.h"
#include "model/preset_editor.h"
#include "model/preset_list_views.h"

namespace kp {
namespace {

constexpr int32_t L = TPresetFileModel::kLeft, R = TPresetFileModel::kRight;
constexpr uint8_t kPages[] = {pfpBrush, pfpNib, pfpSwatch, pfpGradation, pfpTone};

std::vector<std::string> Texts(TkPListView& list) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < list.GetCount(); ++i) texts.push_back(list.GetItemText(i));
  return texts;
}

bool Entry(TPopupMenuModel& menu, int32_t id, bool TMenuEntry::*flag) { return menu.Entries()[id].*flag; }

// What the sets look like from outside, to see that nothing touched them:
// per kind and side the count, the modified flag and the file name (and the
// swatch layout the lists write).
template <class Set>
std::string Face(const Set& set) {
  return std::to_string(set.Count()) + (set.Modified() ? "*" : "") + set.FileName();
}

std::vector<std::string> StateOf(const TPresetFileModel& m) {
  std::vector<std::string> s;
  for (int32_t side : {L, R}) {
    s.push_back(Face(m.BrushSet(side)));
    s.push_back(Face(m.NibSet(side)));
    s.push_back(Face(m.SwatchSet(side)) + "/" + std::to_string(m.SwatchSet(side).Layout.CellWidth));
    s.push_back(Face(m.GradationSet(side)));
    s.push_back(Face(m.ToneSet(side)));
  }
  return s;
}

class PresetFileModel : public ::testing::Test {
 protected:
  fakes::ScopedFakeHost host;
  test::TempDir dir;
};

TEST_F(PresetFileModel, LeftSetsStartWithTheirDefaultsAndRightListsEmptyWithTheirCommandsOff) {
  TPresetFileModel m;
  EXPECT_EQ(m.Page(), pfpBrush);
  for (uint8_t page : kPages) {
    SCOPED_TRACE(TPresetFileModel::PageCaption(page));
    ASSERT_TRUE(m.SetPage(page));
    EXPECT_EQ(m.Page(), page);
    ASSERT_NE(m.List(L), nullptr);
    ASSERT_NE(m.List(R), nullptr);
    EXPECT_GT(m.List(L)->GetCount(), 0);
    EXPECT_EQ(m.List(R)->GetCount(), 0);
    EXPECT_EQ(m.List(L)->Options(), 0x0181);
    TPopupMenuModel& menu = m.Menu();
    m.PopupPopup(R);
    EXPECT_EQ(m.MenuSide(), R);
    for (int32_t id : {pemDuplicate, pemDelete, pemSetRevert, pemSetSave})
      EXPECT_FALSE(Entry(menu, id, &TMenuEntry::Enabled)) << id;
    for (int32_t id : {pemSetAppend, pemSetOpen}) EXPECT_TRUE(Entry(menu, id, &TMenuEntry::Enabled)) << id;
    EXPECT_EQ(menu.Entries()[pemSetSave].Caption, "セットを保存(S)...");
    m.PopupPopup(L);
    EXPECT_TRUE(Entry(menu, pemSetSave, &TMenuEntry::Enabled));
    EXPECT_TRUE(Entry(menu, pemDuplicate, &TMenuEntry::Enabled));
    EXPECT_FALSE(Entry(menu, pemSetRevert, &TMenuEntry::Enabled)) << "not modified";
    // The display entries: those the list allows, without the swatch
    // list's two icon modes; the list's mode checked.
    for (int32_t id = pemDispText; id <= pemDispListL; ++id) {
      const int32_t mode = PresetEditorMenuMode(id);
      const bool allowed = (m.List(L)->AllowedModeSet() & (1u << mode)) &&
                           !(page == pfpSwatch && (mode == lvmIconSmall || mode == lvmIcon));
      EXPECT_EQ(Entry(menu, id, &TMenuEntry::Visible), allowed) << mode;
      EXPECT_EQ(Entry(menu, id, &TMenuEntry::Checked), mode == m.List(L)->DisplayMode()) << mode;
    }
    m.PopupPopup(-1);
    EXPECT_FALSE(Entry(menu, pemSetOpen, &TMenuEntry::Enabled)) << "no button down";
  }
}

TEST_F(PresetFileModel, EachSideRemembersItsModeAndThePagesAdjustIt) {
  struct Row {
    int32_t chosen;  // the menu entry chosen on the left brush list
    uint8_t brush, nib, swatch, tone;
  } rows[] = {
      {pemDispText, lvmText, lvmList, lvmText, lvmText},  // text: no nib list shows it
      {pemDispIconS, lvmIconSmall, lvmList, lvmListLarge, lvmIconSmall},
      {pemDispIconM, lvmIcon, lvmIcon, lvmListLarge, lvmIcon},
      {pemDispListS, lvmListSmall, lvmList, lvmListSmall, lvmListSmall},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chosen);
    TPresetFileModel m;
    EXPECT_EQ(m.List(L)->DisplayMode(), lvmListSmall);
    m.PopupPopup(L);
    ASSERT_TRUE(m.Menu().Choose(row.chosen));
    EXPECT_EQ(m.List(L)->DisplayMode(), row.brush);
    EXPECT_EQ(m.RememberedMode(L), row.brush);
    const std::pair<uint8_t, uint8_t> visits[] = {
        {pfpNib, row.nib}, {pfpSwatch, row.swatch}, {pfpTone, row.tone}, {pfpBrush, row.brush}};
    for (const auto& [page, mode] : visits) {
      ASSERT_TRUE(m.SetPage(page));
      EXPECT_EQ(m.List(L)->DisplayMode(), mode) << TPresetFileModel::PageCaption(page);
      EXPECT_EQ(m.RememberedMode(L), row.brush) << "the side keeps what was chosen";
      // The right side was never touched: small list, or the nib list's own.
      EXPECT_EQ(m.List(R)->DisplayMode(), page == pfpNib ? lvmList : lvmListSmall);
    }
  }
}

TEST_F(PresetFileModel, ACopyToTheRightSavesAndReloadsEqualOnEveryPage) {
  const char* const kExtensions[] = {".pmt", ".psh", ".kpl", ".kgs", ".kts"};
  TPresetFileModel m;
  for (uint8_t page : kPages) {
    SCOPED_TRACE(TPresetFileModel::PageCaption(page));
    ASSERT_TRUE(m.SetPage(page));
    TkPListView& left = *m.List(L);
    TkPListView& right = *m.List(R);
    const int32_t leftCount = left.GetCount();
    const bool leftModified = m.PathModified(L);  // built-in items are not a file's
    ASSERT_GE(leftCount, 2);
    // The drop of the kit's drag: left's item 1, then item 0 before it.
    left.MouseDown(left.GetItemRect(1).l + 3, left.GetItemRect(1).t + 3, ssLeft);
    left.MouseUp(left.GetItemRect(1).l + 3, left.GetItemRect(1).t + 3, 0);
    right.DragDrop(&left, 20, 20);
    ASSERT_EQ(right.GetCount(), 1);
    ASSERT_TRUE(left.CopyItemTo(right, TTargetIndex(0), TSourceIndex(0), true));
    EXPECT_EQ(right.GetCount(), 2);
    EXPECT_EQ(left.GetCount(), leftCount);
    EXPECT_TRUE(m.PathModified(R));
    EXPECT_EQ(m.PathModified(L), leftModified);
    const std::vector<std::string> copied = Texts(right);

    const std::string path = dir.File(std::string("right") + kExtensions[page]);
    host.fileDialogs.answers = {path};
    m.PopupPopup(R);
    ASSERT_TRUE(m.Menu().Choose(pemSetSave));
    EXPECT_EQ(m.Path(R), path);
    EXPECT_FALSE(m.PathModified(R));

    // Replaced on the left from the saved file: the same items (a brush set
    // read from a file is completed with the kinds it lacks, after them).
    host.fileDialogs.answers = {path};
    m.PopupPopup(L);
    ASSERT_TRUE(m.Menu().Choose(pemSetOpen));
    const std::vector<std::string> reloaded = Texts(left);
    ASSERT_GE(reloaded.size(), copied.size());
    EXPECT_EQ(std::vector<std::string>(reloaded.begin(), reloaded.begin() + copied.size()), copied);
    if (page != pfpBrush) EXPECT_EQ(reloaded.size(), copied.size());
    EXPECT_EQ(m.Path(L), path);
    EXPECT_EQ(left.GetCurrentIndex(), 0);
    // The right side changed, then reverted from its file.
    m.PopupPopup(R);
    ASSERT_TRUE(m.Menu().Choose(pemDuplicate));
    EXPECT_EQ(right.GetCount(), 3);
    m.PopupPopup(R);
    EXPECT_TRUE(Entry(m.Menu(), pemSetRevert, &TMenuEntry::Enabled));
    ASSERT_TRUE(m.Menu().Choose(pemSetRevert));
    EXPECT_EQ(Texts(right), reloaded);
    // Appended from the file: its items once more.
    host.fileDialogs.answers = {path};
    m.PopupPopup(R);
    ASSERT_TRUE(m.Menu().Choose(pemSetAppend));
    EXPECT_EQ(right.GetCount(), static_cast<int32_t>(reloaded.size() + copied.size()));
  }
  EXPECT_TRUE(host.messages.warnings.empty());
}

TEST_F(PresetFileModel, DuplicateAppendsThePressedItemOnTheMenusSideOnly) {
  TPresetFileModel m;
  ASSERT_TRUE(m.SetPage(pfpGradation));
  TkPListView& left = *m.List(L);
  const int32_t count = left.GetCount();
  left.SelectItem(1, true);
  m.PopupPopup(L);
  ASSERT_TRUE(m.Menu().Choose(pemDuplicate));
  ASSERT_EQ(left.GetCount(), count + 1);
  EXPECT_EQ(left.GetItemText(count), left.GetItemText(1));
  EXPECT_EQ(m.List(R)->GetCount(), 0);
  EXPECT_TRUE(m.PathModified(L));
}

TEST_F(PresetFileModel, PreviewsShowEachSidesCurrentItem) {
  TPresetFileModel m;
  for (uint8_t page : kPages) {
    SCOPED_TRACE(TPresetFileModel::PageCaption(page));
    ASSERT_TRUE(m.SetPage(page));
    m.List(L)->SelectItem(1, true);
    TPresetPreview* left = m.Preview(L);
    TPresetPreview* right = m.Preview(R);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->Width(), 210);
    EXPECT_EQ(left->Height(), 80);
    switch (page) {
      case pfpBrush: {
        TNibInfo info{};
        static_cast<TPenMethodListView*>(m.List(L))->GetPaintParam().GetNibInfo(info);
        EXPECT_EQ(static_cast<TPenNibPreview*>(left)->NibInfo().Size, info.Size);
        EXPECT_GT(info.Size, 0);
        EXPECT_EQ(static_cast<TPenNibPreview*>(right)->NibInfo().Size, 0);
        break;
      }
      case pfpNib:
        EXPECT_GT(static_cast<TPenNibPreview*>(left)->NibInfo().Size, 0);
        EXPECT_EQ(static_cast<TPenNibPreview*>(right)->NibInfo().Size, 0);
        break;
      case pfpSwatch:
        EXPECT_EQ(static_cast<TSwatchPreview*>(left)->Color(),
                  static_cast<TSwatchListView*>(m.List(L))->GetItemColor(1) | 0xFF000000u);
        EXPECT_EQ(static_cast<TSwatchPreview*>(right)->Color(), 0xFFFFFFFFu);
        break;
      case pfpGradation:
        EXPECT_EQ(static_cast<TGradientPreview*>(left)->Gradation(), m.GradationSet(L).GetItem(1));
        EXPECT_EQ(static_cast<TGradientPreview*>(right)->Gradation(), nullptr);
        break;
      case pfpTone:
        EXPECT_EQ(static_cast<TTonePreview*>(left)->Pattern(), m.ToneSet(L).GetItem(1));
        EXPECT_EQ(static_cast<TTonePreview*>(right)->Pattern(), nullptr);
        break;
    }
  }
}

TEST_F(PresetFileModel, TheWheelGoesToTheListUnderThePointer) {
  TPresetFileModel m;
  ASSERT_TRUE(m.SetPage(pfpSwatch));  // 256 colours: the left list scrolls
  const TRectXYWH left = TPresetFileModel::ListBox(L), right = TPresetFileModel::ListBox(R);
  EXPECT_TRUE(m.FormMouseWheel(0, -120, {left.x + 20, left.y + 20}));
  EXPECT_EQ(m.List(L)->ScrollPosition(), 1);
  EXPECT_FALSE(m.FormMouseWheel(0, -120, {right.x + 20, right.y + 20})) << "nothing to scroll";
  EXPECT_FALSE(m.FormMouseWheel(0, -120, {20, 20})) << "over the page list";
  EXPECT_EQ(m.List(L)->ScrollPosition(), 1);
}

// A page whose second list cannot be made: the page, its lists and the ten
// sets stay as they were, and the next switch works (under ASan: nothing is
// freed twice or lost).
TEST_F(PresetFileModel, APageSwitchWhoseListCannotBeMadeChangesNothing) {
  struct Row {
    const char* what;
    uint8_t page;
    std::function<std::unique_ptr<TkPListView>()> fail;
  } rows[] = {
      {"no swatch list", pfpSwatch, [] { return std::unique_ptr<TkPListView>(); }},
      {"out of memory", pfpSwatch, []() -> std::unique_ptr<TkPListView> { throw std::bad_alloc(); }},
      {"a list of another kind", pfpTone, [] { return std::unique_ptr<TkPListView>(new TSwatchListView); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TPresetFileModel m;
    ASSERT_TRUE(m.SetPage(pfpGradation));
    const std::vector<std::string> before = StateOf(m);
    TkPListView* lists[] = {m.List(L), m.List(R)};
    TPresetPreview* previews[] = {m.Preview(L), m.Preview(R)};
    int32_t leaving = 0;
    m.OnListsLeaving = [&] { ++leaving; };
    m.SetListMaker([&](uint8_t page, int32_t side) -> std::unique_ptr<TkPListView> {
      if (side == R) return row.fail();
      return page == pfpSwatch ? std::unique_ptr<TkPListView>(new TSwatchListView)
                               : std::unique_ptr<TkPListView>(new TToneListView);
    });
    EXPECT_FALSE(m.SetPage(row.page));
    EXPECT_EQ(m.Page(), pfpGradation);
    EXPECT_EQ(m.List(L), lists[L]);
    EXPECT_EQ(m.List(R), lists[R]);
    EXPECT_EQ(m.Preview(L), previews[L]);
    EXPECT_EQ(m.Preview(R), previews[R]);
    EXPECT_EQ(leaving, 0);
    EXPECT_EQ(StateOf(m), before);
    // The old lists still work on their sets.
    EXPECT_EQ(m.List(L)->GetCount(), m.GradationSet(L).Count());
    m.SetListMaker({});
    ASSERT_TRUE(m.SetPage(row.page));
    EXPECT_EQ(leaving, 1);
    EXPECT_EQ(m.List(L)->GetCount(), row.page == pfpSwatch ? m.SwatchSet(L).Count() : m.ToneSet(L).Count());
  }
}

}  // namespace
}  // namespace kp
