// The link-group commands: link and unlink, move, merge and delete a
// group, delete a group's base.
#include "document/commands/links.h"

#include <algorithm>
#include <new>

#include "document/command_report.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_merge.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layercomposite.h"
#include "document/layermngr.h"
#include "document/linkgroups.h"
#include "document/paper.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_codecs_layer.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

namespace {

// Every layer's link level before and after the layer (with the members
// above it) is linked or unlinked; false when they cannot be read.
bool LinkLevelsAround(const TPaperState& state, int32_t layerIndex, bool link,
                      std::vector<uint8_t>& before, std::vector<uint8_t>& after) {
  // The copy runs inside TryAllocate, so running out of memory comes back as false and not as an
  // exception.
  if (!state.LayerManager().ReadLinkLevels(before) || !TryAllocate([&] { after = before; }))
    return false;
  // The members are the layers directly above the base that belong to it; a negative count means
  // the extent could not be found and nothing is changed.
  const int32_t members = GroupExtent(before, layerIndex);
  if (members < 0) return false;
  // Adding 255 in eight bits subtracts one: level 2 gives 257, stored as 1. The base moves
  // together with its members, so with layerIndex 2 and two members the entries 2, 3 and 4 change
  // and the nesting inside the group is kept.
  for (int32_t k = layerIndex; k <= layerIndex + members; ++k)
    after[size_t(k)] = static_cast<uint8_t>(after[size_t(k)] + (link ? 1 : 255));
  return true;
}

// The packet (5, code) of a group: the base, a word and two dwords.
TCommandPacket LinkGroupPacket(LinkCode code, int32_t layerIndex, uint32_t value2,
                               uint32_t value3) {
  // The index is narrowed to 16 bits; what value2 and value3 carry differs from command to
  // command, so each FromPacket must match its own ToPacket.
  return TCommandPacket::Of(
      code, SLinkGroupPacket{static_cast<uint16_t>(layerIndex), 0, value2, value3});
}

}  // namespace

// Passes the question on to the layer manager. The caller sets refresh to false when it has just
// refreshed the link levels itself, as CLayerLinkCommand::Run does.
bool CanChangeLinkAt(const TDocumentParts& doc, int32_t layerIndex, bool link, bool refresh) {
  return link ? doc.Layers().CanLink(layerIndex, refresh)
              : doc.Layers().CanUnlink(layerIndex, refresh);
}

// ---- made from their packets -------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CLayerLinkCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                LinkCode code) {
  SLinkChangePacket p;
  // The level lists in the packet are not used here: only the layer and the code are kept, and Run
  // works the levels out again from the document.
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CLayerLinkCommand>(p.layer, code == LinkCode::kLink);
}

// Takes the size from the low half of value2 and drops the high half, where ToPacket puts the
// base's link level: 0x10003 is level 1 and size 3. value3 is the target.
std::unique_ptr<IDocumentCommand> CMoveLinkGroupCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SLinkGroupPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CMoveLinkGroupCommand>(p.layer, int32_t(p.value2 & 0xFFFF),
                                                 int32_t(p.value3));
}

// The size comes from value3. The layer count and link level packed in value2 are not checked
// here; Run compares the size with the group it finds in the document.
std::unique_ptr<IDocumentCommand> CMergeLinkGroupCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SLinkGroupPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CMergeLinkGroupCommand>(p.layer, int32_t(p.value3));
}

std::unique_ptr<IDocumentCommand> CDeleteLinkGroupCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SLinkGroupPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CDeleteLinkGroupCommand>(p.layer, int32_t(p.value3));
}

// Keeps just the layer; Run counts the members again, so the count in the packet does not steer
// the deletion.
std::unique_ptr<IDocumentCommand> CDeleteGroupBaseCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SLinkGroupPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CDeleteGroupBaseCommand>(p.layer);
}

// ---- the commands ------------------------------------------------------------------------

