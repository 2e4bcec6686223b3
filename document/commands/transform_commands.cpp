// TPaperTransformCommands: the flips, inversions and turns of a layer, of a
// layer inside a mask and of the whole image; the free rotation and the
// scale of a layer; the quarter turn of the image; clearing a layer.
#include "document/commands/transform_commands.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "document/command_report.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "events/event_mngr.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

namespace {


// The packets of the transforms 7..10: whole layer, layer in a mask,
// and (for 12..15) the visible and all layers. False for other commands.
bool TransformLayerCode(uint8_t command, LayerCode& code) {
  // A false return leaves code as it was. TransformLayer takes it to mean that the command has no
  // packet and still runs the command, but unrecorded.
  switch (command) {
    case kFlipHorizontal: code = LayerCode::kFlipHorizontal; return true;
    case kFlipVertical: code = LayerCode::kFlipVertical; return true;
    case kInvertColours: code = LayerCode::kInvertColours; return true;
    case kTurnHalf: code = LayerCode::kTurnHalf; return true;
    default: return false;
  }
}
// Here false refuses the command: TransformLayerInMask has no unrecorded variant, so just these
// four commands can run through a mask.
bool MaskedTransformCode(uint8_t command, LayerCode& code) {
  switch (command) {
    case kFlipHorizontal: code = LayerCode::kMaskedFlipHorizontal; return true;
    case kFlipVertical: code = LayerCode::kMaskedFlipVertical; return true;
    case kInvertColours: code = LayerCode::kMaskedInvertColours; return true;
    case kTurnHalf: code = LayerCode::kMaskedTurnHalf; return true;
    default: return false;
  }
}
// The packet holds nothing but this code, so the choice between visible and all layers has to be
// part of the code itself.
bool ImageTransformCode(uint8_t command, bool allLayers, ImageCode& code) {
  switch (command) {
    case kImageFlipHorizontal:
      code = allLayers ? ImageCode::kFlipHorizontal : ImageCode::kVisibleFlipHorizontal;
      return true;
    case kImageFlipVertical:
      code = allLayers ? ImageCode::kFlipVertical : ImageCode::kVisibleFlipVertical;
      return true;
    case kImageInvertColours:
      code = allLayers ? ImageCode::kInvertColours : ImageCode::kVisibleInvertColours;
      return true;
    case kImageTurnHalf:
      code = allLayers ? ImageCode::kTurnHalf : ImageCode::kVisibleTurnHalf;
      return true;
    default: return false;
  }
}

// A range check, so it holds only while the four image commands keep consecutive values with these
// two at the ends.
bool IsImageCommand(uint8_t command) {
  return command >= kImageFlipHorizontal && command <= kImageTurnHalf;
}

// A transform of the work image's rect: flips, inversion, half turn.
bool TransformFlat(TMTC& image, uint8_t command, const TRectXYWH& rect) {
  switch (command) {
    case kFlipHorizontal: return image.FlipHorizontalRect(rect);
    case kFlipVertical: return image.FlipVerticalRect(rect);
    // The mask leaves the top byte alone, so alpha survives and only the colour bits flip:
    // 0xFF102030 becomes 0xFFEFDFCF. A second pass gives the first value back.
    case kInvertColours: return image.XorRect(rect, 0x00FFFFFF);
    case kTurnHalf: return image.Rotate180Rect(rect);
    default: return false;
  }
}

}  // namespace

// A class 5 record of a replaced layer (kind 36): the new layer named, the
// old one held.
// The old layer moves in only once the record exists.
std::unique_ptr<CUndoData> ReplacedLayerRecord(int32_t index, const CLayerData& now,
                                               std::unique_ptr<CLayerData>& old) {
  auto record = std::make_unique<CUndoData>();
  const TRasterSize size = now.BlockSize();
  record->SetValues(1, now.SerialId(), 0, 0, 1, index, ukReplaceLayer, ucList);
  record->Rect = {0, 0, size.Width, size.Height};
  // The holder is allocated before old is moved from. If either allocation throws, the caller
  // still owns the replaced layer and can put it back.
  auto held = std::make_unique<CUndoHeld<CLayerData>>();
  held->Item = std::move(old);
  record->Object = std::move(held);
  return record;
}

