// TPaperMaskCommands: the commands of the mask list (select, new, from a
// layer, duplicate, delete, rename, move, combine, trim); and the undo and
// redo of the mask records (class 6).
//
// Mask records name the current layer (for the refresh) and the masks by
// position and whole serial id; a mask that leaves the list is held in a
// CUndoHeld member of the record. Commands whose change takes a mask out
// (delete, combine, trim) or makes one (new, duplicate, from a layer)
// register after the change and take it back exactly when the record is
// refused.
#include "document/commands/mask_commands.h"

#include <algorithm>
#include <new>

#include "document/command_report.h"
#include "document/commands/mask_record.h"
#include "document/commands/rename_mask.h"
#include "document/document_texts.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/undo_kind_objects.h"
#include "events/event_mngr.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/texts.h"

namespace kp {

namespace {

// The cast answers null both for a record without an object and for one that holds something else,
// so the undo handlers test the result before they use it.
CUndoHeld<CMaskData>* HeldMask(CUndoData& record) {
  return dynamic_cast<CUndoHeld<CMaskData>*>(record.Object.get());
}

}  // namespace

// The downcast is right only because every object of this class is the base part of a TPaper; the
// protected constructor keeps it from being made alone.
TPaper& TPaperMaskCommands::Paper() { return static_cast<TPaper&>(*this); }

// The commands here call this only after RunRecorded has answered true, so a refused command
// repaints nothing. maskIndex is the mask the list should show, which after a delete is the
// manager's new current mask and not the index that was deleted.
void TPaperMaskCommands::FinishMaskChange(int32_t maskIndex) {
  TPaper& paper = Paper();
  paper.UpdateSelectionOutline();
  paper.InvalidateWindow();
  paper.RefreshMaskList(maskIndex);
  paper.RefreshMaskPanel();
}

// A mask record of the layer at layerIndex with the values, holding mask
// (which may be null). Null without the layer; without memory it throws
// std::bad_alloc (made in RegisterUndo: the runner refuses the command).
std::unique_ptr<CUndoData> TPaperMaskCommands::MaskRecord(int32_t layerIndex, uint8_t kind,
                                                          int32_t valueA, int32_t valueB,
                                                          int32_t valueC, int32_t valueD) {
  TPaper& paper = Paper();
  // The four values have no fixed meaning. ukNewMask reads them as place, serial id, current mask
  // after undo and current mask after redo; ukMoveMask reads them as from, to, serial id and
  // current mask after undo. A change in what a command passes must be matched in the handler of
  // that kind further down.
  return NewMaskRecord(paper, layerIndex, kind, valueA, valueB, valueC, valueD);
}

// Registers the record with mask moved in; on refusal mask comes back.
bool TPaperMaskCommands::RegisterMaskRecord(std::unique_ptr<CUndoData> record,
                                            std::unique_ptr<CMaskData>* mask) {
  TPaper& paper = Paper();
  // A missing record counts as a refusal. The mask has not been moved yet, so the caller still
  // owns it and its Revert can put it back.
  if (!record) return false;
  // The holder is used without a check, so a kind registered together with a mask must be one
  // whose record carries a mask holder.
  if (mask) HeldMask(*record)->Item = std::move(*mask);
  if (paper.RegisterMaskUndo(record)) return true;
  // This step relies on a refused record still being owned here. Without it the only copy of the
  // old mask would die with the record, and Revert would have nothing to put back.
  if (mask) *mask = std::move(HeldMask(*record)->Item);
  return false;
}

void TPaperMaskCommands::UndoMaskContentAfterApply(TRecordedCommand& run, int32_t layerIndex,
                                                   int32_t maskIndex, int32_t before,
                                                   std::unique_ptr<CMaskData>& old) {
  TPaper& paper = Paper();
  // The record stores the serial id found at maskIndex after the change, because the undo handler
  // compares it with the mask then in the list. Registered earlier, it would name the mask that is
  // about to be replaced.
  run.RegisterAfterApply = true;
  // These lambdas run after this method has returned. The indexes are therefore captured by value,
  // while old is captured by reference and must live in the caller until the run is over.
  run.RegisterUndo = [&paper, layerIndex, maskIndex, before, &old] {
    return paper.RegisterMaskRecord(
        paper.MaskRecord(layerIndex, ukMaskContent, maskIndex, paper.MaskAt(maskIndex)->SerialId(),
                         before, 0),
        &old);
  };
  // By the time this runs after a refusal, RegisterMaskRecord has moved the mask back into old.
  run.Revert = [&paper, maskIndex, &old] { paper.masks_->ReplaceMask(maskIndex, std::move(old)); };
}

bool TPaperMaskCommands::SelectMask(const TCommandContext& context, int32_t layerIndex,
                                    int32_t maskIndex) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  if (maskIndex < 0 || maskIndex > paper.MaskCount()) return false;
  const int32_t before = paper.CurrentMaskIndex();
  // Holds whether the manager really landed on the asked index. Apply itself reports success
  // either way, so the command is finished and the panels are refreshed before this answer goes to
  // the caller.
  bool answered = false;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordMaskOp(layerIndex, maskIndex, MaskCode::kSelect); };
  // RegisterAfterApply is not set here: the record needs only the two indexes, both known
  // beforehand, and holds no mask. ValueA is where redo goes and ValueC where undo goes.
  run.RegisterUndo = [&] {
    return RegisterMaskRecord(MaskRecord(layerIndex, ukSelectMask, maskIndex, 0, before, 0), nullptr);
  };
  run.Apply = [&] {
    answered = paper.masks_->SetCurrent(maskIndex) == maskIndex;
    return true;
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMaskChange(maskIndex);
  return answered;
}

