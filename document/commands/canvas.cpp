// The commands of the canvas: a new canvas, the background colour, the
// canvas size, the crop and the resolution, with the in-place forms for
// runs without undo and the older stream's direct forms.
#include "document/commands/canvas.h"

#include <algorithm>
#include <new>
#include <optional>

#include "document/canvas_math.h"
#include "document/command_report.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/undo_record.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_codecs.h"
#include "raster/blockvmtc.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

namespace {

// Takes 64 bits so that a computed side, such as ur - ul in ResizeCanvasInPlace, can be tested
// before it is narrowed.
bool SideFits(int64_t v) { return v >= 1 && v <= kMaxTiledImageSide; }
bool SizeFits(int32_t w, int32_t h) { return SideFits(w) && SideFits(h); }

// The record of a whole-document kind for the layer current when the
// command began: what a command of new managers registers.
template <class Make>
auto CurrentLayerRecord(const TDocumentParts& doc, Make make) {
  // The index is captured by value when the command begins, since the returned function runs after
  // the swap, when the document already has the new manager. Without a layer at that index it
  // returns null, which RunManagerCommand treats as a refused registration.
  return
      [&doc, make, current = doc.State.CurrentLayerIndex()]() -> std::unique_ptr<CManagerSwapUndo> {
        const CLayerData* layer = doc.State.LayerAt(current);
        if (!layer) return nullptr;
        return make(*layer, current);
      };
}

// Asks whether to run without undo; true for OK.
bool AskRunWithoutUndo(const TDocumentParts& doc) {
  std::string question = Text(TextId::NoUndoQuestion);
  if (doc.Session.Modified()) question += std::string("\r") + Text(TextId::SaveFirstAdvice);
  return AskCommand(question, kButtonOk | kButtonCancel) == kResultOk;
}

// A command of new managers run in place instead, without undo: when the
// document keeps none, or when the new layers could not be had (then the
// person is asked first, since the history goes). The step records as any;
// once the change ran, the undo history is cleared. False when the person
// declined or the change failed.
bool RunInPlaceWithoutUndo(const TDocumentParts& doc, bool record,
                           const TFixedFunction<bool(CEventMngr&)>& recordStep,
                           const TFixedFunction<bool()>& change) {
  // A replay, or a document that keeps no undo, goes ahead without a question.
  if (record && doc.History.UndoEnabled() && !AskRunWithoutUndo(doc)) return false;
  // Tells a change that was started from a run that ended before it. A failed change may still
  // have replaced some layers, as when StopLayerWalk stops at layer 3, so the history has to go in
  // that case too.
  bool ran = false;
  TRecordedCommand run;
  run.Record = recordStep;
  run.Apply = [&] {
    ran = true;
    return change();
  };
  const bool ok = doc.History.RunRecorded(record, run);
  if (ran) doc.History.ClearAllUndo();
  return ok;
}

// A command of a whole new manager: the swap, the registration after it
// and the swap back (kinds 50, 51, 52).
bool RunManagerCommand(const TDocumentParts& doc, const TCommandContext& context, uint32_t changes,
                       const TFixedFunction<bool(CEventMngr&)>& recordStep,
                       std::unique_ptr<CLayerMngr>& layers, std::unique_ptr<CMaskMngr>* masks,
                       const TRasterSize& size, const TPoint& maskOffset,
                       const TFixedFunction<std::unique_ptr<CManagerSwapUndo>()>& makeRecord) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  // Read before the swap; both the failed swap and Revert need the size to go back to.
  const TRasterSize old{doc.State.CanvasWidth(), doc.State.CanvasHeight()};
  // Settled now because RegisterUndo moves *masks into the record, after which the pointer no
  // longer tells whether masks take part.
  const bool withMasks = masks && *masks;
  // What the swaps take out: layers then holds the old manager, masks the
  // old mask manager.
  auto swapIn = [&] {
    if (!doc.Builder.SwapLayerManager(size.Width, size.Height, layers)) {
      // The canvas image of the new size could not be had; the old size
      // needs no more than the canvas had.
      doc.Builder.SwapLayerManager(old.Width, old.Height, layers);
      return false;
    }
    // The layer manager goes first because its swap can fail. The masks are then moved in
    // whichever mask manager is in place, new or kept.
    if (withMasks) doc.Builder.SwapMaskManager(size.Width, size.Height, *masks);
    OffsetMasks(doc, maskOffset);
    return true;
  };
  TRecordedCommand run;
  run.Changes = changes;
  run.Record = recordStep;
  // The record has to own the old managers, and layers and *masks hold those only once Apply has
  // swapped them out.
  run.RegisterAfterApply = true;
  run.Apply = [&] {
    if (swapIn()) return true;
    LeaveMessage(Text(TextId::OutOfMemoryWarning));
    return false;
  };
  run.RegisterUndo = [&] {
    // Without memory the record throws before it takes the old managers.
    std::unique_ptr<CManagerSwapUndo> undo = makeRecord();
    // No record could be made, for instance because the layer is missing. The old managers are
    // still in layers and *masks, ready for Revert.
    if (!undo) return false;
    undo->Layers = std::move(layers);
    if (withMasks) undo->Masks = std::move(*masks);
    // Refused: the old managers come back out of the record for the revert.
    return RegisterRecord(doc, std::move(undo), [&](CManagerSwapUndo& refused) {
      layers = std::move(refused.Layers);
      if (withMasks) *masks = std::move(refused.Masks);
    });
  };
  run.Revert = [&] {
    // The swap back to the old size needs no more than the old canvas had.
    doc.Builder.SwapLayerManager(old.Width, old.Height, layers);
    if (withMasks) doc.Builder.SwapMaskManager(old.Width, old.Height, *masks);
    // OffsetMasks subtracts, so the negated offset undoes it: a mask at 10 moved by 4 goes to 6,
    // and by -4 back to 10. Wrapping arithmetic keeps this exact at the ends of the integer range.
    OffsetMasks(doc, {SubWrap(0, maskOffset.x), SubWrap(0, maskOffset.y)});
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  doc.Session.SetModified(true);
  doc.Picture.CompositeAll(true);
  if (doc.Session.Observer()) {
    doc.Session.Observer()->NavigatorCanvasSize(doc.State.CanvasWidth(), doc.State.CanvasHeight());
    doc.Session.Observer()->RefreshNavigator();
  }
  // The command may have been given no work image; the document's own one is used then.
  doc.Work.SelectLayer(flow ? flow : doc.Work.FlowImage(), doc.State.CurrentLayerIndex());
  return true;
}

// After an in-place canvas change: canvas, thumbnails, panels.
void FinishCanvasChange(const TDocumentParts& doc, TFlowImage* flow, const TRasterSize& size) {
  // The layers' windows must already have this size, which the callers see to before they come
  // here. The canvas size is set first, since the navigator below is told the size read back from
  // the state.
  doc.Builder.SetCanvasSize(flow, size.Width, size.Height);
  doc.Picture.UpdateAllLayerThumbnails();
  doc.Session.SetModified(true);
  doc.Picture.CompositeAll(true);
  if (doc.Session.Observer())
    doc.Session.Observer()->NavigatorCanvasSize(doc.State.CanvasWidth(), doc.State.CanvasHeight());
  doc.Work.SelectLayer(flow, doc.State.CurrentLayerIndex());
}

// A layer walk that could not have the new block of the layer at index:
// at the first layer nothing changed; past it, the canvas and every window
// at the smaller of the two sizes on each side. Warns that memory ran out;
// false.
bool StopLayerWalk(const TDocumentParts& doc, TFlowImage* flow, int32_t index,
                   const TRasterSize& oldSize, const TRasterSize& newSize) {
  // Layers before index have the new size and the rest still the old, so both kinds must be
  // brought to a size they can share. Going from 800 × 600 to 1000 × 400 and stopping midway
  // leaves 800 × 400.
  if (index > 0) {
    const TRasterSize common{std::min(oldSize.Width, newSize.Width),
                             std::min(oldSize.Height, newSize.Height)};
    for (int32_t i = 0; i <= doc.State.LastLayerIndex(); ++i) {
      CLayerData& layer = *doc.State.LayerAt(i);
      layer.WindowWidth = common.Width;
      layer.WindowHeight = common.Height;
      layer.CheckWindow(true);
      layer.ResizeThumbnail();
    }
    FinishCanvasChange(doc, flow, common);
  }
  // The warning comes once layers and canvas agree again.
  ReportOutOfMemory();
  return false;
}

}  // namespace

