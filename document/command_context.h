// TCommandContext: what one document command runs with.
//
// A command of the document (TPaper's layer, mask, selection, fill,
// transform, canvas, stroke and text commands) changes the document through
// the window's work image and is either recorded or replayed. The two travel
// together as one object, made once per command by whoever runs it:
//
// - the window and the models (a person's command) make it with Interactive:
//   the command writes its event step and registers its undo record through
//   TPaper::RunRecorded;
// - the player makes it with Replay: the packet is already in the record, so
//   the command only changes the document, as a replay does (no clipboard,
//   no step, no undo record of its own).
//
// The context is a value (a pointer and a flag); it owns nothing and is
// passed by const reference.
#pragma once

namespace kp {

class TFlowImage;

// A caller whose recording is decided elsewhere (a window entry that passes
// its own flag on) writes TCommandContext{flow, record}.
struct TCommandContext {
  // A person's command: recorded.
  static TCommandContext Interactive(TFlowImage* flow) { return {flow, true}; }
  static TCommandContext Interactive(TFlowImage& flow) { return {&flow, true}; }
  // A command replayed from the record (or run unrecorded): applied only.
  static TCommandContext Replay(TFlowImage* flow) { return {flow, false}; }
  static TCommandContext Replay(TFlowImage& flow) { return {&flow, false}; }

  // The same command on another work image (a command that runs another
  // one for a different image).
  TCommandContext WithFlow(TFlowImage* flow) const { return {flow, Record}; }
  // The same work image, unrecorded (a command that runs another as a part
  // of its own step).
  TCommandContext Unrecorded() const { return {Flow, false}; }

  // The window's work image; may be null for the commands that take none
  // (the stroke commands require one).
  TFlowImage* Flow = nullptr;
  // The command writes its event step and undo record.
  bool Record = false;
};

}  // namespace kp
