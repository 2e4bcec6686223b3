// CBlockVMTC: the pixel store of a layer, a tiled image of 32 × 32 tiles of
// 4 bytes per pixel in the TMTC layout (value 0xAARRGGBB), with a TVMTC view
// per tile so that the flat-raster routines run on one tile at a time.
//
// It keeps a used area: at most four rectangles, no two touching, that
// cover every tile that is allocated or whose Uniform has a non-zero alpha.
// The area is rebuilt after every operation that walks the tiles to write
// (and after the tile copies, SetSize and the compaction); AllocTile adds a
// tile at once, so pixels written through PixelPtr are covered before the
// next rebuild. Writes through PixelPtr into tiles that were already
// allocated, or direct changes of Uniform values, leave the rebuild (or a
// CompactTiles) to the caller. The layer compositing visits only the used
// area and relies on the rectangles never touching: no pixel is drawn twice.
//
// Reads through PixelPtr allocate their tiles too; the callers compact.
#pragma once

#include <cstdint>
#include <memory>

#include "raster/blockimage.h"
#include "raster/blockkind.h"
#include "raster/dib.h"
#include "raster/graybuf.h"
#include "raster/layerblend.h"
#include "raster/update_region.h"

namespace kp {

class TWorkProgress;
class TSparseMTC;

// A TMTC laid over one tile's memory (32 × 32 pixels, rows top-down).
using TVMTC = TTileView<TMTC>;

inline constexpr int32_t kLayerTileShift = 5;  // 32-pixel tiles
inline constexpr int32_t kLayerTileSize = 1 << kLayerTileShift;

class CBlockVMTC : public CBlockImageOf<TVMTC, uint32_t, kLayerTileShift> {
 public:
  // The uniform value of every tile of a new image: white, fully transparent.
  static constexpr uint32_t DefaultColor = 0x00FFFFFF;

  // Not valid when the size is refused or the table cannot be had.
  CBlockVMTC(int32_t width, int32_t height);
  // A copy of other's size and tiles; null when it cannot be made whole.
  static std::unique_ptr<CBlockVMTC> CreateCopy(const CBlockVMTC& other);

  // An allocated tile joins the used area at once.
  bool AllocTile(TBlockTile& tile) override;
  // The same without filling the memory with the Uniform, for a walk that
  // writes every pixel of a whole tile (one without a hidden part).
  bool AllocTileForOverwrite(TBlockTile& tile) override;

  // ---- used area ----
  const TUpdateRegion& UsedArea() const { return usedArea_; }
  void ResetUsedArea();
  // Adds the tile's visible rect when it is allocated or its Uniform has
  // alpha; false otherwise.
  bool AddTileToUsedArea(const TBlockTile& tile) { return AddTileToUsedArea(tile, TileVisibleRect(tile)); }
  // Rebuilds the area from every tile; returns the rectangle count (0..4).
  int32_t UpdateUsedArea();
  // Intersects rect with used rectangle index; when they meet, point moves
  // as the left and top edges moved and the result is true.
  bool ClipToUsedRect(int32_t index, TPoint& point, TRectXYWH& rect) const;

  // ---- pixels (GetPixel, GetPixelClamped, SetPixel, PixelPtr and
  // PixelPtrClamped as CBlockImageOf) ----
  // DefaultColor outside the image.
  uint32_t GetPixelOrDefault(int32_t x, int32_t y) const;
  int32_t GetGray(int32_t x, int32_t y) const;

  // ---- rectangles (clipped; false when nothing is left or a tile could
  // not be had). A piece that covers a whole unallocated tile changes only
  // its Uniform. ----
  // Allocated tiles are filled whole; the others take the value. False
  // only when a blank image cannot have a table of the value (reported).
  bool Fill(uint32_t value);
  // pixel := (value and mask) or (pixel and not mask).
  bool SetBitsRect(const TRectXYWH& rect, uint32_t mask, uint32_t value);
  bool SetRGBRect(const TRectXYWH& rect, uint32_t colour) {
    return SetBitsRect(rect, 0x00FFFFFF, colour);
  }
  bool SetColorKeepAlpha(uint32_t colour) { return SetRGBRect(WholeRect(), colour); }
  bool SetAlphaRect(const TRectXYWH& rect, uint8_t alpha) {
    return SetBitsRect(rect, 0xFF000000u, static_cast<uint32_t>(alpha) << 24);
  }
  bool SetAlpha(uint8_t alpha) { return SetAlphaRect(WholeRect(), alpha); }
  bool FillNeutralRect(const TRectXYWH& rect, TBlendRow row) {
    return SetRGBRect(rect, BlendRowNeutralColor(row));
  }
  bool FillNeutral(TBlendRow row) { return FillNeutralRect(WholeRect(), row); }
  bool XorRect(const TRectXYWH& rect, uint32_t value);
  bool XorAll(uint32_t value) { return XorRect(WholeRect(), value); }