bool RebuildOutline(const TDocumentParts& doc) {
  // False means there was no ready outline to rebuild, not that building failed.
  if (!doc.Masks().OutlineReady()) return false;
  doc.Masks().BuildOutline({doc.State.CanvasWidth(), doc.State.CanvasHeight()}, -1);
  return true;
}

// Keeps masks on the picture when the old canvas origin moves to offset. With offset 30, a mask
// offset of 5 becomes -25: canvas x = 40 reads mask x = 15, just as x = 10 did before.
bool OffsetMasks(const TDocumentParts& doc, const TPoint& offset) {
  if (doc.State.MaskCount() == 0) return false;
  for (int32_t i = 0; i < doc.State.MaskCount(); ++i) {
    CMaskData& mask = *doc.State.MaskAt(i);
    mask.OffsetX = SubWrap(mask.OffsetX, offset.x);
    mask.OffsetY = SubWrap(mask.OffsetY, offset.y);
  }
  RebuildOutline(doc);
  return true;
}

// ---- a new canvas and its background ---------------------------------------------------------

std::unique_ptr<IDocumentCommand> CNewCanvasCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                ImageCode code) {
  std::unique_ptr<CNewCanvasCommand> command(new CNewCanvasCommand());
  // The sizes both forms carry.
  const auto takeSizes = [&](const auto& p) {
    command->canvasWidth_ = p.canvasWidth;
    command->canvasHeight_ = p.canvasHeight;
    command->layerWidth_ = p.layerWidth;
    command->layerHeight_ = p.layerHeight;
  };
  // The simple form carries sizes alone, so resolution and both background flags keep the values
  // the command was constructed with.
  if (code == ImageCode::kNewCanvasSimple) {
    SNewCanvasSimplePacket p;
    if (!PacketDecoded(bytes, p)) return nullptr;
    takeSizes(p);
    command->simple_ = true;
    return command;
  }
  SNewCanvasPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  takeSizes(p);
  command->resolution_ = p.resolution;
  // The members are the reverse of the packet's fields: a stored 0 sets the flag, and a value
  // other than 0 clears it, which matches the 0 and 0xFF that ToPacket writes.
  command->noBackground_ = p.hasBackground == 0;
  command->transparent_ = p.opaqueLayer == 0;
  return command;
}

