// The preset popup on the offscreen platform: opened from a compact preset
// list, with its layout in fake settings, its menu through a scripted menu
// runner and its control rows.
#include "ui/preset_popup_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <string>

#include "platform/qt_text_renderer.h"
#include "raster/language.h"
#include "testing/raster/fake_host.h"
#include "ui/model/brush_list_view.h"
#include "ui/num_popup_button.h"

namespace kp {
namespace {

// Chooses the entry with the given caption (or id) and records the menu.
struct ScriptedPresetMenu : IMenuRunner {
  // An empty caption and an id of 0 each mean "do not match by this"; with both unset Run picks
  // nothing.
  std::string caption;
  int32_t id = 0;
  // A copy, so a test can still look at the entries after the menu itself is gone.
  std::vector<TMenuEntry> seen;
  // Stands in for the user: returns the index of the first matching entry, counted with the
  // separators, or -1 when nothing matches.
  int32_t Run(TPopupMenuModel& menu, TPoint, const TRectLTRB&) override {
    seen = menu.Entries();
    for (size_t i = 0; i < menu.Entries().size(); ++i) {
      const TMenuEntry& e = menu.Entries()[i];
      if (!e.IsSeparator() && ((!caption.empty() && e.Caption == caption) || (id && e.Id == id)))
        return static_cast<int32_t>(i);
    }
    return -1;
  }
  // The pointer goes into seen, so the next Run makes it invalid. Null means the last menu had no
  // such entry.
  const TMenuEntry* Seen(int32_t entryId) const {
    for (const TMenuEntry& e : seen)
      if (e.Id == entryId && !e.IsSeparator()) return &e;
    return nullptr;
  }
};

class PresetPopupForms : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRunner_ = InstallMenuRunner(&menu);
    window.resize(300, 120);
    window.move(40, 40);
  }
  void TearDown() override {
    InstallMenuRunner(previousRunner_);
    // Carries out pending deleteLater calls now, while the fixture's window and fake host still
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A compact list in the window; opens its popup with the drop button.
  TPresetPopupForm* Open(std::unique_ptr<TkPListView> view) {
    view->SetOptions(lvoHasCurrent);
    view->SetDisplayMode(lvmCompact);
    // The window owns the widget and the widget owns the view, so tests keep only raw pointers to
    // them.
    auto* w = new TItemListWidget(std::move(view), &window);
    w->setGeometry(10, 10, 120, 28);
    w->AttachScrollBar();
    widget = w;
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Hits the drop button at the right end: with a width of 120 the click lands at x 114.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 6, 10));
    if (!w->View().Popup()) return nullptr;
    return qobject_cast<TPresetPopupForm*>(FormOf(w->View()));
  }
  // Finds the form from the outside by comparing the list view inside each top-level popup form
  // with the list the view's popup reports. Without a popup, list is null and no form matches.
  QWidget* FormOf(TkPListView& view) {
    TkPListView* list = view.Popup() ? view.Popup()->List() : nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TPresetPopupForm*>(top); form && &form->List().View() == list) return form;
    return nullptr;
  }
  void Key(QWidget* form, Qt::Key key) {
    // Sends the key where a real keyboard would, to the focused widget; the form is only the
    // fallback.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, key);
  }
  void Shot(QWidget& w, const char* name) {
    // Saves a picture only when KP_SHOT_DIR is set, so an ordinary run writes no files.
    if (const char* dir = std::getenv("KP_SHOT_DIR")) w.grab().save(QString::fromUtf8(dir) + "/" + name);
  }

  // Declared first and so destroyed last: the window and the list in it go while the host and the
  // menu runner still exist.
  fakes::ScopedFakeHost host;
  ScriptedPresetMenu menu;
  QWidget window;
  TItemListWidget* widget = nullptr;

 private:
  IMenuRunner* previousRunner_ = nullptr;
};

TEST_F(PresetPopupForms, GradationPopupGrowsForTheLargePreviewAndStoresItsLayout) {
  QtTextRenderer renderer;
  ScopedTextRenderer use(&renderer);
  // The menu entry is chosen below by its Japanese caption, so the language has to be set before
  // the menu is built.
  ScopedLanguage japanese(TLanguage::Japanese);
  host.settings.WriteInt("window", "PopGradPrevType", 0);
  // With -1 stored for both sizes the form opens at its minimum, which the checks on width and
  // height below rely on.
  host.settings.WriteInt("window", "PopGradListWidth", -1);
  host.settings.WriteInt("window", "PopGradListHeight", -1);
  CGradMngr set;
  set.AddBuiltIns();
  set.SetCurrentIndex(1);
  auto view = std::make_unique<TGradientListView>();
  view->SetManager(&set);
  TPresetPopupForm* form = Open(std::move(view));
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  ASSERT_NE(form->Preview(), nullptr);
  EXPECT_FALSE(form->Preview()->isVisible());
  const int before = form->height();
  EXPECT_EQ(form->width(), 223 + 2);
  EXPECT_EQ(before, form->Model().MinClientSize().Height + 2);
  menu.caption = "プレビュー(大)を表示(&W)";
  form->RunMenu();
  // The form grows by 196 for a preview 192 high, so 4 pixels go to something other than the
  // preview.
  EXPECT_EQ(form->height(), before + 196);
  EXPECT_TRUE(form->Preview()->isVisible());
  EXPECT_EQ(form->Preview()->height(), 192);
  // The repeat count reaches the gradation and its preview.
  const int draws = form->Model().GradientPreview().FrameDraws();
  form->Model().RepeatCount.SetValue(5);
  EXPECT_EQ(set.Current()->Attr().RepeatCount, 5);
  EXPECT_GT(form->Model().GradientPreview().FrameDraws(), draws);
  EXPECT_EQ(form->RepeatEdit()->ShownText(), "5");
  Shot(*form, "preset_popup_gradation.png");
  // Enter keeps the choice and stores the layout.
  form->List().View().SelectItem(2, true);
  Key(form, Qt::Key_Return);
  EXPECT_EQ(widget->View().Popup(), nullptr);
  EXPECT_EQ(set.CurrentIndex(), 2);
  EXPECT_EQ(host.settings.IntOr("window", "PopGradPrevType", -1), 3);
  // The stored height leaves out the 2 pixels by which the form exceeds its client size: a form
  // that opened at 102 would store 100 + 196 = 296.
  EXPECT_EQ(host.settings.IntOr("window", "PopGradListHeight", -1), before - 2 + 196);
}

