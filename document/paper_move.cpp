// TPaper: moving a layer's content on the canvas, alone, with its link
// group or with the selection, and moving a mask.
//
// A move normally only moves the layer's window over its block. When the
// block would no longer cover the canvas, the layer is rebuilt with a block
// enlarged on the uncovered side (CreateLayerCopyAt) and the old layer goes
// to the undo record. Sizes are worked out in 64 bits: a replayed offset
// that would ask for a block past the tiled-image limit is refused.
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

// Works out the block a move needs and copies the layer into it, leaving the layer itself
// untouched. The value 1 in bits enlarges the width and 2 the height; an axis whose bit is clear
// only has its window moved. refused tells two null results apart: it stays true when the layer is
// missing or the sizes do not fit, and is cleared just before the copy, so null with refused false
// means the copy itself failed.
std::unique_ptr<CLayerData> TPaper::MakeEnlargedCopy(int32_t layerIndex, uint8_t bits, int32_t dx,
                                                     int32_t dy, bool* refused) const {
  if (refused) *refused = true;
  const CLayerData* layer = LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return nullptr;
  const TRasterSize size = layer->BlockSize();
  int64_t wx = layer->WindowX, wy = layer->WindowY, w = size.Width, h = size.Height;
  int64_t destX = 0, destY = 0;
  // Content going right equals the window going left over the block. With a block 100 wide, the
  // window at 0 and dx 30, the new block is 130 wide, the old pixels start at column 30 and the
  // window stays at 0. With dx -30 the block is again 130 wide, but the pixels stay at 0 and the
  // window goes to 30.
  if (bits & 1) {
    if (dx < 0) {
      wx -= dx;
      w -= dx;
    } else {
      destX = dx;
      w += dx;
    }
  } else {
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
  // The values are bounded here, before they are narrowed to 32 bits. A negative window means that
  // bits left out an axis the move needs: window 10 and dx 30 without the width bit give -20.
  if (w > kMaxTiledImageSide || h > kMaxTiledImageSide || wx < 0 || wy < 0 || wx > w || wy > h)
    return nullptr;
  if (refused) *refused = false;
  const TRasterSize canvas{canvasWidth_, canvasHeight_};
  return CreateLayerCopyAt(*layer, {static_cast<int32_t>(w), static_cast<int32_t>(h)},
                           layers_->ThumbWidth, canvas,
                           {static_cast<int32_t>(wx), static_cast<int32_t>(wy)},
                           {static_cast<int32_t>(destX), static_cast<int32_t>(destY)}, -1);
}

// The offset is subtracted, in the same sense as a layer's window moves against its content.
// Because the subtraction wraps, a shift by the negated offset restores the exact former value: 10
// shifted by 4 gives 6, and 6 shifted by -4 gives 10. The Revert steps below rely on that.
bool TPaper::ShiftMask(int32_t maskIndex, const TPoint& offset, bool rebuildOutline) {
  CMaskData* mask = MaskAt(maskIndex);
  if (!mask) return false;
  mask->OffsetX = SubWrap(mask->OffsetX, offset.x);
  mask->OffsetY = SubWrap(mask->OffsetY, offset.y);
  RenewMaskThumbnail(*mask);
  if (rebuildOutline) {
    UpdateSelectionOutline();
    RefreshMaskList(maskIndex);
  }
  return true;
}

// After a move: the work image reloaded from the layer, the canvas redrawn.
void TPaper::FinishMove(TFlowImage* flow, int32_t layerIndex) {
  SetModified(true);
  if (flow) {
    flow->FitToLayers();
    LoadFlowImage(*flow, layerIndex, true);
  }
  CompositeAll(true);
  UpdatePreviewsAll(false, layerIndex);
}

// Picks one of three ways to move. A link group goes first, since OffsetGroup does its own
// overflow test for each member; then a layer whose block would stop covering the canvas is
// rebuilt larger; otherwise only the window moves.
bool TPaper::OffsetLayer(const TCommandContext& context, int32_t layerIndex, int32_t dx,
                         int32_t dy) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = LayerAt(layerIndex);
  if (!layer) return false;
  // A zero move succeeds without a record or an undo entry.
  if (dx == 0 && dy == 0) return true;
  const int32_t members = layers_->LinkedAbove(layerIndex, true);
  // LinkedAbove leaves out the layer itself, so the group is one larger than its result.
  if (members > 0) return OffsetLinkGroup(context, layerIndex, members + 1, {dx, dy});
  if (const uint8_t bits = OffsetOverflow(layerIndex, dx, dy))
    return OffsetLayerEnlarging(context, layerIndex, bits, dx, dy, 1);
  // Taken before Apply changes the window; the undo entry needs the position the layer came from.
  const int32_t oldX = layer->WindowX, oldY = layer->WindowY;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordOffsetLayer(layerIndex, dx, dy); };
  run.RegisterUndo = [&] { return RegisterAttributeUndo(*layer, oldX, oldY, ukOffsetLayer); };
  run.Apply = [&] {
    layer->OffsetContent(dx, dy);
    return true;
  };
  if (!RunRecorded(record, run)) return false;
  FinishMove(flow, layerIndex);
  return true;
}