// What a quarter turn of the image replaced: each layer's block and window,
// and the canvas size.
struct TPaperTransformCommands::TTurnedImage {
  // blocks and windows run parallel: entry i of both belongs to layer i. RestoreTurnedImage relies
  // on that, so the layer list must not change between the turn and the restore.
  std::vector<std::unique_ptr<CBlockVMTC>> blocks;
  std::vector<TRectXYWH> windows;
  TRasterSize canvas;
};

TPaper& TPaperTransformCommands::Paper() { return static_cast<TPaper&>(*this); }

// ---- one layer ------------------------------------------------------------------------

bool TPaperTransformCommands::TransformLayer(const TCommandContext& context, int32_t layerIndex,
                                             uint8_t command) {
  // Transforms the layer's own tiles in place over the whole block, including what lies beyond the
  // canvas. The work image plays no part in it and is only read again afterwards, when the caller
  // has one.
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return false;
  // The accepted range is wider than the four commands with a packet. The others up to
  // ukInvertAlpha pass here and reach ApplyLayerTransform with neither a record step nor an undo
  // step.
  if (command < kFlipHorizontal || command > ukInvertAlpha) return false;
  LayerCode code{};
  const bool recorded = TransformLayerCode(command, code);
  TRecordedCommand run;
  if (recorded) {
    run.Record = [&](CEventMngr& events) {
      return events.RecordLayerOp(layerIndex, layerIndex, code);
    };
    run.RegisterUndo = [&] { return paper.RegisterLayerUndo(layerIndex, command); };
  }
  run.Apply = [&] {
    if (!ApplyLayerTransform(*layer, command, *layer->Pixels, layer->Pixels->WholeRect())) {
      LeaveMessage(Text(TextId::LayerCommandFailed));
      return false;
    }
    return true;
  };
  // Both conditions are needed: for a command without a packet the Record and RegisterUndo steps
  // were left unset above, so it must run as unrecorded even when the context asks for recording.
  if (!paper.RunRecorded(record && recorded, run)) return false;
  paper.SetModified(true);
  paper.CompositeAll(true);
  paper.UpdatePreviewsAll(false, layerIndex);
  if (flow) paper.SyncFlowImage(*flow, layerIndex, false);
  return true;
}

// Runs the masked transform with the current mask (index −1). The layer's alpha is written along
// with its colour only if the layer does not protect its alpha.
bool TPaperTransformCommands::TransformLayerInCurrentMask(const TCommandContext& context,
                                                          int32_t layerIndex, uint8_t command) {
  TPaper& paper = Paper();
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer) return false;
  return TransformLayerInMask(context, layerIndex, -1, command, layer->ProtectAlpha == 0);
}

