// The commands of the layer list (new, delete, duplicate, move, rename, the
// merges, trim, protect transparency) and of the layers' attributes and
// visibility, written on the paper's members.
//
// Each recorded command runs through RunRecorded. Commands that take
// layers out of the document (delete, the merges) make every new object
// first, then change the list in steps that cannot fail, and register
// their record after the change (RegisterAfterApply): the record takes the
// layers that left, and when it is refused Revert puts them back exactly.
#include <algorithm>
#include <new>

#include "document/commands/layer_commands.h"

#include "document/command_report.h"
#include "document/commands/layer_blend_mode.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_dither.h"
#include "document/commands/layer_visible.h"
#include "document/commands/protect_alpha.h"
#include "document/commands/rename_layer.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_attr.h"
#include "document/layer_geometry.h"
#include "document/layercomposite.h"
#include "document/layermngr.h"
#include "document/paper.h"
#include "events/event_mngr.h"
#include "paint/stroke.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

namespace {

// A class 5 record naming a layer (LayerSerial, Rect) with the values and
// an empty holder for one layer.
std::unique_ptr<CUndoData> LayerRecord(uint8_t kind, const CLayerData& layer, int32_t valueA,
                                       int32_t valueB, int32_t valueC, int32_t valueD) {
  // SetValues takes the four values in reverse, D first and A last, just before the kind. Callers
  // pass them as A to D, so keep the two orders apart when adding a kind.
  auto record = std::make_unique<CUndoData>();
  record->SetValues(1, layer.SerialId(), valueD, valueC, valueB, valueA, kind, ucList);
  record->Rect = LayerBlockRect(layer);
  record->Object = std::make_unique<CUndoHeld<CLayerData>>();
  return record;
}

// The cast is unchecked: it holds only for a record whose Object is still the single-layer holder
// LayerRecord made. MoveLayerTo drops that holder, so its record must not come here.
CUndoHeld<CLayerData>& HeldLayer(CUndoData& record) {
  return static_cast<CUndoHeld<CLayerData>&>(*record.Object);
}

}  // namespace

// Valid only because the object these commands belong to is a TPaper; the cast itself checks
// nothing.
TPaper& TPaperLayerCommands::Paper() { return static_cast<TPaper&>(*this); }

// ---- shared steps --------------------------------------------------------------------------

void TPaperLayerCommands::AdoptLinkLevel(int32_t position) {
  // A layer put between two others takes the upper neighbour's link level when that one is higher
  // than the lower neighbour's. With 0 below and 1 above it gets 1, so the link run above is not
  // cut; with 1 and 1, or 1 below and 0 above, its level stays. At either end of the list a
  // neighbour is lacking and nothing happens.
  TPaper& paper = Paper();
  const CLayerData* below = paper.LayerAt(position - 1);
  const CLayerData* above = paper.LayerAt(position + 1);
  CLayerData* layer = paper.LayerAt(position);
  if (layer && below && above && below->LinkLevel() < above->LinkLevel())
    layer->SetLinkLevel(above->LinkLevel());
}

void TPaperLayerCommands::FinishListChange(TFlowImage* flow, int32_t layerIndex) {
  // The closing steps after the list has changed its length or order. The flow image is fitted to
  // the layers before a layer is selected into it, and an index that no longer exists falls back
  // to the manager's current layer.
  TPaper& paper = Paper();
  if (flow) flow->FitToLayers();
  paper.SelectLayer(flow,
                    paper.IsValidLayerIndex(layerIndex) ? layerIndex : paper.layers_->Current);
  paper.SetModified(true);
  paper.CompositeAll(true);
  if (paper.window_) paper.window_->RedrawLayerList();
}

// ---- new layers ------------------------------------------------------------------------------

bool TPaperLayerCommands::NewLayerAbove(const TCommandContext& context, uint32_t blendRow) {
  // The new layer goes directly above the current one, at canvas size, fully dense and visible.
  TPaper& paper = Paper();
  return NewBlankLayer(context, paper.CurrentLayerIndex() + 1, paper.canvasWidth_,
                       paper.canvasHeight_, blendRow, 255, true);
}

void TPaperLayerCommands::UndoInsertedLayerAfterApply(TRecordedCommand& run, uint8_t kind,
                                                      const int32_t& at, int32_t currentBefore,
                                                      int32_t serialBefore,
                                                      std::optional<int32_t> counterBefore) {
  // Shared by the commands that add one layer. The layer must exist before the record can name its
  // serial id, so registration waits for Apply. The place is held by reference because it is still
  // -1 when this is called and Apply fills it in; the caller's variable must therefore outlive the
  // run. The other values are copied, as they describe the state before the change.
  run.RegisterAfterApply = true;
  run.RegisterUndo = [this, kind, &at, currentBefore, serialBefore, counterBefore] {
    TPaper& paper = Paper();
    std::unique_ptr<CUndoData> undo;
    // The record's holder stays empty: the new layer remains in the document, and only its place,
    // the former current layer and that layer's serial id are noted.
    undo = LayerRecord(kind, *paper.LayerAt(at), at, currentBefore, serialBefore, 0);
    // Only commands that number a name pass a counter. Both values are kept, before and after, so
    // that the record can carry the counter in either direction.
    if (counterBefore) {
      undo->NameCounterBefore = *counterBefore;
      undo->NameCounterAfter = paper.layers_->NameCounter;
    }
    return paper.RegisterListUndo(undo);
  };
  run.Revert = [this, &at, currentBefore, counterBefore] {
    TakeBackInsertedLayer(at, currentBefore, counterBefore);
  };
}

void TPaperLayerCommands::TakeBackInsertedLayer(int32_t at, int32_t currentBefore,
                                                std::optional<int32_t> counterBefore) {
  TPaper& paper = Paper();
  // The extracted layer is not kept, so it is destroyed here. The current index is set last, when
  // the list has its former places again and the old index fits them.
  paper.layers_->ExtractLayer(at);
  if (counterBefore) paper.layers_->NameCounter = *counterBefore;
  paper.layers_->SetCurrent(currentBefore);
}

