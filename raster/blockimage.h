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
// tiles of 4 bytes; CBlockVCH: 64 × 64 tiles of 1 byte) lay a view, a flat
// raster of raster/dib.h, over a tile's memory on request (ViewOf), so that
// the flat-raster routines run per tile.
//
// A tile that was never written costs its record alone: 8 bytes (its
// Uniform and the id of its memory block). Its position and size follow from its place in
// the grid, and views are made when asked for, never kept, so a large empty
// layer costs a small fraction of its pixel size.
//
// An image whose tiles all lack memory and hold one Uniform (a new layer,
// an empty mask) has no table of its own: it reads the records of a table
// shared by every such image of its tile count and value, so that a blank
// 10,000 × 10,000 layer costs a few bytes. The first change of a record
// (any access that may write one) gives the image a table of its own, through
// the guarded allocator: when that cannot be had, the change fails as a
// tile that cannot be had does. Compaction and whole-image fills give the
// table back once the image is wholly uniform again. A record read from a
// shared table belongs to that table: after writing the image, look the
// tile up again.
//
// Tile memory always holds the full TileWidth × TileHeight block, rows
// top-down, also at the right and bottom edges; the pixels outside the
// image there (the hidden part) belong to no pixel of the image. The block
// starts on a cache line, so a 32-pixel row of a layer tile is two lines.
//
// Out of memory: a tile that cannot be had stays uniform, the piece that
// wanted it is skipped and the operation goes on. The warning is shown once
// per operation (TOperation below), not once per tile, and the operation
// reports the failure to its caller with a false result.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "raster/dib.h"
#include "raster/dynbuf.h"
#include "raster/geometry.h"

namespace kp {

// The largest width or height of a tiled image. Documents are at most
// 10,000 pixels a side; layer blocks grow past the canvas through moves,
// rotations and merges, so the tiled images allow more, but no geometry
// (from a file or an operation) beyond this is accepted.
inline constexpr int32_t kMaxTiledImageSide = 32768;

// Tile memory blocks are named by 32-bit ids, so that a tile record needs
// no pointer. Id 0 names no block. The blocks of all images share one
// table of addresses, kept in chunks made as ids are handed out; like the
// rest of the raster code it is used from one thread.
namespace tileblocks {
inline constexpr int32_t kChunkShift = 12;  // ids per chunk: 4096
inline constexpr uint32_t kChunkMask = (1u << kChunkShift) - 1;
inline constexpr int32_t kMaxChunks = 1 << 16;
extern uint8_t** g_chunks[kMaxChunks];
inline uint8_t* Address(uint32_t id) { return g_chunks[id >> kChunkShift][id & kChunkMask]; }
// An id for a block; 0 when none can be had.
uint32_t Register(uint8_t* block) noexcept;
// The id is free again (the block is the caller's to free).
void Unregister(uint32_t id) noexcept;
// What the table costs per block that has an id.
inline constexpr int64_t kBytesPerId = sizeof(uint8_t*);
}  // namespace tileblocks

// One tile's record: 8 bytes. Tens of thousands of them stand behind every
// large layer, most of them never written. Block is 0 while the tile has no
// memory; Uniform is then every pixel's value, and it stays what it was
// while the tile has memory (a freed tile falls back to it unless the
// caller sets another).
struct TBlockTile {
  uint32_t Uniform = 0;
  uint32_t Block = 0;
  bool Allocated() const { return Block != 0; }
  // The tile's memory; null while it has none.
  uint8_t* Data() const { return Block ? tileblocks::Address(Block) : nullptr; }
};
static_assert(sizeof(TBlockTile) == 8, "the tile record is the cost of an empty tile");

// Asks for the cache lines of a rect of a flat raster (inside it) ahead of
// their use; forWrite when they are to be written too. Nothing for a raster
// without memory.
inline void PrefetchFlatRows(const TRasterAddr& flat, const TRectXYWH& rect, int32_t bytesPerPixel,
                             bool forWrite) {
  if (!flat.Bits || !flat.RowOffsets) return;
  const int32_t bytes = rect.w * bytesPerPixel;
  for (int32_t j = 0; j < rect.h; ++j) {
    const uint8_t* row = flat.Bits + flat.RowOffsets[rect.y + j] + int64_t{rect.x} * bytesPerPixel;
    for (int32_t k = 0; k < bytes; k += 64) {
      if (forWrite)
        __builtin_prefetch(row + k, 1, 3);
      else
        __builtin_prefetch(row + k, 0, 3);
    }
    // The last line, when the row does not start on a line.
    if (forWrite)
      __builtin_prefetch(row + bytes - 1, 1, 3);
    else
      __builtin_prefetch(row + bytes - 1, 0, 3);
  }
}

// Widens the rect in place to the grid of tileSize (a power of two; layer
// tiles by default): x and y rounded down, the old right and bottom edges
// covered and rounded up.
void AlignRectToTiles(TRectXYWH& rect, int32_t tileSize = 32);

// A flat raster (TMTC or TChannel) laid over one tile's memory: the full
// Size × Size pixels, rows top-down through a row table shared by every
// view of the kind; Bits is null for a tile without memory. It owns
// nothing and cannot be resized. Views are cheap to make: the kinds make
// one whenever a flat-raster routine is to run on a tile.
template <class Raster>
class TTileView : public Raster {
 public:
  TTileView(uint8_t* bits, const TRowOffset* rowOffsets, int32_t size) {
    this->AttachView(size, size, bits, rowOffsets);
  }
  ~TTileView() override { this->Release(); }
  bool Resize(int32_t, int32_t) override { return false; }
  int64_t ByteSize() const override {
    return int64_t{this->Width} * this->Height * this->BytesPerPixel();
  }
  int32_t Stride() const override { return this->Width; }
};

// A table of tile records shared by wholly uniform images (blockimage.cpp).
struct TSharedTileTable;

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
  // The same for a tile the caller writes whole straight afterwards: its
  // memory is not filled, and the pages of the tiles taken after it are
  // made ready together (callers fill many tiles in a row).
  virtual bool AllocTileForOverwrite(TBlockTile& tile);
  // Releases the tile's memory; the Uniform stays what it was.
  virtual bool FreeTile(TBlockTile& tile);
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
  int32_t TileCount() const { return tileCount_; }
  // The Uniform every tile of a new table starts with.
  uint32_t DefaultUniform() const { return defaultUniform_; }

