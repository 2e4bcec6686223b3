// TPaper: the commands of the mask list (select, new, from a layer,
// duplicate, delete, rename, move, combine, trim) and the undo and redo of
// the mask records (class 6).
//
// Mask records name the current layer (for the refresh) and the masks by
// position and whole serial id; a mask that leaves the list is held in a
// CUndoHeld member of the record. Commands whose change takes a mask out
// (delete, combine, trim) or makes one (new, duplicate, from a layer)
// register after the change and take it back exactly when the record is
// refused.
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

// Runs the mask commands and plays their undo records back. Apart from renaming, a command checks
// its arguments, fills a TRecordedCommand with steps that share its local variables, passes it to
// RunRecorded and refreshes the views on success. Undo and redo enter through ApplyMaskRecord,
// which picks a handler by kind. ValueA to ValueD mean something different for each kind, so a
// command and its handler must change together. A mask taken out of the list belongs to the
// command's local pointer, then to the record's holder, which this function finds; it gives null
// for any other object.
CUndoHeld<CMaskData>* HeldMask(CUndoData& record) {
  return dynamic_cast<CUndoHeld<CMaskData>*>(record.Object.get());
}

}  // namespace

// The commands here call it after RunRecorded has succeeded, so a refused command does not touch
// the views.
void TPaper::FinishMaskChange(int32_t maskIndex) {
  UpdateSelectionOutline();
  InvalidateWindow();
  RefreshMaskList(maskIndex);
  RefreshMaskPanel();
}

// A mask record of the layer at layerIndex with the values, holding mask
// (which may be null). Null without the layer; without memory it throws
// std::bad_alloc (made in RegisterUndo: the runner refuses the command).
std::unique_ptr<CUndoData> TPaper::MaskRecord(int32_t layerIndex, uint8_t kind, int32_t valueA,
                                              int32_t valueB, int32_t valueC, int32_t valueD) {
  return NewMaskRecord(*this, layerIndex, kind, valueA, valueB, valueC, valueD);
}

// Registers the record with mask moved in; on refusal mask comes back.
bool TPaper::RegisterMaskRecord(std::unique_ptr<CUndoData> record,
                                std::unique_ptr<CMaskData>* mask) {
  // A null record counts as a refusal, and mask stays with the caller for its Revert.
  if (!record) return false;
  // A caller that passes a mask must use a kind whose record carries a mask holder, since the
  // holder is used without a check.
  if (mask) HeldMask(*record)->Item = std::move(*mask);
  if (RegisterMaskUndo(record)) return true;
  // Needs RegisterMaskUndo to leave the record in place when it refuses, because the mask is still
  // inside it.
  if (mask) *mask = std::move(HeldMask(*record)->Item);
  return false;
}

// Sets up the undo half of a command that replaces a mask's content. The steps keep a reference to
// old, so the caller's pointer must outlive the run, and Apply must have put the replaced mask
// there before either step uses it.
void TPaper::UndoMaskContentAfterApply(TRecordedCommand& run, int32_t layerIndex,
                                       int32_t maskIndex, int32_t before,
                                       std::unique_ptr<CMaskData>& old) {
  run.RegisterAfterApply = true;
  run.RegisterUndo = [this, layerIndex, maskIndex, before, &old] {
    // The serial id is read after the change, so it names the mask now in the list, which is the
    // one the handler will look for at undo.
    return RegisterMaskRecord(MaskRecord(layerIndex, ukMaskContent, maskIndex,
                                         MaskAt(maskIndex)->SerialId(), before, 0),
                              &old);
  };
  run.Revert = [this, maskIndex, &old] { masks_->ReplaceMask(maskIndex, std::move(old)); };
}

bool TPaper::SelectMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex) {
  const bool record = context.Record;
  if (maskIndex < 0) maskIndex = CurrentMaskIndex();
  // Still negative here means that there is no current mask to fall back on.
  if (maskIndex < 0 || maskIndex > MaskCount()) return false;
  const int32_t before = CurrentMaskIndex();
  bool answered = false;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordMaskOp(layerIndex, maskIndex, MaskCode::kSelect); };
  run.RegisterUndo = [&] {
    // ValueA is the mask to select at redo and ValueC the one to return to at undo. ValueB stays
    // 0, as selecting checks no serial id.
    return RegisterMaskRecord(MaskRecord(layerIndex, ukSelectMask, maskIndex, 0, before, 0), nullptr);
  };
  run.Apply = [&] {
    // Apply succeeds even if SetCurrent settles on another index; answered carries that difference
    // to the caller.
    answered = masks_->SetCurrent(maskIndex) == maskIndex;
    return true;
  };
  if (!RunRecorded(record, run)) return false;
  FinishMaskChange(maskIndex);
  return answered;
}