bool TPaperLayerCommands::NewBlankLayer(const TCommandContext& context, int32_t position,
                                        int32_t width, int32_t height, uint32_t blendRow,
                                        uint8_t density, bool visible) {
  TPaper& paper = Paper();
  // A blank layer has no colour and no name: the null colour also selects the shorter packet in
  // NewLayerOf. CanAddLayer is asked without a row here, while NewLayer passes the row it wants.
  return paper.CanAddLayer(-1) &&
         NewLayerOf(context, position, width, height, blendRow, density, nullptr, {}, visible);
}

bool TPaperLayerCommands::NewLayer(const TCommandContext& context, int32_t position, int32_t width,
                                   int32_t height, uint32_t blendRow, uint8_t density,
                                   uint32_t colour, const std::string& name, bool visible) {
  TPaper& paper = Paper();
  return paper.CanAddLayer(static_cast<int32_t>(blendRow)) &&
         NewLayerOf(context, position, width, height, blendRow, density, &colour, name, visible);
}

bool TPaperLayerCommands::NewLayerOf(const TCommandContext& context, int32_t position,
                                     int32_t width, int32_t height, uint32_t blendRow,
                                     uint8_t density, const uint32_t* colour,
                                     const std::string& name, bool visible) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  // Checked before anything is recorded or changed. Row 21 is the last one accepted, which also
  // lets the row narrow to a byte in the packet, and each side must lie in 1..kMaxTiledImageSide.
  if (blendRow > 21 || position < 0 || width <= 0 || height <= 0 ||
      width > kMaxTiledImageSide || height > kMaxTiledImageSide)
    return false;
  // The current layer, its serial id and the name counter are read now, because Apply changes the
  // current layer and the counter.
  const int32_t currentBefore = paper.CurrentLayerIndex();
  const int32_t serialBefore = paper.layers_->SerialIdOf(currentBefore);
  const int32_t counterBefore = paper.layers_->NameCounter;
  int32_t at = -1;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    // Two packets for one command: with a colour the packet also carries colour and name, without
    // one it carries just the layer's measures and attributes.
    if (colour)
      return events.RecordNewLayer(position, width, height, static_cast<uint8_t>(blendRow),
                                   density, *colour, name, visible, false);
    return events.RecordInsertLayer(position, width, height, static_cast<uint8_t>(blendRow),
                                    density, visible, false);
  };
  run.Apply = [&] {
    at = paper.InsertLayer(position, width, height, blendRow, density, visible);
    if (at < 0) {
      // The message is shown only for a recorded command; a run without recording fails silently.
      if (record) LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    // The numbered name comes first and moves the name counter; a name given with a colour then
    // replaces it. An empty name leaves the numbered one.
    paper.layers_->NameLayer(at, 1);
    AdoptLinkLevel(at);
    CLayerData& layer = *paper.LayerAt(at);
    if (colour) {
      if (!name.empty()) layer.Name = name;
      // The fill covers the whole block, not just the canvas window; compacting follows at once,
      // while the tiles are uniform.
      layer.Pixels->SetBitsRect(layer.Pixels->WholeRect(), 0xFFFFFFFF, *colour);
      layer.Pixels->CompactTiles();
    } else if (!paper.UsesAlphaLayers()) {
      // Reached only without a colour: where the paper does not use alpha layers, a blank layer is
      // given full alpha.
      layer.SetAlpha(255);
    }
    layer.UpdateThumbnail();
    paper.layers_->SetCurrent(at);
    return true;
  };
  UndoInsertedLayerAfterApply(run, ukNewLayer, at, currentBefore, serialBefore, counterBefore);
  if (!paper.RunRecorded(record, run)) return false;
  // Only the new layer's own content needs drawing (none for a blank one).
  if (flow) flow->FitToLayers();
  paper.SelectLayer(flow, at);
  paper.SetModified(true);
  paper.RedrawLayer(at, true);
  if (paper.window_) paper.window_->RedrawLayerList();
  return true;
}

bool TPaperLayerCommands::AppendClearedLayer(TFlowImage* flow, uint32_t blendRow) {
  // Adds a layer on top without the recorded runner, so the insertion makes neither packet nor
  // undo record. The clearing runs in a replay context for the same reason.
  TPaper& paper = Paper();
  if (!paper.CanAddLayer(-1)) return false;
  const int32_t at = paper.InsertCanvasLayer(paper.LayerCount(), blendRow, 255, true);
  if (at < 0) return false;
  paper.layers_->NameLayer(at, 1);
  paper.SelectLayer(flow, at);
  return paper.ClearLayer(TCommandContext::Replay(flow), at);
}

bool TPaperLayerCommands::AppendLayerCopy(TFlowImage* flow, int32_t layerIndex) {
  TPaper& paper = Paper();
  // The content and the blend row come from the current layer. layerIndex is only checked and
  // handed to the preview update; it does not choose what is copied.
  const CLayerData* source = paper.CurrentLayer();
  if (!paper.CanAddLayer(-1) || !source || !paper.IsValidLayerIndex(layerIndex)) return false;
  const int32_t current = paper.CurrentLayerIndex();
  const int32_t at = paper.InsertCanvasLayer(
      paper.LayerCount(), static_cast<uint32_t>(RowIndex(source->BlendRow())), 255, true);
  if (at < 0) return false;
  // The copy was appended at the end of the list, so the current layer's index taken before the
  // insertion still names the source.
  paper.CopyLayerContent(current, at);
  paper.ResizeLayerThumbnail(at);
  paper.UpdateLayerThumbnail(at);
  paper.CompositeAll(true);
  paper.UpdatePreviewsAll(false, layerIndex);
  paper.SelectLayer(flow, at);
  return true;
}

// ---- delete, duplicate, move, rename ------------------------------------------------------------

