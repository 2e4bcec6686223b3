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
bool LinkLevelsAround(const TPaperState& paper, int32_t layerIndex, bool link,
                      std::vector<uint8_t>& before, std::vector<uint8_t>& after) {
  if (!paper.LayerManager().ReadLinkLevels(before) || !TryAllocate([&] { after = before; }))
    return false;
  const int32_t members = GroupExtent(before, layerIndex);
  if (members < 0) return false;
  for (int32_t k = layerIndex; k <= layerIndex + members; ++k)
    after[size_t(k)] = static_cast<uint8_t>(after[size_t(k)] + (link ? 1 : 255));
  return true;
}

// The packet (5, code) of a group: the base, a word and two dwords.
TCommandPacket LinkGroupPacket(LinkCode code, int32_t layerIndex, uint32_t value2,
                               uint32_t value3) {
  return TCommandPacket::Of(
      code, SLinkGroupPacket{static_cast<uint16_t>(layerIndex), 0, value2, value3});
}

}  // namespace

bool CanChangeLinkAt(TPaper& paper, int32_t layerIndex, bool link, bool refresh) {
  return link ? paper.LayerManager().CanLink(layerIndex, refresh)
              : paper.LayerManager().CanUnlink(layerIndex, refresh);
}

// ---- made from their packets -------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CLayerLinkCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                LinkCode code) {
  SLinkChangePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CLayerLinkCommand>(p.layer, code == LinkCode::kLink);
}

std::unique_ptr<IDocumentCommand> CMoveLinkGroupCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SLinkGroupPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CMoveLinkGroupCommand>(p.layer, int32_t(p.value2 & 0xFFFF),
                                                 int32_t(p.value3));
}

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

std::unique_ptr<IDocumentCommand> CDeleteGroupBaseCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SLinkGroupPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CDeleteGroupBaseCommand>(p.layer);
}

// ---- the commands ------------------------------------------------------------------------

bool CLayerLinkCommand::ToPacket(const TPaper& paper, const TCommandContext&,
                                 TCommandPacket& packet) const {
  // The link level of every layer before and after the command.
  std::vector<uint8_t> levels, after;
  if (!LinkLevelsAround(paper, layerIndex_, link_, levels, after) || levels.size() > 0xFFFF)
    return false;
  const auto count = static_cast<uint16_t>(levels.size());
  levels.insert(levels.end(), after.begin(), after.end());
  SLinkChangePacket p;
  p.layer = static_cast<uint16_t>(layerIndex_);
  p.count = count;
  p.levels = levels;
  packet = TCommandPacket::Of(link_ ? LinkCode::kLink : LinkCode::kUnlink, p);
  return true;
}

bool CLayerLinkCommand::Run(TPaper& paper, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!paper.IsValidLayerIndex(layerIndex_) || !paper.LayerManager().RefreshLinkLevels() ||
      !CanChangeLinkAt(paper, layerIndex_, link_, false))
    return false;
  std::vector<uint8_t> before, after;
  if (!LinkLevelsAround(paper, layerIndex_, link_, before, after)) return false;
  const int32_t count = paper.LayerCount();
  TRecordedCommand run;
  run.Record = RecordsPacket(*this, paper, context);
  run.RegisterUndo = [&] {
    return RegisterRecord(paper, std::make_unique<CLinkLevelsUndo>(*paper.LayerAt(layerIndex_),
                                                                   count, before, after));
  };
  run.Apply = [&] {
    if (flow) paper.LoadFlowImage(*flow, layerIndex_, false);
    return paper.LayerManager().ChangeLink(layerIndex_, link_, true);
  };
  if (!paper.RunRecorded(record, run)) return false;
  paper.SetModified(true);
  paper.RedrawLayer(layerIndex_, true);
  if (paper.Observer()) paper.Observer()->RedrawLayerList();
  return true;
}

bool CMoveLinkGroupCommand::ToPacket(const TPaper& paper, const TCommandContext&,
                                     TCommandPacket& packet) const {
  const CLayerData* base = paper.LayerAt(layerIndex_);
  if (!base) return false;
  packet = LinkGroupPacket(LinkCode::kMoveTo, layerIndex_,
                           (uint32_t(base->LinkLevel()) << 16) + uint32_t(size_),
                           static_cast<uint32_t>(target_));
  return true;
}

