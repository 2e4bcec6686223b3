// TFlowImage: the work image of a document window.
//
// Layer pixels live in tiles, which are slow to address pixel by pixel, so
// every drawing operation works on a flat picture of one layer's pixel block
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
// The work image and the channel only grow: a smaller block lies in the
// top-left corner. After any load the channel is all 0.
//
// Both are sparse (raster/sparse_raster.h): their address space is as large
// as the largest layer block, but memory is taken only where a command
// reads or writes. A tile of the work image is made when it is first
// touched, from the layer it holds (the layer's pixels inside its block,
// transparent white beyond) or, holding nothing, transparent white; so a
// load copies nothing, and a stroke, a fill or a filter costs the tiles it
// touches. Whoever addresses the pixels directly asks for the rect first
// (Touch). Only the tiles made are written back into the layer: the others
// hold the layer's pixels anyway. The channel takes the pages written.
//
// An idle document gives the memory back (Release) and the next command that
// needs it reserves the images again (any load, GrowTo, Restore), which
// costs no copy. A released work image keeps its size and which layer it
// held: a load after a release answers as the load without the release
// would have, and commands that only name a layer (MakeLayerCurrent, a
// read-back) note it without taking memory.
#pragma once

#include <cstdint>

#include "paint/paint_document.h"
#include "raster/dib.h"
#include "raster/geometry.h"
#include "raster/sparse_raster.h"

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

class TFlowImage : private ISparseSource {
 public:
  explicit TFlowImage(TPaper* paper) : Paper(paper) {}
  ~TFlowImage() override;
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
  void ClearChannel() { Channel.Zero(); }
  // The work image holds nothing and reads transparent white everywhere
  // (its tiles given up), for a command that paints it whole.
  void ClearToWhite();
  // The pixels of the layer (the one at layerIndex) read back over the
  // clipped block rect: tiles it covers whole are given up when they
  // hold this layer (they read it again when next touched); the rest of
  // the rect is copied. False when nothing was read.
  bool ReadBackRect(int32_t layerIndex, const CLayerData& layer, const TRectXYWH& rect);
  // The whole block of the layer read back: the work image holds this
  // layer from now on, nothing copied; false when it holds nothing then
  // (no memory, or a block larger than the work image).
  bool ReadBack(int32_t layerIndex, const CLayerData& layer);
  // What the two images hold in memory now (the tiles made, the channel's
  // pages written).
  int64_t HeldBytes() const;
  // The pixel at (x, y) inside the work image, its tile made first: for a
  // single read (a picked colour, a check).
  uint32_t PixelAt(int32_t x, int32_t y) const {
    Image.Touch({x, y, 1, 1});
    return Image.GetPixel(x, y);
  }
  // fn(piece) over the parts of the clipped rect where painting the
  // channel's coverage onto the layer's pixels can change the work image:
  // the tiles made and those where the channel holds coverage. Elsewhere a
  // work image holding the layer reads the layer already, and a coverage of
  // 0 changes no pixel. A run of tiles in a row of tiles is one piece.
  template <class Fn>
  void ForEachCoveredPiece(TRectXYWH rect, Fn&& fn) const;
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
  TSparseMTC Image;
  TSparseChannel Channel;
  int32_t LayerIndex = -1;
  int32_t LayerSerial = 0;
  uint8_t Content = fcNone;
  TFlowWindow Window;

 private:
  // Both images at least w × h (old contents of a grown work image are not
  // kept); false when memory runs out.
  bool EnsureSize(int32_t width, int32_t height, bool& grown);
  // Both images reserved at w × h, the work image reading transparent
  // white, the channel 0; false (both freed, no size kept) when memory runs
  // out.
  bool Allocate(int32_t width, int32_t height);
  // The tiles are made from the layer from now on: those its block covers
  // whole are given up, the block's part of the others made is copied
  // from it (beyond a smaller block the work image keeps what it held).
  void HoldFrom(int32_t layerIndex, const CLayerData& layer);
  // ISparseSource: a tile's pixels from the layer the tiles are made from.
  void MakeRect(TMTC& pixels, const TRectXYWH& rect) override;
  // The size the work image has, or keeps while released.
  TRasterSize KeptSize() const;
  // The layer at layerIndex when its serial is serial.
  const CLayerData* LayerWithSerial(int32_t layerIndex, int32_t serial) const;
  TSparseMTC blockView_;
  // The layer the tiles are made from (-1: none, they read transparent
  // white).
  int32_t sourceIndex_ = -1;
  int32_t sourceSerial_ = 0;
  // While released: the size both images had and the layer held.
  bool released_ = false;
  TRasterSize size_;
  int32_t parkedIndex_ = -1;
  int32_t parkedSerial_ = 0;
  uint64_t uses_ = 0;
};

template <class Fn>
void TFlowImage::ForEachCoveredPiece(TRectXYWH rect, Fn&& fn) const {
  if (!Image.ClipXYWH(rect)) return;
  if (Content != fcLayer || sourceIndex_ != LayerIndex || sourceSerial_ != LayerSerial) {
    fn(rect);
    return;
  }
  constexpr int32_t kw = TSparseMTC::kTileWidth, kh = TSparseMTC::kTileRows;
  const int32_t right = rect.x + rect.w, bottom = rect.y + rect.h;
  for (int32_t top = rect.y; top < bottom;) {
    const int32_t end = std::min(bottom, (top / kh + 1) * kh);
    int32_t runLeft = -1;
    for (int32_t left = rect.x; left < right;) {
      const int32_t next = std::min(right, (left / kw + 1) * kw);
      const TRectXYWH piece{left, top, next - left, end - top};
      const bool paint = Image.Holds(piece) || Channel.AnyNonZero(piece);
      if (paint && runLeft < 0) runLeft = left;
      if (!paint && runLeft >= 0) {
        fn(TRectXYWH{runLeft, top, left - runLeft, end - top});
        runLeft = -1;
      }
      left = next;
    }
    if (runLeft >= 0) fn(TRectXYWH{runLeft, top, right - runLeft, end - top});
    top = end;
  }
}

}  // namespace kp