// Puts an empty-handed record behind a mask that stays in the list; the mask enters the record's
// holder only when the step is undone. The position is the place the new mask takes, so with mask
// 2 current a negative position becomes 3.
bool TPaperMaskCommands::NewMask(const TCommandContext& context, int32_t layerIndex,
                                 int32_t position) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  if (position < 0) position = paper.CurrentMaskIndex() + 1;
  // A position equal to the mask count is allowed and appends: with three masks, 3 is valid and 4
  // is refused.
  if (position > paper.MaskCount() || !paper.IsValidLayerIndex(layerIndex)) return false;
  const int32_t before = paper.CurrentMaskIndex();
  // Read before Apply, since making a mask can move the counter. Both Revert and the undo record
  // need the old value, so that later masks get the same names as if this one had never been made.
  const int32_t counter = paper.masks_->NameCounter;
  int32_t at = -1;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordMaskOp(layerIndex, position, MaskCode::kNew); };
  run.Apply = [&] {
    // The index the manager answers is used from here on, not the asked position; a negative one
    // means that no mask was made.
    at = paper.masks_->NewMask(position);
    if (at < 0) return false;
    paper.masks_->SetCurrent(at);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo =
        MaskRecord(layerIndex, ukNewMask, at, paper.MaskAt(at)->SerialId(), before, at);
    if (undo) {
      undo->NameCounterBefore = counter;
      undo->NameCounterAfter = paper.masks_->NameCounter;
    }
    return RegisterMaskRecord(std::move(undo), nullptr);
  };
  run.Revert = [&] {
    std::unique_ptr<CMaskData> made;
    // The mask has to leave before the old index is selected again, because before counts places
    // in the list without it. made then destroys the mask at the end of the lambda.
    paper.masks_->TakeMask(at, made);
    paper.masks_->NameCounter = counter;
    paper.masks_->SetCurrent(before);
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMaskChange(at);
  return true;
}

bool TPaperMaskCommands::DuplicateMask(const TCommandContext& context, int32_t layerIndex,
                                       int32_t maskIndex) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  if (!paper.MaskAt(maskIndex) || !paper.IsValidLayerIndex(layerIndex)) return false;
  const int32_t before = paper.CurrentMaskIndex();
  int32_t at = -1;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordMaskOp(layerIndex, maskIndex, MaskCode::kDuplicate); };
  run.Apply = [&] {
    at = paper.masks_->DuplicateMask(maskIndex);
    if (at < 0) return false;
    paper.masks_->SetCurrent(at);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    // A duplicate is recorded as ukNewMask, since undo and redo treat it the same way: take out
    // the mask at that place, or put it back. Unlike NewMask it passes no name counters.
    return RegisterMaskRecord(
        MaskRecord(layerIndex, ukNewMask, at, paper.MaskAt(at)->SerialId(), before, at), nullptr);
  };
  run.Revert = [&] {
    std::unique_ptr<CMaskData> made;
    paper.masks_->TakeMask(at, made);
    paper.masks_->SetCurrent(before);
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMaskChange(at);
  return true;
}

