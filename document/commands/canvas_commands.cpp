// TPaperCanvasCommands: the canvas size around an anchor, the crop and the
// resolution, each through whole new layer (and mask) managers kept for
// undo, with the in-place forms for runs without undo and the older
// stream's direct forms.
//
// The in-place forms replace blocks one layer at a time, so that a run
// without undo needs the memory of one new block beyond the document. When a
// block cannot be had part-way, the document still ends at one canvas size:
// the canvas size grows blocks only, so every layer goes back to the old
// canvas (no memory needed, no pixel lost); the resample and the direct
// forms leave every layer at the smaller of the old and new size on each
// side, which every block holds whether it was replaced or not.
#include "document/commands/canvas_commands.h"

#include <algorithm>
#include <new>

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
#include "events/event_mngr.h"
#include "raster/blockvmtc.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

namespace {


// Changes a document's canvas size by giving its layers new blocks or windows. The crop, and the
// other commands when undo is kept, build a complete layer manager beside the old one;
// RunManagerCommand swaps it in and hands the old one to the undo record. The remaining runs walk
// the paper's layers, exchange blocks as they go and end in FinishCanvasChange; a failure part-way
// first brings the layers back to one common size. All forms work on the paper's own layers, masks
// and canvas size, so the old size has to be read before a swap or walk begins.
bool SideFits(int64_t v) { return v >= 1 && v <= kMaxTiledImageSide; }
bool SizeFits(int32_t w, int32_t h) { return SideFits(w) && SideFits(h); }

// A class 5 record of a whole-document kind naming the layer at index.
std::unique_ptr<CUndoData> DocumentRecord(uint8_t kind, int32_t index, const CLayerData& layer,
                                          int32_t a, int32_t b, int32_t c, int32_t d) {
  // The four values go into SetValues back to front. A crop passes x, y, w, h as a to d, so they
  // are stored as h, w, y, x; a canvas size passes anchor, width, height, 1 and is stored as 1,
  // height, width, anchor.
  auto record = std::make_unique<CUndoData>();
  const TRasterSize size = layer.BlockSize();
  record->SetValues(1, layer.SerialId(), d, c, b, a, kind, ucList);
  record->LayerIndex = index;
  // The rect covers the layer's whole block, which can be larger than the canvas.
  record->Rect = {0, 0, size.Width, size.Height};
  return record;
}

}  // namespace

// The downcast holds because the constructor is protected and TPaper is the class that inherits
// this one; another derived class would break it.
TPaper& TPaperCanvasCommands::Paper() { return static_cast<TPaper&>(*this); }

// ---- helpers ----------------------------------------------------------------------------

bool TPaperCanvasCommands::SwapLayerManager(int32_t width, int32_t height,
                                            std::unique_ptr<CLayerMngr>& manager) {
  TPaper& paper = Paper();
  if (!manager) return false;
  // From here manager holds the old layers, even when the canvas image below cannot be had. That
  // lets a caller go back with a second call at the old size. A null manager is refused before
  // anything moves.
  std::swap(paper.layers_, manager);
  // The undo manager works through a plain pointer to the layers, so it has to follow each swap;
  // otherwise it would keep pointing at a manager the caller may free.
  if (paper.undo_) paper.undo_->SetLayers(paper.layers_.get());
  return paper.SetCanvasSize(nullptr, width, height);
}

void TPaperCanvasCommands::SwapMaskManager(int32_t width, int32_t height,
                                           std::unique_ptr<CMaskMngr>& manager) {
  TPaper& paper = Paper();
  if (!manager) return;
  // Read before the swap, because afterwards masks_ is the incoming manager and the old one's
  // outline state would have to be looked up in the other pointer.
  const bool outline = paper.masks_->OutlineReady();
  std::swap(paper.masks_, manager);
  paper.masks_->SetCanvasSize(width, height);
  paper.RefreshMaskThumbnails();
  if (outline) paper.masks_->BuildOutline({width, height}, -1);
  // After the swap manager is the outgoing one. Its outline is dropped, so masks held for undo
  // carry none; a swap back builds it anew, as the manager then leaving has one.
  manager->ClearOutline();
}

