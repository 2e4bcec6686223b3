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
  return CheckedAgainst(p.layer, std::nullopt,
                        std::make_unique<CNewMaskCommand>(p.layer, p.maskField));
}

std::unique_ptr<IDocumentCommand> CNewMaskFromLayerCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  return FromMaskPacket(bytes, MaskCode::kNewFromLayer, [](const TMaskPacket& p) {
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
    command->selectFirst_ = true;
    return command;
  });
}

std::unique_ptr<IDocumentCommand> CMoveMaskCommand::FromPacket(std::span<const uint8_t> bytes) {
  return FromMaskPacket(bytes, MaskCode::kMove, [](const TMaskPacket& p) {
    return std::make_unique<CMoveMaskCommand>(p.layer, int32_t(p.value2), p.mask);
  });
}

std::unique_ptr<IDocumentCommand> CCombineMasksCommand::FromPacket(std::span<const uint8_t> bytes) {
  return FromMaskPacket(bytes, MaskCode::kCombine, [](const TMaskPacket& p) {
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
int32_t MaskOf(const TPaperState& paper, int32_t maskIndex) {
  return maskIndex < 0 ? paper.CurrentMaskIndex() : maskIndex;
}
}  // namespace

bool CSelectMaskCommand::ToPacket(const TPaper& paper, const TCommandContext& context, TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kSelect, layerIndex_, MaskOf(paper, maskIndex_));
  return true;
}

bool CNewMaskCommand::ToPacket(const TPaper& paper, const TCommandContext& context, TCommandPacket& packet) const {
  const int32_t position = position_ < 0 ? paper.CurrentMaskIndex() + 1 : position_;
  packet = MaskPacket(MaskCode::kNew, layerIndex_, position);
  return true;
}

bool CNewMaskFromLayerCommand::ToPacket(const TPaper& paper, const TCommandContext& context, TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kNewFromLayer, layerIndex_, MaskOf(paper, position_), 0,
                      static_cast<uint32_t>(sourceKind_));
  return true;
}

bool CDuplicateMaskCommand::ToPacket(const TPaper& paper, const TCommandContext& context, TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kDuplicate, layerIndex_, MaskOf(paper, maskIndex_));
  return true;
}

bool CDeleteMaskCommand::ToPacket(const TPaper& paper, const TCommandContext& context, TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kDelete, layerIndex_, MaskOf(paper, maskIndex_));
  return true;
}

bool CMoveMaskCommand::ToPacket(const TPaper& paper, const TCommandContext& context, TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kMove, layerIndex_, MaskOf(paper, maskIndex_), 0,
                      static_cast<uint32_t>(target_));
  return true;
}

bool CCombineMasksCommand::ToPacket(const TPaper&, const TCommandContext&, TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kCombine, layerIndex_, source_, mode_,
                      static_cast<uint32_t>(target_));
  return true;
}

bool CTrimMaskCommand::ToPacket(const TPaper& paper, const TCommandContext& context, TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kTrimToCanvas, layerIndex_, MaskOf(paper, maskIndex_));
  return true;
}

// ---- the commands ------------------------------------------------------------------------

