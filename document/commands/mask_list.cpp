// The commands of the mask list (select, new, from a layer, duplicate,
// delete, move, combine, trim) and the undo and redo of the mask records
// (class 6).
#include "document/commands/mask_list.h"

#include <algorithm>
#include <new>

#include "document/command_report.h"
#include "document/commands/mask_record.h"
#include "document/commands/selection.h"
#include "document/document_texts.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "events/command_packet.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/texts.h"

namespace kp {

namespace {

// A command of the mask list made from its packet: the packet's layer and
// mask are checked against the document first.
template <class Make>
std::unique_ptr<IDocumentCommand> FromMaskPacket(std::span<const uint8_t> bytes, MaskCode code,
                                                 Make make) {
  TMaskPacket p;
  if (!DecodeMaskPacket(bytes, code, p)) return nullptr;
  // The command is built from p before CheckedAgainst is entered, so make may only store the
  // fields and must not look anything up with them.
  return CheckedAgainst(p.layer, p.mask, make(p));
}

}  // namespace

// ---- made from their packets -------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CSelectMaskCommand::FromPacket(std::span<const uint8_t> bytes) {
  return FromMaskPacket(bytes, MaskCode::kSelect, [](const TMaskPacket& p) {
    return std::make_unique<CSelectMaskCommand>(p.layer, p.mask);
  });
}

std::unique_ptr<IDocumentCommand> CNewMaskCommand::FromPacket(std::span<const uint8_t> bytes) {
  // The mask field is the place of the new mask, as written.
  TMaskPacket p;
  if (!DecodeMaskPacket(bytes, MaskCode::kNew, p)) return nullptr;
  // No mask index is handed over for checking, because the place may be one past the last mask:
  // with three masks, 3 appends and no mask is there yet. Run checks the range instead.
  return CheckedAgainst(p.layer, std::nullopt,
                        std::make_unique<CNewMaskCommand>(p.layer, p.maskField));
}

std::unique_ptr<IDocumentCommand> CNewMaskFromLayerCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  return FromMaskPacket(bytes, MaskCode::kNewFromLayer, [](const TMaskPacket& p) {
    // maskField is the mask after which the new one goes, and value2 is the source kind. Run
    // refuses a kind other than 0 and 1, so the cast needs no check here.
    return std::make_unique<CNewMaskFromLayerCommand>(p.layer, p.maskField, int32_t(p.value2));
  });
}

std::unique_ptr<IDocumentCommand> CDuplicateMaskCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  return FromMaskPacket(bytes, MaskCode::kDuplicate, [](const TMaskPacket& p) {
    return std::make_unique<CDuplicateMaskCommand>(p.layer, p.mask);
  });
}

std::unique_ptr<IDocumentCommand> CDeleteMaskCommand::FromPacket(std::span<const uint8_t> bytes) {
  return FromMaskPacket(bytes, MaskCode::kDelete, [](const TMaskPacket& p) {
    auto command = std::make_unique<CDeleteMaskCommand>(p.layer, p.mask);
    // Set only on the path from a packet. Run then makes the named mask current before it deletes
    // it, while a command built directly deletes without selecting.
    command->selectFirst_ = true;
    return command;
  });
}

std::unique_ptr<IDocumentCommand> CMoveMaskCommand::FromPacket(std::span<const uint8_t> bytes) {
  return FromMaskPacket(bytes, MaskCode::kMove, [](const TMaskPacket& p) {
    // The packet's mask is the one that moves, and value2 is its target. Only the former goes
    // through the check of the packet; Run looks up the target itself.
    return std::make_unique<CMoveMaskCommand>(p.layer, int32_t(p.value2), p.mask);
  });
}

std::unique_ptr<IDocumentCommand> CCombineMasksCommand::FromPacket(std::span<const uint8_t> bytes) {
  return FromMaskPacket(bytes, MaskCode::kCombine, [](const TMaskPacket& p) {
    // The packet's mask field is the source, value2 the target and value1 the mode, the same
    // layout ToPacket writes. The constructor takes the target first, so the two indexes are easy
    // to swap by mistake.
    return std::make_unique<CCombineMasksCommand>(p.layer, int32_t(p.value2), p.mask,
                                                  uint8_t(p.value1));
  });
}

std::unique_ptr<IDocumentCommand> CTrimMaskCommand::FromPacket(std::span<const uint8_t> bytes) {
  return FromMaskPacket(bytes, MaskCode::kTrimToCanvas, [](const TMaskPacket& p) {
    return std::make_unique<CTrimMaskCommand>(p.layer, p.mask);
  });
}

