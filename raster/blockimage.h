// CBlockImage: a large raster stored as a grid of square tiles.
//
// A tile gets pixel memory only when something is written into it; until
// then every pixel of the tile has one 32-bit value, its Uniform (for 8-bit
// images only the low byte counts). Tiles are allocated with the guarded
// allocator (raster/memory.h), so low-memory paths can be made real in tests.
//
// The base knows the grid and the tile records, allocates and frees tile
// memory and splits rectangles at tile borders so that every pixel
// operation works on one tile at a time. The kinds (CBlockVMTC: 32 × 32
// tiles of 4 bytes; CBlockVCH: 64 × 64 tiles of 1 byte) give each tile a
// view, a flat raster of raster/dib.h laid over the tile's memory, so that
// the flat-raster routines run per tile.
//
// Tile memory always holds the full TileWidth × TileHeight block, rows
// top-down, also at the right and bottom edges; the pixels outside the
// image there (the hidden part) belong to no pixel of the image.
//
// Out of memory: a tile that cannot be had stays uniform, the piece that
// wanted it is skipped and the operation goes on. The warning is shown once
// per operation (TOperation below), not once per tile, and the operation
// reports the failure to its caller with a false result.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "raster/dib.h"
#include "raster/dynbuf.h"
#include "raster/geometry.h"

namespace kp {

// The largest width or height of a tiled image. Documents are at most
// 10,000 pixels a side; layer blocks grow past the canvas through moves,
// rotations and merges, so the tiled images allow more, but no geometry
// (from a file or an operation) beyond this is accepted.
inline constexpr int32_t kMaxTiledImageSide = 32768;

// The Uniform every tile starts with before the kind sets its own default.
inline constexpr uint32_t kBlockInitialUniform = 0x00FFFFFF;

// Shown when tile memory cannot be had.
extern const char kTileMemoryWarning[];

struct TBlockTile {
  int32_t Column = 0, Row = 0;           // grid position
  int32_t TileWidth = 0, TileHeight = 0;  // the full tile size, also at the edges
  int32_t X = 0, Y = 0;                   // pixel position of the top-left corner
  int32_t VisibleWidth = 0, VisibleHeight = 0;  // the part inside the image
  bool Allocated = false;                 // Data holds DataSize bytes
  uint32_t Uniform = 0;                   // every pixel's value while not allocated
  uint8_t* Data = nullptr;
  int32_t DataSize = 0;
  CDibCore* View = nullptr;               // the tile's view, owned by the image
};

// Whether a piece (a rect inside one tile) is the whole visible tile.
inline bool RectCoversTile(const TBlockTile& tile, const TRectXYWH& piece) {
  return (piece.x & (tile.TileWidth - 1)) == 0 && (piece.y & (tile.TileHeight - 1)) == 0 &&
         piece.w == tile.VisibleWidth && piece.h == tile.VisibleHeight;
}

// Widens the rect in place to the grid of tileSize (a power of two; layer
// tiles by default): x and y rounded down, the old right and bottom edges
// covered and rounded up.
void AlignRectToTiles(TRectXYWH& rect, int32_t tileSize = 32);

// A flat raster (TMTC or TChannel) laid over one tile's memory: the full
// TileWidth × TileHeight, rows top-down through the image's shared row
// table; Bits is null while the tile has no memory. It owns nothing and
// cannot be resized.
template <class Raster>
class TTileView : public Raster {
 public:
  TTileView(TBlockTile* tile, const TRowOffset* rowOffsets) : Tile(tile) {
    this->AttachView(tile->TileWidth, tile->TileHeight, nullptr, rowOffsets);
  }
  ~TTileView() override { this->Release(); }
  bool Resize(int32_t, int32_t) override { return false; }
  int64_t ByteSize() const override { return Tile->DataSize; }
  int32_t Stride() const override { return Tile->TileWidth; }