bool CMoveLinkGroupCommand::Run(TPaper& paper, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!paper.IsValidLayerIndex(layerIndex_) ||
      !paper.LayerManager().CanMoveGroup(target_, layerIndex_, true, size_))
    return false;
  const int32_t currentBefore = paper.CurrentLayerIndex();
  const CLayerData& base = *paper.LayerAt(layerIndex_);
  const int32_t baseLevel = base.LinkLevel();
  std::vector<uint8_t> before;
  if (!paper.LayerManager().ReadLinkLevels(before)) return false;
  int32_t moved = -1;
  TRecordedCommand run;
  run.Record = RecordsPacket(*this, paper, context);
  run.Apply = [&] {
    moved = paper.LayerManager().MoveGroup(target_, layerIndex_, size_);
    if (moved < 0) {
      if (record) LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::vector<uint8_t> after;
    if (!paper.LayerManager().ReadLinkLevels(after)) throw std::bad_alloc();
    return RegisterRecord(paper, std::make_unique<CMovedGroupUndo>(*paper.LayerAt(moved),
                                                                   layerIndex_, moved, size_,
                                                                   currentBefore, before,
                                                                   std::move(after)));
  };
  run.Revert = [&] {
    paper.LayerManager().MoveBlock(moved, size_, layerIndex_);
    paper.LayerManager().ApplyLinkLevels(before, 0, paper.LayerCount());
    paper.LayerManager().SetCurrent(currentBefore);
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishListChange(paper, flow, moved);
  return true;
}

bool CMergeLinkGroupCommand::ToPacket(const TPaper& paper, const TCommandContext&,
                                      TCommandPacket& packet) const {
  const CLayerData* base = paper.LayerAt(layerIndex_);
  if (!base) return false;
  packet = LinkGroupPacket(LinkCode::kMergeDown, layerIndex_,
                           (uint32_t(paper.LayerCount()) << 16) + uint32_t(base->LinkLevel()),
                           static_cast<uint32_t>(size_));
  return true;
}

bool CMergeLinkGroupCommand::Run(TPaper& paper, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!paper.IsValidLayerIndex(layerIndex_) || size_ <= 1 ||
      size_ != paper.LinkGroupSize(layerIndex_))
    return false;
  ScopedWaitCursor wait;
  const CLayerData& base = *paper.LayerAt(layerIndex_);
  auto fail = [] {
    LeaveMessage(Text(TextId::LayerMemoryWarning));
    return false;
  };
  TRectLTRB bounds;
  paper.LayerBoundsByVisibility(layerIndex_, size_, bounds, true);
  std::unique_ptr<CLayerData> merged;
  std::vector<std::unique_ptr<CLayerData>> group;
  const int32_t currentBefore = paper.CurrentLayerIndex();
  std::vector<int32_t> serials;
  TRecordedCommand run;
  // The merged layer is made whole first: a failure leaves the document.
  run.Prepare = [&] {
    merged = NewMergeTarget(paper, layerIndex_, bounds, base);
    if (!merged) return fail();
    if (!TryAllocate([&] { group.reserve(size_t(size_)); })) return fail();
    merged->SetLinkLevel(base.LinkLevel());
    {
      // The chain below the group, then the group's own levels unscaled by it.
      TPaper::TLevelSlot stack[TPaper::kLevelSlots] = {};
      for (int32_t i = 0; i < layerIndex_; ++i) paper.EffectiveDensity(*paper.LayerAt(i), stack);
      for (int32_t l = 0; l <= std::min(base.LinkLevel(), TPaper::kLevelSlots - 1); ++l)
        stack[l].density = 255;
      CBlockImage::TOperation operation(*merged->Pixels);
      for (int32_t i = layerIndex_; i < layerIndex_ + size_; ++i) {
        const CLayerData& member = *paper.LayerAt(i);
        const int32_t density = paper.EffectiveDensity(member, stack);
        if (density == 0 || !member.Visible || !member.Pixels) continue;
        TRectLTRB mb;
        member.BlockBounds(mb);
        if (!MergeWithDescriptor(*merged, member, {mb.l - bounds.l, mb.t - bounds.t}, 0x30003,
                                 member.Pixels->WholeRect(), static_cast<uint8_t>(density)))
          return fail();
      }
      if (operation.Failed()) return false;
    }
    merged->Pixels->CompactTiles();
    merged->ResizeThumbnailTo(paper.LayerManager().ThumbWidth, paper.LayerManager().ThumbHeight);
    merged->UpdateThumbnail();
    for (int32_t i = layerIndex_; i < layerIndex_ + size_; ++i)
      serials.push_back(paper.LayerAt(i)->SerialId());
    return true;
  };
  run.Record = RecordsPacket(*this, paper, context);
  run.Apply = [&] {
    group.clear();
    for (int32_t k = 0; k < size_; ++k) group.push_back(paper.LayerManager().Extract(layerIndex_));
    paper.LayerManager().InsertAt(layerIndex_, std::move(merged));  // room left by the group
    paper.LayerManager().ClampCurrent();
    paper.LayerManager().Renumber();
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    auto undo = std::make_unique<CTakenGroupUndo>(ukMergeLinkGroup, *paper.LayerAt(layerIndex_),
                                                  layerIndex_, serials, -1, currentBefore);
    undo->Layers = std::move(group);  // its capacity holds the whole group
    return RegisterRecord(paper, std::move(undo),
                          [&](CTakenGroupUndo& record) { group = std::move(record.Layers); });
  };
  run.Revert = [&] {
    merged = paper.LayerManager().Extract(layerIndex_);
    for (int32_t k = 0; k < size_; ++k)
      paper.LayerManager().InsertAt(layerIndex_ + k, std::move(group[size_t(k)]));
    paper.LayerManager().Renumber();
    paper.LayerManager().SetCurrent(currentBefore);
  };
  if (!paper.RunRecorded(record, run)) return false;
  group.clear();
  FinishListChange(paper, flow, layerIndex_);
  paper.UpdatePreviews(false, layerIndex_, 0, 0, paper.CanvasWidth(), paper.CanvasHeight());
  return true;
}