bool TPaperLayerCommands::DeleteLayer(const TCommandContext& context, int32_t layerIndex) {
  // The layer passes through three owners: Apply takes it from the list into taken, RegisterUndo
  // moves it into the undo record, and a refused record gives it back to taken so that Revert can
  // put it in the list again. At no point may it be destroyed before the run has succeeded.
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!paper.CanDeleteLayer() || !paper.IsValidLayerIndex(layerIndex)) return false;
  const int32_t currentBefore = paper.CurrentLayerIndex();
  const int32_t serialBefore = paper.layers_->SerialIdOf(currentBefore);
  std::unique_ptr<CLayerData> taken;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordLayerOp(layerIndex, layerIndex, LayerCode::kDelete);
  };
  run.Apply = [&] {
    taken = paper.layers_->ExtractLayer(layerIndex);
    // No layer extracted means the command fails, and RegisterUndo can rely on taken not being
    // null.
    return taken != nullptr;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo;
    undo = LayerRecord(ukDeleteLayer, *taken, layerIndex, currentBefore, serialBefore, 0);
    // The record must own the layer while it is offered. On refusal the layer is fetched back at
    // once, because undo is destroyed with this function and would take the layer with it.
    HeldLayer(*undo).Item = std::move(taken);
    if (paper.RegisterListUndo(undo)) return true;
    taken = std::move(HeldLayer(*undo).Item);
    return false;
  };
  run.Revert = [&] {
    // The list just gave up this place: the insert needs no memory.
    paper.layers_->InsertAt(layerIndex, std::move(taken));
    // The order matters: the layer goes back in, the places are numbered again, and only then does
    // the old current index mean the same layer as before.
    paper.layers_->Renumber();
    paper.layers_->SetCurrent(currentBefore);
  };
  if (!paper.RunRecorded(record, run)) return false;
  // Empty when an undo record took the layer; otherwise the deleted layer is freed here, before
  // the list is redrawn.
  taken.reset();
  FinishListChange(flow, paper.layers_->Current);
  return true;
}

bool TPaperLayerCommands::DeleteCurrentLayerOrBase(const TCommandContext& context,
                                                   int32_t layerIndex) {
  TPaper& paper = Paper();
  // A layer with others linked above it is the base of a group, and removing it is left to
  // DeleteGroupBase; a plain layer takes the usual way.
  if (paper.layers_->LinkedAbove(layerIndex, true) > 0)
    return paper.DeleteGroupBase(context, layerIndex);
  return DeleteLayer(context, layerIndex);
}

bool TPaperLayerCommands::DuplicateLayer(const TCommandContext& context, int32_t layerIndex) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  const CLayerData* source = paper.LayerAt(layerIndex);
  if (!paper.CanAddLayer(-1) || !source || !source->Pixels) return false;
  const int32_t currentBefore = paper.CurrentLayerIndex();
  const int32_t serialBefore = paper.layers_->SerialIdOf(currentBefore);
  // The copy gets the source's block size, not the canvas size, so parts of the source that lie
  // off the canvas are copied too.
  const TRasterSize size = source->BlockSize();
  int32_t at = -1;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordLayerOp(layerIndex, layerIndex, LayerCode::kDuplicate);
  };
  run.Apply = [&] {
    at = paper.InsertLayer(layerIndex + 1, size.Width, size.Height,
                     static_cast<uint32_t>(RowIndex(source->BlendRow())), 255, true);
    if (at < 0) {
      if (record) LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    // The copy's tiles share nothing with the source: a copy that cannot
    // have its memory is taken out again.
    CLayerData& copy = *paper.LayerAt(at);
    // Assign reports nothing itself: a tile that could not be had is seen through the operation,
    // which must be open around the copy and asked before its scope ends.
    bool copied;
    {
      CBlockImage::TOperation operation(*copy.Pixels);
      copy.Assign(*source);
      copied = !operation.Failed();
    }
    if (!copied) {
      // The name counter is left alone here and in the undo record: a duplicate takes the source's
      // name and never calls NameLayer.
      TakeBackInsertedLayer(at, currentBefore, std::nullopt);
      LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    copy.Name = source->Name;
    paper.ResizeLayerThumbnail(at);
    // The thumbnail is resized and drawn only after the pixels have arrived, or it would show the
    // empty block.
    copy.UpdateThumbnail();
    paper.layers_->SetCurrent(at);
    return true;
  };
  UndoInsertedLayerAfterApply(run, ukDuplicateLayer, at, currentBefore, serialBefore,
                              std::nullopt);
  if (!paper.RunRecorded(record, run)) return false;
  FinishListChange(flow, at);
  return true;
}

bool TPaperLayerCommands::MoveLayerTo(const TCommandContext& context, int32_t layerIndex,
                                      int32_t target) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!paper.CanAddLayer(-1) || !paper.IsValidLayerIndex(layerIndex)) return false;
  // A move onto the layer's own place (also after clamping) is refused
  // before anything is recorded.
  const int32_t to = std::clamp(target, 0, paper.LastLayerIndex());
  // With four layers, a target of 9 is clamped to 3; for layer 3 that is its own place and the
  // call returns false, for layer 1 it is a move to the top.
  if (to == layerIndex) return false;
  const CLayerData& layer = *paper.LayerAt(layerIndex);
  const int32_t currentBefore = paper.CurrentLayerIndex();
  TRecordedCommand run;
  // The record names the place the layer goes to, which is what replays.
  run.Record = [&](CEventMngr& events) { return events.RecordLayerOp(layerIndex, to, LayerCode::kMoveTo); };
  // Registered before the move, as no layer leaves the document and the record needs just the two
  // places. The holder that LayerRecord made is dropped, and the former current layer goes into
  // LayerIndex.
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo;
    undo = LayerRecord(ukMoveLayer, layer, layerIndex, to, 0, 0);
    undo->Object.reset();
    undo->LayerIndex = currentBefore;
    return paper.RegisterListUndo(undo);
  };
  // Move takes the destination first and the source second. Any result other than the destination
  // counts as a failure.
  run.Apply = [&] { return paper.layers_->Move(to, layerIndex) == to; };
  if (!paper.RunRecorded(record, run)) return false;
  FinishListChange(flow, to);
  return true;
}