TEST_F(PresetPopupForms, TwoColourEntryDisablesRemindAndEscapeRestores) {
  CGradMngr set(true);
  set.AddBuiltIns();
  set.SetCurrentIndex(0);
  auto view = std::make_unique<TGradientListView>();
  view->SetManager(&set);
  TPresetPopupForm* form = Open(std::move(view));
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->GradationButton(5)->Model().Enabled());
  EXPECT_FALSE(form->GradationButton(5)->Model().Down());
  form->List().View().SelectItem(3, true);
  // Selecting in the popup changes the manager at once, before any key confirms it; Escape then
  // has to bring index 0 back.
  EXPECT_EQ(set.CurrentIndex(), 3);
  EXPECT_TRUE(form->GradationButton(5)->Model().Enabled());
  Key(form, Qt::Key_Escape);
  EXPECT_EQ(widget->View().Popup(), nullptr);
  EXPECT_EQ(set.CurrentIndex(), 0);
}

TEST_F(PresetPopupForms, StoredSizesAreHeldToTheScreenAndNeverBelowTheMinimum) {
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  // Stored w and h, then the expected form size. Too large a size is cut to the work area, -1
  // gives the minimum of 225 by 99, and 300 by 250 opens as 302 by 252, 2 more each way.
  struct Row {
    int32_t w, h, ew, eh;
  } rows[] = {{100000, 100000, work.width(), work.height()}, {-1, -1, 225, 99}, {300, 250, 302, 252}};
  for (const Row& r : rows) {
    host.settings.WriteInt("window", "PopPenNibListWidth", r.w);
    host.settings.WriteInt("window", "PopPenNibListHeight", r.h);
    host.settings.WriteInt("window", "PopPenNibListType", lvmIconSmall);
    CPenShapeMngr nibs;
    nibs.AddBuiltIn();
    auto view = std::make_unique<TPenNibListView>();
    view->SetManager(&nibs);
    TPresetPopupForm* form = Open(std::move(view));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->size(), QSize(r.ew, r.eh)) << r.w;
    // A mode the nib list does not allow leaves the builder's.
    EXPECT_EQ(form->List().View().DisplayMode(), lvmIcon);
    Key(form, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Each round opens a new list in the same window, and this one must go before nibs, which its
    // view was given, leaves scope.
    delete widget;
  }
}

TEST_F(PresetPopupForms, BrushPopupShowAllAndDeleteOfTheLastOfAKind) {
  CPenMethodMngr set;
  ASSERT_TRUE(set.AddMissingDefaults());
  set.SetCurrentIndex(4);
  auto view = std::make_unique<TPenMethodListView>();
  // Taken before the view is moved into the widget, because the test later needs the opener's own
  // filter.
  TPenMethodListView* opener = view.get();
  view->SetManager(&set, nullptr, nullptr);
  view->SetPaintKind(kFirstBrushKind + GetPenMethodIndex(*set.GetItem(4)));
  TPresetPopupForm* form = Open(std::move(view));
  ASSERT_NE(form, nullptr);
  auto& list = static_cast<TPenMethodListView&>(form->List().View());
  // The popup starts with all brushes, although the opener was set to the kind of brush 4.
  EXPECT_EQ(list.GetCount(), set.Count());
  menu.id = pmShowAll;
  form->RunMenu();
  // The entries were recorded before the choice took effect, so the entry still shows as checked
  // here, while the list below is already filtered.
  EXPECT_TRUE(menu.Seen(pmShowAll)->Checked);
  EXPECT_FALSE(menu.Seen(pmDelete)->Enabled);
  // Brush 4 is the only one of its kind, which is also why Delete was disabled in that menu.
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetPenMethod(0), set.GetItem(4));
  menu.id = pmShowAll;
  form->RunMenu();
  EXPECT_EQ(list.GetCount(), set.Count());
  // Another kind's brush switches the opener's filter.
  int kinds = 0;
  opener->OnKindChange = [&](TkPListView&) { ++kinds; };
  list.SelectItem(7, true);
  // Brush 7 is of another kind than brush 4, so one selection must report exactly one change.
  EXPECT_EQ(kinds, 1);
  EXPECT_EQ(opener->KindFilter(), GetPenMethodIndex(*set.GetItem(7)));
  Key(form, Qt::Key_Return);
  EXPECT_EQ(set.CurrentIndex(), 7);
}

}  // namespace
}  // namespace kp
