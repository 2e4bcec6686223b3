// The preset popup on the offscreen platform: opened from a compact preset
// list, with its layout in fake settings, its menu through a scripted menu
// runner and its control rows.
#include "widgets/preset_popup_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <string>

#include "platform/qt_text_renderer.h"
#include "raster/language.h"
#include "testing/raster/fake_host.h"
#include "paint/toneset.h"
#include "model/brush_list_view.h"
#include "widgets/num_popup_button.h"

namespace kp {
namespace {

// Chooses the entry with the given caption (or id) and records the menu.
struct ScriptedPresetMenu : IMenuRunner {
  // An entry is picked by caption or by id; with the caption empty and the id 0 nothing matches,
  // Run returns -1 and the menu is only recorded.
  std::string caption;
  int32_t id = 0;
  std::vector<TMenuEntry> seen;
  int32_t Run(TPopupMenuModel& menu, TPoint, const TRectLTRB&) override {
    // Copied before the choice, so the tests see the check marks and greyed entries as they stood
    // when the menu opened.
    seen = menu.Entries();
    for (size_t i = 0; i < menu.Entries().size(); ++i) {
      const TMenuEntry& e = menu.Entries()[i];
      if (!e.IsSeparator() && ((!caption.empty() && e.Caption == caption) || (id && e.Id == id)))
        return static_cast<int32_t>(i);
    }
    return -1;
  }
  // The pointer leads into seen, so the next Run makes it invalid.
  const TMenuEntry* Seen(int32_t entryId) const {
    for (const TMenuEntry& e : seen)
      if (e.Id == entryId && !e.IsSeparator()) return &e;
    return nullptr;
  }
};

// Holds one window whose compact lists open preset popups, with fake settings and a scripted menu
// in place of the user's. A test calls Open, works on the returned form and closes it with Key or
// a click. Closing leaves the form's deletion queued, so the tests deliver the deferred deletes
// before they open another popup.
class PresetPopupForms : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRunner_ = InstallMenuRunner(&menu);
    window.resize(300, 120);
    window.move(40, 40);
  }
  void TearDown() override {
    InstallMenuRunner(previousRunner_);
    // The form must be gone while the window and the fake host, both members, still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A compact list in the window; opens its popup with the drop button.
  TPresetPopupForm* Open(std::unique_ptr<TkPListView> view) {
    // The widget takes the view over, and the window owns the widget as its parent. The widget
    // member points at the latest list, which a test that opens several deletes itself between two
    // rounds.
    view->SetOptions(lvoHasCurrent);
    view->SetDisplayMode(lvmCompact);
    auto* w = new TItemListWidget(std::move(view), &window);
    w->setGeometry(10, 10, 120, 28);
    w->AttachScrollBar();
    widget = w;
    // A list made after the window is up shows itself (it gets its size
    // only then).
    w->show();
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The drop button lies at the right end: in the 120 wide list the click falls at x = 114.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 6, 10));
    if (!w->View().Popup()) return nullptr;
    return qobject_cast<TPresetPopupForm*>(FormOf(w->View()));
  }
  QWidget* FormOf(TkPListView& view) {
    // The view's popup names the list it shows, and the form is the top-level widget that holds
    // the same list. Comparing the list and not just the type keeps a closed form that still waits
    // for its deletion from being taken. Without a popup the list is null and no form matches.
    TkPListView* list = view.Popup() ? view.Popup()->List() : nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TPresetPopupForm*>(top); form && &form->List().View() == list) return form;
    return nullptr;
  }
  void Key(QWidget* form, Qt::Key key) {
    // Keys go where a real keyboard would send them, to the focused control, and to the form when
    // nothing has focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, key);
  }
  void Shot(QWidget& w, const char* name) {
    if (const char* dir = std::getenv("KP_SHOT_DIR")) w.grab().save(QString::fromUtf8(dir) + "/" + name);
  }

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
  ScopedLanguage japanese(TLanguage::Japanese);
  // A stored preview type of 0 hides the preview, and sizes of -1 fall back to the minimum, which
  // is 223 wide inside the frame.
  host.settings.WriteInt("window", "PopGradPrevType", 0);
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
  constexpr int frames = 2 * TPresetPopupForm::kFrame;
  EXPECT_EQ(form->width(), 223 + frames);
  EXPECT_EQ(before, form->Model().MinClientSize().Height + frames);
  menu.caption = "プレビュー(大)を表示(&W)";
  form->RunMenu();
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
  // The stored height is that of the client, so the frame is taken off: a form of before + 196
  // outside stores before - frames + 196.
  EXPECT_EQ(host.settings.IntOr("window", "PopGradListHeight", -1), before - frames + 196);
  // Opened again, it comes back as it was stored.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() - 6, 10));
  form = qobject_cast<TPresetPopupForm*>(FormOf(widget->View()));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->size(), QSize(223 + frames, before + 196));
  EXPECT_EQ(form->Model().PreviewSize(), 3);
  EXPECT_EQ(form->Preview()->height(), 192);
  Key(form, Qt::Key_Escape);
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
  // A selection in the popup reaches the manager at once; Escape has to set the old index back, 3
  // to 0 here.
  form->List().View().SelectItem(3, true);
  EXPECT_EQ(set.CurrentIndex(), 3);
  EXPECT_TRUE(form->GradationButton(5)->Model().Enabled());
  Key(form, Qt::Key_Escape);
  EXPECT_EQ(widget->View().Popup(), nullptr);
  EXPECT_EQ(set.CurrentIndex(), 0);
}

