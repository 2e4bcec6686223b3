// What a document window holds besides its document and its view: the file
// it was loaded from or saved to, the playback state its control sets, the
// document's lock, the stroke the document reports, and the snapshot of it
// all with the canvas input's flag word (TDrawWindowFacts) that the
// predicates of model/draw_window_model.h read. No window: the Qt window
// (app/draw_window.h) owns one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/draw_window_model.h"
#include "model/tool_playback.h"

namespace kp {

class IMessageSink;
class TPaperState;
class TPlaybackControl;

// The close question of a document window answered: true closes it. Refused
// while a button drags on the canvas (and as CloseQueryAction says); a
// modified document that can be saved asks "save the changes?" with its
// title: No closes, Yes closes when saveAs saved it, Cancel keeps it open.
bool AnswerCloseQuery(const TDrawWindowFacts& window, bool buttonDragging, bool modified,
                      bool recordProtected, const std::string& title, IMessageSink& messages,
                      const std::function<bool()>& saveAs);

// The captions when a window's title is updated: the other windows whose
// documents share its display name (otherNames in child order) are numbered
// " (2)", " (3)", ... and the window itself " (1)"; alone it keeps the name.
// An empty caption in `others` leaves that window's as it is.
struct TSharedCaptions {
  std::string own;
  std::vector<std::string> others;
};
TSharedCaptions NumberSharedCaptions(const std::string& name,
                                     const std::vector<std::string>& otherNames);

class TDrawWindowState : public IPlaybackCommands {
 public:
  explicit TDrawWindowState(bool renderMode) : renderMode_(renderMode) {}

  const std::string& FilePath() const { return filePath_; }
  void SetFilePath(std::string path) { filePath_ = std::move(path); }

  // The snapshot the predicates read: the state here, the document's stroke
  // procedure and its recorder's open stroke, the text window.
  TDrawWindowFacts Facts() const;
  bool IsDragging() const { return kp::IsDragging(Facts()); }
  bool IsIdle() const { return !IsDragging(); }
  int32_t StrokePointCount() const { return kp::StrokePointCount(Facts()); }

  // The playback state, set by the playback control: paused and the record's
  // format count only while it plays.
  void SetPlaying(bool playing, bool newFormat, bool paused);
  bool IsPlaying() const override { return playing_; }
  bool IsPlaybackPaused() const override { return playing_ && playbackPaused_; }
  bool IsNewFormatPlayback() const override { return playing_ && newFormatPlayback_; }
  // kNotPlaying, or the kind of record being played (document/
  // document_services.h).
  uint8_t PlaybackKind() const;
  // The playback display's commands go to the window's playback control
  // while it plays; without a control they do nothing.
  bool IsRecordProtected() const override;
  void SetPlaybackPaused(bool paused) override;
  void RequestPlaybackStop() override;
  void PlayStep() override;
  // The window's playback control, made at its first use (none: it goes).
  void SetPlaybackControl(TPlaybackControl* control) { playbackControl_ = control; }

  // The canvas input's flags (the window keeps them with its tools; 0
  // without the question).
  uint16_t InputFlags() const { return inputFlags_ ? inputFlags_() : 0; }
  // The document has changes not saved yet; setting it answers the
  // previous value.
  bool Modified() const { return modified_; }
  bool SetModified(bool modified) {
    const bool previous = modified_;
    modified_ = modified;
    return previous;
  }
  uint8_t PaperLock() const { return paperLock_; }
  void SetPaperLock(uint8_t lock) { paperLock_ = lock; }
  // A press on the window's frame started a move or a resize.
  bool InSizeMove() const { return inSizeMove_; }
  void SetInSizeMove(bool inSizeMove) { inSizeMove_ = inSizeMove; }
  // The window's own stroke state over the document's (an abandoned drag
  // clears it).
  void SetStrokeState(bool inStroke, int32_t points) {
    strokeLock_ = inStroke;
    strokePointCount_ = points;
  }

  // The document the facts read (none before it is made and after it goes),
  // and the questions whether the text tool window is open and what the
  // canvas input's flag word holds.
  void SetStateDocument(const TPaperState* paper) { stateDocument_ = paper; }
  void SetTextWindowQuery(std::function<bool()> query) { textWindowOpen_ = std::move(query); }
  void SetInputFlagsQuery(std::function<uint16_t()> query) { inputFlags_ = std::move(query); }

 protected:

  const bool renderMode_;
  std::string filePath_;
  bool newFormatPlayback_ = false, playing_ = false, playbackPaused_ = false;
  bool modified_ = false;
  bool inSizeMove_ = false;
  bool strokeLock_ = false;
  int32_t strokePointCount_ = 0;
  uint8_t paperLock_ = 0;

 private:
  const TPaperState* stateDocument_ = nullptr;
  TPlaybackControl* playbackControl_ = nullptr;
  std::function<bool()> textWindowOpen_;
  std::function<uint16_t()> inputFlags_;
};

}  // namespace kp