bool CNewCanvasCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                 TCommandPacket& packet) const {
  // A command read from the simple form is written as the simple form again.
  if (simple_) {
    packet = TCommandPacket::Of(ImageCode::kNewCanvasSimple,
                                SNewCanvasSimplePacket{canvasWidth_, canvasHeight_, layerWidth_,
                                                       layerHeight_});
  } else {
    SNewCanvasPacket p;
    p.canvasWidth = canvasWidth_;
    p.canvasHeight = canvasHeight_;
    p.layerWidth = layerWidth_;
    p.layerHeight = layerHeight_;
    p.resolution = resolution_;
    // The two flags are stored as 0 when set and 0xFF otherwise.
    p.hasBackground = noBackground_ ? 0 : 0xFF;
    p.opaqueLayer = transparent_ ? 0 : 0xFF;
    packet = TCommandPacket::Of(ImageCode::kNewCanvas, p);
  }
  // A new canvas's step opens with the application status alone.
  packet.OpensWith(TStepState::kAppStatus);
  return true;
}

bool CNewCanvasCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  // The outcome is InitCanvas's own; there is no TRecordedCommand here as in the other commands,
  // and context.Record is not consulted.
  return doc.Builder.InitCanvas("", context.Flow, canvasWidth_, canvasHeight_, layerWidth_,
                                layerHeight_, resolution_, noBackground_, transparent_);
}

std::unique_ptr<IDocumentCommand> CBackgroundColourCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SImageBackgroundPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  // The top byte is dropped, so 0xFF112233 is kept as 0x112233.
  return std::make_unique<CBackgroundColourCommand>(p.colour & 0xFFFFFF);
}

bool CBackgroundColourCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                        TCommandPacket& packet) const {
  packet = TCommandPacket::Of(ImageCode::kBackgroundColour, SImageBackgroundPacket{colour_});
  return true;
}

bool CBackgroundColourCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TRecordedCommand command;
  command.Changes = Changes();
  command.Record = RecordsPacket(*this, doc, context);
  // The record takes the old colour from the document's state, so it has to be made before Apply
  // puts the new one there. Without a current layer the registration is refused.
  command.RegisterUndo = [&doc, this] {
    const CLayerData* current = doc.State.CurrentLayer();
    return current &&
           RegisterRecord(doc, MakeBackgroundUndo(*current, doc.State.BackgroundColor(), colour_));
  };
  command.Apply = [&doc, this] {
    doc.Builder.SetBackgroundColor(colour_);
    doc.Picture.CompositeAll(true);
    return true;
  };
  return doc.History.RunRecorded(context.Record, command);
}