  TBlockTile* Tile;
};

class CBlockImage {
 public:
  virtual ~CBlockImage();
  CBlockImage(const CBlockImage&) = delete;
  CBlockImage& operator=(const CBlockImage&) = delete;

  // Brackets one operation on an image: inside it (nested scopes count as
  // one), a tile that cannot be had shows the warning only the first time.
  // Outside any scope every failure warns. Callers that write pixel by pixel
  // through PixelPtr open one around their loop.
  class TOperation {
   public:
    explicit TOperation(CBlockImage& image);
    ~TOperation();
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;
    // Whether a tile could not be had since this scope began.
    bool Failed() const { return image_.allocFailures_ != failuresAtStart_; }

   private:
    CBlockImage& image_;
    uint64_t failuresAtStart_;
  };

  // ---- the kind's operations ----
  virtual bool IsValid() const { return valid_; }
  // Gives the tile memory; true when it has memory afterwards. A failure
  // warns (see TOperation), counts, and leaves the tile uniform.
  virtual bool AllocTile(TBlockTile& tile);
  // Releases the tile's memory; the Uniform stays what it was.
  virtual bool FreeTile(TBlockTile& tile);
  // Builds the tile's view and sets its default Uniform.
  virtual bool CreateTileView(TBlockTile& tile) = 0;
  // Address of a pixel inside its tile's memory; null when the pixel lies
  // outside the grid or its tile has no memory (after allocate too, when
  // the memory could not be had).
  virtual void* PixelAddress(int32_t x, int32_t y, bool allocate) = 0;
  // The tile that holds (x, y); null outside the grid (negatives included).
  TBlockTile* TileAtPixel(int32_t x, int32_t y, bool allocate) {
    return GetTile(static_cast<int32_t>(static_cast<uint32_t>(x) >> tileShift_),
                   static_cast<int32_t>(static_cast<uint32_t>(y) >> tileShift_), allocate);
  }
  const TBlockTile* TileAtPixel(int32_t x, int32_t y) const {
    return GetTile(static_cast<int32_t>(static_cast<uint32_t>(x) >> tileShift_),
                   static_cast<int32_t>(static_cast<uint32_t>(y) >> tileShift_));
  }

  // ---- geometry ----
  int32_t Width() const { return size_.Width; }
  int32_t Height() const { return size_.Height; }
  const TRasterSize& SizeRef() const { return size_; }
  int32_t BytesPerPixel() const { return bytesPerPixel_; }
  int32_t TileByteSize() const { return tileByteSize_; }
  int32_t TileWidth() const { return tileWidth_; }
  int32_t TileHeight() const { return tileHeight_; }
  int32_t TileSize() const { return tileWidth_; }
  int32_t TileMask() const { return tileMask_; }
  int32_t TileShift() const { return tileShift_; }
  int32_t TilesAcross() const { return tilesAcross_; }
  int32_t TilesDown() const { return tilesDown_; }
  int32_t TileCount() const { return tiles_.Data ? tiles_.Count : 0; }

  // Stores the geometry without building the table (Valid becomes false).
  // Refuses (false, the image 0 × 0 without tiles) a negative size or a
  // side above kMaxTiledImageSide.
  bool SetGeometry(int32_t width, int32_t height, int32_t bytesPerPixel);
  // Builds the tile table: every tile unallocated with the kind's default.
  bool BuildTiles();
  // Drops every pixel and rebuilds the table for the new size.
  bool SetSize(int32_t width, int32_t height);
  // Frees every tile, view and the table; the image becomes 0 × 0 and
  // GetTile yields null everywhere.
  void Clear();
  // TileByteSize × the allocated tiles.
  int64_t AllocatedBytes() const;
  int32_t AllocatedTileCount() const;

  bool ClipLTRB(TRectLTRB& rect) const { return ClipLTRBToSize(rect, size_); }
  bool ClipXYWH(TRectXYWH& rect) const { return ClipXYWHToSize(rect, size_); }