  // ---- transfers ----
  // Tiles to a flat raster: an allocated tile's piece through
  // TMTC::BlendRectOnto with the opacity; an unallocated tile's piece is
  // set to its Uniform whatever the opacity (callers pass 255), except that
  // skipTransparent leaves the flat pixels under a Uniform of alpha 0.
  bool DrawRectTo(TMTC& flat, TPoint point, const TRectXYWH& rect, int32_t opacity,
                  bool skipTransparent) const;
  bool DrawTo(TMTC& flat, int32_t x, int32_t y, int32_t opacity, bool skipTransparent) const {
    return DrawRectTo(flat, {x, y}, WholeRect(), opacity, skipTransparent);
  }
  // A flat raster into the tiles (each touched tile allocated first; 255
  // copies, other opacities blend the colour).
  bool CopyFromTMTCRect(const TMTC& flat, TPoint point, const TRectXYWH& rect, int32_t opacity);
  // The same copy at full opacity for a write that compacts after itself
  // (a stroke's write-back): a tile without memory whose piece holds its
  // Uniform alone stays without memory, and the tiles of the rect that end
  // with one value throughout give theirs back (CompactTilesIn). The pixels
  // are those of the copy followed by CompactTiles.
  bool CopyFromTMTCRectCompact(const TMTC& flat, TPoint point, const TRectXYWH& rect);
  // The same from a sparse raster laid over this image, whose tiles not
  // made read what this image holds there: only the pieces in tiles made
  // are copied; the compaction covers the whole rect as the copy's does.
  bool CopyHeldFromSparseCompact(const TSparseMTC& flat, TPoint point, const TRectXYWH& rect);
  bool DrawFrom(const TMTC& flat, int32_t x, int32_t y, int32_t opacity) {
    return CopyFromTMTCRect(flat, {x, y}, {0, 0, flat.Width, flat.Height}, opacity);
  }
  // Tiled to tiled, piece by piece: allocated source pieces copy pixels,
  // uniform ones fill (or only set the Uniform of a whole unallocated
  // destination tile).
  bool CopyRectFrom(const CBlockVMTC& other, TPoint point, const TRectXYWH& rect);
  bool CopyFrom(const CBlockVMTC& other) { return CopyRectFrom(other, {0, 0}, other.WholeRect()); }
  // Whole-tile copy of a region (CopyTileRectFrom).
  bool CopyBlockImageRect(const CBlockVMTC& other, TPoint point, const TRectXYWH& rect) {
    return CopyTileRectFrom(other, point, rect);
  }
  // CompactTiles (CBlockImageOf) rebuilds the used area afterwards.

  // The pixels of image row y in an allocated tile's memory (the tile's
  // first column), for walks that address tiles themselves.
  static uint32_t* TileRowPixels(const TBlockTile& tile, int32_t y) { return TilePixel(tile, 0, y); }

  // ---- geometry ----
  // Through a flat raster of the clipped rect; compacts afterwards. False
  // when the rect is empty or the temporary raster cannot be had.
  bool FlipHorizontalRect(const TRectXYWH& rect);
  bool FlipVerticalRect(const TRectXYWH& rect);
  bool Rotate180Rect(const TRectXYWH& rect);
  // A quarter turn into a flat raster of at least Height × Width:
  // clockwise flat(Height − 1 − sy, sx) = image(sx, sy), else
  // flat(sy, Width − 1 − sx) = image(sx, sy).
  bool RotateToFlat(TMTC& flat, bool clockwise) const;
  // The same into another tiled image at a point, written through
  // PixelPtrClamped. When the turned image lies inside other, the walk goes
  // tile by tile: a piece of uniform source tiles only sets the Uniform of a
  // whole unallocated destination tile.
  bool RotateToTiled(TPoint point, CBlockVMTC& other, bool clockwise) const;
  // The source region mapped onto the whole flat raster, only the pixels of
  // dstRect computed, each the average of a window of (sw div W + 1) ×
  // (sh div H + 1) samples (thumbnails).
  bool RenderBoxTo(TMTC& flat, const TRectXYWH& dstRect, const TRectXYWH& source) const;
  // Resizes into other (4 × 4 samples per pixel); compacts other. With a
  // progress, a step for each row made, and a cancel asked before a row
  // stops it with false.
  bool ResampleTo(CBlockVMTC& other, TWorkProgress* progress = nullptr) const;
  // Union of the whole tiles with any pixel of non-zero alpha.
  bool GetVisibleBounds(TRectLTRB& rect) const;

  // ---- channel rows (image files) ----
  // Byte channel 0..3 (B, G, R, A) of count pixels from (x, y), stopping at
  // the right edge; tiles are allocated (reading too). 0 for a bad channel,
  // row, start or count. No compaction, no used-area rebuild. A reader
  // brackets the whole image with a TOperation so that it warns once.
  int32_t WriteChannelRow(int32_t x, int32_t y, int32_t count, const uint8_t* source,
                          int32_t channel);
  int32_t ReadChannelRow(int32_t x, int32_t y, int32_t count, uint8_t* destination,
                         int32_t channel);
  // One bit per pixel, most significant first, from x rounded down to a
  // multiple of 8: a set bit makes the colour black, a clear one white;
  // alpha is kept. Returns the bytes used.
  int32_t WriteBitRow(int32_t x, int32_t y, int32_t byteCount, const uint8_t* bits);