bool CLayerLinkCommand::ToPacket(const TDocumentParts& doc, const TCommandContext&,
                                 TCommandPacket& packet) const {
  // The link level of every layer before and after the command.
  std::vector<uint8_t> levels, after;
  // The packet holds the layer count in 16 bits, so a longer list is refused before it could be
  // cut short.
  if (!LinkLevelsAround(doc, layerIndex_, link_, levels, after) || levels.size() > 0xFFFF)
    return false;
  // The count is taken before the second list is appended, since it tells where the first one
  // ends. Linking the top one of three unlinked layers gives count 3 and the levels 0 0 0 0 0 1.
  const auto count = static_cast<uint16_t>(levels.size());
  levels.insert(levels.end(), after.begin(), after.end());
  SLinkChangePacket p;
  p.layer = static_cast<uint16_t>(layerIndex_);
  p.count = count;
  p.levels = levels;
  packet = TCommandPacket::Of(link_ ? LinkCode::kLink : LinkCode::kUnlink, p);
  return true;
}

// Changes the link level of a layer and its members. Both level lists are worked out before
// anything changes, so the undo record needs nothing that Apply produces and, unlike in the other
// commands here, RegisterAfterApply is not set.
bool CLayerLinkCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  // The order matters: the levels are refreshed first, so that the permission check can go without
  // a refresh and LinkLevelsAround reads current values.
  if (!doc.State.IsValidLayerIndex(layerIndex_) || !doc.Layers().RefreshLinkLevels() ||
      !CanChangeLinkAt(doc, layerIndex_, link_, false))
    return false;
  std::vector<uint8_t> before, after;
  if (!LinkLevelsAround(doc, layerIndex_, link_, before, after)) return false;
  const int32_t count = doc.State.LayerCount();
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.RegisterUndo = [&] {
    return RegisterRecord(doc, std::make_unique<CLinkLevelsUndo>(*doc.State.LayerAt(layerIndex_),
                                                                 count, before, after));
  };
  run.Apply = [&] {
    if (flow) doc.Work.LoadFlowImage(*flow, layerIndex_, false);
    return doc.Layers().ChangeLink(layerIndex_, link_, true);
  };
  // The modified flag and the redraws come after this test, so a failed run does not mark the
  // document as changed.
  if (!doc.History.RunRecorded(record, run)) return false;
  doc.Session.SetModified(true);
  doc.Work.RedrawLayer(layerIndex_, true);
  if (doc.Session.Observer()) doc.Session.Observer()->RedrawLayerList();
  return true;
}

bool CMoveLinkGroupCommand::ToPacket(const TDocumentParts& doc, const TCommandContext&,
                                     TCommandPacket& packet) const {
  const CLayerData* base = doc.State.LayerAt(layerIndex_);
  if (!base) return false;
  // The level sits in the high half and the size in the low half: level 1 with size 3 gives
  // 0x10003. FromPacket reads back just the low 16 bits as the size.
  packet = LinkGroupPacket(LinkCode::kMoveTo, layerIndex_,
                           (uint32_t(base->LinkLevel()) << 16) + uint32_t(size_),
                           static_cast<uint32_t>(target_));
  return true;
}

// Moves a block of layers and lets the manager settle the new link levels. The old levels and the
// current layer are saved first, because Revert and the undo record both need them.
bool CMoveLinkGroupCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!doc.State.IsValidLayerIndex(layerIndex_) ||
      !doc.Layers().CanMoveGroup(target_, layerIndex_, true, size_))
    return false;
  const int32_t currentBefore = doc.State.CurrentLayerIndex();
  std::vector<uint8_t> before;
  if (!doc.Layers().ReadLinkLevels(before)) return false;
  // Set by Apply and read by RegisterUndo, Revert and the final refresh: the index where the base
  // ends up, which need not equal target_.
  int32_t moved = -1;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    moved = doc.Layers().MoveGroup(target_, layerIndex_, size_);
    // A negative result means the move failed. The message is left just when the command is being
    // recorded.
    if (moved < 0) {
      if (record) LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    return true;
  };
  // The record needs the landing index and the levels after the move, and neither exists until
  // Apply has run.
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::vector<uint8_t> after;
    // Without the levels after the move a redo could not restore them, so the failure is raised as
    // out of memory and no incomplete record is made.
    if (!doc.Layers().ReadLinkLevels(after)) throw std::bad_alloc();
    return RegisterRecord(
        doc, std::make_unique<CMovedGroupUndo>(*doc.State.LayerAt(moved), layerIndex_, moved, size_,
                                               currentBefore, before, std::move(after)));
  };
  run.Revert = [&] {
    // The block goes back before the levels are applied, since the saved levels are listed by
    // position and fit the old order only.
    doc.Layers().MoveBlock(moved, size_, layerIndex_);
    doc.Layers().ApplyLinkLevels(before, 0, doc.State.LayerCount());
    doc.Layers().SetCurrent(currentBefore);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  FinishListChange(doc, flow, moved);
  return true;
}