// ---- their packets --------------------------------------------------------------------------

namespace {
// A mask index of a command: −1 the current mask.
int32_t MaskOf(const TPaperState& state, int32_t maskIndex) {
  // The packets carry the resolved index, so that replaying one does not depend on which mask
  // happens to be current then. This reads the current mask, so it has to run before the command
  // changes it.
  return maskIndex < 0 ? state.CurrentMaskIndex() : maskIndex;
}
}  // namespace

bool CSelectMaskCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                  TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kSelect, layerIndex_, MaskOf(doc, maskIndex_));
  return true;
}

bool CNewMaskCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                               TCommandPacket& packet) const {
  // The same rule as in Run; the two must stay alike, or the packet would name another place than
  // the one the mask was given.
  const int32_t position = position_ < 0 ? doc.State.CurrentMaskIndex() + 1 : position_;
  packet = MaskPacket(MaskCode::kNew, layerIndex_, position);
  return true;
}

bool CNewMaskFromLayerCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                        TCommandPacket& packet) const {
  // A negative position becomes the current mask itself, not the place after it. Run adds the one
  // when it inserts, so adding it here as well would shift the mask by one place.
  packet = MaskPacket(MaskCode::kNewFromLayer, layerIndex_, MaskOf(doc, position_), 0,
                      static_cast<uint32_t>(sourceKind_));
  return true;
}

bool CDuplicateMaskCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                     TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kDuplicate, layerIndex_, MaskOf(doc, maskIndex_));
  return true;
}

bool CDeleteMaskCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                  TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kDelete, layerIndex_, MaskOf(doc, maskIndex_));
  return true;
}

bool CMoveMaskCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kMove, layerIndex_, MaskOf(doc, maskIndex_), 0,
                      static_cast<uint32_t>(target_));
  return true;
}

bool CCombineMasksCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                    TCommandPacket& packet) const {
  // Source and target are written as given, because this command has no default for the current
  // mask and needs nothing from the document.
  packet = MaskPacket(MaskCode::kCombine, layerIndex_, source_, mode_,
                      static_cast<uint32_t>(target_));
  return true;
}

bool CTrimMaskCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kTrimToCanvas, layerIndex_, MaskOf(doc, maskIndex_));
  return true;
}

// ---- the commands ------------------------------------------------------------------------

bool CSelectMaskCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record;
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  if (maskIndex < 0 || maskIndex > doc.State.MaskCount()) return false;
  const int32_t before = doc.State.CurrentMaskIndex();
  // Apply reports success whatever the manager answers; this flag keeps whether the asked mask was
  // really reached and becomes the command's result after the refresh.
  bool answered = false;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.RegisterUndo = [&] {
    // The record keeps only two indexes and is made before the change, so a refusal at this point
    // needs no Revert.
    return RegisterRecord(
        doc, std::make_unique<CSelectMaskUndo>(*doc.State.LayerAt(layerIndex_), maskIndex, before));
  };
  run.Apply = [&] {
    answered = doc.Masks().SetCurrent(maskIndex) == maskIndex;
    return true;
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  FinishMaskChange(doc, maskIndex);
  return answered;
}

// Makes the mask first and registers its record afterwards, because the record names the place and
// serial id that only exist once the manager has made it. If the record is refused, Revert takes
// the mask out again.
bool CNewMaskCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record;
  const int32_t position = position_ < 0 ? doc.State.CurrentMaskIndex() + 1 : position_;
  if (position > doc.State.MaskCount() || !doc.State.IsValidLayerIndex(layerIndex_)) return false;
  const int32_t before = doc.State.CurrentMaskIndex();
  // Kept for Revert and for the record. Without it an undone new mask would still have used up a
  // number, and the next mask would be named differently.
  const int32_t counter = doc.Masks().NameCounter;
  int32_t at = -1;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    at = doc.Masks().NewMask(position);
    if (at < 0) return false;
    doc.Masks().SetCurrent(at);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    // The last argument is null because the mask is in the list at this time. Undo moves it into
    // the record, and redo moves it back.
    auto undo = std::make_unique<CListedMaskUndo>(ukNewMask, *doc.State.LayerAt(layerIndex_), at,
                                                  MaskSerialAt(doc, at), before, at, nullptr);
    // The second counter is read after Apply, so redo can set it without making a mask anew.
    undo->KeepNameCounters(counter, doc.Masks().NameCounter);
    return RegisterRecord(doc, std::move(undo));
  };
  run.Revert = [&] {
    std::unique_ptr<CMaskData> made;
    // Taking the mask out comes first, since before is an index into the list as it was without
    // the mask.
    doc.Masks().TakeMask(at, made);
    doc.Masks().NameCounter = counter;
    doc.Masks().SetCurrent(before);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  FinishMaskChange(doc, at);
  return true;
}