bool TPaper::NewMask(const TCommandContext& context, int32_t layerIndex, int32_t position) {
  const bool record = context.Record;
  // A negative position means just after the current mask: with mask 2 current, the new one goes
  // to 3. A position equal to MaskCount() appends.
  if (position < 0) position = CurrentMaskIndex() + 1;
  if (position > MaskCount() || !IsValidLayerIndex(layerIndex)) return false;
  const int32_t before = CurrentMaskIndex();
  // Kept because making a mask may advance the name counter, and both Revert and undo have to put
  // the old value back.
  const int32_t counter = masks_->NameCounter;
  int32_t at = -1;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordMaskOp(layerIndex, position, MaskCode::kNew); };
  run.Apply = [&] {
    at = masks_->NewMask(position);
    if (at < 0) return false;
    masks_->SetCurrent(at);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    // ValueC is the current mask for undo and ValueD the one for redo. The record holds no mask
    // yet, as the new one is in the list; undo moves it into the holder.
    std::unique_ptr<CUndoData> undo =
        MaskRecord(layerIndex, ukNewMask, at, MaskAt(at)->SerialId(), before, at);
    if (undo) {
      undo->NameCounterBefore = counter;
      undo->NameCounterAfter = masks_->NameCounter;
    }
    return RegisterMaskRecord(std::move(undo), nullptr);
  };
  run.Revert = [&] {
    std::unique_ptr<CMaskData> made;
    // The new mask leaves before the selection is restored, because before is an index into the
    // list without it.
    masks_->TakeMask(at, made);
    masks_->NameCounter = counter;
    masks_->SetCurrent(before);
  };
  if (!RunRecorded(record, run)) return false;
  FinishMaskChange(at);
  return true;
}

// Registers under the same kind as NewMask, so one handler undoes both. The source mask is not
// changed and needs no place in the record.
bool TPaper::DuplicateMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex) {
  const bool record = context.Record;
  if (maskIndex < 0) maskIndex = CurrentMaskIndex();
  if (!MaskAt(maskIndex) || !IsValidLayerIndex(layerIndex)) return false;
  const int32_t before = CurrentMaskIndex();
  int32_t at = -1;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordMaskOp(layerIndex, maskIndex, MaskCode::kDuplicate); };
  run.Apply = [&] {
    at = masks_->DuplicateMask(maskIndex);
    // A negative index means that no copy was made, so the command ends before anything is
    // selected or registered.
    if (at < 0) return false;
    masks_->SetCurrent(at);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterMaskRecord(
        MaskRecord(layerIndex, ukNewMask, at, MaskAt(at)->SerialId(), before, at), nullptr);
  };
  run.Revert = [&] {
    std::unique_ptr<CMaskData> made;
    masks_->TakeMask(at, made);
    masks_->SetCurrent(before);
  };
  if (!RunRecorded(record, run)) return false;
  FinishMaskChange(at);
  return true;
}