  // ---- compositing of a layer (raster/blocklayer.cpp) ----
  // In each, the tiles of the layer's pixels are the source: this image,
  // or other for the operations into a tiled destination. A source tile is
  // transparent when it is unallocated and its Uniform has alpha 0.

  // The full blend-mode composite of the layer onto a flat raster, over the
  // used area only: LayerOp of the row at Density, through the random
  // threshold when the layer dithers (seeded from the clock with
  // freshDither, else a copy of the layer's generator). False, drawing
  // nothing, at Density 0.
  bool CompositeLayerTo(TMTC& flat, const TLayerBlendParams& layer, TPoint point,
                        const TRectXYWH& rect, bool freshDither) const;
  // The reduced composite (BlendRowProcs) over the whole rect.
  bool CombineLayerTo(TMTC& flat, const TLayerBlendParams& layer, const TRectXYWH& rect,
                      TPoint point) const;
  // Merges onto a flat raster: the flat alpha scaled by alphaScale / 255,
  // then routine(flat pixel, source, opacity), every piece. The record form
  // goes through BlendRecordPixel and visits only the used area.
  bool MergeRectToFlat(TMTC& flat, TPoint point, PixelRoutine routine, int32_t opacity,
                       int32_t alphaScale, const TRectXYWH& rect) const;
  bool MergeRectToFlatByRecord(TMTC& flat, TPoint point, const TBlendOpRecord& record,
                               int32_t opacity, int32_t alphaScale, const TRectXYWH& rect) const;
  // Other (the layer's pixels) composited into this image with LayerOp at
  // Density (flattening).
  bool CompositeRectFrom(const CBlockVMTC& other, const TLayerBlendParams& layer,
                         const TRectXYWH& rect, TPoint point);
  // Other merged into this image (a layer merged into the one below).
  bool MergeRectFrom(const CBlockVMTC& other, TPoint point, PixelRoutine routine, int32_t opacity,
                     int32_t alphaScale, const TRectXYWH& rect);
  bool MergeRectFromByRecord(const CBlockVMTC& other, TPoint point, const TBlendOpRecord& record,
                             int32_t opacity, int32_t alphaScale, const TRectXYWH& rect);
  // This image (the layer's pixels) drawn into destination with the
  // reduced routines; every destination pixel touched gets alpha 255.
  bool CombineLayerInto(CBlockVMTC& destination, const TLayerBlendParams& layer,
                        const TRectXYWH& rect, TPoint point) const;

 protected:
  void TilesChanged() override { UpdateUsedArea(); }

 private:
  bool AddTileToUsedArea(const TBlockTile& tile, const TRectXYWH& visible);
  // CopyFromTMTCRectCompact of the pieces for which held(piece in flat).
  template <class Held>
  bool CopyFromFlatCompact(const TMTC& flat, TPoint point, const TRectXYWH& rect, Held held);
  template <class Op>
  bool FlipThroughFlat(TRectXYWH rect, Op op);
  // Memory for every unallocated tile over rect whose part of flat (placed
  // at rect's corner) is not its uniform value; all or none.
  bool AllocTilesForFlat(const TMTC& flat, const TRectXYWH& rect);
  // RotateToTiled pixel by pixel, with clamped writes.
  bool RotateToTiledClamped(TPoint point, CBlockVMTC& other, bool clockwise) const;
  // fn(tile, piece, flat point) over the pieces of rect inside the used
  // area; false when no used rectangle meets rect.
  template <class Fn>
  bool ForEachUsedPieceToFlat(const TMTC& flat, TPoint point, const TRectXYWH& rect, Fn&& fn) const;
  // The merges onto a flat raster and into this image, with a routine or a
  // record.
  template <class Merge>
  bool MergeToFlat(TMTC& flat, TPoint point, const Merge& merge, int32_t opacity,
                   int32_t alphaScale, const TRectXYWH& rect, bool usedAreaOnly) const;
  template <class Merge>
  bool MergePieces(const CBlockVMTC& other, TPoint point, const Merge& merge, int32_t opacity,
                   int32_t alphaScale, const TRectXYWH& rect);

  TUpdateRegion usedArea_;
};

// ---- alpha exchange with an 8-bit buffer ----
// The alpha bytes of the rect (clipped in place) into the buffer, sized to it.
bool GrayBufFromAlpha(TGrayBuf& buffer, const CBlockVMTC& image, TRectXYWH& rect);
// The buffer placed at the rect's top-left (clipped to the image) becomes
// the alpha of the pixels under it; then compaction.
bool AlphaFromGrayBuf(const TGrayBuf& buffer, CBlockVMTC& image, const TRectXYWH& rect);
// Swaps every pixel's alpha with the buffer's byte (the buffer has the
// image's size); then compaction.
bool SwapAlphaWithGrayBuf(TGrayBuf& buffer, CBlockVMTC& image);

}  // namespace kp