bool TPaperLayerCommands::RenameLayer(const TCommandContext& context, int32_t layerIndex,
                                      const std::string& name) {
  TPaper& paper = Paper();
  // The command object does the recording and the undo; the paper passes itself as the document
  // parts.
  return CRenameLayerCommand(layerIndex, name).Run(paper, context);
}

// ---- merges ------------------------------------------------------------------------------------

std::unique_ptr<CLayerData> TPaperLayerCommands::NewMergeTarget(int32_t index,
                                                                const TRectLTRB& bounds,
                                                                const CLayerData& base) {
  // Makes the empty layer that the visible layers are merged into, as large as their joint bounds.
  // A null result means that a side is above the limit or memory was lacking; the document has not
  // been touched in either case.
  TPaper& paper = Paper();
  // The differences are taken in 64 bits, since the right edge minus a negative left edge could
  // overflow 32 bits before the limit is tested.
  const int64_t w = int64_t{bounds.r} - bounds.l, h = int64_t{bounds.b} - bounds.t;
  if (w > kMaxTiledImageSide || h > kMaxTiledImageSide) return nullptr;
  std::unique_ptr<CLayerData> merged;
  if (!TryAllocate([&] { merged = std::make_unique<CLayerData>(index, false); })) return nullptr;
  merged->ThumbEdge = paper.layers_->ThumbWidth;
  if (!merged->Init(static_cast<int32_t>(w), static_cast<int32_t>(h),
                    static_cast<uint32_t>(RowIndex(base.BlendRow()))))
    return nullptr;
  // The neutral fill runs while the layer still has the base's blend row; only afterwards does the
  // layer get row 3. Swapping the two would fill it under another row.
  FillLayerNeutral(*merged);
  merged->SetBlendRow(3);
  // The window is the canvas as seen from the block. Bounds from -10 to 90 give a block 100 wide
  // with WindowX 10, so canvas column 0 is block column 10.
  merged->WindowX = -bounds.l;
  merged->WindowY = -bounds.t;
  merged->WindowWidth = paper.canvasWidth_;
  merged->WindowHeight = paper.canvasHeight_;
  merged->Name = base.Name;
  return merged;
}

