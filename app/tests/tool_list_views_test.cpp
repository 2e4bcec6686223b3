// The tool window's swatch and brush-list views, the option view's menu and
// buttons, and the preset editors the lists open, on the real tool window
// with scripted file dialogs, questions and modal runs (offscreen).
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "app/dock_views.h"
#include "app/tool_brush_panel.h"
#include "app/tool_color_panel.h"
#include "app/tool_form.h"
#include "app/tool_layer_panel.h"
#include "app/tool_options_panel.h"
#include "app/tool_swatch_panel.h"
#include "dialogs/preset_editor_dialog.h"
#include "dialogs/tone_grad_editor_dialogs.h"
#include "files/chunk_io.h"
#include "paint/gradset.h"
#include "paint/penmethod.h"
#include "paint/swatch.h"
#include "paint/toneset.h"
#include "raster/app_profile.h"
#include "raster/language.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/item_list_widget.h"
#include "model/brush_list_view.h"
#include "model/color_panel.h"
#include "model/dock_layout.h"
#include "model/preset_list_views.h"
#include "model/tool_list_menus.h"

namespace kp {
namespace {

// form_ goes on using profile_ after it is built, as DisplayModesRoundTrip relies on, so it is
// declared last and destroyed first. host_ comes first, so the scripted dialogs and questions
// outlive everything that may ask for them.
class ToolListViewsTest : public ::testing::Test {
 protected:
  // ListMenusSaveAppendRevertAndReplaceEachSet also calls this by hand. make_unique builds the new
  // form before the assignment destroys the old one, so two forms exist for a moment on the same
  // profile_.
  void SetUp() override { form_ = std::make_unique<TToolForm>(profile_); }

  // TPopupMenuModel::Choose takes a position, while the tests know entries by id. The first entry
  // with the id wins, and -1 means that the menu has none.
  int32_t IndexOf(TPopupMenuModel& menu, int32_t id) {
    for (size_t i = 0; i < menu.Entries().size(); ++i)
      if (menu.Entries()[i].Id == id) return static_cast<int32_t>(i);
    return -1;
  }
  // Chooses an entry as the menu runner would; false when it is disabled.
  bool Choose(TPopupMenuModel& menu, int32_t id) { return menu.Choose(IndexOf(menu, id)); }