  // ---- where a tile lies (from its place in the grid) ----
  int32_t TileIndex(const TBlockTile& tile) const {
    return static_cast<int32_t>(&tile - table_);
  }
  int32_t TileColumn(const TBlockTile& tile) const { return TileIndex(tile) % tilesAcross_; }
  int32_t TileRow(const TBlockTile& tile) const { return TileIndex(tile) / tilesAcross_; }
  // The pixel position of the tile's top-left corner.
  TPoint TileOrigin(const TBlockTile& tile) const {
    const int32_t i = TileIndex(tile);
    return {(i % tilesAcross_) << tileShift_, (i / tilesAcross_) << tileShift_};
  }
  // The part of the tile that lies inside the image: its origin and its
  // visible width and height (smaller than the tile at the right and
  // bottom edges).
  TRectXYWH TileVisibleRect(const TBlockTile& tile) const {
    const TPoint o = TileOrigin(tile);
    return {o.x, o.y, std::min(size_.Width - o.x, tileWidth_), std::min(size_.Height - o.y, tileHeight_)};
  }
  // fn(tile, its visible rect) for every tile in row-major order; cheaper
  // than asking each tile where it lies. The non-const form hands out
  // records for writing: a shared table is made the image's own first
  // (nothing is called when that cannot be had; the failure is reported).
  template <class Tile, class Fn>
  static void ForEachTileOf(Tile& image, Fn&& fn) {
    if constexpr (!std::is_const_v<Tile>) {
      if (image.shared_ && !image.OwnTileTable()) return;
    }
    if (!image.tileCount_) return;
    auto* records = image.table_;
    for (int32_t r = 0, i = 0; r < image.tilesDown_; ++r) {
      const int32_t y = r << image.tileShift_, h = std::min(image.size_.Height - y, image.tileHeight_);
      for (int32_t c = 0; c < image.tilesAcross_; ++c, ++i) {
        const int32_t x = c << image.tileShift_;
        fn(records[i], TRectXYWH{x, y, std::min(image.size_.Width - x, image.tileWidth_), h});
      }
    }
  }
  template <class Fn>
  void ForEachTile(Fn&& fn) {
    ForEachTileOf(*this, fn);
  }
  template <class Fn>
  void ForEachTile(Fn&& fn) const {
    ForEachTileOf(*this, fn);
  }
  // Whether a piece (a rect inside one tile) is that tile's whole visible
  // part.
  bool RectCoversTile(const TRectXYWH& piece) const {
    return (piece.x & tileMask_) == 0 && (piece.y & tileMask_) == 0 &&
           piece.w == std::min(size_.Width - piece.x, tileWidth_) &&
           piece.h == std::min(size_.Height - piece.y, tileHeight_);
  }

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
  // ---- the shared table of a wholly uniform image ----
  // Whether the image reads a shared table: every tile without memory,
  // one Uniform for all (SharedUniform).
  bool SharesTileTable() const { return shared_ != nullptr; }
  uint32_t SharedUniform() const;
  // Gives the image a table of its own, a copy of the shared one (true at
  // once when it has one). False when it cannot be had: the tile warning
  // (once per TOperation) and a failure the operation reports.
  bool OwnTileTable();
  // Every tile without memory, holding value; the image then reads the
  // shared table of that value. False (the failure reported) only when a
  // table of the value cannot be had; the image is then unchanged.
  bool SetAllUniform(uint32_t value);
  // When no tile has memory and every Uniform is the same, the image gives
  // its own table back and reads the shared one; needs no memory. Tile
  // records handed out before are gone then. Whether it shares afterwards.
  bool ShareTableIfUniform();
  // What the shared tables of every image hold, for the figures.
  static int64_t SharedTableBytes();