// Runs in four stages. Prepare does the work that can fail for lack of memory and leaves the list
// alone, Apply swaps layers in the list, RegisterUndo hands the removed layers to the record, and
// Revert undoes Apply if the record is refused. positions, serials and removed link the stages and
// must stay in the same ascending order.
bool TPaperLayerCommands::MergeVisibleLayers(const TCommandContext& context, int32_t kind,
                                             uint32_t flags) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  int32_t lowest = -1;
  // The check also delivers lowest, the place where the merged layer will go, so it has to come
  // before anything that uses that index.
  if (!paper.CanMergeVisible(lowest, kind, flags)) return false;
  ScopedWaitCursor wait;
  const CLayerData& bottom = *paper.LayerAt(lowest);
  TRectLTRB bounds;
  paper.AllLayerBoundsByVisibility(bounds, true);
  // The merged layer is made whole before the document changes: a failure
  // on the way leaves every layer where it was.
  auto fail = [] {
    LeaveMessage(Text(TextId::LayerMemoryWarning));
    return false;
  };
  std::unique_ptr<CLayerData> merged;
  const int32_t currentBefore = paper.CurrentLayerIndex();
  int32_t mergedSerial = -1;
  // The layers that leave, with the places they come back to.
  std::vector<std::unique_ptr<CLayerData>> removed;
  std::vector<int32_t> positions, serials;
  TRecordedCommand run;
  run.Prepare = [&] {
    merged = NewMergeTarget(0, bounds, bottom);
    if (!merged) return fail();
    {
      // The slots carry link level state from one layer to the next, so they are cleared once and
      // the loop runs strictly upwards.
      TPaper::TLevelSlot stack[TPaper::kLevelSlots] = {};
      CBlockImage::TOperation operation(*merged->Pixels);
      for (int32_t i = lowest; i <= paper.LastLayerIndex(); ++i) {
        const CLayerData& layer = *paper.LayerAt(i);
        // Called for each layer from lowest up, hidden ones included, before the skip below: the
        // call also gets the slots, on which the layers above may depend.
        const int32_t density = paper.EffectiveDensity(layer, stack);
        if (density == 0 || !layer.Visible || !layer.Pixels) continue;
        TRectLTRB lb;
        layer.BlockBounds(lb);
        // Canvas coordinates become block coordinates of the merged layer: with bounds starting at
        // -30, a layer whose block starts at -10 is placed at 20.
        const TPoint place{lb.l - bounds.l, lb.t - bounds.t};
        bool ok;
        // Kind 0 blends with the layer's own parameters, the density replaced by the effective
        // one. Other kinds merge by the flags and pass that density separately.
        if (kind == 0) {
          TLayerBlendParams params = layer.Params();
          params.Density = density;
          ok = merged->Pixels->CompositeRectFrom(*layer.Pixels, params, layer.Pixels->WholeRect(),
                                                 place);
        } else {
          ok = MergeWithDescriptor(*merged, layer, place, flags, layer.Pixels->WholeRect(),
                                   static_cast<uint8_t>(density));
        }
        if (!ok) return fail();
      }
    }
    if (kind == 0) merged->SetAlpha(255);
    merged->Pixels->CompactTiles();
    merged->ResizeThumbnailTo(paper.layers_->ThumbWidth, paper.layers_->ThumbHeight);
    merged->UpdateThumbnail();
    mergedSerial = merged->SerialId();
    // The lowest layer is left out: it is replaced in its place, not extracted. Hidden layers are
    // not listed and stay in the document.
    for (int32_t i = lowest + 1; i <= paper.LastLayerIndex(); ++i)
      if (paper.LayerAt(i)->Visible) {
        positions.push_back(i);
        serials.push_back(paper.LayerAt(i)->SerialId());
      }
    // Room for every layer that leaves plus the old bottom one. With the space reserved here, the
    // inserts in Apply cannot run out of memory halfway through the list change.
    if (!TryAllocate([&] { removed.reserve(positions.size() + 1); })) return fail();
    return true;
  };
  run.Record = [&](CEventMngr& events) {
    // One word holds the kind in its low byte and the flags' low byte above it: kind 1 with flags
    // 2 gives 0x0201. The full flags follow as a value of their own.
    return events.RecordMergeVisible(ImageCode::kMergeVisible, static_cast<uint16_t>(currentBefore),
                                     static_cast<uint16_t>(lowest),
                                     static_cast<uint16_t>((kind & 0xFF) | ((flags & 0xFF) << 8)),
                                     flags);
  };
  run.Apply = [&] {
    removed.clear();
    // Slot 0 is kept free for the old bottom layer, which is taken out last.
    removed.emplace_back();
    // Extraction goes from the top down so that the places still to be visited do not shift. For
    // positions 2 and 4, layer 4 leaves first, then layer 2; each goes in at slot 1, so removed
    // ends as bottom, 2, 4, in the order of positions.
    for (size_t k = positions.size(); k-- > 0;)
      removed.insert(removed.begin() + 1, paper.layers_->Extract(positions[k]));
    // Every extracted layer lay above lowest, so this index still names the old bottom layer.
    removed[0] = paper.layers_->ReplaceLayer(lowest, std::move(merged));
    // The current index may now lie beyond the shortened list, so it is clamped; the numbering
    // follows once, after the last change.
    paper.layers_->ClampCurrent();
    paper.layers_->Renumber();
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo;
    CUndoHeldList<CLayerData>* held = nullptr;
    undo = std::make_unique<CUndoData>();
    undo->SetValues(1, mergedSerial, 0, 0, 0, lowest, ukMergeVisible, ucList);
    undo->Rect = LayerBlockRect(*paper.LayerAt(lowest));
    undo->LayerIndex = currentBefore;
    auto list = std::make_unique<CUndoHeldList<CLayerData>>();
    // Positions has one entry fewer than Items: Items starts with the old bottom layer, whose
    // place is the record's first value, lowest.
    list->Positions = positions;
    held = list.get();
    undo->Object = std::move(list);
    undo->LayerSerials = serials;
    held->Items = std::move(removed);
    if (paper.RegisterListUndo(undo)) return true;
    // A refused record must give the layers back before undo is destroyed; Revert then finds them
    // in removed, in their old order.
    removed = std::move(held->Items);
    return false;
  };
  run.Revert = [&] {
    // The merged layer comes out again as the old bottom goes in. The others return in ascending
    // order, so each insertion finds the layers below it already in place: first 2, then 4.
    merged = paper.layers_->ReplaceLayer(lowest, std::move(removed[0]));
    for (size_t k = 0; k < positions.size(); ++k)
      paper.layers_->InsertAt(positions[k], std::move(removed[k + 1]));
    paper.layers_->Renumber();
    paper.layers_->SetCurrent(currentBefore);
  };
  if (!paper.RunRecorded(record, run)) return false;
  // Frees the old layers if no undo record took them, before the redraw below.
  removed.clear();
  FinishListChange(flow, lowest);
  paper.UpdateAllLayerThumbnails();
  return true;
}

bool TPaperLayerCommands::BindLower(const TCommandContext& context, int32_t layerIndex) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  if (!paper.CanMergeDown(layerIndex)) return false;
  // Papers without alpha layers take a path of their own, with neither packet nor undo record. The
  // upper layer is deleted only after it has been drawn into the lower one, so a failed drawing
  // keeps it in the list.
  if (!paper.UsesAlphaLayers()) {
    // The older stream: drawn straight into the block below, unrecorded.
    ScopedWaitCursor wait;
    CLayerData& lower = *paper.LayerAt(layerIndex - 1);
    if (!lower.Pixels || !CombineLayerIntoBlock(*paper.LayerAt(layerIndex), *lower.Pixels, 0, 0))
      return false;
    paper.layers_->Delete(layerIndex);
    FinishListChange(flow, layerIndex - 1);
    return true;
  }
  // Same merge as MergeDown, but with flags 0 and recorded under the kBindLower code, which
  // carries no flags.
  return MergeDownWith(context, layerIndex, 0, false);
}

bool TPaperLayerCommands::MergeDown(const TCommandContext& context, int32_t layerIndex,
                                    uint32_t flags) {
  TPaper& paper = Paper();
  if (!paper.CanMergeDown(layerIndex)) return false;
  return MergeDownWith(context, layerIndex, flags, true);
}

