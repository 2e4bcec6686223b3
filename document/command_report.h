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
// command runs is handed on at once. While a run is open, whatever else
// reaches the message service (a question of the command, a warning of the
// pixel routines) first lets the messages left before it through, so that a
// person meets them all in the order they were raised.
#pragma once

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "raster/host.h"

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
  // Hands the messages left so far on: to the message service from the
  // outermost report, to the report around it from an inner one.
  void HandOn();

 private:
  friend void LeaveMessage(TCommandMessage message);
  // In front of the message service while the outermost report is open:
  // every prompt first hands on the messages waiting in the open reports.
  class TOrderKeeper final : public IMessageSink {
   public:
    void ShowWarning(std::string_view text) override;
    void WarningBox(std::string_view text, WindowHandle owner, std::string_view caption) override;
    void ShowInformation(std::string_view text) override;
    int AskConfirm(std::string_view text, int buttons) override;
    IMessageSink* next = nullptr;
    std::thread::id thread;

   private:
    void HandOnWaiting();
  };

  TCommandReport* outer_;
  std::vector<TCommandMessage> messages_;
  TOrderKeeper keeper_;
  IMessageSink* replaced_ = nullptr;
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
