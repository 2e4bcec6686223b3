// CUndoRecord: the undo record a command makes of its own.
//
// A command that changes the layer list, the whole document or the masks
// keeps what it captured in a record of its own class, defined beside the
// command: the objects it took out of the document (a layer, the layers of
// a merge or a group, a replaced layer or mask manager, a mask), the places
// it changed (positions and whole serial ids) and whatever state tells the
// next step's direction. The record undoes and redoes the change itself.
//
// The undo manager keeps the record among the others (its kind gives the
// refresh flags and whether it is heavy) and hands it to the document
// (IUndoDocument::StepRecord) at undo and redo. A step checks everything
// it needs (the layers and masks it names, by position and serial id, the
// objects it holds) before it changes anything, so that a failing step
// leaves the document as it was; one that cannot have the memory it needs
// refuses the step (RefuseStep) and the record stays where it is.
//
// The pixels, alpha bytes, reversible transforms and attributes of a layer
// are records the undo manager makes and applies alike for every command
// (document/undo_ex.h).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "document/document_history.h"
#include "document/document_parts.h"
#include "document/undo.h"

namespace kp {

class CLayerData;

class CUndoRecord : public CUndoData {
 public:
  // One step. Class 5 records (the layer list and the whole document) step
  // by their own state: index arrives as the position of the record's
  // layer (−1 when none) and leaves as the position to show; rect arrives
  // as the record's rect and leaves as the rect to refresh (x, y, w, h).
  // Class 6 records (the masks) undo while Undone is 0 and redo while it is
  // 1 (the manager turns it after a step that succeeded); index is the
  // position of the record's layer, rect its block. False: the document is
  // as it was.
  virtual bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) = 0;
  // After the step the layer list is renumbered and every layer composed
  // again (the list changed under the canvas).
  virtual bool RecomposesList() const { return false; }

 protected:
  // A record of its kind naming a layer (its serial id; its block is the
  // rect to refresh), or none.
  CUndoRecord(uint8_t kind, const CLayerData* layer);
  // A record of no numbered kind (ukOwnRecord): its class (ucList or
  // ucMask) and its refresh flags (undo_kinds.h) are its own.
  CUndoRecord(TUndoClass recordClass, uint16_t flags, const CLayerData* layer);
};

// A step that cannot have the memory it needs: refused before anything
// changed (the record stays where it is), with the undo memory warning
// when warn (a step whose callee has warned passes false). Always false.
bool RefuseStep(const TDocumentParts& doc, bool warn);

// Registers a command's record (IDocumentHistory::RegisterUndo); when it
// is refused, giveBack(record) hands the command back what it moved in,
// before the record goes.
template <class Record, class GiveBack>
bool RegisterRecord(const TDocumentParts& doc, std::unique_ptr<Record> record,
                    GiveBack&& giveBack) {
  if (!record) return false;
  Record& kept = *record;
  std::unique_ptr<CUndoData> registered = std::move(record);
  if (doc.History.RegisterUndo(registered)) return true;
  giveBack(kept);
  return false;
}
template <class Record>
bool RegisterRecord(const TDocumentParts& doc, std::unique_ptr<Record> record) {
  return RegisterRecord(doc, std::move(record), [](Record&) {});
}

}  // namespace kp
