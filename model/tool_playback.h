// The tool window while a document plays, without a window: the tool group
// kept for each of the two modes (editing and playback), which group buttons
// stay live, the event popup of the playback display (pause, step, the
// speed items, stop) and the three playback buttons, the progress bar's
// display cycle and the display's caption.
//
// The tool window asks the bound document window for its replay through
// IPlaybackCommands; without one (no document bound, or one that does not
// play) the commands do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kp {

class CGradeMapObj;
class CPenShapeObj;
class TPaintParam;
class TPopupMenuModel;
class TStroke;

// What the playback display asks of the bound document window.
class IPlaybackCommands {
 public:
  virtual ~IPlaybackCommands() = default;
  virtual bool IsPlaying() const = 0;
  // Only a record of the current event format can be paused and stepped.
  virtual bool IsNewFormatPlayback() const = 0;
  virtual bool IsRecordProtected() const = 0;
  virtual bool IsPlaybackPaused() const = 0;
  virtual void SetPlaybackPaused(bool paused) = 0;
  // Asks to stop: the playback asks the user at its next step.
  virtual void RequestPlaybackStop() = 0;
  // Runs one playback step now.
  virtual void PlayStep() = 0;
};

// The group buttons: 0..13 only while editing, 14 (grabber) and 15 (zoom)
// always.
inline constexpr int32_t kPlaybackGroupGrab = 14, kPlaybackGroupZoom = 15;
bool ToolGroupEnabled(int32_t group, bool playback);

// The tool group of each mode and the mode itself. The tool window starts
// in playback and switches to editing at once; then editing uses group 0
// and playback the grabber's.
class TToolPlaybackMode {
 public:
  bool Playback() const { return playback_; }
  int32_t EditGroup() const { return groups_[0]; }
  int32_t PlaybackGroup() const { return groups_[1]; }
  void SetGroups(int32_t editGroup, int32_t playbackGroup);
  // Switches the mode: the current group is kept as the group of the mode
  // being left, and the group of the mode entered is answered for
  // selection (in playback always 14 or 15: any other becomes 14). −1 when
  // the mode does not change.
  int32_t SetMode(bool playback, int32_t currentGroup);

 private:
  bool playback_ = true;
  int32_t groups_[2] = {0, kPlaybackGroupGrab};
};

// In playback: the play/pause and step buttons work for a record of the
// current format; the event lock is lit for a protected record and for
// every other replay.
inline bool PlaybackStepControlsEnabled(bool newFormat) { return newFormat; }
inline bool PlaybackEventLockLit(bool newFormat, bool protectedRecord) {
  return !newFormat || protectedRecord;
}

// The speed items: item k sets the wait (milliseconds between steps)
// 0, 1, 4, 8, 16 or 32; the item ticked for a wait is the range holding it
// (≤ 0, 1, 2..4, 5..8, 9..16, above 16).
inline constexpr int32_t kEventWaitItemCount = 6;
int32_t EventWaitOfItem(int32_t item);
int32_t EventWaitItem(int32_t wait);

// The event popup's entry ids.
inline constexpr int32_t kEventMenuPause = 1, kEventMenuStep = 2, kEventMenuSpeed = 3,
                         kEventMenuWait0 = 10, kEventMenuStop = 30;

// What the event popup and the playback buttons act on.
struct TPlaybackMenuHost {
  IPlaybackCommands* bound = nullptr;  // null: no document bound
  std::function<int32_t()> eventWait;
  std::function<void(int32_t)> setEventWait;
};

// Fills the popup as it drops: pause (enabled for a record of the current
// format, ticked while paused), step, the speed heading with its ten items
// (ticked by the wait; 6..9 hidden), stop (step and stop enabled while a
// replay runs), each entry wired to its command.
void BuildPlaybackEventMenu(TPopupMenuModel& menu, const TPlaybackMenuHost& host);

// The three playback buttons; each only while the bound document plays.
enum class TPlaybackButton : uint8_t { kPlayPause, kStop, kStep };
// Play/pause toggles the pause; stop asks to stop; step runs one step and
// leaves the replay paused. False when nothing was done.
bool PlaybackButtonClick(IPlaybackCommands* bound, TPlaybackButton button);

// ---- the replayed stroke's parameters the playback display shows ----
// Whether two parameter sets hold the same kind, flags and values (the
// icon texture aside).
bool SamePaintValues(const TPaintParam& a, const TPaintParam& b);
// Loads the display's parameters from the replayed stroke; true when that
// changed them.
bool LoadPlaybackParamFromStroke(TPaintParam& param, const TStroke& stroke);
// Loads them from the replay's pens: the renderer's grade map, the nib, its
// 16-byte drawing record, the stroke manager's 24-byte parameters and the
// stroke's use flags; true when that changed them.
bool LoadPlaybackParamFromPens(TPaintParam& param, const CGradeMapObj& gradeMap,
                               const CPenShapeObj* nib, const uint8_t* drawingRecord,
                               const uint8_t* strokeParams, bool useGradation, bool useTone);

// The progress bar's display mode after a click: 0 → 1 → 2 → 0.
uint8_t NextProgressDisplayMode(uint8_t mode);

// The playback display's caption: "%s - %s" with PlaybackCaptionEvent and
// PlaybackCaptionPlay, or PlaybackCaptionPaused while the playback is paused.
std::string PlaybackDisplayCaption(bool paused = false);

}  // namespace kp
