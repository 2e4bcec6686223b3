// The merges of layers: the visible layers into one, a layer into the one
// below.
#include "document/commands/layer_merge.h"

#include <algorithm>
#include <new>

#include "document/command_report.h"
#include "document/commands/layer_list.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layercomposite.h"
#include "document/layermngr.h"
#include "document/paper.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_codecs.h"
#include "events/packet_codecs_layer.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

// Builds merged layers, swaps them into the layer list and keeps the layers that leave so that
// undo can bring them back. Merging the visible layers composes a new layer aside in Prepare and
// changes the list in Apply, while merging down lets the layer manager compose inside Apply. The
// undo record is registered after Apply, because it takes over the layers that left; when it is
// refused they move back into Run's locals and Revert reinserts them. Later the record's Step
// trades held layers for listed ones, checking serial ids and positions before it moves anything.
std::unique_ptr<CLayerData> NewMergeTarget(const TDocumentParts& doc, int32_t index,
                                           const TRectLTRB& bounds, const CLayerData& base) {
  // Widened to 64 bits before subtracting, so that bounds far apart cannot overflow before the
  // size test below.
  const int64_t w = int64_t{bounds.r} - bounds.l, h = int64_t{bounds.b} - bounds.t;
  if (w > kMaxTiledImageSide || h > kMaxTiledImageSide) return nullptr;
  std::unique_ptr<CLayerData> merged;
  if (!TryAllocate([&] { merged = std::make_unique<CLayerData>(index, false); })) return nullptr;
  merged->ThumbEdge = doc.Layers().ThumbWidth;
  if (!merged->Init(static_cast<int32_t>(w), static_cast<int32_t>(h),
                    static_cast<uint32_t>(RowIndex(base.BlendRow()))))
    return nullptr;
  // The neutral fill runs while the layer still has base's blend row; row 3 is set only
  // afterwards.
  FillLayerNeutral(*merged);
  merged->SetBlendRow(3);
  // The window is the canvas seen from the block: with bounds.l = -20 the block starts 20 pixels
  // left of the canvas, so WindowX is 20.
  merged->WindowX = -bounds.l;
  merged->WindowY = -bounds.t;
  merged->WindowWidth = doc.State.CanvasWidth();
  merged->WindowHeight = doc.State.CanvasHeight();
  merged->Name = base.Name;
  return merged;
}

// ---- the visible layers --------------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CMergeVisibleCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                   ImageCode code) {
  if (code == ImageCode::kMergeVisibleSimple) {
    SEmptyPacket p;
    if (!PacketDecoded(bytes, p)) return nullptr;
    auto command = std::make_unique<CMergeVisibleCommand>(0, 0);
    command->simple_ = true;
    return command;
  }
  // Only kind and value are used. The lowest layer in the packet is not read back, since Run finds
  // it again from the document.
  SMergeVisiblePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CMergeVisibleCommand>(p.kind, p.value);
}

bool CMergeVisibleCommand::ToPacket(const TDocumentParts& doc, const TCommandContext&,
                                    TCommandPacket& packet) const {
  if (simple_) {
    packet = TCommandPacket::Of(ImageCode::kMergeVisibleSimple, SEmptyPacket{});
    return true;
  }
  // Needs the list as it is before the merge: the same test as in Run finds the lowest layer, and
  // a refused merge yields no packet.
  int32_t lowest = -1;
  if (!doc.State.CanMergeVisible(lowest, kind_, flags_)) return false;
  SMergeVisiblePacket p;
  p.value1 = static_cast<uint16_t>(doc.State.CurrentLayerIndex());
  p.value2 = static_cast<uint16_t>(lowest);
  p.kind = static_cast<uint8_t>(kind_);
  // The flags go in twice: cut to one byte here and uncut in value, which is the field FromPacket
  // reads.
  p.flags = static_cast<uint8_t>(flags_);
  p.value = flags_;
  packet = TCommandPacket::Of(ImageCode::kMergeVisible, p);
  return true;
}