// Transforms the rect around the mask's content in the work image and blends the result back into
// the layer through the mask. The flip or turn is therefore about the centre of the mask's bounds,
// not of the layer: with bounds from x = 10 up to 30, column 10 trades places with column 29.
bool TPaperTransformCommands::TransformLayerInMask(const TCommandContext& context,
                                                   int32_t layerIndex, int32_t maskIndex,
                                                   uint8_t command, bool replaceAlpha) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = paper.LayerAt(layerIndex);
  LayerCode code{};
  if (!layer || !layer->Pixels || !MaskedTransformCode(command, code)) return false;
  // Resolved before the packet is built, so the record names the mask that was really used and not
  // −1.
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  const CMaskData* mask = paper.MaskAt(maskIndex);
  TRectLTRB bounds;
  // With no mask, or one without content, the command falls back to the whole layer. It is then
  // recorded with the whole-layer code, and replaceAlpha has no effect.
  if (!CMaskData::HasMask(mask) || !mask->ContentBounds(bounds))
    return TransformLayer(context, layerIndex, command);
  // A caller without a work image gets the paper's own, because the transform needs a flat image
  // to work in.
  if (!flow) flow = paper.FlowImage();
  if (!flow) return false;
  // The content bounds in block coordinates, within the block.
  paper.CanvasToBlockRect(layerIndex, bounds);
  // A mask that lies wholly off the layer's block ends the command here, before anything is
  // recorded, registered or changed.
  if (!layer->Pixels->ClipLTRB(bounds)) return false;
  TRectXYWH rect;
  LTRBToXYWH(bounds, rect);
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordLayerOpWithValues(layerIndex, maskIndex, code,
                                          replaceAlpha ? 1u : 0u, 0u);
  };
  // The undo keeps the rect's former pixels instead of naming the transform. A blend through
  // partial mask coverage mixes old and new pixels, so running the same transform again would not
  // bring the old ones back.
  run.RegisterUndo = [&] { return paper.RegisterLayerRectUndo(layerIndex, bounds, ukFill); };
  run.Apply = [&] {
    // The tiles under the rect first (all or none, the block warns): the
    // blend back cannot then stop half-way.
    if (!AllocTilesOrNone(*layer->Pixels, rect, [](const TBlockTile& t) { return !t.Allocated(); }))
      return false;
    if (paper.LoadFlowImage(*flow, layerIndex, false) == TFlowLoad::kFailed ||
        !TransformFlat(flow->Image, command, rect)) {
      // The tiles allocated above may still be blank and are given up again. The work image may
      // already be transformed in part, so it is read afresh from the layer, which has not been
      // written yet; if it never held this layer there is nothing to repair.
      layer->Pixels->CompactTiles();
      if (flow->HoldsLayer(layerIndex)) paper.SyncFlowImageRect(*flow, layerIndex, bounds, false);
      LeaveMessage(Text(TextId::LayerCommandFailed));
      return false;
    }
    if (replaceAlpha)
      MaskedBlendWriteAlpha(*layer, flow->Image, {rect.x, rect.y}, rect, *mask);
    else
      MaskedBlendWrite(*layer, flow->Image, {rect.x, rect.y}, rect, *mask);
    return true;
  };
  if (!paper.RunRecorded(record, run)) return false;
  // The work image still holds the transformed rect without the mask's blend. Reading it again
  // from the layer makes the two agree, or the next stroke would start from pixels the layer does
  // not have.
  paper.SyncFlowImageRect(*flow, layerIndex, bounds, false);
  TRectLTRB canvas = bounds;
  paper.BlockToCanvasRect(layerIndex, canvas);
  TRectXYWH canvasRect;
  LTRBToXYWH(canvas, canvasRect);
  paper.CompositeRect(canvasRect, true);
  paper.UpdatePreviewsRect(false, layerIndex, canvas);
  paper.SetModified(true);
  return true;
}

