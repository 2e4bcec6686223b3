/*
 * Each method first moves the tag it knows about at the back of a deque, then lets Sync trim or
 * pad both deques to the counts the caller passes in.
 */
#include "document/undo_pairing.h"

namespace kp {

void CUndoStepTags::Fit(std::deque<int32_t>& tags, int32_t count) {
  // A negative count would keep the first loop popping an empty deque.
  if (count < 0) count = 0;
  while (static_cast<int32_t>(tags.size()) > count) tags.pop_front();
  while (static_cast<int32_t>(tags.size()) < count) tags.push_back(kUnknownStep);
}

void CUndoStepTags::Sync(int32_t undoCount, int32_t redoCount) {
  Fit(undo_, undoCount);
  Fit(redo_, redoCount);
}

void CUndoStepTags::Registered(int32_t step, int32_t undoCount, int32_t redoCount) {
  undo_.push_back(step);
  redo_.clear();
  // With room for three records, tags 4 5 6 and a new 7 become 5 6 7 here.
  Sync(undoCount, redoCount);
}

void CUndoStepTags::Undone(bool pushed, int32_t undoCount, int32_t redoCount) {
  // Read before the pop; with no tag left, kUnknownStep is what moves to the redo side.
  const int32_t step = NewestUndo();
  if (!undo_.empty()) undo_.pop_back();
  if (pushed) redo_.push_back(step);
  Sync(undoCount, redoCount);
}

void CUndoStepTags::Redone(bool pushed, int32_t undoCount, int32_t redoCount) {
  const int32_t step = NewestRedo();
  if (!redo_.empty()) redo_.pop_back();
  if (pushed) undo_.push_back(step);
  Sync(undoCount, redoCount);
}

void CUndoStepTags::DroppedNewestUndo(int32_t undoCount, int32_t redoCount) {
  if (!undo_.empty()) undo_.pop_back();
  Sync(undoCount, redoCount);
}

void CUndoStepTags::DroppedNewestRedo(int32_t undoCount, int32_t redoCount) {
  if (!redo_.empty()) redo_.pop_back();
  Sync(undoCount, redoCount);
}

void CUndoStepTags::Clear() {
  undo_.clear();
  redo_.clear();
}

}  // namespace kp