bool TPaper::NewMaskFromLayer(const TCommandContext& context, int32_t layerIndex, int32_t position,
                              int32_t sourceKind) {
  const bool record = context.Record;
  CLayerData* layer = LayerAt(layerIndex);
  // Here position is the mask the new one follows, not its own place: with mask 2 current, a
  // negative position gives 2 and at becomes 3. In an empty list it stays -1 and the mask goes to
  // 0.
  if (position < 0) position = CurrentMaskIndex();
  if (!layer || !layer->Pixels || (sourceKind != 0 && sourceKind != 1) || position < -1 ||
      position >= MaskCount())
    return false;
  ScopedWaitCursor wait;
  std::unique_ptr<CMaskData> made;
  const int32_t before = CurrentMaskIndex();
  const int32_t at = position + 1;
  TRecordedCommand run;
  // The new mask is made whole before anything is recorded.
  run.Prepare = [&] {
    made = std::make_unique<CMaskData>(MaskCount(), masks_->ThumbEdge);
    // Source kind 0 takes the mask from the layer's brightness, 1 from its alpha.
    if (!(sourceKind == 0 ? made->FromLayerLuma(*layer, true) : made->FromLayerAlpha(*layer))) {
      ReportOutOfMemory(this);
      return false;
    }
    made->UpdateThumbnailForCanvas(canvasWidth_, canvasHeight_);
    return true;
  };
  run.Record = [&](CEventMngr& events) {
    // Records position and not at, because replay comes back through this method and adds the 1
    // again.
    return events.RecordMaskOpWithValues(layerIndex, position, MaskCode::kNewFromLayer, 0,
                                         static_cast<uint32_t>(sourceKind));
  };
  run.Apply = [&] {
    if (masks_->InsertMaskAt(at, std::move(made)) != at) return false;
    masks_->SetCurrent(at);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo =
        MaskRecord(layerIndex, ukMaskFromLayer, at, MaskAt(at)->SerialId(), before, at);
    // Registered directly, as there is no removed mask to hand over; a null record counts as a
    // refusal.
    return undo && RegisterMaskUndo(undo);
  };
  run.Revert = [&] {
    // The mask returns to made and is freed when the method ends.
    masks_->TakeMask(at, made);
    masks_->SetCurrent(before);
  };
  if (!RunRecorded(record, run)) return false;
  // Set only after the command has gone through, so a refusal leaves the selection flags as they
  // were.
  SelectionEnabled = 1;
  SelectionOutlineShown = 1;
  FinishMaskChange(at);
  return true;
}

bool TPaper::DeleteMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex) {
  const bool record = context.Record;
  if (maskIndex < 0) maskIndex = CurrentMaskIndex();
  // The last mask cannot be deleted; UndoMaskOut keeps the same rule during undo and redo.
  if (MaskCount() < 2 || !MaskAt(maskIndex) || !IsValidLayerIndex(layerIndex)) return false;
  const int32_t before = CurrentMaskIndex();
  // Read now, because the mask is no longer in the list when the record is made.
  const int32_t serial = MaskAt(maskIndex)->SerialId();
  std::unique_ptr<CMaskData> taken;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordMaskOp(layerIndex, maskIndex, MaskCode::kDelete); };
  run.Apply = [&] { return masks_->TakeMask(maskIndex, taken); };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    // ValueD is the current index the list settled on after the removal, so that redo ends on the
    // same mask.
    return RegisterMaskRecord(MaskRecord(layerIndex, ukDeleteMask, maskIndex, serial, before,
                                         masks_->Current),
                              &taken);
  };
  run.Revert = [&] {
    masks_->InsertMask(maskIndex, std::move(taken));  // the place it just left
    masks_->Renumber();
    masks_->SetCurrent(before);
  };
  if (!RunRecorded(record, run)) return false;
  // Once registered, the mask belongs to the record; one still held here is freed before the views
  // are refreshed.
  taken.reset();
  FinishMaskChange(masks_->Current);
  return true;
}

bool TPaper::RenameMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                        const std::string& name) {
  // The index goes on as given, negative or not; this method does not turn it into the current
  // mask.
  return CRenameMaskCommand(layerIndex, maskIndex, name).Run(*this, context);
}

// The mask stays in the list throughout, so the record needs only positions and a serial id, and
// it is registered without RegisterAfterApply.
bool TPaper::MoveMask(const TCommandContext& context, int32_t layerIndex, int32_t target,
                      int32_t maskIndex) {
  const bool record = context.Record;
  if (maskIndex < 0) maskIndex = CurrentMaskIndex();
  if (!MaskAt(maskIndex) || !MaskAt(target) || target == maskIndex ||
      !IsValidLayerIndex(layerIndex))
    return false;
  const int32_t before = CurrentMaskIndex();
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordMaskOpWithValues(layerIndex, maskIndex, MaskCode::kMove, 0,
                                         static_cast<uint32_t>(target));
  };
  run.RegisterUndo = [&] {
    // The serial id has to be read while the mask is still at maskIndex. Moving mask 3 to 1 stores
    // ValueA 3 and ValueB 1, so undo looks for that id at 1 and moves it back to 3.
    return RegisterMaskRecord(MaskRecord(layerIndex, ukMoveMask, maskIndex, target,
                                         MaskAt(maskIndex)->SerialId(), before),
                              nullptr);
  };
  run.Apply = [&] {
    if (masks_->MoveMask(target, maskIndex) != target) return false;
    masks_->SetCurrent(target);
    return true;
  };
  if (!RunRecorded(record, run)) return false;
  FinishMaskChange(target);
  return true;
}