// ---- crop -----------------------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CTrimImageCommand::FromPacket(std::span<const uint8_t> bytes) {
  STrimImagePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CTrimImageCommand>(p.layer, TRectXYWH{p.x, p.y, p.width, p.height});
}

bool CTrimImageCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                 TCommandPacket& packet) const {
  packet = TCommandPacket::Of(ImageCode::kTrim,
                              STrimImagePacket{static_cast<uint16_t>(layerIndex_), rect_.x,
                                               rect_.y, rect_.w, rect_.h});
  return true;
}

bool CTrimImageCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (!SizeFits(rect_.w, rect_.h)) return false;
  ScopedWaitCursor wait;
  // The cropped layers are made in full before the document is touched, so a failure here leaves
  // it unchanged. The crop has no in-place form to fall back on.
  std::unique_ptr<CLayerMngr> made = MakeCroppedLayers(doc.Layers(), rect_);
  if (!made) {
    LeaveMessage(CommandMemoryWarning(Text(TextId::WordCrop)));
    return false;
  }
  // The mask offset is the negated crop origin because OffsetMasks subtracts: a crop at x = 100
  // passes -100, a mask offset of 0 becomes 100, and the new canvas x = 0 reads mask x = 100. No
  // mask manager is passed, as the masks move but keep their size.
  const bool ok = RunManagerCommand(doc, context, Changes(), RecordsPacket(*this, doc, context), made,
                                    nullptr,
                                    {rect_.w, rect_.h}, {SubWrap(0, rect_.x), SubWrap(0, rect_.y)},
                                    [&]() -> std::unique_ptr<CManagerSwapUndo> {
                                      // Uses the command's own layer index rather than the current
                                      // layer. The lookup runs after the swap, so it finds the
                                      // layer in the cropped manager; a missing one makes the run
                                      // revert.
                                      const CLayerData* layer = doc.State.LayerAt(layerIndex_);
                                      if (!layer) return nullptr;
                                      return CManagerSwapUndo::Crop(*layer, layerIndex_, rect_);
                                    });
  if (ok && doc.Session.Observer()) doc.Session.Observer()->UpdateTitle(false);
  // Also done after a failure, since the masks may have been moved and moved back.
  doc.Picture.RefreshMaskThumbnails();
  return ok;
}

// ---- canvas size ------------------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CCanvasSizeCommand::FromPacket(std::span<const uint8_t> bytes) {
  SCanvasSizePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CCanvasSizeCommand>(p.width, p.height, p.anchor, p.mode != 0);
}

bool CCanvasSizeCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                  TCommandPacket& packet) const {
  packet = TCommandPacket::Of(
      ImageCode::kCanvasSize,
      SCanvasSizePacket{anchor_, uint8_t(keepAttributes_ ? 1 : 0), width_, height_});
  return true;
}

bool CCanvasSizeCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!SizeFits(width_, height_)) return false;
  const TRasterSize size{width_, height_};
  TPoint offset;
  // The offset is the place of the old canvas origin on the new canvas. ResizeCanvasInPlace works
  // it out again from the same sizes and anchor, so both ways put the picture at the same spot.
  AnchorOffset(size, {doc.State.CanvasWidth(), doc.State.CanvasHeight()}, offset, anchor_);
  const TFixedFunction<bool(CEventMngr&)> recordStep = RecordsPacket(*this, doc, context);
  std::unique_ptr<CLayerMngr> made;
  // A second set of layers is worth its memory only when the old set will be kept for undo.
  if (record && doc.History.UndoEnabled()) {
    ScopedWaitCursor wait;
    made = MakeCanvasSizedLayers(doc.Layers(), offset, size, keepAttributes_);
  }
  bool ok;
  if (made) {
    ok = RunManagerCommand(doc, context, Changes(), recordStep, made, nullptr, size, offset,
                           CurrentLayerRecord(doc, [&](const CLayerData& layer, int32_t index) {
                             return CManagerSwapUndo::CanvasSize(layer, index, anchor_, size);
                           }));
  } else {
    // Reached by replays, by documents without undo, and when the new layers could not be had. The
    // last case is the one in which the person is asked, because the history would be lost.
    ok = RunInPlaceWithoutUndo(doc, record, recordStep, [&] {
      return ResizeCanvasInPlace(doc, flow, size, anchor_, keepAttributes_);
    });
  }
  doc.Picture.RefreshMaskThumbnails();
  return ok;
}