// The common body for commands that build a whole new layer. make builds it without touching the
// document, Apply swaps it into the list, and the old layer moves into the undo record. Ownership
// goes from made to the list and from the list through old to the record; Revert runs the swap
// backwards.
bool TPaperTransformCommands::ReplaceLayerRecorded(
    const TCommandContext& context, int32_t layerIndex,
    const TFixedFunction<std::unique_ptr<CLayerData>()>& make,
    const TFixedFunction<bool(CEventMngr&)>& recordStep) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  std::unique_ptr<CLayerData> made;
  CLayerData* fresh = nullptr;
  std::unique_ptr<CLayerData> old;
  TRecordedCommand run;
  run.Prepare = [&] {
    // A null result from make stops the command before the list is touched and before any packet
    // is written.
    made = make();
    if (!made) return false;
    TrimLayer({paper.canvasWidth_, paper.canvasHeight_}, made);
    // Taken after the trim, which is handed the owning pointer itself and so may put another
    // object in it. Apply empties made, and from then on this plain pointer is how the undo step
    // reaches the new layer, now owned by the list.
    fresh = made.get();
    return true;
  };
  run.Record = recordStep;
  // The undo step needs the old layer, and that exists as a separate object only once Apply has
  // taken it out of the list.
  run.RegisterAfterApply = true;
  run.Apply = [&] {
    old = paper.layers_->ReplaceLayer(layerIndex, std::move(made));
    return old != nullptr;
  };
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo;
    undo = ReplacedLayerRecord(layerIndex, *fresh, old);
    if (paper.RegisterListUndo(undo)) return true;
    // Refused: the old layer comes back out of the record for the revert.
    old = std::move(static_cast<CUndoHeld<CLayerData>&>(*undo->Object).Item);
    return false;
  };
  // Needs old to be filled again, which the refused branch of RegisterUndo sees to. The rejected
  // new layer goes back into made and is freed when the function returns.
  run.Revert = [&] { made = paper.layers_->ReplaceLayer(layerIndex, std::move(old)); };
  if (!paper.RunRecorded(record, run)) return false;
  paper.SetModified(true);
  if (flow) paper.LoadFlowImage(*flow, layerIndex, true);
  paper.RedrawLayerWhole(layerIndex);
  return true;
}

// The layer pointer is used only inside make, while the list still holds that layer. After the
// swap it belongs to old or to the undo record, so neither the record step nor later code may read
// through it.
bool TPaperTransformCommands::RotateLayer90(const TCommandContext& context, int32_t layerIndex,
                                            bool clockwise) {
  TPaper& paper = Paper();
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer) return false;
  ScopedWaitCursor wait;
  return ReplaceLayerRecorded(
      context, layerIndex,
      [&] {
        return QuarterTurnLayer({paper.canvasWidth_, paper.canvasHeight_}, *layer, clockwise);
      },
      [&](CEventMngr& events) {
        return events.RecordLayerOp(layerIndex, layerIndex, clockwise ? LayerCode::kRotateClockwise : LayerCode::kRotateCounterClockwise);
      });
}

bool TPaperTransformCommands::RotateLayer(const TCommandContext& context, int32_t layerIndex,
                                          float degrees) {
  TPaper& paper = Paper();
  const CLayerData* layer = paper.LayerAt(layerIndex);
  // An infinite or NaN angle is refused here, before it can reach the geometry or be written into
  // a packet.
  if (!layer || !std::isfinite(degrees)) return false;
  ScopedWaitCursor wait;
  return ReplaceLayerRecorded(
      context, layerIndex,
      [&] {
        return RotateLayerBilinear({paper.canvasWidth_, paper.canvasHeight_}, *layer, degrees);
      },
      [&](CEventMngr& events) {
        // The angle travels as the bits of the float, not as a rounded number, so a playback can
        // turn by exactly the same angle: 90 degrees is written as 0x42B40000.
        return events.RecordLayerOpWithValues(layerIndex, 0, LayerCode::kRotate, std::bit_cast<uint32_t>(degrees),
                                              0);
      });
}

// The size is not checked here. ScaleLayerTo decides, and if it returns null nothing is recorded
// or replaced.
bool TPaperTransformCommands::ScaleLayer(const TCommandContext& context, int32_t layerIndex,
                                         int32_t width, int32_t height) {
  TPaper& paper = Paper();
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer) return false;
  ScopedWaitCursor wait;
  return ReplaceLayerRecorded(
      context, layerIndex,
      [&] {
        return ScaleLayerTo({paper.canvasWidth_, paper.canvasHeight_}, *layer, width, height);
      },
      [&](CEventMngr& events) {
        return events.RecordLayerOpWithValues(layerIndex, 0, LayerCode::kScale, static_cast<uint32_t>(width),
                                              static_cast<uint32_t>(height));
      });
}

