// TFlowImage: the work image of a document window.
//
// Layer pixels live in tiles, which are slow to address pixel by pixel, so
// every drawing operation works on a flat copy of one layer's pixel block
// (the work image, block coordinates) with an 8-bit coverage channel of the
// same size. Strokes paint into the work image, fills and selections render
// into the channel; when an operation finishes, the changed rect is written
// back into the layer's tiles (TPaper::WriteFlowImageRect and the sync
// operations of document/paper.h).
//
// What the work image holds is kept in Content:
// - fcNone: nothing that may be written anywhere (new, reset, or a load
//   that failed);
// - fcLayer: the current pixels of the layer LayerIndex (serial id
//   LayerSerial);
// - fcComposite: the visible layers composed over the union of the canvas
//   and every layer block, for the samplers of the fills and the wand.
// Only fcLayer may be written back into a layer, and only into that layer:
// a work image that failed to load or holds the composite is never taken
// for a layer's pixels.
//
// The work image and the channel only grow: a smaller block is copied into
// the top-left corner. After any load the channel is all 0.
#pragma once

#include <cstdint>

#include "paint/paint_document.h"
#include "raster/dib.h"
#include "raster/geometry.h"

namespace kp {

class CBlockVMTC;
class TPaper;

enum TFlowContent : uint8_t { fcNone = 0, fcLayer = 1, fcComposite = 2 };

// The outcome of a load: the work image could not be made to hold the
// layer; it now holds the layer; it already held it (nothing copied).
enum class TFlowLoad : uint8_t { kFailed, kLoaded, kAlreadyLoaded };

// Where the canvas lies in the loaded block: block coordinates of canvas
// point (0, 0) and the canvas size.
struct TFlowWindow {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

class TFlowImage {
 public:
  explicit TFlowImage(TPaper* paper) : Paper(paper) {}
  TFlowImage(const TFlowImage&) = delete;
  TFlowImage& operator=(const TFlowImage&) = delete;

  // Makes the work image hold the layer's pixels: grows both images to
  // cover the block when needed (then copies), or copies when forced, when
  // another layer or nothing valid is held, or else does nothing. A failure
  // (memory) leaves the work image holding nothing (fcNone).
  TFlowLoad LoadLayer(int32_t layerIndex, CBlockVMTC& block, bool force);
  // Grows both images to at least size, never shrinking either side; false,
  // changing nothing, when the size would not change. Otherwise the work
  // image holds nothing (filled with transparent white), the channel is 0
  // and the window is (0, 0, canvas size). False also when memory runs out
  // (the work image then holds nothing).
  bool GrowTo(const TRasterSize& size);
  // GrowTo the largest layer block; false without layers.
  bool FitToLayers();
  // The work image holds nothing from now on.
  void Invalidate() {
    Content = fcNone;
    LayerIndex = -1;
    LayerSerial = 0;
  }
  // The work image holds the current pixels of this layer.
  bool HoldsLayer(int32_t layerIndex) const;
  bool HoldsComposite() const { return Content == fcComposite; }
  // The content is a copy of a layer (Valid in the older naming).
  bool IsValid() const { return Content == fcLayer; }
  void ClearChannel() {
    if (Channel.IsValid()) Channel.Fill(0);
  }
  // The work image, its channel and the canvas origin as strokes paint them.
  TStrokeTarget StrokeTarget() { return {&Image, &Channel, Window.x, Window.y}; }
  // The same with the work image seen at the size of the block a stroke
  // paints (at most the work image's; same memory and rows): beyond the
  // block the work image holds what larger blocks left there, which no
  // stroke may sample (the replay never had it).
  TStrokeTarget StrokeTarget(const TRasterSize& block);

  TPaper* Paper;
  TMTC Image;
  TChannel Channel;
  int32_t LayerIndex = -1;
  int32_t LayerSerial = 0;
  uint8_t Content = fcNone;
  TFlowWindow Window;

 private:
  // Both images at least w × h (old contents of a grown work image are not
  // kept); false when memory runs out.
  bool EnsureSize(int32_t width, int32_t height, bool& grown);
  TMTC blockView_;
};

}  // namespace kp