bool CSelectMaskCommand::Run(TPaper& paper, const TCommandContext& context) {
  const bool record = context.Record;
  const int32_t maskIndex = maskIndex_ < 0 ? paper.CurrentMaskIndex() : maskIndex_;
  if (maskIndex < 0 || maskIndex > paper.MaskCount()) return false;
  const int32_t before = paper.CurrentMaskIndex();
  bool answered = false;
  TRecordedCommand run;
  run.Record = RecordsPacket(*this, paper, context);
  run.RegisterUndo = [&] {
    return RegisterRecord(
        paper, std::make_unique<CSelectMaskUndo>(*paper.LayerAt(layerIndex_), maskIndex, before));
  };
  run.Apply = [&] {
    answered = paper.MaskManager().SetCurrent(maskIndex) == maskIndex;
    return true;
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMaskChange(paper, maskIndex);
  return answered;
}

bool CNewMaskCommand::Run(TPaper& paper, const TCommandContext& context) {
  const bool record = context.Record;
  const int32_t position = position_ < 0 ? paper.CurrentMaskIndex() + 1 : position_;
  if (position > paper.MaskCount() || !paper.IsValidLayerIndex(layerIndex_)) return false;
  const int32_t before = paper.CurrentMaskIndex();
  const int32_t counter = paper.MaskManager().NameCounter;
  int32_t at = -1;
  TRecordedCommand run;
  run.Record = RecordsPacket(*this, paper, context);
  run.Apply = [&] {
    at = paper.MaskManager().NewMask(position);
    if (at < 0) return false;
    paper.MaskManager().SetCurrent(at);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    auto undo = std::make_unique<CListedMaskUndo>(ukNewMask, *paper.LayerAt(layerIndex_), at,
                                                  MaskSerialAt(paper, at), before, at, nullptr);
    undo->KeepNameCounters(counter, paper.MaskManager().NameCounter);
    return RegisterRecord(paper, std::move(undo));
  };
  run.Revert = [&] {
    std::unique_ptr<CMaskData> made;
    paper.MaskManager().TakeMask(at, made);
    paper.MaskManager().NameCounter = counter;
    paper.MaskManager().SetCurrent(before);
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMaskChange(paper, at);
  return true;
}

bool CDuplicateMaskCommand::Run(TPaper& paper, const TCommandContext& context) {
  const bool record = context.Record;
  const int32_t maskIndex = maskIndex_ < 0 ? paper.CurrentMaskIndex() : maskIndex_;
  if (!paper.MaskAt(maskIndex) || !paper.IsValidLayerIndex(layerIndex_)) return false;
  const int32_t before = paper.CurrentMaskIndex();
  int32_t at = -1;
  TRecordedCommand run;
  run.Record = RecordsPacket(*this, paper, context);
  run.Apply = [&] {
    at = paper.MaskManager().DuplicateMask(maskIndex);
    if (at < 0) return false;
    paper.MaskManager().SetCurrent(at);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterRecord(
        paper, std::make_unique<CListedMaskUndo>(ukNewMask, *paper.LayerAt(layerIndex_), at,
                                                 MaskSerialAt(paper, at), before, at, nullptr));
  };
  run.Revert = [&] {
    std::unique_ptr<CMaskData> made;
    paper.MaskManager().TakeMask(at, made);
    paper.MaskManager().SetCurrent(before);
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMaskChange(paper, at);
  return true;
}

bool CNewMaskFromLayerCommand::Run(TPaper& paper, const TCommandContext& context) {
  const bool record = context.Record;
  CLayerData* layer = paper.LayerAt(layerIndex_);
  const int32_t position = position_ < 0 ? paper.CurrentMaskIndex() : position_;
  if (!layer || !layer->Pixels || (sourceKind_ != 0 && sourceKind_ != 1) || position < -1 ||
      position >= paper.MaskCount())
    return false;
  ScopedWaitCursor wait;
  std::unique_ptr<CMaskData> made;
  const int32_t before = paper.CurrentMaskIndex();
  const int32_t at = position + 1;
  TRecordedCommand run;
  // The new mask is made whole before anything is recorded.
  run.Prepare = [&] {
    made = std::make_unique<CMaskData>(paper.MaskCount(), paper.MaskManager().ThumbEdge);
    if (!(sourceKind_ == 0 ? made->FromLayerLuma(*layer, true) : made->FromLayerAlpha(*layer))) {
      ReportOutOfMemory(&paper);
      return false;
    }
    made->UpdateThumbnailForCanvas(paper.CanvasWidth(), paper.CanvasHeight());
    return true;
  };
  run.Record = RecordsPacket(*this, paper, context);
  run.Apply = [&] {
    if (paper.MaskManager().InsertMaskAt(at, std::move(made)) != at) return false;
    paper.MaskManager().SetCurrent(at);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterRecord(
        paper, std::make_unique<CListedMaskUndo>(ukMaskFromLayer, *layer, at,
                                                 MaskSerialAt(paper, at), before, at, nullptr));
  };
  run.Revert = [&] {
    paper.MaskManager().TakeMask(at, made);
    paper.MaskManager().SetCurrent(before);
  };
  if (!paper.RunRecorded(record, run)) return false;
  paper.SelectionEnabled = 1;
  paper.SelectionOutlineShown = 1;
  FinishMaskChange(paper, at);
  return true;
}

bool CDeleteMaskCommand::Run(TPaper& paper, const TCommandContext& context) {
  const bool record = context.Record;
  if (selectFirst_ && maskIndex_ >= 0 && maskIndex_ != paper.CurrentMaskIndex() &&
      !CSelectMaskCommand(layerIndex_, maskIndex_).Run(paper, context))
    return false;
  const int32_t maskIndex = maskIndex_ < 0 ? paper.CurrentMaskIndex() : maskIndex_;
  if (paper.MaskCount() < 2 || !paper.MaskAt(maskIndex) || !paper.IsValidLayerIndex(layerIndex_))
    return false;
  const int32_t before = paper.CurrentMaskIndex();
  const int32_t serial = paper.MaskAt(maskIndex)->SerialId();
  std::unique_ptr<CMaskData> taken;
  TRecordedCommand run;
  run.Record = RecordsPacket(*this, paper, context);
  run.Apply = [&] { return paper.MaskManager().TakeMask(maskIndex, taken); };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterRecord(
        paper,
        std::make_unique<CListedMaskUndo>(ukDeleteMask, *paper.LayerAt(layerIndex_), maskIndex,
                                          serial, before, paper.MaskManager().Current,
                                          std::move(taken)),
        [&](CListedMaskUndo& record) { taken = std::move(record.Mask); });
  };
  run.Revert = [&] {
    paper.MaskManager().InsertMask(maskIndex, std::move(taken));  // the place it just left
    paper.MaskManager().Renumber();
    paper.MaskManager().SetCurrent(before);
  };
  if (!paper.RunRecorded(record, run)) return false;
  taken.reset();
  FinishMaskChange(paper, paper.MaskManager().Current);
  return true;
}

bool CMoveMaskCommand::Run(TPaper& paper, const TCommandContext& context) {
  const bool record = context.Record;
  const int32_t maskIndex = maskIndex_ < 0 ? paper.CurrentMaskIndex() : maskIndex_;
  if (!paper.MaskAt(maskIndex) || !paper.MaskAt(target_) || target_ == maskIndex ||
      !paper.IsValidLayerIndex(layerIndex_))
    return false;
  const int32_t before = paper.CurrentMaskIndex();
  TRecordedCommand run;
  run.Record = RecordsPacket(*this, paper, context);
  run.RegisterUndo = [&] {
    return RegisterRecord(paper, std::make_unique<CMovedMaskUndo>(
                                     *paper.LayerAt(layerIndex_), maskIndex, target_,
                                     MaskSerialAt(paper, maskIndex), before));
  };
  run.Apply = [&] {
    if (paper.MaskManager().MoveMask(target_, maskIndex) != target_) return false;
    paper.MaskManager().SetCurrent(target_);
    return true;
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMaskChange(paper, target_);
  return true;
}

bool CCombineMasksCommand::Run(TPaper& paper, const TCommandContext& context) {
  const bool record = context.Record;
  if (!CMaskData::HasMask(paper.MaskAt(source_)) || !paper.MaskAt(target_) ||
      mode_ > kCombineIntersect || !paper.IsValidLayerIndex(layerIndex_))
    return false;
  ScopedWaitCursor wait;
  const int32_t before = paper.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Record = RecordsPacket(*this, paper, context);
  run.Apply = [&] {
    if (!paper.MaskManager().CombineMasks(target_, source_, mode_, old) || !old) return false;
    paper.MaskManager().UpdateThumbnail(paper.MaskAt(target_));
    paper.MaskManager().SetCurrent(target_);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterRecord(
        paper,
        std::make_unique<CMaskContentUndo>(ukCombineMasks, *paper.LayerAt(layerIndex_), target_,
                                           MaskSerialAt(paper, target_), before, std::move(old)),
        [&](CMaskContentUndo& record) { old = std::move(record.Mask); });
  };
  run.Revert = [&] {
    paper.MaskManager().ReplaceMask(target_, std::move(old));
    paper.MaskManager().Renumber();
    paper.MaskManager().SetCurrent(before);
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMaskChange(paper, target_);
  return true;
}

bool CTrimMaskCommand::Run(TPaper& paper, const TCommandContext& context) {
  const bool record = context.Record;
  const int32_t maskIndex = maskIndex_ < 0 ? paper.CurrentMaskIndex() : maskIndex_;
  const CMaskData* mask = paper.MaskAt(maskIndex);
  TRectLTRB bounds;
  if (!CMaskData::HasMask(mask) || paper.MaskManager().FitsCanvas(*mask, bounds) ||
      !paper.IsValidLayerIndex(layerIndex_))
    return false;
  const int32_t before = paper.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Record = RecordsPacket(*this, paper, context);
  run.Apply = [&] {
    if (!paper.MaskManager().CropToCanvas(maskIndex, old) || !old) return false;
    paper.MaskManager().SetCurrent(maskIndex);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterRecord(
        paper,
        std::make_unique<CMaskContentUndo>(ukMaskContent, *paper.LayerAt(layerIndex_), maskIndex,
                                           MaskSerialAt(paper, maskIndex), before, std::move(old)),
        [&](CMaskContentUndo& record) { old = std::move(record.Mask); });
  };
  run.Revert = [&] {
    paper.MaskManager().ReplaceMask(maskIndex, std::move(old));
    paper.MaskManager().Renumber();
    paper.MaskManager().SetCurrent(before);
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMaskChange(paper, maskIndex);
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
  LayerIndex = layer.Index();
}

CListedMaskUndo::~CListedMaskUndo() = default;

int64_t CListedMaskUndo::HeldBytes() const {
  return Mask ? static_cast<int64_t>(Mask->MemoryBytes()) : 0;
}

bool CListedMaskUndo::Step(TPaper& paper, int32_t&, TRectXYWH&) {
  CMaskMngr& masks = paper.MaskManager();
  const bool redo = Undone != 0;
  const int32_t current = redo ? currentAfter_ : currentBefore_;
  // A mask put in leaves at undo and comes back at redo; a mask taken out
  // the other way round.
  if (redo == (Kind != ukDeleteMask)) {
    if (!Mask || position_ < 0 || position_ > masks.Count()) return false;
    if (masks.InsertMask(position_, std::move(Mask)) < 0) return false;
    masks.Renumber();
  } else {
    if (Mask || MaskSerialAt(paper, position_) != serial_ || masks.Count() < 2) return false;
    masks.TakeMask(position_, Mask);
  }
  MakeMaskCurrent(paper, current);
  if (counterBefore_ >= 0) masks.NameCounter = redo ? counterAfter_ : counterBefore_;
  return true;
}

CSelectMaskUndo::CSelectMaskUndo(const CLayerData& layer, int32_t selected, int32_t currentBefore)
    : CUndoRecord(ukSelectMask, &layer), selected_(selected), currentBefore_(currentBefore) {
  LayerIndex = layer.Index();
}

bool CSelectMaskUndo::Step(TPaper& paper, int32_t&, TRectXYWH&) {
  CMaskMngr& masks = paper.MaskManager();
  const int32_t to = Undone != 0 ? selected_ : currentBefore_;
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

bool CMovedMaskUndo::Step(TPaper& paper, int32_t&, TRectXYWH&) {
  CMaskMngr& masks = paper.MaskManager();
  const bool redo = Undone != 0;
  const int32_t from = redo ? from_ : to_;
  const int32_t to = redo ? to_ : from_;
  if (MaskSerialAt(paper, from) != serial_ || !masks.IsValidIndex(to)) return false;
  if (masks.MoveMask(to, from) != to) return false;
  MakeMaskCurrent(paper, redo ? to_ : currentBefore_);
  return true;
}

}  // namespace kp
