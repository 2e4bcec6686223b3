/*
 * Runs the life of a sparse work image and its coverage channel by two separate records. The
 * source (sourceIndex_, sourceSerial_) is the layer from which MakeRect fills a tile when it is
 * first touched; the content (Content, LayerIndex, LayerSerial) says what may be written back. A
 * load or whole read-back sets the source through HoldFrom and then the content, while Invalidate
 * leaves the source alone. Release parks the size and layer and drops the memory; LoadLayer and
 * Restore take it again through Allocate, whereas NoteLayer and NoteReadBack only update the
 * parked values.
 */
#include "document/flow_image.h"

#include <algorithm>

#include "document/layer.h"
#include "document/paper.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"

namespace kp {

// The index alone is not enough, since another layer may have come to stand at it; the serial
// noted at the load must still match.
bool TFlowImage::HoldsLayer(int32_t layerIndex) const {
  if (Content != fcLayer || LayerIndex != layerIndex || !Paper) return false;
  const CLayerData* layer = Paper->LayerAt(layerIndex);
  return layer && layer->SerialId() == LayerSerial;
}

const CLayerData* TFlowImage::LayerWithSerial(int32_t layerIndex, int32_t serial) const {
  const CLayerData* layer = Paper && layerIndex >= 0 ? Paper->LayerAt(layerIndex) : nullptr;
  return layer && layer->SerialId() == serial ? layer : nullptr;
}

bool TFlowImage::WouldHoldLayer(int32_t layerIndex) const {
  return released_ && parkedIndex_ == layerIndex && LayerWithSerial(layerIndex, parkedSerial_);
}

TRasterSize TFlowImage::KeptSize() const {
  if (released_) return size_;
  return Image.IsValid() ? TRasterSize{Image.Width, Image.Height} : TRasterSize{};
}

bool TFlowImage::ClipLTRB(TRectLTRB& rect) const {
  if (!released_) return Image.IsValid() && Image.ClipLTRB(rect);
  return size_.Width > 0 && size_.Height > 0 && ClipLTRBToSize(rect, size_);
}

TFlowImage::~TFlowImage() {
  // The views go before the reservation they lie over.
  blockView_.Release();
  Image.Release();
}

bool TFlowImage::Allocate(int32_t width, int32_t height) {
  // Cleared even when the resize below fails, so a failed call leaves a work image that is not
  // released and keeps no size. Callers that need the released state or size_ must read them
  // first.
  released_ = false;
  size_ = {};
  blockView_.Release();
  sourceIndex_ = -1;
  sourceSerial_ = 0;
  if (!Image.Resize(width, height) || !Channel.Resize(width, height)) {
    // Nothing half made is kept: the next use starts afresh.
    Image.Release();
    Channel.Release();
    return false;
  }
  Image.SetSource(this);
  return true;
}

void TFlowImage::HoldFrom(int32_t layerIndex, const CLayerData& layer) {
  sourceIndex_ = layerIndex;
  sourceSerial_ = layer.SerialId();
  const TRasterSize block = layer.BlockSize();
  if (block.Width >= Image.Width && block.Height >= Image.Height) {
    Image.ForgetAll();
    return;
  }
  // A block of 300 by 200 in a work image of 500 by 400 reaches only the top-left corner. Tiles
  // wholly inside it are given up, but held tiles across its edge stay, so the block's part is
  // copied into them; otherwise they would keep the former pixels there.
  const TRectXYWH rect{0, 0, block.Width, block.Height};
  Image.ForgetRect(rect);
  if (layer.Pixels)
    Image.ForEachHeldPiece(rect, [&](const TRectXYWH& piece) {
      layer.Pixels->DrawRectTo(Image, {piece.x, piece.y}, piece, 255, false);
    });
}

void TFlowImage::ClearToWhite() {
  Invalidate();
  Image.ForgetAll();
  // Invalidate does not touch the source, so it is reset here too; otherwise the forgotten tiles
  // would be made from the old layer again instead of white.
  sourceIndex_ = -1;
  sourceSerial_ = 0;
}

void TFlowImage::MakeRect(TMTC& pixels, const TRectXYWH& rect) {
  // Looked up anew for each request, because the layer may have gone or been replaced since
  // HoldFrom noted it; the tile then reads transparent white.
  const CLayerData* layer = LayerWithSerial(sourceIndex_, sourceSerial_);
  const CBlockVMTC* block = layer ? layer->Pixels.get() : nullptr;
  TRectXYWH inside = rect;
  if (!block || !block->IsValid() || !ClipXYWHToSize(inside, {block->Width(), block->Height()})) {
    pixels.FillRect(rect, 0x00FFFFFF);
    return;
  }
  // Beyond the block: transparent white, as a fresh work image reads.
  if (inside.w < rect.w || inside.h < rect.h) pixels.FillRect(rect, 0x00FFFFFF);
  block->DrawRectTo(pixels, {inside.x, inside.y}, inside, 255, false);
}

int64_t TFlowImage::HeldBytes() const { return Image.HeldBytes() + Channel.HeldBytes(); }

bool TFlowImage::EnsureSize(int32_t width, int32_t height, bool& grown) {
  grown = false;
  if (!released_) {
    const bool imageFits = Image.IsValid() && Image.Width >= width && Image.Height >= height;
    const bool channelFits = Channel.IsValid() && Channel.Width >= Image.Width &&
                             Channel.Height >= Image.Height;
    if (imageFits && channelFits) return true;
  }
  const TRasterSize kept = KeptSize();
  // Each side grows on its own: a kept size of 800 by 600 asked for 1000 by 500 becomes 1000 by
  // 600.
  const int32_t w = std::max(width, kept.Width);
  const int32_t h = std::max(height, kept.Height);
  // Making a released work image again at its own size is no growth: the
  // load goes on as it would have on the memory kept.
  grown = !released_ || w > kept.Width || h > kept.Height;
  return Allocate(w, h);
}

TFlowLoad TFlowImage::LoadLayer(int32_t layerIndex, CBlockVMTC& block, bool force) {
  ++uses_;
  const CLayerData* layer = Paper ? Paper->LayerAt(layerIndex) : nullptr;
  if (!layer || !block.IsValid() || block.Width() <= 0 || block.Height() <= 0) {
    Invalidate();
    return TFlowLoad::kFailed;
  }
  // Both answers are taken before EnsureSize, because Allocate clears released_ and WouldHoldLayer
  // would then say no.
  const bool restoring = released_;
  const bool held = restoring ? WouldHoldLayer(layerIndex) : HoldsLayer(layerIndex);
  bool grown = false;
  if (!EnsureSize(block.Width(), block.Height(), grown)) {
    // What the work image held is gone with the failed resize: nothing may
    // be written back from it.
    Invalidate();
    return TFlowLoad::kFailed;
  }
  TFlowLoad result = TFlowLoad::kAlreadyLoaded;
  // Restoring enters here even when the layer was held, since Allocate has dropped the source and
  // HoldFrom must set it again.
  if (grown || force || !held || restoring) {
    if (!grown && (force || !held)) block.CompactTiles();
    // Nothing is copied: the tiles are made from the layer as they are
    // touched.
    HoldFrom(layerIndex, *layer);
    // A channel made afresh is 0 already.
    if (!restoring) Channel.Zero();
    Invalidate();
    Content = fcLayer;
    LayerIndex = layerIndex;
    LayerSerial = layer->SerialId();
    // A released work image that held the layer is only made again: the
    // load copied nothing as far as the caller can tell.
    if (grown || force || !held) result = TFlowLoad::kLoaded;
  }
  Window = {layer->WindowX, layer->WindowY, Paper->CanvasWidth(), Paper->CanvasHeight()};
  // The current stroke paints the layer the work image holds.
  if (TStroke* stroke = Paper->CurrentStroke()) stroke->SetLayerIndex(layerIndex);
  return result;
}

TFlowLoad TFlowImage::NoteLayer(int32_t layerIndex, CBlockVMTC& block, bool force) {
  if (!released_) return LoadLayer(layerIndex, block, force);
  ++uses_;
  const CLayerData* layer = Paper ? Paper->LayerAt(layerIndex) : nullptr;
  if (!layer || !block.IsValid() || block.Width() <= 0 || block.Height() <= 0) {
    Invalidate();
    return TFlowLoad::kFailed;
  }
  // What LoadLayer does to the tiles and the size, without the copy.
  const bool held = WouldHoldLayer(layerIndex);
  // The result has to match what LoadLayer would give: with a kept size of 400 by 300 and a block
  // of 500 by 200, the image counts as grown, the size becomes 500 by 300 and kLoaded is returned.
  const bool grown = block.Width() > size_.Width || block.Height() > size_.Height;
  size_ = {std::max(block.Width(), size_.Width), std::max(block.Height(), size_.Height)};
  TFlowLoad result = TFlowLoad::kAlreadyLoaded;
  if (grown || force || !held) {
    if (!grown) block.CompactTiles();
    result = TFlowLoad::kLoaded;
  }
  parkedIndex_ = layerIndex;
  parkedSerial_ = layer->SerialId();
  Window = {layer->WindowX, layer->WindowY, Paper->CanvasWidth(), Paper->CanvasHeight()};
  if (TStroke* stroke = Paper->CurrentStroke()) stroke->SetLayerIndex(layerIndex);
  return result;
}

bool TFlowImage::NoteReadBack(int32_t layerIndex) {
  if (!released_) return false;
  const CLayerData* layer = Paper ? Paper->LayerAt(layerIndex) : nullptr;
  if (!layer || size_.Width <= 0 || size_.Height <= 0) return false;
  const TRasterSize block = layer->BlockSize();
  const bool covers = size_.Width >= block.Width && size_.Height >= block.Height;
  // Clears the parked layer first, so when the kept size does not cover the block nothing is
  // parked, yet the call still returns true.
  Invalidate();
  if (covers) {
    parkedIndex_ = layerIndex;
    parkedSerial_ = layer->SerialId();
  }
  return true;
}

bool TFlowImage::Release() {
  const bool had = Image.IsValid() || Channel.IsValid();
  // A second release skips this, as the images are already gone and reading them would wipe the
  // parked size and layer.
  if (!released_) {
    const bool whole = Image.IsValid() && Channel.IsValid() && Channel.Width >= Image.Width &&
                       Channel.Height >= Image.Height;
    size_ = whole ? TRasterSize{Image.Width, Image.Height} : TRasterSize{};
    const bool layer = whole && Content == fcLayer;
    // Copied before Invalidate, which resets both the content and the parked values. A composite
    // is not parked: index stays -1, and a later Restore holds nothing.
    const int32_t index = layer ? LayerIndex : -1, serial = layer ? LayerSerial : 0;
    Invalidate();
    parkedIndex_ = index;
    parkedSerial_ = serial;
  }
  blockView_.Release();
  Image.Release();
  Channel.Release();
  released_ = true;
  return had;
}

bool TFlowImage::Restore() {
  if (!released_) return true;
  ++uses_;
  // Size and layer are saved in locals because Invalidate clears the parked layer and Allocate
  // clears size_.
  const TRasterSize size = size_;
  const int32_t index = parkedIndex_, serial = parkedSerial_;
  Invalidate();
  if (size.Width <= 0 || size.Height <= 0) {
    // Never made: the next use makes it at the size it needs.
    released_ = false;
    size_ = {};
    return true;
  }
  const CLayerData* layer = LayerWithSerial(index, serial);
  if (layer && !layer->Pixels) layer = nullptr;
  if (!Allocate(size.Width, size.Height)) return false;
  if (layer) {
    HoldFrom(index, *layer);
    Content = fcLayer;
    LayerIndex = index;
    LayerSerial = serial;
  }
  return true;
}

TStrokeTarget TFlowImage::StrokeTarget(const TRasterSize& block) {
  ++uses_;
  const int32_t w = std::min(block.Width, Image.Width), h = std::min(block.Height, Image.Height);
  if (!Image.IsValid() || w <= 0 || h <= 0) return StrokeTarget();
  // The returned target points at blockView_ itself, so a later call attaches the view anew for
  // earlier targets as well, and Allocate or Release empties it.
  blockView_.AttachSparseView(Image, w, h);
  return {&blockView_, &Channel, Window.x, Window.y};
}

bool TFlowImage::GrowTo(const TRasterSize& size) {
  ++uses_;
  const TRasterSize kept = KeptSize();
  const int32_t w = std::max(size.Width, kept.Width);
  const int32_t h = std::max(size.Height, kept.Height);
  if (w <= 0 || h <= 0) return false;
  if (released_ && w == kept.Width && h == kept.Height) {
    // Nothing grows: the work image is as it was before the release.
    Restore();
    return false;
  }
  // Nothing would change, so the content and channel are left as they are; past this point the old
  // pixels are lost.
  if (Image.IsValid() && Channel.IsValid() && w == Image.Width && h == Image.Height &&
      Channel.Width == w && Channel.Height == h)
    return false;
  Invalidate();
  if (!Allocate(w, h)) return false;
  Window = {0, 0, Paper ? Paper->CanvasWidth() : 0, Paper ? Paper->CanvasHeight() : 0};
  return true;
}

bool TFlowImage::FitToLayers() {
  TRasterSize size;
  if (!Paper || !Paper->MaxLayerBlockSize(size)) return false;
  if (released_) {
    // Only the size is noted; a larger one holds nothing, as GrowTo.
    if (size.Width <= size_.Width && size.Height <= size_.Height) return false;
    Invalidate();
    size_ = {std::max(size.Width, size_.Width), std::max(size.Height, size_.Height)};
    Window = {0, 0, Paper->CanvasWidth(), Paper->CanvasHeight()};
    return true;
  }
  return GrowTo(size);
}

bool TFlowImage::ReadBack(int32_t layerIndex, const CLayerData& layer) {
  if (!Image.IsValid() || !layer.Pixels) return false;
  const TRasterSize block = layer.BlockSize();
  // Runs before the size check, so a block larger than the work image still becomes the source of
  // its tiles, but Content stays fcNone and nothing can be written back from it.
  HoldFrom(layerIndex, layer);
  Invalidate();
  if (Image.Width < block.Width || Image.Height < block.Height) return false;
  Content = fcLayer;
  LayerIndex = layerIndex;
  LayerSerial = layer.SerialId();
  return true;
}

bool TFlowImage::ReadBackRect(int32_t layerIndex, const CLayerData& layer, const TRectXYWH& rect) {
  if (!Image.IsValid() || !layer.Pixels) return false;
  TRectXYWH r = rect;
  if (!Image.ClipXYWH(r)) return false;
  // The tiles made from this layer read it again once given up.
  if (sourceIndex_ == layerIndex && sourceSerial_ == layer.SerialId()) {
    Image.ForgetRect(r);
    bool ok = true;
    Image.ForEachHeldPiece(r, [&](const TRectXYWH& piece) {
      // DrawRectTo stands before ok in the expression so that the remaining pieces are still
      // copied after one has failed.
      ok = layer.Pixels->DrawRectTo(Image, {piece.x, piece.y}, piece, 255, false) && ok;
    });
    return ok;
  }
  // The tiles come from another source here, and giving them up would bring that source's pixels
  // back, so the whole rect is copied. Content is not changed on either path.
  return layer.Pixels->DrawRectTo(Image, {r.x, r.y}, r, 255, false);
}

}  // namespace kp