// Changes the canvas size by moving and sizing each layer's window over its block. A block grows
// where the new canvas reaches past it and is never cut, so pixels outside a smaller canvas remain
// in the block.
bool ResizeCanvasInPlace(const TDocumentParts& doc, TFlowImage* flow, const TRasterSize& newSize,
                         uint8_t anchor, bool keepAttributes) {
  if (!SizeFits(newSize.Width, newSize.Height)) return false;
  ScopedWaitCursor wait;
  const TRasterSize old{doc.State.CanvasWidth(), doc.State.CanvasHeight()};
  TPoint offset;
  AnchorOffset(newSize, old, offset, anchor);
  // The new canvas in old canvas coordinates.
  const int64_t cl = -int64_t{offset.x}, ct = -int64_t{offset.y};
  const int64_t cr = cl + newSize.Width, cb = ct + newSize.Height;
  for (int32_t i = 0; i <= doc.State.LastLayerIndex(); ++i) {
    CLayerData& layer = *doc.State.LayerAt(i);
    const TRasterSize block = layer.BlockSize();
    // The block in old canvas coordinates, then its union with the new canvas. Going from 100 to
    // 160 wide at offset 30, the canvas spans -30 to 130 and a block of 0 to 100 becomes 160 wide,
    // with its old pixels at 30. From 100 to 60 at offset -20, the canvas spans 20 to 80 and the
    // block is large enough.
    const int64_t bl = -int64_t{layer.WindowX}, bt = -int64_t{layer.WindowY};
    const int64_t ul = std::min(bl, cl), ut = std::min(bt, ct);
    const int64_t ur = std::max(bl + block.Width, cr), ub = std::max(bt + block.Height, cb);
    // True from the start when the block already covers the new canvas; then just the window
    // changes and no memory is needed.
    bool grown = ul == bl && ut == bt && ur == bl + block.Width && ub == bt + block.Height;
    // The sides are tested in 64 bits before the casts below. A union that is too large leaves
    // grown false and ends like a lack of memory.
    if (!grown && SideFits(ur - ul) && SideFits(ub - ut)) {
      // A block that must grow: a new one holding the old at its place
      // (without the memory for it the layer stays as it is).
      TryAllocate([&] {
        auto next = std::make_unique<CBlockVMTC>(static_cast<int32_t>(ur - ul),
                                                 static_cast<int32_t>(ub - ut));
        // The added area gets the blend row's neutral colour with alpha 0, so it starts out
        // transparent.
        if (next->IsValid() && next->Fill(BlendRowNeutralColor(layer.BlendRow()) & 0x00FFFFFFu)) {
          CBlockImage::TOperation operation(*next);
          next->CopyRectFrom(*layer.Pixels,
                             {static_cast<int32_t>(bl - ul), static_cast<int32_t>(bt - ut)},
                             layer.Pixels->WholeRect());
          // The old block is given up only after a complete copy; until then a failure leaves the
          // layer with its own pixels.
          if (!operation.Failed()) {
            layer.ExchangePixels(std::move(next));
            grown = true;
          }
        }
      });
    }
    if (!grown) {
      // The grown blocks hold the old canvas at (−ul, −ut): every layer goes
      // back to it.
      for (int32_t k = 0; k < i; ++k) {
        // WindowX is -offset.x - ul at this point, so adding offset.x leaves -ul. In the case of
        // 100 to 160 at offset 30, 0 becomes 30, where the old canvas now starts in the grown
        // block. Layers from i on have not been changed.
        CLayerData& done = *doc.State.LayerAt(k);
        done.WindowX = AddWrap(done.WindowX, offset.x);
        done.WindowY = AddWrap(done.WindowY, offset.y);
        done.WindowWidth = old.Width;
        done.WindowHeight = old.Height;
        done.ResizeThumbnail();
      }
      FinishCanvasChange(doc, flow, old);
      ReportOutOfMemory();
      return false;
    }
    // Not negative, because ul and ut are the minimum of the block's and the canvas's edges.
    layer.WindowX = static_cast<int32_t>(cl - ul);
    layer.WindowY = static_cast<int32_t>(ct - ut);
    layer.WindowWidth = newSize.Width;
    layer.WindowHeight = newSize.Height;
    layer.ResizeThumbnail();
  }
  // Left until no layer can fail any more, so that a resize that is taken back does not cost the
  // layers their attributes.
  if (!keepAttributes)
    for (int32_t i = 0; i <= doc.State.LastLayerIndex(); ++i)
      DropExtraAttributes(*doc.State.LayerAt(i));
  OffsetMasks(doc, offset);
  FinishCanvasChange(doc, flow, newSize);
  return true;
}

