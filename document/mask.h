// One mask of a document: an 8-bit tiled channel whose values 0..255 say
// how strongly each pixel is selected, placed on the canvas by an offset,
// with a name, a serial id and a gray thumbnail for the mask panel. An
// empty mask has no channel at all.
//
// Placement: channel pixel (x + OffsetX, y + OffsetY) holds the value of
// canvas pixel (x, y); the channel's top-left lies at canvas
// (−OffsetX, −OffsetY).
//
// Identity: every mask object takes a serial id from one process-wide
// counter (separate from the layers'); a copy gets a new id.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "raster/blockvch.h"
#include "raster/dib.h"
#include "raster/geometry.h"
#include "raster/ttc.h"

namespace kp {

class CLayerData;

// Thumbnail edge used until the application gives the mask panel's own.
inline constexpr int32_t kDefaultMaskThumbnailEdge = 48;

// The next value of the process-wide mask serial counter (the first is 1).
int32_t NextMaskSerialId();

class CMaskData {
 public:
  // An empty mask (no channel); the thumbnail has no pixels yet.
  explicit CMaskData(int32_t index, int32_t thumbEdge = kDefaultMaskThumbnailEdge);
  // The same with a new channel of width × height, all values 0 (check
  // HasMask: the channel may not have been had).
  CMaskData(int32_t index, int32_t width, int32_t height,
            int32_t thumbEdge = kDefaultMaskThumbnailEdge);
  ~CMaskData();
  CMaskData(const CMaskData&) = delete;
  CMaskData& operator=(const CMaskData&) = delete;

  // A copy of other's channel, thumbnail, index, offset, name and thumbnail
  // edge, with a new serial id. Null when memory runs out.
  static std::unique_ptr<CMaskData> CreateCopy(const CMaskData& other);

  // Replaces the channel by a new empty one of w × h; a failure shows
  // "CMaskData::createMask: exception!". Returns HasMask.
  bool CreateChannel(int32_t w, int32_t h);
  // The channel := the gray of each layer pixel (255 − gray when inverted)
  // times its alpha; placed like the layer's block; named after the layer.
  bool FromLayerLuma(CLayerData& layer, bool inverted);
  // The channel := the alpha of each layer pixel.
  bool FromLayerAlpha(CLayerData& layer);
  // The layer's alpha := the mask values where the mask covers its block,
  // 0 elsewhere (colours kept).
  bool ToLayerAlpha(CLayerData& layer) const;
  // alpha := alpha × value / 255 over the part of the image (pixel (0, 0) at
  // canvas (0, 0)) the channel covers.
  bool MultiplyAlpha(TMTC& image) const;

  bool HasMask() const;
  static bool HasMask(const CMaskData* mask) { return mask != nullptr && mask->HasMask(); }
  void NewSerialId() { serialId_ = NextMaskSerialId(); }
  int32_t SerialId() const { return serialId_; }
  int32_t Index() const { return index_; }
  void SetIndex(int32_t i) { index_ = i; }

  // Allocated tile bytes of the channel.
  int64_t MemoryBytes() const;
  // The channel in canvas coordinates (left, top, right, bottom).
  void MaskBounds(TRectLTRB& rect) const;
  // Bounds of the non-zero values in canvas coordinates; false when all are 0.
  bool ContentBounds(TRectLTRB& rect) const;
  // Bounds of the tiles with content (allocated or uniform non-zero),
  // limited to the channel, in canvas coordinates.
  bool UsedBounds(TRectLTRB& rect) const;
  // The value at canvas (x, y); −1 outside the channel.
  int32_t ValueAtCanvas(int32_t x, int32_t y) const;
  // The value at channel (x, y) times scale / 255; 0 outside.
  int32_t ValueAt(int32_t x, int32_t y, int32_t scale) const;
  // value × scale div 255 read from MulTable, without allocating; (x, y)
  // must lie inside the channel.
  int32_t ValueScaled(int32_t x, int32_t y, uint8_t scale) const;

  // Fits the box to the canvas aspect; resizes (and clears) the thumbnail
  // unless it already has that size. Returns whether it has it.
  bool ResizeThumbnailFor(int32_t canvasW, int32_t canvasH, int32_t boxW, int32_t boxH);
  // The canvas area of the channel box-averaged into the thumbnail as gray.
  void RenderThumbnail(int32_t canvasW, int32_t canvasH);
  void UpdateThumbnailSized(int32_t canvasW, int32_t canvasH, int32_t boxW, int32_t boxH);
  // With the thumbnail edge for both sides of the box.
  void UpdateThumbnailForCanvas(int32_t canvasW, int32_t canvasH) {
    UpdateThumbnailSized(canvasW, canvasH, ThumbEdge, ThumbEdge);
  }

  std::unique_ptr<CBlockVCH> Channel;
  std::unique_ptr<TTC> Thumbnail;
  std::string Name;  // UTF-8
  int32_t OffsetX = 0, OffsetY = 0;
  int32_t ThumbEdge;

 private:
  // A channel of the layer's block size filled by fill(channel, pixels),
  // placed like the block and named "word(layer name)".
  template <class Fill>
  bool FromLayer(CLayerData& layer, const char* word, Fill fill);

  int32_t index_;
  int32_t serialId_;
};

}  // namespace kp