// The result replaces target, while source is only read. That is why source must really have a
// mask but target need only exist.
bool TPaper::CombineMasks(const TCommandContext& context, int32_t layerIndex, int32_t target,
                          int32_t source, uint8_t mode) {
  const bool record = context.Record;
  if (!CMaskData::HasMask(MaskAt(source)) || !MaskAt(target) || mode > kCombineIntersect ||
      !IsValidLayerIndex(layerIndex))
    return false;
  ScopedWaitCursor wait;
  const int32_t before = CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordMaskOpWithValues(layerIndex, source, MaskCode::kCombine, mode,
                                         static_cast<uint32_t>(target));
  };
  run.Apply = [&] {
    // A result without the old target is refused too, since undo would have nothing to put back.
    if (!masks_->CombineMasks(target, source, mode, old) || !old) return false;
    masks_->UpdateThumbnail(MaskAt(target));
    masks_->SetCurrent(target);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo =
        MaskRecord(layerIndex, ukCombineMasks, source, target, mode, before);
    // Source, target, mode and the earlier selection fill all four values, so the serial id goes
    // into a field of its own. It is the id of the combined mask, read after the change.
    if (undo) undo->MaskSerial = MaskAt(target)->SerialId();
    return RegisterMaskRecord(std::move(undo), &old);
  };
  run.Revert = [&] {
    masks_->ReplaceMask(target, std::move(old));
    masks_->Renumber();
    masks_->SetCurrent(before);
  };
  if (!RunRecorded(record, run)) return false;
  FinishMaskChange(target);
  return true;
}

bool TPaper::TrimMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex) {
  const bool record = context.Record;
  if (maskIndex < 0) maskIndex = CurrentMaskIndex();
  const CMaskData* mask = MaskAt(maskIndex);
  TRectLTRB bounds;
  // HasMask comes first so that a missing mask is refused before it is dereferenced. A mask that
  // already fits the canvas is refused as well, which avoids an undo step that changes nothing.
  if (!CMaskData::HasMask(mask) || masks_->FitsCanvas(*mask, bounds) ||
      !IsValidLayerIndex(layerIndex))
    return false;
  const int32_t before = CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordMaskOp(layerIndex, maskIndex, MaskCode::kTrimToCanvas); };
  run.Apply = [&] {
    if (!masks_->CropToCanvas(maskIndex, old) || !old) return false;
    masks_->SetCurrent(maskIndex);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    // The same kind and value layout as UndoMaskContentAfterApply, so the MaskContent handler
    // serves both.
    return RegisterMaskRecord(MaskRecord(layerIndex, ukMaskContent, maskIndex,
                                         MaskAt(maskIndex)->SerialId(), before, 0),
                              &old);
  };
  run.Revert = [&] {
    masks_->ReplaceMask(maskIndex, std::move(old));
    masks_->Renumber();
    masks_->SetCurrent(before);
  };
  if (!RunRecorded(record, run)) return false;
  FinishMaskChange(maskIndex);
  return true;
}

// ---- undo and redo of the mask records ---------------------------------------------------

// Undo when Undone is 0, redo when 1; the manager flips Undone. Each kind
// checks the masks it names (position and serial id) before it changes
// anything.
bool TPaper::ApplyMaskRecord(CUndoData& record, int32_t& index, TRectXYWH& rect) {
  // A handler that refuses ends the step here, before the panel is refreshed. index and rect stay
  // as the caller passed them.
  if (!UndoKindOf(record.Kind).ApplyMask(*this, record)) return false;
  if (window_) window_->RefreshMaskPanel();
  return true;
}

// ---- the objects of the mask kinds ---------------------------------------------------