bool TPaper::OffsetLayerEnlarging(const TCommandContext& context, int32_t layerIndex, uint8_t bits,
                                  int32_t dx, int32_t dy, uint8_t mode) {
  return OffsetLayerEnlargingEx(context, layerIndex, -1, bits, {dx, dy}, mode, false);
}

bool TPaper::OffsetLayerAndMaskEnlarging(const TCommandContext& context, int32_t layerIndex,
                                         int32_t maskIndex, uint8_t bits, const TPoint& offset) {
  // A negative index stands for the current mask. If that turns out to hold no mask, the layer is
  // moved alone.
  if (maskIndex < 0) maskIndex = CurrentMaskIndex();
  const bool withMask = CMaskData::HasMask(MaskAt(maskIndex));
  return OffsetLayerEnlargingEx(context, layerIndex, maskIndex, bits, offset, 1, withMask);
}

// Common path for enlarging moves with and without a mask. Prepare builds the new layer while the
// document is unchanged, Apply swaps it in, RegisterUndo hands the displaced layer to the undo
// entry, and Revert swaps back. made and old pass ownership between these steps, so their order
// matters. mode only reaches the event record and has no effect on the move.
bool TPaper::OffsetLayerEnlargingEx(const TCommandContext& context, int32_t layerIndex,
                                    int32_t maskIndex, uint8_t bits, const TPoint& offset,
                                    uint8_t mode, bool withMask) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  // At least one axis must need enlarging; a move without overflow belongs to the plain path in
  // OffsetLayer.
  if (!IsValidLayerIndex(layerIndex) || (bits & 3) == 0) return false;
  ScopedWaitCursor wait;
  std::unique_ptr<CLayerData> made;
  const int32_t maskSerial = withMask ? MaskAt(maskIndex)->SerialId() : -1;
  std::unique_ptr<CLayerData> old;
  TRecordedCommand run;
  run.Prepare = [&] {
    bool refused = false;
    made = MakeEnlargedCopy(layerIndex, bits, offset.x, offset.y, &refused);
    // Bits that do not fit the move are the caller's; memory is not.
    if (!made && !refused) ReportOutOfMemory(this);
    return made != nullptr;
  };
  run.Record = [&](CEventMngr& events) {
    if (withMask) return events.RecordOffsetLayerAndMaskEx(layerIndex, maskIndex, offset, bits);
    return events.RecordOffsetLayerEx(layerIndex, bits, mode, offset.x, offset.y);
  };
  run.Apply = [&] {
    // ReplaceLayer takes the new layer and returns the one it displaced. Without a displaced layer
    // the step fails before the mask is touched, so layer and mask cannot drift apart.
    old = layers_->ReplaceLayer(layerIndex, std::move(made));
    if (!old) return false;
    if (withMask) ShiftMask(maskIndex, offset, true);
    return true;
  };
  // The undo entry holds the displaced layer and the serial of the new one, and both are available
  // only after Apply.
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo;
    CUndoHeld<CLayerData>* held = nullptr;
    undo = std::make_unique<CUndoData>();
    const CLayerData& now = *LayerAt(layerIndex);
    if (withMask) {
      undo->SetValues(1, now.SerialId(), offset.y, offset.x, maskIndex, layerIndex,
                      ukOffsetLayerAndMaskEnlarging, ucList);
      undo->MaskSerial = maskSerial;
    } else {
      undo->SetValues(1, now.SerialId(), 0, 0, 1, layerIndex, ukOffsetLayerEnlarging, ucList);
    }
    undo->Rect = LayerBlockRect(now);
    auto object = std::make_unique<CUndoHeld<CLayerData>>();
    // A plain pointer into the object that undo owns. It is read again after a failed
    // registration, so RegisterListUndo must leave undo owning the object when it returns false.
    held = object.get();
    undo->Object = std::move(object);
    held->Item = std::move(old);
    if (RegisterListUndo(undo)) return true;
    // Registration failed: the displaced layer is taken back from the entry, because Revert has to
    // put it into the document again.
    old = std::move(held->Item);
    return false;
  };
  run.Revert = [&] {
    made = layers_->ReplaceLayer(layerIndex, std::move(old));
    if (withMask) ShiftMask(maskIndex, {SubWrap(0, offset.x), SubWrap(0, offset.y)}, true);
  };
  if (!RunRecorded(record, run)) return false;
  // Empty already if the undo entry took the layer; otherwise the displaced layer is released
  // before the redraw.
  old.reset();
  FinishMove(flow, layerIndex);
  return true;
}