bool TPaperMaskCommands::NewMaskFromLayer(const TCommandContext& context, int32_t layerIndex,
                                          int32_t position, int32_t sourceKind) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  CLayerData* layer = paper.LayerAt(layerIndex);
  // Here position names the mask after which the new one goes, not the place it takes as in
  // NewMask. With mask 1 current, a negative position becomes 1 and the new mask lands at 2; −1
  // stands for the front of the list.
  if (position < 0) position = paper.CurrentMaskIndex();
  if (!layer || !layer->Pixels || (sourceKind != 0 && sourceKind != 1) || position < -1 ||
      position >= paper.MaskCount())
    return false;
  ScopedWaitCursor wait;
  std::unique_ptr<CMaskData> made;
  const int32_t before = paper.CurrentMaskIndex();
  const int32_t at = position + 1;
  TRecordedCommand run;
  // The new mask is made whole before anything is recorded.
  run.Prepare = [&] {
    made = std::make_unique<CMaskData>(paper.MaskCount(), paper.masks_->ThumbEdge);
    // This is the step that can run short of memory, and Prepare does it on a mask outside the
    // list. A failure therefore leaves the document as it was.
    if (!(sourceKind == 0 ? made->FromLayerLuma(*layer, true) : made->FromLayerAlpha(*layer))) {
      ReportOutOfMemory(&paper);
      return false;
    }
    made->UpdateThumbnailForCanvas(paper.canvasWidth_, paper.canvasHeight_);
    return true;
  };
  run.Record = [&](CEventMngr& events) {
    return events.RecordMaskOpWithValues(layerIndex, position, MaskCode::kNewFromLayer, 0,
                                         static_cast<uint32_t>(sourceKind));
  };
  run.Apply = [&] {
    // The mask must land exactly at the asked place, since the record and Revert both use at.
    if (paper.masks_->InsertMaskAt(at, std::move(made)) != at) return false;
    paper.masks_->SetCurrent(at);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo =
        MaskRecord(layerIndex, ukMaskFromLayer, at, paper.MaskAt(at)->SerialId(), before, at);
    return undo && paper.RegisterMaskUndo(undo);
  };
  run.Revert = [&] {
    // The mask goes back into made, which the enclosing method owns and frees when it returns.
    paper.masks_->TakeMask(at, made);
    paper.masks_->SetCurrent(before);
  };
  if (!paper.RunRecorded(record, run)) return false;
  // A mask made from a layer is meant to be seen as a selection, so both flags go on, but only
  // once the command can no longer be refused. FinishMaskChange comes after them because it
  // updates the outline.
  paper.SelectionEnabled = 1;
  paper.SelectionOutlineShown = 1;
  FinishMaskChange(at);
  return true;
}

bool TPaperMaskCommands::DeleteMask(const TCommandContext& context, int32_t layerIndex,
                                    int32_t maskIndex) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  // The list keeps at least one mask: with a single mask left the delete is refused. UndoMaskOut
  // holds to the same limit.
  if (paper.MaskCount() < 2 || !paper.MaskAt(maskIndex) || !paper.IsValidLayerIndex(layerIndex))
    return false;
  const int32_t before = paper.CurrentMaskIndex();
  // Read now because after Apply the mask is no longer at this index. Redo compares this id with
  // the mask found there before it takes it out again.
  const int32_t serial = paper.MaskAt(maskIndex)->SerialId();
  std::unique_ptr<CMaskData> taken;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordMaskOp(layerIndex, maskIndex, MaskCode::kDelete); };
  run.Apply = [&] { return paper.masks_->TakeMask(maskIndex, taken); };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterMaskRecord(
        MaskRecord(layerIndex, ukDeleteMask, maskIndex, serial, before, paper.masks_->Current),
        &taken);
  };
  run.Revert = [&] {
    paper.masks_->InsertMask(maskIndex, std::move(taken));  // the place it just left
    paper.masks_->Renumber();
    paper.masks_->SetCurrent(before);
  };
  if (!paper.RunRecorded(record, run)) return false;
  // When a record was registered, the mask has already moved into it and this does nothing.
  // Otherwise the deleted mask is freed here, before the refresh.
  taken.reset();
  FinishMaskChange(paper.masks_->Current);
  return true;
}

bool TPaperMaskCommands::RenameMask(const TCommandContext& context, int32_t layerIndex,
                                    int32_t maskIndex, const std::string& name) {
  TPaper& paper = Paper();
  return CRenameMaskCommand(layerIndex, maskIndex, name).Run(paper, context);
}