  // TileByteSize × the allocated tiles: the pixel memory.
  int64_t AllocatedBytes() const { return int64_t{allocatedTiles_} * tileByteSize_; }
  int32_t AllocatedTileCount() const { return allocatedTiles_; }
  // What the image costs besides its pixels: the image itself, its own
  // tile table (a shared one counts in SharedTableBytes) and the head of
  // every tile block.
  int64_t BookkeepingBytes() const;
  // Pixels and bookkeeping: what the image holds in memory.
  int64_t MemoryBytes() const { return AllocatedBytes() + BookkeepingBytes(); }

  bool ClipLTRB(TRectLTRB& rect) const { return ClipLTRBToSize(rect, size_); }
  bool ClipXYWH(TRectXYWH& rect) const { return ClipXYWHToSize(rect, size_); }

  // The tile at (column, row); null outside the grid (compared unsigned) or
  // without a table. With allocate, AllocTile runs first; its outcome shows
  // in the tile's Allocated flag. The non-const form gives the image a
  // table of its own first, and is null too when that cannot be had.
  TBlockTile* GetTile(int32_t column, int32_t row, bool allocate);
  const TBlockTile* GetTile(int32_t column, int32_t row) const;
  // Tiles in row-major order, index 0 .. TileCount() − 1. The non-const form
  // gives the image a table of its own first; when that cannot be had it
  // yields a stand-in record that belongs to no tile (writes to it are
  // lost, AllocTile refuses it) — callers that write call OwnTileTable
  // first and stop on its failure.
  TBlockTile& TileAt(int32_t index) {
    if (shared_) [[unlikely]]
      return WritableTileAt(index);
    return table_[index];
  }
  const TBlockTile& TileAt(int32_t index) const { return table_[index]; }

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
  // The flat raster has this image's bytes per pixel.
  //
  // A piece is at most a tile's rows of a few cache lines each, one flat
  // row apart: walked tile by tile, such rows defeat the hardware
  // prefetcher. So while fn works on one piece, the flat rows of the next
  // are already asked for.
  template <class Fn>
  bool ForEachPieceToFlat(const TRasterAddr& flat, TPoint flatPoint, TRectXYWH rect, Fn&& fn) const;
  // Flat to tiled: fn(tile, the point in this image, piece in the flat
  // raster). Cuts at this image's tile borders around the point. The flat
  // rows of the next piece are asked for ahead, as above.
  template <class Fn>
  bool ForEachPieceFromFlat(const TRasterAddr& flat, TRectXYWH flatRect, TPoint point, Fn&& fn);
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
  // The geometry and the default Uniform are passed by the kind: a base
  // constructor cannot reach the kind's overrides, so nothing here asks for
  // them virtually.
  CBlockImage(int32_t width, int32_t height, int32_t bytesPerPixel, int32_t tileShift,
              uint32_t defaultUniform);