bool TPaperCanvasCommands::RebuildOutline() {
  TPaper& paper = Paper();
  if (!paper.masks_->OutlineReady()) return false;
  // Uses the paper's current canvas size, so an outline meant for a new canvas needs that size set
  // before the call.
  paper.masks_->BuildOutline({paper.canvasWidth_, paper.canvasHeight_}, -1);
  return true;
}

bool TPaperCanvasCommands::OffsetMasks(const TPoint& offset) {
  TPaper& paper = Paper();
  if (paper.MaskCount() == 0) return false;
  for (int32_t i = 0; i < paper.MaskCount(); ++i) {
    CMaskData& mask = *paper.MaskAt(i);
    // A crop at x = 100 passes offset −100, so a mask offset of 0 becomes 100. Passing the negated
    // offset later brings back the old value, which is how the revert uses it.
    mask.OffsetX = SubWrap(mask.OffsetX, offset.x);
    mask.OffsetY = SubWrap(mask.OffsetY, offset.y);
  }
  RebuildOutline();
  return true;
}

bool TPaperCanvasCommands::AskRunWithoutUndo() {
  TPaper& paper = Paper();
  std::string question = Text(TextId::NoUndoQuestion);
  if (paper.Modified()) question += std::string("\r") + Text(TextId::SaveFirstAdvice);
  // Only OK goes on; any other result counts as a refusal.
  return AskCommand(question, kButtonOk | kButtonCancel) == kResultOk;
}

bool TPaperCanvasCommands::RunManagerCommand(
    const TCommandContext& context, const TFixedFunction<bool(CEventMngr&)>& recordStep,
    std::unique_ptr<CLayerMngr>& layers, std::unique_ptr<CMaskMngr>* masks, const TRasterSize& size,
    const TPoint& maskOffset, const TFixedFunction<std::unique_ptr<CUndoData>()>& makeRecord) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  const TRasterSize old{paper.canvasWidth_, paper.canvasHeight_};
  // Fixed before anything moves: once *masks has gone into the undo record it is null, and testing
  // it again would pick the wrong branch below and the wrong type for the cast.
  const bool withMasks = masks && *masks;
  // What the swaps take out: layers then holds the old manager, masks the
  // old mask manager.
  auto swapIn = [&] {
    if (!SwapLayerManager(size.Width, size.Height, layers)) {
      // The canvas image of the new size could not be had; the old size
      // needs no more than the canvas had.
      SwapLayerManager(old.Width, old.Height, layers);
      return false;
    }
    if (withMasks) SwapMaskManager(size.Width, size.Height, *masks);
    // Runs after the swaps, so it shifts the masks the paper now has and rebuilds their outline at
    // the new size. The callers pass either new masks with offset (0, 0) or an offset without new
    // masks. Both together would make the revert shift old masks that were never moved.
    OffsetMasks(maskOffset);
    return true;
  };
  TRecordedCommand run;
  run.Record = recordStep;
  // The undo record needs the old managers, and layers and masks hold those only once Apply has
  // swapped them out.
  run.RegisterAfterApply = true;
  run.Apply = [&] {
    if (swapIn()) return true;
    LeaveMessage(Text(TextId::OutOfMemoryWarning));
    return false;
  };
  run.RegisterUndo = [&] {
    // Without memory the record throws before it takes the old managers.
    std::unique_ptr<CUndoData> undo = makeRecord();
    // Nothing has been moved yet, so layers still holds the old manager for the revert.
    if (!undo) return false;
    if (withMasks) {
      // The holder is allocated before either manager moves into it; a failed allocation leaves
      // both where the revert looks for them.
      auto held = std::make_unique<CUndoHeldPair<CLayerMngr, CMaskMngr>>();
      held->First.Item = std::move(layers);
      held->Second.Item = std::move(*masks);
      undo->Object = std::move(held);
    } else {
      // std::move only casts here. The manager leaves layers when the holder is constructed, after
      // its memory was obtained.
      undo->Object = std::make_unique<CUndoHeld<CLayerMngr>>(std::move(layers));
    }
    if (undo && undo->Object && paper.RegisterListUndo(undo)) return true;
    // Refused: the old managers come back out of the record for the revert.
    if (undo && undo->Object) {
      if (withMasks) {
        // The cast is valid because withMasks also chose the holder's type above; the two branches
        // have to stay in step.
        auto& held = static_cast<CUndoHeldPair<CLayerMngr, CMaskMngr>&>(*undo->Object);
        layers = std::move(held.First.Item);
        *masks = std::move(held.Second.Item);
      } else {
        layers = std::move(static_cast<CUndoHeld<CLayerMngr>&>(*undo->Object).Item);
      }
    }
    return false;
  };
  // Undoes the swaps with the same two functions, as layers and masks again hold the old managers,
  // and then shifts the masks by the negated offset.
  run.Revert = [&] {
    // The swap back to the old size needs no more than the old canvas had.
    SwapLayerManager(old.Width, old.Height, layers);
    if (withMasks) SwapMaskManager(old.Width, old.Height, *masks);
    OffsetMasks({SubWrap(0, maskOffset.x), SubWrap(0, maskOffset.y)});
  };
  if (!paper.RunRecorded(record, run)) return false;
  paper.SetModified(true);
  paper.CompositeAll(true);
  if (paper.window_) {
    paper.window_->NavigatorCanvasSize(paper.canvasWidth_, paper.canvasHeight_);
    paper.window_->RefreshNavigator();
  }
  // The layer objects were replaced with the manager, so the current index is selected again to
  // bind the flow image to the new layer. A context without a flow image falls back on the paper's
  // own.
  paper.SelectLayer(flow ? flow : paper.FlowImage(), paper.CurrentLayerIndex());
  return true;
}