  // The tile at (column, row); null outside the grid (compared unsigned) or
  // without a table. With allocate, AllocTile runs first; its outcome shows
  // in the tile's Allocated flag.
  TBlockTile* GetTile(int32_t column, int32_t row, bool allocate);
  const TBlockTile* GetTile(int32_t column, int32_t row) const;
  // Tiles in row-major order, index 0 .. TileCount() − 1.
  TBlockTile& TileAt(int32_t index) { return static_cast<TBlockTile*>(tiles_.Data)[index]; }
  const TBlockTile& TileAt(int32_t index) const {
    return static_cast<const TBlockTile*>(tiles_.Data)[index];
  }

  // ---- piece iterators ----
  // Each calls fn once per piece, left to right and top to bottom; a piece
  // lies inside one tile. They return false, calling nothing, when nothing
  // is left after clipping, and false when a tile could not be had during
  // the walk; true otherwise.

  // fn(tile, piece) over the rect clipped to the image.
  template <class Fn>
  bool ForEachTilePiece(TRectXYWH rect, Fn&& fn);
  // Tiled to flat: fn(tile, piece in this image, the matching point in the
  // flat raster). Cuts at this image's tile borders. Only reads the tiles.
  template <class Fn>
  bool ForEachPieceToFlat(const TRasterSize& flat, TPoint flatPoint, TRectXYWH rect, Fn&& fn) const;
  // Flat to tiled: fn(tile, the point in this image, piece in the flat
  // raster). Cuts at this image's tile borders around the point.
  template <class Fn>
  bool ForEachPieceFromFlat(const TRasterSize& flat, TRectXYWH flatRect, TPoint point, Fn&& fn);
  // Tiled to tiled: fn(this tile, other tile, the point in this image,
  // piece in other). Each piece lies inside one tile of either image. The
  // two images must have the same tile size (false otherwise).
  template <class Fn>
  bool ForEachPiecePair(const CBlockImage& other, TPoint point, TRectXYWH rect, Fn&& fn);
  // The walk of the rectangle operations: a piece that is a whole
  // unallocated tile goes to uniformOp(tile) and needs no memory; any other
  // piece allocates its tile (skipped when it cannot be had) and goes to
  // pieceOp(tile, the piece in the tile's own coordinates).
  template <class UniformOp, class PieceOp>
  bool ForEachPieceOrUniform(const TRectXYWH& rect, UniformOp uniformOp, PieceOp pieceOp);
  // The walk of the tiled-to-tiled operations, over the pairs of
  // ForEachPiecePair. Source tiles for which skip(source) holds are passed
  // over. An allocated source tile allocates the destination tile and goes
  // to rectOp(destination, source, point in the destination tile, piece in
  // the source tile); a uniform source over a whole unallocated
  // destination tile goes to uniformOp(destination, source) and needs no
  // memory; any other piece allocates the destination tile and goes to
  // fillOp(destination, source, piece in the destination tile). A
  // destination tile that cannot be had is skipped.
  template <class Skip, class RectOp, class UniformOp, class FillOp>
  bool ForEachPiecePairOrUniform(const CBlockImage& other, TPoint point, const TRectXYWH& rect,
                                 Skip skip, RectOp rectOp, UniformOp uniformOp, FillOp fillOp);
  static bool SkipNoTile(const TBlockTile&) { return false; }

  // Whole-tile copies between images of the same kind: every common grid
  // position, or the tiles of a region (the rect aligned to the tile grid,
  // tiles taken by plain shifts of the positions). False unless both are
  // valid and of the same tile kind.
  bool CopyTilesFrom(const CBlockImage& other);
  bool CopyTileRectFrom(const CBlockImage& other, TPoint point, TRectXYWH rect);

 protected:
  // The geometry is passed by the kind: a base constructor cannot reach
  // the kind's overrides, so nothing here asks for it virtually.
  CBlockImage(int32_t width, int32_t height, int32_t bytesPerPixel, int32_t tileShift);