  // Called after every operation that may have changed which tiles hold
  // content: the iterators that write, the tile copies, SetSize and Clear.
  virtual void TilesChanged() {}
  // Copies one tile's pixels (or uniform state) into another of equal size.
  // It takes memory past the kind's AllocTile, so the caller calls
  // TilesChanged after its copies.
  bool CopyTile(TBlockTile& destination, const TBlockTile& source);
  void SetValid(bool valid) { valid_ = valid; }

 private:
  void InitTileGeometry(int32_t tileShift);
  void FreeTileTable();
  TBlockTile& WritableTileAt(int32_t index);
  // Whether rect (unclipped) covers the whole image.
  bool CoversImage(const TRectXYWH& rect) const {
    return rect.x <= 0 && rect.y <= 0 && int64_t{rect.x} + rect.w >= size_.Width &&
           int64_t{rect.y} + rect.h >= size_.Height;
  }
  // The walks below that hand out records for writing make the table the
  // image's own first (OwnTileTable); after that the records are its own.
  TBlockTile& TileRef(int32_t column, int32_t row) { return table_[column + row * tilesAcross_]; }
  const TBlockTile& TileRef(int32_t column, int32_t row) const {
    return table_[column + row * tilesAcross_];
  }
  void ReportTileMemory();
  // Memory for the tile, its bytes unset (prefault: see AllocTileForOverwrite).
  bool TakeTileMemory(TBlockTile& tile, bool prefault);
  // Gives back a block of this image's tile size; null is ignored.
  void ReleaseTileMemory(uint8_t* data) const;
  // Whether the tiles come from the slab pool (raster/tile_memory.h).
  bool PooledTiles() const;
  // What each tile block costs beyond its pixels.
  int64_t TileOverheadBytes() const;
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
  // Asks for the lines of a piece (in image coordinates) of a tile with
  // memory ahead of their use. Each tile is a block of its own, so the
  // hardware prefetcher starts afresh on every tile.
  void PrefetchTileRows(const TBlockTile& tile, const TRectXYWH& piece, bool forWrite) const {
    if (!tile.Allocated()) return;
    const int32_t rowBytes = tileWidth_ * bytesPerPixel_;
    const uint8_t* first = tile.Data() + (piece.y & tileMask_) * rowBytes + (piece.x & tileMask_) * bytesPerPixel_;
    const int32_t bytes = (piece.h - 1) * rowBytes + piece.w * bytesPerPixel_;
    for (int32_t k = 0; k < bytes; k += 64) {
      if (forWrite)
        __builtin_prefetch(first + k, 1, 3);
      else
        __builtin_prefetch(first + k, 0, 3);
    }
  }
  // The same walk; before each piece, prefetch(next piece) for the piece
  // that follows it, when there is one.
  template <class Prefetch, class Fn>
  void CutAtTilesAhead(const TRectXYWH& rect, Prefetch&& prefetch, Fn&& fn) const {
    const int32_t right = rect.x + rect.w, bottom = rect.y + rect.h;
    CutAtTiles(rect, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
      int32_t nx = x + w, ny = y, nh = h;
      if (nx >= right) {
        nx = rect.x;
        ny = y + h;
        nh = std::min(tileHeight_ - (ny & tileMask_), bottom - ny);
      }
      if (ny < bottom) prefetch(TRectXYWH{nx, ny, std::min(tileWidth_ - (nx & tileMask_), right - nx), nh});
      fn(x, y, w, h);
    });
  }

  bool valid_ = false;
  int32_t tileByteSize_ = 0;
  int32_t bytesPerPixel_ = 0;
  int32_t tileWidth_ = 0, tileHeight_ = 0, tileMask_ = 0, tileShift_ = 0;
  TRasterSize size_;
  int32_t tilesAcross_ = 0, tilesDown_ = 0;
  // The records in use: the image's own table, or a shared one (shared_).
  // Null without a table.
  TBlockTile* table_ = nullptr;
  int32_t tileCount_ = 0;
  TSharedTileTable* shared_ = nullptr;
  // What TileAt hands out when no table of its own can be had.
  TBlockTile standIn_;
  // Out-of-memory bookkeeping of TOperation.
  int32_t operationDepth_ = 0;
  bool operationWarned_ = false;
  uint64_t allocFailures_ = 0;
  int32_t allocatedTiles_ = 0;
  uint32_t defaultUniform_ = 0;
};

