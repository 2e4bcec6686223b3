/*
 * Answers the close question, numbers shared captions and gathers window state for the predicates.
 * Facts() builds a fresh snapshot from the document, the two query callbacks and the window's own
 * fields, so a change shows only in the next snapshot. Playback commands pass to the control only
 * while playing_ is set; the state itself changes through SetPlaying.
 */
#include "model/draw_window_state.h"

#include "document/document_services.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "raster/host.h"
#include "raster/texts.h"
#include "model/playback_control.h"

namespace kp {

bool AnswerCloseQuery(const TDrawWindowFacts& window, bool buttonDragging, bool modified,
                      bool recordProtected, const std::string& title, IMessageSink& messages,
                      const std::function<bool()>& saveAs) {
  // Tested before anything else, so no question opens in the middle of a drag.
  if (buttonDragging) return false;
  switch (CloseQueryAction(window, modified, recordProtected)) {
    case TCloseAction::Refuse:
      return false;
    case TCloseAction::Close:
      return true;
    case TCloseAction::Ask:
      break;
  }
  const std::string question = FormatText(TextId::CloseModifiedQuestion, {title});
  switch (messages.AskConfirm(question, kButtonYes | kButtonNo | kButtonCancel)) {
    case kResultNo:
      return true;
    case kResultYes:
      // Without a saveAs callback nothing can be saved, so Yes keeps the window open, just as a
      // failed save does.
      return saveAs ? saveAs() : false;
    default:
      return false;
  }
}

TDrawWindowFacts TDrawWindowState::Facts() const {
  TDrawWindowFacts facts;
  facts.renderMode = renderMode_;
  facts.usesAlphaLayers = !stateDocument_ || stateDocument_->UsesAlphaLayers();
  // The document holds its stroke state; the window's own marks a stroke
  // it abandoned (and a test's busy window).
  const bool documentStroke = stateDocument_ && stateDocument_->InStroke();
  facts.strokeLock = strokeLock_ || documentStroke;
  if (stateDocument_) {
    facts.recorderInStroke = stateDocument_->EventManager().InStroke();
    facts.recorderPoints = stateDocument_->EventManager().StrokePoints();
  }
  // The count comes from the same source as the stroke: the document's while it is in a stroke,
  // otherwise the one given to SetStrokeState.
  facts.strokePoints = documentStroke ? stateDocument_->StrokePoints() : strokePointCount_;
  facts.inputFlags = InputFlags();
  facts.textWindowOpen = textWindowOpen_ && textWindowOpen_();
  facts.playing = playing_;
  facts.playbackPaused = playbackPaused_;
  facts.paperLock = paperLock_;
  facts.hasFilePath = !filePath_.empty();
  return facts;
}

TSharedCaptions NumberSharedCaptions(const std::string& name,
                                     const std::vector<std::string>& otherNames) {
  TSharedCaptions captions;
  captions.others.resize(otherNames.size());
  // For "A" with others {"A", "B", "A"}, others becomes "A (2)", "", "A (3)" and own becomes "A
  // (1)".
  int32_t number = 1;
  for (size_t i = 0; i < otherNames.size(); ++i)
    if (otherNames[i] == name) captions.others[i] = DuplicateCaption(name, ++number);
  captions.own = number > 1 ? DuplicateCaption(name, 1) : name;
  return captions;
}

// Unlike the commands below, this asks the control even when nothing plays.
bool TDrawWindowState::IsRecordProtected() const {
  return playbackControl_ && playbackControl_->IsRecordProtected();
}

void TDrawWindowState::SetPlaybackPaused(bool paused) {
  if (playing_ && playbackControl_) playbackControl_->SetPlaybackPaused(paused);
}

void TDrawWindowState::RequestPlaybackStop() {
  if (playing_ && playbackControl_) playbackControl_->RequestStop();
}

void TDrawWindowState::PlayStep() {
  if (playing_ && playbackControl_) playbackControl_->StepWhilePaused();
}

uint8_t TDrawWindowState::PlaybackKind() const {
  if (!playing_) return kNotPlaying;
  return newFormatPlayback_ ? kPlayingRecord : kPlayingOlderStream;
}

void TDrawWindowState::SetPlaying(bool playing, bool newFormat, bool paused) {
  playing_ = playing;
  newFormatPlayback_ = newFormat;
  // Paused is masked here, but the format is stored as given, so its readers test playing_ too.
  playbackPaused_ = playing && paused;
}

}  // namespace kp
