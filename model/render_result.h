// The batch result of render and viewer mode: another program starts this
// one with an event file and learns the outcome without a user. The end of
// a playback writes the result files (render mode), an input that cannot
// play leaves a marker file beside the results, and one result code goes
// back to the caller before the program closes.
//
//   8  render mode: the replay ended and both result files were written
//   9  render mode: the replay ended but a result file was not written
//  10  the event file cannot be opened or played (marker ".bad")
//  11  the record is protected and render mode refuses it (marker ".prt")
//  13  viewer mode: the replay ended
//
// Nothing here knows Qt: the wait, the result channel and the closing of
// the main window are the host's (IRenderResultHost).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "raster/host.h"

namespace kp {

class TEventPacket;
class TPaper;

inline constexpr int32_t kRenderDone = 8, kRenderWriteFailed = 9, kRenderBadFile = 10,
                         kRenderProtected = 11, kViewerDone = 13;

// The event file's title: its name without folder and extension.
std::string RenderFileTitle(std::string_view path);
// The folder an empty output folder becomes: the event file's own.
std::string RenderDefaultFolder(std::string_view eventPath);
// folder / (title + extension); the folder with or without a trailing
// separator.
std::string RenderOutputPath(std::string_view folder, std::string_view title,
                             std::string_view extension);
// The extension of a current-format record's file by its format version:
// ".ke4" from 32 up, ".kes" below 16, ".ke3" between.
std::string EventExtensionOfVersion(uint8_t version);
// The viewer's wait in milliseconds: 0 for none, else seconds × 1000 held
// at what a timer can take (2^31 − 1 ms, about 24.8 days).
int32_t RenderWaitMilliseconds(int32_t seconds);
// Whether the two paths name one file (canonical paths compared; the same
// file under two names counts when both exist).
bool IsSameFile(const std::string& a, const std::string& b);

// A settings store that reads through to another and keeps every write
// and deletion in memory: render and viewer runs read the user's settings
// but never change them.
class TReadThroughSettings final : public ISettings {
 public:
  explicit TReadThroughSettings(ISettings& base) : base_(base) {}
  bool ReadInt(std::string_view section, std::string_view name, int32_t& value) override;
  bool ReadDouble(std::string_view section, std::string_view name, double& value) override;
  bool ReadString(std::string_view section, std::string_view name, std::string& value) override;
  void WriteInt(std::string_view section, std::string_view name, int32_t value) override;
  void WriteDouble(std::string_view section, std::string_view name, double value) override;
  void WriteString(std::string_view section, std::string_view name,
                   std::string_view value) override;
  bool ValueExists(std::string_view section, std::string_view name) override;
  void DeleteValue(std::string_view section, std::string_view name) override;

 private:
  // Whether the value is the memory's (written or deleted here).
  bool Local(std::string_view section, std::string_view name) const;
  void Touch(std::string_view section, std::string_view name);

  ISettings& base_;
  MemorySettings written_;
  std::map<std::string, bool, std::less<>> local_;  // key → deleted
};

// What the batch result asks of the program around it.
class IRenderResultHost {
 public:
  virtual ~IRenderResultHost() = default;
  // Runs then once the milliseconds have passed; the windows keep painting
  // meanwhile.
  virtual void Wait(int32_t milliseconds, std::function<void()> then) = 0;
  // The result code to the caller (the result channel).
  virtual void Report(int32_t code) = 0;
  // Closes the main window; nothing is asked.
  virtual void CloseMainWindow() = 0;
};

// One process's batch result.
class CRenderResult {
 public:
  struct TSetup {
    bool viewerMode = false;
    std::string outputFolder;  // empty: the event file's folder
    int32_t waitSeconds = 0;   // the viewer's wait
  };
  CRenderResult(TSetup setup, IRenderResultHost& host);

  // The marker (10: ".bad", 11: ".prt"; none without a path), the viewer's
  // wait, the report, the close. Only the first result of the process
  // counts: later ones (an opener's refusal reported again by the open
  // that called it) are ignored.
  void PostRenderResult(const std::string& eventPath, int32_t code);
  // An empty "<title><extension>" in the output folder, at most once per
  // process (the attempt counts); a failure is ignored.
  void CreateMarkerFile(const std::string& eventPath, std::string_view extension);
  // The end of a playback: viewer mode reports 13; render mode writes the
  // composite without grid as "<title>.bmp" and the record, protected, in
  // its own format (older: the stream, with ".qde"), then reports 8 or 9.
  // older is the window's older stream when it played one, else null.
  // Returns whether every write succeeded (viewer mode: true).
  bool FinishRenderMode(TPaper& paper, TEventPacket* older, const std::string& eventPath);

  // The code posted (−1: none yet) and whether it went to the caller.
  int32_t PostedCode() const { return posted_; }
  bool Reported() const { return reported_; }
  int32_t MarkersCreated() const { return markers_; }
  const std::string& OutputFolder() const { return setup_.outputFolder; }

 private:
  void TakeFolderOf(const std::string& eventPath);
  void ReportAndClose();
  // Writes one result file unless it is the input; complains on failure.
  bool WriteResult(const std::string& target, const std::string& input,
                   const std::function<bool()>& write);

  TSetup setup_;
  IRenderResultHost& host_;
  int32_t posted_ = -1;
  bool reported_ = false;
  int32_t markers_ = 0;
};

}  // namespace kp