// The union of the whole tiles (not clipped to the image) that are
// allocated or whose Uniform is not 0; false when there is none.
bool BlockImageUsedBounds(const CBlockImage& image, TRectLTRB& rect);

// ---- iterator bodies -------------------------------------------------------------------

template <class Fn>
bool CBlockImage::ForEachTilePiece(TRectXYWH rect, Fn&& fn) {
  if (!TileCount() || !ClipXYWH(rect)) return false;
  TOperation operation(*this);
  if (!OwnTileTable()) return false;
  CutAtTiles(rect, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    fn(TileRef(x >> tileShift_, y >> tileShift_), TRectXYWH{x, y, w, h});
  });
  TilesChanged();
  return !operation.Failed();
}

template <class Fn>
bool CBlockImage::ForEachPieceToFlat(const TRasterAddr& flat, TPoint flatPoint, TRectXYWH rect,
                                     Fn&& fn) const {
  if (!TileCount() || !ClipBlitRects(flat, size_, flatPoint, rect)) return false;
  const int32_t dx = flatPoint.x - rect.x, dy = flatPoint.y - rect.y;
  CutAtTilesAhead(
      rect,
      [&](const TRectXYWH& next) {
        PrefetchFlatRows(flat, {next.x + dx, next.y + dy, next.w, next.h}, bytesPerPixel_, true);
        PrefetchTileRows(TileRef(next.x >> tileShift_, next.y >> tileShift_), next, false);
      },
      [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        fn(TileRef(x >> tileShift_, y >> tileShift_), TRectXYWH{x, y, w, h}, TPoint{x + dx, y + dy});
      });
  return true;
}

template <class Fn>
bool CBlockImage::ForEachPieceFromFlat(const TRasterAddr& flat, TRectXYWH flatRect, TPoint point,
                                       Fn&& fn) {
  if (!TileCount() || !ClipBlitRects(size_, flat, point, flatRect)) return false;
  TOperation operation(*this);
  if (!OwnTileTable()) return false;
  const int32_t dx = flatRect.x - point.x, dy = flatRect.y - point.y;
  CutAtTilesAhead(
      {point.x, point.y, flatRect.w, flatRect.h},
      [&](const TRectXYWH& next) {
        PrefetchFlatRows(flat, {next.x + dx, next.y + dy, next.w, next.h}, bytesPerPixel_, false);
        PrefetchTileRows(TileRef(next.x >> tileShift_, next.y >> tileShift_), next, true);
      },
      [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        fn(TileRef(x >> tileShift_, y >> tileShift_), TPoint{x, y}, TRectXYWH{x + dx, y + dy, w, h});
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
  if (!OwnTileTable()) return false;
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
  if (shared_ && CoversImage(rect)) {
    // Every piece is a whole tile without memory holding the same value:
    // the operation on one record tells what all of them become.
    TBlockTile probe;
    probe.Uniform = SharedUniform();
    uniformOp(probe);
    TOperation operation(*this);
    SetAllUniform(probe.Uniform);
    TilesChanged();
    return !operation.Failed();
  }
  return ForEachTilePiece(rect, [&](TBlockTile& tile, const TRectXYWH& piece) {
    if (!tile.Allocated() && RectCoversTile(piece))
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
    if (!src.Allocated() && !dst.Allocated() && RectCoversTile(target)) {
      uniformOp(dst, src);
    } else if (AllocTile(dst)) {
      if (src.Allocated())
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
  image.ForEachTile([&](const TBlockTile& tile, const TRectXYWH& visible) {
    if (pred(tile)) UnionLTRB(bounds, {visible.x, visible.y, visible.x + image.TileWidth(), visible.y + image.TileHeight()});
  });
  if (bounds.l >= bounds.r) return false;
  rect = bounds;
  return true;
}

}  // namespace kp
