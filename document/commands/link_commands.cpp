// TPaperLinkCommands: the link-group commands: link and unlink, move, merge
// and delete a group, delete a group's base, and the questions the menus
// ask.
//
// A group is a layer (its base) with the consecutive layers above it whose
// link level is higher (document/linkgroups.h). Records name layers by
// whole serial ids; the layers a change takes out go to the record after
// the change, and Revert puts them back when the record is refused.
#include "document/commands/link_commands.h"

#include <algorithm>
#include <new>

#include "document/command_report.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layercomposite.h"
#include "document/layermngr.h"
#include "document/linkgroups.h"
#include "document/paper.h"
#include "events/event_mngr.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

namespace {

// A class 5 record of the kind naming a layer, with the object.
std::unique_ptr<CUndoData> ListRecord(uint8_t kind, const CLayerData& layer, int32_t valueA,
                                      int32_t valueB, int32_t valueC, int32_t valueD,
                                      std::unique_ptr<CUndoObject> object) {
  // SetValues takes the four values from D down to A, the reverse of this function's parameters,
  // so they must not be reordered to match.
  auto record = std::make_unique<CUndoData>();
  record->SetValues(1, layer.SerialId(), valueD, valueC, valueB, valueA, kind, ucList);
  record->Rect = LayerBlockRect(layer);
  record->Object = std::move(object);
  return record;
}

// Hands a group the command took out whole to a class 5 record of the kind
// (naming the layer, with values A..C, the group's serials and the current
// layer before the change). The record takes the group only when the paper
// registers it; otherwise the group stays with the command.
bool RegisterTakenGroupUndo(TPaper& paper, uint8_t kind, const CLayerData& layer, int32_t valueA,
                            int32_t valueB, int32_t valueC, const std::vector<int32_t>& serials,
                            int32_t currentBefore,
                            std::vector<std::unique_ptr<CLayerData>>& group) {
  // Everything that allocates is done before the group is moved, so an exception up to that point
  // leaves the layers with the caller.
  std::unique_ptr<CUndoData> undo;
  CUndoHeldList<CLayerData>* list = nullptr;
  auto held = std::make_unique<CUndoHeldList<CLayerData>>();
  list = held.get();
  undo = ListRecord(kind, layer, valueA, valueB, valueC, 0, std::move(held));
  undo->LayerSerials = serials;
  undo->LayerIndex = currentBefore;
  // list still points at the held object after ListRecord took ownership of it, because moving a
  // unique_ptr does not move what it points to.
  list->Items = std::move(group);  // its capacity holds the whole group
  if (paper.RegisterListUndo(undo)) return true;
  // After a refusal the layers are read back through list, which relies on undo still owning the
  // record. The caller's Revert needs them in group again.
  group = std::move(list->Items);
  return false;
}

}  // namespace

// The cast holds only because this object is always the base part of a TPaper; a
// TPaperLinkCommands standing alone must not be created.
TPaper& TPaperLinkCommands::Paper() { return static_cast<TPaper&>(*this); }

bool TPaperLinkCommands::CanChangeLinkAt(int32_t layerIndex, bool link, bool refresh) {
  TPaper& paper = Paper();
  return link ? paper.layers_->CanLink(layerIndex, refresh)
              : paper.layers_->CanUnlink(layerIndex, refresh);
}

bool TPaperLinkCommands::CanChangeLayerLink(bool link, bool refresh) {
  return CanChangeLinkAt(Paper().CurrentLayerIndex(), link, refresh);
}

// Links or unlinks a layer together with the layers grouped above it, moving all their levels by
// one. The levels before and after are worked out on copies first, and those copies feed both the
// packet and the undo record.
bool TPaperLinkCommands::SetLayerLink(const TCommandContext& context, int32_t layerIndex,
                                      bool link) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  // The index is checked first, then the levels are refreshed once. That is why CanChangeLinkAt is
  // told not to refresh again, and why LinkLevels can be copied just below.
  if (!paper.IsValidLayerIndex(layerIndex) || !paper.layers_->RefreshLinkLevels() ||
      !CanChangeLinkAt(layerIndex, link, false))
    return false;
  std::vector<uint8_t> before, after;
  if (!TryAllocate([&] {
        before = paper.layers_->LinkLevels;
        after = before;
      }))
    return false;
  // The extent counts the layers above the base, without the base itself, so the loop below
  // includes its upper end: base 3 with 2 members changes layers 3, 4 and 5.
  const int32_t members = GroupExtent(before, layerIndex);
  if (members < 0) return false;
  // Adding 255 and cutting to a byte subtracts one: level 2 becomes 257, stored as 1. Linking
  // turns the same 2 into 3.
  for (int32_t k = layerIndex; k <= layerIndex + members; ++k)
    after[size_t(k)] = static_cast<uint8_t>(after[size_t(k)] + (link ? 1 : 255));
  const int32_t count = paper.LayerCount();
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordLinkChange(layerIndex, link, before.data(), after.data(), count);
  };
  // Both level arrays are already known, so this record needs nothing from the applied change,
  // unlike those of the other commands here, which set RegisterAfterApply.
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo;
    auto levels = std::make_unique<CUndoByteArrays>();
    levels->Before = before;
    levels->After = after;
    undo = ListRecord(ukLinkLevels, *paper.LayerAt(layerIndex), count, 0, 0, 0, std::move(levels));
    undo->LayerIndex = layerIndex;
    return paper.RegisterListUndo(undo);
  };
  run.Apply = [&] {
    if (flow) paper.LoadFlowImage(*flow, layerIndex, false);
    return paper.layers_->ChangeLink(layerIndex, link, true);
  };
  if (!paper.RunRecorded(record, run)) return false;
  paper.SetModified(true);
  paper.RedrawLayer(layerIndex, true);
  if (paper.window_) paper.window_->RedrawLayerList();
  return true;
}