namespace {

// Gives -1 where there is no mask, so one comparison with the recorded serial id catches both a
// missing mask and a wrong one.
int32_t UndoMaskSerialAt(const TPaper& paper, int32_t i) {
  const CMaskData* mask = paper.MaskAt(i);
  return mask ? mask->SerialId() : -1;
}

// An index that no longer exists leaves the selection where it was, and ClampCurrent then brings
// it inside the list, which may just have become shorter.
void UndoMakeMaskCurrent(CMaskMngr& masks, int32_t i) {
  if (masks.IsValidIndex(i)) masks.Current = i;
  masks.ClampCurrent();
}

// The held mask goes back into the list at ValueA (current: at) or the
// mask there (serial id ValueB) goes out into the holder (current: at).
bool UndoMaskIn(TPaper& paper, CUndoData& record, int32_t at) {
  CMaskMngr& masks = paper.MaskManager();
  CUndoHeld<CMaskData>* held = HeldMask(record);
  // ValueA may equal Count(), which puts the mask back at the end. The checks come before the
  // move, so a refused step leaves the mask in its holder.
  if (!held || !held->Item || record.ValueA < 0 || record.ValueA > masks.Count()) return false;
  if (masks.InsertMask(record.ValueA, std::move(held->Item)) < 0) return false;
  masks.Renumber();
  UndoMakeMaskCurrent(masks, at);
  return true;
}

bool UndoMaskOut(TPaper& paper, CUndoData& record, int32_t at) {
  CMaskMngr& masks = paper.MaskManager();
  CUndoHeld<CMaskData>* held = HeldMask(record);
  // A full holder means that the mask is already out, and taking another would overwrite it.
  if (!held || held->Item || UndoMaskSerialAt(paper, record.ValueA) != record.ValueB ||
      masks.Count() < 2)
    return false;
  // The mask moves into the holder and is not destroyed, so the opposite step can insert the same
  // object again.
  masks.TakeMask(record.ValueA, held->Item);
  UndoMakeMaskCurrent(masks, at);
  return true;
}

}  // namespace

// Kinds 53, 54: the new mask leaves at undo and comes back at redo.
const CMaskUndoKind CMaskUndoKind::NewMask{[](TPaper& paper, CUndoData& record) {
  const bool redo = record.Undone != 0;
  // For a mask made at 3 while 2 was current, undo takes 3 out and selects 2 (ValueC); redo puts
  // it back at 3 and selects 3 (ValueD).
  if (!(redo ? UndoMaskIn(paper, record, record.ValueD) : UndoMaskOut(paper, record, record.ValueC)))
    return false;
  // A negative value marks a record without name counters, and the list's counter is then left
  // alone.
  if (record.NameCounterBefore >= 0)
    paper.MaskManager().NameCounter = redo ? record.NameCounterAfter : record.NameCounterBefore;
  return true;
}};

// The mirror of NewMask: undo inserts the held mask and redo takes it out again, with ValueC and
// ValueD as the current mask for each.
const CMaskUndoKind CMaskUndoKind::DeletedMask{[](TPaper& paper, CUndoData& record) {
  return record.Undone != 0 ? UndoMaskOut(paper, record, record.ValueD)
                            : UndoMaskIn(paper, record, record.ValueC);
}};

// The held content and the mask's change places.
const CMaskUndoKind CMaskUndoKind::MaskContent{[](TPaper& paper, CUndoData& record) {
  CMaskMngr& masks = paper.MaskManager();
  CUndoHeld<CMaskData>* held = HeldMask(record);
  if (!held || !held->Item || UndoMaskSerialAt(paper, record.ValueA) != record.ValueB)
    return false;
  // One exchange serves both directions: the holder receives what the list had, ready for the
  // opposite step.
  held->Item = masks.ReplaceMask(record.ValueA, std::move(held->Item));
  masks.Renumber();
  // The mask now in the list has its own serial id. Without this update the next step would
  // compare against the one just taken out and refuse.
  record.ValueB = UndoMaskSerialAt(paper, record.ValueA);
  UndoMakeMaskCurrent(masks, record.Undone != 0 ? record.ValueA : record.ValueC);
  return true;
}};