// Expects that CanMergeDown has accepted layerIndex: the layer and the one below it are used here
// without a check. withFlags chooses the packet only; the merge and the undo kind are the same for
// both callers.
bool TPaperLayerCommands::MergeDownWith(const TCommandContext& context, int32_t layerIndex,
                                        uint32_t flags, bool withFlags) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  ScopedWaitCursor wait;
  const int32_t lower = layerIndex - 1;
  const int32_t currentBefore = paper.CurrentLayerIndex();
  // Both serial ids are read before the merge, because afterwards the upper layer is gone from the
  // list and the lower one has been exchanged.
  const int32_t upperSerial = paper.LayerAt(layerIndex)->SerialId();
  const int32_t lowerSerial = paper.LayerAt(lower)->SerialId();
  std::unique_ptr<CLayerData> oldLower, upper;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    if (withFlags) return events.RecordLayerOpWithValues(layerIndex, lower, LayerCode::kMergeDown, flags, 0);
    return events.RecordLayerOp(layerIndex, lower, LayerCode::kBindLower);
  };
  run.Apply = [&] {
    // The manager shows its own message when the enlarged layer cannot be
    // made; both layers then stay as they were.
    if (!paper.layers_->MergeInto(lower, layerIndex, flags, &oldLower)) return false;
    upper = paper.layers_->ExtractLayer(layerIndex);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo;
    CUndoHeldPair<CLayerData, CLayerData>* pair = nullptr;
    undo = std::make_unique<CUndoData>();
    undo->SetValues(1, upperSerial, static_cast<int32_t>(flags), lowerSerial, lower,
                    layerIndex, ukMergeDown, ucList);
    undo->Rect = LayerBlockRect(*paper.LayerAt(lower));
    undo->LayerIndex = currentBefore;
    auto held = std::make_unique<CUndoHeldPair<CLayerData, CLayerData>>();
    pair = held.get();
    undo->Object = std::move(held);
    // The pair has fixed places: First is the old lower layer, Second the upper one. A refusal
    // moves both back to the same variables, which Revert reads.
    pair->First.Item = std::move(oldLower);
    pair->Second.Item = std::move(upper);
    if (paper.RegisterListUndo(undo)) return true;
    oldLower = std::move(pair->First.Item);
    upper = std::move(pair->Second.Item);
    return false;
  };
  run.Revert = [&] {
    // The old lower layer replaces the merged one in its place, then the upper layer returns above
    // it. For layerIndex 3 these are places 2 and 3.
    paper.layers_->ReplaceLayer(lower, std::move(oldLower));
    paper.layers_->InsertAt(layerIndex, std::move(upper));
    paper.layers_->Renumber();
    paper.layers_->SetCurrent(currentBefore);
  };
  if (!paper.RunRecorded(record, run)) return false;
  oldLower.reset();
  upper.reset();
  FinishListChange(flow, lower);
  paper.UpdatePreviewsAll(false, lower);
  return true;
}

bool TPaperLayerCommands::TrimLayerToCanvas(const TCommandContext& context, int32_t layerIndex) {
  TPaper& paper = Paper();
  const CLayerData* layer = paper.LayerAt(layerIndex);
  // A layer that does not reach beyond the canvas is refused, so a trim without effect leaves no
  // packet and no undo step.
  if (!layer || !layer->Pixels || !layer->ExceedsCanvas()) return false;
  ScopedWaitCursor wait;
  const TRasterSize canvas{paper.canvasWidth_, paper.canvasHeight_};
  // Builds the trimmed layer beside the old one, which is only read. ReplaceLayerRecorded gets
  // this as a function, and a null result stands for a failure already reported.
  const auto make = [&]() -> std::unique_ptr<CLayerData> {
    // The copy offset is the negated window origin. With WindowX 20 the old block is shifted by
    // -20, so its column 20, the canvas's left edge, becomes column 0 and the 20 columns before it
    // are cut.
    std::unique_ptr<CLayerData> made =
        CreateLayerCopyAt(*layer, canvas, paper.layers_->ThumbWidth, canvas, {0, 0},
                          {-layer->WindowX, -layer->WindowY}, -1);
    if (!made) {
      // Nothing changed: the failure is reported and the command fails.
      ReportOutOfMemory(&paper);
      return nullptr;
    }
    made->WindowWidth = paper.canvasWidth_;
    made->WindowHeight = paper.canvasHeight_;
    made->Pixels->CompactTiles();
    made->ResizeThumbnailTo(paper.layers_->ThumbWidth, paper.layers_->ThumbHeight);
    made->UpdateThumbnail();
    return made;
  };
  return paper.ReplaceLayerRecorded(context, layerIndex, make, [&](CEventMngr& events) {
    return events.RecordLayerOp(layerIndex, layerIndex, LayerCode::kTrimToCanvas);
  });
}

// ---- pictures pasted as or into a layer ----------------------------------------------------------

namespace {

// The block side of a pasted layer along one axis: the larger of the
// picture and the canvas, grown to hold the copied layer's window (a record
// from the clipboard, flag 0x40: its origin plus the canvas, and its block)
// or moved by its origin (older records). In 64 bits: the record is
// outside data.
int64_t PastedSide(int32_t picture, int32_t canvas, const SLayerAttr* attr, bool horizontal) {
  // For a picture of 300, a canvas of 800, an origin of 50 and a block of 1000, a clipboard record
  // gives the largest of 800, 850 and 1000, that is 1000. An older record gives 800 plus 50, and
  // no record at all gives 800.
  int64_t side = std::max(picture, canvas);
  if (!attr) return side;
  const int64_t origin = horizontal ? attr->WindowX : attr->WindowY;
  const int64_t block = horizontal ? attr->BlockWidth : attr->BlockHeight;
  if (attr->Flags & kLayerAttrClipboard) return std::max({side, origin + canvas, block});
  return side + origin;
}

}  // namespace