bool TPaperTransformCommands::ClearLayer(const TCommandContext& context, int32_t layerIndex) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return false;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordLayerOp(layerIndex, layerIndex, LayerCode::kClear); };
  // Clearing cannot be undone by calculation, so the layer is registered before its pixels are
  // overwritten.
  run.RegisterUndo = [&] { return paper.RegisterLayerUndo(layerIndex, ukClearLayer); };
  run.Apply = [&] {
    CBlockVMTC& block = *layer->Pixels;
    // Whole tiles only change their value: nothing to allocate.
    block.FillNeutralRect(block.WholeRect(), layer->BlendRow());
    // The neutral colour depends on the layer's blend row and the alpha on the kind of document: 0
    // where layers carry alpha, so the layer is empty, and 255 where they do not, so it stays
    // opaque.
    block.SetAlpha(paper.UsesAlphaLayers() ? 0 : 255);
    block.CompactTiles();
    return true;
  };
  if (!paper.RunRecorded(record, run)) return false;
  if (flow) paper.SyncFlowImage(*flow, layerIndex, false);
  paper.CompositeAll(true);
  layer->ClearThumbnail(paper.UsesAlphaLayers());
  return true;
}

// Fills the whole block directly, without building a recorded command: this method itself writes
// no packet and registers no undo, so a caller that needs either must provide it.
bool TPaperTransformCommands::FillLayerColor(TFlowImage& flow, int32_t layerIndex,
                                             uint32_t colour) {
  TPaper& paper = Paper();
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return false;
  paper.LoadFlowImage(flow, layerIndex, false);
  // The document's own stroke: what a replay uses, never the user's tool.
  const TStroke* stroke = paper.CurrentStroke();
  CBlockVMTC& block = *layer->Pixels;
  // Existing alpha is kept only if the document has alpha layers and its stroke asks for it.
  // Otherwise every pixel becomes opaque and the top byte of colour is ignored: 0x12345678 fills
  // as 0xFF345678.
  if (paper.UsesAlphaLayers() && stroke && stroke->KeepAlpha())
    block.SetColorKeepAlpha(colour);
  else
    block.SetBitsRect(block.WholeRect(), 0xFFFFFFFF, 0xFF000000u | (colour & 0x00FFFFFFu));
  block.CompactTiles();
  paper.CommitLayer(flow, layerIndex, false);
  return true;
}

// ---- several layers -----------------------------------------------------------------------

bool TPaperTransformCommands::TransformLayers(const TCommandContext& context, uint8_t command,
                                              bool visibleOnly) {
  // One step for several layers. Prepare collects the targets once, and the undo record, the
  // transform and its rollback all use that same list, so they cannot disagree about which layers
  // are meant.
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!IsImageCommand(command)) return false;
  // The serials go into the undo record, the pointers serve Apply. The packet carries neither, so
  // a playback of the visible variant picks its layers by the flags they have at that moment.
  std::vector<int32_t> serials;
  std::vector<CLayerData*> targets;
  TRecordedCommand run;
  run.Prepare = [&] {
    for (int32_t i = 0; i <= paper.LastLayerIndex(); ++i) {
      CLayerData* layer = paper.LayerAt(i);
      if (!layer->Pixels || (visibleOnly && !layer->Visible)) continue;
      targets.push_back(layer);
      serials.push_back(layer->SerialId());
    }
    // With no layer to turn or flip (every layer hidden) nothing changes,
    // and nothing is recorded or registered.
    return !targets.empty();
  };
  run.Record = [&](CEventMngr& events) {
    ImageCode code{};
    return ImageTransformCode(command, !visibleOnly, code) && events.RecordImageOp(code);
  };
  // The record names the layers it turned, also when that is every layer.
  run.RegisterUndo = [&] {
    return paper.RegisterLayersTransformUndo(paper.CurrentLayerIndex(), command, serials);
  };
  run.Apply = [&] {
    // All layers or none: if layer k fails, layers 0 to k − 1 get the same command again. This
    // works only because flips, the inversion and the half turn undo themselves; a command without
    // that property would need another way back.
    for (size_t k = 0; k < targets.size(); ++k) {
      CLayerData& layer = *targets[k];
      if (ApplyLayerTransform(layer, command, *layer.Pixels, layer.Pixels->WholeRect())) continue;
      // Each transform is its own inverse: the layers done go back.
      for (size_t d = 0; d < k; ++d)
        ApplyLayerTransform(*targets[d], command, *targets[d]->Pixels,
                            targets[d]->Pixels->WholeRect());
      LeaveMessage(Text(TextId::LayerCommandFailed));
      return false;
    }
    return true;
  };
  if (!paper.RunRecorded(record, run)) return false;
  for (int32_t i = 0; i <= paper.LastLayerIndex(); ++i) paper.UpdateLayerThumbnail(i);
  paper.CompositeAll(true);
  paper.SelectLayer(flow, paper.CurrentLayerIndex());
  paper.SetModified(true);
  return true;
}

