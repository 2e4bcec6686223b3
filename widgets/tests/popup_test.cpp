/*
 * Drives TPopupBaseForm with synthetic mouse and key events and checks when it closes, which
 * CloseResult it leaves and whether the event still reaches the control below. Most events go to
 * the main window's target, not to the popup, which learns of them through the shared
 * CaptureStack. The fixture installs a fake clock before a popup opens and puts the former host
 * back afterwards. The stack outlives the tests, so a handler that a test adds must be taken off
 * again.
 */
#include "widgets/popup_base_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTest>
#include <memory>

#include "platform/desktop.h"
#include "testing/raster/fake_host.h"

namespace kp {
namespace {

// Counts the keys and presses that reach it.
class Target final : public QWidget {
 public:
  using QWidget::QWidget;
  int keys = 0, presses = 0;
  int lastKey = 0;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    ++keys;
    lastKey = e->key();
  }
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A main window with a focused target and a Ctrl+S action, active; a fake
// clock.
class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostServices services = CurrentHost();
    services.clock = &clock;
    previous = InstallHost(services);
    main.setGeometry(0, 0, 300, 200);
    target = new Target(&main);
    target->setGeometry(0, 0, 300, 200);
    target->setFocusPolicy(Qt::StrongFocus);
    save = new QAction(&main);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    main.addAction(save);
    QObject::connect(save, &QAction::triggered, [this] { ++saves; });
    main.show();
    // Key events go to the focused widget and a window's shortcuts fire only while it is active,
    // so the window is activated before the target takes focus.
    QApplication::setActiveWindow(&main);
    target->setFocus();
  }
  void TearDown() override { InstallHost(previous); }

  void Open(TPopupBaseForm& popup, bool pressOpen = false) {
    popup.SetPressOpen(pressOpen);
    popup.Popup(400, 300);
    ASSERT_TRUE(popup.Shown());
  }

  fakes::FakeClock clock;
  HostServices previous;
  QWidget main;
  Target* target = nullptr;
  QAction* save = nullptr;
  int saves = 0;
};

TEST_F(PopupTest, PressAndHoldClosesOnlyOnTheOpeningRelease) {
  TPopupBaseForm quick;
  // A release 300 after the opening is the end of a plain click, so the popup stays. That first
  // release settles it: the one at 15000, long after the opening, no longer closes it.
  clock.now = 10000;
  Open(quick, true);
  clock.now = 10300;
  QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(quick.Shown());
  clock.now = 15000;
  QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(quick.Shown());
  quick.ClosePopup();
  EXPECT_EQ(quick.CloseResult(), 0);

  TPopupBaseForm held;
  clock.now = 0xFFFFFE00u;  // the clock wraps while the press is held
  Open(held, true);
  // Unsigned subtraction gives 0x200 - 0xFFFFFE00 = 0x400, so 1024 have passed and the release
  // ends a hold. Comparing the two times directly would put the release before the opening.
  clock.now = 0x200u;
  int closes = 0;
  held.OnClose = [&](TPopupBaseForm&) { ++closes; };
  QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(held.Shown());
  EXPECT_EQ(held.CloseResult(), 1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(CaptureStack::Instance().Depth(), 0u);
}

TEST_F(PopupTest, KeysCloseAndStillReachTheFocusedControl) {
  struct Case {
    Qt::Key key;
    int32_t result;
  };
  for (const Case& c : {Case{Qt::Key_Escape, 2}, Case{Qt::Key_Space, 1},
                        Case{Qt::Key_Tab, 1}, Case{Qt::Key_Return, 1},
                        Case{Qt::Key_Enter, 1}}) {
    SCOPED_TRACE(c.key);
    TPopupBaseForm popup;
    Open(popup);
    QTest::keyClick(target, Qt::Key_A);  // other keys leave it open
    EXPECT_TRUE(popup.Shown());
    // Taken after the A, so that just the closing key is counted: it closes the popup and is still
    // passed on.
    const int before = target->keys;
    QTest::keyClick(target, c.key);
    EXPECT_FALSE(popup.Shown());
    EXPECT_EQ(popup.CloseResult(), c.result);
    EXPECT_EQ(target->keys, before + 1);
    EXPECT_EQ(target->lastKey, c.key);
  }
}

TEST_F(PopupTest, ClicksInsideKeepItAndOutsideCloseIt) {
  TPopupBaseForm popup;
  Open(popup);
  auto* inside = new Target(&popup);
  inside->setGeometry(10, 10, 50, 30);
  inside->show();
  QTest::mouseClick(inside, Qt::LeftButton, {}, QPoint(5, 5));
  // The popup's own surface, beside the child, counts as inside too.
  QTest::mouseClick(&popup, Qt::RightButton, {}, QPoint(150, 70));
  EXPECT_TRUE(popup.Shown());
  EXPECT_EQ(inside->presses, 1);
  // The right click outside closes it and reaches its target.
  QTest::mouseClick(target, Qt::RightButton, {}, QPoint(20, 20));
  EXPECT_FALSE(popup.Shown());
  EXPECT_EQ(popup.CloseResult(), 1);
  EXPECT_EQ(target->presses, 1);
}

TEST_F(PopupTest, MenuShortcutsDoNothingWhileOpen) {
  QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(saves, 1);  // the shortcut works without a popup
  TPopupBaseForm popup;
  Open(popup);
  // S is not a closing key, so the popup stays open while the shortcut is kept from firing; saves
  // goes 1, 1, 2 over the test.
  QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(popup.Shown());
  popup.ClosePopup();
  QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saves, 2);
}

