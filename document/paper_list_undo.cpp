// TPaper: the undo and redo of the records of class 5 (the layer list and
// the whole document).
//
// One dispatch by kind; each handler serves undo and redo alike, decides by
// the record's state (Undone, or the value its kind names) and flips that
// state when it succeeds. A handler checks everything it needs (the layer by
// serial id, the objects the record holds) before it changes anything, so
// that a failing handler leaves the document as it was; one that cannot have
// the memory it needs refuses the step (RefuseListStep) and the record stays.
//
// Objects a record keeps (a layer, a layer manager, a mask manager) are held
// in CUndoHeld members of its Object: the one not in the document at the
// time. An exchange moves the document's object into the holder and the
// holder's into the document, never leaving the two sharing one.
//
// Adding a kind: a case in ApplyListRecord and a handler of the same shape.
#include <utility>

#include "document/layer.h"
#include "document/layermngr.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "raster/host.h"

namespace kp {

namespace {

// The object of the record's kind, or null when it holds something else.
template <class T>
T* Held(CUndoData& record) {
  return dynamic_cast<T*>(record.Object.get());
}

TRectXYWH BlockRect(const CLayerData& layer) {
  const TRasterSize size = layer.BlockSize();
  return {0, 0, size.Width, size.Height};
}

}  // namespace

bool TPaper::ApplyListRecord(CUndoData& record, int32_t& index, TRectXYWH& rect) {
  listStepRefused_ = false;
  switch (record.Kind) {
    case ukOffsetLayerEnlarging:
    case ukReplaceLayer: return ApplyReplacedLayer(record, index, rect);
    case ukTurnImage: return ApplyImageTurn(record, index, rect);
    case ukCanvasSize:
    case ukResample:
    case ukCrop: return ApplyManagerSwap(record, index, rect);
    default: return false;
  }
}

bool TPaper::RefuseListStep() {
  listStepRefused_ = true;
  return false;
}

// Kinds 34 and 36: the held layer and the document's layer of LayerSerial
// change places; ValueC is the state.
bool TPaper::ApplyReplacedLayer(CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* held = Held<CUndoHeld<CLayerData>>(record);
  int32_t at = -1;
  CLayerData* current = nullptr;
  if (!held || !held->Item || record.ValueB == 0 ||
      !layers_->FindBySerial(record.LayerSerial, at, current))
    return false;
  rect = BlockRect(*held->Item);
  std::unique_ptr<CLayerData> out = layers_->ReplaceLayer(at, std::move(held->Item));
  held->Item = std::move(out);
  record.LayerSerial = layers_->Layer(at)->SerialId();
  record.Rect = BlockRect(*held->Item);
  record.ValueC = record.ValueC ? 0 : 1;
  index = at;
  return true;
}

// Kind 49: the image turned back the other way; ValueB (the direction of
// the turn to undo) is the state.
bool TPaper::ApplyImageTurn(CUndoData& record, int32_t& index, TRectXYWH& rect) {
  if (LayerCount() == 0) return false;
  // A turn that cannot have its blocks changes nothing and has warned.
  if (!TurnImageQuarter(record.ValueB == 0)) return RefuseListStep();
  std::swap(rect.w, rect.h);
  record.Rect = rect;
  record.ValueB = record.ValueB ? 0 : 1;
  return true;
}

// Kinds 50, 51, 52: the held layer manager (and for 51 the held mask
// manager) and the document's change places; the masks move back or forth
// with the canvas origin.
bool TPaper::ApplyManagerSwap(CUndoData& record, int32_t& index, TRectXYWH& rect) {
  std::unique_ptr<CLayerMngr>* layers = nullptr;
  std::unique_ptr<CMaskMngr>* masks = nullptr;
  if (record.Kind == ukResample) {
    if (auto* pair = Held<CUndoHeldPair<CLayerMngr, CMaskMngr>>(record)) {
      layers = &pair->First.Item;
      if (pair->Second.Item) masks = &pair->Second.Item;
    } else if (auto* one = Held<CUndoHeld<CLayerMngr>>(record)) {
      layers = &one->Item;
    }
  } else if (auto* one = Held<CUndoHeld<CLayerMngr>>(record)) {
    layers = &one->Item;
  }
  if (!layers || !*layers) return false;
  const bool redo = record.Undone != 0;
  const TRasterSize restored{(*layers)->CanvasWidth, (*layers)->CanvasHeight};
  const TRasterSize taken{canvasWidth_, canvasHeight_};
  TPoint offset{0, 0};
  switch (record.Kind) {
    case ukCanvasSize:
      if (redo) {
        AnchorOffset({record.Rect.w, record.Rect.h}, taken, offset,
                     static_cast<uint8_t>(record.ValueA & 0xFF));
      } else {
        AnchorOffset({record.ValueB, record.ValueC}, restored, offset,
                     static_cast<uint8_t>(record.ValueA & 0xFF));
        offset = {SubWrap(0, offset.x), SubWrap(0, offset.y)};
      }
      break;
    case ukCrop:
      offset = redo ? TPoint{SubWrap(0, record.ValueA), SubWrap(0, record.ValueB)}
                    : TPoint{record.ValueA, record.ValueB};
      break;
    default: break;
  }
  if (!SwapLayerManager(restored.Width, restored.Height, *layers)) {
    // The canvas image of that size could not be had: back as it was.
    SwapLayerManager(taken.Width, taken.Height, *layers);
    Messages().ShowWarning(kUndoMemoryWarning);
    return RefuseListStep();
  }
  if (masks) SwapMaskManager(restored.Width, restored.Height, *masks);
  if (record.Kind != ukResample) {
    OffsetMasks(offset);
    RefreshMaskThumbnails();
  }
  if (record.Kind != ukCrop) {
    std::swap(record.Rect.w, record.ValueB);
    std::swap(record.Rect.h, record.ValueC);
  }
  record.Undone = redo ? 0 : 1;
  index = layers_->Current;
  rect = record.Rect;
  return true;
}

}  // namespace kp