bool TPaperTransformCommands::TransformVisibleLayers(const TCommandContext& context,
                                                     uint8_t command) {
  return TransformLayers(context, command, true);
}

bool TPaperTransformCommands::TransformAllLayers(const TCommandContext& context, uint8_t command) {
  return TransformLayers(context, command, false);
}

// The flag changes sense on the way: allLayers here is the opposite of the visibleOnly that
// TransformLayers takes.
bool TPaperTransformCommands::TransformImage(TFlowImage* flow, uint8_t command, bool allLayers) {
  return TransformLayers(TCommandContext::Interactive(flow), command, !allLayers);
}

// ---- the whole image ------------------------------------------------------------------------

bool TPaperTransformCommands::TurnImageKeeping(bool clockwise, TTurnedImage* replaced) {
  // Works in two phases. All turned blocks are built first, where running out of memory costs
  // nothing, and only then are they exchanged into the layers. The canvas size comes last, and its
  // failure puts back the blocks and windows kept in replaced.
  TPaper& paper = Paper();
  const int32_t count = paper.LayerCount();
  const int32_t W = paper.canvasWidth_, H = paper.canvasHeight_;
  std::vector<std::unique_ptr<CBlockVMTC>> turned;
  const auto turnAll = [&] {
    turned.reserve(static_cast<size_t>(count));
    // Reserved now, while a failed allocation can still be reported with the image untouched. The
    // exchange loop below then appends without allocating and cannot stop between two layers.
    if (replaced) {
      replaced->blocks.reserve(static_cast<size_t>(count));
      replaced->windows.reserve(static_cast<size_t>(count));
    }
    // Every turned block first; nothing changes until all exist.
    for (int32_t i = 0; i < count; ++i) {
      const CBlockVMTC& block = *paper.LayerAt(i)->Pixels;
      // Height and width trade places: a block of 1000 × 800 turns into one of 800 × 1000.
      auto next = std::make_unique<CBlockVMTC>(block.Height(), block.Width());
      if (!next->IsValid()) {
        LeaveMessage(CommandMemoryWarning(Text(TextId::WordTurn)));
        return false;
      }
      // A tile that cannot be had has warned already.
      if (!block.RotateToTiled({0, 0}, *next, clockwise)) return false;
      next->CompactTiles();
      turned.push_back(std::move(next));
    }
    return true;
  };
  bool made = false;
  // Two kinds of failure are told apart: a false from TryAllocate has left no message yet, while a
  // false in made comes from turnAll, where the message was already given.
  if (!TryAllocate([&] { made = turnAll(); })) {
    LeaveMessage(CommandMemoryWarning(Text(TextId::WordTurn)));
    return false;
  }
  if (!made) return false;
  for (int32_t i = 0; i < count; ++i) {
    CLayerData& layer = *paper.LayerAt(i);
    // The size and the offset are read before the exchange, since the window formulas below need
    // the block as it was before the turn.
    const int32_t w = layer.Pixels->Width(), h = layer.Pixels->Height();
    const int32_t ox = layer.WindowX, oy = layer.WindowY;
    std::unique_ptr<CBlockVMTC> old = layer.ExchangePixels(std::move(turned[static_cast<size_t>(i)]));
    if (replaced) {
      replaced->blocks.push_back(std::move(old));
      replaced->windows.push_back({ox, oy, layer.WindowWidth, layer.WindowHeight});
    }
    // The canvas window turns with the block. For a block of 1000 × 800 with a 600 × 400 canvas at
    // (150, 100), clockwise gives x = 800 − (100 + 400) = 300 and y = 150; counter-clockwise gives
    // x = 100 and y = 1000 − (150 + 600) = 250.
    layer.WindowX = clockwise ? h - (oy + H) : oy;
    layer.WindowY = clockwise ? ox : w - (ox + W);
    layer.WindowWidth = H;
    layer.WindowHeight = W;
    layer.ResizeThumbnail();
    layer.UpdateThumbnail();
  }
  if (replaced) replaced->canvas = {W, H};
  if (paper.SetCanvasSize(nullptr, H, W)) return true;
  // The canvas image of the turned size could not be had: back as it was.
  if (replaced) RestoreTurnedImage(*replaced);
  LeaveMessage(CommandMemoryWarning(Text(TextId::WordTurn)));
  return false;
}