TEST_F(PopupTest, PopupFromAPopupGivesTheFirstOneItsCaptureBack) {
  TPopupBaseForm first, second;
  Open(first);
  second.Popup(100, 300);
  EXPECT_EQ(CaptureStack::Instance().Top(), &second);
  // One Escape closes just the top popup; the next, sent to the same target, closes the first.
  QTest::keyClick(target, Qt::Key_Escape);
  EXPECT_FALSE(second.Shown());
  EXPECT_TRUE(first.Shown());
  EXPECT_EQ(CaptureStack::Instance().Top(), &first);
  QTest::keyClick(target, Qt::Key_Escape);
  EXPECT_FALSE(first.Shown());
  EXPECT_EQ(first.CloseResult(), 2);
}

TEST_F(PopupTest, ModalDialogsInputIsLeftAlone) {
  TPopupBaseForm popup;
  Open(popup);
  QDialog dialog;
  dialog.setModal(true);
  dialog.show();
  ASSERT_TRUE(IsModalFormShown());
  // With a modal form up, a press, a closing key and a deactivation each leave the popup open;
  // once the dialog is hidden the same click closes it.
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::keyClick(&dialog, Qt::Key_Space);
  QEvent deactivate(QEvent::ApplicationDeactivate);
  QCoreApplication::sendEvent(qApp, &deactivate);
  EXPECT_TRUE(popup.Shown());
  EXPECT_TRUE(popup.ModalActive());
  dialog.hide();
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_FALSE(popup.Shown());
}

// Counts what reaches the bottom of the stack.
struct Bottom final : ICaptureHandler {
  int keys = 0, deactivations = 0;
  bool CaptureMessage(const TCaptureMessage& m) override {
    if (m.kind == TCaptureMessage::Kind::KeyDown) ++keys;
    return false;
  }
  void CaptureDeactivate() override { ++deactivations; }
};

TEST_F(PopupTest, DeactivationClosesAndRunsTheHandlerBelow) {
  Bottom bottom;
  // The stack outlives this test and the handler is a local, so the former bottom handler must be
  // set back before returning.
  ICaptureHandler* before = CaptureStack::Instance().SetBottom(&bottom);
  TPopupBaseForm first, second;
  Open(first);
  second.Popup(100, 300);
  QEvent deactivate(QEvent::ApplicationDeactivate);
  // One event closes both popups and reaches the bottom handler once, not once for each popup.
  QCoreApplication::sendEvent(qApp, &deactivate);
  EXPECT_FALSE(second.Shown());
  EXPECT_FALSE(first.Shown());
  EXPECT_EQ(first.CloseResult(), 1);
  EXPECT_EQ(bottom.deactivations, 1);
  CaptureStack::Instance().SetBottom(before);
}

