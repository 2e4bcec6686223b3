#include "document/flow_image.h"

#include <algorithm>

#include "document/layer.h"
#include "document/paper.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"

namespace kp {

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

bool TFlowImage::Allocate(int32_t width, int32_t height, const TRasterSize& copied) {
  released_ = false;
  size_ = {};
  if (!Image.Resize(width, height) || !Channel.Resize(width, height)) {
    // Nothing half made is kept: the next use starts afresh.
    Image.Release();
    Channel.Release();
    return false;
  }
  // What a block copied into the top-left corner covers is not filled first
  // (on a large canvas the fill costs as much as the copy).
  const int32_t cw = std::min(copied.Width, width), ch = std::min(copied.Height, height);
  if (cw <= 0 || ch <= 0) {
    Image.Fill(0x00FFFFFF);
  } else {
    if (cw < width) Image.FillRect({cw, 0, width - cw, height}, 0x00FFFFFF);
    if (ch < height) Image.FillRect({0, ch, cw, height - ch}, 0x00FFFFFF);
  }
  Channel.Fill(0);
  return true;
}

bool TFlowImage::CopyBlock(CBlockVMTC& block) {
  if (block.DrawTo(Image, 0, 0, 255, false)) return true;
  // What the copy left is no picture: the work image holds nothing.
  Image.FillRect({0, 0, std::min(block.Width(), Image.Width), std::min(block.Height(), Image.Height)},
                 0x00FFFFFF);
  return false;
}

bool TFlowImage::EnsureSize(int32_t width, int32_t height, bool& grown) {
  grown = false;
  if (!released_) {
    const bool imageFits = Image.IsValid() && Image.Width >= width && Image.Height >= height;
    const bool channelFits = Channel.IsValid() && Channel.Width >= Image.Width &&
                             Channel.Height >= Image.Height;
    if (imageFits && channelFits) return true;
  }
  const TRasterSize kept = KeptSize();
  const int32_t w = std::max(width, kept.Width);
  const int32_t h = std::max(height, kept.Height);
  // Making a released work image again at its own size is no growth: the
  // load goes on as it would have on the memory kept.
  grown = !released_ || w > kept.Width || h > kept.Height;
  // The load copies the block in next.
  return Allocate(w, h, {width, height});
}

TFlowLoad TFlowImage::LoadLayer(int32_t layerIndex, CBlockVMTC& block, bool force) {
  ++uses_;
  const CLayerData* layer = Paper ? Paper->LayerAt(layerIndex) : nullptr;
  if (!layer || !block.IsValid() || block.Width() <= 0 || block.Height() <= 0) {
    Invalidate();
    return TFlowLoad::kFailed;
  }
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
  if (grown || force || !held || restoring) {
    if (!grown && (force || !held)) block.CompactTiles();
    if (!CopyBlock(block)) {
      Invalidate();
      return TFlowLoad::kFailed;
    }
    // A channel made afresh is 0 already.
    if (!restoring) Channel.Fill(0);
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
  Invalidate();
  if (covers) {
    parkedIndex_ = layerIndex;
    parkedSerial_ = layer->SerialId();
  }
  return true;
}

bool TFlowImage::Release() {
  const bool had = Image.IsValid() || Channel.IsValid();
  if (!released_) {
    const bool whole = Image.IsValid() && Channel.IsValid() && Channel.Width >= Image.Width &&
                       Channel.Height >= Image.Height;
    size_ = whole ? TRasterSize{Image.Width, Image.Height} : TRasterSize{};
    const bool layer = whole && Content == fcLayer;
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
  if (!Allocate(size.Width, size.Height, layer ? layer->BlockSize() : TRasterSize{})) return false;
  if (layer && CopyBlock(*layer->Pixels)) {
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
  blockView_.AttachView(w, h, Image.Bits, Image.RowOffsets);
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
  if (Image.IsValid() && Channel.IsValid() && w == Image.Width && h == Image.Height &&
      Channel.Width == w && Channel.Height == h)
    return false;
  Invalidate();
  if (!Allocate(w, h, {})) return false;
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

}  // namespace kp
