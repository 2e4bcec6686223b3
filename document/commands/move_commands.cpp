// TPaperMoveCommands: moving a layer's content on the canvas, alone, with
// its link group or with the selection, and moving a mask.
//
// A move normally only moves the layer's window over its block. When the
// block would no longer cover the canvas, the layer is rebuilt with a block
// enlarged on the uncovered side (CreateLayerCopyAt) and the old layer goes
// to the undo record. Sizes are worked out in 64 bits: a replayed offset
// that would ask for a block past the tiled-image limit is refused.
#include "document/commands/move_commands.h"

#include <algorithm>
#include <new>

#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "events/event_mngr.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/texts.h"

namespace kp {

// The downcast relies on this object being the base part of a TPaper; the protected constructor
// keeps the family from being created on its own.
const TPaper& TPaperMoveCommands::Paper() const { return static_cast<const TPaper&>(*this); }

TPaper& TPaperMoveCommands::Paper() { return static_cast<TPaper&>(*this); }

// Works out the block a move needs before copying anything: on an axis whose bit is set (1 for x,
// 2 for y) the block grows by the length of the move, on the other the window just slides. The
// paper itself is not changed, so a caller can still give up after this.
std::unique_ptr<CLayerData> TPaperMoveCommands::MakeEnlargedCopy(int32_t layerIndex, uint8_t bits,
                                                                 int32_t dx, int32_t dy,
                                                                 bool* refused) const {
  const TPaper& paper = Paper();
  // Stays true through the early returns, so a missing layer or one without pixels counts as a
  // refusal too. It turns false just before the copy is tried; from there a null result means that
  // the copy itself failed.
  if (refused) *refused = true;
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return nullptr;
  const TRasterSize size = layer->BlockSize();
  int64_t wx = layer->WindowX, wy = layer->WindowY, w = size.Width, h = size.Height;
  int64_t destX = 0, destY = 0;
  if (bits & 1) {
    // Content going left needs room on the right: with the window at 0, a block 800 wide and dx =
    // -50, the block becomes 850 wide, the window starts at 50 and the old pixels stay at column
    // 0.
    if (dx < 0) {
      wx -= dx;
      w -= dx;
    } else {
      // Content going right needs room on the left: dx = 50 makes the 800 wide block 850, the old
      // pixels are pasted at column 50 and the window stays where it was.
      destX = dx;
      w += dx;
    }
  } else {
    // Without the bit the block keeps its width and the window slides against the move: from 30,
    // dx = 10 gives 20.
    wx -= dx;
  }
  if (bits & 2) {
    if (dy < 0) {
      wy -= dy;
      h -= dy;
    } else {
      destY = dy;
      h += dy;
    }
  } else {
    wy -= dy;
  }
  // Past this test the sizes, the window corner and the paste position lie between 0 and the
  // limit, which is what allows the casts to 32 bits below.
  if (w > kMaxTiledImageSide || h > kMaxTiledImageSide || wx < 0 || wy < 0 || wx > w || wy > h)
    return nullptr;
  if (refused) *refused = false;
  const TRasterSize canvas{paper.canvasWidth_, paper.canvasHeight_};
  return CreateLayerCopyAt(*layer, {static_cast<int32_t>(w), static_cast<int32_t>(h)},
                           paper.layers_->ThumbWidth, canvas,
                           {static_cast<int32_t>(wx), static_cast<int32_t>(wy)},
                           {static_cast<int32_t>(destX), static_cast<int32_t>(destY)}, -1);
}

// The offset runs against the content: an offset of 10 becomes 7 after a move by 3, and a move by
// -3 brings it back to 10. The revert steps below depend on this symmetry.
bool TPaperMoveCommands::ShiftMask(int32_t maskIndex, const TPoint& offset, bool rebuildOutline) {
  TPaper& paper = Paper();
  CMaskData* mask = paper.MaskAt(maskIndex);
  if (!mask) return false;
  mask->OffsetX = SubWrap(mask->OffsetX, offset.x);
  mask->OffsetY = SubWrap(mask->OffsetY, offset.y);
  paper.RenewMaskThumbnail(*mask);
  // The thumbnail is renewed in either case; the flag covers just the selection outline and the
  // mask list.
  if (rebuildOutline) {
    paper.UpdateSelectionOutline();
    paper.RefreshMaskList(maskIndex);
  }
  return true;
}

// After a move: the work image reloaded from the layer, the canvas redrawn.
void TPaperMoveCommands::FinishMove(TFlowImage* flow, int32_t layerIndex) {
  TPaper& paper = Paper();
  // Callers come here after the change has gone through, so a refused move does not mark the paper
  // as modified. A null flow is allowed and skips the reload of the work image.
  paper.SetModified(true);
  if (flow) {
    flow->FitToLayers();
    paper.LoadFlowImage(*flow, layerIndex, true);
  }
  paper.CompositeAll(true);
  paper.UpdatePreviewsAll(false, layerIndex);
}

// Picks the form of the move in a fixed order: a move by nothing succeeds without a record, a
// layer with linked members above moves as a group, a block that would uncover the canvas is
// enlarged, and what is left is a plain shift of the window.
bool TPaperMoveCommands::OffsetLayer(const TCommandContext& context, int32_t layerIndex, int32_t dx,
                                     int32_t dy) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer) return false;
  if (dx == 0 && dy == 0) return true;
  // The count leaves out the layer itself, hence the + 1 in the call: two linked members above
  // give a group of three.
  const int32_t members = paper.layers_->LinkedAbove(layerIndex, true);
  if (members > 0) return OffsetLinkGroup(context, layerIndex, members + 1, {dx, dy});
  if (const uint8_t bits = paper.OffsetOverflow(layerIndex, dx, dy))
    return OffsetLayerEnlarging(context, layerIndex, bits, dx, dy, 1);
  // Taken before the move, because the undo record stores the old window position and not the
  // offset.
  const int32_t oldX = layer->WindowX, oldY = layer->WindowY;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordOffsetLayer(layerIndex, dx, dy); };
  run.RegisterUndo = [&] { return paper.RegisterAttributeUndo(*layer, oldX, oldY, ukOffsetLayer); };
  run.Apply = [&] {
    layer->OffsetContent(dx, dy);
    return true;
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMove(flow, layerIndex);
  return true;
}

