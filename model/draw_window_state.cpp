#include "model/draw_window_state.h"

#include "document/paper.h"
#include "events/event_mngr.h"
#include "raster/host.h"
#include "raster/texts.h"

namespace kp {

bool AnswerCloseQuery(const TDrawWindowFacts& window, bool buttonDragging, bool modified,
                      bool recordProtected, const std::string& title, IMessageSink& messages,
                      const std::function<bool()>& saveAs) {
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
      return saveAs ? saveAs() : false;
    default:
      return false;
  }
}

TDrawWindowFacts TDrawWindowState::Facts() const {
  TDrawWindowFacts facts;
  facts.renderMode = renderMode_;
  facts.usesAlphaLayers = !stateDocument_ || stateDocument_->UsesAlphaLayers();
  facts.strokeLock = strokeLock_;
  if (stateDocument_) {
    facts.recorderInStroke = stateDocument_->EventManager().InStroke();
    facts.recorderPoints = stateDocument_->EventManager().StrokePoints();
  }
  facts.strokePoints = strokePointCount_;
  facts.inputFlags = inputFlags_;
  facts.textWindowOpen = textWindowOpen_ && textWindowOpen_();
  facts.playing = playing_;
  facts.playbackPaused = playbackPaused_;
  facts.paperLock = paperLock_;
  facts.hasFilePath = !filePath_.empty();
  return facts;
}

void TDrawWindowState::SetPlaying(bool playing, bool newFormat, bool paused) {
  playing_ = playing;
  newFormatPlayback_ = newFormat;
  playbackPaused_ = playing && paused;
}

}  // namespace kp
