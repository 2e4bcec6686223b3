/*
 * Types, steps and pastes into a number edit bound to a number manager, then runs the shared
 * in-place editors from start to exit. In the plain edit, text turns into a value that the manager
 * keeps within its range, and the value returns as formatted text. A shared editor is parented to
 * a window, shown, focused and started with DoEnter, which puts a capture on CaptureStack; a key
 * or an outside click ends it and calls OnExit. Several tests check that the stack is empty
 * afterwards, because a capture left there would keep swallowing clicks and shortcuts.
 */
#include "widgets/num_edit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QWheelEvent>
#include <cfloat>
#include <memory>

#include "platform/desktop.h"

namespace kp {
namespace {

// A window with the edit under test and a second control to move to.
class NumEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setGeometry(0, 0, 300, 100);
    edit = new TNumEdit(&window);
    edit->setGeometry(10, 10, 60, 20);
    other = new QLineEdit(&window);
    other->setGeometry(100, 10, 60, 20);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
  }
  void Type(const char* keys) { QTest::keyClicks(edit, QString::fromUtf8(keys)); }
  void Wheel(int delta, Qt::KeyboardModifiers modifiers = {}) {
    QWheelEvent wheel(QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(edit, &wheel);
  }

  // Declared before window: members are destroyed in reverse order, so the edit, a child of
  // window, goes while the manager it is bound to still exists.
  TNumMngr manager;
  QWidget window;
  TNumEdit* edit = nullptr;
  QLineEdit* other = nullptr;
};

TEST_F(NumEditTest, Table) {
  struct Case {
    const char* what;
    float min, max, value;
    const char* format;
    const char* typed;  // after clearing the edit
    const char* shown;
    float expected;
  };
  const Case cases[] = {
      {"minus refused with ValueMin 0", 0, 255, 5, "%1.0f", "-7", "7", 7},
      {"minus taken with ValueMin -999", -999, 999, 5, "%1.0f", "-7", "-7", -7},
      {"a second separator refused", 0, 255, 0, "%1.1f", "1.2.5", "1.25", 1.25f},
      {"letters refused", 0, 255, 0, "%1.0f", "1a2", "12", 12},
      {"300 sets 255 and shows 255 at once", 0, 255, 0, "%1.0f", "300", "255", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit->SetAssociate(nullptr);
    manager.SetRange(c.value, RangeMin(c.min), RangeMax(c.max));
    edit->SetFormatString(c.format);
    edit->SetAssociate(&manager);
    edit->clear();
    // The keys arrive one at a time, so a refused one is simply missing from the text: 1.2.5 loses
    // its second point and ends as 1.25.
    Type(c.typed);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
    EXPECT_FLOAT_EQ(manager.GetValue(), c.expected);
  }
  // Leaving rewrites "300" as the value shows.
  other->setFocus();
  EXPECT_EQ(edit->text(), QStringLiteral("255"));
}

TEST_F(NumEditTest, WithoutAManagerShowsZeroAndTakesAMinus) {
  EXPECT_EQ(edit->text(), QStringLiteral("0"));
  EXPECT_EQ(edit->maxLength(), 16);
  EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
  edit->clear();
  Type("-3");
  EXPECT_EQ(edit->text(), QStringLiteral("-3"));
}

TEST_F(NumEditTest, RefreshShowsTheFormattedValue) {
  manager.SetValue(12.6f);
  edit->SetAssociate(&manager);  // "%1.0f": 13, which the manager takes
  EXPECT_EQ(edit->text(), QStringLiteral("13"));
  EXPECT_FLOAT_EQ(manager.GetValue(), 13);
  // Binding rounded the manager itself to 13, so 12.6 is set again; with one decimal it survives
  // the round trip through the text.
  manager.SetValue(12.6f);
  edit->SetFormatString("%1.1f");
  EXPECT_EQ(edit->text(), QStringLiteral("12.6"));
  EXPECT_FLOAT_EQ(manager.GetValue(), 12.6f);
}

TEST_F(NumEditTest, StepsByKeyAndWheel) {
  manager.SetRange(100, RangeMin(0), RangeMax(255));
  edit->SetAssociate(&manager);
  // A step is 1 and Shift makes it 10: 100, 101, 111, then 110.
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(manager.GetValue(), 101);
  QTest::keyClick(edit, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(manager.GetValue(), 111);
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(manager.GetValue(), 110);
  EXPECT_EQ(edit->text(), QStringLiteral("110"));
  // The typed text counts before the step.
  edit->clear();
  Type("50");
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(manager.GetValue(), 51);

  Wheel(120);
  EXPECT_EQ(manager.GetValue(), 52);
  Wheel(-120, Qt::ShiftModifier);
  EXPECT_EQ(manager.GetValue(), 42);
  Wheel(60);  // half a notch: nothing yet
  EXPECT_EQ(manager.GetValue(), 42);
  Wheel(60);
  EXPECT_EQ(manager.GetValue(), 43);
  // Three notches in one event count as three steps: 43 + 3 = 46.
  Wheel(360);
  EXPECT_EQ(manager.GetValue(), 46);
}

TEST_F(NumEditTest, CutResetsToTheDefaultAndPasteApplies) {
  manager.SetRange(100, RangeMin(0), RangeMax(255));
  manager.SetValueDefault(30);
  edit->SetAssociate(&manager);
  edit->selectAll();
  // With its whole text cut the edit falls back to the default of 30 rather than to 0 or the old
  // 100.
  QTest::keySequence(edit, QKeySequence::Cut);
  EXPECT_EQ(manager.GetValue(), 30);
  EXPECT_EQ(edit->text(), QStringLiteral("30"));

  QApplication::clipboard()->setText(QStringLiteral("77"));
  edit->selectAll();
  QTest::keySequence(edit, QKeySequence::Paste);
  EXPECT_EQ(manager.GetValue(), 77);
}

// A number typed below -FLT_MAX gives ValueMin.
TEST_F(NumEditTest, NegativeOverflowGivesValueMin) {
  manager.SetRange(0, RangeMin(-500), RangeMax(500));
  edit->SetAssociate(&manager);
  // The default limit of 16 characters would cut the number off long before it leaves the float
  // range.
  edit->setMaxLength(64);
  edit->clear();
  Type("-9999999999999999999999999999999999999999");
  EXPECT_EQ(manager.GetValue(), -500);
  edit->clear();
  Type("9999999999999999999999999999999999999999");
  EXPECT_EQ(manager.GetValue(), 500);
}

TEST_F(NumEditTest, ManagerGoneLeavesTheEditUnbound) {
  auto m = std::make_unique<TNumMngr>();
  edit->SetAssociate(m.get());
  // Destroys the manager while the edit is still bound; the edit must have dropped its pointer by
  // the time the next line asks.
  m.reset();
  EXPECT_EQ(edit->Associate(), nullptr);
  Type("5");
}

// ---- the shared editors ---------------------------------------------------------------------

// A label-like client that edits in place with the shared text editor.
class SharedEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setGeometry(0, 0, 400, 200);
    client = new QLineEdit(&window);
    client->setGeometry(10, 10, 100, 20);
    clicked = new Clicked(&window);
    clicked->setGeometry(200, 100, 100, 50);
    save = new QAction(&window);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    window.addAction(save);
    QObject::connect(save, &QAction::triggered, [this] { ++saves; });
    window.show();
    QApplication::setActiveWindow(&window);
  }
  void TearDown() override {
    TCaptureEdit& e = SharedCaptureEdit();
    // The editor can outlive the fixture. Its handler captures this fixture, and as a child of
    // window it would be deleted with it, so both ties are cut before the members go.
    e.OnExit = nullptr;
    e.hide();
    e.setParent(nullptr);
  }

  // Places the shared editor over the client, as a label editor does.
  TCaptureEdit& Start() {
    TCaptureEdit& e = SharedCaptureEdit();
    e.setParent(&window);
    e.setGeometry(client->geometry());
    e.setText(QStringLiteral("before"));
    e.OnExit = [this](TCaptureEdit& ed) {
      ++exits;
      result = ed.Result();
      ed.hide();
      ed.setParent(nullptr);
    };
    e.show();
    e.setFocus();
    // DoEnter begins the capture, so it comes last, when the editor is in place and has the focus.
    e.DoEnter();
    return e;
  }

  struct Clicked final : QWidget {
    using QWidget::QWidget;
    int presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
  };

  QWidget window;
  QLineEdit* client = nullptr;
  Clicked* clicked = nullptr;
  QAction* save = nullptr;
  // 1 in result means accepted and 2 cancelled; -1 shows that no exit has been recorded yet.
  int saves = 0, exits = 0, result = -1;
};

TEST_F(SharedEditorTest, KeysClicksAndShortcuts) {
  struct Case {
    Qt::Key key;
    int result;
  };
  for (const Case& c : {Case{Qt::Key_Space, 1}, Case{Qt::Key_Return, 1},
                        Case{Qt::Key_Tab, 1}, Case{Qt::Key_Escape, 2}}) {
    SCOPED_TRACE(c.key);
    exits = 0;
    TCaptureEdit& e = Start();
    EXPECT_TRUE(e.Capturing());
    QTest::keyClick(&e, c.key);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(e.Capturing());
    EXPECT_EQ(e.text(), QStringLiteral("before"));  // the key was eaten
  }

  // A click outside accepts and does not reach the clicked control.
  exits = 0;
  TCaptureEdit& e = Start();
  QTest::mouseClick(&e, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(exits, 0);
  QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(clicked->presses, 0);
  QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicked->presses, 1);

  // Ctrl+C and menu shortcuts do nothing while it is open.
  QApplication::clipboard()->setText(QStringLiteral("clip"));
  TCaptureEdit& again = Start();
  // With all the text selected, a copy that got through would replace "clip" by "before".
  again.selectAll();
  QTest::keyClick(&again, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("clip"));
  QTest::keyClick(&again, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saves, 0);
  QTest::keyClick(&again, Qt::Key_Escape);
  // The shortcut itself works once the editor is closed, so the 0 above comes from the capture.
  QTest::keyClick(client, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saves, 1);
}

// Sits at the bottom of the stack; it takes no message and only counts deactivations.
struct Deactivations final : ICaptureHandler {
  int count = 0;
  bool CaptureMessage(const TCaptureMessage&) override { return false; }
  void CaptureDeactivate() override { ++count; }
};

TEST_F(SharedEditorTest, SwitchingApplicationAcceptsAndRunsTheSavedHandler) {
  Deactivations bottom;
  ICaptureHandler* before = CaptureStack::Instance().SetBottom(&bottom);
  Start();
  QEvent deactivate(QEvent::ApplicationDeactivate);
  QCoreApplication::sendEvent(qApp, &deactivate);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(bottom.count, 1);
  // The bottom handler is not counted in Depth, so 0 means that the editor's capture is gone.
  EXPECT_EQ(CaptureStack::Instance().Depth(), 0u);
  CaptureStack::Instance().SetBottom(before);
}

// A completion handler that frees its client (and the editor with it) leaves
// the program's clicks and shortcuts working.
TEST_F(SharedEditorTest, CompletionHandlerMayFreeTheEditor) {
  for (bool byClick : {false, true}) {
    SCOPED_TRACE(byClick);
    auto* owner = new QWidget(&window);
    owner->setGeometry(0, 0, 150, 50);
    owner->show();
    TCaptureEdit& e = SharedCaptureEdit();
    e.setParent(owner);
    e.setGeometry(10, 10, 100, 20);
    e.show();
    e.setFocus();
    e.DoEnter();
    // e is a child of owner and dies in the middle of its own exit; whatever runs after OnExit
    // cannot rely on the editor, and this round does not use e again either.
    e.OnExit = [owner](TCaptureEdit&) { delete owner; };
    if (byClick) QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(5, 5));
    else QTest::keyClick(&e, Qt::Key_Return);
    EXPECT_EQ(CaptureStack::Instance().Depth(), 0u);
    // Reaches the control at once only if no capture of the dead editor is left behind.
    QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked->presses, 1);
    clicked->presses = 0;
    saves = 0;
    QTest::keyClick(client, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
  }
  // A new shared editor is made when the old one was freed.
  EXPECT_FALSE(SharedCaptureEdit().Capturing());
}