bool TPaperMoveCommands::OffsetLayerEnlarging(const TCommandContext& context, int32_t layerIndex,
                                              uint8_t bits, int32_t dx, int32_t dy, uint8_t mode) {
  return OffsetLayerEnlargingEx(context, layerIndex, -1, bits, {dx, dy}, mode, false);
}

// A negative maskIndex stands for the current mask. When HasMask turns the mask down, the layer
// still moves, and it is recorded as a move of the layer alone.
bool TPaperMoveCommands::OffsetLayerAndMaskEnlarging(const TCommandContext& context,
                                                     int32_t layerIndex, int32_t maskIndex,
                                                     uint8_t bits, const TPoint& offset) {
  TPaper& paper = Paper();
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  const bool withMask = CMaskData::HasMask(paper.MaskAt(maskIndex));
  return OffsetLayerEnlargingEx(context, layerIndex, maskIndex, bits, offset, 1, withMask);
}

// Builds the larger layer, swaps it in and hands the old one to the undo record. Ownership travels
// through made and old, so at any failure one of the two still holds what is needed to go back.
bool TPaperMoveCommands::OffsetLayerEnlargingEx(const TCommandContext& context, int32_t layerIndex,
                                                int32_t maskIndex, uint8_t bits,
                                                const TPoint& offset, uint8_t mode, bool withMask) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!paper.IsValidLayerIndex(layerIndex) || (bits & 3) == 0) return false;
  ScopedWaitCursor wait;
  std::unique_ptr<CLayerData> made;
  // Stored in the undo record beside the mask's index. The pointer can be followed because
  // withMask is set only after HasMask has accepted the mask.
  const int32_t maskSerial = withMask ? paper.MaskAt(maskIndex)->SerialId() : -1;
  std::unique_ptr<CLayerData> old;
  TRecordedCommand run;
  // The costly copy is made before the paper is touched, so a refusal or a lack of memory here
  // leaves the layer and the mask as they were.
  run.Prepare = [&] {
    bool refused = false;
    made = MakeEnlargedCopy(layerIndex, bits, offset.x, offset.y, &refused);
    // Bits that do not fit the move are the caller's; memory is not.
    if (!made && !refused) ReportOutOfMemory(&paper);
    return made != nullptr;
  };
  run.Record = [&](CEventMngr& events) {
    if (withMask) return events.RecordOffsetLayerAndMaskEx(layerIndex, maskIndex, offset, bits);
    return events.RecordOffsetLayerEx(layerIndex, bits, mode, offset.x, offset.y);
  };
  run.Apply = [&] {
    old = paper.layers_->ReplaceLayer(layerIndex, std::move(made));
    if (!old) return false;
    if (withMask) ShiftMask(maskIndex, offset, true);
    return true;
  };
  // The record needs the replaced layer and the serial of the new one, and both exist only once
  // Apply has run.
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo;
    CUndoHeld<CLayerData>* held = nullptr;
    undo = std::make_unique<CUndoData>();
    const CLayerData& now = *paper.LayerAt(layerIndex);
    if (withMask) {
      // The offset goes in with y before x, and the mask's index takes the place that holds 1 in
      // the record of the layer alone.
      undo->SetValues(1, now.SerialId(), offset.y, offset.x, maskIndex, layerIndex,
                      ukOffsetLayerAndMaskEnlarging, ucList);
      undo->MaskSerial = maskSerial;
    } else {
      undo->SetValues(1, now.SerialId(), 0, 0, 1, layerIndex, ukOffsetLayerEnlarging, ucList);
    }
    undo->Rect = LayerBlockRect(now);
    auto object = std::make_unique<CUndoHeld<CLayerData>>();
    held = object.get();
    undo->Object = std::move(object);
    held->Item = std::move(old);
    if (paper.RegisterListUndo(undo)) return true;
    // Takes the layer back out of the rejected record; Revert needs it in old to put it back in
    // the document.
    old = std::move(held->Item);
    return false;
  };
  run.Revert = [&] {
    // The enlarged layer returns to made and is freed with it at the end of the call. The mask
    // moves by the negated offset, which cancels the shift made in Apply.
    made = paper.layers_->ReplaceLayer(layerIndex, std::move(old));
    if (withMask) ShiftMask(maskIndex, {SubWrap(0, offset.x), SubWrap(0, offset.y)}, true);
  };
  if (!paper.RunRecorded(record, run)) return false;
  old.reset();
  FinishMove(flow, layerIndex);
  return true;
}