// Layer and mask move together only when the mask exists and is the current one; in other cases
// the call becomes a plain OffsetLayer. After that the choice runs as there: link group, enlarging
// move, then window move.
bool TPaper::OffsetLayerAndMask(const TCommandContext& context, int32_t layerIndex,
                                int32_t maskIndex, const TPoint& offset) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = LayerAt(layerIndex);
  if (!layer) return false;
  if (offset.x == 0 && offset.y == 0) return true;
  if (maskIndex < 0) maskIndex = CurrentMaskIndex();
  // The undo record of the plain move names the current mask.
  if (!CMaskData::HasMask(MaskAt(maskIndex)) || maskIndex != CurrentMaskIndex())
    return OffsetLayer(context, layerIndex, offset.x, offset.y);
  const int32_t members = layers_->LinkedAbove(layerIndex, true);
  if (members > 0)
    return OffsetLinkGroupAndMask(context, layerIndex, maskIndex, members + 1, offset);
  if (const uint8_t bits = OffsetOverflow(layerIndex, offset.x, offset.y))
    return OffsetLayerAndMaskEnlarging(context, layerIndex, maskIndex, bits, offset);
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordOffsetLayerAndMask(layerIndex, maskIndex, offset);
  };
  run.RegisterUndo = [&] {
    // Unlike OffsetLayer, this entry stores the offset and not the old window position, as one
    // offset describes the move of both layer and mask.
    return RegisterAttributeUndo(*layer, offset.x, offset.y, ukOffsetLayerAndMask);
  };
  run.Apply = [&] {
    ShiftMask(maskIndex, offset, true);
    layer->OffsetContent(offset.x, offset.y);
    return true;
  };
  if (!RunRecorded(record, run)) return false;
  FinishMove(flow, layerIndex);
  return true;
}

bool TPaper::OffsetLinkGroup(const TCommandContext& context, int32_t layerIndex, int32_t count,
                             const TPoint& offset) {
  return OffsetGroup(context, layerIndex, -1, count, offset, false);
}

bool TPaper::OffsetLinkGroupAndMask(const TCommandContext& context, int32_t layerIndex,
                                    int32_t maskIndex, int32_t count, const TPoint& offset) {
  if (maskIndex < 0) maskIndex = CurrentMaskIndex();
  return OffsetGroup(context, layerIndex, maskIndex, count, offset,
                     CMaskData::HasMask(MaskAt(maskIndex)));
}