TEST_F(PopupTest, BottomHandlerActsWhenNothingIsPushed) {
  Bottom bottom;
  ICaptureHandler* before = CaptureStack::Instance().SetBottom(&bottom);
  QTest::keyClick(target, Qt::Key_A);
  EXPECT_EQ(bottom.keys, 1);
  {
    TPopupBaseForm first, second;
    Open(first);
    second.Popup(100, 300);
    // An open popup keeps a key from the bottom handler even when it does not act on it, so the
    // count waits at 1 until both are closed.
    QTest::keyClick(target, Qt::Key_A);
    EXPECT_EQ(bottom.keys, 1);
    second.ClosePopup();
    QTest::keyClick(target, Qt::Key_A);
    EXPECT_EQ(bottom.keys, 1);
    first.ClosePopup();
    QTest::keyClick(target, Qt::Key_A);
    EXPECT_EQ(bottom.keys, 2);
    // A popup destroyed while shown takes its handler with it.
    auto third = std::make_unique<TPopupBaseForm>();
    Open(*third);
    third.reset();
    QTest::keyClick(target, Qt::Key_A);
    EXPECT_EQ(bottom.keys, 3);
  }
  CaptureStack::Instance().SetBottom(before);
}

// Eats every key press it sees.
struct Eater final : ICaptureHandler {
  bool CaptureMessage(const TCaptureMessage& m) override {
    return m.kind == TCaptureMessage::Kind::KeyDown;
  }
  bool CaptureShortCut(const QKeyEvent& key) override { return key.key() == Qt::Key_X; }
};

TEST_F(PopupTest, EatenKeysStillReachTheKeyTracker) {
  QtKeyState keys;
  HostServices services = CurrentHost();
  services.keys = &keys;
  const HostServices previousHost = InstallHost(services);
  // The stack acts first, before the tracker made after it.
  qApp->installEventFilter(&CaptureStack::Instance());
  for (bool eating : {false, true}) {
    SCOPED_TRACE(eating);
    Eater eater;
    TPopupBaseForm popup;
    Open(popup);
    if (eating) CaptureStack::Instance().Push(&eater);
    // Without the eater, Space closes the popup and X finds none open; with it, both presses are
    // eaten. The tracker must still see press and release, or a key would seem held for ever.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_X}) {
      QTest::keyPress(target, key);
      EXPECT_TRUE(keys.IsKeyDown(VirtualKeyOfQtKey(key)));
      QTest::keyRelease(target, key);
      EXPECT_FALSE(keys.IsKeyDown(VirtualKeyOfQtKey(key)));
    }
    QTest::keyPress(target, Qt::Key_Shift);
    QTest::keyRelease(target, Qt::Key_Shift);
    EXPECT_FALSE(keys.IsKeyDown(vk::Shift));
    CaptureStack::Instance().Remove(&eater);
  }
  InstallHost(previousHost);
}

TEST_F(PopupTest, PlainKeyShortcutOverrideGoesToTheTop) {
  Eater eater;
  CaptureStack::Instance().Push(&eater);
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  // A key event starts out accepted, so it is ignored first; acceptance afterwards then comes from
  // the stack. An accepted override makes Qt deliver the key as a press instead of trying
  // shortcuts.
  override.ignore();
  QCoreApplication::sendEvent(target, &override);
  EXPECT_TRUE(override.isAccepted());
  const int before = target->keys;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QCoreApplication::sendEvent(target, &press);
  EXPECT_EQ(target->keys, before);
  CaptureStack::Instance().Remove(&eater);
}

}  // namespace
}  // namespace kp