// ---- resolution -----------------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CResampleCommand::FromPacket(std::span<const uint8_t> bytes,
                                                               ImageCode code) {
  SResolutionPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  // Two packet codes share this layout. The code is kept with the command, since it chooses the
  // method in Run and is written back by ToPacket.
  return std::make_unique<CResampleCommand>(p.width, p.height, p.mode != 0, code);
}

bool CResampleCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                TCommandPacket& packet) const {
  packet = TCommandPacket::Of(
      code_, SResolutionPacket{uint16_t(keepAttributes_ ? 1 : 0), width_, height_});
  return true;
}

bool CResampleCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!SizeFits(width_, height_)) return false;
  const TRasterSize size{width_, height_};
  const int32_t method = code_ == ImageCode::kResampleSampled ? kResampleSampled : kResampleArea;
  const TFixedFunction<bool(CEventMngr&)> recordStep = RecordsPacket(*this, doc, context);
  std::unique_ptr<CLayerMngr> made;
  std::unique_ptr<CMaskMngr> madeMasks;
  if (record && doc.History.UndoEnabled()) {
    ScopedWaitCursor wait;
    bool cancelled = false;
    made = MakeResampledLayers(doc.Layers(), size, method, keepAttributes_, &cancelled);
    // Stopped on the progress display: nothing changed, nothing to ask.
    if (cancelled) return false;
    // New layers without their masks are no new managers at all.
    if (made && doc.Masks().HasMasks()) {
      // The masks are resampled with the same size and method as the layers, so that both still
      // fit each other.
      madeMasks = doc.Masks().MakeZoomedManager(size, method);
      if (!madeMasks) made.reset();
    }
  }
  bool ok;
  if (made) {
    // The masks were scaled with the canvas and its origin stays, hence the offset of 0.
    // OffsetMasks still runs with it and rebuilds a ready outline at the new size.
    ok = RunManagerCommand(doc, context, Changes(), recordStep, made, madeMasks ? &madeMasks : nullptr,
                           size,
                           {0, 0},
                           CurrentLayerRecord(doc, [&](const CLayerData& layer, int32_t index) {
                             return CManagerSwapUndo::Resample(layer, index, size);
                           }));
  } else {
    // Needs new blocks for one layer at a time instead of a whole second set of layers, which is
    // why it can succeed where the making of new managers failed.
    ok = RunInPlaceWithoutUndo(doc, record, recordStep, [&] {
      // The masks' copies first (nothing changes when they cannot be had);
      // they go in only when every layer was resampled.
      std::unique_ptr<CMaskMngr> zoomed = doc.Masks().MakeZoomedManager(size, method);
      if (!zoomed) {
        ReportOutOfMemory();
        return false;
      }
      if (!ResampleLayersInPlace(doc, flow, size, method, keepAttributes_)) return false;
      doc.Builder.SwapMaskManager(width_, height_, zoomed);
      return true;
    });
  }
  doc.Picture.RefreshMaskPanel();
  return ok;
}

bool ResampleLayersInPlace(const TDocumentParts& doc, TFlowImage* flow, const TRasterSize& newSize,
                           int32_t method, bool keepAttributes) {
  if ((method != kResampleSampled && method != kResampleArea) ||
      !SizeFits(newSize.Width, newSize.Height))
    return false;
  ScopedWaitCursor wait;
  const TRasterSize old{doc.State.CanvasWidth(), doc.State.CanvasHeight()};
  for (int32_t i = 0; i <= doc.State.LastLayerIndex(); ++i) {
    CLayerData& layer = *doc.State.LayerAt(i);
    TResampledGeometry geometry;
    std::unique_ptr<CBlockVMTC> block;
    // A geometry that cannot be had leaves block null and takes the same way out as missing
    // memory.
    if (ResampledGeometry(layer, newSize, geometry))
      block = ResampleLayerBlock(layer, geometry, method);
    if (!block) return StopLayerWalk(doc, flow, i, old, newSize);
    // The old pixels are replaced layer by layer and cannot be brought back, unlike in
    // ResizeCanvasInPlace. A later failure therefore ends at a size common to both through
    // StopLayerWalk.
    layer.ExchangePixels(std::move(block));
    layer.WindowX = geometry.origin.x;
    layer.WindowY = geometry.origin.y;
    layer.WindowWidth = newSize.Width;
    layer.WindowHeight = newSize.Height;
    layer.ResizeThumbnail();
  }
  if (!keepAttributes)
    for (int32_t i = 0; i <= doc.State.LastLayerIndex(); ++i)
      DropExtraAttributes(*doc.State.LayerAt(i));
  FinishCanvasChange(doc, flow, newSize);
  // Comes after FinishCanvasChange because the outline takes its size from the document's canvas.
  RebuildOutline(doc);
  return true;
}