// Tab accepts one field and the handler starts editing the next one with the
// same editor: the new capture holds.
TEST_F(SharedEditorTest, CompletionHandlerMayStartTheNextEdit) {
  TCaptureEdit& e = Start();
  // The handler replaces itself while it runs: this is used before the assignment and only the
  // parameter ed after it, so nothing here depends on the old closure.
  e.OnExit = [this](TCaptureEdit& ed) {
    ++exits;
    ed.OnExit = [this](TCaptureEdit&) { ++exits; };
    ed.DoEnter();
  };
  QTest::keyClick(&e, Qt::Key_Tab);
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(e.Capturing());
  // One, not two or none: the first capture is gone and the one begun inside the handler has not
  // been taken down with it.
  EXPECT_EQ(CaptureStack::Instance().Depth(), 1u);
  QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicked->presses, 0);  // swallowed by the second edit
  EXPECT_EQ(exits, 2);
  EXPECT_EQ(CaptureStack::Instance().Depth(), 0u);
}

TEST_F(SharedEditorTest, NumberEditorAppliesEveryKeystrokeAndEscapeRestores) {
  TNumMngr m;
  m.SetRange(40, RangeMin(0), RangeMax(255));
  const float saved = m.GetValue();
  TCaptureNumEdit& e = SharedCaptureNumEdit();
  e.setParent(&window);
  e.setGeometry(client->geometry());
  e.SetAssociate(&m);
  e.OnExit = [&](TCaptureNumEdit& ed) {
    ++exits;
    // The editor has already written each keystroke to m, so undoing them is left to the client,
    // which sets the value it saved.
    if (ed.Result() != 1) m.SetValue(saved);
    // m is a local of this test, so the editor is unbound before m goes.
    ed.SetAssociate(nullptr);
    ed.hide();
    ed.setParent(nullptr);
  };
  e.show();
  e.setFocus();
  e.DoEnter();
  e.selectAll();
  QTest::keyClicks(&e, QStringLiteral("12"));
  EXPECT_EQ(m.GetValue(), 12);
  QTest::keyClick(&e, Qt::Key_Escape);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(m.GetValue(), 40);
  EXPECT_EQ(e.Associate(), nullptr);
}

TEST_F(SharedEditorTest, SpaceAndShiftStayRightInTheKeyTracker) {
  // Qt calls the event filter installed last first, and installing one again moves it to that
  // place, so the stack is installed once more after this tracker exists.
  QtKeyState keys;
  HostServices services = CurrentHost();
  services.keys = &keys;
  const HostServices previousHost = InstallHost(services);
  // The stack acts first, before the tracker made after it.
  qApp->installEventFilter(&CaptureStack::Instance());
  TCaptureEdit& e = Start();
  QTest::keyPress(&e, Qt::Key_Space);  // eaten: closes the editor
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(keys.IsKeyDown(vk::Space));
  // The press was eaten and the editor is closed, but the release must still reach the tracker, or
  // Space would stay down in it.
  QTest::keyRelease(&e, Qt::Key_Space);
  EXPECT_FALSE(keys.IsKeyDown(vk::Space));
  QTest::keyPress(client, Qt::Key_Shift);
  QTest::keyRelease(client, Qt::Key_Shift);
  EXPECT_FALSE(keys.IsKeyDown(vk::Shift));
  InstallHost(previousHost);
}

}  // namespace
}  // namespace kp