// Prepare makes the merged layer and notes which layers will leave, Apply exchanges them in the
// list, and RegisterUndo hands them to the record. Revert undoes Apply alone.
bool CMergeVisibleCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  int32_t lowest = -1;
  if (!doc.State.CanMergeVisible(lowest, kind_, flags_)) return false;
  ScopedWaitCursor wait;
  const CLayerData& bottom = *doc.State.LayerAt(lowest);
  TRectLTRB bounds;
  doc.State.AllLayerBoundsByVisibility(bounds, true);
  // The merged layer is made whole before the document changes: a failure
  // on the way leaves every layer where it was.
  auto fail = [] {
    LeaveMessage(Text(TextId::LayerMemoryWarning));
    return false;
  };
  std::unique_ptr<CLayerData> merged;
  const int32_t currentBefore = doc.State.CurrentLayerIndex();
  // The layers that leave, with the places they come back to.
  std::vector<std::unique_ptr<CLayerData>> removed;
  // Positions are those before the merge, in ascending order, and serials runs parallel to them.
  // Apply, Revert and the record's Step all depend on that order.
  std::vector<int32_t> positions, serials;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Prepare = [&] {
    merged = NewMergeTarget(doc, 0, bounds, bottom);
    if (!merged) return fail();
    {
      // The slots are cleared once and passed on from layer to layer, so EffectiveDensity is
      // called from the lowest layer upwards and for skipped layers too. Moving the call behind
      // the visibility test would change what the slots hold for the layers above.
      IDocumentPicture::TLevelSlot stack[IDocumentPicture::kLevelSlots] = {};
      CBlockImage::TOperation operation(*merged->Pixels);
      for (int32_t i = lowest; i <= doc.State.LastLayerIndex(); ++i) {
        const CLayerData& layer = *doc.State.LayerAt(i);
        const int32_t density = doc.Picture.EffectiveDensity(layer, stack);
        if (density == 0 || !layer.Visible || !layer.Pixels) continue;
        TRectLTRB lb;
        layer.BlockBounds(lb);
        // Where the layer's block falls in the merged block: with bounds.l = -20 and lb.l = 35 it
        // starts at x = 55.
        const TPoint place{lb.l - bounds.l, lb.t - bounds.t};
        bool ok;
        if (kind_ == 0) {
          // A copy of the parameters takes the effective density, so the source layer keeps its
          // own.
          TLayerBlendParams params = layer.Params();
          params.Density = density;
          ok = merged->Pixels->CompositeRectFrom(*layer.Pixels, params, layer.Pixels->WholeRect(),
                                                 place);
        } else {
          ok = MergeWithDescriptor(*merged, layer, place, flags_, layer.Pixels->WholeRect(),
                                   static_cast<uint8_t>(density));
        }
        if (!ok) return fail();
      }
    }
    // Comes after the last composite, because it sets the alpha of the whole block.
    if (kind_ == 0) merged->SetAlpha(255);
    merged->Pixels->CompactTiles();
    merged->ResizeThumbnailTo(doc.Layers().ThumbWidth, doc.Layers().ThumbHeight);
    merged->UpdateThumbnail();
    // The lowest layer is left out, as it is replaced and not extracted. With layers 0 to 5,
    // lowest 1 and layers 1, 3 and 5 visible, positions becomes {3, 5}.
    for (int32_t i = lowest + 1; i <= doc.State.LastLayerIndex(); ++i)
      if (doc.State.LayerAt(i)->Visible) {
        positions.push_back(i);
        serials.push_back(doc.State.LayerAt(i)->SerialId());
      }
    // Room for the layers that leave and for the former bottom one is taken here, so the
    // insertions in Apply never have to allocate.
    if (!TryAllocate([&] { removed.reserve(positions.size() + 1); })) return fail();
    return true;
  };
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    // Clearing a vector keeps its capacity, so the room reserved in Prepare is still there. Slot 0
    // then waits for the former bottom layer.
    removed.clear();
    removed.emplace_back();
    // From the top down, so that an extraction does not shift the positions still to come.
    // Inserting behind slot 0 restores ascending order: for {3, 5} layer 5 goes in first, then
    // layer 3 before it.
    for (size_t k = positions.size(); k-- > 0;)
      removed.insert(removed.begin() + 1, doc.Layers().Extract(positions[k]));
    // All extracted layers lay above lowest, so its index still holds.
    removed[0] = doc.Layers().ReplaceLayer(lowest, std::move(merged));
    // The list may now be shorter than the current index.
    doc.Layers().ClampCurrent();
    doc.Layers().Renumber();
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    // LayerAt(lowest) is the merged layer by now, and its serial id is what an undo will look for.
    // Positions are copied, not moved, because Revert still needs them.
    auto undo = std::make_unique<CMergeVisibleUndo>(*doc.State.LayerAt(lowest), lowest,
                                                    currentBefore, positions, serials);
    // Kept because undo gives up its pointer below. A refused record stays owned by the local
    // record, so the layers can still be taken out of it through this reference.
    CMergeVisibleUndo& merge = *undo;
    merge.Layers = std::move(removed);
    std::unique_ptr<CUndoData> record = std::move(undo);
    if (doc.History.RegisterUndo(record)) return true;
    removed = std::move(merge.Layers);
    return false;
  };
  run.Revert = [&] {
    merged = doc.Layers().ReplaceLayer(lowest, std::move(removed[0]));
    // Upwards, so that each layer finds everything below it back in place. For {3, 5} the list 0,
    // 1, 2, 4 takes layer 3 at index 3, then layer 5 at index 5, its end.
    for (size_t k = 0; k < positions.size(); ++k)
      doc.Layers().InsertAt(positions[k], std::move(removed[k + 1]));
    doc.Layers().Renumber();
    doc.Layers().SetCurrent(currentBefore);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  // When no record took them, the layers merged away are freed here, before the picture is
  // recomposed.
  removed.clear();
  FinishListChange(doc, flow, lowest);
  doc.Picture.UpdateAllLayerThumbnails();
  return true;
}