// Uses up the kept blocks by moving them back into their layers, so one TTurnedImage serves for a
// single restore.
void TPaperTransformCommands::RestoreTurnedImage(TTurnedImage& replaced) {
  TPaper& paper = Paper();
  for (int32_t i = 0; i < paper.LayerCount() && i < static_cast<int32_t>(replaced.blocks.size());
       ++i) {
    CLayerData& layer = *paper.LayerAt(i);
    layer.ExchangePixels(std::move(replaced.blocks[static_cast<size_t>(i)]));
    const TRectXYWH& window = replaced.windows[static_cast<size_t>(i)];
    layer.WindowX = window.x;
    layer.WindowY = window.y;
    layer.WindowWidth = window.w;
    layer.WindowHeight = window.h;
    layer.ResizeThumbnail();
    layer.UpdateThumbnail();
  }
  paper.SetCanvasSize(nullptr, replaced.canvas.Width, replaced.canvas.Height);
}

// The turn alone, with no packet and no undo record. The kept blocks are there only so that a
// failed canvas change can be taken back; after a successful turn they are freed on return.
bool TPaperTransformCommands::TurnImageQuarter(bool clockwise) {
  ScopedWaitCursor wait;
  TTurnedImage replaced;
  return TurnImageKeeping(clockwise, &replaced);
}

bool TPaperTransformCommands::RotateImage90(const TCommandContext& context, bool clockwise) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  ScopedWaitCursor wait;
  TTurnedImage replaced;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordImageOp(clockwise ? ImageCode::kRotateClockwise
                                          : ImageCode::kRotateCounterClockwise);
  };
  // Registered after the turn, so the rect in the undo record has the turned block's size.
  run.RegisterAfterApply = true;
  run.Apply = [&] { return TurnImageKeeping(clockwise, &replaced); };
  run.RegisterUndo = [&] {
    const int32_t current = paper.CurrentLayerIndex();
    const CLayerData* layer = paper.LayerAt(current);
    if (!layer) return false;
    std::unique_ptr<CUndoData> undo;
    undo = std::make_unique<CUndoData>();
    const TRasterSize size = layer->BlockSize();
    // The record holds the direction (1 for clockwise, 0 otherwise) and names the current layer,
    // but none of the replaced pixels. Those stay in the local replaced, for Revert, and are gone
    // once this method returns.
    undo->SetValues(1, layer->SerialId(), 0, 0, clockwise ? 1 : 0, current, ukTurnImage, ucList);
    undo->Rect = {0, 0, size.Width, size.Height};
    return paper.RegisterListUndo(undo);
  };
  run.Revert = [&] { RestoreTurnedImage(replaced); };
  if (!paper.RunRecorded(record, run)) return false;
  paper.SetModified(true);
  paper.CompositeAll(true);
  paper.SelectLayer(flow, paper.CurrentLayerIndex());
  return true;
}

}  // namespace kp