// Moves count consecutive layers from layerIndex up as one step. Members that would uncover the
// canvas are replaced by enlarged copies, the others just slide their windows, so a group can mix
// both kinds.
bool TPaper::OffsetGroup(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                         int32_t count, const TPoint& offset, bool withMask) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!IsValidLayerIndex(layerIndex) || count <= 0) return false;
  if (offset.x == 0 && offset.y == 0) return true;
  // Keeps the range inside the layer list: from layer 3 of 6, a count of 5 becomes 3.
  count = std::min(count, LayerCount() - layerIndex);
  ScopedWaitCursor wait;
  std::vector<std::unique_ptr<CLayerData>> items;
  std::vector<int32_t> serials;
  TRecordedCommand run;
  // Every enlarged member is made before any changes.
  run.Prepare = [&] {
    // Slot k belongs to layer layerIndex + k. A null slot marks a member that needs no enlarging,
    // and exchange depends on that. If one copy fails, those already made are simply dropped.
    items.resize(size_t(count));
    serials.resize(size_t(count));
    for (int32_t k = 0; k < count; ++k) {
      if (const uint8_t bits = OffsetOverflow(layerIndex + k, offset.x, offset.y)) {
        bool refused = false;
        items[size_t(k)] = MakeEnlargedCopy(layerIndex + k, bits, offset.x, offset.y, &refused);
        if (!items[size_t(k)]) {
          if (!refused) ReportOutOfMemory(this);
          return false;
        }
      }
    }
    return true;
  };
  const int32_t layerCount = LayerCount();
  const int32_t maskSerial = withMask ? MaskAt(maskIndex)->SerialId() : -1;
  // Runs in both directions. After exchange(1) each filled slot holds the displaced layer, so
  // exchange(-1) puts it back by the same swap, while members with a null slot are moved by the
  // negated offset.
  auto exchange = [&](int32_t sign) {
    for (int32_t k = 0; k < count; ++k) {
      std::unique_ptr<CLayerData>& item = items[size_t(k)];
      if (item) {
        std::unique_ptr<CLayerData> out = layers_->ReplaceLayer(layerIndex + k, std::move(item));
        item = std::move(out);
      } else {
        LayerAt(layerIndex + k)->OffsetContent(MulWrap(sign, offset.x), MulWrap(sign, offset.y));
      }
      // Read after the swap, since the layer now at this index may be a different object from the
      // one before.
      serials[size_t(k)] = LayerAt(layerIndex + k)->SerialId();
    }
    if (withMask)
      ShiftMask(maskIndex, {MulWrap(sign, offset.x), MulWrap(sign, offset.y)}, true);
  };
  run.Record = [&](CEventMngr& events) {
    if (withMask)
      return events.RecordLinkGroupOpEx(
          LinkCode::kOffsetWithMask, layerIndex, static_cast<uint16_t>(maskIndex), offset,
          (uint32_t(MaskCount()) << 16) + uint32_t(layerCount), static_cast<uint32_t>(count));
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
    undo->SetValues(1, LayerAt(layerIndex)->SerialId(), offset.y, offset.x, count, layerIndex,
                    withMask ? ukOffsetLinkGroupAndMask : ukOffsetLinkGroup, ucList);
    undo->Rect = LayerBlockRect(*LayerAt(layerIndex));
    // In this entry the field carries the mask index, or -1 when no mask moved.
    undo->LayerIndex = withMask ? maskIndex : -1;
    undo->MaskSerial = maskSerial;
    undo->LayerSerials = serials;
    auto object = std::make_unique<CUndoHeldList<CLayerData>>();
    list = object.get();
    undo->Object = std::move(object);
    list->Items = std::move(items);
    if (RegisterListUndo(undo)) return true;
    // Moving items out left the vector empty, and exchange(-1) indexes it for every member, so it
    // must be refilled before Revert can run.
    items = std::move(list->Items);
    return false;
  };
  run.Revert = [&] { exchange(-1); };
  if (!RunRecorded(record, run)) return false;
  items.clear();
  FinishMove(flow, layerIndex);
  return true;
}

// Moves the pixels themselves: the layer's block is replaced by one of exactly the canvas size,
// and what falls outside is cut off. Nothing is recorded or registered for undo here.
void TPaper::ShiftLayerPixels(TFlowImage* flow, int32_t layerIndex, int32_t dx, int32_t dy) {
  CLayerData* layer = LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return;
  if (flow) LoadFlowImage(*flow, layerIndex, false);
  const TRasterSize canvas{canvasWidth_, canvasHeight_};
  // Combines the window position with the move. With WindowX 40 and dx 15 the block is placed at
  // -25, so its column 40, which was at canvas column 0, lands on column 15.
  const int64_t x = int64_t{dx} - layer->WindowX, y = int64_t{dy} - layer->WindowY;
  if (x < -kMaxTiledImageSide || x > kMaxTiledImageSide || y < -kMaxTiledImageSide ||
      y > kMaxTiledImageSide)
    return;
  std::unique_ptr<CLayerData> made =
      CreateLayerCopyAt(*layer, canvas, layers_->ThumbWidth, canvas, {0, 0},
                        {static_cast<int32_t>(x), static_cast<int32_t>(y)}, -1);
  if (!made) {
    ReportOutOfMemory(this);
    return;
  }
  // Without alpha layers the strip uncovered by the move must not be left transparent, so the
  // whole copy is made opaque.
  if (!UsesAlphaLayers()) made->SetAlpha(255);
  made->Pixels->CompactTiles();
  // Only the pixels are taken from the copy; the layer object stays in place. Its window must then
  // be reset to the full canvas, as the old position referred to the former block.
  layer->ExchangePixels(std::move(made->Pixels));
  layer->WindowX = 0;
  layer->WindowY = 0;
  layer->WindowWidth = canvasWidth_;
  layer->WindowHeight = canvasHeight_;
  layer->UpdateThumbnail();
  FinishMove(flow, layerIndex);
}

}  // namespace kp