bool CMergeLinkGroupCommand::ToPacket(const TDocumentParts& doc, const TCommandContext&,
                                      TCommandPacket& packet) const {
  const CLayerData* base = doc.State.LayerAt(layerIndex_);
  if (!base) return false;
  // The layer count is in the high half and the base's level in the low half: five layers and
  // level 1 give 0x50001. The group size goes in the last value, where FromPacket takes it from.
  packet = LinkGroupPacket(LinkCode::kMergeDown, layerIndex_,
                           (uint32_t(doc.State.LayerCount()) << 16) + uint32_t(base->LinkLevel()),
                           static_cast<uint32_t>(size_));
  return true;
}

// Replaces a whole group by one layer with the same link level. Prepare draws the merged layer
// aside, Apply swaps it for the members, and the members then pass to the undo record, or back
// into the list through Revert.
bool CMergeLinkGroupCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  // A single layer is nothing to merge, and the size must be that of the group as it stands now,
  // so a stale size is refused.
  if (!doc.State.IsValidLayerIndex(layerIndex_) || size_ <= 1 ||
      size_ != doc.State.LinkGroupSize(layerIndex_))
    return false;
  ScopedWaitCursor wait;
  const CLayerData& base = *doc.State.LayerAt(layerIndex_);
  auto fail = [] {
    LeaveMessage(Text(TextId::LayerMemoryWarning));
    return false;
  };
  TRectLTRB bounds;
  doc.State.LayerBoundsByVisibility(layerIndex_, size_, bounds, true);
  std::unique_ptr<CLayerData> merged;
  std::vector<std::unique_ptr<CLayerData>> group;
  const int32_t currentBefore = doc.State.CurrentLayerIndex();
  std::vector<int32_t> serials;
  TRecordedCommand run;
  run.Changes = Changes();
  // The merged layer is made whole first: a failure leaves the document.
  run.Prepare = [&] {
    merged = NewMergeTarget(doc, layerIndex_, bounds, base);
    if (!merged) return fail();
    // Room for the whole group is taken now, so the push_back calls in Apply need no memory, and
    // the record that receives this vector inherits the capacity StepMerged asks for.
    if (!TryAllocate([&] { group.reserve(size_t(size_)); })) return fail();
    merged->SetLinkLevel(base.LinkLevel());
    {
      // The chain below the group, then the group's own levels unscaled by it.
      IDocumentPicture::TLevelSlot stack[IDocumentPicture::kLevelSlots] = {};
      // Run for its effect on the stack; the returned density is not needed for the layers below
      // the group.
      for (int32_t i = 0; i < layerIndex_; ++i)
        doc.Picture.EffectiveDensity(*doc.State.LayerAt(i), stack);
      // The merged layer keeps the base's level, so the density of the groups around it must not
      // be drawn into its pixels as well. For a base at level 1, slots 0 and 1 go back to 255; the
      // clamp keeps the index inside the stack.
      for (int32_t l = 0; l <= std::min(base.LinkLevel(), IDocumentPicture::kLevelSlots - 1); ++l)
        stack[l].density = 255;
      CBlockImage::TOperation operation(*merged->Pixels);
      for (int32_t i = layerIndex_; i < layerIndex_ + size_; ++i) {
        const CLayerData& member = *doc.State.LayerAt(i);
        // Asked for each member before the skip below, because a hidden or empty member must still
        // leave its density in the stack for the layers linked above it.
        const int32_t density = doc.Picture.EffectiveDensity(member, stack);
        if (density == 0 || !member.Visible || !member.Pixels) continue;
        TRectLTRB mb;
        member.BlockBounds(mb);
        // Member positions are made relative to the merged layer's corner: a member starting at
        // 192 in bounds that start at 64 is drawn at 128. Going from the base upwards keeps the
        // stacking order.
        if (!MergeWithDescriptor(*merged, member, {mb.l - bounds.l, mb.t - bounds.t}, 0x30003,
                                 member.Pixels->WholeRect(), static_cast<uint8_t>(density)))
          return fail();
      }
      if (operation.Failed()) return false;
    }
    merged->Pixels->CompactTiles();
    merged->ResizeThumbnailTo(doc.Layers().ThumbWidth, doc.Layers().ThumbHeight);
    merged->UpdateThumbnail();
    // The serials are read while the members are still in the list; redo later uses them to check
    // that it takes out the same layers.
    for (int32_t i = layerIndex_; i < layerIndex_ + size_; ++i)
      serials.push_back(doc.State.LayerAt(i)->SerialId());
    return true;
  };
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    // Clearing keeps the reserved capacity. Extracting at the same index works because the list
    // closes up each time: with the base at 2 and size 3, the old layers 2, 3 and 4 come out in
    // that order, base first.
    group.clear();
    for (int32_t k = 0; k < size_; ++k) group.push_back(doc.Layers().Extract(layerIndex_));
    doc.Layers().InsertAt(layerIndex_, std::move(merged));  // room left by the group
    doc.Layers().ClampCurrent();
    doc.Layers().Renumber();
    return true;
  };
  // The record is built on the layer at layerIndex_, which must already be the merged one:
  // StepMerged compares its serial with LayerSerial.
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    auto undo = std::make_unique<CTakenGroupUndo>(ukMergeLinkGroup, *doc.State.LayerAt(layerIndex_),
                                                  layerIndex_, serials, -1, currentBefore);
    undo->Layers = std::move(group);  // its capacity holds the whole group
    // Hands the layers back from the record to group, so that Revert has them to put into the list
    // again.
    return RegisterRecord(doc, std::move(undo),
                          [&](CTakenGroupUndo& record) { group = std::move(record.Layers); });
  };
  run.Revert = [&] {
    // The merged layer goes out first, so the members return to their old indices, from the base
    // upwards.
    merged = doc.Layers().Extract(layerIndex_);
    for (int32_t k = 0; k < size_; ++k)
      doc.Layers().InsertAt(layerIndex_ + k, std::move(group[size_t(k)]));
    doc.Layers().Renumber();
    doc.Layers().SetCurrent(currentBefore);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  // Frees any layers still held here that were not handed over to an undo record.
  group.clear();
  FinishListChange(doc, flow, layerIndex_);
  doc.Picture.UpdatePreviews(false, layerIndex_, 0, 0, doc.State.CanvasWidth(),
                             doc.State.CanvasHeight());
  return true;
}