void TPaperCanvasCommands::FinishCanvasChange(TFlowImage* flow, const TRasterSize& size) {
  TPaper& paper = Paper();
  // The canvas size is set first, since the composite and the navigator below work from it.
  // Failure paths come through here too, so the paper is marked modified even when the command
  // returns false.
  paper.SetCanvasSize(flow, size.Width, size.Height);
  paper.UpdateAllLayerThumbnails();
  paper.SetModified(true);
  paper.CompositeAll(true);
  if (paper.window_) paper.window_->NavigatorCanvasSize(paper.canvasWidth_, paper.canvasHeight_);
  paper.SelectLayer(flow, paper.CurrentLayerIndex());
}

void TPaperCanvasCommands::FitLayersToCommonSize(TFlowImage* flow, const TRasterSize& oldSize,
                                                 const TRasterSize& newSize) {
  TPaper& paper = Paper();
  // Going from 400 × 300 to 200 × 600 gives 200 × 300: an exchanged block covers at least 200 ×
  // 600 and an untouched one at least 400 × 300, so both hold it.
  const TRasterSize common{std::min(oldSize.Width, newSize.Width),
                           std::min(oldSize.Height, newSize.Height)};
  for (int32_t i = 0; i <= paper.LastLayerIndex(); ++i) {
    CLayerData& layer = *paper.LayerAt(i);
    layer.WindowWidth = common.Width;
    layer.WindowHeight = common.Height;
    layer.CheckWindow(true);
    layer.ResizeThumbnail();
  }
  FinishCanvasChange(flow, common);
  // Reported last, when the layers and the canvas already agree again.
  ReportOutOfMemory(&paper);
}

// ---- crop -----------------------------------------------------------------------------

bool TPaperCanvasCommands::TrimImage(const TCommandContext& context, int32_t layerIndex,
                                     const TRectXYWH& rect) {
  TPaper& paper = Paper();
  if (!SizeFits(rect.w, rect.h)) return false;
  ScopedWaitCursor wait;
  // The crop has no in-place form, so new layers are made whether or not the run records. If no
  // undo record takes the old manager, made still holds it at the end and frees it.
  std::unique_ptr<CLayerMngr> made = MakeCroppedLayers(*paper.layers_, rect);
  if (!made) {
    LeaveMessage(CommandMemoryWarning(Text(TextId::WordCrop)));
    return false;
  }
  // No new masks are passed: the existing ones stay whole and only shift. Cropping at (100, 50)
  // passes offset (−100, −50), which raises each mask offset by 100 and 50.
  const bool ok = RunManagerCommand(
      context, [&](CEventMngr& events) { return events.RecordTrimImage(layerIndex, rect); }, made,
      nullptr, {rect.w, rect.h}, {SubWrap(0, rect.x), SubWrap(0, rect.y)},
      [&]() -> std::unique_ptr<CUndoData> {
        const CLayerData* layer = paper.LayerAt(layerIndex);
        // A layerIndex without a layer yields no record, so the registration fails and the crop is
        // taken back.
        if (!layer) return nullptr;
        return DocumentRecord(ukCrop, layerIndex, *layer, rect.x, rect.y, rect.w, rect.h);
      });
  if (ok && paper.window_) paper.window_->UpdateTitle(false);
  paper.RefreshMaskThumbnails();
  return ok;
}