// ---- a layer into the one below --------------------------------------------------------------

CMergeDownCommand CMergeDownCommand::BindLower(int32_t layerIndex) {
  // The flags stay 0, which is what Merge passes on when this form is recorded.
  CMergeDownCommand command(layerIndex, 0);
  command.withFlags_ = false;
  return command;
}

std::unique_ptr<IDocumentCommand> CMergeDownCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                LayerCode code) {
  if (code == LayerCode::kBindLower) {
    // The packet's value, the lower layer, is ignored: the target is always the layer directly
    // below.
    SLayerValuePacket p;
    if (!PacketDecoded(bytes, p)) return nullptr;
    return std::make_unique<CMergeDownCommand>(BindLower(p.layer));
  }
  SMergeDownPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CMergeDownCommand>(p.layer, p.flags);
}

bool CMergeDownCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                 TCommandPacket& packet) const {
  const int32_t lower = layerIndex_ - 1;
  if (withFlags_)
    packet = TCommandPacket::Of(LayerCode::kMergeDown,
                                SMergeDownPacket{static_cast<uint16_t>(layerIndex_),
                                                 static_cast<uint16_t>(lower), flags_, 0});
  else
    packet = LayerValuePacket(LayerCode::kBindLower, layerIndex_, lower);
  packet.NamingLayerAgain();
  return true;
}

bool CMergeDownCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  if (!doc.State.IsValidLayerIndex(layerIndex_) || !doc.State.CanMergeDown(layerIndex_))
    return false;
  if (!withFlags_ && !doc.State.UsesAlphaLayers()) {
    // The older stream: drawn straight into the block below, unrecorded.
    ScopedWaitCursor wait;
    CLayerData& lower = *doc.State.LayerAt(layerIndex_ - 1);
    // Drawn before the deletion, since the upper layer is the source; on failure it stays in the
    // list.
    if (!lower.Pixels ||
        !CombineLayerIntoBlock(*doc.State.LayerAt(layerIndex_), *lower.Pixels, 0, 0))
      return false;
    doc.Layers().Delete(layerIndex_);
    FinishListChange(doc, flow, layerIndex_ - 1);
    return true;
  }
  return Merge(doc, context);
}