bool CDeleteLinkGroupCommand::ToPacket(const TDocumentParts& doc, const TCommandContext&,
                                       TCommandPacket& packet) const {
  const CLayerData* base = doc.State.LayerAt(layerIndex_);
  if (!base) return false;
  packet = LinkGroupPacket(LinkCode::kDeleteGroup, layerIndex_,
                           (uint32_t(doc.State.LayerCount()) << 16) + uint32_t(base->LinkLevel()),
                           static_cast<uint32_t>(size_));
  return true;
}

// Takes a whole group out of the list. Memory for the layers and serials is obtained before the
// document is touched, so a shortage there leaves it unchanged.
bool CDeleteLinkGroupCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  // Besides matching the present group, the size must be below the layer count, so at least one
  // layer stays.
  if (!doc.State.IsValidLayerIndex(layerIndex_) || !doc.State.CanDeleteLinkGroup(layerIndex_) ||
      size_ != doc.State.LinkGroupSize(layerIndex_) || size_ >= doc.State.LayerCount())
    return false;
  const int32_t currentBefore = doc.State.CurrentLayerIndex();
  // The layer below the group becomes current: a base at 4 gives 3. For a group at the bottom it
  // is 0, which by then is the layer that lay directly above the group.
  const int32_t select = std::max(layerIndex_ - 1, 0);
  std::vector<std::unique_ptr<CLayerData>> group;
  std::vector<int32_t> serials;
  if (!TryAllocate([&] {
        group.reserve(size_t(size_));
        for (int32_t i = layerIndex_; i < layerIndex_ + size_; ++i)
          serials.push_back(doc.State.LayerAt(i)->SerialId());
      })) {
    ReportOutOfMemory();
    return false;
  }
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    group.clear();
    for (int32_t k = 0; k < size_; ++k) group.push_back(doc.Layers().Extract(layerIndex_));
    doc.Layers().ClampCurrent();
    doc.Layers().Renumber();
    doc.Layers().SetCurrent(select);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    // The deleted layers have left the list, so the record is tied to the newly selected layer;
    // StepDeleted recognises the group by its serials instead.
    auto undo = std::make_unique<CTakenGroupUndo>(ukDeleteLinkGroup, *doc.State.LayerAt(select),
                                                  layerIndex_, serials, select, currentBefore);
    undo->Layers = std::move(group);
    return RegisterRecord(doc, std::move(undo),
                          [&](CTakenGroupUndo& record) { group = std::move(record.Layers); });
  };
  run.Revert = [&] {
    for (int32_t k = 0; k < size_; ++k)
      doc.Layers().InsertAt(layerIndex_ + k, std::move(group[size_t(k)]));
    doc.Layers().Renumber();
    doc.Layers().SetCurrent(currentBefore);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  group.clear();
  FinishListChange(doc, flow, select);
  return true;
}

