// The record's side of playback: the play position, the steps rebuilt as
// they are replayed, the cut where playback stopped and the end marker.
#include "events/event_mngr.h"

#include <algorithm>

namespace kp {

bool CEventMngr::BeginPlayback() {
  if (!HasBuffer()) return false;
  playPos_ = playStepStart_ = 0;
  playStepCount_ = 0;
  recState_ = rsPlaying;
  return true;
}

bool CEventMngr::CommitPlayStep() {
  const int32_t start = static_cast<int32_t>(playStepStart_);
  if (!(playStepCount_ == 0 ? stepStarts_->Replace(start) : stepStarts_->Push(start))) return false;
  stepStarts_->DropForward();
  ++playStepCount_;
  playStepStart_ = playPos_;
  return true;
}

bool CEventMngr::CutAtPlayPosition() {
  if (playPos_ > writePos_) return false;
  DropKeptRedoBytes();
  writePos_ = committedEnd_ = playPos_;
  // What was played walks; what follows is recorded here.
  loadedEnd_ = std::min(loadedEnd_, committedEnd_);
  stepCount_ = playStepCount_;
  stepStarts_->DropForward();
  return true;
}

void CEventMngr::SetStateValid(uint8_t code, bool valid) {
  uint32_t bit = 0;
  if (StateValidBit(code, bit) != StateCodeKind::kWithBit) return;
  if (valid)
    validWord_ |= bit;
  else
    validWord_ &= ~bit;
}

void CEventMngr::KeepFontName(std::string name) {
  fontName_ = std::move(name);
  SetStateValid(StateCode::kFontName, true);
}

bool CEventMngr::IsStateValid(uint8_t code) const {
  uint32_t bit = 0;
  return StateValidBit(code, bit) == StateCodeKind::kWithBit && (validWord_ & bit) != 0;
}

bool CEventMngr::DropTrailingEndMarker() {
  uint8_t code[2];
  if (LastStepCode(code)) {
    if (code[0] != evcat::kImage || code[1] != 255) return false;
    return PopRecordedStep();
  }
  // A loaded record: find its last packet.
  PacketWalker walker(bytes_, 0, committedEnd_);
  PacketInfo info, last;
  bool any = false;
  while (walker.Next(info) == PacketStatus::kOk) {
    last = info;
    any = true;
  }
  if (!any || last.category != evcat::kImage || last.code != 255 || last.End() != committedEnd_)
    return false;
  RollBackTo(committedEnd_);
  DropKeptRedoBytes();
  committedEnd_ = writePos_ = loadedEnd_ = last.position;
  if (stepCount_ > 0) --stepCount_;
  return true;
}

}  // namespace kp