bool CDuplicateMaskCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record;
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  // A missing source mask is refused here, before any packet or record is made.
  if (!doc.State.MaskAt(maskIndex) || !doc.State.IsValidLayerIndex(layerIndex_)) return false;
  const int32_t before = doc.State.CurrentMaskIndex();
  int32_t at = -1;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    at = doc.Masks().DuplicateMask(maskIndex);
    if (at < 0) return false;
    doc.Masks().SetCurrent(at);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterRecord(
        doc, std::make_unique<CListedMaskUndo>(ukNewMask, *doc.State.LayerAt(layerIndex_), at,
                                               MaskSerialAt(doc, at), before, at, nullptr));
  };
  run.Revert = [&] {
    std::unique_ptr<CMaskData> made;
    doc.Masks().TakeMask(at, made);
    doc.Masks().SetCurrent(before);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  FinishMaskChange(doc, at);
  return true;
}

bool CNewMaskFromLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record;
  CLayerData* layer = doc.State.LayerAt(layerIndex_);
  const int32_t position = position_ < 0 ? doc.State.CurrentMaskIndex() : position_;
  // The position must name an existing mask or be −1 for the front. With three masks the largest
  // is 2, which puts the new mask at 3, the end of the list.
  if (!layer || !layer->Pixels || (sourceKind_ != 0 && sourceKind_ != 1) || position < -1 ||
      position >= doc.State.MaskCount())
    return false;
  ScopedWaitCursor wait;
  std::unique_ptr<CMaskData> made;
  const int32_t before = doc.State.CurrentMaskIndex();
  const int32_t at = position + 1;
  TRecordedCommand run;
  run.Changes = Changes();
  // The new mask is made whole before anything is recorded.
  run.Prepare = [&] {
    made = std::make_unique<CMaskData>(doc.State.MaskCount(), doc.Masks().ThumbEdge);
    // Kind 0 reads the layer's darkness and kind 1 its alpha. Both fill a mask that is not in the
    // list yet, so running out of memory here costs only that mask.
    if (!(sourceKind_ == 0 ? made->FromLayerLuma(*layer, true) : made->FromLayerAlpha(*layer))) {
      ReportOutOfMemory();
      return false;
    }
    made->UpdateThumbnailForCanvas(doc.State.CanvasWidth(), doc.State.CanvasHeight());
    return true;
  };
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    // After this line made no longer owns the mask. Revert fills it again through TakeMask, and
    // the mask is freed when Run returns.
    if (doc.Masks().InsertMaskAt(at, std::move(made)) != at) return false;
    doc.Masks().SetCurrent(at);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterRecord(
        doc, std::make_unique<CListedMaskUndo>(ukMaskFromLayer, *layer, at, MaskSerialAt(doc, at),
                                               before, at, nullptr));
  };
  run.Revert = [&] {
    doc.Masks().TakeMask(at, made);
    doc.Masks().SetCurrent(before);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  // Set after the run has succeeded, so a refused command leaves the selection switches as they
  // were, and before the refresh, which shows them.
  doc.State.SelectionEnabled = 1;
  doc.State.SelectionOutlineShown = 1;
  FinishMaskChange(doc, at);
  return true;
}

bool CDeleteMaskCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record;
  // The selection runs as a command of its own, with its own record. If mask 0 is current and a
  // packet deletes mask 2, undoing the delete returns to mask 2 and undoing the selection returns
  // to mask 0. When the selection fails, nothing is deleted.
  if (selectFirst_ && maskIndex_ >= 0 && maskIndex_ != doc.State.CurrentMaskIndex() &&
      !CSelectMaskCommand(layerIndex_, maskIndex_).Run(doc, context))
    return false;
  // Resolved only after that selection, as is before below, so both describe the list at the
  // moment of the delete.
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  if (doc.State.MaskCount() < 2 || !doc.State.MaskAt(maskIndex) ||
      !doc.State.IsValidLayerIndex(layerIndex_))
    return false;
  const int32_t before = doc.State.CurrentMaskIndex();
  // The id has to be read while the mask is in the list; redo uses it to make sure that it removes
  // the same mask again.
  const int32_t serial = doc.State.MaskAt(maskIndex)->SerialId();
  std::unique_ptr<CMaskData> taken;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] { return doc.Masks().TakeMask(maskIndex, taken); };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterRecord(
        doc,
        std::make_unique<CListedMaskUndo>(ukDeleteMask, *doc.State.LayerAt(layerIndex_), maskIndex,
                                          serial, before, doc.Masks().Current, std::move(taken)),
        [&](CListedMaskUndo& record) { taken = std::move(record.Mask); });
  };
  run.Revert = [&] {
    doc.Masks().InsertMask(maskIndex, std::move(taken));  // the place it just left
    doc.Masks().Renumber();
    doc.Masks().SetCurrent(before);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  // Frees the mask when no record took it over; after a registration taken is already empty.
  taken.reset();
  FinishMaskChange(doc, doc.Masks().Current);
  return true;
}

