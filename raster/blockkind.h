// CBlockImageOf: what the two kinds of tiled image share, written once for
// a tile view type, a pixel type and a tile size: the tile views over the
// kind's row table, tile memory filled with the Uniform on allocation,
// pixel access, compaction and the walk of row transfers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <algorithm>

#include "raster/blockimage.h"

namespace kp {

template <class View, class Pixel, int32_t Shift>
class CBlockImageOf : public CBlockImage {
 public:
  static constexpr int32_t kTileSize = 1 << Shift;

  ~CBlockImageOf() override { Clear(); }

  static constexpr int32_t kTilePixels = kTileSize * kTileSize;
  // Row i of a tile starts i × kTileSize pixels into its memory.
  static constexpr TRowOffset kRowStride = kTileSize * static_cast<TRowOffset>(sizeof(Pixel));

  // A view over the tile's memory, made for the caller (not valid for a
  // tile without memory). Making one costs a few stores; none is kept.
  static View ViewOf(const TBlockTile& tile) { return View(tile.Data(), RowOffsets(), kTileSize); }
  // The same tile memory as a raster address, for the span loops.
  static TRasterAddr AddrOf(const TBlockTile& tile) {
    TRasterAddr addr;
    addr.Width = addr.Height = kTileSize;
    addr.Bits = tile.Data();
    addr.RowOffsets = RowOffsets();
    return addr;
  }
  // The kind's row table, shared by every view.
  static const TRowOffset* RowOffsets() {
    static const auto table = [] {
      struct {
        TRowOffset rows[kTileSize];
      } t{};
      for (int32_t i = 0; i < kTileSize; ++i) t.rows[i] = i * kRowStride;
      return t;
    }();
    return table.rows;
  }

  // Memory filled with the tile's Uniform.
  bool AllocTile(TBlockTile& tile) override {
    if (tile.Allocated()) return true;
    if (!CBlockImage::AllocTile(tile)) return false;
    Pixel* p = reinterpret_cast<Pixel*>(tile.Data());
    std::fill(p, p + kTilePixels, static_cast<Pixel>(tile.Uniform));
    return true;
  }
  void* PixelAddress(int32_t x, int32_t y, bool allocate) override {
    TBlockTile* tile = TileAtPixel(x, y, allocate);
    if (!tile || !tile->Allocated()) return nullptr;
    return TilePixel(*tile, x, y);
  }

  // The Uniform of an unallocated tile (its low byte for 8-bit images),
  // else the stored pixel; 0 outside the tile grid.
  Pixel GetPixel(int32_t x, int32_t y) const {
    const TBlockTile* tile = TileAtPixel(x, y);
    if (!tile) return 0;
    return tile->Allocated() ? *TilePixel(*tile, x, y) : static_cast<Pixel>(tile->Uniform);
  }
  Pixel GetPixelClamped(int32_t x, int32_t y) const {
    return GetPixel(ClampInt(x, 0, Width() - 1), ClampInt(y, 0, Height() - 1));
  }
  // out[i] := GetPixelClamped(x, y0 + i) for i = 0 .. count − 1, a tile at a
  // time (the column sums of the brush's blur).
  void GetColumnClamped(int32_t x, int32_t y0, int32_t count, Pixel* out) const {
    if (Width() <= 0 || Height() <= 0 || count <= 0) return;
    x = ClampInt(x, 0, Width() - 1);
    int64_t y = y0;
    const int64_t end = int64_t{y0} + count;
    Pixel* o = out;
    if (y < 0) {
      const Pixel top = GetPixel(x, 0);
      for (; y < 0 && y < end; ++y) *o++ = top;
    }
    while (y < end && y < Height()) {
      const int32_t row = static_cast<int32_t>(y);
      const int64_t run = std::min<int64_t>({end - y, kTileSize - (row & (kTileSize - 1)), Height() - y});
      const TBlockTile* tile = TileAtPixel(x, row);
      if (tile && tile->Allocated()) {
        for (int32_t k = 0; k < run; ++k) *o++ = *TilePixel(*tile, x, row + k);
      } else {
        const Pixel v = tile ? static_cast<Pixel>(tile->Uniform) : Pixel{0};
        for (int32_t k = 0; k < run; ++k) *o++ = v;
      }
      y += run;
    }
    if (y < end) {
      const Pixel bottom = GetPixel(x, Height() - 1);
      for (; y < end; ++y) *o++ = bottom;
    }
  }
  // Allocates the tile; false outside the grid or when it cannot be had.
  bool SetPixel(int32_t x, int32_t y, Pixel value) {
    Pixel* p = PixelPtr(x, y);
    if (p) *p = value;
    return p != nullptr;
  }
  // Allocates the tile and gives the pixel's address; null outside the grid
  // or when the tile cannot be had.
  Pixel* PixelPtr(int32_t x, int32_t y) { return static_cast<Pixel*>(PixelAddress(x, y, true)); }
  Pixel* PixelPtrClamped(int32_t x, int32_t y) {
    return PixelPtr(ClampInt(x, 0, Width() - 1), ClampInt(y, 0, Height() - 1));
  }