const CMaskUndoKind CMaskUndoKind::SelectMask{[](TPaper& paper, CUndoData& record) {
  CMaskMngr& masks = paper.MaskManager();
  // Checks the position alone, as the record names no mask by serial id.
  const int32_t to = record.Undone != 0 ? record.ValueA : record.ValueC;
  if (!masks.IsValidIndex(to)) return false;
  masks.Current = to;
  return true;
}};

const CMaskUndoKind CMaskUndoKind::MovedMask{[](TPaper& paper, CUndoData& record) {
  CMaskMngr& masks = paper.MaskManager();
  const bool redo = record.Undone != 0;
  const int32_t from = redo ? record.ValueA : record.ValueB;
  const int32_t to = redo ? record.ValueB : record.ValueA;
  // Looks for the mask where the previous step left it: at ValueB for undo, at ValueA for redo.
  if (UndoMaskSerialAt(paper, from) != record.ValueC || !masks.IsValidIndex(to)) return false;
  if (masks.MoveMask(to, from) != to) return false;
  // Redo selects the moved mask at its new place; undo returns to the mask that was current before
  // the move.
  UndoMakeMaskCurrent(masks, redo ? record.ValueB : record.ValueD);
  return true;
}};

const CMaskUndoKind CMaskUndoKind::InvertMask{[](TPaper& paper, CUndoData& record) {
  CMaskMngr& masks = paper.MaskManager();
  // Inverting twice gives the first content back, so the same call serves undo and redo and Undone
  // is not consulted.
  if (UndoMaskSerialAt(paper, record.ValueA) != record.ValueB ||
      !masks.InvertInPlace(record.ValueA))
    return false;
  masks.UpdateThumbnail(paper.MaskAt(record.ValueA));
  return true;
}};

const CMaskUndoKind CMaskUndoKind::ShiftMask{[](TPaper& paper, CUndoData& record) {
  CMaskData* mask = paper.MaskAt(record.ValueA);
  if (!mask || mask->SerialId() != record.ValueB) return false;
  // ValueC and ValueD are the amounts undo adds and redo subtracts. With OffsetX 12 and ValueC 5,
  // undo gives 17 and redo 12 again. The wrapping arithmetic keeps the pair exact even past the
  // integer limits.
  const int32_t sign = record.Undone != 0 ? -1 : 1;
  mask->OffsetX = AddWrap(mask->OffsetX, MulWrap(sign, record.ValueC));
  mask->OffsetY = AddWrap(mask->OffsetY, MulWrap(sign, record.ValueD));
  paper.RenewMaskThumbnail(*mask);
  return true;
}};

const CMaskUndoKind CMaskUndoKind::SelectionFlags{[](TPaper& paper, CUndoData& record) {
  // Two flags share one value: the upper 16 bits enable the selection and the lower 16 show its
  // outline, so 0x10000 means enabled with no outline.
  paper.SetSelectionEnabled((record.ValueA >> 16) != 0);
  paper.SetShowSelectionOutline((record.ValueA & 0xFFFF) != 0);
  // ValueA is the state to apply next. The swap prepares the opposite step, so Undone is not
  // needed.
  std::swap(record.ValueA, record.ValueB);
  return true;
}};

const CMaskUndoKind CMaskUndoKind::CombinedMasks{[](TPaper& paper, CUndoData& record) {
  CMaskMngr& masks = paper.MaskManager();
  CUndoHeld<CMaskData>* held = HeldMask(record);
  // The target's position is in ValueB here, as ValueA names the source, which this step leaves
  // alone.
  if (!held || !held->Item || UndoMaskSerialAt(paper, record.ValueB) != record.MaskSerial)
    return false;
  held->Item = masks.ReplaceMask(record.ValueB, std::move(held->Item));
  masks.Renumber();
  // Follows the mask that has just come in, so that the next step's check finds it.
  record.MaskSerial = UndoMaskSerialAt(paper, record.ValueB);
  UndoMakeMaskCurrent(masks, record.Undone != 0 ? record.ValueB : record.ValueD);
  return true;
}};

const CMaskUndoKind CMaskUndoKind::RenameMask{[](TPaper& paper, CUndoData& record) {
  // NameB is the name for redo and NameA the one for undo. A missing mask is passed over and the
  // step still counts as done.
  if (CMaskData* mask = paper.MaskAt(record.ValueA))
    mask->Name = record.Undone != 0 ? record.NameB : record.NameA;
  return true;
}};

}  // namespace kp