bool TPaperMoveCommands::OffsetLayerAndMask(const TCommandContext& context, int32_t layerIndex,
                                            int32_t maskIndex, const TPoint& offset) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer) return false;
  if (offset.x == 0 && offset.y == 0) return true;
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  // The undo record of the plain move names the current mask.
  if (!CMaskData::HasMask(paper.MaskAt(maskIndex)) || maskIndex != paper.CurrentMaskIndex())
    return OffsetLayer(context, layerIndex, offset.x, offset.y);
  const int32_t members = paper.layers_->LinkedAbove(layerIndex, true);
  if (members > 0)
    return OffsetLinkGroupAndMask(context, layerIndex, maskIndex, members + 1, offset);
  if (const uint8_t bits = paper.OffsetOverflow(layerIndex, offset.x, offset.y))
    return OffsetLayerAndMaskEnlarging(context, layerIndex, maskIndex, bits, offset);
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordOffsetLayerAndMask(layerIndex, maskIndex, offset);
  };
  run.RegisterUndo = [&] {
    // Here the record stores the offset, unlike OffsetLayer, which stores the old window position.
    return paper.RegisterAttributeUndo(*layer, offset.x, offset.y, ukOffsetLayerAndMask);
  };
  run.Apply = [&] {
    ShiftMask(maskIndex, offset, true);
    layer->OffsetContent(offset.x, offset.y);
    return true;
  };
  if (!paper.RunRecorded(record, run)) return false;
  FinishMove(flow, layerIndex);
  return true;
}