// Moves size layers, starting with the base at layerIndex, as one block. MoveGroup answers with
// the index where the base ended up, and the undo record, Revert and the final list update use
// that index rather than target.
bool TPaperLinkCommands::MoveLinkGroup(const TCommandContext& context, int32_t layerIndex,
                                       int32_t size, int32_t target) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!paper.layers_->CanMoveGroup(target, layerIndex, true, size)) return false;
  const int32_t currentBefore = paper.CurrentLayerIndex();
  const CLayerData& base = *paper.LayerAt(layerIndex);
  // Serial and level are copied before the move, since afterwards layerIndex may name another
  // layer and the base's level may have changed.
  const int32_t baseSerial = base.SerialId();
  const int32_t baseLevel = base.LinkLevel();
  std::vector<uint8_t> before;
  if (!paper.layers_->ReadLinkLevels(before)) return false;
  int32_t moved = -1;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    // The level goes in the high 16 bits and the size in the low ones: level 2 with size 3 gives
    // 0x20003.
    return events.RecordLinkGroupOp(LinkCode::kMoveTo, layerIndex, 0,
                                    (uint32_t(baseLevel) << 16) + uint32_t(size),
                                    static_cast<uint32_t>(target));
  };
  run.Apply = [&] {
    moved = paper.layers_->MoveGroup(target, layerIndex, size);
    // A negative index means the move failed. The warning is left only when recording, so a run
    // that does not record fails without a message.
    if (moved < 0) {
      if (record) LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    return true;
  };
  // The record needs moved and the levels after the move, and neither exists until Apply has run.
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo;
    auto levels = std::make_unique<CUndoByteArrays>();
    levels->Before = before;
    // Without the levels after the move the record would be incomplete, so a failed read is raised
    // like a failed allocation.
    if (!paper.layers_->ReadLinkLevels(levels->After)) throw std::bad_alloc();
    undo = ListRecord(ukMoveLinkGroup, *paper.LayerAt(moved), layerIndex, moved, size, target,
                      std::move(levels));
    undo->LayerSerial = baseSerial;
    undo->LayerIndex = currentBefore;
    return paper.RegisterListUndo(undo);
  };
  // The block goes back first because before is indexed by position: the saved levels fit the
  // layers only once the old order is restored.
  run.Revert = [&] {
    paper.layers_->MoveBlock(moved, size, layerIndex);
    paper.layers_->ApplyLinkLevels(before, 0, paper.LayerCount());
    paper.layers_->SetCurrent(currentBefore);
  };
  if (!paper.RunRecorded(record, run)) return false;
  paper.FinishListChange(flow, moved);
  return true;
}