bool CMoveMaskCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record;
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  // The target comes unchecked from a packet, so this lookup is what keeps it in range. Equal ends
  // are refused, as such a move would only add an empty undo step.
  if (!doc.State.MaskAt(maskIndex) || !doc.State.MaskAt(target_) || target_ == maskIndex ||
      !doc.State.IsValidLayerIndex(layerIndex_))
    return false;
  const int32_t before = doc.State.CurrentMaskIndex();
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.RegisterUndo = [&] {
    return RegisterRecord(
        doc, std::make_unique<CMovedMaskUndo>(*doc.State.LayerAt(layerIndex_), maskIndex, target_,
                                              MaskSerialAt(doc, maskIndex), before));
  };
  run.Apply = [&] {
    // The record already names target_ as the place where undo will look, so landing elsewhere
    // makes the command fail.
    if (doc.Masks().MoveMask(target_, maskIndex) != target_) return false;
    doc.Masks().SetCurrent(target_);
    return true;
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  FinishMaskChange(doc, target_);
  return true;
}

bool CCombineMasksCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record;
  // The source needs content to combine, but the target may be a mask without any. Modes above
  // kCombineIntersect are refused here, which also covers a mode read from a packet.
  if (!CMaskData::HasMask(doc.State.MaskAt(source_)) || !doc.State.MaskAt(target_) ||
      mode_ > kCombineIntersect || !doc.State.IsValidLayerIndex(layerIndex_))
    return false;
  ScopedWaitCursor wait;
  const int32_t before = doc.State.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    // old receives the target's former mask. Without it there would be nothing to undo with, so
    // its absence counts as failure.
    if (!doc.Masks().CombineMasks(target_, source_, mode_, old) || !old) return false;
    doc.Masks().UpdateThumbnail(doc.State.MaskAt(target_));
    doc.Masks().SetCurrent(target_);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterRecord(
        doc,
        std::make_unique<CMaskContentUndo>(ukCombineMasks, *doc.State.LayerAt(layerIndex_), target_,
                                           MaskSerialAt(doc, target_), before, std::move(old)),
        [&](CMaskContentUndo& record) { old = std::move(record.Mask); });
  };
  run.Revert = [&] {
    // old is filled again by the callback above, so the target gets back the very mask it had
    // before the command.
    doc.Masks().ReplaceMask(target_, std::move(old));
    doc.Masks().Renumber();
    doc.Masks().SetCurrent(before);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  FinishMaskChange(doc, target_);
  return true;
}

bool CTrimMaskCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record;
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  const CMaskData* mask = doc.State.MaskAt(maskIndex);
  TRectLTRB bounds;
  // A mask inside the canvas has nothing to cut off, and refusing it keeps empty steps out of the
  // history. bounds only receives the answer of FitsCanvas and is not read.
  if (!CMaskData::HasMask(mask) || doc.Masks().FitsCanvas(*mask, bounds) ||
      !doc.State.IsValidLayerIndex(layerIndex_))
    return false;
  const int32_t before = doc.State.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    // The mask pointer from above must not be used after this, since the mask at the index is
    // replaced and the former one now belongs to old.
    if (!doc.Masks().CropToCanvas(maskIndex, old) || !old) return false;
    doc.Masks().SetCurrent(maskIndex);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterRecord(doc,
                          std::make_unique<CMaskContentUndo>(
                              ukMaskContent, *doc.State.LayerAt(layerIndex_), maskIndex,
                              MaskSerialAt(doc, maskIndex), before, std::move(old)),
                          [&](CMaskContentUndo& record) { old = std::move(record.Mask); });
  };
  run.Revert = [&] {
    doc.Masks().ReplaceMask(maskIndex, std::move(old));
    doc.Masks().Renumber();
    doc.Masks().SetCurrent(before);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  FinishMaskChange(doc, maskIndex);
  return true;
}

// ---- the records -----------------------------------------------------------------------------