bool TPaperMoveCommands::OffsetLinkGroup(const TCommandContext& context, int32_t layerIndex,
                                         int32_t count, const TPoint& offset) {
  return OffsetGroup(context, layerIndex, -1, count, offset, false);
}

bool TPaperMoveCommands::OffsetLinkGroupAndMask(const TCommandContext& context, int32_t layerIndex,
                                                int32_t maskIndex, int32_t count,
                                                const TPoint& offset) {
  TPaper& paper = Paper();
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  return OffsetGroup(context, layerIndex, maskIndex, count, offset,
                     CMaskData::HasMask(paper.MaskAt(maskIndex)));
}

// Moves count neighbouring layers from layerIndex up as one command. Members whose block still
// covers the canvas get a window shift, the others are replaced by enlarged copies, and both kinds
// share one undo record.
bool TPaperMoveCommands::OffsetGroup(const TCommandContext& context, int32_t layerIndex,
                                     int32_t maskIndex, int32_t count, const TPoint& offset,
                                     bool withMask) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!paper.IsValidLayerIndex(layerIndex) || count <= 0) return false;
  if (offset.x == 0 && offset.y == 0) return true;
  // Cuts the group at the top of the stack: with 10 layers, index 7 and a count of 5, three layers
  // move.
  count = std::min(count, paper.LayerCount() - layerIndex);
  ScopedWaitCursor wait;
  std::vector<std::unique_ptr<CLayerData>> items;
  std::vector<int32_t> serials;
  TRecordedCommand run;
  // Every enlarged member is made before any changes.
  run.Prepare = [&] {
    // An entry that stays empty marks a member whose window can simply slide; exchange tells the
    // two kinds apart by this.
    items.resize(size_t(count));
    serials.resize(size_t(count));
    for (int32_t k = 0; k < count; ++k) {
      if (const uint8_t bits = paper.OffsetOverflow(layerIndex + k, offset.x, offset.y)) {
        bool refused = false;
        items[size_t(k)] = MakeEnlargedCopy(layerIndex + k, bits, offset.x, offset.y, &refused);
        if (!items[size_t(k)]) {
          if (!refused) ReportOutOfMemory(&paper);
          return false;
        }
      }
    }
    return true;
  };
  const int32_t layerCount = paper.LayerCount();
  const int32_t maskSerial = withMask ? paper.MaskAt(maskIndex)->SerialId() : -1;
  // Works in both directions. A held layer is swapped with the one in the document, so a second
  // call swaps it back whatever the sign; the sign matters for the window shifts and the mask.
  auto exchange = [&](int32_t sign) {
    for (int32_t k = 0; k < count; ++k) {
      std::unique_ptr<CLayerData>& item = items[size_t(k)];
      if (item) {
        std::unique_ptr<CLayerData> out =
            paper.layers_->ReplaceLayer(layerIndex + k, std::move(item));
        item = std::move(out);
      } else {
        paper.LayerAt(layerIndex + k)
            ->OffsetContent(MulWrap(sign, offset.x), MulWrap(sign, offset.y));
      }
      // Read again after the change, since a replaced member is now another layer object; the undo
      // record gets these numbers.
      serials[size_t(k)] = paper.LayerAt(layerIndex + k)->SerialId();
    }
    if (withMask)
      ShiftMask(maskIndex, {MulWrap(sign, offset.x), MulWrap(sign, offset.y)}, true);
  };
  run.Record = [&](CEventMngr& events) {
    // With a mask, the counts share one value, masks in the upper 16 bits and layers in the lower:
    // 2 masks and 5 layers give 131072 + 5 = 131077.
    if (withMask)
      return events.RecordLinkGroupOpEx(
          LinkCode::kOffsetWithMask, layerIndex, static_cast<uint16_t>(maskIndex), offset,
          (uint32_t(paper.MaskCount()) << 16) + uint32_t(layerCount), static_cast<uint32_t>(count));
    return events.RecordLinkGroupOpEx(LinkCode::kOffset, layerIndex, 0xFFFF, offset,
                                      static_cast<uint32_t>(layerCount),
                                      static_cast<uint32_t>(count));
  };
  run.Apply = [&] {
    exchange(1);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo;
    CUndoHeldList<CLayerData>* list = nullptr;
    undo = std::make_unique<CUndoData>();
    undo->SetValues(1, paper.LayerAt(layerIndex)->SerialId(), offset.y, offset.x, count, layerIndex,
                    withMask ? ukOffsetLinkGroupAndMask : ukOffsetLinkGroup, ucList);
    undo->Rect = LayerBlockRect(*paper.LayerAt(layerIndex));
    // This field carries the mask's index in a group record, or -1 when no mask moves; the
    // position of the base layer went into SetValues.
    undo->LayerIndex = withMask ? maskIndex : -1;
    undo->MaskSerial = maskSerial;
    undo->LayerSerials = serials;
    auto object = std::make_unique<CUndoHeldList<CLayerData>>();
    list = object.get();
    undo->Object = std::move(object);
    list->Items = std::move(items);
    if (paper.RegisterListUndo(undo)) return true;
    // Revert indexes items again, so the list must come back from the rejected record before
    // exchange(-1) runs.
    items = std::move(list->Items);
    return false;
  };
  run.Revert = [&] { exchange(-1); };
  if (!paper.RunRecorded(record, run)) return false;
  items.clear();
  FinishMove(flow, layerIndex);
  return true;
}