  // Called after every operation that may have changed which tiles hold
  // content: the iterators that write, the tile copies, SetSize and Clear.
  virtual void TilesChanged() {}
  // Copies one tile's pixels (or uniform state) into another of equal size.
  bool CopyTile(TBlockTile& destination, const TBlockTile& source);
  void SetValid(bool valid) { valid_ = valid; }

 private:
  void InitTileGeometry(int32_t tileShift);
  void FreeTileTable();
  TBlockTile& TileRef(int32_t column, int32_t row) { return TileAt(column + row * tilesAcross_); }
  const TBlockTile& TileRef(int32_t column, int32_t row) const {
    return TileAt(column + row * tilesAcross_);
  }
  void ReportTileMemory();
  // fn(x, y, w, h) for the pieces of a rect inside the grid, cut at tile
  // borders, left to right and top to bottom.
  template <class Fn>
  void CutAtTiles(const TRectXYWH& rect, Fn&& fn) const {
    const int32_t right = rect.x + rect.w, bottom = rect.y + rect.h;
    for (int32_t y = rect.y; y < bottom;) {
      const int32_t h = std::min(tileHeight_ - (y & tileMask_), bottom - y);
      for (int32_t x = rect.x; x < right;) {
        const int32_t w = std::min(tileWidth_ - (x & tileMask_), right - x);
        fn(x, y, w, h);
        x += w;
      }
      y += h;
    }
  }

  bool valid_ = false;
  int32_t tileByteSize_ = 0;
  int32_t bytesPerPixel_ = 0;
  int32_t tileWidth_ = 0, tileHeight_ = 0, tileMask_ = 0, tileShift_ = 0;
  TRasterSize size_;
  int32_t tilesAcross_ = 0, tilesDown_ = 0;
  TDynBuf tiles_;
  // Out-of-memory bookkeeping of TOperation.
  int32_t operationDepth_ = 0;
  bool operationWarned_ = false;
  uint64_t allocFailures_ = 0;
};

// The union of the whole tiles (not clipped to the image) that are
// allocated or whose Uniform is not 0; false when there is none.
bool BlockImageUsedBounds(const CBlockImage& image, TRectLTRB& rect);

// ---- iterator bodies -------------------------------------------------------------------

template <class Fn>
bool CBlockImage::ForEachTilePiece(TRectXYWH rect, Fn&& fn) {
  if (!TileCount() || !ClipXYWH(rect)) return false;
  TOperation operation(*this);
  CutAtTiles(rect, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    fn(TileRef(x >> tileShift_, y >> tileShift_), TRectXYWH{x, y, w, h});
  });
  TilesChanged();
  return !operation.Failed();
}

template <class Fn>
bool CBlockImage::ForEachPieceToFlat(const TRasterSize& flat, TPoint flatPoint, TRectXYWH rect,
                                     Fn&& fn) const {
  if (!TileCount() || !ClipBlitRects(flat, size_, flatPoint, rect)) return false;
  CutAtTiles(rect, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    fn(TileRef(x >> tileShift_, y >> tileShift_), TRectXYWH{x, y, w, h},
       TPoint{flatPoint.x + (x - rect.x), flatPoint.y + (y - rect.y)});
  });
  return true;
}

template <class Fn>
bool CBlockImage::ForEachPieceFromFlat(const TRasterSize& flat, TRectXYWH flatRect, TPoint point,
                                       Fn&& fn) {
  if (!TileCount() || !ClipBlitRects(size_, flat, point, flatRect)) return false;
  TOperation operation(*this);
  CutAtTiles({point.x, point.y, flatRect.w, flatRect.h}, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    fn(TileRef(x >> tileShift_, y >> tileShift_), TPoint{x, y},
       TRectXYWH{flatRect.x + (x - point.x), flatRect.y + (y - point.y), w, h});
  });
  TilesChanged();
  return !operation.Failed();
}