// For a real group base, the last value is the number of members without the base, unlike the
// group size that the merge and delete packets carry.
bool CDeleteGroupBaseCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                       TCommandPacket& packet) const {
  std::vector<uint8_t> levels;
  if (!doc.State.IsValidLayerIndex(layerIndex_) || !doc.Layers().ReadLinkLevels(levels))
    return false;
  // A layer that bases no group is deleted as any.
  const int32_t members = GroupExtent(levels, layerIndex_);
  if (members <= 0) return CDeleteLayerCommand(layerIndex_).ToPacket(doc, context, packet);
  packet = LinkGroupPacket(LinkCode::kDeleteLayer, layerIndex_,
                           static_cast<uint32_t>(doc.State.LayerCount()),
                           static_cast<uint32_t>(members));
  return true;
}

// Deletes the base and keeps its members one level lower. With no members it hands over to the
// plain layer deletion, as ToPacket does, so that packet and action agree.
bool CDeleteGroupBaseCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!doc.State.IsValidLayerIndex(layerIndex_)) return false;
  const int32_t members = doc.Layers().LinkedAbove(layerIndex_, true);
  if (members <= 0) return CDeleteLayerCommand(layerIndex_).Run(doc, context);
  if (!doc.State.CanDeleteLayer() || !doc.State.IsValidLayerIndex(layerIndex_)) return false;
  const int32_t currentBefore = doc.State.CurrentLayerIndex();
  std::unique_ptr<CLayerData> taken;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    // The levels are lowered while the old indices still hold. With the base at 2 and two members,
    // layers 3 and 4 drop one level and then slide down to 2 and 3.
    for (int32_t k = layerIndex_ + 1; k <= layerIndex_ + members; ++k)
      doc.State.LayerAt(k)->AddLinkLevel(-1);
    taken = doc.Layers().ExtractLayer(layerIndex_);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterRecord(doc,
                          std::make_unique<CDeletedGroupBaseUndo>(std::move(taken), layerIndex_,
                                                                  members, currentBefore),
                          [&](CDeletedGroupBaseUndo& record) { taken = std::move(record.Layer); });
  };
  run.Revert = [&] {
    // The base goes back first, because the members are at the indices above layerIndex_ only once
    // it is in place again.
    doc.Layers().InsertAt(layerIndex_, std::move(taken));
    doc.Layers().Renumber();
    for (int32_t k = layerIndex_ + 1; k <= layerIndex_ + members; ++k)
      doc.State.LayerAt(k)->AddLinkLevel(1);
    doc.Layers().SetCurrent(currentBefore);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  taken.reset();
  // The selection is whatever the manager left as current after the extraction.
  FinishListChange(doc, flow, doc.Layers().Current);
  return true;
}