// The manager composes the result and hands the old lower layer out, then the upper layer is
// extracted. Both locals together are the state that Revert or the record puts back.
bool CMergeDownCommand::Merge(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  ScopedWaitCursor wait;
  const int32_t lower = layerIndex_ - 1;
  const int32_t currentBefore = doc.State.CurrentLayerIndex();
  // Read now, because after Apply another layer, or none, is at layerIndex_.
  const int32_t upperSerial = doc.State.LayerAt(layerIndex_)->SerialId();
  std::unique_ptr<CLayerData> oldLower, upper;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    // The manager shows its own message when the enlarged layer cannot be
    // made; both layers then stay as they were.
    if (!doc.Layers().MergeInto(lower, layerIndex_, flags_, &oldLower)) return false;
    // Only after MergeInto, which reads the upper layer from the list. Taking it out does not
    // shift the lower index.
    upper = doc.Layers().ExtractLayer(layerIndex_);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    auto undo = std::make_unique<CMergeDownUndo>(*doc.State.LayerAt(lower), upperSerial,
                                                 layerIndex_, lower, currentBefore);
    CMergeDownUndo& merge = *undo;
    // Both layers pass to the record and return to the locals when it is refused, so that Revert
    // has something to put back.
    merge.Lower = std::move(oldLower);
    merge.Upper = std::move(upper);
    std::unique_ptr<CUndoData> record = std::move(undo);
    if (doc.History.RegisterUndo(record)) return true;
    oldLower = std::move(merge.Lower);
    upper = std::move(merge.Upper);
    return false;
  };
  run.Revert = [&] {
    // The returned merged layer is dropped here. The lower layer is exchanged in place, so the
    // upper one goes back to its old index.
    doc.Layers().ReplaceLayer(lower, std::move(oldLower));
    doc.Layers().InsertAt(layerIndex_, std::move(upper));
    doc.Layers().Renumber();
    doc.Layers().SetCurrent(currentBefore);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  oldLower.reset();
  upper.reset();
  FinishListChange(doc, flow, lower);
  doc.Picture.UpdatePreviews(false, lower, 0, 0, doc.State.CanvasWidth(), doc.State.CanvasHeight());
  return true;
}

// ---- the records ----------------------------------------------------------------------------

namespace {
// An empty holder counts as 0 bytes, so a record reports only what it owns in its present state.
int64_t MergedLayerBytes(const std::unique_ptr<CLayerData>& layer) {
  return layer ? static_cast<int64_t>(layer->MemoryBytes()) : 0;
}
}  // namespace

CMergeVisibleUndo::CMergeVisibleUndo(const CLayerData& merged, int32_t bottom,
                                     int32_t currentBefore, std::vector<int32_t> positions,
                                     std::vector<int32_t> serials)
    : CUndoRecord(ukMergeVisible, &merged),
      bottom_(bottom),
      currentBefore_(currentBefore),
      positions_(std::move(positions)),
      serials_(std::move(serials)) {}

CMergeVisibleUndo::~CMergeVisibleUndo() = default;

// While the merge is in effect this is the former bottom layer and those merged away. While it is
// undone only the merged layer counts, the other slots being empty.
int64_t CMergeVisibleUndo::HeldBytes() const {
  int64_t bytes = 0;
  for (const auto& layer : Layers) bytes += MergedLayerBytes(layer);
  return bytes;
}

