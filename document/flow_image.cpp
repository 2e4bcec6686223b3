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

bool TFlowImage::EnsureSize(int32_t width, int32_t height, bool& grown) {
  grown = false;
  const bool imageFits = Image.IsValid() && Image.Width >= width && Image.Height >= height;
  const bool channelFits = Channel.IsValid() && Channel.Width >= Image.Width &&
                           Channel.Height >= Image.Height;
  if (imageFits && channelFits) return true;
  const int32_t w = std::max(width, Image.IsValid() ? Image.Width : 0);
  const int32_t h = std::max(height, Image.IsValid() ? Image.Height : 0);
  grown = true;
  if (!Image.Resize(w, h) || !Channel.Resize(w, h)) return false;
  Image.Fill(0x00FFFFFF);
  Channel.Fill(0);
  return true;
}

TFlowLoad TFlowImage::LoadLayer(int32_t layerIndex, CBlockVMTC& block, bool force) {
  const CLayerData* layer = Paper ? Paper->LayerAt(layerIndex) : nullptr;
  if (!layer || !block.IsValid() || block.Width() <= 0 || block.Height() <= 0) {
    Invalidate();
    return TFlowLoad::kFailed;
  }
  bool grown = false;
  if (!EnsureSize(block.Width(), block.Height(), grown)) {
    // What the work image held is gone with the failed resize: nothing may
    // be written back from it.
    Invalidate();
    return TFlowLoad::kFailed;
  }
  TFlowLoad result = TFlowLoad::kAlreadyLoaded;
  if (grown || force || !HoldsLayer(layerIndex)) {
    if (!grown) block.CompactTiles();
    if (!block.DrawTo(Image, 0, 0, 255, false)) {
      Invalidate();
      return TFlowLoad::kFailed;
    }
    Channel.Fill(0);
    Content = fcLayer;
    LayerIndex = layerIndex;
    LayerSerial = layer->SerialId();
    result = TFlowLoad::kLoaded;
  }
  Window = {layer->WindowX, layer->WindowY, Paper->CanvasWidth(), Paper->CanvasHeight()};
  // The current stroke paints the layer the work image holds.
  if (TStroke* stroke = Paper->CurrentStroke()) stroke->SetLayerIndex(layerIndex);
  return result;
}

TStrokeTarget TFlowImage::StrokeTarget(const TRasterSize& block) {
  const int32_t w = std::min(block.Width, Image.Width), h = std::min(block.Height, Image.Height);
  if (!Image.IsValid() || w <= 0 || h <= 0) return StrokeTarget();
  blockView_.AttachView(w, h, Image.Bits, Image.RowOffsets);
  return {&blockView_, &Channel, Window.x, Window.y};
}

bool TFlowImage::GrowTo(const TRasterSize& size) {
  const int32_t w = std::max(size.Width, Image.IsValid() ? Image.Width : 0);
  const int32_t h = std::max(size.Height, Image.IsValid() ? Image.Height : 0);
  if (w <= 0 || h <= 0) return false;
  if (Image.IsValid() && Channel.IsValid() && w == Image.Width && h == Image.Height &&
      Channel.Width == w && Channel.Height == h)
    return false;
  Invalidate();
  if (!Image.Resize(w, h) || !Channel.Resize(w, h)) return false;
  Image.Fill(0x00FFFFFF);
  Channel.Fill(0);
  Window = {0, 0, Paper ? Paper->CanvasWidth() : 0, Paper ? Paper->CanvasHeight() : 0};
  return true;
}

bool TFlowImage::FitToLayers() {
  TRasterSize size;
  if (!Paper || !Paper->MaxLayerBlockSize(size)) return false;
  return GrowTo(size);
}

}  // namespace kp
