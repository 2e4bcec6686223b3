// IDocumentHistory: a document's recorded commands, undo and redo.
//
// A recorded command commits one step to the event record and registers one
// undo record; undo and redo step the two together. These are the calls of
// the history's users outside the document: the commands built elsewhere
// (the filters), the menus that ask whether a step can be undone, the
// loaders that start a document's history afresh. TPaper (document/paper.h)
// is one; a file that holds a TPaper reaches it through Of without seeing
// TPaper's definition.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "raster/geometry.h"

namespace kp {

class CBlockVMTC;
class CUndoData;
class CUndoMngrEx;
class TFlowImage;
class TPaper;
struct TRecordedCommand;

class IDocumentHistory {
 public:
  static IDocumentHistory& Of(TPaper& paper);
  virtual ~IDocumentHistory() = default;

  // Runs a command: first Prepare (when it has one), which makes what the
  // command needs and refuses it, with nothing changed, when it cannot;
  // then without record only Apply. With record: Record, then
  // RegisterUndo (when the document can register undo), then Apply; a
  // refused write fails the command with nothing changed (the user is told
  // that memory ran out); a refused undo record removes the step again; a
  // failed change removes both. Returns whether the change was made.
  // Every recorded command goes through here: an undo record registered
  // outside it belongs to no step, and while the recorder records, undo
  // finds it out of step (and discards the history).
  virtual bool RunRecorded(bool record, const TRecordedCommand& command) = 0;
  // The undo manager exists (an older event stream plays without one).
  virtual bool HasUndoManager() const = 0;
  // The undo manager (nullptr while there is none).
  virtual CUndoMngrEx* UndoManager() const = 0;
  // Frees the undo manager (an older event stream plays without one).
  virtual void FreeUndoManager() = 0;
  // The undo depth the document runs with.
  virtual int32_t UndoDepth() const = 0;
  // Test seam: consulted before every undo registration; false refuses it
  // as a manager short of memory does. Empty: every registration goes ahead.
  using UndoFilter = std::function<bool()>;
  virtual void SetUndoFilter(UndoFilter filter) = 0;
  virtual bool CanUndo(int32_t layerIndex) const = 0;
  virtual bool CanRedo(int32_t layerIndex) const = 0;
  // Undo and redo of the newest record, with the event record in step; rect
  // receives the refreshed rect (l, t, r, b, block coordinates). A step
  // refused for lack of memory changes nothing, keeps both histories and
  // shows one warning.
  virtual bool Undo(TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect) = 0;
  virtual bool Redo(TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect) = 0;
  // What the last undo or redo step changed of what the window shows: the
  // TCommandChange bits of the command whose record it stepped; 0 when its
  // record did not say (the window then refreshes everything).
  virtual uint32_t LastStepChanges() const = 0;
  // The redo list, and the record's redo part with it.
  virtual void DiscardRedoHistory() = 0;
  // The undo and redo lists, and the record's redo part (never its past).
  virtual void DiscardUndoHistory() = 0;
  // Every layer's own undo, then the history.
  virtual void ClearAllUndo() = 0;
  // The "undoMax" setting (or the depth given) taken again: the event ring
  // first, then the undo manager; the warning and false when the ring
  // cannot be resized.
  virtual bool ApplyUndoDepth(int32_t depth = -1) = 0;
  // Creates the undo manager when there is none (depth from the options);
  // false when it cannot be made.
  virtual bool CreateUndoManager() = 0;
  // The shared tile backup of a layer before a change (true when a record
  // was pushed): the tiles (class 1), the alpha bytes (class 2) or only the
  // rect (class 3, a transform that is its own inverse) of a rect of the
  // layer's block (l, t, r, b, block coordinates; LayerBlockLTRB for the
  // whole block). The record takes the step of the command being run.
  // Without the document's undo manager it falls back to the layer's own
  // undo.
  virtual bool RegisterLayerRectUndo(int32_t layerIndex, const TRectLTRB& rect, uint8_t kind) = 0;
  // Any record made whole beforehand (a command's own, document/undo_record.h,
  // or one the undo manager applies, document/undo_ex.h): the manager takes
  // it only on true, otherwise it stays with the caller with all it holds.
  virtual bool RegisterUndo(std::unique_ptr<CUndoData>& record) = 0;
  // The undo manager exists and its depth is above 0.
  virtual bool UndoEnabled() const = 0;
  // A command's record could not have the memory its step needs: the step
  // is refused, the record stays where it is (CUndoRecord).
  virtual void RefuseStep() = 0;
};

// A backup of a layer's tiles made before a change, handed over as its undo
// record (kind 6, the filters; rect: the rect of the block it covers)
// through RegisterUndo: the record takes the block only on true.
bool RegisterBackupUndo(TPaper& paper, int32_t layerIndex, uint8_t kind, const TRectXYWH& rect,
                        std::unique_ptr<CBlockVMTC>& block);

}  // namespace kp