// ---- the records -----------------------------------------------------------------------------

namespace {
// An empty pointer counts as zero, so a layer that is back in the document is not charged to the
// record.
int64_t GroupLayerBytes(const std::unique_ptr<CLayerData>& layer) {
  return layer ? static_cast<int64_t>(layer->MemoryBytes()) : 0;
}
}  // namespace

CLinkLevelsUndo::CLinkLevelsUndo(const CLayerData& layer, int32_t count,
                                 std::vector<uint8_t> before, std::vector<uint8_t> after)
    : CUndoRecord(ukLinkLevels, &layer),
      count_(count),
      before_(std::move(before)),
      after_(std::move(after)) {
  LayerIndex = layer.Index();
}

// Swaps the whole level list and not just the one group's part. The layer is looked up by serial,
// which also gives its present index for the caller.
bool CLinkLevelsUndo::Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) {
  int32_t at = -1;
  CLayerData* layer = nullptr;
  if (!doc.Layers().FindBySerial(LayerSerial, at, layer)) return false;
  const std::vector<uint8_t>& use = Undone == 0 ? before_ : after_;
  // Takes the smallest of the recorded count, the present layer count and the list length, so no
  // level is read or written past an end.
  const int32_t count =
      std::min<int32_t>({count_, doc.State.LayerCount(), static_cast<int32_t>(use.size())});
  if (count <= 0 || !doc.Layers().ApplyLinkLevels(use, 0, count)) return false;
  index = at;
  rect = LayerBlockRect(*layer);
  // The direction flips on success only, so a refused step leaves the record ready for the same
  // direction.
  Undone ^= 1;
  return true;
}

// The base class is initialised before the members, so base.get() is still valid there, before the
// pointer moves into Layer.
CDeletedGroupBaseUndo::CDeletedGroupBaseUndo(std::unique_ptr<CLayerData> base, int32_t position,
                                             int32_t members, int32_t currentBefore)
    : CUndoRecord(ukDeleteGroupBase, base.get()),
      Layer(std::move(base)),
      position_(position),
      members_(members),
      currentBefore_(currentBefore) {}

CDeletedGroupBaseUndo::~CDeletedGroupBaseUndo() = default;

int64_t CDeletedGroupBaseUndo::HeldBytes() const { return GroupLayerBytes(Layer); }