// ---- the older stream's direct forms ------------------------------------------------------

bool ChangeCanvasSizeDirect(const TDocumentParts& doc, TFlowImage* flow, int32_t width,
                            int32_t height, uint8_t anchor) {
  // Unlike ResizeCanvasInPlace, this gives each layer a block of exactly the canvas size and
  // copies the old window alone into it; pixels that lay outside that window are dropped.
  if (!SizeFits(width, height)) return false;
  ScopedWaitCursor wait;
  const TRasterSize old{doc.State.CanvasWidth(), doc.State.CanvasHeight()}, size{width, height};
  TPoint offset;
  AnchorOffset(size, old, offset, anchor);
  for (int32_t i = 0; i <= doc.State.LastLayerIndex(); ++i) {
    CLayerData& layer = *doc.State.LayerAt(i);
    std::unique_ptr<CBlockVMTC> block;
    if (!TryAllocate([&] {
          // The new area is the blend row's neutral colour, transparent when the document uses
          // alpha layers and opaque otherwise: 0xFFFFFF would be filled as 0x00FFFFFF or
          // 0xFFFFFFFF.
          block = std::make_unique<CBlockVMTC>(width, height);
          // The layer cleared, then the old canvas written back at the anchor.
          bool ok = block->IsValid() &&
                    block->Fill((BlendRowNeutralColor(layer.BlendRow()) & 0x00FFFFFFu) |
                                (doc.State.UsesAlphaLayers() ? 0u : 0xFF000000u));
          if (ok) {
            CBlockImage::TOperation operation(*block);
            block->CopyRectFrom(*layer.Pixels, offset,
                                {layer.WindowX, layer.WindowY, old.Width, old.Height});
            ok = !operation.Failed();
          }
          if (!ok) block.reset();
        }))
      block.reset();
    if (!block) return StopLayerWalk(doc, flow, i, old, size);
    layer.ExchangePixels(std::move(block));
    // The block is the canvas now, so its window starts at the block's corner.
    layer.WindowX = layer.WindowY = 0;
    layer.WindowWidth = width;
    layer.WindowHeight = height;
    // Names the layer by its index, so the new block must already have been exchanged in.
    doc.Builder.FixLayerAlpha(i, static_cast<uint32_t>(RowIndex(layer.BlendRow())));
    layer.ResizeThumbnail();
  }
  // The layers' own records name places of the old blocks.
  doc.History.ClearAllUndo();
  FinishCanvasChange(doc, flow, size);
  return true;
}

bool ResampleImageDirect(const TDocumentParts& doc, TFlowImage* flow, int32_t width,
                         int32_t height) {
  if (!SizeFits(width, height)) return false;
  ScopedWaitCursor wait;
  const TRasterSize old{doc.State.CanvasWidth(), doc.State.CanvasHeight()}, size{width, height};
  for (int32_t i = 0; i <= doc.State.LastLayerIndex(); ++i) {
    CLayerData& layer = *doc.State.LayerAt(i);
    std::unique_ptr<CBlockVMTC> block;
    if (!TryAllocate([&] {
          block = std::make_unique<CBlockVMTC>(width, height);
          // The whole block is scaled to the canvas size, without the per-layer geometry that
          // ResampleLayersInPlace works out from the window.
          if (!block->IsValid() || !layer.Pixels->ResampleTo(*block)) block.reset();
        }))
      block.reset();
    if (!block) return StopLayerWalk(doc, flow, i, old, size);
    layer.ExchangePixels(std::move(block));
    doc.Builder.FixLayerAlpha(i, static_cast<uint32_t>(RowIndex(layer.BlendRow())));
    layer.WindowWidth = width;
    layer.WindowHeight = height;
    layer.CheckWindow(true);
    layer.ResizeThumbnail();
  }
  // Earlier records refer to blocks of the old size, which no longer exist.
  doc.History.ClearAllUndo();
  FinishCanvasChange(doc, flow, size);
  doc.Picture.RefreshMaskPanel();
  return true;
}

// ---- the record of new managers ----------------------------------------------------------------