bool CMergeVisibleUndo::Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) {
  if (Layers.empty() || !Layers[0]) return false;
  const size_t n = positions_.size();
  // One slot for the bottom and one per position; any other count would send the loops below out
  // of range.
  if (Layers.size() != n + 1 || serials_.size() != n) return false;
  if (!doc.State.IsValidLayerIndex(bottom_)) return false;
  CLayerMngr& layers = doc.Layers();
  if (Undone == 0) {
    // The merged layer must still be at the bottom position.
    if (doc.State.LayerAt(bottom_)->SerialId() != LayerSerial) return false;
    // Tries the insertions on a count before any layer moves. A position may equal the count,
    // which appends: with 4 layers and {3, 5}, 3 fits into 4, then 5 fits into the 5 there are by
    // then.
    int64_t count = doc.State.LayerCount();
    for (size_t k = 0; k < n; ++k) {
      if (!Layers[k + 1] || positions_[k] <= bottom_ || positions_[k] > count) return false;
      ++count;
    }
    // With the room reserved, the exchange below is not stopped half-way for want of memory.
    if (!layers.Reserve(static_cast<int32_t>(n))) return RefuseStep(doc, true);
    // A local takes the merged layer first, since Layers[0] is the argument of the same call; then
    // the slot is filled again.
    std::unique_ptr<CLayerData> merged = layers.ReplaceLayer(bottom_, std::move(Layers[0]));
    Layers[0] = std::move(merged);
    for (size_t k = 0; k < n; ++k) layers.InsertAt(positions_[k], std::move(Layers[k + 1]));
    layers.Renumber();
    // The list has at least the bottom layer, so the clamp's upper end is not below 0.
    index = std::clamp(currentBefore_, 0, doc.State.LastLayerIndex());
  } else {
    // Redo demands an empty slot and the very same layer at every position before it extracts the
    // first one.
    for (size_t k = 0; k < n; ++k) {
      const CLayerData* layer = doc.State.LayerAt(positions_[k]);
      if (Layers[k + 1] || !layer || layer->SerialId() != serials_[k]) return false;
    }
    // From the top down, as in Apply, so the lower positions stay right.
    for (size_t k = n; k-- > 0;) Layers[k + 1] = layers.Extract(positions_[k]);
    std::unique_ptr<CLayerData> old = layers.ReplaceLayer(bottom_, std::move(Layers[0]));
    Layers[0] = std::move(old);
    index = bottom_;
  }
  rect = LayerBlockRect(*doc.State.LayerAt(bottom_));
  Undone ^= 1;
  return true;
}

CMergeDownUndo::CMergeDownUndo(const CLayerData& merged, int32_t upperSerial, int32_t upper,
                               int32_t lower, int32_t currentBefore)
    : CUndoRecord(ukMergeDown, &merged),
      upper_(upper),
      lower_(lower),
      lowerSerial_(merged.SerialId()),
      currentBefore_(currentBefore) {
  // Replaces the serial id the base class took from the merged layer. Step finds the lower layer
  // by lowerSerial_ and the upper one by LayerSerial.
  LayerSerial = upperSerial;
}

CMergeDownUndo::~CMergeDownUndo() = default;

int64_t CMergeDownUndo::HeldBytes() const {
  return MergedLayerBytes(Lower) + MergedLayerBytes(Upper);
}

bool CMergeDownUndo::Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) {
  if (!Lower) return false;
  const CLayerData* atLower = doc.State.LayerAt(lower_);
  // This one test serves both directions, because the old lower layer and the merged one share a
  // serial id.
  if (!atLower || atLower->SerialId() != lowerSerial_ || upper_ != lower_ + 1) return false;
  CLayerMngr& layers = doc.Layers();
  if (Undone == 0) {
    // upper_ may equal the layer count, when the upper layer was the topmost and is appended
    // again.
    if (!Upper || upper_ > doc.State.LayerCount()) return false;
    if (!layers.Reserve(1)) return RefuseStep(doc, true);
    // Inserting above lower_ leaves that index valid for the exchange that follows.
    layers.InsertAt(upper_, std::move(Upper));
    std::unique_ptr<CLayerData> merged = layers.ReplaceLayer(lower_, std::move(Lower));
    Lower = std::move(merged);
    index = std::clamp(currentBefore_, 0, doc.State.LastLayerIndex());
    rect = LayerBlockRect(*doc.State.LayerAt(upper_));
  } else {
    const CLayerData* atUpper = doc.State.LayerAt(upper_);
    // Upper must be empty, or the extraction below would destroy a layer still held.
    if (Upper || !atUpper || atUpper->SerialId() != LayerSerial) return false;
    Upper = layers.Extract(upper_);
    std::unique_ptr<CLayerData> old = layers.ReplaceLayer(lower_, std::move(Lower));
    Lower = std::move(old);
    index = lower_;
    rect = LayerBlockRect(*doc.State.LayerAt(lower_));
  }
  Undone ^= 1;
  return true;
}

}  // namespace kp