// The record owns the base while the deletion stands and gives it up on undo; Layer must therefore
// be filled before an undo and empty before a redo.
bool CDeletedGroupBaseUndo::Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) {
  const int32_t at = position_, members = members_;
  if (members < 0) return false;
  if (Undone == 0) {
    // The base is not in the list yet, so its members occupy at up to at + members - 1. With five
    // layers, base position 2 and three members, 2 + 3 = 5 just fits. The sum is done in 64 bits
    // so it cannot overflow.
    if (!Layer || at < 0 || at > doc.State.LayerCount() ||
        int64_t{at} + members > doc.State.LayerCount())
      return false;
    // Room is made before Layer is moved out, so a shortage of memory leaves the base in the
    // record.
    if (!doc.Layers().Reserve(1)) return RefuseStep(doc, true);
    doc.Layers().InsertLayer(at, std::move(Layer));
    for (int32_t k = at + 1; k <= at + members; ++k) doc.State.LayerAt(k)->AddLinkLevel(1);
    index = std::clamp(currentBefore_, 0, doc.State.LastLayerIndex());
    rect = LayerBlockRect(*doc.State.LayerAt(at));
  } else {
    const CLayerData* base = doc.State.LayerAt(at);
    // Now the base is in the list and the last member is at at + members, hence the limit is the
    // last index: in the same example, six layers and 2 + 3 = 5. The serial makes sure that the
    // right layer is removed.
    if (Layer || !base || base->SerialId() != LayerSerial ||
        int64_t{at} + members > doc.State.LastLayerIndex())
      return false;
    // Read before the extraction, while the base is still at this index.
    rect = LayerBlockRect(*base);
    for (int32_t k = at + 1; k <= at + members; ++k) doc.State.LayerAt(k)->AddLinkLevel(-1);
    Layer = doc.Layers().ExtractLayer(at);
    index = doc.Layers().Current;
  }
  Undone ^= 1;
  return true;
}

// Serves both the merge and the deletion of a group; kind decides which step runs. The caller
// fills Layers afterwards, and selectAfter has no part in a merge.
CTakenGroupUndo::CTakenGroupUndo(uint8_t kind, const CLayerData& layer, int32_t position,
                                 std::vector<int32_t> serials, int32_t selectAfter,
                                 int32_t currentBefore)
    : CUndoRecord(kind, &layer),
      position_(position),
      serials_(std::move(serials)),
      selectAfter_(selectAfter),
      currentBefore_(currentBefore) {}

CTakenGroupUndo::~CTakenGroupUndo() = default;

int64_t CTakenGroupUndo::HeldBytes() const {
  int64_t bytes = 0;
  for (const auto& layer : Layers) bytes += GroupLayerBytes(layer);
  return bytes;
}

bool CTakenGroupUndo::Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) {
  if (!(Kind == ukMergeLinkGroup ? StepMerged(doc, index) : StepDeleted(doc, index))) return false;
  doc.Layers().Renumber();
  // A merge reports the rectangle of the layer at the group's position, a deletion that of the
  // layer that becomes current. The index is clamped so that it names an existing layer.
  const int32_t shown =
      Kind == ukMergeLinkGroup ? position_ : std::clamp(index, 0, doc.State.LastLayerIndex());
  rect = LayerBlockRect(*doc.State.LayerAt(shown));
  Undone ^= 1;
  return true;
}

// Undo: the merged layer (LayerSerial) at the position goes out and the
// group's layers come back; redo: the other way round.
bool CTakenGroupUndo::StepMerged(const TDocumentParts& doc, int32_t& index) {
  CLayerMngr& layers = doc.Layers();
  const int32_t a = position_, n = static_cast<int32_t>(serials_.size());
  // Layers alternates between the n members and the one merged layer. It must keep room for n, so
  // that a redo can collect the members without allocating halfway.
  if (n < 1 || Layers.capacity() < size_t(n)) return false;
  if (Undone == 0) {
    const CLayerData* merged = doc.State.LayerAt(a);
    if (!merged || merged->SerialId() != LayerSerial || Layers.size() != size_t(n)) return false;
    for (const auto& item : Layers)
      if (!item) return false;
    // Asked for before the first change, so a refusal leaves both the list and the record as they
    // were.
    if (!layers.Reserve(n)) return RefuseStep(doc, true);
    std::unique_ptr<CLayerData> out = layers.Extract(a);
    for (int32_t k = 0; k < n; ++k) layers.InsertAt(a + k, std::move(Layers[size_t(k)]));
    Layers.clear();
    Layers.push_back(std::move(out));  // within the capacity: no memory
    index = std::clamp(currentBefore_, 0, doc.State.LastLayerIndex());
  } else {
    // A redo expects just the merged layer in the record, and the next lines require the same
    // members in the same order at the position.
    if (Layers.size() != 1 || !Layers[0] || int64_t{a} + n > doc.State.LayerCount()) return false;
    for (int32_t k = 0; k < n; ++k)
      if (doc.State.LayerAt(a + k)->SerialId() != serials_[size_t(k)]) return false;
    // Moved out before the clear, which would otherwise destroy it.
    std::unique_ptr<CLayerData> merged = std::move(Layers[0]);
    Layers.clear();
    for (int32_t k = 0; k < n; ++k) Layers.push_back(layers.Extract(a));
    layers.InsertAt(a, std::move(merged));
    index = a;
  }
  return true;
}

