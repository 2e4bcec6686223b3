// The prompters: the scripted one of tests, the one of runs without a user
// (never waits), and the message boxes of an interactive run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>

#include "platform/desktop.h"
#include "platform/qt_prompter.h"
#include "raster/prompter.h"

using namespace kp;

// The braces list the answers in order, and questions alone use them up. AskYesNoCancel takes
// kResultNo and the first AskConfirm takes kResultCancel, while the two messages and the warning
// box between them take none. The third question finds the list empty. All six calls are recorded,
// whether they asked anything or not.
TEST(Prompters, ScriptedAnswersInOrderAndRecordsEveryPrompt) {
  ScriptedPrompter prompter{kResultNo, kResultCancel};
  ScopedPrompter installed(prompter);
  ShowWarning("失敗しました\r    path = /a");
  EXPECT_EQ(AskYesNoCancel("保存しますか?"), kResultNo);
  ShowInfo("done");
  EXPECT_EQ(AskConfirm("続けますか?", kButtonOk | kButtonCancel), kResultCancel);
  WarningBox("own", 42, "caption");
  // Out of answers: the cautious default, counted.
  EXPECT_EQ(AskConfirm("again?", kButtonYes | kButtonNo), kResultNo);
  EXPECT_EQ(prompter.unanswered, 1);

  ASSERT_EQ(prompter.prompts.size(), 6u);
  EXPECT_EQ(prompter.prompts[0].caption, "警告 (Kestrelpad)");
  EXPECT_EQ(prompter.prompts[1].buttons, kButtonYes | kButtonNo | kButtonCancel);
  EXPECT_EQ(prompter.prompts[3].buttons, kButtonOk | kButtonCancel);
  EXPECT_EQ(prompter.prompts[4].caption, "caption");
  // The handle 42 belongs to no window made here. The scripted prompter only has to note the owner
  // it was given.
  EXPECT_EQ(prompter.prompts[4].owner, 42u);
  EXPECT_EQ(prompter.Texts(ScriptedPrompter::pkQuestion),
            (std::vector<std::string>{"保存しますか?", "続けますか?", "again?"}));
}

TEST(Prompters, WithoutAUserEveryMessageIsOneLineAndEveryQuestionItsDefault) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  NonInteractivePrompter prompter(out);
  ScopedPrompter installed(prompter);
  // A line break inside a message becomes " | " and the escape character becomes "?", so one
  // message stays one line of output and cannot send control sequences to a terminal.
  ShowWarning("unknown command line switch!\r    arg = -x\x1b[2J");
  ShowInfo("終わりました");
  // The expected answer is No where the buttons include No, otherwise Cancel, and Ok only when
  // nothing else is offered.
  const struct {
    int buttons, answer;
  } questions[] = {{kButtonYes | kButtonNo, kResultNo},
                   {kButtonYes | kButtonNo | kButtonCancel, kResultNo},
                   {kButtonOk | kButtonCancel, kResultCancel},
                   {kButtonOk, kResultOk}};
  for (const auto& q : questions) EXPECT_EQ(AskConfirm("q?", q.buttons), q.answer);
  // A stream that was written must be repositioned before it is read, and the rewind also brings
  // the reading back to the first message.
  std::rewind(out);
  char buffer[1024] = {};
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(buffer, n),
            "Kestrelpad warning: unknown command line switch! |     arg = -x?[2J\n"
            "Kestrelpad info: 終わりました\n"
            "Kestrelpad question: q?\nKestrelpad question: q?\n"
            "Kestrelpad question: q?\nKestrelpad question: q?\n");
}

namespace {

// Presses the button of the modal box once it shows, after noting its
// caption and text.
struct BoxPresser {
  // Arm must come before the call that opens the box, because that call returns only after the box
  // has closed. The object must outlive the timer, which holds its address.
  explicit BoxPresser(QMessageBox::StandardButton button) : press(button) {}
  QMessageBox::StandardButton press;
  QString caption, text;
  QWidget* parent = nullptr;
  void Arm() {
    QTimer::singleShot(0, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // The timer may fire before the box is up, so it arms itself again until a modal box is
      // found.
      if (!box) return Arm();
      caption = box->windowTitle();
      text = box->text();
      parent = box->parentWidget();
      // The click comes last because it ends the box, and the caption, text and parent must be
      // read before that. The button must be one the box offers, as button() gives null for
      // others.
      box->button(press)->click();
    });
  }
};

}  // namespace

TEST(Prompters, MessageBoxesOfAnInteractiveRun) {
  QtPrompter prompter;
  // Neither widget is shown, so no window is active and the parent of the box shows which rule
  // chose it: the main window by default, the owner's handle when one is passed.
  QWidget main;
  prompter.SetMainWindow(&main);

  BoxPresser warning{QMessageBox::Ok};
  warning.Arm();
  prompter.ShowWarning("読み込みに失敗しました!\r    path = /a.kpi");
  EXPECT_EQ(warning.caption, QStringLiteral("警告 (Kestrelpad)"));
  EXPECT_EQ(warning.text, QStringLiteral("読み込みに失敗しました!\n    path = /a.kpi"));
  EXPECT_EQ(warning.parent, &main) << "no active window: over the main window";

  QWidget other;
  BoxPresser owned{QMessageBox::Ok};
  owned.Arm();
  prompter.WarningBox("x", WindowHandleOf(&other), "own caption");
  EXPECT_EQ(owned.caption, QStringLiteral("own caption"));
  EXPECT_EQ(owned.parent, &other);

  const struct {
    int buttons;
    QMessageBox::StandardButton press;
    int result;
  } questions[] = {{kButtonYes | kButtonNo | kButtonCancel, QMessageBox::No, kResultNo},
                   {kButtonYes | kButtonNo | kButtonCancel, QMessageBox::Cancel, kResultCancel},
                   {kButtonYes | kButtonNo, QMessageBox::Yes, kResultYes},
                   {kButtonOk | kButtonCancel, QMessageBox::Ok, kResultOk}};
  for (const auto& q : questions) {
    BoxPresser question{q.press};
    question.Arm();
    EXPECT_EQ(prompter.AskConfirm("続けますか?", q.buttons), q.result);
    EXPECT_EQ(question.caption, QStringLiteral("確認"));
  }
}
