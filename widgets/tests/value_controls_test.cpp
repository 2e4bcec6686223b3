/*
 * Drives the trackbar, the popup button, the number labels and the text editors with simulated Qt
 * mouse and key events, then checks the manager's value, the callbacks and the capture state. The
 * fixture swaps in a host whose clock the tests set by hand, so how long a press lasts is a matter
 * of numbers, not of waiting. A test builds its controls as children of the fixture's window, ties
 * them to the manager where they need one, and only then shows the window. Popups and the two
 * shared editors take the capture, and several tests end by checking that it is given back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "testing/raster/fake_host.h"
#include "widgets/capture_stack.h"
#include "widgets/num_label.h"
#include "widgets/num_popup_button.h"
#include "widgets/trackbar.h"

namespace kp {
namespace {

// A press and its release.
void Click(QWidget* widget, QPoint at) {
  // QTest takes a null point as the widget's centre, so QPoint(0, 0) would not click the corner.
  QTest::mousePress(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// A shown, active window holding the controls under test, a fake clock and
// a manager of 0..100 at 50.
class ValueControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from the current host so that only the clock differs. What InstallHost returns is
    // kept for TearDown, because the host must not go on pointing at this fixture's clock once the
    // fixture is gone.
    HostServices services = CurrentHost();
    services.clock = &clock;
    previous = InstallHost(services);
    window.setGeometry(100, 100, 300, 200);
    manager.SetRange(50, RangeMin(0), RangeMax(100));
  }
  void TearDown() override {
    // The shared editors serve one test after another. One still parented inside the window would
    // be deleted with it, since a QWidget destroys its children, so both are detached first.
    for (QWidget* editor : {static_cast<QWidget*>(&SharedCaptureEdit()), static_cast<QWidget*>(&SharedCaptureNumEdit())}) {
      editor->hide();
      editor->setParent(nullptr);
    }
    // No event loop runs here, so popups waiting for their deferred deletion are freed by hand,
    // while the fake clock is still installed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    InstallHost(previous);
  }
  // Called after the controls are made: a child added to a window already shown stays hidden. The
  // window must also be active, or hasFocus() would be false for its children.
  void Show() {
    window.show();
    QApplication::setActiveWindow(&window);
  }

  fakes::FakeClock clock;
  HostServices previous;
  QWidget window;
  TNumMngr manager;
};

// The edit that should get the focus is a plain widget; the bar needs nothing more of it than
// setFocus.
TEST_F(ValueControlsTest, TrackbarPressFocusesItsEditAndFiresAtEveryMove) {
  auto* edit = new QWidget(&window);
  edit->setFocusPolicy(Qt::StrongFocus);
  edit->setGeometry(0, 40, 40, 20);
  auto* bar = new TGraphicTrackbar(&window);
  bar->setGeometry(0, 0, 209, 12);
  bar->SetFocusControl(edit);
  int changes = 0;
  bar->OnChange = [&] { ++changes; };
  Show();
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(103, 5));
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(bar->Position(), 0.5f);
  QTest::mouseMove(bar, QPoint(103, 6));
  QTest::mouseMove(bar, QPoint(103, 7));
  // One change for the press and one for each of the two moves, 1 + 2 = 3, although x stays at
  // 103.
  EXPECT_EQ(changes, 3);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(103, 7));
  EXPECT_FALSE(bar->Dragging());
}

// Presses the button, drags on the popup's trackbar and releases after a
// second: the popup closes accepted and the value stays.
TEST_F(ValueControlsTest, TrackPopupPressDragAndReleaseKeepsTheValue) {
  auto* button = new TCustomNumPopupButton(&window);
  button->setGeometry(10, 10, 16, 16);
  button->SetAssociate(&manager);
  Show();
  clock.now = 5000;
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(8, 8));
  // A QPointer turns null when the form is deleted, so the test can tell a closed form from a
  // freed one.
  QPointer<TTrackPopupForm> form = button->PopupForm();
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->Shown());
  EXPECT_EQ(button->State(), kNumButtonPressed);
  TGraphicTrackbar& bar = form->Trackbar();
  EXPECT_NEAR(bar.Position(), 0.5f, 1e-6);
  // The press went to the button, but the bar now holds the mouse, so the same press can go on as
  // a drag there.
  EXPECT_EQ(QWidget::mouseGrabber(), &bar);
  // The top of the bar is 1: the value goes to the maximum.
  QTest::mouseMove(&bar, QPoint(7, 1));
  EXPECT_EQ(manager.GetValue(), 100);
  // 6000 - 5000 = 1000 on the fake clock, long enough for the release to close the popup.
  clock.now = 6000;
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(7, 1));
  EXPECT_EQ(button->PopupForm(), nullptr);
  // The button has already dropped the form, yet its result can still be read because the deletion
  // is deferred.
  EXPECT_EQ(form->CloseResult(), TPopupBaseForm::crAccepted);
  EXPECT_EQ(manager.GetValue(), 100);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(CaptureStack::Instance().Depth(), 0u);
}

// The release comes 5200 - 5000 = 200 after the press, too soon to close the popup.
TEST_F(ValueControlsTest, TrackPopupShortClickStaysOpenAndEscapeRestores) {
  auto* button = new TCustomNumPopupButton(&window);
  button->setGeometry(10, 10, 16, 16);
  button->SetAssociate(&manager);
  int opened = 0, closed = 0;
  button->OnPopupOpen = [&] { ++opened; };
  button->OnPopupClose = [&] { ++closed; };
  Show();
  clock.now = 5000;
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(8, 8));
  QPointer<TTrackPopupForm> form = button->PopupForm();
  ASSERT_TRUE(form);
  clock.now = 5200;
  QTest::mouseRelease(&form->Trackbar(), Qt::LeftButton, {}, QPoint(7, 50));
  ASSERT_TRUE(form->Shown());
  EXPECT_EQ(manager.GetValue(), 50);  // opening changed nothing
  // Ordinary use: a press and a drag on the bar.
  QTest::mousePress(&form->Trackbar(), Qt::LeftButton, {}, QPoint(7, 100));
  QTest::mouseRelease(&form->Trackbar(), Qt::LeftButton, {}, QPoint(7, 100));
  // The bar is 109 high and its top is 1, so y 100 lies near the bottom, where the position is
  // close to 0.
  EXPECT_LT(manager.GetValue(), 10);
  ASSERT_TRUE(form->Shown());
  // The drag has already changed the manager, so Escape has to put back the value from before the
  // opening, 50.
  QTest::keyClick(&form->Trackbar(), Qt::Key_Escape);
  EXPECT_EQ(manager.GetValue(), 50);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(button->State(), kNumButtonNormal);
}

// The popup closes from inside its own capture handling: the form must
// outlive that handling and go afterwards.
TEST_F(ValueControlsTest, ClosedPopupIsFreedAfterItsOwnHandling) {
  auto* button = new TCustomNumPopupButton(&window);
  button->setGeometry(10, 10, 16, 16);
  button->SetAssociate(&manager);
  Show();
  Click(button, QPoint(8, 8));
  QPointer<TTrackPopupForm> form = button->PopupForm();
  ASSERT_TRUE(form);
  QTest::keyClick(&form->Trackbar(), Qt::Key_Return);
  EXPECT_EQ(button->PopupForm(), nullptr);
  EXPECT_TRUE(form);  // still there: deleted later
  EXPECT_FALSE(form->Shown());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form);
  // A button destroyed with its popup open closes it and frees it.
  Click(button, QPoint(8, 8));
  form = button->PopupForm();
  ASSERT_TRUE(form);
  // The capture is given up during the delete itself, while the form waits for the next deferred
  // deletion.
  delete button;
  EXPECT_EQ(CaptureStack::Instance().Depth(), 0u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form);
}

// With no manager there is no value to change: the controls show a resting state and a click must
// leave no capture behind.
TEST_F(ValueControlsTest, WithoutAManagerNeitherPopupNorEditorOpens) {
  auto* button = new TCustomNumPopupButton(&window);
  button->setGeometry(10, 10, 16, 16);
  auto* field = new TNumLabelEditPopup(&window);
  field->setGeometry(40, 10, 60, 20);
  Show();
  EXPECT_EQ(button->State(), kNumButtonInactive);
  EXPECT_EQ(field->ShownText(), "0");
  Click(button, QPoint(8, 8));
  EXPECT_EQ(button->PopupForm(), nullptr);
  Click(field, QPoint(10, 10));  // the number
  EXPECT_FALSE(SharedCaptureNumEdit().isVisible());
  Click(field, QPoint(50, 10));  // the arrow
  EXPECT_EQ(field->PopupForm(), nullptr);
  EXPECT_EQ(CaptureStack::Instance().Depth(), 0u);
}

TEST_F(ValueControlsTest, LabelEditPopupNumberEditsAndArrowOpensThePopup) {
  auto* field = new TNumLabelEditPopup(&window);
  field->setGeometry(40, 10, 60, 20);
  field->SetAssociate(&manager);
  Show();
  EXPECT_EQ(field->ShownText(), "50");
  Click(field, QPoint(10, 10));
  TCaptureNumEdit& editor = SharedCaptureNumEdit();
  ASSERT_TRUE(editor.isVisible());
  EXPECT_EQ(field->PopupForm(), nullptr);
  // In window coordinates: 40 + 2 and 10 + 2 for the corner, 20 - 4 = 16 for the height. The
  // editor ends 42 pixels into the field, so a click at x 50 falls on the arrow beside it.
  EXPECT_EQ(editor.geometry(), QRect(42, 12, 40, 16));
  // Selects the old text so that the typed digits replace it instead of joining it.
  editor.selectAll();
  QTest::keyClicks(&editor, "75");
  QTest::keyClick(&editor, Qt::Key_Return);
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(manager.GetValue(), 75);
  EXPECT_EQ(field->ShownText(), "75");

  Click(field, QPoint(50, 10));
  ASSERT_NE(field->PopupForm(), nullptr);
  EXPECT_FALSE(editor.isVisible());
  // While the popup is open the field is busy: nothing else starts.
  EXPECT_TRUE(field->IsBusy());
  EXPECT_EQ(field->State(), kNumButtonPressed);
}

// Typing writes straight through to the manager, so Escape must undo a value already set, not just
// drop the text. Leaving this way still counts as one exit.
TEST_F(ValueControlsTest, NumLabelEditEscapeRestoresTheValueTypingChanged) {
  auto* label = new TNumLabelEdit(&window);
  label->setGeometry(10, 10, 36, 16);
  label->SetAssociate(&manager);
  int enters = 0, exits = 0;
  label->OnEditEnter = [&] { ++enters; };
  label->OnEditExit = [&] { ++exits; };
  Show();
  Click(label, QPoint(5, 5));
  TCaptureNumEdit& editor = SharedCaptureNumEdit();
  ASSERT_TRUE(editor.isVisible());
  editor.selectAll();
  QTest::keyClicks(&editor, "80");
  EXPECT_EQ(manager.GetValue(), 80);  // every change reaches the manager
  QTest::keyClick(&editor, Qt::Key_Escape);
  EXPECT_EQ(manager.GetValue(), 50);
  EXPECT_EQ(label->Caption(), "50");
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 1);
}

TEST_F(ValueControlsTest, ReadOnlyNumLabelEditNeitherLightsNorEdits) {
  auto* label = new TNumLabelEdit(&window);
  label->setGeometry(10, 10, 36, 16);
  label->SetAssociate(&manager);
  label->SetReadOnly(true);
  Show();
  // The enter event is built and sent by hand, so the result doesn't depend on where the real
  // pointer is.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(label, &enter);
  EXPECT_FALSE(label->IsHot());
  EXPECT_NE(label->cursor().shape(), Qt::IBeamCursor);
  Click(label, QPoint(5, 5));
  EXPECT_FALSE(SharedCaptureNumEdit().isVisible());
  label->SetReadOnly(false);
  QCoreApplication::sendEvent(label, &enter);
  EXPECT_TRUE(label->IsHot());
  EXPECT_EQ(label->cursor().shape(), Qt::IBeamCursor);
}

// Three rounds: Return with the text untouched, Escape after typing, and Return after typing. Only
// the last may fire OnChange.
TEST_F(ValueControlsTest, LabelEditFiresOnChangeOnlyForANewText) {
  auto* label = new TLabelEdit(&window);
  label->setGeometry(10, 10, 80, 16);
  label->SetCaption("Pen");
  int changes = 0;
  label->OnChange = [&] { ++changes; };
  Show();
  Click(label, QPoint(5, 5));
  TCaptureEdit& editor = SharedCaptureEdit();
  ASSERT_TRUE(editor.isVisible());
  EXPECT_EQ(editor.text(), QStringLiteral("Pen"));
  QTest::keyClick(&editor, Qt::Key_Return);
  EXPECT_EQ(changes, 0);
  Click(label, QPoint(5, 5));
  // End moves the cursor behind the text and drops any selection, so "Pen" and "cil" make
  // "Pencil".
  QTest::keyClick(&editor, Qt::Key_End);
  QTest::keyClicks(&editor, "cil");
  QTest::keyClick(&editor, Qt::Key_Escape);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(label->Caption(), "Pen");
  Click(label, QPoint(5, 5));
  QTest::keyClick(&editor, Qt::Key_End);
  QTest::keyClicks(&editor, "cil");
  QTest::keyClick(&editor, Qt::Key_Return);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(label->Caption(), "Pencil");
}

TEST_F(ValueControlsTest, NumLabelShowsItsManagerAndFollowsTheFormatAtTheNextChange) {
  // Lives on the stack, so it is destroyed before the window and leaves its parent's child list by
  // itself.
  TNumLabel label(&window);
  EXPECT_EQ(label.Caption(), "0");
  label.SetAssociate(&manager);
  EXPECT_EQ(label.Caption(), "50");
  label.SetFormatString("%1.1f");
  // A new format alone doesn't rewrite the caption; the next value does, giving "51.0".
  EXPECT_EQ(label.Caption(), "50");
  manager.SetValue(51);
  EXPECT_EQ(label.Caption(), "51.0");
}

TEST_F(ValueControlsTest, UpDownRunsItsRepeatTimerWhileHeld) {
  auto* updown = new TCustomNumUpDown(&window);
  updown->setGeometry(10, 10, 16, 16);
  updown->SetManager(&manager);
  Show();
  // y 3 is in the upper half of the 16 pixel control, so this is the up button. The first step, 50
  // to 51, comes with the press, before the timer has any part in it.
  QTest::mousePress(updown, Qt::LeftButton, {}, QPoint(8, 3));
  EXPECT_EQ(manager.GetValue(), 51);
  EXPECT_TRUE(updown->RepeatTimer().isActive());
  EXPECT_EQ(updown->RepeatTimer().interval(), 100);
  QTest::mouseRelease(updown, Qt::LeftButton, {}, QPoint(8, 3));
  EXPECT_FALSE(updown->RepeatTimer().isActive());
  EXPECT_EQ(updown->Model().UpState(), kNumButtonNormal);
}

}  // namespace
}  // namespace kp