// ---- canvas size ------------------------------------------------------------------------

bool TPaperCanvasCommands::ChangeCanvasSize(const TCommandContext& context, int32_t width,
                                            int32_t height, uint8_t anchor, bool keepAttributes) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!SizeFits(width, height)) return false;
  const TRasterSize size{width, height};
  TPoint offset;
  // The offset is the old canvas's place on the new one: widening 100 to 200 around the centre
  // gives 50, narrowing 100 to 60 gives −20.
  AnchorOffset(size, {paper.canvasWidth_, paper.canvasHeight_}, offset, anchor);
  auto recordStep = [&](CEventMngr& events) {
    return events.RecordCanvasSize(width, height, anchor, keepAttributes ? 1 : 0);
  };
  std::unique_ptr<CLayerMngr> made;
  // The second manager is built only when it can serve undo. The wait cursor ends with this block,
  // before a question may be shown.
  if (record && paper.UndoEnabled()) {
    ScopedWaitCursor wait;
    made = MakeCanvasSizedLayers(*paper.layers_, offset, size, keepAttributes);
  }
  bool ok;
  if (made) {
    // Taken before the run, so the record names the layer that was current when the command began.
    const int32_t current = paper.CurrentLayerIndex();
    ok = RunManagerCommand(
        context, recordStep, made, nullptr, size, offset, [&]() -> std::unique_ptr<CUndoData> {
          const CLayerData* layer = paper.LayerAt(current);
          if (!layer) return nullptr;
          return DocumentRecord(ukCanvasSize, current, *layer, anchor, width, height, 1);
        });
  } else {
    // Without the new layers (no undo, or no memory for them): in place,
    // asked first when undo was wanted; the history goes.
    if (record && paper.UndoEnabled() && !AskRunWithoutUndo()) {
      paper.RefreshMaskThumbnails();
      return false;
    }
    // Tells a run that reached the document from one stopped earlier. Once Apply has started,
    // blocks may have been exchanged even if it fails, so the history is cleared; a run that never
    // got there keeps it.
    bool ran = false;
    TRecordedCommand run;
    run.Record = recordStep;
    run.Apply = [&] {
      ran = true;
      return ResizeCanvasInPlace(flow, size, anchor, keepAttributes);
    };
    ok = paper.RunRecorded(record, run);
    if (ran) paper.ClearAllUndo();
  }
  paper.RefreshMaskThumbnails();
  return ok;
}