CManagerSwapUndo::CManagerSwapUndo(uint8_t kind, const CLayerData& layer, int32_t index)
    : CUndoRecord(kind, &layer) {
  LayerIndex = index;
}

// Defined here because destroying the held managers needs their complete types, which this file
// includes.
CManagerSwapUndo::~CManagerSwapUndo() = default;

std::unique_ptr<CManagerSwapUndo> CManagerSwapUndo::CanvasSize(const CLayerData& current,
                                                               int32_t index, uint8_t anchor,
                                                               TRasterSize size) {
  std::unique_ptr<CManagerSwapUndo> record(new CManagerSwapUndo(ukCanvasSize, current, index));
  record->anchor_ = anchor;
  // The size the canvas changed to. Step exchanges it with the size in Rect, so after an undo Rect
  // holds the new size and other_ the old one. The managers are filled in by RunManagerCommand.
  record->other_ = size;
  return record;
}

std::unique_ptr<CManagerSwapUndo> CManagerSwapUndo::Resample(const CLayerData& current,
                                                             int32_t index, TRasterSize size) {
  std::unique_ptr<CManagerSwapUndo> record(new CManagerSwapUndo(ukResample, current, index));
  record->other_ = size;
  return record;
}

std::unique_ptr<CManagerSwapUndo> CManagerSwapUndo::Crop(const CLayerData& layer, int32_t index,
                                                         const TRectXYWH& crop) {
  std::unique_ptr<CManagerSwapUndo> record(new CManagerSwapUndo(ukCrop, layer, index));
  record->crop_ = crop;
  return record;
}

// Measures whichever managers the record holds at the moment, so the result can differ between the
// undone and the redone state.
int64_t CManagerSwapUndo::HeldBytes() const {
  int64_t bytes = 0;
  if (Layers) bytes += static_cast<int64_t>(Layers->MemoryBytes());
  if (Masks) bytes += static_cast<int64_t>(Masks->MemoryBytes());
  return bytes;
}

bool CManagerSwapUndo::Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) {
  if (!Layers) return false;
  // One body serves both directions: the swap leaves the manager it takes out in Layers, ready for
  // the next step the other way.
  const bool redo = Undone != 0;
  const TRasterSize restored{Layers->CanvasWidth, Layers->CanvasHeight};
  const TRasterSize taken{doc.State.CanvasWidth(), doc.State.CanvasHeight()};
  // The masks follow the canvas origin: by the anchor's offset of the two
  // sizes, or by the crop's origin.
  std::optional<TPoint> offset;
  if (Kind == ukCanvasSize) {
    TPoint o{0, 0};
    // For a change from 100 to 160 at offset 30, the command called OffsetMasks with 30. Undo
    // computes the same 30 from other_ and the restored size and negates it; redo finds the new
    // size in Rect and uses 30 as it is.
    if (redo) {
      AnchorOffset({Rect.w, Rect.h}, taken, o, anchor_);
    } else {
      AnchorOffset(other_, restored, o, anchor_);
      o = {SubWrap(0, o.x), SubWrap(0, o.y)};
    }
    offset = o;
  } else if (Kind == ukCrop) {
    // The command passed the negated crop origin. Redo repeats that, and undo passes the origin
    // itself: for x = 100 the offsets are -100 and 100.
    offset = redo ? TPoint{SubWrap(0, crop_.x), SubWrap(0, crop_.y)} : TPoint{crop_.x, crop_.y};
  }
  if (!doc.Builder.SwapLayerManager(restored.Width, restored.Height, Layers)) {
    // The canvas image of that size could not be had: back as it was.
    doc.Builder.SwapLayerManager(taken.Width, taken.Height, Layers);
    return RefuseStep(doc, true);
  }
  // Held only when the command brought a new mask manager, as a resample of a document with masks
  // does; otherwise the present one stays and is at most moved.
  if (Masks) doc.Builder.SwapMaskManager(restored.Width, restored.Height, Masks);
  if (offset) {
    OffsetMasks(doc, *offset);
    doc.Picture.RefreshMaskThumbnails();
  }
  // A crop computes its offset from crop_ and does not need the two sizes exchanged.
  if (Kind != ukCrop) {
    std::swap(Rect.w, other_.Width);
    std::swap(Rect.h, other_.Height);
  }
  // Turned over only after the swap succeeded, so a refused step can be tried again in the same
  // direction.
  Undone = redo ? 0 : 1;
  // Read from the manager that has just come in, whose current layer may differ from that of the
  // one taken out.
  index = doc.Layers().Current;
  rect = Rect;
  return true;
}

}  // namespace kp