TEST_F(PresetPopupForms, StoredSizesAreHeldToTheScreenAndNeverBelowTheMinimum) {
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  constexpr int frames = 2 * TPresetPopupForm::kFrame;
  // Stored sizes are client sizes and the expected ones include the frame. A stored 300 by 250
  // gains the frame on both sides, -1 gives the 223 by 97 minimum, and 100000 is cut so that
  // client and frame together fill the work area.
  struct Row {
    int32_t w, h, ew, eh;
  } rows[] = {{100000, 100000, work.width(), work.height()},
              {-1, -1, 223 + frames, 97 + frames},
              {300, 250, 300 + frames, 250 + frames}};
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
    // The view points at this round's nibs, so the widget goes before they leave scope.
    delete widget;
  }
}

// The sizing frame: every edge and corner drags; the opposite edges stay,
// the client never goes below its minimum nor past the work area.
TEST_F(PresetPopupForms, EveryEdgeOfTheFrameResizes) {
  host.settings.WriteInt("window", "PopPenNibListWidth", 300);
  host.settings.WriteInt("window", "PopPenNibListHeight", 200);
  CPenShapeMngr nibs;
  nibs.AddBuiltIn();
  auto view = std::make_unique<TPenNibListView>();
  view->SetManager(&nibs);
  TPresetPopupForm* form = Open(std::move(view));
  ASSERT_NE(form, nullptr);
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  constexpr int f = TPresetPopupForm::kFrame;
  const QSize least(223 + 2 * f, 97 + 2 * f);
  // From a point of the frame (x, y as fractions 0, 1/2, 1 of the size),
  // drag by (dx, dy); the expected change of left, top, width, height
  // (kLeast: the minimum, kAll: the work area).
  constexpr int kLeast = -100000, kAll = 100000;
  struct Row {
    int fx2, fy2, dx, dy, dl, dt, dw, dh;
  } rows[] = {
      {2, 1, 40, 9, 0, 0, 40, 0},           // right edge: only the width
      {1, 2, 9, 30, 0, 0, 0, 30},           // bottom edge: only the height
      {0, 1, -25, 9, -25, 0, 25, 0},        // left edge: the right edge stays
      {1, 0, 9, -15, 0, -15, 0, 15},        // top edge: the bottom stays
      {0, 0, 30, 20, 30, 20, -30, -20},     // top-left corner inwards
      {0, 0, 900, 900, 0, 0, kLeast, kLeast},  // held to the minimum, right and bottom stay
      {2, 2, 9000, 9000, 0, 0, kAll, kAll},    // held to the work area
  };
  for (const Row& r : rows) {
    // Each row starts from the geometry the last one left. The client goes from 300 by 200 to 340
    // by 200, 340 by 230, 365 by 230, 365 by 245 and 335 by 225, then to the minimum and at last
    // to the work area less the frame.
    const QRect g = form->geometry();
    // fx2 and fy2 count half sizes. At 0 and 2 the press falls one pixel inside the edge, so that
    // it lands on the frame; 1 is the middle of a side.
    const QPoint from(r.fx2 == 0 ? 1 : r.fx2 == 1 ? g.width() / 2 : g.width() - 2,
                      r.fy2 == 0 ? 1 : r.fy2 == 1 ? g.height() / 2 : g.height() - 2);
    QTest::mousePress(form, Qt::LeftButton, {}, from);
    QTest::mouseMove(form, from + QPoint(r.dx, r.dy));
    // The form may have moved during the drag, so the release point is worked out from the old
    // geometry in global coordinates. After the left edge went 25 to the left, the point that
    // started at x = 1 is again at x = 1.
    QTest::mouseRelease(form, Qt::LeftButton, {}, form->mapFromGlobal(g.topLeft() + from + QPoint(r.dx, r.dy)));
    const QRect n = form->geometry();
    const int w = r.dw == kLeast ? least.width() : r.dw == kAll ? work.width() : g.width() + r.dw;
    const int h = r.dh == kLeast ? least.height() : r.dh == kAll ? work.height() : g.height() + r.dh;
    EXPECT_EQ(n.size(), QSize(w, h)) << r.fx2 << r.fy2 << " " << r.dx;
    // The corner row asks for 900 but stops at the minimum, so its dl and dt say nothing; the
    // fixed right and bottom edges are checked instead.
    if (r.dw == kLeast) {
      EXPECT_EQ(n.right(), g.right());
      EXPECT_EQ(n.bottom(), g.bottom());
    } else {
      EXPECT_EQ(n.topLeft(), g.topLeft() + QPoint(r.dl, r.dt)) << r.fx2 << r.fy2 << " " << r.dx;
    }
    EXPECT_EQ(form->Model().ClientSize().Width, n.width() - 2 * f);
    // QRect::bottom is the last line inside the rectangle, hence the 1. The nib popup's list
    // reaches right down to the frame.
    EXPECT_EQ(form->List().geometry().bottom(), n.height() - f - 1);
    EXPECT_TRUE(form->isVisible());
  }
  // The dragged size is the one stored.
  Key(form, Qt::Key_Escape);
  // Escape gives up the choice of preset but still stores the layout, as a client width without
  // the frame.
  EXPECT_EQ(host.settings.IntOr("window", "PopPenNibListWidth", -1), work.width() - 2 * f);
}

