/*
 * Backs 32-bit and 8-bit pixel rasters with large anonymous mappings and tracks which parts are in
 * use. Resize charges the memory budget, reserves addresses and installs them as the pixel block;
 * Release undoes this, and a failed Resize gives back what it took. The 32-bit raster keeps a
 * state for each tile in a block that views share with their owner, and Make is where tiles become
 * usable. The 8-bit raster keeps no such states and asks the system which pages are resident
 * before it clears or scans.
 */
#include "raster/sparse_raster.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <vector>

#include "raster/address_check.h"
#include "raster/memory.h"

namespace kp {

namespace {

constexpr uint64_t kPage = 4096;

uint64_t PageRound(uint64_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

// Address space for bytes, written pages only becoming memory; null when the
// system refuses. Small pages: a large page would make a whole 2 MiB
// resident for one tile's row.
uint8_t* Reserve(uint64_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
  void* p = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  madvise(p, static_cast<size_t>(bytes), MADV_NOHUGEPAGE);
  return static_cast<uint8_t*>(p);
}

}  // namespace

// ---- TSparseMTC ----------------------------------------------------------------------------

TSparseMTC::~TSparseMTC() { TSparseMTC::Release(); }

void TSparseMTC::Init() { TSparseMTC::Release(); }

// Also ends a view: own_ is null there, so nothing is unmapped or discharged. For an owner the
// checker's marks are cleared before munmap, since the system may hand the same addresses to
// another mapping later.
void TSparseMTC::Release() {
  if (own_) {
    addresscheck::Clear(own_->base, own_->length);
    munmap(own_->base, static_cast<size_t>(own_->length));
    GuardedDischarge(own_->charged);
    own_.reset();
  }
  tiles_ = nullptr;
  CDibCore::Release();
}

bool TSparseMTC::Resize(int32_t width, int32_t height) {
  Release();
  uint64_t bytes = 0;
  if (!CheckedByteSize(width, height, 4, bytes)) {
    if (width != 0 && height != 0) LogResizeFailure("TMTC");
    return false;
  }
  // Rows are padded to whole pages: 1000 pixels are 4000 bytes and take 4096, 1025 pixels are 4100
  // bytes and take 8192.
  const uint64_t rowBytes = PageRound(static_cast<uint64_t>(width) * 4);
  uint64_t length = 0;
  // The charge comes last in the condition, so a refusal here leaves none to give back. It covers
  // the unpadded bytes, and the same number is kept in charged for the discharge.
  if (!MulSize(rowBytes, static_cast<uint64_t>(height), length) || length > PTRDIFF_MAX ||
      !GuardedCharge(bytes)) {
    LogResizeFailure("TMTC");
    return false;
  }
  auto tiles = std::unique_ptr<TTiles>(new (std::nothrow) TTiles);
  uint8_t* base = Reserve(length);
  const int32_t columns = (width + kTileWidth - 1) / kTileWidth;
  const int32_t rows = (height + kTileRows - 1) / kTileRows;
  if (tiles && base)
    tiles->made.reset(new (std::nothrow) std::atomic<uint8_t>[static_cast<size_t>(columns) * rows]());
  if (!tiles || !base || !tiles->made ||
      !InstallBlock(width, height, {}, base, static_cast<TRowOffset>(rowBytes), false)) {
    if (base) munmap(base, static_cast<size_t>(length));
    GuardedDischarge(bytes);
    CDibCore::Release();
    LogResizeFailure("TMTC");
    return false;
  }
  // Nothing is made yet: every pixel is out of bounds for the checker.
  addresscheck::Mark(base, length);
  tiles->base = base;
  tiles->length = length;
  tiles->charged = bytes;
  tiles->rowBytes = static_cast<TRowOffset>(rowBytes);
  tiles->width = width;
  tiles->height = height;
  tiles->columns = columns;
  tiles->rows = rows;
  tiles->plain.AttachView(width, height, base, RowOffsets);
  own_ = std::move(tiles);
  tiles_ = own_.get();
  return true;
}

int32_t TSparseMTC::Stride() const { return tiles_ ? static_cast<int32_t>(tiles_->rowBytes / 4) : Width; }

// Has no effect on a view, whose own_ is null. Tiles already made keep their pixels; the source
// serves those made from now on.
void TSparseMTC::SetSource(ISparseSource* source) {
  if (own_) own_->source = source;
}

// The view starts at the owner's pixel (0, 0), so a tile has the same column and row number
// through either raster. own_ stays null, which leaves the unmapping to the owner.
void TSparseMTC::AttachSparseView(const TSparseMTC& owner, int32_t width, int32_t height) {
  Release();
  if (!owner.tiles_) return;
  CDibCore::AttachView(std::min(width, owner.Width), std::min(height, owner.Height), owner.Bits,
                       owner.RowOffsets);
  tiles_ = owner.tiles_;
}

bool TSparseMTC::Touch(TRectXYWH rect) const { return Make(rect, false); }

bool TSparseMTC::TouchToOverwrite(TRectXYWH rect) const { return Make(rect, true); }

// The first pass takes no lock and returns if every tile is made; otherwise the whole range is
// gone over again under the lock. Tile sizes come from the owner's width and height, so a touch
// through a narrow view still makes whole tiles.
bool TSparseMTC::Make(TRectXYWH rect, bool overwrite) const {
  if (!tiles_ || !ClipXYWH(rect)) return true;
  const TTileRange range = RangeOf(rect);
  bool all = true;
  for (int32_t row = range.r0; all && row <= range.r1; ++row)
    for (int32_t column = range.c0; column <= range.c1; ++column)
      if (!TileMade(column, row)) {
        all = false;
        break;
      }
  if (all) return true;
  TTiles& t = *tiles_;
  const int32_t right = rect.x + rect.w, bottom = rect.y + rect.h;
  // Held while the source runs. std::mutex is not recursive, so MakeRect must write through the
  // view it is given and must not touch an unmade tile of this raster.
  const std::lock_guard<std::mutex> hold(t.lock);
  for (int32_t row = range.r0; row <= range.r1; ++row)
    for (int32_t column = range.c0; column <= range.c1; ++column) {
      std::atomic<uint8_t>& made = t.made[static_cast<size_t>(row) * static_cast<size_t>(t.columns) + column];
      // Another thread may have made the tile between the first pass and the lock. Relaxed order
      // is enough because kMade is stored under this same lock.
      if (made.load(std::memory_order_relaxed) == kMade) continue;
      const int32_t x = column * kTileWidth, y = row * kTileRows;
      const TRectXYWH tile{x, y, std::min(kTileWidth, t.width - x), std::min(kTileRows, t.height - y)};
      for (int32_t j = 0; j < tile.h; ++j)
        addresscheck::Clear(PixelAddress32(t.plain, tile.x, tile.y + j), static_cast<size_t>(tile.w) * 4);
      // A tile the writer covers whole gets its pixels from the writer.
      const bool covered = overwrite && tile.x >= rect.x && tile.y >= rect.y && tile.x + tile.w <= right &&
                           tile.y + tile.h <= bottom;
      // With a width of 2500, overwriting x 0 to 1499 over full tile rows covers column 0, which
      // skips the source; column 1 ends at 2048, so the source fills it first for the pixels from
      // 1500 on.
      if (t.source && !covered) t.source->MakeRect(t.plain, tile);
      // Stored after the source has written; the release pairs with the acquire in TileMade, so a
      // thread that sees kMade without the lock also sees those pixels.
      made.store(kMade, std::memory_order_release);
      t.madeCount.fetch_add(1, std::memory_order_relaxed);
      t.madeTotal.fetch_add(1, std::memory_order_relaxed);
    }
  return true;
}

bool TSparseMTC::Holds(TRectXYWH rect) const {
  if (!ClipXYWH(rect)) return true;
  if (!tiles_) return IsValid();
  const TTileRange range = RangeOf(rect);
  for (int32_t row = range.r0; row <= range.r1; ++row)
    for (int32_t column = range.c0; column <= range.c1; ++column)
      if (!TileMade(column, row)) return false;
  return true;
}

void TSparseMTC::ForgetAll() {
  if (!tiles_ || tiles_->madeCount.load(std::memory_order_relaxed) == 0) return;
  TTiles& t = *tiles_;
  for (int32_t row = 0; row < t.rows; ++row) {
    bool any = false;
    for (int32_t column = 0; column < t.columns; ++column) {
      std::atomic<uint8_t>& made = t.made[static_cast<size_t>(row) * static_cast<size_t>(t.columns) + column];
      if (made.load(std::memory_order_relaxed) != kMade) continue;
      // kKept rather than kNever, so HeldBytes goes on counting the tile's memory; to Make both
      // mean not made.
      made.store(kKept, std::memory_order_relaxed);
      any = true;
    }
    if (!any) continue;
    // A row of tiles is one run of memory: its rows lie one after another.
    const int32_t y = row * kTileRows, h = std::min(kTileRows, t.height - y);
    addresscheck::Mark(t.base + static_cast<uint64_t>(y) * static_cast<uint64_t>(t.rowBytes),
                       static_cast<uint64_t>(h) * static_cast<uint64_t>(t.rowBytes));
  }
  t.madeCount.store(0, std::memory_order_relaxed);
}

void TSparseMTC::ForgetRect(TRectXYWH rect) {
  if (!tiles_ || !ClipXYWH(rect)) return;
  TTiles& t = *tiles_;
  // Compared with the owner's size, not this raster's: a rect that fills a smaller view must not
  // forget the tiles beyond it.
  if (rect.x == 0 && rect.y == 0 && rect.w >= t.width && rect.h >= t.height) {
    ForgetAll();
    return;
  }
  const int32_t right = rect.x + rect.w, bottom = rect.y + rect.h;
  const TTileRange range = RangeOf(rect);
  for (int32_t row = range.r0; row <= range.r1; ++row) {
    // Cut at the picture's bottom: with a height of 100 the last row of tiles has y = 96 and h =
    // 4, so a rect ending at 100 covers it whole.
    const int32_t y = row * kTileRows, h = std::min(kTileRows, t.height - y);
    // Only tiles the rect covers whole (as far as the picture goes).
    if (y < rect.y || y + h > bottom) continue;
    std::atomic<uint8_t>* made = &t.made[static_cast<size_t>(row) * static_cast<size_t>(t.columns)];
    for (int32_t column = range.c0; column <= range.c1; ++column) {
      const int32_t x = column * kTileWidth, w = std::min(kTileWidth, t.width - x);
      if (x < rect.x || x + w > right) continue;
      if (made[column].load(std::memory_order_relaxed) != kMade) continue;
      made[column].store(kKept, std::memory_order_relaxed);
      t.madeCount.fetch_sub(1, std::memory_order_relaxed);
      for (int32_t j = 0; j < h; ++j)
        addresscheck::Mark(PixelAddress32(t.plain, x, y + j), static_cast<size_t>(w) * 4);
    }
  }
}

int32_t TSparseMTC::HeldTiles() const {
  return tiles_ ? tiles_->madeCount.load(std::memory_order_relaxed) : 0;
}

int64_t TSparseMTC::HeldBytes() const {
  if (!tiles_) return IsValid() ? ByteSize() : 0;
  int64_t bytes = 0;
  for (int32_t row = 0; row < tiles_->rows; ++row)
    for (int32_t column = 0; column < tiles_->columns; ++column)
      if (tiles_->made[static_cast<size_t>(row) * static_cast<size_t>(tiles_->columns) + column].load(
              std::memory_order_relaxed) != kNever) {
        const int32_t x = column * kTileWidth, y = row * kTileRows;
        bytes += int64_t{std::min(kTileWidth, tiles_->width - x)} * std::min(kTileRows, tiles_->height - y) * 4;
      }
  return bytes;
}

int64_t TSparseMTC::TilesMade() const {
  return tiles_ ? tiles_->madeTotal.load(std::memory_order_relaxed) : 0;
}

int32_t TSparseMTC::TileColumns() const { return tiles_ ? tiles_->columns : 0; }

int32_t TSparseMTC::TileRowCount() const { return tiles_ ? tiles_->rows : 0; }

// ---- TSparseChannel ------------------------------------------------------------------------

TSparseChannel::~TSparseChannel() { TSparseChannel::Release(); }

void TSparseChannel::Init() { TSparseChannel::Release(); }

void TSparseChannel::Unmap() {
  if (!base_) return;
  munmap(base_, static_cast<size_t>(length_));
  GuardedDischarge(charged_);
  base_ = nullptr;
  length_ = charged_ = 0;
}

void TSparseChannel::Release() {
  Unmap();
  CDibCore::Release();
}

bool TSparseChannel::Resize(int32_t width, int32_t height) {
  Release();
  if (width == 0 || height == 0) return false;
  uint64_t bytes = 0;
  if (!CheckedByteSize(width, height, 1, bytes) || !GuardedCharge(bytes)) {
    LogResizeFailure("TChannel");
    return false;
  }
  // Unlike in the 32-bit raster, rows follow one another without padding and only the total is
  // rounded: 1000 × 10 is charged as 10000 bytes and reserves 12288. One page can therefore hold
  // parts of several rows.
  const uint64_t length = PageRound(bytes);
  uint8_t* base = Reserve(length);
  if (!base || !InstallBlock(width, height, {}, base, width, true)) {
    if (base) munmap(base, static_cast<size_t>(length));
    GuardedDischarge(bytes);
    CDibCore::Release();
    LogResizeFailure("TChannel");
    return false;
  }
  base_ = base;
  length_ = length;
  charged_ = bytes;
  return true;
}

void TSparseChannel::Zero() {
  if (base_) FillRect({0, 0, Width, Height}, 0);
}

// Takes one mincore snapshot in the constructor and answers ForEachRun from it, so a page that
// becomes resident later is not noticed. It refers to the channel and must not outlive it.
class TSparseChannel::TResidency {
 public:
  TResidency(const TSparseChannel& channel, int32_t y0, int32_t y1) : channel_(channel) {
    if (!channel.base_ || y0 >= y1) return;
    // Bottom-up rows: the last row of the range lies lowest in memory.
    const uint64_t low = static_cast<uint64_t>(channel.RowOffsets[y1 - 1]);
    // The end of the range's first row, exclusive. For a 1000 × 10 channel and rows 2 to 4, low is
    // 5000 and high is 7000 + 1000 = 8000, so first_ is 1 and count is 2 − 1 = 1 page.
    const uint64_t high = static_cast<uint64_t>(channel.RowOffsets[y0]) + static_cast<uint64_t>(channel.Width);
    first_ = low / kPage;
    const uint64_t count = (high + kPage - 1) / kPage - first_;
    pages_.resize(static_cast<size_t>(count));
    // The address is page-aligned, as mincore demands, because base_ comes from mmap. If the call
    // fails, every page passes as held: the callers then read more but skip no pixel.
    if (mincore(channel.base_ + first_ * kPage, static_cast<size_t>(count * kPage), pages_.data()) != 0)
      std::fill(pages_.begin(), pages_.end(), 1);
  }
  // y must be one of the rows given to the constructor, since pages_ is indexed from first_. fn
  // gets half-open x ranges within the row. With a width of 3000, a row at offset 3000 fills bytes
  // 3000 to 5999; if only page 1 is held, the run starts at 4096 and fn gets (1096, 3000).
  template <class Fn>
  void ForEachRun(int32_t y, int32_t x, int32_t w, Fn&& fn) const {
    if (pages_.empty() || w <= 0) return;
    const uint64_t row = static_cast<uint64_t>(channel_.RowOffsets[y]);
    const uint64_t begin = row + static_cast<uint64_t>(x), end = begin + static_cast<uint64_t>(w);
    int64_t runStart = -1;
    for (uint64_t page = begin / kPage; page * kPage < end; ++page) {
      const bool held = pages_[static_cast<size_t>(page - first_)] & 1;
      const uint64_t from = std::max(begin, page * kPage);
      if (held && runStart < 0) runStart = static_cast<int64_t>(from);
      if (!held && runStart >= 0) {
        fn(static_cast<int32_t>(static_cast<uint64_t>(runStart) - row), static_cast<int32_t>(from - row));
        runStart = -1;
      }
    }
    if (runStart >= 0) fn(static_cast<int32_t>(static_cast<uint64_t>(runStart) - row), static_cast<int32_t>(end - row));
  }

