#include "document/command_report.h"

#include <utility>

#include "raster/host.h"

namespace kp {
namespace {

// The innermost open report of this thread (commands run on the thread that
// started them).
thread_local TCommandReport* openReport = nullptr;

// The one place where the document's messages meet the message service.
void HandToService(const TCommandMessage& message) {
  Messages().ShowWarning(MessageText(message));
}

}  // namespace

std::string MessageText(const TCommandMessage& message) {
  if (message.file.empty()) return message.text;
  return message.text + "\r    path = " + message.file;
}

TCommandReport::TCommandReport() : outer_(openReport) { openReport = this; }

TCommandReport::~TCommandReport() {
  openReport = outer_;
  try {
    HandOn();
  } catch (...) {
    // A message that cannot be shown is lost; the command's outcome stands.
  }
}

void TCommandReport::HandOn() {
  std::vector<TCommandMessage> messages = std::exchange(messages_, {});
  for (TCommandMessage& message : messages) {
    if (outer_)
      outer_->messages_.push_back(std::move(message));
    else
      HandToService(message);
  }
}

void LeaveMessage(TCommandMessage message) {
  if (openReport)
    openReport->messages_.push_back(std::move(message));
  else
    HandToService(message);
}

int AskCommand(std::string_view text, int buttons) {
  std::vector<TCommandReport*> open;
  for (TCommandReport* report = openReport; report; report = report->outer_) open.push_back(report);
  // The outermost report holds the oldest messages.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    for (const TCommandMessage& message : std::exchange((*it)->messages_, {}))
      HandToService(message);
  }
  return Messages().AskConfirm(text, buttons);
}

}  // namespace kp
