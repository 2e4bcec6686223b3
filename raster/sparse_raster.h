// Flat rasters that hold memory only where they are used: the address
// space of the whole picture is reserved at once, so that every routine
// that addresses pixels through the row table works on them unchanged, and
// the system gives a page memory of its own only when it is first written.
//
// TSparseMTC (32 bits per pixel) is cut into tiles of kTileWidth ×
// kTileRows pixels; its rows start on page boundaries, so that a tile's row
// is one page (the last column's a part of one). A tile is made the first
// time anyone asks for it (Touch): its pixels are filled by the raster's
// source (ISparseSource: what the picture holds there, for example the
// pixels of a layer) and from then on it is ordinary memory. A tile not
// made holds nothing: whoever reads or writes pixels asks for their rect
// first. TMTC's own rect routines ask themselves, so do the routines of the
// tiled images that write into or read from a flat raster
// (raster/blockvmtc.h); loops that address pixels directly call Touch for
// the rect they visit. In builds with the address checker, the pixels of
// tiles not made are marked, so that a loop that forgot to ask is reported
// where it reads.
//
// A tile given up (ForgetAll, ForgetRect) keeps its memory until the
// raster is released: made again, it is filled where it lies, without the
// system first handing out and clearing fresh pages (on a large picture
// that costs more than the fill). Release gives everything back.
//
// TSparseChannel (8 bits per pixel) needs no tiles: a page never written
// reads 0, which is what an unused channel holds, so it is correct without
// asking; only the pages written take memory, until the channel is
// released.
//
// Both refuse a size as a flat raster of the same size would be refused:
// the whole picture is charged to the guarded allocator's budget while the
// reservation lasts (raster/memory.h), though only the pages written are
// resident.
//
// Threads: Touch may run on several threads at once (a tile is made by one
// of them, under a lock); ForgetAll, ForgetRect, Resize and Release not
// while anyone else uses the raster.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "raster/dib.h"

namespace kp {

// Fills a tile of a sparse raster the first time it is touched: the rect's
// pixels of `pixels` (a view over the raster's memory, laid out like it,
// on which Touch asks nothing) get what the picture holds there.
class ISparseSource {
 public:
  virtual ~ISparseSource() = default;
  virtual void MakeRect(TMTC& pixels, const TRectXYWH& rect) = 0;
};

class TSparseMTC : public TMTC {
 public:
  static constexpr int32_t kTileWidth = 1024;  // one 4 KiB page of a row
  static constexpr int32_t kTileRows = 32;     // the layers' tile rows

  TSparseMTC() = default;
  ~TSparseMTC() override;

  // Reserves a width × height picture with no tile made (its rows whole
  // pages apart); false, the raster empty, when the size is refused or the
  // system gives no address space. A view (AttachSparseView) is given up.
  bool Resize(int32_t width, int32_t height) override;
  void Init() override;
  void Release() override;
  int32_t Stride() const override;
  // Every tile the clipped rect meets is made; true also when nothing is
  // left. Also on a view: the owner's tiles.
  bool Touch(TRectXYWH rect) const override;
  bool TouchToOverwrite(TRectXYWH rect) const override;

  // The source the tiles are made from (null: tiles are made transparent
  // black, 0). The caller keeps it alive while the raster is reserved.
  void SetSource(ISparseSource* source);
  // Lays this raster over the first width × height pixels of owner (at
  // most its size), sharing its memory and tiles: Touch on the view makes
  // the owner's. The view must not outlive the owner's reservation.
  void AttachSparseView(const TSparseMTC& owner, int32_t width, int32_t height);

  // Every tile is not made again: the next touch makes it afresh from the
  // source (in the memory it had).
  void ForgetAll();
  // The tiles the clipped rect covers whole are not made again; the others
  // it meets stay as they are.
  void ForgetRect(TRectXYWH rect);
  // Whether every tile the clipped rect meets is made (true for an empty
  // rect).
  bool Holds(TRectXYWH rect) const;
  // fn(piece) for each part of the clipped rect that lies in a tile made,
  // row of tiles by row of tiles, left to right (a run of made tiles in one
  // row of tiles is one piece).
  template <class Fn>
  void ForEachHeldPiece(TRectXYWH rect, Fn&& fn) const;
  // Tiles made; the pixel bytes of the tiles that have memory, made or
  // given up (what the raster holds in memory, the page padding of rows not
  // counted).
  int32_t HeldTiles() const;
  int64_t HeldBytes() const;
  // Tiles made since the picture was reserved, those given up since
  // included (the most a command held at once is at most this).
  int64_t TilesMade() const;
  int32_t TileColumns() const;
  int32_t TileRowCount() const;

