// Which step of the event record each undo and redo record of a document
// belongs to.
//
// A recorded command commits one step to the event record and registers one
// undo record; undo steps the record back over the step of the record it
// undoes, redo forward. The two are paired by the step number: the record's
// step count once the command's step was committed (CEventMngr::StepCount).
// The document keeps these numbers here, one per record of its undo and redo
// lists, newest last, and checks before every undo and redo that the record
// it is about to apply belongs to the step the event record would cut or
// restore. When they disagree the document warns and discards its undo
// history (never the record's past): the two can no longer drift apart
// silently.
//
// The undo manager drops records only at the old end of its lists (depth
// limits, trimming) or clears them, except for the newest record that undo
// and redo take; Sync follows the first kind, the document reports the
// second.
#pragma once

#include <cstdint>
#include <deque>

namespace kp {

class CUndoStepTags {
 public:
  // The record was registered while nothing was written to the event record
  // (the recorder was not recording).
  static constexpr int32_t kNoStep = -1;
  // A record that the document did not register itself (it belongs to no
  // known step and never agrees with one).
  static constexpr int32_t kUnknownStep = INT32_MIN;

  // A record was pushed on the undo list for step (which cleared the redo
  // list); then both lists are brought to the manager's counts.
  void Registered(int32_t step, int32_t undoCount, int32_t redoCount);
  // The newest undo record was undone; pushed tells whether a record for
  // redoing it went onto the redo list.
  void Undone(bool pushed, int32_t undoCount, int32_t redoCount);
  // The mirror for redo.
  void Redone(bool pushed, int32_t undoCount, int32_t redoCount);
  // The newest undo (redo) record was dropped without being applied.
  void DroppedNewestUndo(int32_t undoCount, int32_t redoCount);
  void DroppedNewestRedo(int32_t undoCount, int32_t redoCount);
  // Tags beyond a count go from the old end; a list that holds more records
  // than tags gets kUnknownStep for the newest ones.
  void Sync(int32_t undoCount, int32_t redoCount);
  void Clear();

  // The step of the newest undo (redo) record; kUnknownStep when there is none.
  int32_t NewestUndo() const { return undo_.empty() ? kUnknownStep : undo_.back(); }
  int32_t NewestRedo() const { return redo_.empty() ? kUnknownStep : redo_.back(); }
  int32_t UndoTagCount() const { return static_cast<int32_t>(undo_.size()); }
  int32_t RedoTagCount() const { return static_cast<int32_t>(redo_.size()); }

 private:
  static void Fit(std::deque<int32_t>& tags, int32_t count);

  std::deque<int32_t> undo_, redo_;  // newest at the back
};

}  // namespace kp