bool TPaperLayerCommands::PasteAsNewLayer(const TCommandContext& context, const TMTC& picture,
                                          const SLayerAttr* attributes, const std::string& name) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!picture.IsValid() || !paper.CanAddLayer(-1)) return false;
  // Attributes with a negative origin or a side outside the limit are dropped whole, and the
  // picture is pasted as if it had come without any.
  if (attributes) {
    const int64_t w = PastedSide(picture.Width, paper.canvasWidth_, attributes, true);
    const int64_t h = PastedSide(picture.Height, paper.canvasHeight_, attributes, false);
    if (attributes->WindowX < 0 || attributes->WindowY < 0 || w < 1 || w > kMaxTiledImageSide ||
        h < 1 || h > kMaxTiledImageSide)
      attributes = nullptr;
  }
  // Measured again because attributes may have become null just above. The limit is tested once
  // more, as picture and canvas alone can exceed it; after this both sides fit the narrowing to 32
  // bits in Apply.
  const int64_t width = PastedSide(picture.Width, paper.canvasWidth_, attributes, true);
  const int64_t height = PastedSide(picture.Height, paper.canvasHeight_, attributes, false);
  if (width > kMaxTiledImageSide || height > kMaxTiledImageSide) return false;
  const int32_t currentBefore = paper.CurrentLayerIndex();
  const int32_t serialBefore = paper.layers_->SerialIdOf(currentBefore);
  const int32_t counterBefore = paper.layers_->NameCounter;
  uint8_t attrBytes[kLayerAttrSize] = {};
  if (attributes) StoreLayerAttr(*attributes, attrBytes);
  int32_t at = -1;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    // The name travels only with attributes; without them the packet gets an empty name and the
    // layer keeps its numbered one.
    return events.RecordImagePaste(currentBefore, picture, attributes ? attrBytes : nullptr,
                                   attributes ? std::string_view(name) : std::string_view(), PixelsCode::kPasteAsNewLayer);
  };
  run.Apply = [&] {
    at = paper.InsertLayer(paper.LayerCount(), static_cast<int32_t>(width),
                           static_cast<int32_t>(height), 3, 255, true);
    if (at < 0) {
      if (record) LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    paper.layers_->NameLayer(at, 1);
    CLayerData& layer = *paper.LayerAt(at);
    // The window origin is 0, 0 while the picture is written. The attributes are applied only
    // after the copy has succeeded.
    layer.WindowX = layer.WindowY = 0;
    layer.WindowWidth = paper.canvasWidth_;
    layer.WindowHeight = paper.canvasHeight_;
    bool copied;
    {
      CBlockImage::TOperation operation(*layer.Pixels);
      // Both tests are needed: the write may report failure itself, and the operation tells of
      // tiles that could not be had.
      copied = paper.WriteToLayer(layer, picture, 0, 0, 255) && !operation.Failed();
    }
    if (!copied) {
      // NameLayer has already moved the counter, so it is set back together with the list;
      // otherwise the next new layer would skip a number.
      TakeBackInsertedLayer(at, currentBefore, counterBefore);
      LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    layer.Pixels->CompactTiles();
    if (attributes) ApplyClipLayerAttr(layer, *attributes, &name);
    paper.ResizeLayerThumbnail(at);
    layer.UpdateThumbnail();
    paper.layers_->SetCurrent(at);
    return true;
  };
  UndoInsertedLayerAfterApply(run, ukPasteAsNewLayer, at, currentBefore, serialBefore,
                              counterBefore);
  if (!paper.RunRecorded(record, run)) return false;
  FinishListChange(flow, at);
  if (paper.window_) paper.window_->RefreshLayerPanel();
  return true;
}

bool TPaperLayerCommands::PasteIntoLayer(const TCommandContext& context, int32_t layerIndex,
                                         const TMTC& picture, const SLayerAttr* attributes,
                                         const std::string& name) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !picture.IsValid()) return false;
  const TRasterSize block = layer->BlockSize();
  // Only the part that fits the block is written: a picture of 500 by 200 on a block of 300 by 400
  // covers 300 by 200. Snapshot, undo record and write share this rectangle.
  const TRectXYWH rect{0, 0, std::min(picture.Width, block.Width),
                       std::min(picture.Height, block.Height)};
  uint8_t attrBytes[kLayerAttrSize] = {};
  if (attributes) StoreLayerAttr(*attributes, attrBytes);
  // What the picture covers, kept so that a paste that cannot have its
  // tiles leaves the layer as it was.
  TMTC before;
  // Taken before anything is recorded: if the snapshot cannot be had, the command ends with the
  // layer unchanged.
  if (!before.Resize(rect.w, rect.h) ||
      !paper.ReadFromLayerRect(before, *layer, {0, 0}, rect, 255, false)) {
    ReportOutOfMemory(&paper);
    return false;
  }
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordImagePaste(layerIndex, picture, attributes ? attrBytes : nullptr,
                                   attributes ? std::string_view(name) : std::string_view(), PixelsCode::kPaste);
  };
  // Registered before the write, while the rectangle still holds the old pixels.
  run.RegisterUndo = [&] {
    return paper.RegisterLayerRectUndo(layerIndex, {0, 0, rect.w, rect.h}, ukPasteIntoLayer);
  };
  run.Apply = [&] {
    bool copied;
    {
      CBlockImage::TOperation operation(*layer->Pixels);
      copied = paper.WriteToLayerRect(*layer, picture, {0, 0}, rect, 255) && !operation.Failed();
    }
    if (!copied) {
      // Tiles written before the failure are overwritten with the snapshot, and since the
      // attributes come after this point they need no restoring.
      paper.WriteToLayerRect(*layer, before, {0, 0}, {0, 0, rect.w, rect.h}, 255);
      LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    if (attributes) ApplyClipLayerAttr(*layer, *attributes, &name);
    return true;
  };
  if (!paper.RunRecorded(record, run)) return false;
  paper.SetModified(true);
  paper.CompositeAll(true);
  paper.UpdateLayerThumbnail(layerIndex);
  // The flow image is fitted first and then loaded again from the layer whose pixels have changed.
  if (flow) {
    flow->FitToLayers();
    paper.LoadFlowImage(*flow, layerIndex, true);
  }
  if (paper.window_) paper.window_->RefreshLayerPanel();
  return true;
}

// ---- protect transparency and the attributes ------------------------------------------------

bool TPaperLayerCommands::SetProtectAlpha(int32_t layerIndex, int32_t value, bool record) {
  // Like the density, blend mode, dither and visibility setters below, this builds the command and
  // runs it with a context that has no flow image.
  TPaper& paper = Paper();
  return CProtectAlphaCommand(layerIndex, value).Run(paper, TCommandContext{nullptr, record});
}

bool TPaperLayerCommands::SetLayerDensity(int32_t layerIndex, uint8_t density, bool record) {
  TPaper& paper = Paper();
  return CLayerDensityCommand(layerIndex, density).Run(paper, TCommandContext{nullptr, record});
}

