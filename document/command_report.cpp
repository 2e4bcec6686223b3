/*
 * Collects the messages of running commands on a per-thread chain of nested reports and delivers
 * them in the order they were raised. The outermost report puts its keeper in front of the host's
 * message sink; a prompt passing through it first empties the waiting reports. An inner report
 * moves its messages to the outer one when it closes.
 */
#include "document/command_report.h"

#include <utility>

namespace kp {
namespace {

// The innermost open report of this thread (commands run on the thread that
// started them).
thread_local TCommandReport* openReport = nullptr;

}  // namespace

std::string MessageText(const TCommandMessage& message) {
  if (message.file.empty()) return message.text;
  return message.text + "\r    path = " + message.file;
}

TCommandReport::TCommandReport() : outer_(openReport) {
  openReport = this;
  // An inner report just joins the chain; the outermost one has already installed its keeper.
  if (outer_) return;
  keeper_.next = &Messages();
  keeper_.thread = std::this_thread::get_id();
  HostServices services = CurrentHost();
  replaced_ = services.messages;
  services.messages = &keeper_;
  InstallHost(services);
}

TCommandReport::~TCommandReport() {
  openReport = outer_;
  if (!outer_) {
    HostServices services = CurrentHost();
    // A sink installed by someone else in the meantime is left in place.
    if (services.messages == &keeper_) {
      services.messages = replaced_;
      InstallHost(services);
    }
  }
  try {
    HandOn();
  } catch (...) {
    // A message that cannot be shown is lost; the command's outcome stands.
  }
}

void TCommandReport::HandOn() {
  // Taken out before showing: a call through the keeper empties messages_ too and would show them
  // twice.
  std::vector<TCommandMessage> messages = std::exchange(messages_, {});
  for (TCommandMessage& message : messages) {
    if (outer_)
      outer_->messages_.push_back(std::move(message));
    else
      Messages().ShowWarning(MessageText(message));
  }
}

void TCommandReport::TOrderKeeper::HandOnWaiting() {
  // The chain is thread-local, so a prompt from another thread goes straight through without
  // touching these reports.
  if (std::this_thread::get_id() != thread) return;
  std::vector<TCommandReport*> open;
  for (TCommandReport* report = openReport; report; report = report->outer_) open.push_back(report);
  // The outermost report holds the oldest messages.
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    for (const TCommandMessage& message : std::exchange((*it)->messages_, {}))
      next->ShowWarning(MessageText(message));
}

void TCommandReport::TOrderKeeper::ShowWarning(std::string_view text) {
  HandOnWaiting();
  next->ShowWarning(text);
}

void TCommandReport::TOrderKeeper::WarningBox(std::string_view text, WindowHandle owner,
                                              std::string_view caption) {
  HandOnWaiting();
  next->WarningBox(text, owner, caption);
}

void TCommandReport::TOrderKeeper::ShowInformation(std::string_view text) {
  HandOnWaiting();
  next->ShowInformation(text);
}

int TCommandReport::TOrderKeeper::AskConfirm(std::string_view text, int buttons) {
  HandOnWaiting();
  return next->AskConfirm(text, buttons);
}

void LeaveMessage(TCommandMessage message) {
  if (openReport)
    openReport->messages_.push_back(std::move(message));
  else
    Messages().ShowWarning(MessageText(message));
}

int AskCommand(std::string_view text, int buttons) { return Messages().AskConfirm(text, buttons); }

}  // namespace kp
