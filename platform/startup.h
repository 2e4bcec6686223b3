// The program's start: the command line, the start-up checks, the single
// running instance and the hand-over of paths to it.
//
// The command line holds file paths and switches. On this system only '-'
// begins a switch, since every absolute path begins with '/':
//   -render            replay an event file without a user (batch render)
//   -viewer            the same, waiting before it reports (viewer mode)
//   -O<folder>         folder for the batch marker files (may be empty)
//   -W<number>         the window that receives the batch result
//   -T<number>         seconds the viewer mode waits before it reports
// Switch words and letters are compared without regard to case; later
// switches overwrite earlier ones. Any other switch, and -W or -T without a
// decimal number, is warned about and ignored.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/single_instance.h"
#include "raster/prompter.h"

class QLockFile;

namespace kp {

// The process-wide start-up state: set once by the start, read-only after.
struct TStartupState {
  bool RenderMode = false;
  bool ViewerMode = false;
  std::string OutputFolder;
  int32_t ResultWindow = 0;
  int32_t ResultWaitSeconds = 0;
};

const TStartupState& StartupState();
void SetStartupState(const TStartupState& state);

// True when the argument begins a switch; rest is the argument without its
// '-'. An empty argument is no switch.
bool IsSwitch(std::string_view argument, std::string_view& rest);

struct TCommandLine {
  TStartupState state;
  std::vector<std::string> paths;     // the arguments that are no switch, in order
  std::vector<std::string> refused;   // switches warned about, as given
};

// Reads the arguments (the program name excluded). Reports nothing itself.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// "unknown command line switch!\r    arg = <argument>".
std::string UnknownSwitchWarning(std::string_view argument);

// The answer to the identity query of another process: 0 when the query's
// parameter is not 0; else "KPVw" in viewer mode, "KPRe" in render mode,
// "KP40" otherwise.
uint32_t AnswerIdentityQuery(const TStartupState& state, uintptr_t parameter);

// "Kestrelpad 4.5.15 Zarvo", with " Render!" in render mode (not viewer).
std::string BuildTitle(const TStartupState& state);

// Before the application object exists (Qt chooses its platform when it is
// made): the platform of a batch run. A render run where no display is set
// (neither DISPLAY nor WAYLAND_DISPLAY) and no platform is named
// (QT_QPA_PLATFORM) takes the offscreen one; nobody sees its windows, so
// Qt's own warnings about them stay off standard error, where only the
// run's messages go. The viewer shows its replay: without a display and a
// named platform it cannot, says so on standard error and the run ends with
// kNoDisplayExitStatus. Returns the exit status when the run ends here,
// else -1. Runs with a user are left as they are.
inline constexpr int kNoDisplayExitStatus = 2;
int PrepareBatchPlatform(const std::vector<std::string>& arguments);

// Where the start looks and how long it waits; the defaults are the user's.
struct TStartupEnvironment {
  QString runtimeFolder;    // empty: the user's runtime folder
  int displayDepth = -1;    // bits per pixel; -1: the primary screen's
  // Whether someone can see the program's windows: 1 yes, 0 no, -1 as the
  // platform says (none on the offscreen and minimal platforms).
  int display = -1;
  TInstanceTimeouts timeouts;
};

// The start-up of one run, from the command line to the point where the
// main window is made. It lives as long as the program runs: it holds the
// prompter of the mode, the instance lock and the socket.
class CStartup {
 public:
  // interactive: the prompter of a run with a user (message boxes).
  explicit CStartup(IMessageSink& interactive, TStartupEnvironment environment = {});
  ~CStartup();
  CStartup(const CStartup&) = delete;
  CStartup& operator=(const CStartup&) = delete;

  // Reads the command line and sets the start-up state; installs as the
  // program's prompter the interactive one, or in render and viewer mode
  // and without a display one that never waits (every message to standard
  // error, questions take their default). Then:
  //  1. a display below 15 bits per pixel asks whether to go on;
  //  2. every refused switch is warned about;
  //  3. outside render and viewer mode, the instance lock is taken. When
  //     another process holds it, the paths are handed to it; while that
  //     process does not answer (it is starting or ending), the start tries
  //     both again for a while (TInstanceTimeouts::lockMs).
  // Returns 1 when the start ends here (the user declined, or every path
  // went to the running instance); 0 go on; -1 go on without the lock (it
  // could not be made); -2 go on, the lock is held but no normal instance
  // answered in time (the paths it did not take are left to open).
  int32_t Run(const std::vector<std::string>& arguments);

  const TCommandLine& CommandLine() const { return commandLine_; }
  // The paths this run opens itself, in command-line order.
  const std::vector<std::string>& PathsToOpen() const { return pathsToOpen_; }
  // The socket of this run when it became the running instance, else null.
  CInstanceServer* Server() const { return server_.get(); }
  bool HoldsInstanceLock() const;
  // The run is ending: later starts are taken by nobody (the socket
  // closes), and wait for the lock, which this run keeps until it has
  // written its settings.
  void StopServing();

  // The paths as absolute paths, relative ones taken from the working folder.
  static std::vector<std::string> AbsolutePaths(const std::vector<std::string>& paths);

 private:
  int32_t TakeInstance();

  IMessageSink& interactive_;
  TStartupEnvironment environment_;
  NonInteractivePrompter batch_;
  std::optional<ScopedPrompter> prompter_;
  TCommandLine commandLine_;
  std::vector<std::string> pathsToOpen_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<CInstanceServer> server_;
};

}  // namespace kp