void TPaperLayerCommands::SetDensityQuiet(int32_t layerIndex, uint8_t density) {
  TPaper& paper = Paper();
  // Writes the value alone: no packet, no undo record and no redraw, so the caller has to see to
  // the picture. A layer that does not exist is ignored.
  if (CLayerData* layer = paper.LayerAt(layerIndex)) layer->Density = density;
}

bool TPaperLayerCommands::SetLayerBlendMode(int32_t layerIndex, uint32_t blendRow, bool record) {
  TPaper& paper = Paper();
  return CLayerBlendModeCommand(layerIndex, blendRow).Run(paper, TCommandContext{nullptr, record});
}

bool TPaperLayerCommands::SetLayerDither(int32_t layerIndex, bool enabled, uint8_t amount,
                                         bool record) {
  TPaper& paper = Paper();
  return CLayerDitherCommand(layerIndex, enabled, amount)
      .Run(paper, TCommandContext{nullptr, record});
}

bool TPaperLayerCommands::SetLayerVisible(int32_t layerIndex, bool visible, bool record) {
  TPaper& paper = Paper();
  return CLayerVisibleCommand(layerIndex, visible).Run(paper, TCommandContext{nullptr, record});
}

bool TPaperLayerCommands::SetLayerOrGroupVisible(int32_t layerIndex, bool visible, bool record) {
  TPaper& paper = Paper();
  const int32_t members = paper.layers_->LinkedAbove(layerIndex, true);
  // LinkedAbove counts the layers above the base, so one is added for the base itself: two linked
  // layers make a range of three.
  if (members > 0) return SetLinkGroupVisible(layerIndex, members + 1, visible, record);
  return SetLayerVisible(layerIndex, visible, record);
}

bool TPaperLayerCommands::SetLinkGroupVisible(int32_t layerIndex, int32_t count, bool visible,
                                              bool record) {
  TPaper& paper = Paper();
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || count <= 0) return false;
  // Only the base's state is compared. When it already matches, the call succeeds without
  // recording, and the members above are not looked at.
  if ((layer->Visible != 0) == visible) return true;
  // The range is cut at the top of the list before it is packed, so packet and undo record hold
  // the real count: in a list of five, index 3 with count 4 becomes 2.
  count = std::min(count, paper.LayerCount() - layerIndex);
  // The count goes into the upper 16 bits and the new state into bit 0: three layers shown give
  // 0x00030001, three hidden 0x00030000.
  const int32_t packed = static_cast<int32_t>((uint32_t(count) << 16) | (visible ? 1u : 0u));
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordLinkGroupOp(LinkCode::kGroupVisibility, layerIndex, 0, static_cast<uint32_t>(packed),
                                    static_cast<uint32_t>(paper.LayerCount()));
  };
  run.RegisterUndo = [&] {
    return paper.RegisterVisibilityUndo(ukLinkGroupVisible, layerIndex, packed, 0);
  };
  run.Apply = [&] {
    paper.layers_->SetVisibleRange(layerIndex, count, visible ? 1 : 0);
    return true;
  };
  if (!paper.RunRecorded(record, run)) return false;
  paper.SetModified(true);
  paper.RedrawLayer(layerIndex, true);
  if (paper.window_) paper.window_->RefreshLayerPanel();
  return true;
}

// The common path of the commands that change the visibility of many layers at once. change does
// the work and its result is that of Apply, so a change that returns false makes the command fail
// without the redraw.
bool TPaperLayerCommands::VisibilityCommand(int32_t layerIndex, ImageCode code, uint8_t kind,
                                            int32_t value, const TFixedFunction<bool()>& change,
                                            bool record) {
  TPaper& paper = Paper();
  if (!paper.IsValidLayerIndex(layerIndex)) return false;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordVisibilityOp(layerIndex, static_cast<uint16_t>(value), code);
  };
  run.RegisterUndo = [&] {
    return paper.RegisterVisibilityUndo(kind, layerIndex, value, 0);
  };
  run.Apply = change;
  if (!paper.RunRecorded(record, run)) return false;
  paper.CompositeAll(true);
  if (paper.window_) paper.window_->RefreshLayerPanel();
  return true;
}

bool TPaperLayerCommands::ShowOnlyLayer(int32_t layerIndex, bool record) {
  TPaper& paper = Paper();
  const CLayerData* current = paper.CurrentLayer();
  // Refused when the current layer is visible and no other is.
  if (paper.VisibleLayerCount() <= 1 && current && current->Visible) return false;
  return VisibilityCommand(layerIndex, ImageCode::kShowOnlyLayer, ukShowOnlyLayer, 0,
                           [&] { return paper.layers_->ShowOnly(layerIndex); }, record);
}

bool TPaperLayerCommands::SetAllLayersVisible(int32_t layerIndex, bool visible, bool record) {
  TPaper& paper = Paper();
  const int32_t shown = paper.VisibleLayerCount();
  if (visible) {
    // Records of the older versions refused one step earlier.
    const int32_t limit =
        paper.PlaybackVersion() < 37 ? paper.LayerCount() - 1 : paper.LayerCount();
    // With five layers of which four are shown, playback below version 37 has a limit of 4 and
    // refuses, while later versions have 5 and show the last one. Using one limit for both would
    // make old records play differently.
    if (shown >= limit) return false;
  } else if (shown == 0) {
    return false;
  }
  return VisibilityCommand(layerIndex, ImageCode::kShowAllLayers, ukAllLayersVisible, visible ? 1 : 0,
                           [&] { return paper.layers_->SetAllVisible(visible ? 1 : 0); }, record);
}

void TPaperLayerCommands::InvertLayersVisibility(int32_t layerIndex, bool record) {
  TPaper& paper = Paper();
  // The result is dropped: an invalid index or a refused run leaves the caller without notice.
  VisibilityCommand(layerIndex, ImageCode::kInvertVisibility, ukInvertLayersVisibility, 0,
                    [&] { return paper.layers_->InvertVisibility(); }, record);
}

}  // namespace kp