bool CDeleteLinkGroupCommand::ToPacket(const TPaper& paper, const TCommandContext&,
                                       TCommandPacket& packet) const {
  const CLayerData* base = paper.LayerAt(layerIndex_);
  if (!base) return false;
  packet = LinkGroupPacket(LinkCode::kDeleteGroup, layerIndex_,
                           (uint32_t(paper.LayerCount()) << 16) + uint32_t(base->LinkLevel()),
                           static_cast<uint32_t>(size_));
  return true;
}

bool CDeleteLinkGroupCommand::Run(TPaper& paper, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!paper.IsValidLayerIndex(layerIndex_) || !paper.CanDeleteLinkGroup(layerIndex_) ||
      size_ != paper.LinkGroupSize(layerIndex_) || size_ >= paper.LayerCount())
    return false;
  const int32_t currentBefore = paper.CurrentLayerIndex();
  const int32_t level = paper.LayerAt(layerIndex_)->LinkLevel();
  const int32_t select = std::max(layerIndex_ - 1, 0);
  std::vector<std::unique_ptr<CLayerData>> group;
  std::vector<int32_t> serials;
  if (!TryAllocate([&] {
        group.reserve(size_t(size_));
        for (int32_t i = layerIndex_; i < layerIndex_ + size_; ++i)
          serials.push_back(paper.LayerAt(i)->SerialId());
      })) {
    ReportOutOfMemory(&paper);
    return false;
  }
  TRecordedCommand run;
  run.Record = RecordsPacket(*this, paper, context);
  run.Apply = [&] {
    group.clear();
    for (int32_t k = 0; k < size_; ++k) group.push_back(paper.LayerManager().Extract(layerIndex_));
    paper.LayerManager().ClampCurrent();
    paper.LayerManager().Renumber();
    paper.LayerManager().SetCurrent(select);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    auto undo = std::make_unique<CTakenGroupUndo>(ukDeleteLinkGroup, *paper.LayerAt(select),
                                                  layerIndex_, serials, select, currentBefore);
    undo->Layers = std::move(group);
    return RegisterRecord(paper, std::move(undo),
                          [&](CTakenGroupUndo& record) { group = std::move(record.Layers); });
  };
  run.Revert = [&] {
    for (int32_t k = 0; k < size_; ++k)
      paper.LayerManager().InsertAt(layerIndex_ + k, std::move(group[size_t(k)]));
    paper.LayerManager().Renumber();
    paper.LayerManager().SetCurrent(currentBefore);
  };
  if (!paper.RunRecorded(record, run)) return false;
  group.clear();
  FinishListChange(paper, flow, select);
  return true;
}

bool CDeleteGroupBaseCommand::ToPacket(const TPaper& paper, const TCommandContext& context,
                                       TCommandPacket& packet) const {
  std::vector<uint8_t> levels;
  if (!paper.IsValidLayerIndex(layerIndex_) || !paper.LayerManager().ReadLinkLevels(levels))
    return false;
  // A layer that bases no group is deleted as any.
  const int32_t members = GroupExtent(levels, layerIndex_);
  if (members <= 0) return CDeleteLayerCommand(layerIndex_).ToPacket(paper, context, packet);
  packet = LinkGroupPacket(LinkCode::kDeleteLayer, layerIndex_,
                           static_cast<uint32_t>(paper.LayerCount()),
                           static_cast<uint32_t>(members));
  return true;
}