 private:
  struct TTiles;
  // A tile's state: never made (no memory), made, given up (its memory
  // kept).
  enum : uint8_t { kNever = 0, kMade = 1, kKept = 2 };
  // The tile range a clipped rect meets.
  struct TTileRange {
    int32_t c0, r0, c1, r1;  // inclusive
  };
  TTileRange RangeOf(const TRectXYWH& clipped) const;
  // Touch; with overwrite, a tile the clipped rect covers whole is not
  // filled by the source (its writer sets every pixel).
  bool Make(TRectXYWH rect, bool overwrite) const;
  bool TileMade(int32_t column, int32_t row) const;

  // The reservation and its tile states; a view points at its owner's.
  std::unique_ptr<TTiles> own_;
  TTiles* tiles_ = nullptr;
};

class TSparseChannel : public TChannel {
 public:
  TSparseChannel() = default;
  ~TSparseChannel() override;

  // Reserves a width × height channel, every byte 0; false, the channel
  // empty, when the size is refused or the system gives no address space.
  bool Resize(int32_t width, int32_t height) override;
  void Init() override;
  void Release() override;
  // Every byte 0 again: only the pages the system holds are looked at, and
  // only the runs not 0 written (the pages stay with the channel).
  void Zero();
  // As a channel's, reading only the pages the system holds for it: a page
  // it does not hold was never written and reads 0. (A read of such a page
  // may give it memory: on some systems a page read becomes one of the
  // process's own.)
  bool FillRect(TRectXYWH rect, uint8_t value) override;
  bool GetContentBounds(TRectLTRB& rect) const override;
  bool AnyNonZero(TRectXYWH rect) const override;
  // The bytes of the pages written (0 without a reservation).
  int64_t HeldBytes() const;

 private:
  void Unmap();
  // fn(x0, x1) for the runs of row y's pixels [x, x + w) that lie in pages
  // the system holds, by the residency of rows y0 .. y1 − 1 (one look for
  // all of them).
  class TResidency;
  uint8_t* base_ = nullptr;
  uint64_t length_ = 0;
  uint64_t charged_ = 0;
};

// ---- inline parts ------------------------------------------------------------------------

struct TSparseMTC::TTiles {
  uint8_t* base = nullptr;  // the reservation
  uint64_t length = 0;
  uint64_t charged = 0;
  TRowOffset rowBytes = 0;
  int32_t width = 0, height = 0;
  int32_t columns = 0, rows = 0;
  std::unique_ptr<std::atomic<uint8_t>[]> made;
  std::atomic<int32_t> madeCount{0};
  std::atomic<int64_t> madeTotal{0};
  std::mutex lock;
  ISparseSource* source = nullptr;
  TMTC plain;  // a view over the whole reservation for the source
};

inline TSparseMTC::TTileRange TSparseMTC::RangeOf(const TRectXYWH& r) const {
  return {r.x / kTileWidth, r.y / kTileRows, (r.x + r.w - 1) / kTileWidth, (r.y + r.h - 1) / kTileRows};
}

inline bool TSparseMTC::TileMade(int32_t column, int32_t row) const {
  return tiles_->made[static_cast<size_t>(row) * static_cast<size_t>(tiles_->columns) + column].load(
             std::memory_order_acquire) == kMade;
}

template <class Fn>
void TSparseMTC::ForEachHeldPiece(TRectXYWH rect, Fn&& fn) const {
  if (!tiles_ || !ClipXYWH(rect)) return;
  const TTileRange range = RangeOf(rect);
  const int32_t right = rect.x + rect.w, bottom = rect.y + rect.h;
  for (int32_t row = range.r0; row <= range.r1; ++row) {
    const int32_t top = std::max(rect.y, row * kTileRows);
    const int32_t end = std::min(bottom, (row + 1) * kTileRows);
    for (int32_t column = range.c0; column <= range.c1;) {
      if (!TileMade(column, row)) {
        ++column;
        continue;
      }
      const int32_t first = column;
      while (column <= range.c1 && TileMade(column, row)) ++column;
      const int32_t left = std::max(rect.x, first * kTileWidth);
      const int32_t last = std::min(right, column * kTileWidth);
      fn(TRectXYWH{left, top, last - left, end - top});
    }
  }
}

}  // namespace kp