bool TPaperMaskCommands::MoveMask(const TCommandContext& context, int32_t layerIndex,
                                  int32_t target, int32_t maskIndex) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  // Both ends must name existing masks, and a move onto itself is refused so that it leaves no
  // empty step in the undo list.
  if (!paper.MaskAt(maskIndex) || !paper.MaskAt(target) || target == maskIndex ||
      !paper.IsValidLayerIndex(layerIndex))
    return false;
  const int32_t before = paper.CurrentMaskIndex();
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordMaskOpWithValues(layerIndex, maskIndex, MaskCode::kMove, 0,
                                         static_cast<uint32_t>(target));
  };
  run.RegisterUndo = [&] {
    // Registered before the move, so the serial id is read while the mask is still at maskIndex.
    // Undo later looks for that id at target.
    return RegisterMaskRecord(MaskRecord(layerIndex, ukMoveMask, maskIndex, target,
                                         paper.MaskAt(maskIndex)->SerialId(), before),
                              nullptr);
  };
  run.Apply = [&] {
    // The record already promises the mask at target, so another landing place counts as failure.
    if (paper.masks_->MoveMask(target, maskIndex) != target) return false;
    paper.masks_->SetCurrent(target);
    return true;
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMaskChange(target);
  return true;
}

bool TPaperMaskCommands::CombineMasks(const TCommandContext& context, int32_t layerIndex,
                                      int32_t target, int32_t source, uint8_t mode) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  // The source must have content, while the target need only exist. Only the target is changed;
  // the source is read.
  if (!CMaskData::HasMask(paper.MaskAt(source)) || !paper.MaskAt(target) ||
      mode > kCombineIntersect || !paper.IsValidLayerIndex(layerIndex))
    return false;
  ScopedWaitCursor wait;
  const int32_t before = paper.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordMaskOpWithValues(layerIndex, source, MaskCode::kCombine, mode,
                                         static_cast<uint32_t>(target));
  };
  run.Apply = [&] {
    // A success without the old target in old is treated as failure too, since there would be
    // nothing for undo to hold.
    if (!paper.masks_->CombineMasks(target, source, mode, old) || !old) return false;
    paper.masks_->UpdateThumbnail(paper.MaskAt(target));
    paper.masks_->SetCurrent(target);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo =
        MaskRecord(layerIndex, ukCombineMasks, source, target, mode, before);
    // All four values are taken by source, target, mode and the former current mask, so the
    // target's id has its own field. It is the id after the combining, which is what undo will
    // find in the list.
    if (undo) undo->MaskSerial = paper.MaskAt(target)->SerialId();
    return RegisterMaskRecord(std::move(undo), &old);
  };
  run.Revert = [&] {
    paper.masks_->ReplaceMask(target, std::move(old));
    paper.masks_->Renumber();
    paper.masks_->SetCurrent(before);
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMaskChange(target);
  return true;
}

bool TPaperMaskCommands::TrimMask(const TCommandContext& context, int32_t layerIndex,
                                  int32_t maskIndex) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  const CMaskData* mask = paper.MaskAt(maskIndex);
  TRectLTRB bounds;
  // A mask that already fits the canvas has nothing to trim, so the command answers false and
  // records nothing. bounds is only there to receive the call's second answer.
  if (!CMaskData::HasMask(mask) || paper.masks_->FitsCanvas(*mask, bounds) ||
      !paper.IsValidLayerIndex(layerIndex))
    return false;
  const int32_t before = paper.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordMaskOp(layerIndex, maskIndex, MaskCode::kTrimToCanvas); };
  run.Apply = [&] {
    // The mask pointer read above is not used from here on, because the content at this index is
    // replaced; the record looks the mask up again by its index.
    if (!paper.masks_->CropToCanvas(maskIndex, old) || !old) return false;
    paper.masks_->SetCurrent(maskIndex);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterMaskRecord(MaskRecord(layerIndex, ukMaskContent, maskIndex,
                                         paper.MaskAt(maskIndex)->SerialId(), before, 0),
                              &old);
  };
  run.Revert = [&] {
    paper.masks_->ReplaceMask(maskIndex, std::move(old));
    paper.masks_->Renumber();
    paper.masks_->SetCurrent(before);
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMaskChange(maskIndex);
  return true;
}

// ---- undo and redo of the mask records ---------------------------------------------------

