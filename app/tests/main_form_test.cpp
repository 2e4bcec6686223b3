#include "app/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QStatusTipEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/status_panels.h"
#include "platform/desktop.h"
#include "platform/settings_store.h"
#include "raster/app_profile.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/language.h"
#include "testing/widgets/config_home.h"

namespace kp {
namespace {

// A document window that can refuse to close, be busy and record its keys.
class FakeDocument final : public QWidget, public IFrameDocument {
 public:
  bool closes = true, busy = false;
  int closeQueries = 0, keys = 0, ticks = 0;
  bool CloseQuery() override { return ++closeQueries, closes; }
  bool IsEventBusy() const override { return busy; }
  // Its answer replaces the tool window's: it takes what the tools take.
  bool HandleDocumentKey(int key, bool) override { return ++keys, key >= 'A' && key <= 'Z' && key != 'S'; }
  void TimerTick() override { ++ticks; }
  TSizeFacts SizeFacts() const override { return {320, 240, 0, 0, 0}; }
  int wheels = 0;

 protected:
  // Ignored, so that it goes on up to the frame again.
  void wheelEvent(QWheelEvent* event) override {
    ++wheels;
    event->ignore();
  }
};

// A tool window whose shortcut handler takes the letters and records them;
// one floating panel.
class FakeToolWindow final : public IFrameToolWindow {
 public:
  QWidget* floating = nullptr;
  std::vector<int> keys;
  bool HandleShortcutKey(int key, int32_t) override {
    keys.push_back(key);
    return key >= 'A' && key <= 'Z' && key != 'S';
  }
  bool IsFloatWindow(const QWidget* window) const override { return window == floating; }
};

// A private settings folder per test.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
  }

  testing::ScopedConfigHome dir_;
  PlatformHost host_;
  ScopedLanguage language_{TLanguage::Japanese};
};

QRect ScreenArea() { return QGuiApplication::primaryScreen()->virtualGeometry(); }

}  // namespace

// Starts with a stored rectangle partly outside the screen, opens the two
// paths of the command line in order without any window-manager event, keeps
// everything open while a document refuses, then closes and writes the
// settings after the loop.
TEST_F(FrameTest, StartOpenRefuseCloseAndWriteSettings) {
  CAppProfile profile;
  profile.mainWinX = ScreenArea().right() - 100;
  profile.mainWinY = 10;
  profile.mainWinW = 400;
  profile.mainWinH = 300;
  profile.fileMRU = {"/old.kpi"};
  TMainForm::TSetup setup;
  setup.title = "Kestrelpad test";
  setup.paths = {"/a.kpi", "", "/b.png"};
  TMainForm form(profile, setup);
  EXPECT_EQ(&ModalRunner(), &form.Dialogs());
  EXPECT_EQ(form.windowTitle(), "Kestrelpad test");
  EXPECT_EQ(form.size(), QSize(400, 300));
  EXPECT_LE(form.frameGeometry().right(), ScreenArea().right());
  EXPECT_EQ(form.pos().y(), 10);

  std::vector<std::string> opened;
  form.openDocument = [&](const std::string& path) -> QWidget* {
    opened.push_back(path);
    auto* document = new FakeDocument;
    document->setWindowTitle(QString::fromStdString(path));
    form.AddDocumentWindow(document);
    return document;
  };

  FakeDocument* refusing = nullptr;
  QTimer::singleShot(0, &form, [&] {
    EXPECT_FALSE(form.FirstActivationPending());
    EXPECT_EQ(opened, (std::vector<std::string>{"/a.kpi", "/b.png"}));
    refusing = dynamic_cast<FakeDocument*>(form.ActiveDocument());
    ASSERT_NE(refusing, nullptr);
    EXPECT_EQ(form.Area().subWindowList().size(), 2);
    refusing->closes = false;
    form.close();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Area().subWindowList().size(), 2);
    refusing->closes = true;
    form.close();
  });
  {
    QtSettingsStore out;
    EXPECT_EQ(RunMainLoop(form, profile, out), 0);
    ASSERT_TRUE(out.Sync());
  }
  EXPECT_FALSE(form.isVisible());
  EXPECT_GE(refusing->closeQueries, 2);

  QtSettingsStore store;
  EXPECT_EQ(store.FilePath().rfind(dir_.path().toStdString(), 0), 0u);
  EXPECT_EQ(store.StringOr("fileMRU", "1", ""), "/b.png");
  EXPECT_EQ(store.StringOr("fileMRU", "2", ""), "/a.kpi");
  EXPECT_EQ(store.StringOr("fileMRU", "3", ""), "/old.kpi");
  EXPECT_EQ(store.IntOr("window", "mainWinW", -1), 400);
  EXPECT_EQ(store.IntOr("window", "mainWinY", -1), form.frameGeometry().y());
}