  fakes::ScopedFakeHost host_;
  // The confirmation text compared in BrushListMenuEntries is the Japanese one, so the language is
  // fixed here and not left to the machine.
  ScopedLanguage language_{TLanguage::Japanese};
  test::TempDir dir_;
  CAppProfile profile_;
  std::unique_ptr<TToolForm> form_;
};

// One set through one list's menu.
struct ListMenuRow {
  const char* what;
  const char* extension;
  // Runs on a fresh form before the first count. The PopOption rows select a tool here, because
  // the current tool decides which set that menu works on.
  std::function<void(TToolForm&)> prepare;
  // The menu as it drops.
  std::function<TPopupMenuModel&(TToolForm&)> menu;
  // count, file and modified read the set itself and not a list view, so the checks do not depend
  // on what a view displays.
  std::function<int32_t(TToolForm&)> count;
  std::function<std::string(TToolForm&)> file;
  std::function<bool(TToolForm&)> modified;
};

// The lambdas capture nothing and take the form as an argument, because the test replaces the form
// for every row and a captured one would dangle.
std::vector<ListMenuRow> ListMenuRows() {
  return {
      {"swatches through PopSwatch", ".kpl", [](TToolForm&) {},
       [](TToolForm& f) -> TPopupMenuModel& { return f.SwatchPanel().PopSwatch(); },
       [](TToolForm& f) { return f.Swatches().Count(); }, [](TToolForm& f) { return f.SwatchesFileName(); },
       [](TToolForm& f) { return f.Swatches().Modified(); }},
      {"brushes through PopBrush", ".pmt", [](TToolForm&) {},
       [](TToolForm& f) -> TPopupMenuModel& { return f.BrushPanel().PopBrush(); },
       [](TToolForm& f) { return f.BrushSet().Count(); }, [](TToolForm& f) { return f.BrushSetFileName(); },
       [](TToolForm& f) { return f.BrushSet().Modified(); }},
      {"brushes through PopOption", ".pmt", [](TToolForm& f) { f.Model().SelectTool(0); },
       [](TToolForm& f) -> TPopupMenuModel& {
         // Popup() stands in for the user dropping the menu, so Menu() is read only after it has
         // run.
         TOptionListMenu& m = f.OptionsPanel().PopOption();
         m.Popup();
         return m.Menu();
       },
       [](TToolForm& f) { return f.BrushSet().Count(); }, [](TToolForm& f) { return f.BrushSetFileName(); },
       [](TToolForm& f) { return f.BrushSet().Modified(); }},
      {"gradations through PopOption", ".kgs", [](TToolForm& f) { f.Model().SelectTool(23); },
       [](TToolForm& f) -> TPopupMenuModel& {
         // The same menu object as in the brush row above. Tool 23, selected in prepare, is what
         // turns it to the gradation set.
         TOptionListMenu& m = f.OptionsPanel().PopOption();
         m.Popup();
         return m.Menu();
       },
       [](TToolForm& f) { return f.GradationManager()->Count(); },
       [](TToolForm& f) { return f.GradationSetFileName(); },
       [](TToolForm& f) { return f.GradationManager()->Modified(); }},
  };
}

TEST_F(ToolListViewsTest, ListMenusSaveAppendRevertAndReplaceEachSet) {
  for (const ListMenuRow& row : ListMenuRows()) {
    SCOPED_TRACE(row.what);
    // Gives the row a form without the sets, file names and modified flags of the row before.
    // host_, dir_ and profile_ carry over.
    SetUp();
    TToolForm& f = *form_;
    row.prepare(f);
    // Must be above zero, or the doubled count after Append and the restored count after Revert
    // would both be 0 and prove nothing.
    const int32_t count = row.count(f);
    ASSERT_GT(count, 0);
    // The first six characters of the row's name make the file name: swatch.kpl, brushe.pmt and
    // gradat.kgs. Both brush rows therefore use the same path, and the second saves over the first
    // one's file.
    const std::string path = dir_.File(std::string(row.what).substr(0, 6) + row.extension);
    // Save: the dialog's file is written and becomes the set's file.
    host_.fileDialogs.answers = {path};
    // The menu is fetched again through row.menu for each choice, so the enabled flags match the
    // set's state at that moment.
    ASSERT_TRUE(Choose(row.menu(f), lmSetSaveAs));
    ASSERT_TRUE(FileExists(path));
    EXPECT_EQ(row.file(f), path);
    EXPECT_FALSE(row.menu(f).Find(lmSetRevert)->Enabled) << "saved: nothing to revert";
    // Append: the set grows and is modified.
    host_.fileDialogs.answers = {path};
    ASSERT_TRUE(Choose(row.menu(f), lmSetAppend));
    // The set is appended from its own saved copy, so a set of 5 must hold 10 afterwards.
    EXPECT_EQ(row.count(f), 2 * count);
    // Revert is disabled while the set matches its file, and Choose answers false for a disabled
    // entry, so the next step depends on this flag.
    ASSERT_TRUE(row.modified(f));
    // Revert: the file again, replacing.
    ASSERT_TRUE(Choose(row.menu(f), lmSetRevert));
    EXPECT_EQ(row.count(f), count);
    // Replace through the dialog; a cancelled dialog changes nothing.
    host_.fileDialogs.answers = {path};
    ASSERT_TRUE(Choose(row.menu(f), lmSetOpen));
    EXPECT_EQ(row.count(f), count);
    host_.fileDialogs.answers = {""};
    // Choose still answers true, since it tells that the entry was enabled and not that a file was
    // loaded. The unchanged count is the real check.
    ASSERT_TRUE(Choose(row.menu(f), lmSetAppend));
    EXPECT_EQ(row.count(f), count);
  }
  // host_ is shared by all rows, so a warning raised by any of them fails the test here.
  EXPECT_TRUE(host_.messages.warnings.empty());
}

TEST_F(ToolListViewsTest, SwatchLoadsKeepOrResetTheCurrentItemAndPickNoColour) {
  TSwatchListView& list = form_->SwatchPanel().ListView();
  const std::string path = dir_.File("s.kpl");
  ASSERT_TRUE(form_->SaveSwatchesTo(path));
  // Index 2 and not 0, so that keeping the item and going back to the first one give different
  // results below.
  list.SelectItem(2, true);
  // Read after the selection, because choosing a swatch sets the colour itself, and before the
  // loads, which must leave it alone.
  const uint32_t colour = form_->Colors().Active();
  // The second argument decides what happens to the current item: true keeps index 2, while false
  // in the next load puts it back to 0.
  ASSERT_TRUE(form_->LoadSwatchesFile(path, true));
  EXPECT_EQ(list.GetCurrentIndex(), 2);
  ASSERT_TRUE(form_->LoadSwatchesFile(path, false));
  EXPECT_EQ(list.GetCurrentIndex(), 0);
  EXPECT_EQ(form_->Colors().Active(), colour);
  // A swatch chosen in the list is the current colour.
  list.SelectItem(1, true);
  // The OR forces the top byte to FF, so the comparison holds whether or not the list's colour
  // carries alpha: 0x00345678 becomes 0xFF345678.
  EXPECT_EQ(form_->Colors().Active(), list.GetItemColor(1) | 0xFF000000u);
}

TEST_F(ToolListViewsTest, SwatchNewByButtonAndByDropDeleteByDrop) {
  TToolSwatchPanel& panel = form_->SwatchPanel();
  TSwatchListView& list = panel.ListView();
  // Picked with a zero top byte. The swatch made from it reads back below as 0xFF345678, so the
  // colour becomes opaque on its way into the set.
  form_->ColorPanel().Model().PickSwatchColor(0x00345678u);
  const int32_t n = list.GetCount();
  panel.BtnSwtNewClick();
  ASSERT_EQ(list.GetCount(), n + 1);
  EXPECT_EQ(list.GetItemColor(n), 0xFF345678u);

  // A drag out of the list: the delete button is enabled while it runs.
  form_->DockViewOf(kSwatchView).show();
  TItemListWidget& widget = panel.List();
  // The drag below works with item rectangles from the list model, which fit the screen only when
  // the model has been laid out at the widget's width.
  ASSERT_EQ(list.Width(), widget.width());
  EXPECT_FALSE(panel.DeleteButton().isEnabled());
  // Drags the first swatch wholly in view from its top-left corner to its
  // bottom-right one, past the threshold. Answers its index.
  const auto drag = [&] {
    // Items scrolled off above the view have a negative top, so the search stops at the first one
    // starting at or below the upper edge.
    int32_t index = 0;
    while (list.GetItemRect(index).t < 0) ++index;
    // Item rectangles are relative to ListRect, hence its corner is added to both mouse points.
    const TRectLTRB r = list.GetItemRect(index);
    const int32_t x = list.ListRect().l, y = list.ListRect().t;
    // The press is one pixel inside the cell and the move ends two short of its far edges, a
    // distance of the cell's size less 3. A cell 16 wide gives 13, past the threshold of 4,
    // without leaving the item.
    list.DragThresholdX = list.DragThresholdY = 4;
    list.MouseDown(x + r.l + 1, y + r.t + 1, ssLeft);
    list.MouseMove(x + r.r - 2, y + r.b - 2, ssLeft);
    return index;
  };

  const int32_t first = drag();
  ASSERT_TRUE(list.Dragging());
  EXPECT_TRUE(panel.DeleteButton().isEnabled());
  const uint32_t dragged = list.GetItemColor(first);
  QRect outline;
  // DragOver must accept the source before DragDrop is called. The test calls the button directly,
  // so no mouse release is involved.
  ASSERT_TRUE(panel.NewButton().DragOver(&widget, {}, outline));
  panel.NewButton().DragDrop(&widget, {});
  // Nothing else ends the drag, since the list never gets a mouse release. Without this the delete
  // button would stay enabled and the next drag would start inside the old one.
  TDragController::Instance().Cancel();
  EXPECT_FALSE(list.Dragging());
  EXPECT_FALSE(panel.DeleteButton().isEnabled()) << "the drag ended";
  ASSERT_EQ(list.GetCount(), n + 2);
  // A drop on the new button appends a copy: the click made item n, so this one is n + 1.
  EXPECT_EQ(list.GetItemColor(n + 1), dragged);

  // Onto the delete button: the pressed swatch goes.
  const int32_t deleted = drag();
  ASSERT_TRUE(list.Dragging());
  // Read before the drop, because deleting moves the later swatches down by one and this colour
  // must then be found at the deleted index.
  const uint32_t next = list.GetItemColor(deleted + 1);
  ASSERT_TRUE(panel.DeleteButton().DragOver(&widget, {}, outline));
  panel.DeleteButton().DragDrop(&widget, {});
  TDragController::Instance().Cancel();
  ASSERT_EQ(list.GetCount(), n + 1);
  EXPECT_EQ(list.GetItemColor(deleted), next);
  EXPECT_FALSE(panel.DeleteButton().isEnabled());
  // Another list's drag is no swatch: neither button takes it.
  TItemListWidget& brushes = form_->BrushPanel().List();
  // No drag is running here, so the answer depends on the source widget that is passed in.
  EXPECT_FALSE(panel.NewButton().DragOver(&brushes, {}, outline));
  EXPECT_FALSE(panel.DeleteButton().DragOver(&brushes, {}, outline));
  EXPECT_TRUE(form_->Swatches().Modified());
}

TEST_F(ToolListViewsTest, BrushListMenuEntries) {
  TToolBrushPanel& panel = form_->BrushPanel();
  TPenMethodListView& list = panel.ListView();
  CPenMethodMngr& set = form_->BrushSet();
  const int32_t n = set.Count();
  ASSERT_EQ(list.GetCount(), n) << "every brush of the set";
  // With the last brush selected, the duplicate lands at index n, where the name comparison looks
  // for it.
  list.SelectItem(n - 1, true);
  const std::string last = list.GetItemText(n - 1);

  ASSERT_TRUE(Choose(panel.PopBrush(), lmItemDuplicate));
  ASSERT_EQ(set.Count(), n + 1);
  EXPECT_EQ(list.GetItemText(n), last);

  // The refused delete still makes Choose answer true, because the entry did run. Only the
  // unchanged count shows that the answer was respected.
  host_.messages.confirmAnswer = kResultNo;
  ASSERT_TRUE(Choose(panel.PopBrush(), lmItemDelete));
  EXPECT_EQ(set.Count(), n + 1);
  host_.messages.confirmAnswer = kResultYes;
  ASSERT_TRUE(Choose(panel.PopBrush(), lmItemDelete));
  EXPECT_EQ(set.Count(), n);
  // Each of the two deletes asked once, the refused one included.
  ASSERT_EQ(host_.messages.confirmations.size(), 2u);
  EXPECT_EQ(host_.messages.confirmations[0], "選択されたブラシを削除してよろしいですか？");

  // A display entry's id is lmDisplay plus the mode's value, so the same sum finds the entry again
  // for its check mark.
  ASSERT_TRUE(Choose(panel.PopBrush(), lmDisplay + lvmText));
  EXPECT_EQ(list.DisplayMode(), lvmText);
  EXPECT_TRUE(panel.PopBrush().Find(lmDisplay + lvmText)->Checked);
}

TEST_F(ToolListViewsTest, OptionButtonsStoreTheSettingsAndDeleteWithAltUnasked) {
  form_->Model().SelectTool(0);
  TToolOptionsPanel& options = form_->OptionsPanel();
  ASSERT_TRUE(options.OptionSet().hasSet);
  ASSERT_EQ(options.OptionSet().kind, TPresetKind::Brush);
  TPenMethodListView& list = options.BrushList();
  CPenMethodMngr& set = form_->BrushSet();
  // The options panel's list is counted apart from the set and not assumed to show all of it. Both
  // must grow by one with each new brush.
  const int32_t n = set.Count(), shown = list.GetCount();
  options.Model().NumBrushSpace.SetValue(37);
  // Read after the typed value, so that the selected new brush can be shown to carry the changed
  // spacing and not a default.
  const float spacing = list.GetPaintParam().Values.Spacing;
  options.BtnToolNewClick();
  ASSERT_EQ(set.Count(), n + 1);
  ASSERT_EQ(list.GetCount(), shown + 1);
  EXPECT_EQ(list.GetCurrentIndex(), shown) << "the new brush is selected";
  EXPECT_FLOAT_EQ(list.GetPaintParam().Values.Spacing, spacing);
  // A second new brush leaves enough to delete: n + 2 stays after No, becomes n + 1 with Alt and n
  // after Yes.
  options.BtnToolNewClick();
  ASSERT_EQ(set.Count(), n + 2);

  host_.messages.confirmAnswer = kResultNo;
  options.BtnToolDelClick(false);
  EXPECT_EQ(set.Count(), n + 2);
  EXPECT_EQ(host_.messages.confirmations.size(), 1u);
  // The scripted answer is still No here, so the brush can only disappear if the question is
  // skipped.
  options.BtnToolDelClick(true);
  EXPECT_EQ(set.Count(), n + 1);
  EXPECT_EQ(host_.messages.confirmations.size(), 1u) << "Alt: not asked";
  host_.messages.confirmAnswer = kResultYes;
  options.BtnToolDelClick(false);
  EXPECT_EQ(set.Count(), n);

  // A selection tool has no option set: the buttons and the menu do nothing.
  form_->Model().SelectTool(25);
  EXPECT_FALSE(options.OptionSet().hasSet);
  options.BtnToolNewClick();
  options.BtnToolDelClick(true);
  EXPECT_EQ(set.Count(), n);
  // One question was refused and one agreed to. The Alt deletes and the clicks without an option
  // set add none.
  EXPECT_EQ(host_.messages.confirmations.size(), 2u);
}

// The edit entries of the lists open the editors through the launchers.
TEST_F(ToolListViewsTest, ListsOpenTheirEditors) {
  // This list belongs to no panel and borrows the form's tone manager, so it is detached by hand
  // at the end, before it goes out of scope.
  TToneListView tones;
  tones.SetOptions(lvoHasCurrent);
  tones.SetManager(&form_->ToneManager());
  struct Row {
    const char* what;
    std::function<bool()> edit;
    std::function<bool(QDialog&)> isEditor;
  };
  const Row rows[] = {
      {"tone list", [&] { return tones.EditItem(tones.GetCurrentIndex()); },
       [](QDialog& d) { return qobject_cast<TFormToneEditor*>(&d) != nullptr; }},
      {"gradation list",
       [&] {
         TGradientListView& g = form_->OptionsPanel().GradationList();
         return g.EditItem(g.GetCurrentIndex());
       },
       [](QDialog& d) { return qobject_cast<TFormGradEditor*>(&d) != nullptr; }},
      {"brush list",
       [&] {
         TPopupMenuModel& menu = form_->BrushPanel().PopBrush();
         // A disabled entry short-circuits to false and opens nothing, which then shows up as zero
         // runs.
         return menu.Find(lmItemEdit)->Enabled && menu.Choose(IndexOf(menu, lmItemEdit));
       },
       [](QDialog& d) { return qobject_cast<TFormBrushEditor*>(&d) != nullptr; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new runner for each row, so runs counts that row's dialogs alone.
    testing::ScriptedModalRunner runner;
    bool opened = false;
    // Called with the dialog in place of a user. It notes the type and rejects, which ends the
    // modal run without accepting anything.
    runner.act = [&](QDialog& d) {
      opened = r.isEditor(d);
      d.reject();
    };
    // Declared after runner, so it is taken out again before runner is destroyed.
    const ScopedModalRunner scoped(&runner);
    r.edit();
    EXPECT_EQ(runner.runs, 1);
    EXPECT_TRUE(opened);
  }
  tones.DetachManager();
}

// The two views hold the panels and show them (KP_SCREENSHOT_DIR keeps the
// pictures); the option, swatch and brush-list views drop their lists' menus.
TEST_F(ToolListViewsTest, ViewsAsShown) {
  EXPECT_EQ(form_->DockViewOf(kSwatchView).Content(), &form_->SwatchPanel());
  EXPECT_EQ(form_->DockViewOf(kBrushListView).Content(), &form_->BrushPanel());
  for (int32_t v : {kOptionView, kSwatchView, kBrushListView}) {
    TDockViewModel& model = form_->DockViewOf(v).Model();
    // The handler is only checked to be set and is not called here.
    ASSERT_TRUE(model.OnPopup) << v;
  }
  for (int32_t v : {kSwatchView, kBrushListView}) {
    TkPDockView& view = form_->DockViewOf(v);
    view.resize(210, 96);
    view.show();
    QWidget& panel = *view.Content();
    EXPECT_EQ(panel.size(), QSize(210, 96));
    // Grabbed even when no picture is kept, so both panels are painted in every run.
    const QImage shot = panel.grab().toImage();
    if (const QByteArray dir = qgetenv("KP_SCREENSHOT_DIR"); !dir.isEmpty())
      shot.save(QString::fromUtf8(dir) + "/" + panel.metaObject()->className() + ".png");
  }
}

// The two lists' display modes come from the settings at start and go back
// at exit.
TEST_F(ToolListViewsTest, DisplayModesRoundTrip) {
  // Written after the form was built, so only RestoreToolChoices can bring these modes into the
  // lists.
  profile_.SwathListType = lvmIconLarge;
  profile_.BrushListType = lvmListSmall;
  form_->RestoreToolChoices();
  EXPECT_EQ(form_->SwatchPanel().ListView().DisplayMode(), lvmIconLarge);
  EXPECT_EQ(form_->BrushPanel().ListView().DisplayMode(), lvmListSmall);
  // Both modes change from what was restored, so StoreState must really write: a skipped store
  // would leave lvmIconLarge and lvmListSmall in the profile.
  form_->SwatchPanel().ListView().SetDisplayMode(lvmText);
  form_->BrushPanel().ListView().SetDisplayMode(lvmIcon);
  form_->StoreState();
  EXPECT_EQ(profile_.SwathListType, lvmText);
  EXPECT_EQ(profile_.BrushListType, lvmIcon);
}

}  // namespace
}  // namespace kp