// Undo when Undone is 0, redo when 1; the manager flips Undone. Each kind
// checks the masks it names (position and serial id) before it changes
// anything.
bool TPaper::ApplyMaskRecord(CUndoData& record, int32_t& index, TRectXYWH& rect) {
  // The object of the kind does the whole step and answers false if the record does not fit the
  // present list. index and rect stay as they came, since mask steps change no layer pixels.
  if (!UndoKindOf(record.Kind).ApplyMask(*this, record)) return false;
  if (window_) window_->RefreshMaskPanel();
  return true;
}

// ---- the objects of the mask kinds ---------------------------------------------------

namespace {

int32_t UndoMaskSerialAt(const TPaper& paper, int32_t i) {
  // A place without a mask answers −1, so one comparison with the recorded id covers both a
  // missing mask and a different one.
  const CMaskData* mask = paper.MaskAt(i);
  return mask ? mask->SerialId() : -1;
}

void UndoMakeMaskCurrent(CMaskMngr& masks, int32_t i) {
  // An index that is no longer valid leaves the current mask as it was; the clamp then brings it
  // back into a list whose length may just have changed.
  if (masks.IsValidIndex(i)) masks.Current = i;
  masks.ClampCurrent();
}

// The held mask goes back into the list at ValueA (current: at) or the
// mask there (serial id ValueB) goes out into the holder (current: at).
bool UndoMaskIn(TPaper& paper, CUndoData& record, int32_t at) {
  CMaskMngr& masks = paper.MaskManager();
  CUndoHeld<CMaskData>* held = HeldMask(record);
  // ValueA may equal the count, which puts the mask back at the end. If the last of three masks
  // was deleted, ValueA is 2 and two masks are left when undo runs.
  if (!held || !held->Item || record.ValueA < 0 || record.ValueA > masks.Count()) return false;
  if (masks.InsertMask(record.ValueA, std::move(held->Item)) < 0) return false;
  masks.Renumber();
  UndoMakeMaskCurrent(masks, at);
  return true;
}

bool UndoMaskOut(TPaper& paper, CUndoData& record, int32_t at) {
  CMaskMngr& masks = paper.MaskManager();
  CUndoHeld<CMaskData>* held = HeldMask(record);
  // The holder must be empty, or the mask already in it would be lost. Undo and redo alternate, so
  // it is filled by one step and emptied by the next.
  if (!held || held->Item || UndoMaskSerialAt(paper, record.ValueA) != record.ValueB ||
      masks.Count() < 2)
    return false;
  masks.TakeMask(record.ValueA, held->Item);
  UndoMakeMaskCurrent(masks, at);
  return true;
}

}  // namespace

// Kinds 53, 54: the new mask leaves at undo and comes back at redo.
const CMaskUndoKind CMaskUndoKind::NewMask{[](TPaper& paper, CUndoData& record) {
  const bool redo = record.Undone != 0;
  if (!(redo ? UndoMaskIn(paper, record, record.ValueD) : UndoMaskOut(paper, record, record.ValueC)))
    return false;
  // A negative NameCounterBefore means that the record carries no counters, and the manager's
  // counter is left alone.
  if (record.NameCounterBefore >= 0)
    paper.MaskManager().NameCounter = redo ? record.NameCounterAfter : record.NameCounterBefore;
  return true;
}};

const CMaskUndoKind CMaskUndoKind::DeletedMask{[](TPaper& paper, CUndoData& record) {
  // The reverse of a new mask: the command already filled the holder, so undo puts the mask in and
  // redo takes it out.
  return record.Undone != 0 ? UndoMaskOut(paper, record, record.ValueD)
                            : UndoMaskIn(paper, record, record.ValueC);
}};

// The held content and the mask's change places.
const CMaskUndoKind CMaskUndoKind::MaskContent{[](TPaper& paper, CUndoData& record) {
  CMaskMngr& masks = paper.MaskManager();
  CUndoHeld<CMaskData>* held = HeldMask(record);
  if (!held || !held->Item || UndoMaskSerialAt(paper, record.ValueA) != record.ValueB)
    return false;
  held->Item = masks.ReplaceMask(record.ValueA, std::move(held->Item));
  masks.Renumber();
  // The mask now in the list can have another id, and the next step checks against that one. If
  // the old content had id 7 and the new one 12, the record first expects 12, and after undo it
  // expects 7.
  record.ValueB = UndoMaskSerialAt(paper, record.ValueA);
  UndoMakeMaskCurrent(masks, record.Undone != 0 ? record.ValueA : record.ValueC);
  return true;
}};