bool TPaperCanvasCommands::ResizeCanvasInPlace(TFlowImage* flow, const TRasterSize& newSize,
                                               uint8_t anchor, bool keepAttributes) {
  TPaper& paper = Paper();
  if (!SizeFits(newSize.Width, newSize.Height)) return false;
  ScopedWaitCursor wait;
  const TRasterSize old{paper.canvasWidth_, paper.canvasHeight_};
  TPoint offset;
  AnchorOffset(newSize, old, offset, anchor);
  // The new canvas in old canvas coordinates.
  const int64_t cl = -int64_t{offset.x}, ct = -int64_t{offset.y};
  const int64_t cr = cl + newSize.Width, cb = ct + newSize.Height;
  for (int32_t i = 0; i <= paper.LastLayerIndex(); ++i) {
    CLayerData& layer = *paper.LayerAt(i);
    const TRasterSize block = layer.BlockSize();
    // WindowX is the canvas's left edge inside the block, so its negative is the block's left edge
    // on the old canvas. The sums are 64-bit so that they cannot overflow before SideFits checks
    // them.
    const int64_t bl = -int64_t{layer.WindowX}, bt = -int64_t{layer.WindowY};
    // The union of block and new canvas. For a block of 100 with window 0 and a canvas widened to
    // 200 at offset 50, it runs from −50 to 150: a new block of 200, the old pixels at 50, the
    // window at 0.
    const int64_t ul = std::min(bl, cl), ut = std::min(bt, ct);
    const int64_t ur = std::max(bl + block.Width, cr), ub = std::max(bt + block.Height, cb);
    // True from the start when the block already covers the new canvas. Narrowing 100 to 60 at
    // offset −20 needs columns 20 to 80 of a block of 100, so only the window moves, to 20.
    bool grown = ul == bl && ut == bt && ur == bl + block.Width && ub == bt + block.Height;
    if (!grown && SideFits(ur - ul) && SideFits(ub - ut)) {
      // A block that must grow: a new one holding the old at its place
      // (without the memory for it the layer stays as it is).
      TryAllocate([&] {
        auto next = std::make_unique<CBlockVMTC>(static_cast<int32_t>(ur - ul),
                                                 static_cast<int32_t>(ub - ut));
        // The added area gets the neutral colour of the layer's blend row with a zero top byte;
        // the old pixels are then copied over their part.
        if (next->IsValid() && next->Fill(BlendRowNeutralColor(layer.BlendRow()) & 0x00FFFFFFu)) {
          CBlockImage::TOperation operation(*next);
          next->CopyRectFrom(*layer.Pixels,
                             {static_cast<int32_t>(bl - ul), static_cast<int32_t>(bt - ut)},
                             layer.Pixels->WholeRect());
          if (!operation.Failed()) {
            // Exchanged only after the copy is known to be complete. On a failure or an exception
            // grown stays false and the layer keeps its old block.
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
        CLayerData& done = *paper.LayerAt(k);
        // The window was set to cl − ul and cl is −offset.x, so adding the offset gives −ul: in
        // the widened example 0 + 50 = 50, where the old pixels start. Layer i and those after it
        // were not touched.
        done.WindowX = AddWrap(done.WindowX, offset.x);
        done.WindowY = AddWrap(done.WindowY, offset.y);
        done.WindowWidth = old.Width;
        done.WindowHeight = old.Height;
        done.ResizeThumbnail();
      }
      FinishCanvasChange(flow, old);
      ReportOutOfMemory(&paper);
      return false;
    }
    // Both edges lie inside the union, whose sides were checked or are those of the existing
    // block, so the difference fits 32 bits and is never negative.
    layer.WindowX = static_cast<int32_t>(cl - ul);
    layer.WindowY = static_cast<int32_t>(ct - ut);
    layer.WindowWidth = newSize.Width;
    layer.WindowHeight = newSize.Height;
    layer.ResizeThumbnail();
  }
  // Left until every layer has succeeded, because the way back above restores windows but could
  // not restore dropped attributes.
  if (!keepAttributes)
    for (int32_t i = 0; i <= paper.LastLayerIndex(); ++i) DropExtraAttributes(*paper.LayerAt(i));
  OffsetMasks(offset);
  FinishCanvasChange(flow, newSize);
  return true;
}

// ---- resolution -----------------------------------------------------------------------

bool TPaperCanvasCommands::Resample(const TCommandContext& context, int32_t width, int32_t height,
                                    bool keepAttributes, ImageCode code) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!SizeFits(width, height)) return false;
  const TRasterSize size{width, height};
  // Any code other than kResampleSampled resamples by area.
  const int32_t method = code == ImageCode::kResampleSampled ? kResampleSampled : kResampleArea;
  auto recordStep = [&](CEventMngr& events) {
    return events.RecordResolution(width, height, keepAttributes ? 1 : 0, code);
  };
  std::unique_ptr<CLayerMngr> made;
  std::unique_ptr<CMaskMngr> madeMasks;
  if (record && paper.UndoEnabled()) {
    ScopedWaitCursor wait;
    // A null manager alone means the layers could not be made and leads to the question below;
    // this flag separates out the user's own stop.
    bool cancelled = false;
    made = MakeResampledLayers(*paper.layers_, size, method, keepAttributes, &cancelled);
    // Stopped on the progress display: nothing changed, nothing to ask.
    if (cancelled) return false;
    // New layers without their masks are no new managers at all.
    if (made && paper.masks_->HasMasks()) {
      madeMasks = paper.masks_->MakeZoomedManager(size, method);
      // Dropping the finished layers sends the command down the path without undo, so layers and
      // masks are never swapped at different sizes.
      if (!madeMasks) made.reset();
    }
  }
  bool ok;
  if (made) {
    const int32_t current = paper.CurrentLayerIndex();
    ok =
        RunManagerCommand(context, recordStep, made, madeMasks ? &madeMasks : nullptr, size, {0, 0},
                          [&]() -> std::unique_ptr<CUndoData> {
                            const CLayerData* layer = paper.LayerAt(current);
                            if (!layer) return nullptr;
                            return DocumentRecord(ukResample, current, *layer, 0, width, height, 1);
                          });
  } else {
    if (record && paper.UndoEnabled() && !AskRunWithoutUndo()) {
      paper.RefreshMaskPanel();
      return false;
    }
    bool ran = false;
    TRecordedCommand run;
    run.Record = recordStep;
    run.Apply = [&] {
      ran = true;
      // The masks' copies first (nothing changes when they cannot be had);
      // they go in only when every layer was resampled.
      std::unique_ptr<CMaskMngr> zoomed = paper.masks_->MakeZoomedManager(size, method);
      if (!zoomed) {
        ReportOutOfMemory(&paper);
        return false;
      }
      if (!ResampleLayersInPlace(flow, size, method, keepAttributes)) return false;
      // Follows the layer walk, which has already set the canvas size. The old masks end up in
      // zoomed and are freed when this step returns.
      SwapMaskManager(width, height, zoomed);
      return true;
    };
    ok = paper.RunRecorded(record, run);
    if (ran) paper.ClearAllUndo();
  }
  paper.RefreshMaskPanel();
  return ok;
}

bool TPaperCanvasCommands::ResampleLayersInPlace(TFlowImage* flow, const TRasterSize& newSize,
                                                 int32_t method, bool keepAttributes) {
  TPaper& paper = Paper();
  if ((method != kResampleSampled && method != kResampleArea) ||
      !SizeFits(newSize.Width, newSize.Height))
    return false;
  ScopedWaitCursor wait;
  const TRasterSize old{paper.canvasWidth_, paper.canvasHeight_};
  for (int32_t i = 0; i <= paper.LastLayerIndex(); ++i) {
    CLayerData& layer = *paper.LayerAt(i);
    TResampledGeometry geometry;
    std::unique_ptr<CBlockVMTC> block;
    // A geometry that cannot be worked out leaves block null and takes the same way out as missing
    // memory.
    if (ResampledGeometry(layer, newSize, geometry))
      block = ResampleLayerBlock(layer, geometry, method);
    if (!block) {
      // With the first layer nothing has been exchanged yet, so the document needs no repair; from
      // the second on, blocks of both sizes exist and have to be brought to a common size.
      if (i == 0) {
        ReportOutOfMemory(&paper);
        return false;  // nothing changed
      }
      FitLayersToCommonSize(flow, old, newSize);
      return false;
    }
    layer.ExchangePixels(std::move(block));
    // The block may reach beyond the canvas, so the resampled canvas starts at the computed
    // origin, not necessarily at (0, 0). The geometry was taken from the layer before these fields
    // change.
    layer.WindowX = geometry.origin.x;
    layer.WindowY = geometry.origin.y;
    layer.WindowWidth = newSize.Width;
    layer.WindowHeight = newSize.Height;
    layer.ResizeThumbnail();
  }
  if (!keepAttributes)
    for (int32_t i = 0; i <= paper.LastLayerIndex(); ++i) DropExtraAttributes(*paper.LayerAt(i));
  FinishCanvasChange(flow, newSize);
  // Comes after FinishCanvasChange because the outline is built over the paper's canvas size,
  // which is still the old one until then.
  RebuildOutline();
  return true;
}

// ---- the older stream's direct forms ------------------------------------------------------

bool TPaperCanvasCommands::ChangeCanvasSizeDirect(TFlowImage* flow, int32_t width, int32_t height,
                                                  uint8_t anchor) {
  TPaper& paper = Paper();
  if (!SizeFits(width, height)) return false;
  ScopedWaitCursor wait;
  const TRasterSize old{paper.canvasWidth_, paper.canvasHeight_}, size{width, height};
  TPoint offset;
  AnchorOffset(size, old, offset, anchor);
  for (int32_t i = 0; i <= paper.LastLayerIndex(); ++i) {
    CLayerData& layer = *paper.LayerAt(i);
    std::unique_ptr<CBlockVMTC> block;
    if (!TryAllocate([&] {
      // The block is exactly the new canvas, unlike the in-place form, which also keeps what lies
      // outside it.
      block = std::make_unique<CBlockVMTC>(width, height);
      // The layer cleared, then the old canvas written back at the anchor.
      bool ok =
          block->IsValid() && block->Fill((BlendRowNeutralColor(layer.BlendRow()) & 0x00FFFFFFu) |
                                          (paper.UsesAlphaLayers() ? 0u : 0xFF000000u));
      if (ok) {
        CBlockImage::TOperation operation(*block);
        // Only the old canvas's window is read from the block, so pixels beyond it are dropped. At
        // offset −20 old column 20 lands in column 0 and the columns before it are lost.
        block->CopyRectFrom(*layer.Pixels, offset,
                            {layer.WindowX, layer.WindowY, old.Width, old.Height});
        ok = !operation.Failed();
      }
      // A block that was allocated but not properly filled must not pass the null check below,
      // which is the only test of success.
      if (!ok) block.reset();
    }))
      block.reset();
    if (!block) {
      if (i == 0) {
        ReportOutOfMemory(&paper);
        return false;
      }
      FitLayersToCommonSize(flow, old, size);
      return false;
    }
    layer.ExchangePixels(std::move(block));
    // Block and canvas now have the same size, so the window starts at the block's corner.
    layer.WindowX = layer.WindowY = 0;
    layer.WindowWidth = width;
    layer.WindowHeight = height;
    paper.FixLayerAlpha(i, static_cast<uint32_t>(RowIndex(layer.BlendRow())));
    layer.ResizeThumbnail();
  }
  // The layers' own records name places of the old blocks.
  paper.ClearAllUndo();
  FinishCanvasChange(flow, size);
  return true;
}

bool TPaperCanvasCommands::ResampleImageDirect(TFlowImage* flow, int32_t width, int32_t height) {
  TPaper& paper = Paper();
  if (!SizeFits(width, height)) return false;
  ScopedWaitCursor wait;
  const TRasterSize old{paper.canvasWidth_, paper.canvasHeight_}, size{width, height};
  for (int32_t i = 0; i <= paper.LastLayerIndex(); ++i) {
    CLayerData& layer = *paper.LayerAt(i);
    std::unique_ptr<CBlockVMTC> block;
    if (!TryAllocate([&] {
          block = std::make_unique<CBlockVMTC>(width, height);
          // The whole old block is scaled to the new size, including parts outside the canvas
          // window, without working out a separate geometry.
          if (!block->IsValid() || !layer.Pixels->ResampleTo(*block)) block.reset();
        }))
      block.reset();
    if (!block) {
      if (i == 0) {
        ReportOutOfMemory(&paper);
        return false;
      }
      FitLayersToCommonSize(flow, old, size);
      return false;
    }
    layer.ExchangePixels(std::move(block));
    paper.FixLayerAlpha(i, static_cast<uint32_t>(RowIndex(layer.BlendRow())));
    layer.WindowWidth = width;
    layer.WindowHeight = height;
    // The window origin is not set here. In a block of exactly width × height only an origin of
    // (0, 0) keeps the window inside, so the check has to follow the new window size.
    layer.CheckWindow(true);
    layer.ResizeThumbnail();
  }
  // Cleared only after the whole walk has succeeded, since earlier records refer to blocks that
  // have now been replaced.
  paper.ClearAllUndo();
  FinishCanvasChange(flow, size);
  paper.RefreshMaskPanel();
  return true;
}

}  // namespace kp
