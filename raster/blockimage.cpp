#include "raster/blockimage.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "raster/host.h"
#include "raster/memory.h"
#include "raster/tile_memory.h"
#include "raster/texts.h"

namespace kp {

namespace tileblocks {

uint8_t** g_chunks[kMaxChunks];

namespace {
uint32_t g_nextId = 1;  // never handed out before

// The ids handed back. Never destroyed: images that live until the program
// ends may free their tiles after every static object is gone.
std::vector<uint32_t>& FreeIds() {
  static auto* ids = new std::vector<uint32_t>;
  return *ids;
}
}  // namespace

uint32_t Register(uint8_t* block) noexcept {
  std::vector<uint32_t>& free = FreeIds();
  uint32_t id;
  if (!free.empty()) {
    id = free.back();
    free.pop_back();
  } else {
    const uint32_t chunk = g_nextId >> kChunkShift;
    if (chunk >= static_cast<uint32_t>(kMaxChunks)) return 0;
    if (!g_chunks[chunk]) {
      g_chunks[chunk] = static_cast<uint8_t**>(std::calloc(size_t{1} << kChunkShift, sizeof(uint8_t*)));
      if (!g_chunks[chunk]) return 0;
    }
    // Room for every id handed out to come back, so that Unregister never
    // needs memory.
    if (free.capacity() < g_nextId) {
      try {
        free.reserve(std::max<size_t>({size_t{g_nextId}, 2 * free.capacity(), 4096}));
      } catch (const std::bad_alloc&) {
        return 0;
      }
    }
    id = g_nextId++;
  }
  g_chunks[id >> kChunkShift][id & kChunkMask] = block;
  return id;
}

void Unregister(uint32_t id) noexcept {
  g_chunks[id >> kChunkShift][id & kChunkMask] = nullptr;
  FreeIds().push_back(id);
}

}  // namespace tileblocks

// ---- tile tables --------------------------------------------------------------------------

// Every tile table is one guarded block: this head, then the records. An
// image's own table leaves the head unused (Users 0, not listed); a shared
// one is listed, holds Count records of {Uniform, no block} and counts the
// images that read it. An own table that becomes wholly uniform turns into
// a shared one where it lies, so that giving a table back needs no memory.
struct TSharedTileTable {
  uint32_t Uniform = 0;
  int32_t Count = 0;
  int64_t Users = 0;
  TSharedTileTable* Next = nullptr;
  TBlockTile* Records() { return reinterpret_cast<TBlockTile*>(this + 1); }
};
static_assert(sizeof(TSharedTileTable) % alignof(TBlockTile) == 0, "the records follow the head");

namespace {

// The shared tables, few at a time (one per tile count and value in use).
// A plain pointer, so that images freed after static objects are gone
// still find it.
TSharedTileTable* g_sharedTables = nullptr;

TSharedTileTable* HeadOf(TBlockTile* records) { return reinterpret_cast<TSharedTileTable*>(records) - 1; }

uint64_t TableBytes(int32_t count) {
  return sizeof(TSharedTileTable) + uint64_t(count) * sizeof(TBlockTile);
}

// A table block with its records unset; null when it cannot be had.
TSharedTileTable* NewTable(int32_t count) {
  void* block = GuardedAlloc(TableBytes(count));
  if (!block) return nullptr;
  auto* head = new (block) TSharedTileTable;
  head->Count = count;
  return head;
}

void FreeTable(TSharedTileTable* head) { GuardedFree(head); }

void FillRecords(TBlockTile* records, int32_t count, uint32_t uniform) {
  for (int32_t i = 0; i < count; ++i) {
    TBlockTile& tile = *new (&records[i]) TBlockTile;
    tile.Uniform = uniform;
  }
}

TSharedTileTable* FindShared(uint32_t uniform, int32_t count) {
  for (TSharedTileTable* t = g_sharedTables; t; t = t->Next)
    if (t->Count == count && t->Uniform == uniform) return t;
  return nullptr;
}

void ListShared(TSharedTileTable* table) {
  table->Next = g_sharedTables;
  g_sharedTables = table;
}

void UnlistShared(TSharedTileTable* table) {
  for (TSharedTileTable** link = &g_sharedTables; *link; link = &(*link)->Next)
    if (*link == table) {
      *link = table->Next;
      break;
    }
  table->Next = nullptr;
}

// The shared table of the value and count, made when there is none; null
// when it cannot be had. The caller is one more reader.
TSharedTileTable* AcquireShared(uint32_t uniform, int32_t count) {
  TSharedTileTable* table = FindShared(uniform, count);
  if (!table) {
    table = NewTable(count);
    if (!table) return nullptr;
    table->Uniform = uniform;
    FillRecords(table->Records(), count, uniform);
    ListShared(table);
  }
  ++table->Users;
  return table;
}

void ReleaseShared(TSharedTileTable* table) {
  if (--table->Users > 0) return;
  UnlistShared(table);
  FreeTable(table);
}

}  // namespace

int64_t CBlockImage::SharedTableBytes() {
  int64_t bytes = 0;
  for (TSharedTileTable* t = g_sharedTables; t; t = t->Next) bytes += static_cast<int64_t>(TableBytes(t->Count));
  return bytes;
}

void AlignRectToTiles(TRectXYWH& rect, int32_t tileSize) {
  const int32_t mask = tileSize - 1;
  const int32_t x = rect.x & ~mask, y = rect.y & ~mask;
  rect.w = (rect.x + rect.w - x + mask) & ~mask;
  rect.h = (rect.y + rect.h - y + mask) & ~mask;
  rect.x = x;
  rect.y = y;
}

// ---- TOperation --------------------------------------------------------------------------

CBlockImage::TOperation::TOperation(CBlockImage& image)
    : image_(image), failuresAtStart_(image.allocFailures_) {
  if (image_.operationDepth_++ == 0) image_.operationWarned_ = false;
}

CBlockImage::TOperation::~TOperation() { --image_.operationDepth_; }

// ---- CBlockImage ------------------------------------------------------------------------

CBlockImage::CBlockImage(int32_t width, int32_t height, int32_t bytesPerPixel, int32_t tileShift,
                         uint32_t defaultUniform)
    : defaultUniform_(defaultUniform) {
  InitTileGeometry(tileShift);
  SetGeometry(width, height, bytesPerPixel);
}

CBlockImage::~CBlockImage() { Clear(); }

void CBlockImage::InitTileGeometry(int32_t tileShift) {
  tileShift_ = tileShift;
  tileWidth_ = tileHeight_ = 1 << tileShift;
  tileMask_ = tileWidth_ - 1;
}

bool CBlockImage::SetGeometry(int32_t width, int32_t height, int32_t bytesPerPixel) {
  FreeTileTable();
  valid_ = false;
  bytesPerPixel_ = bytesPerPixel;
  tileByteSize_ = tileWidth_ * tileHeight_ * bytesPerPixel;
  // Sizes come from files too: anything beyond the limit is refused here,
  // before a table is sized from it.
  const bool ok = width >= 0 && height >= 0 && width <= kMaxTiledImageSide &&
                  height <= kMaxTiledImageSide && bytesPerPixel > 0;
  size_ = ok ? TRasterSize{width, height} : TRasterSize{};
  tilesAcross_ = (size_.Width + tileMask_) >> tileShift_;
  tilesDown_ = (size_.Height + tileMask_) >> tileShift_;
  return ok;
}

bool CBlockImage::BuildTiles() {
  const int64_t count = int64_t{tilesAcross_} * tilesDown_;
  if (count <= 0 || count > INT32_MAX) return false;
  FreeTileTable();
  // Every tile without memory, holding the kind's default: the shared
  // table of that value.
  TSharedTileTable* table = AcquireShared(defaultUniform_, static_cast<int32_t>(count));
  if (!table) return false;
  shared_ = table;
  table_ = table->Records();
  tileCount_ = static_cast<int32_t>(count);
  allocatedTiles_ = 0;
  return true;
}

uint32_t CBlockImage::SharedUniform() const { return shared_ ? shared_->Uniform : 0; }

bool CBlockImage::OwnTileTable() {
  if (!shared_) return true;
  TSharedTileTable* shared = shared_;
  if (shared->Users == 1) {
    // The only reader takes the table over where it lies.
    UnlistShared(shared);
    shared->Users = 0;
    shared_ = nullptr;
    return true;
  }
  TSharedTileTable* own = NewTable(tileCount_);
  if (!own) {
    ReportTileMemory();
    return false;
  }
  std::memcpy(static_cast<void*>(own->Records()), shared->Records(), size_t(tileCount_) * sizeof(TBlockTile));
  ReleaseShared(shared);
  shared_ = nullptr;
  table_ = own->Records();
  return true;
}

TBlockTile& CBlockImage::WritableTileAt(int32_t index) {
  if (OwnTileTable()) return table_[index];
  standIn_ = TBlockTile{};
  standIn_.Uniform = shared_->Uniform;
  return standIn_;
}

bool CBlockImage::SetAllUniform(uint32_t value) {
  if (!table_) return false;
  if (shared_) {
    if (shared_->Uniform == value) return true;
    if (shared_->Users == 1 && !FindShared(value, tileCount_)) {
      // The only reader, and no table of the value yet: this one becomes it.
      FillRecords(table_, tileCount_, value);
      shared_->Uniform = value;
      return true;
    }
    TSharedTileTable* table = AcquireShared(value, tileCount_);
    if (!table) {
      ReportTileMemory();
      return false;
    }
    ReleaseShared(shared_);
    shared_ = table;
    table_ = table->Records();
    return true;
  }
  for (int32_t i = 0; i < tileCount_; ++i) {
    FreeTile(table_[i]);
    table_[i].Uniform = value;
  }
  ShareTableIfUniform();
  return true;
}

bool CBlockImage::ShareTableIfUniform() {
  if (shared_) return true;
  if (!table_ || allocatedTiles_ != 0) return false;
  const uint32_t value = table_[0].Uniform;
  for (int32_t i = 1; i < tileCount_; ++i)
    if (table_[i].Uniform != value) return false;
  TSharedTileTable* own = HeadOf(table_);
  if (TSharedTileTable* table = FindShared(value, tileCount_)) {
    ++table->Users;
    FreeTable(own);
    shared_ = table;
    table_ = table->Records();
  } else {
    own->Uniform = value;
    own->Users = 1;
    ListShared(own);
    shared_ = own;
  }
  return true;
}

bool CBlockImage::SetSize(int32_t width, int32_t height) {
  Clear();
  valid_ = SetGeometry(width, height, bytesPerPixel_) && BuildTiles();
  TilesChanged();
  return valid_;
}

void CBlockImage::FreeTileTable() {
  if (table_) {
    if (shared_) {
      ReleaseShared(shared_);
      shared_ = nullptr;
    } else {
      for (int32_t i = 0; i < tileCount_; ++i) FreeTile(table_[i]);
      FreeTable(HeadOf(table_));
    }
  }
  table_ = nullptr;
  tileCount_ = 0;
  allocatedTiles_ = 0;
}

void CBlockImage::Clear() {
  FreeTileTable();
  size_ = {};
  tilesAcross_ = tilesDown_ = 0;
  valid_ = false;
  TilesChanged();
}

int64_t CBlockImage::BookkeepingBytes() const {
  const int64_t table = table_ && !shared_ ? static_cast<int64_t>(TableBytes(tileCount_)) : 0;
  return static_cast<int64_t>(sizeof(*this)) + table +
         int64_t{allocatedTiles_} * (TileOverheadBytes() + tileblocks::kBytesPerId);
}

// Tiles of the pool's size come from its slabs; any other size is a
// guarded block of its own.
bool CBlockImage::PooledTiles() const { return tileByteSize_ == static_cast<int32_t>(tilememory::kBlockBytes); }

int64_t CBlockImage::TileOverheadBytes() const {
  return PooledTiles() ? tilememory::OverheadPerBlock() : static_cast<int64_t>(kGuardedLineAlignedHead);
}

TBlockTile* CBlockImage::GetTile(int32_t column, int32_t row, bool allocate) {
  if (!table_ || static_cast<uint32_t>(column) >= static_cast<uint32_t>(tilesAcross_) ||
      static_cast<uint32_t>(row) >= static_cast<uint32_t>(tilesDown_))
    return nullptr;
  if (shared_ && !OwnTileTable()) return nullptr;
  TBlockTile& tile = TileRef(column, row);
  if (allocate) AllocTile(tile);
  return &tile;
}

const TBlockTile* CBlockImage::GetTile(int32_t column, int32_t row) const {
  if (!table_ || static_cast<uint32_t>(column) >= static_cast<uint32_t>(tilesAcross_) ||
      static_cast<uint32_t>(row) >= static_cast<uint32_t>(tilesDown_))
    return nullptr;
  return &TileRef(column, row);
}

void CBlockImage::ReportTileMemory() {
  ++allocFailures_;
  if (operationDepth_ > 0) {
    if (operationWarned_) return;
    operationWarned_ = true;
  }
  Messages().ShowWarning(Text(TextId::TileMemoryWarning));
}

bool CBlockImage::TakeTileMemory(TBlockTile& tile, bool prefault) {
  if (tile.Allocated()) return true;
  if (shared_) {
    // Only the stand-in of a table that could not be had comes here: the
    // records of a shared table never get memory.
    assert(&tile == &standIn_);
    return false;
  }
  uint8_t* data = PooledTiles() ? tilememory::Take(prefault)
                         : static_cast<uint8_t*>(GuardedAllocLineAligned(static_cast<uint64_t>(tileByteSize_)));
  const uint32_t id = data ? tileblocks::Register(data) : 0;
  if (id == 0) {
    ReleaseTileMemory(data);
    ReportTileMemory();
    return false;
  }
  tile.Block = id;
  ++allocatedTiles_;
  return true;
}

void CBlockImage::ReleaseTileMemory(uint8_t* data) const {
  if (PooledTiles())
    tilememory::Give(data);
  else
    GuardedFree(data);
}

bool CBlockImage::AllocTile(TBlockTile& tile) { return TakeTileMemory(tile, false); }

bool CBlockImage::AllocTileForOverwrite(TBlockTile& tile) { return TakeTileMemory(tile, true); }

bool CBlockImage::FreeTile(TBlockTile& tile) {
  if (!tile.Allocated()) return true;
  uint8_t* data = tile.Data();
  tileblocks::Unregister(tile.Block);
  tile.Block = 0;
  ReleaseTileMemory(data);
  --allocatedTiles_;
  return true;
}

bool CBlockImage::CopyTile(TBlockTile& destination, const TBlockTile& source) {
  bool ok = true;
  if (source.Allocated()) {
    // The whole block is copied over, so the kind's fill of new memory is
    // not needed; the callers rebuild what depends on the tiles after
    // (TilesChanged).
    ok = CBlockImage::AllocTileForOverwrite(destination);
    if (ok) std::memcpy(destination.Data(), source.Data(), static_cast<size_t>(tileByteSize_));
  } else {
    FreeTile(destination);
  }
  destination.Uniform = source.Uniform;
  return ok;
}

bool CBlockImage::CopyTilesFrom(const CBlockImage& other) {
  if (!IsValid() || !other.IsValid() || other.tileShift_ != tileShift_ ||
      other.bytesPerPixel_ != bytesPerPixel_)
    return false;
  TOperation operation(*this);
  if (other.shared_) {
    if (shared_ && shared_->Uniform == other.shared_->Uniform) return true;
    if (tilesAcross_ == other.tilesAcross_ && tilesDown_ == other.tilesDown_) {
      // Every tile takes the other's one value.
      SetAllUniform(other.shared_->Uniform);
      TilesChanged();
      return !operation.Failed();
    }
  }
  if (!OwnTileTable()) return false;
  const int32_t down = std::min(tilesDown_, other.tilesDown_);
  const int32_t across = std::min(tilesAcross_, other.tilesAcross_);
  for (int32_t r = 0; r < down; ++r)
    for (int32_t c = 0; c < across; ++c) CopyTile(TileRef(c, r), other.TileRef(c, r));
  TilesChanged();
  return !operation.Failed();
}

bool CBlockImage::CopyTileRectFrom(const CBlockImage& other, TPoint point, TRectXYWH rect) {
  if (!IsValid() || !other.IsValid() || other.tileShift_ != tileShift_ ||
      other.bytesPerPixel_ != bytesPerPixel_ || !ClipBlitRects(size_, other.size_, point, rect))
    return false;
  AlignRectToTiles(rect, tileWidth_);
  TOperation operation(*this);
  const int32_t s = tileShift_;
  if (shared_) {
    // Nothing changes when every source tile of the region is without
    // memory and holds this image's one value.
    bool same = true;
    for (int32_t i = 0; same && i < (rect.h >> s); ++i)
      for (int32_t j = 0; j < (rect.w >> s); ++j) {
        const TBlockTile* destination = std::as_const(*this).GetTile((point.x >> s) + j, (point.y >> s) + i);
        const TBlockTile* source = other.GetTile((rect.x >> s) + j, (rect.y >> s) + i);
        if (destination && source && (source->Allocated() || source->Uniform != shared_->Uniform)) {
          same = false;
          break;
        }
      }
    if (same) return true;
    if (!OwnTileTable()) return false;
  }
  for (int32_t i = 0; i < (rect.h >> s); ++i) {
    for (int32_t j = 0; j < (rect.w >> s); ++j) {
      TBlockTile* destination = GetTile((point.x >> s) + j, (point.y >> s) + i, false);
      const TBlockTile* source = other.GetTile((rect.x >> s) + j, (rect.y >> s) + i);
      if (destination && source) CopyTile(*destination, *source);
    }
  }
  TilesChanged();
  return !operation.Failed();
}

bool BlockImageUsedBounds(const CBlockImage& image, TRectLTRB& rect) {
  return WholeTileBounds(image, rect,
                         [](const TBlockTile& tile) { return tile.Allocated() || tile.Uniform != 0; });
}

}  // namespace kp