 private:
  const TSparseChannel& channel_;
  std::vector<uint8_t> pages_;
  uint64_t first_ = 0;
};

bool TSparseChannel::FillRect(TRectXYWH rect, uint8_t value) {
  if (value != 0 || !base_) return TChannel::FillRect(rect, value);
  if (!ClipXYWH(rect)) return false;
  const TResidency residency(*this, rect.y, rect.y + rect.h);
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
    residency.ForEachRun(y, rect.x, rect.w, [&](int32_t x0, int32_t x1) {
      uint8_t* run = PixelAddress8(*this, x0, y);
      // Checked before it is written, because a write would give a page that was only read memory
      // of its own.
      if (!AllZeroBytes(run, x1 - x0)) FillBytes(run, 0, x1 - x0);
    });
  return true;
}

bool TSparseChannel::AnyNonZero(TRectXYWH rect) const {
  if (!base_) return TChannel::AnyNonZero(rect);
  if (!ClipXYWH(rect)) return false;
  const TResidency residency(*this, rect.y, rect.y + rect.h);
  bool any = false;
  for (int32_t y = rect.y; y < rect.y + rect.h && !any; ++y)
    residency.ForEachRun(y, rect.x, rect.w, [&](int32_t x0, int32_t x1) {
      any = any || !AllZeroBytes(PixelAddress8(*this, x0, y), x1 - x0);
    });
  return any;
}

bool TSparseChannel::GetContentBounds(TRectLTRB& rect) const {
  if (!base_) return TChannel::GetContentBounds(rect);
  const TResidency residency(*this, 0, Height);
  int32_t left = Width, right = -1, top = -1, bottom = -1;
  for (int32_t y = 0; y < Height; ++y)
    residency.ForEachRun(y, 0, Width, [&](int32_t x0, int32_t x1) {
      const uint8_t* row = PixelAddress8(*this, 0, y);
      if (AllZeroBytes(row + x0, x1 - x0)) return;
      int32_t i = x0;
      while (i < x1 && row[i] == 0) ++i;
      if (i == x1) return;
      int32_t j = x1 - 1;
      while (row[j] == 0) --j;
      left = std::min(left, i);
      right = std::max(right, j);
      // Rows come in ascending y, so the first hit fixes top and the last one leaves bottom.
      if (top < 0) top = y;
      bottom = y;
    });
  if (top < 0) return false;
  rect = {left, top, right + 1, bottom + 1};
  return true;
}

int64_t TSparseChannel::HeldBytes() const {
  if (!base_) return IsValid() ? ByteSize() : 0;
  // A page counts when it is present and mapped here alone: a page only
  // read maps the system's shared zero page, which holds nothing of ours.
  // The system's page map tells them apart; without it, every page mapped
  // counts.
  const uint64_t pages = length_ / kPage;
  // pagemap holds one 8-byte entry per virtual page, so a page's entry lies at its page number
  // times 8.
  const uint64_t first = reinterpret_cast<uintptr_t>(base_) / kPage;
  int64_t held = 0;
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    uint64_t entries[512];
    uint64_t done = 0;
    while (done < pages) {
      const uint64_t count = std::min<uint64_t>(512, pages - done);
      const ssize_t got = pread(fd, entries, count * 8, static_cast<off_t>((first + done) * 8));
      // A short read or an error leaves done below pages, which sends the count to mincore below.
      if (got != static_cast<ssize_t>(count * 8)) break;
      for (uint64_t i = 0; i < count; ++i)
        held += (entries[i] >> 63 & 1) && (entries[i] >> 56 & 1) ? 1 : 0;
      done += count;
    }
    close(fd);
    // Limited to ByteSize because the last page can reach past the channel: 3 pages are 12288
    // bytes for a 10000-byte channel.
    if (done == pages) return std::min<int64_t>(held * static_cast<int64_t>(kPage), ByteSize());
    held = 0;
  }
  unsigned char vector[4096];
  for (uint64_t at = 0; at < pages; at += sizeof vector) {
    const uint64_t count = std::min<uint64_t>(sizeof vector, pages - at);
    if (mincore(base_ + at * kPage, static_cast<size_t>(count * kPage), vector) != 0) break;
    for (uint64_t i = 0; i < count; ++i) held += vector[i] & 1;
  }
  return std::min<int64_t>(held * static_cast<int64_t>(kPage), ByteSize());
}

}  // namespace kp
