/*
 * Shows a layer move while it is dragged by shifting the layers' own offsets and composing the
 * touched canvas area again. Prepare must come first: it saves the offsets and, where it pays,
 * caches the layers below. Show may then be called for each new distance, and Restore puts the
 * saved offsets back and drops the cache, so the shift does not outlast it.
 */
#include "model/tools/layer_move_preview.h"

#include <algorithm>
#include <new>

#include "document/document_picture.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "raster/dib.h"
#include "raster/out_of_memory.h"

namespace kp {

TLayerMovePreview::TLayerMovePreview(TPaper& paper)
    : state_(TPaperState::Of(paper)), picture_(IDocumentPicture::Of(paper)) {}
TLayerMovePreview::~TLayerMovePreview() = default;

void TLayerMovePreview::Prepare() {
  const int32_t current = state_.CurrentLayerIndex();
  int32_t lowestVisible = -1;
  for (int32_t i = 0; i < state_.LayerCount(); ++i)
    if (const CLayerData* layer = state_.LayerAt(i); layer && layer->Visible) {
      lowestVisible = i;
      break;
    }
  cacheValid_ = false;
  // A cache is made when a layer below may show: with the current layer 3 and the lowest visible 1
  // it is tried, with both at 1 it is not. If it cannot be made, Show takes its path without a
  // cache.
  if (current > 0 && current > lowestVisible) {
    TRectLTRB visible;
    if (state_.VisibleCanvasRect(state_.View(), visible)) {
      cacheRect_ = {visible.l, visible.t, visible.r - visible.l, visible.b - visible.t};
      if (!TryAllocate([&] {
            if (!cache_) cache_ = std::make_unique<TMTC>();
            cacheValid_ = picture_.ComposeLayersBelow(*cache_, cacheRect_, current);
          }))
        cacheValid_ = false;
    }
  }
  if (!cacheValid_) cache_.reset();
  // The layers that move: the current one and the rest of its link group.
  const int32_t count = std::min(state_.LinkGroupSize(current), state_.LayerCount() - current);
  saved_.clear();
  // Entry k is later paired with layer movingLayer_ + k, so the layer order has to stay as it is
  // until Restore.
  for (int32_t k = 0; k < count; ++k)
    if (const CLayerData* layer = state_.LayerAt(current + k))
      saved_.push_back({layer->WindowX, layer->WindowY});
  movingLayer_ = current;
  applied_ = {};
  active_ = !saved_.empty();
}

bool TLayerMovePreview::BlockBounds(TRectLTRB& bounds) const {
  bool any = false;
  for (size_t k = 0; k < saved_.size(); ++k) {
    const CLayerData* layer = state_.LayerAt(movingLayer_ + int32_t(k));
    if (!layer || !layer->Pixels) continue;
    TRectLTRB b;
    layer->BlockBounds(b);
    if (any)
      UnionLTRB(bounds, b);
    else
      bounds = b;
    any = true;
  }
  return any;
}

bool TLayerMovePreview::CacheCoversView() const {
  TRectLTRB visible;
  if (!state_.VisibleCanvasRect(state_.View(), visible)) return true;
  // The 64-bit sums keep x + w from overflowing. A cache at x 100, 300 wide, covers a view that
  // ends at 400 but not one that ends at 401.
  return visible.l >= cacheRect_.x && visible.t >= cacheRect_.y &&
         int64_t{visible.r} <= int64_t{cacheRect_.x} + cacheRect_.w &&
         int64_t{visible.b} <= int64_t{cacheRect_.y} + cacheRect_.h;
}

// Needs cache_ to exist. cacheRect_ is altered after a successful composition alone; on failure
// the cache goes and Show falls back to CompositeRect.
bool TLayerMovePreview::RecacheVisible() {
  TRectLTRB visible;
  bool made = false;
  if (state_.VisibleCanvasRect(state_.View(), visible)) {
    TRectXYWH rect{visible.l, visible.t, visible.r - visible.l, visible.b - visible.t};
    // The layers below the moving ones have not moved: the cache is
    // theirs wherever it is made.
    if (!TryAllocate([&] { made = picture_.ComposeLayersBelow(*cache_, rect, movingLayer_); }))
      made = false;
    if (made) cacheRect_ = rect;
  }
  if (!made) {
    cache_.reset();
    cacheValid_ = false;
  }
  return made;
}

bool TLayerMovePreview::Show(const TPoint& canvasDelta, TRectXYWH& changed) {
  if (!active_ || canvasDelta == applied_) return false;
  TRectLTRB before{}, after{};
  const bool hadBefore = BlockBounds(before);
  for (size_t k = 0; k < saved_.size(); ++k)
    if (CLayerData* layer = state_.LayerAt(movingLayer_ + int32_t(k))) {
      // The delta counts from the start of the move, so it is taken from the saved offset and not
      // from the current one: saved 10 with deltas 5, then 8, gives 5, then 2.
      layer->WindowX = SubWrap(saved_[k].x, canvasDelta.x);
      layer->WindowY = SubWrap(saved_[k].y, canvasDelta.y);
    }
  applied_ = canvasDelta;
  if (!hadBefore || !BlockBounds(after)) return false;
  // Both the place left and the place reached need composing: a block at 0 to 50 moved by 20
  // touches 0 to 70.
  UnionLTRB(before, after);
  changed = {};
  LTRBToXYWH(before, changed);
  // The view scrolled (the drag's autoscroll) beyond the cache: the canvas
  // it shows now was last composed at the press. All of it is composed
  // again, over a cache made again for it.
  const bool scrolled = cacheValid_ && cache_ && !CacheCoversView();
  if (scrolled) {
    TRectLTRB visible;
    if (state_.VisibleCanvasRect(state_.View(), visible)) UnionLTRB(before, visible);
    LTRBToXYWH(before, changed);
    if (RecacheVisible()) changed = cacheRect_;
  }
  if (cacheValid_ && cache_) {
    // The cache has no pixels outside its rectangle, so a change that misses it leaves nothing to
    // compose.
    if (!IntersectXYWHRects(changed, cacheRect_)) return false;
    picture_.ComposeOverCache(*cache_, cacheRect_, changed, movingLayer_);
  } else {
    if (!ClipXYWHToSize(changed, {state_.CanvasWidth(), state_.CanvasHeight()})) return false;
    picture_.CompositeRect(changed, true);
  }
  return true;
}

bool TLayerMovePreview::Restore() {
  bool moved = false;
  if (active_) {
    for (size_t k = 0; k < saved_.size(); ++k)
      if (CLayerData* layer = state_.LayerAt(movingLayer_ + int32_t(k))) {
        // The comparison has to come before the two writes below it. A second call in a row finds
        // nothing active and answers false.
        moved |= layer->WindowX != saved_[k].x || layer->WindowY != saved_[k].y;
        layer->WindowX = saved_[k].x;
        layer->WindowY = saved_[k].y;
      }
    active_ = false;
    saved_.clear();
    applied_ = {};
  }
  cache_.reset();
  cacheValid_ = false;
  return moved;
}

}  // namespace kp