// Replaces a whole group with one layer holding its merged picture. Prepare draws that layer while
// the document is untouched, Apply swaps it for the members, and the members then belong to the
// undo record, or to group until the command ends.
bool TPaperLinkCommands::MergeLinkGroup(const TCommandContext& context, int32_t layerIndex,
                                        int32_t size) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  // A single layer has nothing to merge, and a size that differs from the group's present one is
  // refused rather than merging part of a group.
  if (size <= 1 || size != paper.LinkGroupSize(layerIndex)) return false;
  ScopedWaitCursor wait;
  const CLayerData& base = *paper.LayerAt(layerIndex);
  auto fail = [] {
    LeaveMessage(Text(TextId::LayerMemoryWarning));
    return false;
  };
  TRectLTRB bounds;
  paper.LayerBoundsByVisibility(layerIndex, size, bounds, true);
  std::unique_ptr<CLayerData> merged;
  std::vector<std::unique_ptr<CLayerData>> group;
  const int32_t currentBefore = paper.CurrentLayerIndex();
  const int32_t count = paper.LayerCount();
  std::vector<int32_t> serials;
  TRecordedCommand run;
  // The merged layer is made whole first: a failure leaves the document.
  run.Prepare = [&] {
    merged = paper.NewMergeTarget(layerIndex, bounds, base);
    if (!merged) return fail();
    // Reserving here means the push_backs in Apply, which run while layers are out of the
    // document, never have to allocate.
    if (!TryAllocate([&] { group.reserve(size_t(size)); })) return fail();
    merged->SetLinkLevel(base.LinkLevel());
    {
      // The chain below the group, then the group's own levels unscaled by it.
      TPaper::TLevelSlot stack[TPaper::kLevelSlots] = {};
      // The densities returned here are ignored; the calls are made for what they leave in stack.
      for (int32_t i = 0; i < layerIndex; ++i) paper.EffectiveDensity(*paper.LayerAt(i), stack);
      // The merged layer keeps the base's link level, so the densities of groups around it must
      // not be drawn into its pixels as well. The limit keeps l inside the stack for deeper
      // levels.
      for (int32_t l = 0; l <= std::min(base.LinkLevel(), TPaper::kLevelSlots - 1); ++l)
        stack[l].density = 255;
      CBlockImage::TOperation operation(*merged->Pixels);
      for (int32_t i = layerIndex; i < layerIndex + size; ++i) {
        const CLayerData& member = *paper.LayerAt(i);
        // Asked before the skip below, so that a hidden or empty member still updates the stack
        // for the members above it.
        const int32_t density = paper.EffectiveDensity(member, stack);
        if (density == 0 || !member.Visible || !member.Pixels) continue;
        TRectLTRB mb;
        member.BlockBounds(mb);
        // The offset places the member's block within the merged one: a member starting at x 120
        // in bounds starting at 100 is drawn at 20.
        if (!MergeWithDescriptor(*merged, member, {mb.l - bounds.l, mb.t - bounds.t}, 0x30003,
                                 member.Pixels->WholeRect(), static_cast<uint8_t>(density)))
          return fail();
      }
      // Asked while the operation still exists; it ends with this scope, before the tiles are
      // compacted.
      if (operation.Failed()) return false;
    }
    merged->Pixels->CompactTiles();
    merged->ResizeThumbnailTo(paper.layers_->ThumbWidth, paper.layers_->ThumbHeight);
    merged->UpdateThumbnail();
    for (int32_t i = layerIndex; i < layerIndex + size; ++i)
      serials.push_back(paper.LayerAt(i)->SerialId());
    return true;
  };
  run.Record = [&](CEventMngr& events) {
    // The layer count is packed above the level: 10 layers and level 1 give 0xA0001.
    return events.RecordLinkGroupOp(LinkCode::kMergeDown, layerIndex, 0,
                                    (uint32_t(count) << 16) + uint32_t(base.LinkLevel()),
                                    static_cast<uint32_t>(size));
  };
  run.Apply = [&] {
    group.clear();
    // The index stays the same because each removal moves the next member down into it. A group of
    // 3 at index 4 gives up layers 4, 5 and 6, so group is ordered from the bottom up.
    for (int32_t k = 0; k < size; ++k) group.push_back(paper.layers_->Extract(layerIndex));
    paper.layers_->InsertAt(layerIndex, std::move(merged));  // room left by the group
    paper.layers_->ClampCurrent();
    paper.layers_->Renumber();
    return true;
  };
  // The record takes over the extracted members, so it can be made only after Apply has filled
  // group.
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterTakenGroupUndo(paper, ukMergeLinkGroup, *paper.LayerAt(layerIndex), layerIndex,
                                  size, count, serials, currentBefore, group);
  };
  // The merged layer has to come out before the members go in, or it would end up above them.
  // Inserting group[k] at layerIndex + k restores their order from the bottom up.
  run.Revert = [&] {
    merged = paper.layers_->Extract(layerIndex);
    for (int32_t k = 0; k < size; ++k)
      paper.layers_->InsertAt(layerIndex + k, std::move(group[size_t(k)]));
    paper.layers_->Renumber();
    paper.layers_->SetCurrent(currentBefore);
  };
  if (!paper.RunRecorded(record, run)) return false;
  // Frees the old members when no undo record has taken them.
  group.clear();
  paper.FinishListChange(flow, layerIndex);
  paper.UpdatePreviewsAll(false, layerIndex);
  return true;
}