TEST_F(FrameTest, MaximisedWhenStoredSo) {
  CAppProfile profile;
  profile.mainWinMax = true;
  TMainForm form(profile, {});
  form.ShowPlaced();
  EXPECT_TRUE(form.isMaximized());
  CAppProfile stored;
  form.StorePlacement(stored);
  EXPECT_TRUE(stored.mainWinMax);
}

// The key routing with a floating panel holding an edit and a tab widget, a
// document window and an action on Ctrl+S.
TEST_F(FrameTest, KeysRouteBeforeTheMenus) {
  CAppProfile profile;
  TMainForm form(profile, {});
  FakeToolWindow tools;
  form.SetToolWindow(&tools);
  auto* document = new FakeDocument;
  form.AddDocumentWindow(document);
  form.show();

  QWidget panel;
  auto* layout = new QVBoxLayout(&panel);
  auto* edit = new QLineEdit;
  auto* tabs = new QTabWidget;
  tabs->addTab(new QWidget, "one");
  tabs->addTab(new QWidget, "two");
  layout->addWidget(edit);
  layout->addWidget(tabs);
  tools.floating = &panel;
  panel.show();

  int saves = 0;
  QAction save(&form);
  save.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  form.addAction(&save);
  QObject::connect(&save, &QAction::triggered, [&] { ++saves; });

  // Shift goes down first and stays down through all of it.
  QTest::keyPress(edit, Qt::Key_Shift, Qt::ShiftModifier);

  // A letter typed into the edit stays there; no handler sees it.
  QTest::keyPress(edit, Qt::Key_A, Qt::ShiftModifier);
  EXPECT_EQ(edit->text(), "a");
  EXPECT_TRUE(tools.keys.empty());

  // Held down, its auto-repeat goes to the tool shortcuts and no further.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A", true);
  QApplication::sendEvent(edit, &repeat);
  EXPECT_EQ(edit->text(), "a");
  EXPECT_EQ(tools.keys, std::vector<int>{'A'});
  EXPECT_TRUE(IsKeyDown('A'));
  EXPECT_TRUE(IsKeyDown(vk::Shift));
  QTest::keyRelease(edit, Qt::Key_A, Qt::ShiftModifier);
  EXPECT_FALSE(IsKeyDown('A'));

  // While the document is busy nothing is handled.
  EXPECT_EQ(document->keys, 1);
  document->busy = true;
  QTest::keyClick(document, Qt::Key_B, Qt::ShiftModifier);
  EXPECT_EQ(tools.keys.size(), 1u);
  EXPECT_EQ(document->keys, 1);
  EXPECT_TRUE(IsKeyDown(vk::Shift));
  document->busy = false;

  // Ctrl+S: offered to the tool window and the document, left alone, and the
  // action bound to it runs.
  QApplication::setActiveWindow(&form);
  QTest::keyClick(document, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(saves, 0);  // Ctrl+Shift+S is no shortcut
  QTest::keyRelease(edit, Qt::Key_Shift);
  QApplication::setActiveWindow(&form);
  QTest::keyClick(document, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(tools.keys.back(), 'S');
  // The modifiers went the same way: Ctrl, Shift, S, then Ctrl, S.
  EXPECT_EQ(document->keys, 6);

  // Ctrl+Tab stays with the tab widget, which turns the page; only the Ctrl
  // press before it goes to the tools.
  tabs->setCurrentIndex(0);
  const size_t before = tools.keys.size();
  QTest::keyClick(tabs->findChild<QTabBar*>(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(tools.keys.size(), before + 1);
  EXPECT_EQ(tools.keys.back(), vk::Control);

  // A window of no concern to the frame: not routed.
  const size_t routed = tools.keys.size();
  QWidget other;
  QTest::keyClick(&other, Qt::Key_C);
  EXPECT_EQ(tools.keys.size(), routed);
}

TEST_F(FrameTest, StatusBarPanelsClicksAndHints) {
  CAppProfile profile;
  profile.tabletType = 1;
  TMainForm form(profile, {});
  form.resize(900, 400);
  form.show();
  TStatusPanels& panels = form.StatusPanels();
  EXPECT_EQ(panels.PanelText(5).toStdString(), "タブレット 2");
  EXPECT_EQ(panels.PanelText(6).toStdString(), "OS 座標");

  std::vector<std::pair<int, QPoint>> popups;
  form.openPanelPopup = [&](int panel, QPoint at) { popups.emplace_back(panel, at); };
  auto click = [&](int panel, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(&panels, button, {}, panels.PanelRect(panel).center());
  };
  // Panel 0 without a document opens nothing; a right click does nothing.
  click(0);
  click(5, Qt::RightButton);
  EXPECT_TRUE(popups.empty());
  click(5);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].first, 5);
  const QRect five = panels.PanelRect(5);
  EXPECT_EQ(popups[0].second.x(), panels.mapToGlobal(five.topLeft()).x() + five.width() / 2);
  EXPECT_EQ(popups[0].second.y(), form.statusBar()->mapToGlobal(QPoint(0, 0)).y());

  // With a document panel 0 opens its popup, and the size panel fills.
  form.AddDocumentWindow(new FakeDocument);
  click(0);
  ASSERT_EQ(popups.size(), 2u);
  EXPECT_EQ(popups[1].first, 0);
  form.TimerStep();
  EXPECT_EQ(panels.PanelText(2).toStdString(), "320 × 240 px");
  // A window that cannot tell its size leaves the panel empty.
  form.AddDocumentWindow(new QWidget);
  form.TimerStep();
  EXPECT_TRUE(panels.PanelText(2).isEmpty());
  form.AddDocumentWindow(new FakeDocument);
  form.TimerStep();
  EXPECT_EQ(panels.PanelText(4).toStdString(), "Off");
  form.ShowAngle(30);
  EXPECT_EQ(panels.PanelText(1).toStdString(), "-30.0 °");

  // Hints: the long part in panel 3, from a status tip and from the kit.
  QStatusTipEvent tip("Short|The long hint");
  QApplication::sendEvent(&form, &tip);
  EXPECT_EQ(panels.PanelText(3), "The long hint");
  StatusLine().ShowHint("Only one part");
  EXPECT_EQ(panels.PanelText(3), "Only one part");
}

// A wheel no panel took goes to the active document window, once.
TEST_F(FrameTest, WheelGoesToTheActiveDocument) {
  CAppProfile profile;
  TMainForm form(profile, {});
  auto* document = new FakeDocument;
  form.AddDocumentWindow(document);
  form.show();
  QWheelEvent wheel(QPointF(5, 5), form.mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&form, &wheel);
  EXPECT_EQ(document->wheels, 1);
}

// The floating windows' questions: the current document also while the
// program is inactive (offscreen nothing is ever active), and the document
// area on the screen.
TEST_F(FrameTest, DockFrameAnswersWhileInactive) {
  CAppProfile profile;
  TMainForm form(profile, {});
  form.show();
  IDockFrame& frame = form;
  EXPECT_EQ(frame.CurrentDocument(), nullptr);
  auto* document = new FakeDocument;
  form.AddDocumentWindow(document);
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  EXPECT_EQ(frame.CurrentDocument(), document);
  EXPECT_EQ(frame.FrameWindow(), &form);
  QRect area;
  ASSERT_TRUE(frame.DocumentAreaRect(area));
  const QWidget* viewport = form.Area().viewport();
  EXPECT_EQ(area.topLeft(), viewport->mapToGlobal(QPoint(0, 0)));
  EXPECT_EQ(area.size(), viewport->size());
}

TEST_F(FrameTest, WindowListChecksTheCurrentAndRestoresAMinimisedOne) {
  CAppProfile profile;
  TMainForm form(profile, {});
  form.show();
  std::vector<QMdiSubWindow*> subs;
  for (const char* title : {"Doc A", "Doc B", "Doc C"}) {
    auto* document = new FakeDocument;
    document->setWindowTitle(title);
    subs.push_back(form.AddDocumentWindow(document));
  }
  form.Area().setActiveSubWindow(subs[1]);
  form.UpdateWindowMenu();
  // The list follows the arrangement commands and their separator.
  const QList<QAction*> actions = form.WindowMenu().actions().mid(6);
  ASSERT_EQ(actions.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(actions[i]->text(), subs[i]->windowTitle());
    EXPECT_EQ(actions[i]->isChecked(), i == 1) << i;
  }
  subs[2]->showMinimized();
  actions[2]->trigger();
  EXPECT_FALSE(subs[2]->isMinimized());
  EXPECT_EQ(form.Area().currentSubWindow(), subs[2]);
  // A caption in another case finds its window too.
  form.WindowListChosen("doc a");
  EXPECT_EQ(form.Area().currentSubWindow(), subs[0]);
}

}  // namespace kp
