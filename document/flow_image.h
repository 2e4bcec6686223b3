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
//
// Both images are as large as the largest layer block, so an idle document
// gives their memory back (Release) and the next command that needs them
// makes them again (any load, GrowTo, Restore). A released work image keeps
// its size and which layer it held: a load after a release copies, tiles
// and answers as the load without the release would have, and commands
// that only name a layer (MakeLayerCurrent, a read-back) note it without
// taking memory.
#pragma once

#include <cstdint>

#include "paint/paint_document.h"
#include "raster/dib.h"
#include "raster/geometry.h"

namespace kp {

class CBlockVMTC;
class CLayerData;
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
  // GrowTo the largest layer block; false without layers. A released work
  // image only notes the larger size (the next use makes it).
  bool FitToLayers();
  // The work image holds nothing from now on.
  void Invalidate() {
    Content = fcNone;
    LayerIndex = -1;
    LayerSerial = 0;
    parkedIndex_ = -1;
    parkedSerial_ = 0;
  }

  // Gives the memory of both images back (the work image holds nothing,
  // keeping its size and the layer it held for the next use); true when
  // memory was given back. Also on a work image that never had memory: the
  // first use makes it then.
  bool Release();
  // Whether Release gave the memory back and no use has made it again.
  bool IsReleased() const { return released_; }
  // Both images again at the size they had, holding the layer they held
  // when released (when it still exists unchanged), else nothing; true at
  // once when not released. False when memory runs out (nothing held).
  bool Restore();
  // LoadLayer for a command that only names the layer: a released work
  // image notes the layer (with the tile side of a load) and takes no
  // memory; otherwise LoadLayer.
  TFlowLoad NoteLayer(int32_t layerIndex, CBlockVMTC& block, bool force);
  // A released work image read back whole from the layer (SyncFlowImage):
  // it holds the layer from now on when its size covers the block. False
  // without a size (it never had memory).
  bool NoteReadBack(int32_t layerIndex);
  // Whether a released work image would hold this layer.
  bool WouldHoldLayer(int32_t layerIndex) const;
  // Intersects rect with the work image, or with the size a released one
  // keeps; false when empty or without a size.
  bool ClipLTRB(TRectLTRB& rect) const;
  // Grows with every command that takes the work image (load, grow, stroke
  // target): an unchanged count tells the window the work image was not
  // used in between.
  uint64_t Uses() const { return uses_; }
  // The work image holds the current pixels of this layer.
  bool HoldsLayer(int32_t layerIndex) const;
  bool HoldsComposite() const { return Content == fcComposite; }
  // The content is a copy of a layer (Valid in the older naming).
  bool IsValid() const { return Content == fcLayer; }
  void ClearChannel() {
    if (Channel.IsValid()) Channel.Fill(0);
  }
  // The work image, its channel and the canvas origin as strokes paint them.
  TStrokeTarget StrokeTarget() {
    ++uses_;
    return {&Image, &Channel, Window.x, Window.y};
  }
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
  // Both images w × h, the work image transparent white beyond the
  // top-left corner a block of the size copied is copied into next, the
  // channel 0; false (both freed, no size kept) when memory runs out.
  bool Allocate(int32_t width, int32_t height, const TRasterSize& copied);
  // The block copied into the top-left corner; false (the corner white)
  // when the copy failed.
  bool CopyBlock(CBlockVMTC& block);
  // The size the work image has, or keeps while released.
  TRasterSize KeptSize() const;
  // The layer at layerIndex when its serial is serial.
  const CLayerData* LayerWithSerial(int32_t layerIndex, int32_t serial) const;
  TMTC blockView_;
  // While released: the size both images had and the layer held.
  bool released_ = false;
  TRasterSize size_;
  int32_t parkedIndex_ = -1;
  int32_t parkedSerial_ = 0;
  uint64_t uses_ = 0;
};

}  // namespace kp