CListedMaskUndo::CListedMaskUndo(uint8_t kind, const CLayerData& layer, int32_t position,
                                 int32_t serial, int32_t currentBefore, int32_t currentAfter,
                                 std::unique_ptr<CMaskData> taken)
    : CUndoRecord(kind, &layer),
      Mask(std::move(taken)),
      position_(position),
      serial_(serial),
      currentBefore_(currentBefore),
      currentAfter_(currentAfter) {
  // The layer's position is stored along with the layer itself, as the other mask records here do.
  LayerIndex = layer.Index();
}

// Defined in this file because destroying the held mask needs the full CMaskData type.
CListedMaskUndo::~CListedMaskUndo() = default;

// The answer changes with each step. The record of a new mask weighs nothing until it is undone
// and then counts the whole mask; the record of a delete starts heavy and weighs nothing once
// undone.
int64_t CListedMaskUndo::HeldBytes() const {
  return Mask ? static_cast<int64_t>(Mask->MemoryBytes()) : 0;
}

// Serves new, duplicated, layer-made and deleted masks alike. The mask is owned either by the list
// or by this record, and each step moves it to the other side.
bool CListedMaskUndo::Step(const TDocumentParts& doc, int32_t&, TRectXYWH&) {
  CMaskMngr& masks = doc.Masks();
  const bool redo = Undone != 0;
  const int32_t current = redo ? currentAfter_ : currentBefore_;
  // A mask put in leaves at undo and comes back at redo; a mask taken out
  // the other way round.
  if (redo == (Kind != ukDeleteMask)) {
    // A position equal to the count is valid and appends. This is the case when the last mask was
    // deleted: it was at 2 of three, and two are left.
    if (!Mask || position_ < 0 || position_ > masks.Count()) return false;
    if (masks.InsertMask(position_, std::move(Mask)) < 0) return false;
    masks.Renumber();
  } else {
    // The checks come before any change: the record must be empty, the same mask must still be at
    // its place, and one mask must remain in the list afterwards.
    if (Mask || MaskSerialAt(doc, position_) != serial_ || masks.Count() < 2) return false;
    masks.TakeMask(position_, Mask);
  }
  // Done after the list has changed, because both stored indexes count places in the list as this
  // step leaves it.
  MakeMaskCurrent(doc, current);
  // A negative counterBefore_ marks a record without counters, such as one on which
  // KeepNameCounters was not called to set them.
  if (counterBefore_ >= 0) masks.NameCounter = redo ? counterAfter_ : counterBefore_;
  return true;
}

CSelectMaskUndo::CSelectMaskUndo(const CLayerData& layer, int32_t selected, int32_t currentBefore)
    : CUndoRecord(ukSelectMask, &layer), selected_(selected), currentBefore_(currentBefore) {
  LayerIndex = layer.Index();
}

bool CSelectMaskUndo::Step(const TDocumentParts& doc, int32_t&, TRectXYWH&) {
  CMaskMngr& masks = doc.Masks();
  const int32_t to = Undone != 0 ? selected_ : currentBefore_;
  // The list may be shorter than it was when the record was made, so the index is checked and the
  // step refused before the current mask is touched.
  if (!masks.IsValidIndex(to)) return false;
  masks.Current = to;
  return true;
}

CMovedMaskUndo::CMovedMaskUndo(const CLayerData& layer, int32_t from, int32_t to, int32_t serial,
                               int32_t currentBefore)
    : CUndoRecord(ukMoveMask, &layer),
      from_(from),
      to_(to),
      serial_(serial),
      currentBefore_(currentBefore) {
  LayerIndex = layer.Index();
}

bool CMovedMaskUndo::Step(const TDocumentParts& doc, int32_t&, TRectXYWH&) {
  CMaskMngr& masks = doc.Masks();
  const bool redo = Undone != 0;
  // After a move from 0 to 2 the mask is at 2, so undo starts from to_ and goes back to 0, while
  // redo starts from from_ again.
  const int32_t from = redo ? from_ : to_;
  const int32_t to = redo ? to_ : from_;
  // The id check makes sure that the mask at the starting end is the one that was moved; a
  // mismatch refuses the step with the list unchanged.
  if (MaskSerialAt(doc, from) != serial_ || !masks.IsValidIndex(to)) return false;
  if (masks.MoveMask(to, from) != to) return false;
  // Redo selects the moved mask as the command did. Undo returns to the mask that was current
  // before, which need not be the one that moved.
  MakeMaskCurrent(doc, redo ? to_ : currentBefore_);
  return true;
}

}  // namespace kp