bool CDeleteGroupBaseCommand::Run(TPaper& paper, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!paper.IsValidLayerIndex(layerIndex_)) return false;
  const int32_t members = paper.LayerManager().LinkedAbove(layerIndex_, true);
  if (members <= 0) return CDeleteLayerCommand(layerIndex_).Run(paper, context);
  if (!paper.CanDeleteLayer() || !paper.IsValidLayerIndex(layerIndex_)) return false;
  const int32_t currentBefore = paper.CurrentLayerIndex();
  std::unique_ptr<CLayerData> taken;
  TRecordedCommand run;
  run.Record = RecordsPacket(*this, paper, context);
  run.Apply = [&] {
    for (int32_t k = layerIndex_ + 1; k <= layerIndex_ + members; ++k)
      paper.LayerAt(k)->AddLinkLevel(-1);
    taken = paper.LayerManager().ExtractLayer(layerIndex_);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    return RegisterRecord(paper,
                          std::make_unique<CDeletedGroupBaseUndo>(std::move(taken), layerIndex_,
                                                                  members, currentBefore),
                          [&](CDeletedGroupBaseUndo& record) { taken = std::move(record.Layer); });
  };
  run.Revert = [&] {
    paper.LayerManager().InsertAt(layerIndex_, std::move(taken));
    paper.LayerManager().Renumber();
    for (int32_t k = layerIndex_ + 1; k <= layerIndex_ + members; ++k)
      paper.LayerAt(k)->AddLinkLevel(1);
    paper.LayerManager().SetCurrent(currentBefore);
  };
  if (!paper.RunRecorded(record, run)) return false;
  taken.reset();
  FinishListChange(paper, flow, paper.LayerManager().Current);
  return true;
}

// ---- the records -----------------------------------------------------------------------------

