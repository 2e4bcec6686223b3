#include "raster/blockimage.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "raster/host.h"
#include "raster/memory.h"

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

const char kTileMemoryWarning[] =
    "メモリ不足により障害が発生しました！\r以降動作が不安定になるかもしれません...";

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
  DynBufInit(tiles_);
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
  if (tiles_.Data) FreeTileTable();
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
  if (!DynBufAlloc(tiles_, static_cast<int32_t>(sizeof(TBlockTile)), static_cast<int32_t>(count)))
    return false;
  // Every tile without memory, holding the kind's default.
  TBlockTile* records = static_cast<TBlockTile*>(tiles_.Data);
  for (int32_t i = 0; i < tiles_.Count; ++i) {
    TBlockTile& tile = *new (&records[i]) TBlockTile;
    tile.Uniform = defaultUniform_;
  }
  allocatedTiles_ = 0;
  return true;
}

bool CBlockImage::SetSize(int32_t width, int32_t height) {
  Clear();
  valid_ = SetGeometry(width, height, bytesPerPixel_) && BuildTiles();
  TilesChanged();
  return valid_;
}

void CBlockImage::FreeTileTable() {
  if (tiles_.Data) {
    for (int32_t i = 0; i < tiles_.Count; ++i) FreeTile(TileAt(i));
  }
  DynBufFree(tiles_);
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
  return static_cast<int64_t>(sizeof(*this)) + int64_t{TileCount()} * static_cast<int64_t>(sizeof(TBlockTile)) +
         int64_t{allocatedTiles_} * (static_cast<int64_t>(kGuardedLineAlignedHead) + tileblocks::kBytesPerId);
}

TBlockTile* CBlockImage::GetTile(int32_t column, int32_t row, bool allocate) {
  if (!tiles_.Data || static_cast<uint32_t>(column) >= static_cast<uint32_t>(tilesAcross_) ||
      static_cast<uint32_t>(row) >= static_cast<uint32_t>(tilesDown_))
    return nullptr;
  TBlockTile& tile = TileRef(column, row);
  if (allocate) AllocTile(tile);
  return &tile;
}

const TBlockTile* CBlockImage::GetTile(int32_t column, int32_t row) const {
  if (!tiles_.Data || static_cast<uint32_t>(column) >= static_cast<uint32_t>(tilesAcross_) ||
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
  Messages().ShowWarning(kTileMemoryWarning);
}

bool CBlockImage::AllocTile(TBlockTile& tile) {
  if (tile.Allocated()) return true;
  uint8_t* data = static_cast<uint8_t*>(GuardedAllocLineAligned(static_cast<uint64_t>(tileByteSize_)));
  const uint32_t id = data ? tileblocks::Register(data) : 0;
  if (id == 0) {
    GuardedFree(data);
    ReportTileMemory();
    return false;
  }
  tile.Block = id;
  ++allocatedTiles_;
  return true;
}

bool CBlockImage::FreeTile(TBlockTile& tile) {
  if (!tile.Allocated()) return true;
  uint8_t* data = tile.Data();
  tileblocks::Unregister(tile.Block);
  tile.Block = 0;
  GuardedFree(data);
  --allocatedTiles_;
  return true;
}

bool CBlockImage::CopyTile(TBlockTile& destination, const TBlockTile& source) {
  bool ok = true;
  if (source.Allocated()) {
    // The whole block is copied over, so the kind's fill of new memory is
    // not needed; the callers rebuild what depends on the tiles after
    // (TilesChanged).
    ok = CBlockImage::AllocTile(destination);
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