template <class Fn>
bool CBlockImage::ForEachPiecePair(const CBlockImage& other, TPoint point, TRectXYWH rect, Fn&& fn) {
  if (!TileCount() || !other.TileCount() || other.tileShift_ != tileShift_ ||
      !ClipBlitRects(size_, other.size_, point, rect))
    return false;
  TOperation operation(*this);
  const int32_t dx = point.x - rect.x, dy = point.y - rect.y;
  // Cut ranges [a, end) at the tile borders of both sides: a step ends at
  // the nearer border, measured on the source and on the destination.
  auto step = [this](int32_t s, int32_t d, int32_t end) {
    return std::min({tileWidth_ - (s & tileMask_), tileWidth_ - (d & tileMask_), end - s});
  };
  auto stepV = [this](int32_t s, int32_t d, int32_t end) {
    return std::min({tileHeight_ - (s & tileMask_), tileHeight_ - (d & tileMask_), end - s});
  };
  const int32_t right = rect.x + rect.w, bottom = rect.y + rect.h;
  for (int32_t y = rect.y; y < bottom;) {
    const int32_t h = stepV(y, y + dy, bottom);
    for (int32_t x = rect.x; x < right;) {
      const int32_t w = step(x, x + dx, right);
      fn(TileRef((x + dx) >> tileShift_, (y + dy) >> tileShift_),
         other.TileRef(x >> other.tileShift_, y >> other.tileShift_), TPoint{x + dx, y + dy},
         TRectXYWH{x, y, w, h});
      x += w;
    }
    y += h;
  }
  TilesChanged();
  return !operation.Failed();
}

template <class UniformOp, class PieceOp>
bool CBlockImage::ForEachPieceOrUniform(const TRectXYWH& rect, UniformOp uniformOp, PieceOp pieceOp) {
  return ForEachTilePiece(rect, [&](TBlockTile& tile, const TRectXYWH& piece) {
    if (!tile.Allocated && RectCoversTile(tile, piece))
      uniformOp(tile);
    else if (AllocTile(tile))
      pieceOp(tile, TRectXYWH{piece.x & tileMask_, piece.y & tileMask_, piece.w, piece.h});
  });
}

template <class Skip, class RectOp, class UniformOp, class FillOp>
bool CBlockImage::ForEachPiecePairOrUniform(const CBlockImage& other, TPoint point,
                                            const TRectXYWH& rect, Skip skip, RectOp rectOp,
                                            UniformOp uniformOp, FillOp fillOp) {
  return ForEachPiecePair(other, point, rect,
                          [&](TBlockTile& dst, const TBlockTile& src, TPoint at,
                              const TRectXYWH& piece) {
    if (skip(src)) return;
    const TRectXYWH target{at.x, at.y, piece.w, piece.h};
    if (!src.Allocated && !dst.Allocated && RectCoversTile(dst, target)) {
      uniformOp(dst, src);
    } else if (AllocTile(dst)) {
      if (src.Allocated)
        rectOp(dst, src, TPoint{at.x & tileMask_, at.y & tileMask_},
               TRectXYWH{piece.x & tileMask_, piece.y & tileMask_, piece.w, piece.h});
      else
        fillOp(dst, src, TRectXYWH{at.x & tileMask_, at.y & tileMask_, piece.w, piece.h});
    }
  });
}

// The union of the whole tiles (X, Y, X + TileWidth, Y + TileHeight, not
// clipped to the image) for which pred(tile) holds; false when none does.
template <class Pred>
bool WholeTileBounds(const CBlockImage& image, TRectLTRB& rect, Pred pred) {
  TRectLTRB bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t i = 0; i < image.TileCount(); ++i) {
    const TBlockTile& tile = image.TileAt(i);
    if (pred(tile)) UnionLTRB(bounds, {tile.X, tile.Y, tile.X + tile.TileWidth, tile.Y + tile.TileHeight});
  }
  if (bounds.l >= bounds.r) return false;
  rect = bounds;
  return true;
}

}  // namespace kp