  // Frees every allocated tile whose pixels (the hidden part of edge tiles
  // included) all equal its first, keeping that value as its Uniform.
  // Returns the number freed.
  // A table left wholly uniform goes back to the shared one
  // (ShareTableIfUniform): tile records handed out before are gone then.
  int32_t CompactTiles() {
    int32_t freed = 0;
    for (int32_t i = 0; AllocatedTileCount() > 0 && i < TileCount(); ++i) {
      TBlockTile& tile = TileAt(i);
      if (!tile.Allocated() || !AllPixelsEqual(tile)) continue;
      Pixel first;
      std::memcpy(&first, tile.Data(), sizeof first);
      tile.Uniform = first;
      FreeTile(tile);
      ++freed;
    }
    ShareTableIfUniform();
    TilesChanged();
    return freed;
  }

  // CompactTiles over the tiles that meet rect alone (clipped to the
  // image): after a write to a rect, the tiles it could have made uniform.
  // A table left wholly uniform goes back to the shared one, as above.
  int32_t CompactTilesIn(TRectXYWH rect) {
    if (!TileCount() || !ClipXYWH(rect)) return 0;
    // Without tile memory (a shared table among them) nothing is freed.
    if (AllocatedTileCount() == 0) {
      ShareTableIfUniform();
      return 0;
    }
    int32_t freed = 0;
    const int32_t lastRow = (rect.y + rect.h - 1) >> Shift, lastColumn = (rect.x + rect.w - 1) >> Shift;
    for (int32_t row = rect.y >> Shift; row <= lastRow; ++row)
      for (int32_t column = rect.x >> Shift; column <= lastColumn; ++column) {
        TBlockTile& tile = *GetTile(column, row, false);
        if (!tile.Allocated() || !AllPixelsEqual(tile)) continue;
        Pixel first;
        std::memcpy(&first, tile.Data(), sizeof first);
        tile.Uniform = first;
        FreeTile(tile);
        ++freed;
      }
    if (freed > 0) {
      ShareTableIfUniform();
      TilesChanged();
    }
    return freed;
  }

  TRectXYWH WholeRect() const { return {0, 0, Width(), Height()}; }

 protected:
  CBlockImageOf(int32_t width, int32_t height, uint32_t defaultUniform)
      : CBlockImage(width, height, static_cast<int32_t>(sizeof(Pixel)), Shift, defaultUniform) {}

  // A piece or point in its tile's own coordinates.
  static TRectXYWH Local(const TRectXYWH& piece) {
    return {piece.x & (kTileSize - 1), piece.y & (kTileSize - 1), piece.w, piece.h};
  }
  static TPoint Local(const TPoint& p) { return {p.x & (kTileSize - 1), p.y & (kTileSize - 1)}; }
  static TPoint LocalPoint(const TRectXYWH& piece) { return Local(TPoint{piece.x, piece.y}); }
  // The pixel (x, y) in the memory of its tile (known to be allocated).
  static Pixel* TilePixel(const TBlockTile& tile, int32_t x, int32_t y) {
    return reinterpret_cast<Pixel*>(tile.Data()) + (y & (kTileSize - 1)) * kTileSize + (x & (kTileSize - 1));
  }

  // The walk of the row transfers of the image files: count pixels of row y
  // from x, stopping at the right edge, first up to the next tile border,
  // then a tile at a time; each piece's tile is allocated and handed to
  // access(tile or null, x, offset in the row data, length), which tells
  // whether it moved the piece. The start and count come from files: a
  // negative one is refused like a bad row (0), never turned into an
  // address. Returns the pixels moved.
  template <class Access>
  int32_t RowWalk(int32_t x, int32_t y, int32_t count, Access access) {
    if (!IsValid() || y < 0 || y >= Height() || x < 0 || x >= Width() || count <= 0) return 0;
    TOperation operation(*this);
    const int32_t n = std::min(count, Width() - x);
    int32_t done = 0, moved = 0;
    while (done < n) {
      const int32_t piece = std::min(kTileSize - ((x + done) & (kTileSize - 1)), n - done);
      if (access(TileAtPixel(x + done, y, true), x + done, done, piece)) moved += piece;
      done += piece;
    }
    return moved;
  }

 private:
  static bool AllPixelsEqual(const TBlockTile& tile) {
    // The first pixel repeated over eight bytes, compared a tile row at a
    // time (a loop of plain words the compiler widens).
    const uint8_t* data = tile.Data();
    uint8_t bytes[8];
    for (size_t i = 0; i < sizeof bytes; i += sizeof(Pixel)) std::memcpy(bytes + i, data, sizeof(Pixel));
    uint64_t pattern;
    std::memcpy(&pattern, bytes, sizeof pattern);
    constexpr int32_t kRowBytes = kTileSize * static_cast<int32_t>(sizeof(Pixel));
    static_assert(kRowBytes % 8 == 0, "a tile row is whole words");
    for (int32_t row = 0; row < kTileSize; ++row, data += kRowBytes) {
      uint64_t differ = 0;
      for (int32_t k = 0; k < kRowBytes; k += 8) {
        uint64_t word;
        std::memcpy(&word, data + k, sizeof word);
        differ |= word ^ pattern;
      }
      if (differ != 0) return false;
    }
    return true;
  }
};

}  // namespace kp
