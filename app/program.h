// One run of the program, from the command line to the settings written
// back, once the Qt application exists: the platform services, the start-up
// checks with the single running instance, the settings, the main window,
// the tool window with its panels, the playback host, the filter dialogs
// and the first document. RunKestrelpad (app/kestrelpad_main.h) is the Qt
// application, one TProgram and the event loop; the whole-program tests
// (tests/whole/) make the same object, act on its windows and end it as a
// person quits, and may start another on the same settings folder.
//
// The settings are read from $XDG_CONFIG_HOME (platform/settings_store.h)
// when the object is made and written there by Finish, which the loop's end
// and the destructor call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/startup.h"
#include "raster/language.h"

namespace kp {

class IModalRunner;
class TMainForm;
class TPlaybackHost;
class TToolForm;

class TProgram {
 public:
  struct TOptions {
    // The command line without the program's name.
    std::vector<std::string> arguments;
    // Where the instance lock lives and whether a person sees the windows
    // (the defaults: the user's runtime folder, as the platform says).
    TStartupEnvironment environment;
    // Shows the modal dialogs, the message boxes among them (null: exec).
    IModalRunner* dialogs = nullptr;
  };

  // Sets the process language (with Qt's own texts in it) and starts; when
  // the start ends early (the user declined, or the paths went to the
  // running instance) nothing more is made and Started() is false.
  TProgram(TLanguage language, TOptions options);
  // Finish, then everything goes in the reverse order of its making.
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  bool Started() const;
  // Shows the main window, runs the event loop until it closes, then
  // Finish; returns the program's exit code.
  int Run();
  // Writes the settings back as the end of a run does: the main window's
  // placement, the tool window's panels and every value into the settings
  // file (not in render and viewer mode). Once; later calls do nothing.
  void Finish();

  // The windows (null when not Started).
  TMainForm* MainWindow() const;
  TToolForm* ToolWindow() const;
  TPlaybackHost* Playback() const;
  // The settings file of this run.
  std::string SettingsFile() const;

 private:
  struct TParts;
  std::unique_ptr<TParts> parts_;
};

}  // namespace kp
