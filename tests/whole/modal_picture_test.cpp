// What the document window shows while a dialog or a message box runs over
// the program: the picture as it was just drawn, text and stroke alike, not
// an older one, read from the frame's pixels as the window system has them.
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/text_window.h"
#include "model/tool_model.h"
#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

constexpr int32_t kTextToolNumber = 31;

class ModalPictureTest : public testing::ProgramTest {
 protected:
  // The canvas widget's part of the frame's picture.
  QImage ShownCanvas() {
    const QPoint origin = Canvas().mapTo(&Main(), QPoint(0, 0));
    return FramePicture().copy(QRect(origin, Canvas().size()));
  }
  // The dark pixels of a picture of the white canvas (text and strokes).
  static int DarkPixels(const QImage& shot) {
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 96;
    return dark;
  }
  // Text placed with the text tool at a canvas point, then a pencil stroke
  // beside it: what a person drew last before the dialog.
  void DrawTextAndStroke(QPoint at) {
    ToolKey(Qt::Key_T, kTextToolNumber);
    ASSERT_TRUE(ActInWindowWhenShown<TextWindowForm>(
        [&] { QTest::mouseClick(&Canvas(), Qt::LeftButton, {}, CanvasPoint(at.x(), at.y())); },
        [&](TextWindowForm& text) {
          text.MemoText()->setFocus();
          QTest::keyClicks(text.MemoText(), QStringLiteral("WMW"));
          Settle();
          QTest::mouseClick(text.ButtonOK(), Qt::LeftButton);
        }))
        << "the text window opened";
    ASSERT_EQ(ShownWindow<TextWindowForm>(), nullptr) << "the text was placed";
    Settle();
    ToolKey(Qt::Key_A, kToolPencil);
    DragCanvas(at + QPoint(0, 40), at + QPoint(120, 60));
  }
};

// Each modal run a person meets right after drawing: the frame shows the
// canvas as drawn while the box or dialog is open, and after it.
TEST_F(ModalPictureTest, TheCanvasShowsWhatWasDrawnWhileADialogRuns) {
  const QString broken = FilePath(QStringLiteral("broken.png"));
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("\x89PNG\r\n\x1a\n not a picture") > 0);
  file.close();
  const QString existing = FilePath(QStringLiteral("existing.kpi"));
  struct Case {
    const char* name;
    std::function<void()> open;  // what opens the dialog, as a person does
    // The answers of the dialogs that come; the one checked is the first.
    std::vector<TAnswer> after;
  };
  const std::vector<Case> cases = {
      {"File > Open on a file that cannot be read", [&] { ASSERT_TRUE(Command("ActFileOpen")); },
       {Press(QMessageBox::Ok)}},
      {"File > Close on the modified document", [&] { ASSERT_TRUE(Command("ActFileClose")); },
       {Press(QMessageBox::Cancel)}},
      {"Ctrl+W", [&] { Keys(QKeySequence(Qt::CTRL | Qt::Key_W)); }, {Press(QMessageBox::Cancel)}},
      {"closing the main window", [&] { Main().close(); Settle(); }, {Press(QMessageBox::Cancel)}},
      {"Image > size", [&] { ASSERT_TRUE(Command("ActImgSize")); }, {[](QDialog& d) { d.reject(); }}},
      {"File > Save As over a file that is there", [&] { ASSERT_TRUE(Command("ActFileSaveAs")); },
       {Press(QMessageBox::No), [](QDialog& d) { d.reject(); }}},
  };
  Start();
  ASSERT_TRUE(QFile(existing).open(QIODevice::WriteOnly));
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawTextAndStroke(QPoint(60 + 30 * round, 60 + 70 * round));
    ++round;
    Settle();
    const QImage drawn = ShownCanvas();
    ASSERT_GT(DarkPixels(drawn), 0);
    ASSERT_EQ(drawn, Canvas().grab().toImage().convertToFormat(drawn.format())) << "shown as painted";
    const std::string name = c.name;
    if (name.find("Open") != std::string::npos) answers.push_back(ChooseFile(broken));
    if (name.find("Save As") != std::string::npos) answers.push_back(ChooseFile(existing));
    bool checked = false;
    for (size_t i = 0; i < c.after.size(); ++i)
      answers.push_back([&, i, answer = c.after[i]](QDialog& dialog) {
        if (i == 0) {
          checked = true;
          // The window manager makes the box the active window.
          Activate(dialog);
          ASSERT_EQ(QApplication::activeWindow(), &dialog);
          const QImage during = ShownCanvas();
          EXPECT_EQ(DarkPixels(during), DarkPixels(drawn)) << "the text and the stroke while it is open";
          EXPECT_TRUE(during == drawn) << "the canvas as it was drawn while it is open";
        }
        answer(dialog);
      });
    c.open();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(answers.empty());
    answers.clear();
    ASSERT_TRUE(Main().isVisible());
    ASSERT_NE(Document(), nullptr);
    Settle();
    EXPECT_TRUE(ShownCanvas() == drawn) << "the canvas as it was drawn after it";
  }
}

// The text tool's window opens on the press that placed the text; a person
// whose button comes up only once the window shows has still ended that
// press: closing the document afterwards asks about the drawn text instead
// of being refused without a word.
TEST_F(ModalPictureTest, APressWhoseReleaseComesOnceTheTextWindowShowsHasEnded) {
  Start();
  ToolKey(Qt::Key_T, kTextToolNumber);
  const QPoint at = CanvasPoint(100, 100);
  ASSERT_TRUE(ActInWindowWhenShown<TextWindowForm>(
      [&] { QTest::mousePress(&Canvas(), Qt::LeftButton, {}, at); },
      [&](TextWindowForm& text) {
        QTest::mouseRelease(&Canvas(), Qt::LeftButton, {}, at);
        text.MemoText()->setFocus();
        QTest::keyClicks(text.MemoText(), QStringLiteral("Kp"));
        QTest::mouseClick(text.ButtonOK(), Qt::LeftButton);
      }));
  ASSERT_EQ(ShownWindow<TextWindowForm>(), nullptr) << "the text was placed";
  Settle();
  answers.push_back(Press(QMessageBox::Cancel));
  Keys(QKeySequence(Qt::CTRL | Qt::Key_W));
  EXPECT_TRUE(answers.empty()) << "closing the document asked nothing";
  EXPECT_EQ(MessageBoxes().size(), 1u);
  EXPECT_NE(Document(), nullptr);
}

}  // namespace
}  // namespace kp
