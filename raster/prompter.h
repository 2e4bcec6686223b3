// The program's message boxes and questions, as every part of it calls them.
//
// The helpers below go to the installed prompter (Messages(), raster/host.h):
// the application's message boxes in an interactive run, a prompter that
// writes to standard error and answers by itself in render and viewer mode
// and in any run without a user, a scripted one in tests. A message about a
// file ends with a line that names it: "\r    path = %s".
#pragma once

#include <cstdio>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "raster/host.h"

namespace kp {

// The name inserted into captions and messages.
inline constexpr char ProductName[] = "Kestrelpad";

// Results of the questions: kResultYes, kResultNo, kResultCancel, kResultOk
// (raster/host.h).

// A warning box over the owner (0: the active window) with the caption
// (empty: WarningCaption()).
void WarningBox(std::string_view text, WindowHandle owner = 0, std::string_view caption = {});
// The program's usual way to report a failure: WarningBox(text).
void ShowWarning(std::string_view text);
void ShowInfo(std::string_view text);
// A question with Yes, No and Cancel; closing the box counts as Cancel.
int AskYesNoCancel(std::string_view text);
// A question with the buttons given (kButtonYes | kButtonNo, kButtonOk |
// kButtonCancel, ...); returns the result of the button chosen.
int AskConfirm(std::string_view text, int buttons);

// TextId::WarningCaption with the program name: the caption of a warning without its own.
std::string WarningCaption();

// The answer a box gives when nobody can choose: the button that changes
// nothing (No, else Cancel, else OK).
int DefaultAnswer(int buttons);

// A prompter for runs without a user: every message becomes one line on the
// stream (standard error by default) and every question takes its default
// answer at once. It never waits.
class NonInteractivePrompter final : public IMessageSink {
 public:
  explicit NonInteractivePrompter(std::FILE* out = nullptr) : out_(out) {}
  void ShowWarning(std::string_view text) override;
  void WarningBox(std::string_view text, WindowHandle owner, std::string_view caption) override;
  void ShowInformation(std::string_view text) override;
  int AskConfirm(std::string_view text, int buttons) override;

 private:
  void Print(std::string_view kind, std::string_view text);
  std::FILE* out_;
};

// A prompter for tests: the answers are given in order before the run, and
// every message and question is recorded. A question without an answer left
// takes DefaultAnswer and is counted in `unanswered`.
class ScriptedPrompter final : public IMessageSink {
 public:
  enum TKind { pkWarning, pkInfo, pkQuestion };
  struct TPrompt {
    TKind kind;
    std::string text, caption;
    WindowHandle owner = 0;
    int buttons = 0, answer = 0;
  };

  ScriptedPrompter() = default;
  ScriptedPrompter(std::initializer_list<int> answers) : answers_(answers) {}
  void Answer(int result) { answers_.push_back(result); }
  size_t AnswersLeft() const { return answers_.size(); }

  void ShowWarning(std::string_view text) override { WarningBox(text, 0, {}); }
  void WarningBox(std::string_view text, WindowHandle owner, std::string_view caption) override;
  void ShowInformation(std::string_view text) override;
  int AskConfirm(std::string_view text, int buttons) override;

  // The texts of the prompts of one kind, in order.
  std::vector<std::string> Texts(TKind kind) const;

  std::vector<TPrompt> prompts;
  int unanswered = 0;

 private:
  std::deque<int> answers_;
};

// Installs a prompter as the program's Messages() for the life of the
// object; the previous one returns afterwards.
class ScopedPrompter {
 public:
  explicit ScopedPrompter(IMessageSink& prompter);
  ~ScopedPrompter();
  ScopedPrompter(const ScopedPrompter&) = delete;
  ScopedPrompter& operator=(const ScopedPrompter&) = delete;

 private:
  IMessageSink* previous_;
};

}  // namespace kp