const CMaskUndoKind CMaskUndoKind::SelectMask{[](TPaper& paper, CUndoData& record) {
  CMaskMngr& masks = paper.MaskManager();
  const int32_t to = record.Undone != 0 ? record.ValueA : record.ValueC;
  if (!masks.IsValidIndex(to)) return false;
  masks.Current = to;
  return true;
}};

const CMaskUndoKind CMaskUndoKind::MovedMask{[](TPaper& paper, CUndoData& record) {
  CMaskMngr& masks = paper.MaskManager();
  const bool redo = record.Undone != 0;
  // For a move from 1 to 3, ValueA is 1 and ValueB is 3. Undo moves 3 to 1, redo moves 1 to 3, and
  // both first check that the moved mask is at the starting end.
  const int32_t from = redo ? record.ValueA : record.ValueB;
  const int32_t to = redo ? record.ValueB : record.ValueA;
  if (UndoMaskSerialAt(paper, from) != record.ValueC || !masks.IsValidIndex(to)) return false;
  if (masks.MoveMask(to, from) != to) return false;
  UndoMakeMaskCurrent(masks, redo ? record.ValueB : record.ValueD);
  return true;
}};

const CMaskUndoKind CMaskUndoKind::InvertMask{[](TPaper& paper, CUndoData& record) {
  CMaskMngr& masks = paper.MaskManager();
  // Inverting twice gives the first content back, so undo and redo are the same step and the
  // record holds no pixels.
  if (UndoMaskSerialAt(paper, record.ValueA) != record.ValueB ||
      !masks.InvertInPlace(record.ValueA))
    return false;
  masks.UpdateThumbnail(paper.MaskAt(record.ValueA));
  return true;
}};

const CMaskUndoKind CMaskUndoKind::ShiftMask{[](TPaper& paper, CUndoData& record) {
  CMaskData* mask = paper.MaskAt(record.ValueA);
  if (!mask || mask->SerialId() != record.ValueB) return false;
  // ValueC and ValueD are the amounts that undo adds. With ValueC 5, an OffsetX of 20 becomes 25
  // at undo and 20 again at redo; wrapping sums keep the two exact opposites even past the integer
  // range.
  const int32_t sign = record.Undone != 0 ? -1 : 1;
  mask->OffsetX = AddWrap(mask->OffsetX, MulWrap(sign, record.ValueC));
  mask->OffsetY = AddWrap(mask->OffsetY, MulWrap(sign, record.ValueD));
  paper.RenewMaskThumbnail(*mask);
  return true;
}};

const CMaskUndoKind CMaskUndoKind::SelectionFlags{[](TPaper& paper, CUndoData& record) {
  // The upper 16 bits carry the selection switch and the lower 16 the outline switch: 0x00010000
  // enables the selection with its outline hidden.
  paper.SetSelectionEnabled((record.ValueA >> 16) != 0);
  paper.SetShowSelectionOutline((record.ValueA & 0xFFFF) != 0);
  // The step does not look at Undone. It always applies ValueA, and the swap readies the other
  // pair for the next step, so the record must start with the flags from before the command in
  // ValueA.
  std::swap(record.ValueA, record.ValueB);
  return true;
}};

const CMaskUndoKind CMaskUndoKind::CombinedMasks{[](TPaper& paper, CUndoData& record) {
  CMaskMngr& masks = paper.MaskManager();
  CUndoHeld<CMaskData>* held = HeldMask(record);
  // Only the target's place and id matter here. The source was not changed, and its index in
  // ValueA and the mode in ValueC are not needed to swap the two contents.
  if (!held || !held->Item || UndoMaskSerialAt(paper, record.ValueB) != record.MaskSerial)
    return false;
  held->Item = masks.ReplaceMask(record.ValueB, std::move(held->Item));
  masks.Renumber();
  record.MaskSerial = UndoMaskSerialAt(paper, record.ValueB);
  UndoMakeMaskCurrent(masks, record.Undone != 0 ? record.ValueB : record.ValueD);
  return true;
}};

const CMaskUndoKind CMaskUndoKind::RenameMask{[](TPaper& paper, CUndoData& record) {
  // A name change does not touch the list, so a missing mask is passed over and the step still
  // counts as done.
  if (CMaskData* mask = paper.MaskAt(record.ValueA))
    mask->Name = record.Undone != 0 ? record.NameB : record.NameA;
  return true;
}};

}  // namespace kp