// Each kind with a row under both languages: the row sits between the list
// and the preview inside the client, the menu speaks of the kind's items.
TEST_F(PresetPopupForms, KindsLayTheirRowsOutAndNameTheirItemsInBothLanguages) {
  QtTextRenderer renderer;
  ScopedTextRenderer use(&renderer);
  // The managers live outside the loop, because each round's view points at one of them.
  CPenMethodMngr brushes;
  ASSERT_TRUE(brushes.AddMissingDefaults());
  CGradMngr gradations(true);
  gradations.AddBuiltIns();
  gradations.SetCurrentIndex(1);
  CToneMngr tones;
  tones.AddBuiltIns();
  tones.SetCurrentIndex(0);
  struct Row {
    TLanguage language;
    TPresetKind kind;
    const char* deleteCaption;
    const char* shot;
  } rows[] = {
      {TLanguage::Japanese, TPresetKind::Brush, "ブラシを削除(&R)...", "preset_popup_brush_ja.png"},
      {TLanguage::Japanese, TPresetKind::Gradation, "グラデーションを削除(&R)...", "preset_popup_gradation_ja.png"},
      {TLanguage::Japanese, TPresetKind::Tone, "トーンを削除(&R)...", "preset_popup_tone_ja.png"},
      {TLanguage::Chinese, TPresetKind::Brush, "删除画笔(&R)...", "preset_popup_brush_zh.png"},
      {TLanguage::Chinese, TPresetKind::Gradation, "删除渐变(&R)...", "preset_popup_gradation_zh.png"},
      {TLanguage::Chinese, TPresetKind::Tone, "删除网点(&R)...", "preset_popup_tone_zh.png"},
  };
  for (const Row& r : rows) {
    ScopedLanguage language(r.language);
    std::unique_ptr<TkPListView> view;
    if (r.kind == TPresetKind::Brush) {
      auto v = std::make_unique<TPenMethodListView>();
      v->SetManager(&brushes, nullptr, nullptr);
      view = std::move(v);
    } else if (r.kind == TPresetKind::Gradation) {
      auto v = std::make_unique<TGradientListView>();
      v->SetManager(&gradations);
      view = std::move(v);
    } else {
      auto v = std::make_unique<TToneListView>();
      v->SetManager(&tones);
      view = std::move(v);
    }
    TPresetPopupForm* form = Open(std::move(view));
    ASSERT_NE(form, nullptr) << r.shot;
    menu.caption.clear();
    menu.id = 0;
    form->RunMenu();
    const TMenuEntry* del = menu.Seen(pmDelete);
    ASSERT_NE(del, nullptr);
    EXPECT_EQ(del->Caption, r.deleteCaption);
    const QRect client = form->rect().adjusted(TPresetPopupForm::kFrame, TPresetPopupForm::kFrame,
                                               -TPresetPopupForm::kFrame, -TPresetPopupForm::kFrame);
    const QRect list = form->List().geometry();
    EXPECT_TRUE(client.contains(list)) << r.shot;
    EXPECT_TRUE(client.contains(form->CloseButtonRect()) && client.contains(form->MenuButtonRect()));
    EXPECT_GE(form->MenuButtonRect().left(), list.right()) << r.shot;
    // For brushes no controls are collected; the row stays empty and the preview checks are
    // skipped.
    std::vector<QWidget*> row;
    if (r.kind == TPresetKind::Gradation) {
      for (int i = 0; i < 6; ++i) row.push_back(form->GradationButton(i));
      row.push_back(form->RepeatEdit());
    } else if (r.kind == TPresetKind::Tone) {
      for (int i = 0; i < 3; ++i) row.push_back(form->ToneEdit(i));
      row.push_back(form->InvertButton());
    }
    for (size_t i = 0; i < row.size(); ++i) {
      ASSERT_NE(row[i], nullptr);
      const QRect g = row[i]->geometry();
      // bottom() + 1 is the first line under the list, then come 2 free ones: a list ending at 99
      // puts every control at 102.
      EXPECT_EQ(g.top(), list.bottom() + 1 + 2) << r.shot << " " << i;
      EXPECT_TRUE(client.contains(g)) << r.shot << " " << i;
      for (size_t j = 0; j < i; ++j) EXPECT_FALSE(g.intersects(row[j]->geometry())) << r.shot << i << j;
    }
    if (!row.empty()) {
      ASSERT_NE(form->Preview(), nullptr);
      const QRect preview = form->Preview()->geometry();
      EXPECT_TRUE(form->Preview()->isVisible());
      // With the list ending at 99 the preview begins at 122, leaving the 22 between for the row.
      EXPECT_EQ(preview.top(), list.bottom() + 1 + 22) << r.shot;
      EXPECT_EQ(preview.width(), list.width());
      EXPECT_TRUE(client.contains(preview)) << r.shot;
    }
    // Painting runs in each round, even when Shot saves nothing.
    form->grab();
    Shot(*form, r.shot);
    Key(form, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete widget;
  }
}

// The menu button runs the menu, a click on the close button keeps the
// choice, the wheel that reaches the form scrolls the list under it.
TEST_F(PresetPopupForms, CornerButtonsAndTheWheel) {
  host.settings.WriteInt("window", "PopBrushListType", lvmListLarge);
  CPenMethodMngr set;
  ASSERT_TRUE(set.AddMissingDefaults());
  set.SetCurrentIndex(0);
  auto view = std::make_unique<TPenMethodListView>();
  view->SetManager(&set, nullptr, nullptr);
  TPresetPopupForm* form = Open(std::move(view));
  ASSERT_NE(form, nullptr);
  TkPListView& list = form->List().View();
  ASSERT_EQ(list.DisplayMode(), lvmListLarge);
  ASSERT_GT(list.ScrollMax(), 0);
  const QPoint inList = form->List().geometry().center();
  // A delta of -120 is one notch towards the user and moves the list by 1. The event is sent to
  // the form, not the list, so it is the form that must pass it on.
  QWheelEvent down(inList, form->mapToGlobal(inList), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(form, &down);
  EXPECT_TRUE(down.isAccepted());
  EXPECT_EQ(list.ScrollPosition(), 1);
  // Over the button column the list is not under the wheel.
  const QPoint column = form->MenuButtonRect().bottomLeft() + QPoint(2, 8);
  // The point is 8 below the menu button, inside the form but beside the list, so the position
  // stays 1.
  QWheelEvent aside(column, form->mapToGlobal(column), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(form, &aside);
  EXPECT_EQ(list.ScrollPosition(), 1);

  QTest::mouseClick(form, Qt::LeftButton, {}, form->MenuButtonRect().center());
  EXPECT_NE(menu.Seen(pmAppend), nullptr);
  EXPECT_TRUE(form->isVisible());
  list.SelectItem(3, true);
  QTest::mouseClick(form, Qt::LeftButton, {}, form->CloseButtonRect().center());
  EXPECT_EQ(widget->View().Popup(), nullptr);
  EXPECT_EQ(set.CurrentIndex(), 3);
}

TEST_F(PresetPopupForms, BrushPopupShowAllAndDeleteOfTheLastOfAKind) {
  CPenMethodMngr set;
  ASSERT_TRUE(set.AddMissingDefaults());
  set.SetCurrentIndex(4);
  auto view = std::make_unique<TPenMethodListView>();
  TPenMethodListView* opener = view.get();
  view->SetManager(&set, nullptr, nullptr);
  // The opener is set to the kind of brush 4, yet its popup starts with the whole set.
  view->SetPaintKind(kFirstBrushKind + GetPenMethodIndex(*set.GetItem(4)));
  TPresetPopupForm* form = Open(std::move(view));
  ASSERT_NE(form, nullptr);
  auto& list = static_cast<TPenMethodListView&>(form->List().View());
  EXPECT_EQ(list.GetCount(), set.Count());
  // The entry toggles. seen holds the menu as it was before the choice, so Checked is true
  // although the list is filtered right after.
  menu.id = pmShowAll;
  form->RunMenu();
  EXPECT_TRUE(menu.Seen(pmShowAll)->Checked);
  // Brush 4 is the only one of its kind, so Delete is greyed even while the other kinds are
  // listed.
  EXPECT_FALSE(menu.Seen(pmDelete)->Enabled);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetPenMethod(0), set.GetItem(4));
  menu.id = pmShowAll;
  form->RunMenu();
  EXPECT_EQ(list.GetCount(), set.Count());
  // Another kind's brush switches the opener's filter.
  int kinds = 0;
  opener->OnKindChange = [&](TkPListView&) { ++kinds; };
  // Choosing brush 7 in the popup turns the opener to that brush's kind at once, before Enter
  // closes the popup.
  list.SelectItem(7, true);
  EXPECT_EQ(kinds, 1);
  EXPECT_EQ(opener->KindFilter(), GetPenMethodIndex(*set.GetItem(7)));
  Key(form, Qt::Key_Return);
  EXPECT_EQ(set.CurrentIndex(), 7);
}

}  // namespace
}  // namespace kp