namespace {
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

bool CLinkLevelsUndo::Step(TPaper& paper, int32_t& index, TRectXYWH& rect) {
  int32_t at = -1;
  CLayerData* layer = nullptr;
  if (!paper.LayerManager().FindBySerial(LayerSerial, at, layer)) return false;
  const std::vector<uint8_t>& use = Undone == 0 ? before_ : after_;
  const int32_t count =
      std::min<int32_t>({count_, paper.LayerCount(), static_cast<int32_t>(use.size())});
  if (count <= 0 || !paper.LayerManager().ApplyLinkLevels(use, 0, count)) return false;
  index = at;
  rect = LayerBlockRect(*layer);
  Undone ^= 1;
  return true;
}

CDeletedGroupBaseUndo::CDeletedGroupBaseUndo(std::unique_ptr<CLayerData> base, int32_t position,
                                             int32_t members, int32_t currentBefore)
    : CUndoRecord(ukDeleteGroupBase, base.get()),
      Layer(std::move(base)),
      position_(position),
      members_(members),
      currentBefore_(currentBefore) {}

CDeletedGroupBaseUndo::~CDeletedGroupBaseUndo() = default;

int64_t CDeletedGroupBaseUndo::HeldBytes() const { return GroupLayerBytes(Layer); }

bool CDeletedGroupBaseUndo::Step(TPaper& paper, int32_t& index, TRectXYWH& rect) {
  const int32_t at = position_, members = members_;
  if (members < 0) return false;
  if (Undone == 0) {
    if (!Layer || at < 0 || at > paper.LayerCount() || int64_t{at} + members > paper.LayerCount())
      return false;
    if (!paper.LayerManager().Reserve(1)) return RefuseStep(paper, true);
    paper.LayerManager().InsertLayer(at, std::move(Layer));
    for (int32_t k = at + 1; k <= at + members; ++k) paper.LayerAt(k)->AddLinkLevel(1);
    index = std::clamp(currentBefore_, 0, paper.LastLayerIndex());
    rect = LayerBlockRect(*paper.LayerAt(at));
  } else {
    const CLayerData* base = paper.LayerAt(at);
    if (Layer || !base || base->SerialId() != LayerSerial ||
        int64_t{at} + members > paper.LastLayerIndex())
      return false;
    rect = LayerBlockRect(*base);
    for (int32_t k = at + 1; k <= at + members; ++k) paper.LayerAt(k)->AddLinkLevel(-1);
    Layer = paper.LayerManager().ExtractLayer(at);
    index = paper.LayerManager().Current;
  }
  Undone ^= 1;
  return true;
}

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

bool CTakenGroupUndo::Step(TPaper& paper, int32_t& index, TRectXYWH& rect) {
  if (!(Kind == ukMergeLinkGroup ? StepMerged(paper, index) : StepDeleted(paper, index)))
    return false;
  paper.LayerManager().Renumber();
  const int32_t shown =
      Kind == ukMergeLinkGroup ? position_ : std::clamp(index, 0, paper.LastLayerIndex());
  rect = LayerBlockRect(*paper.LayerAt(shown));
  Undone ^= 1;
  return true;
}

// Undo: the merged layer (LayerSerial) at the position goes out and the
// group's layers come back; redo: the other way round.
bool CTakenGroupUndo::StepMerged(TPaper& paper, int32_t& index) {
  CLayerMngr& layers = paper.LayerManager();
  const int32_t a = position_, n = static_cast<int32_t>(serials_.size());
  if (n < 1 || Layers.capacity() < size_t(n)) return false;
  if (Undone == 0) {
    const CLayerData* merged = paper.LayerAt(a);
    if (!merged || merged->SerialId() != LayerSerial || Layers.size() != size_t(n)) return false;
    for (const auto& item : Layers)
      if (!item) return false;
    if (!layers.Reserve(n)) return RefuseStep(paper, true);
    std::unique_ptr<CLayerData> out = layers.Extract(a);
    for (int32_t k = 0; k < n; ++k) layers.InsertAt(a + k, std::move(Layers[size_t(k)]));
    Layers.clear();
    Layers.push_back(std::move(out));  // within the capacity: no memory
    index = std::clamp(currentBefore_, 0, paper.LastLayerIndex());
  } else {
    if (Layers.size() != 1 || !Layers[0] || int64_t{a} + n > paper.LayerCount()) return false;
    for (int32_t k = 0; k < n; ++k)
      if (paper.LayerAt(a + k)->SerialId() != serials_[size_t(k)]) return false;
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
bool CTakenGroupUndo::StepDeleted(TPaper& paper, int32_t& index) {
  CLayerMngr& layers = paper.LayerManager();
  const int32_t a = position_, n = static_cast<int32_t>(serials_.size());
  if (n < 1 || Layers.size() != size_t(n) || a < 0) return false;
  if (Undone == 0) {
    if (a > paper.LayerCount()) return false;
    for (const auto& item : Layers)
      if (!item) return false;
    if (!layers.Reserve(n)) return RefuseStep(paper, true);
    for (int32_t k = 0; k < n; ++k) layers.InsertAt(a + k, std::move(Layers[size_t(k)]));
    index = std::clamp(currentBefore_, 0, paper.LayerCount() - 1);
  } else {
    // The group may end at the top; one layer at least stays.
    if (int64_t{a} + n > paper.LayerCount() || n >= paper.LayerCount()) return false;
    for (int32_t k = 0; k < n; ++k)
      if (Layers[size_t(k)] || paper.LayerAt(a + k)->SerialId() != serials_[size_t(k)])
        return false;
    for (int32_t k = 0; k < n; ++k) Layers[size_t(k)] = layers.Extract(a);
    index = std::clamp(selectAfter_, 0, paper.LayerCount() - 1);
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

bool CMovedGroupUndo::Step(TPaper& paper, int32_t& index, TRectXYWH& rect) {
  const int32_t from = Undone == 0 ? to_ : from_;
  const int32_t to = Undone == 0 ? from_ : to_;
  const int32_t n = count_;
  const CLayerData* base = paper.LayerAt(from);
  if (!base || base->SerialId() != LayerSerial || n < 1 ||
      int64_t{from} + n > paper.LayerCount() || int64_t{to} + n > paper.LayerCount())
    return false;
  const std::vector<uint8_t>& use = Undone == 0 ? before_ : after_;
  if (use.size() != size_t(paper.LayerCount())) return false;
  paper.LayerManager().MoveBlock(from, n, to);
  paper.LayerManager().ApplyLinkLevels(use, 0, paper.LayerCount());
  index = Undone == 0 ? std::clamp(currentBefore_, 0, paper.LastLayerIndex()) : to;
  rect = LayerBlockRect(*paper.LayerAt(to));
  Undone ^= 1;
  return true;
}

}  // namespace kp
