// What a document command has to tell the person.
//
// The document never shows a message box itself. A command leaves its
// messages (LeaveMessage) on the report of the command being run, and the
// command runner (TPaper::RunRecorded) hands them to the program's message
// service (Messages(), raster/host.h) when the command is over: the
// application's boxes in an interactive run, one line each in the log of a
// render, viewer or other run without a user.
//
// Reports nest: a command run inside another leaves its messages to the
// outer one, and only the outermost hands them on. A message left while no
// command runs is handed on at once, and so is a question (AskCommand),
// after the messages left before it, so that a person always meets them in
// the order the command raised them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kp {

// One message of a command: the text as the person reads it and the file it
// is about (empty: none).
struct TCommandMessage {
  std::string text;
  std::string file;
  bool operator==(const TCommandMessage&) const = default;
};

// The messages of one command run, open from construction to destruction.
// The outermost open report hands its messages on when it closes (also when
// the command ends with an exception).
class TCommandReport {
 public:
  TCommandReport();
  ~TCommandReport();
  TCommandReport(const TCommandReport&) = delete;
  TCommandReport& operator=(const TCommandReport&) = delete;

  // The messages left so far and not yet handed on.
  const std::vector<TCommandMessage>& Left() const { return messages_; }
  // Hands the messages left so far to the message service (the outermost
  // report; an inner one passes them to the report around it).
  void HandOn();

 private:
  friend void LeaveMessage(TCommandMessage message);
  friend int AskCommand(std::string_view text, int buttons);
  TCommandReport* outer_;
  std::vector<TCommandMessage> messages_;
};

// Leaves a message on the innermost open report, or hands it on at once when
// no command runs.
void LeaveMessage(TCommandMessage message);
inline void LeaveMessage(std::string text) { LeaveMessage(TCommandMessage{std::move(text), {}}); }
inline void LeaveMessage(std::string_view text) { LeaveMessage(std::string(text)); }
inline void LeaveMessage(const char* text) { LeaveMessage(std::string(text)); }

// A question of a command (buttons and answers as Messages().AskConfirm):
// the messages left before it go first.
int AskCommand(std::string_view text, int buttons);

// The text a message shows: its text, and for a file a last line naming it.
std::string MessageText(const TCommandMessage& message);

}  // namespace kp