// Takes a whole group out of the document. The size must match the group as it is now, and at
// least one layer must remain outside it, which also gives the undo record a layer to name.
bool TPaperLinkCommands::DeleteLinkGroup(const TCommandContext& context, int32_t layerIndex,
                                         int32_t size) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!paper.CanDeleteLinkGroup(layerIndex) || size != paper.LinkGroupSize(layerIndex) ||
      size >= paper.LayerCount())
    return false;
  const int32_t currentBefore = paper.CurrentLayerIndex();
  const int32_t count = paper.LayerCount();
  const int32_t level = paper.LayerAt(layerIndex)->LinkLevel();
  // The layer just below the group becomes current: 4 for a group at 5. For a group at the bottom
  // it is 0, which after the removal is the first layer that was above the group.
  const int32_t select = std::max(layerIndex - 1, 0);
  std::vector<std::unique_ptr<CLayerData>> group;
  std::vector<int32_t> serials;
  // All the memory is obtained before the first layer is taken out, so running out of it here
  // leaves the document as it was.
  if (!TryAllocate([&] {
        group.reserve(size_t(size));
        for (int32_t i = layerIndex; i < layerIndex + size; ++i)
          serials.push_back(paper.LayerAt(i)->SerialId());
      })) {
    ReportOutOfMemory(&paper);
    return false;
  }
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordLinkGroupOp(LinkCode::kDeleteGroup, layerIndex, 0, (uint32_t(count) << 16) + uint32_t(level),
                                    static_cast<uint32_t>(size));
  };
  run.Apply = [&] {
    group.clear();
    for (int32_t k = 0; k < size; ++k) group.push_back(paper.layers_->Extract(layerIndex));
    paper.layers_->ClampCurrent();
    paper.layers_->Renumber();
    paper.layers_->SetCurrent(select);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    // By now select names a remaining layer, since the record is made after the removal; the
    // deleted layers are listed in serials.
    return RegisterTakenGroupUndo(paper, ukDeleteLinkGroup, *paper.LayerAt(select), layerIndex,
                                  size, select, serials, currentBefore, group);
  };
  run.Revert = [&] {
    for (int32_t k = 0; k < size; ++k)
      paper.layers_->InsertAt(layerIndex + k, std::move(group[size_t(k)]));
    paper.layers_->Renumber();
    paper.layers_->SetCurrent(currentBefore);
  };
  if (!paper.RunRecorded(record, run)) return false;
  group.clear();
  paper.FinishListChange(flow, select);
  return true;
}

// Deletes only the base and keeps its members, each one level lower. A layer with no members above
// it is handed to the ordinary DeleteLayer, with its own recording.
bool TPaperLinkCommands::DeleteGroupBase(const TCommandContext& context, int32_t layerIndex) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  const int32_t members = paper.layers_->LinkedAbove(layerIndex, true);
  if (members <= 0) return paper.DeleteLayer(context, layerIndex);
  if (!paper.CanDeleteLayer() || !paper.IsValidLayerIndex(layerIndex)) return false;
  const int32_t currentBefore = paper.CurrentLayerIndex();
  const int32_t count = paper.LayerCount();
  std::unique_ptr<CLayerData> taken;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordLinkGroupOp(LinkCode::kDeleteLayer, layerIndex, 0, static_cast<uint32_t>(count),
                                    static_cast<uint32_t>(members));
  };
  run.Apply = [&] {
    // The levels drop while the base is still in place, so the members are at layerIndex + 1
    // onwards; after the extraction they would all be one index lower.
    for (int32_t k = layerIndex + 1; k <= layerIndex + members; ++k)
      paper.LayerAt(k)->AddLinkLevel(-1);
    taken = paper.layers_->ExtractLayer(layerIndex);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo;
    CUndoHeld<CLayerData>* held = nullptr;
    auto object = std::make_unique<CUndoHeld<CLayerData>>();
    held = object.get();
    // The record names the deleted base, so it must be built while taken still holds the layer,
    // before the move into held.
    undo =
        ListRecord(ukDeleteGroupBase, *taken, layerIndex, members, 0, 0, std::move(object));
    undo->LayerIndex = currentBefore;
    held->Item = std::move(taken);
    if (paper.RegisterListUndo(undo)) return true;
    taken = std::move(held->Item);
    return false;
  };
  // Mirrors Apply backwards: with the base inserted again the members are back at layerIndex + 1
  // onwards, and only then can the loop raise the right layers.
  run.Revert = [&] {
    paper.layers_->InsertAt(layerIndex, std::move(taken));
    paper.layers_->Renumber();
    for (int32_t k = layerIndex + 1; k <= layerIndex + members; ++k)
      paper.LayerAt(k)->AddLinkLevel(1);
    paper.layers_->SetCurrent(currentBefore);
  };
  if (!paper.RunRecorded(record, run)) return false;
  taken.reset();
  paper.FinishListChange(flow, paper.layers_->Current);
  return true;
}

}  // namespace kp
