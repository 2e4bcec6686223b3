#include "widgets/dialog_runner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "testing/widgets/scripted_runner.h"

namespace kp {
namespace {

// Counts the presses and keys that reach it.
class InputCounter final : public QWidget {
 public:
  int presses = 0, keys = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void keyPressEvent(QKeyEvent*) override { ++keys; }
};

class FakeTextWindow final : public QWidget, public IToolDialogWindow {
 public:
  FakeTextWindow() : edit(this) {}
  QLineEdit edit;
  QWidget* canvas = nullptr;
  std::vector<TPoint> clicks;
  int begins = 0, ends = 0, altKeys = 0;

  QWidget& DialogWidget() override { return *this; }
  void ToolDialogBegin() override { ++begins; }
  void ToolDialogEnd() override { ++ends; }
  void CanvasClicked(TPoint p) override { clicks.push_back(p); }
  bool AltKey(const QKeyEvent&) override { return ++altKeys, true; }
  QWidget* CanvasWindow() override { return canvas; }
  // The layer sits at (10, 20) of the canvas.
  TPoint CanvasPointOf(QPoint p) override { return {p.x() + 10, p.y() + 20}; }
};

// Shows nothing: answers from a script, or runs it and ends the dialog.
class ScriptedInner final : public IModalRunner {
 public:
  std::function<int(QDialog&)> act;
  int runs = 0;
  int RunModal(QDialog& dialog) override {
    ++runs;
    return act ? act(dialog) : mrOk;
  }
};

}  // namespace

// The main window's own dialogs run one at a time; a dialog opened from one
// of them (the colour picker of a colour cell, a file dialog) opens over it.
TEST(DialogRunner, OneDialogAtATimeAndTheFieldsClearOnEveryPath) {
  ScriptedInner inner;
  TDialogRunner runner(&inner);
  QDialog first, second, picker, file;
  int nestedResult = -1, fileResult = -1;
  inner.act = [&](QDialog& shown) {
    if (&shown == &picker) {
      // Opened from the picker: a file dialog opens too.
      fileResult = runner.RunModal(file);
      return mrOk;
    }
    if (&shown == &file) return mrCancel;
    EXPECT_TRUE(runner.ModalDialogRunning());
    EXPECT_EQ(runner.CurrentDialog(), &shown);
    // Another of the main window's dialogs while one runs: cancel, nothing shown.
    EXPECT_EQ(runner.RunModalDialog(second), mrCancel);
    nestedResult = runner.RunModal(picker);
    // The nested dialog leaves the current dialog as it was.
    EXPECT_EQ(runner.CurrentDialog(), &shown);
    return mrOk;
  };
  EXPECT_EQ(runner.RunModalDialog(first), mrOk);
  EXPECT_EQ(nestedResult, mrOk);
  EXPECT_EQ(fileResult, mrCancel);
  EXPECT_EQ(inner.runs, 3);
  EXPECT_FALSE(runner.ModalDialogRunning());
  EXPECT_EQ(runner.CurrentDialog(), nullptr);

  // A dialog that fails still leaves the runner free for the next one.
  inner.act = [](QDialog&) -> int { throw std::runtime_error("dialog failed"); };
  EXPECT_THROW(runner.RunModalDialog(first), std::runtime_error);
  EXPECT_FALSE(runner.ModalDialogRunning());
  inner.act = nullptr;
  EXPECT_EQ(runner.RunModalDialog(second), mrOk);
  EXPECT_EQ(inner.runs, 5);
}

// The kit's scripted runner refuses what the program's runner refuses.
TEST(DialogRunner, TheScriptedRunnerRefusesLikeTheProgramsOne) {
  kp::testing::ScriptedModalRunner scripted;
  ScriptedInner inner;
  TDialogRunner real(&inner);
  for (IModalRunner* runner : {static_cast<IModalRunner*>(&scripted), static_cast<IModalRunner*>(&real)}) {
    SCOPED_TRACE(runner == &scripted ? "scripted" : "program's");
    QDialog first, second, picker;
    int refused = -1, nested = -1;
    auto act = [&](QDialog& shown) {
      if (&shown != &first) return;
      refused = runner->RunModalDialog(second);
      picker.setResult(mrOk);
      nested = runner->RunModal(picker);
    };
    scripted.act = [&](QDialog& shown) {
      act(shown);
      shown.hide();
    };
    inner.act = [&](QDialog& shown) {
      act(shown);
      return shown.result();
    };
    first.setResult(mrOk);
    EXPECT_EQ(runner->RunModalDialog(first), mrOk);
    EXPECT_EQ(refused, mrCancel);
    EXPECT_EQ(nested, mrOk);
  }
}

// The loop swallows input only: a timer keeps ticking inside it, a click
// elsewhere never arrives, a key pressed elsewhere goes to the tool window's
// focused control, a click on the canvas window becomes a canvas point, and
// closing the window ends the loop with cancel.
TEST(DialogRunner, ToolDialogLoop) {
  QWidget frame;
  InputCounter other, canvas;
  other.resize(50, 50);
  canvas.resize(50, 50);
  other.show();
  canvas.show();
  FakeTextWindow window;
  window.canvas = &canvas;
  window.edit.setText("words");
  ScriptedInner inner;
  TDialogRunner runner(&inner, &frame);
  int tabs = 0;
  runner.keyPreDispatch = [&](QKeyEvent& key) { tabs += key.key() == Qt::Key_Tab; };

  int ticks = 0;
  QTimer counter;
  counter.setInterval(0);
  QObject::connect(&counter, &QTimer::timeout, [&] { ++ticks; });
  counter.start();

  int stage = 0, refused = -1;
  QTimer script;
  script.setInterval(0);
  QObject::connect(&script, &QTimer::timeout, [&] {
    if (ticks < 3 + stage) return;
    switch (stage++) {
      case 0:
        EXPECT_TRUE(runner.TextWindowRunning());
        EXPECT_EQ(runner.CurrentDialog(), &window);
        QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(3, 3));
        window.edit.setFocus();
        window.edit.end(false);
        QTest::keyClick(&other, Qt::Key_A);
        QTest::keyClick(&other, Qt::Key_Tab);
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(5, 6));
        QTest::mouseClick(&canvas, Qt::RightButton, {}, QPoint(7, 7));
        {
          QDialog filter;
          refused = runner.RunModalDialog(filter);
        }
        break;
      case 1:
        // The window's own keys: Alt goes to the window, Ctrl+C copies.
        window.edit.selectAll();
        QTest::keyClick(&window.edit, Qt::Key_F, Qt::AltModifier);
        QTest::keyClick(&window.edit, Qt::Key_C, Qt::ControlModifier);
        break;
      default:
        window.close();
        script.stop();
    }
  });
  script.start();

  EXPECT_EQ(runner.RunToolDialog(window), mrCancel);
  EXPECT_GE(ticks, 5);
  EXPECT_EQ(other.presses, 0);
  EXPECT_EQ(other.keys, 0);
  EXPECT_EQ(canvas.presses, 0);
  EXPECT_EQ(tabs, 1);
  ASSERT_EQ(window.clicks.size(), 1u);
  EXPECT_EQ(window.clicks[0], (TPoint{15, 26}));
  EXPECT_EQ(refused, mrCancel);
  EXPECT_EQ(inner.runs, 0);
  EXPECT_EQ(window.altKeys, 3);  // Alt down, F down, F up
  EXPECT_EQ(QApplication::clipboard()->text(), "wordsa");
  EXPECT_EQ(window.begins, 1);
  EXPECT_EQ(window.ends, 1);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);

  // Ended: the fields are clear, input flows again, and a point has nowhere
  // to go.
  EXPECT_FALSE(runner.TextWindowRunning());
  EXPECT_EQ(runner.CurrentDialog(), nullptr);
  EXPECT_FALSE(runner.PostToDialog({1, 1}));
  QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(other.presses, 1);
}

// A window that handles its input itself: nothing is swallowed for it, and
// the window ends the loop with its own result.
TEST(DialogRunner, ToolWindowTakingItsOwnInput) {
  struct OwnInput final : public QWidget, public IToolDialogWindow {
    QWidget& DialogWidget() override { return *this; }
    bool HandlesInputItself() const override { return true; }
  } window;
  InputCounter other;
  other.show();
  TDialogRunner runner;
  QTimer::singleShot(0, [&] {
    QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(1, 1));
    window.SetModalResult(mrOk);
  });
  EXPECT_EQ(runner.RunToolDialog(window), mrOk);
  EXPECT_EQ(other.presses, 1);
}

}  // namespace kp