// Writes the move into the pixels instead of sliding the window, and makes neither an undo record
// nor an event. The new block has the size of the canvas, so content pushed past its edges is not
// kept.
void TPaperMoveCommands::ShiftLayerPixels(TFlowImage* flow, int32_t layerIndex, int32_t dx,
                                          int32_t dy) {
  TPaper& paper = Paper();
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return;
  if (flow) paper.LoadFlowImage(*flow, layerIndex, false);
  const TRasterSize canvas{paper.canvasWidth_, paper.canvasHeight_};
  // Folds the old window into the paste position: with WindowX = 30 and dx = 10 the block is
  // pasted at -20, so its column 30, the canvas's left edge, lands at column 10.
  const int64_t x = int64_t{dx} - layer->WindowX, y = int64_t{dy} - layer->WindowY;
  if (x < -kMaxTiledImageSide || x > kMaxTiledImageSide || y < -kMaxTiledImageSide ||
      y > kMaxTiledImageSide)
    return;
  std::unique_ptr<CLayerData> made =
      CreateLayerCopyAt(*layer, canvas, paper.layers_->ThumbWidth, canvas, {0, 0},
                        {static_cast<int32_t>(x), static_cast<int32_t>(y)}, -1);
  if (!made) {
    ReportOutOfMemory(&paper);
    return;
  }
  if (!paper.UsesAlphaLayers()) made->SetAlpha(255);
  made->Pixels->CompactTiles();
  layer->ExchangePixels(std::move(made->Pixels));
  // The old window is already worked into the pixels, so it must be cleared; left in place it
  // would shift the content a second time.
  layer->WindowX = 0;
  layer->WindowY = 0;
  layer->WindowWidth = paper.canvasWidth_;
  layer->WindowHeight = paper.canvasHeight_;
  layer->UpdateThumbnail();
  FinishMove(flow, layerIndex);
}

}  // namespace kp