// Undo: the group's layers come back at the position; redo: they go out
// again.
bool CTakenGroupUndo::StepDeleted(const TDocumentParts& doc, int32_t& index) {
  CLayerMngr& layers = doc.Layers();
  const int32_t a = position_, n = static_cast<int32_t>(serials_.size());
  // Here Layers keeps n slots in both directions: filled while the group is deleted, empty while
  // it is in the document.
  if (n < 1 || Layers.size() != size_t(n) || a < 0) return false;
  if (Undone == 0) {
    if (a > doc.State.LayerCount()) return false;
    for (const auto& item : Layers)
      if (!item) return false;
    if (!layers.Reserve(n)) return RefuseStep(doc, true);
    // Moving a unique_ptr leaves its slot null, and the redo below relies on that to see that the
    // group was handed back.
    for (int32_t k = 0; k < n; ++k) layers.InsertAt(a + k, std::move(Layers[size_t(k)]));
    index = std::clamp(currentBefore_, 0, doc.State.LayerCount() - 1);
  } else {
    // The group may end at the top; one layer at least stays.
    if (int64_t{a} + n > doc.State.LayerCount() || n >= doc.State.LayerCount()) return false;
    // The slots and serials are checked for the whole group before the first extraction, so a
    // mismatch cannot leave it half removed.
    for (int32_t k = 0; k < n; ++k)
      if (Layers[size_t(k)] || doc.State.LayerAt(a + k)->SerialId() != serials_[size_t(k)])
        return false;
    for (int32_t k = 0; k < n; ++k) Layers[size_t(k)] = layers.Extract(a);
    index = std::clamp(selectAfter_, 0, doc.State.LayerCount() - 1);
  }
  return true;
}

CMovedGroupUndo::CMovedGroupUndo(const CLayerData& base, int32_t from, int32_t to, int32_t count,
                                 int32_t currentBefore, std::vector<uint8_t> before,
                                 std::vector<uint8_t> after)
    : CUndoRecord(ukMoveLinkGroup, &base),
      from_(from),
      to_(to),
      count_(count),
      currentBefore_(currentBefore),
      before_(std::move(before)),
      after_(std::move(after)) {}

// Undo and redo are the same move with the ends exchanged, each followed by the level list of the
// state it returns to.
bool CMovedGroupUndo::Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) {
  const int32_t from = Undone == 0 ? to_ : from_;
  const int32_t to = Undone == 0 ? from_ : to_;
  const int32_t n = count_;
  const CLayerData* base = doc.State.LayerAt(from);
  // The base must be where the last step left it, and the block must fit at both ends: with six
  // layers and a block of three, neither index may exceed 3.
  if (!base || base->SerialId() != LayerSerial || n < 1 ||
      int64_t{from} + n > doc.State.LayerCount() || int64_t{to} + n > doc.State.LayerCount())
    return false;
  const std::vector<uint8_t>& use = Undone == 0 ? before_ : after_;
  // The lists are by position and cover the whole document, so they are of use only while the
  // layer count is the recorded one.
  if (use.size() != size_t(doc.State.LayerCount())) return false;
  // The move comes first, as the level list describes the order after it.
  doc.Layers().MoveBlock(from, n, to);
  doc.Layers().ApplyLinkLevels(use, 0, doc.State.LayerCount());
  index = Undone == 0 ? std::clamp(currentBefore_, 0, doc.State.LastLayerIndex()) : to;
  rect = LayerBlockRect(*doc.State.LayerAt(to));
  Undone ^= 1;
  return true;
}

}  // namespace kp
