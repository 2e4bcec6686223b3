/*
 * Saves parts of tiled images as undo records and steps an image back and forth through them.
 * Saving widens a rect to the tile grid, copies its tiles into a new record, pushes that record
 * onto the undo list and then ends the redo list. A step restores the newest record of one list
 * and puts a record of the pixels it replaced onto the other. Memory is sought before the image or
 * the lists change: list room first, then the copy, then the tiles the restore fills. While a
 * command runs, the redo list it ends and the undo records it pushes out wait aside until the
 * outermost run ends.
 */
#include "document/undo.h"

#include <algorithm>
#include <new>
#include <utility>

#include "document/command_report.h"
#include "raster/blockvmtc.h"
#include "raster/host.h"
#include "raster/memory.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

namespace {

// Whether the allocated tiles of the image over rect can be copied into a
// record: one block each, within the limits of the guarded allocator. A
// record checks it before it copies, so that a record that cannot be had
// shows the undo warning alone and not the tile warning of its copy too.
bool TileCopyFits(const CBlockVMTC& image, TRectXYWH rect) {
  // The rect is a copy, so clipping it leaves the caller's rect alone; with nothing left inside
  // the image there is nothing to pay for.
  if (!image.ClipXYWH(rect)) return true;
  const int32_t s = image.TileShift();
  uint64_t tiles = 0;
  // The last tile comes from the last pixel, not from the end of the rect. With tiles of 32, x =
  // 40 and w = 30 cover pixels 40 to 69 and so columns 1 and 2.
  for (int32_t row = rect.y >> s; row <= (rect.y + rect.h - 1) >> s; ++row)
    for (int32_t column = rect.x >> s; column <= (rect.x + rect.w - 1) >> s; ++column) {
      const TBlockTile* tile = image.GetTile(column, row);
      if (tile && tile->Allocated()) ++tiles;
    }
  // Unallocated tiles cost nothing here, so an area without allocated ones passes even when the
  // budget is spent.
  if (tiles == 0) return true;
  const MemoryLimits limits = GetMemoryLimits();
  const uint64_t each = static_cast<uint64_t>(image.TileByteSize());
  const uint64_t used = MemoryInUse();
  // The test of used against the budget must come before the subtraction: the values are unsigned,
  // and a difference below zero would wrap to a huge allowance.
  return each <= limits.maxBlock && used <= limits.budget && tiles * each <= limits.budget - used;
}

}  // namespace

// ---- CUndoData -------------------------------------------------------------------------

CUndoData::CUndoData() = default;

CUndoData::CUndoData(int32_t serial) { LayerSerial = serial; }

CUndoData::~CUndoData() = default;

// The indices and serials go to −1, not 0, since 0 is a valid layer index.
void CUndoData::Reset(uint8_t recordClass, uint8_t kind) {
  HasData = 0;
  Undone = 0;
  Rect = {};
  LayerIndex = -1;
  LayerSerial = -1;
  Tiles.reset();
  RecordClass = recordClass;
  Kind = kind;
  OwnFlags = 0;
  GrayBufFree(Data);
  ValueA = ValueB = ValueC = ValueD = 0;
  MaskSerial = -1;
  NameA.clear();
  NameB.clear();
  LayerSerials.clear();
  EventStep = -1;
  Changes = 0;
}

std::unique_ptr<CUndoData> CUndoData::CreateRect(int32_t serial, uint8_t kind, TRectXYWH& rect) {
  // Widening comes first because both Rect and the size of Tiles are taken from the result: with
  // tiles of 32, x = 40 and w = 30 become x = 32 and w = 64. The caller sees the widened rect too.
  AlignRectToTiles(rect);
  auto record = std::make_unique<CUndoData>(serial);
  record->Kind = kind;
  record->Rect = rect;
  record->Tiles = std::make_unique<CBlockVMTC>(rect.w, rect.h);
  if (!record->Tiles->IsValid()) return nullptr;
  return record;
}

std::unique_ptr<CUndoData> CUndoData::CreateCopy(const CUndoData& source) {
  auto record = std::make_unique<CUndoData>();
  record->HasData = source.HasData;
  record->Rect = source.Rect;
  record->LayerSerial = source.LayerSerial;
  record->RecordClass = source.RecordClass;
  record->Kind = source.Kind;
  record->ValueA = source.ValueA;
  record->ValueB = source.ValueB;
  record->ValueC = source.ValueC;
  record->ValueD = source.ValueD;
  record->EventStep = source.EventStep;
  record->Changes = source.Changes;
  if (source.Tiles) {
    record->Tiles = CBlockVMTC::CreateCopy(*source.Tiles);
    if (!record->Tiles) return nullptr;
  }
  return record;
}

// HasData is set before the copy is tried, so the result, not HasData, tells whether the pixels
// were saved.
bool CUndoData::CopyFrom(const CBlockVMTC& image, TRectXYWH& rect) {
  HasData = 1;
  AlignRectToTiles(rect);
  return Tiles && Tiles->CopyBlockImageRect(image, TPoint{0, 0}, rect);
}

// The reverse of CopyFrom: there the image's rect lands at (0, 0) of Tiles, here all of Tiles
// lands at Rect's origin.
bool CUndoData::RestoreTo(CBlockVMTC& image) const {
  return Tiles && image.CopyBlockImageRect(*Tiles, TPoint{Rect.x, Rect.y}, Tiles->WholeRect());
}

bool AllocTilesOrNone(CBlockVMTC& image, TRectXYWH rect,
                      const std::function<bool(const TBlockTile&)>& needs) {
  if (!image.ClipXYWH(rect)) return true;
  const int32_t s = image.TileShift();
  const int32_t left = rect.x >> s, right = (rect.x + rect.w - 1) >> s;
  const int32_t top = rect.y >> s, bottom = (rect.y + rect.h - 1) >> s;
  std::vector<TBlockTile*> given;
  // Room for the largest possible number of tiles is had up front, so that noting a tile below
  // cannot fail after it was given memory and leave it out of the rollback.
  if (!TryAllocate([&] {
        given.reserve(static_cast<size_t>(right - left + 1) * static_cast<size_t>(bottom - top + 1));
      })) {
    LeaveMessage(Text(TextId::TileMemoryWarning));
    return false;
  }
  CBlockImage::TOperation operation(image);
  bool ok = true;
  for (int32_t row = top; ok && row <= bottom; ++row)
    for (int32_t column = left; ok && column <= right; ++column) {
      TBlockTile* tile = image.GetTile(column, row, false);
      // Tiles that already had memory are not noted in the list, so the rollback cannot free
      // pixels that were there before the call.
      if (!tile || tile->Allocated() || !needs(*tile)) continue;
      ok = image.AllocTile(*tile);
      if (ok) given.push_back(tile);
    }
  // Tiles are given memory until the first failure, and then those noted here give it back.
  if (!ok)
    for (TBlockTile* tile : given) image.FreeTile(*tile);
  return ok;
}

bool CUndoData::PrepareRestore(CBlockVMTC& image) const {
  if (RecordClass == ucPixels) {
    if (!Tiles) return true;
    // Tile (column, row) of the image takes the saved tile that lies the
    // record's origin (whole tiles) away.
    const int32_t s = image.TileShift();
    // For a record at Rect.x = 64 with tiles of 32, dx is 2, so column 3 of the image looks at
    // column 1 of the saved tiles.
    const int32_t dx = Rect.x >> s, dy = Rect.y >> s;
    const CBlockVMTC& saved = *Tiles;
    return AllocTilesOrNone(image, {Rect.x, Rect.y, saved.Width(), saved.Height()},
                            [&](const TBlockTile& tile) {
                              const TBlockTile* source =
                                  saved.GetTile(image.TileColumn(tile) - dx, image.TileRow(tile) - dy);
                              // Where the saved tile is missing or holds no memory itself, the
                              // image's tile is not given any in advance.
                              return source && source->Allocated();
                            });
  }
  if (RecordClass == ucAlpha && GrayBufAssigned(Data)) {
    // A uniform tile needs memory only where a saved byte differs from its
    // alpha.
    const TRectXYWH area{Rect.x, Rect.y, Data.Width, Data.Height};
    return AllocTilesOrNone(image, area, [&](const TBlockTile& tile) {
      // The alpha is the top byte of the uniform pixel: 0xFF3060C0 gives 0xFF.
      const uint8_t alpha = static_cast<uint8_t>(tile.Uniform >> 24);
      const TRectXYWH visible = image.TileVisibleRect(tile);
      // The right and bottom ends are exclusive. Limiting the scan to both the saved area and the
      // tile's visible part keeps the offsets into Data within its width and height.
      const int32_t x0 = std::max(area.x, visible.x), x1 = std::min(area.x + area.w, visible.x + visible.w);
      const int32_t y0 = std::max(area.y, visible.y), y1 = std::min(area.y + area.h, visible.y + visible.h);
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
          if (*GrayBufPixel(Data, x - area.x, y - area.y) != alpha) return true;
      // All saved bytes here equal the tile's alpha, so writing them back changes nothing and the
      // tile can stay uniform.
      return false;
    });
  }
  // Records of the other classes, and alpha records without data, get no tile memory here.
  return true;
}

// The size comes from the tiles when there are some, because RestoreTo writes the whole block
// whatever size Rect names.
void CUndoData::GetRect(TRectXYWH& rect) const {
  rect.x = Rect.x;
  rect.y = Rect.y;
  if (Tiles) {
    rect.w = Tiles->Width();
    rect.h = Tiles->Height();
  } else {
    rect.w = Rect.w;
    rect.h = Rect.h;
  }
}

// The rect is kept as given, not widened. RestoreTo uses only its origin, so that must be where
// the block's top left pixel belongs.
void CUndoData::SetBackup(int32_t index, int32_t serial, uint8_t kind, const TRectXYWH& rect,
                          std::unique_ptr<CBlockVMTC> block) {
  HasData = 1;
  LayerIndex = index;
  LayerSerial = serial;
  RecordClass = ucPixels;
  Kind = kind;
  Rect = rect;
  Tiles = std::move(block);
}

// Freeing the tiles makes GetRect answer with the size of this rect, and leaves the kind's flags
// alone to decide whether the record is heavy.
void CUndoData::SetTransform(int32_t serial, const TRectXYWH& rect, uint8_t kind) {
  Tiles.reset();
  HasData = 1;
  LayerSerial = serial;
  RecordClass = ucTransform;
  Kind = kind;
  Rect = rect;
}

// The values are passed from D down to A. All are plain integers, so a call that swaps them still
// compiles.
void CUndoData::SetAttribute(int32_t serial, uint8_t kind, int32_t valueD, int32_t valueC,
                             int32_t valueB, int32_t valueA) {
  Tiles.reset();
  SetValues(1, serial, valueD, valueC, valueB, valueA, kind, ucAttribute);
}

void CUndoData::SetValues(uint8_t hasData, int32_t serial, int32_t valueD, int32_t valueC,
                          int32_t valueB, int32_t valueA, uint8_t kind, uint8_t recordClass) {
  HasData = hasData;
  LayerSerial = serial;
  ValueA = valueA;
  ValueB = valueB;
  ValueC = valueC;
  ValueD = valueD;
  Kind = kind;
  RecordClass = recordClass;
}

bool CUndoData::SetAlpha(int32_t serial, const CBlockVMTC& block, uint8_t kind,
                         const TRectXYWH& rect) {
  Tiles.reset();
  // The bytes are those of the rect clipped to the block, and they go back
  // to the clipped rect's origin.
  TRectXYWH clipped = rect;
  TGrayBuf bytes;
  // The bytes go into a local buffer first, so a failure leaves the other fields and the old Data
  // as they were.
  if (!GrayBufFromAlpha(bytes, block, clipped)) return false;
  HasData = 1;
  LayerSerial = serial;
  RecordClass = ucAlpha;
  Kind = kind;
  // The size is that of the bytes actually had. A rect from x = −10 with w = 50 on a wide enough
  // block is kept as x = 0 and w = 40.
  Rect = {clipped.x, clipped.y, bytes.Width, bytes.Height};
  Data = std::move(bytes);
  return true;
}

bool CUndoData::RestoreAlpha(CBlockVMTC& block) const {
  if (!HasData || !GrayBufAssigned(Data) || RecordClass != ucAlpha) return false;
  return AlphaFromGrayBuf(Data, block, Rect);
}

int64_t CUndoData::ByteSize() const {
  // HasData decides first: a record without it counts as 0 bytes whatever it holds.
  if (!HasData) return 0;
  int64_t bytes = 0;
  if (Tiles && Tiles->IsValid()) bytes += Tiles->MemoryBytes();
  bytes += GrayBufByteSize(Data);
  bytes += HeldBytes();
  return bytes;
}

// ---- CUndoList -------------------------------------------------------------------------

CUndoList::CUndoList(int32_t depth, bool growable) { SetLimits(depth, growable); }

CUndoList::~CUndoList() { Clear(); }

// A depth of 2 still gives a capacity of 4; the manager's Trim enforces the smaller depth.
// Lowering the limits drops no records here.
void CUndoList::SetLimits(int32_t depth, bool growable) {
  Growable = growable;
  capacity_ = std::max(depth, 4);
}

void CUndoList::Push(std::unique_ptr<CUndoData> record) {
  if (!record) return;
  // At most one record goes per push, so a list that already holds more than its capacity keeps
  // its length and does not shrink to fit.
  if (!Growable && Count() >= capacity_) DropOldest();
  InsertNewest(std::move(record));
}

void CUndoList::InsertNewest(std::unique_ptr<CUndoData> record) {
  if (!record) return;
  // Registrations reserve first; a record moved between the lists that
  // finds no room is freed here (the change then cannot be stepped again).
  TryAllocate([&] { items_.push_back(std::move(record)); });
}

bool CUndoList::ReserveOne() {
  return TryAllocate([&] {
    // Growing by 8 at a time spares most insertions a new allocation. The room holds for one
    // insertion, so each needs its own call beforehand.
    if (items_.size() == items_.capacity()) items_.reserve(items_.size() + 8);
  });
}

CUndoData* CUndoList::Get(int32_t i) const {
  if (i < 0 || i >= Count()) return nullptr;
  // The newest record is at the back of the vector: with five records, index 0 is items_[4] and
  // index 4 is items_[0].
  return items_[items_.size() - 1 - i].get();
}

std::unique_ptr<CUndoData> CUndoList::Take(int32_t i) {
  if (i < 0 || i >= Count()) return nullptr;
  auto at = items_.end() - 1 - i;
  std::unique_ptr<CUndoData> record = std::move(*at);
  items_.erase(at);
  return record;
}

bool CUndoList::FreeAt(int32_t i) {
  std::unique_ptr<CUndoData> record = Take(i);
  return record != nullptr;
}

int32_t CUndoList::Clear() {
  const int32_t count = Count();
  // The records are freed one by one to fix the order, oldest first, which clearing the vector
  // alone would not promise.
  for (auto& record : items_) record.reset();
  items_.clear();
  return count;
}

bool CUndoList::AssignFrom(const CUndoList& other) {
  // Without this test, Clear below would destroy the very records that are to be copied.
  if (&other == this) return true;
  Growable = other.Growable;
  capacity_ = other.capacity_;
  Clear();
  for (const auto& source : other.items_) {
    std::unique_ptr<CUndoData> copy = CUndoData::CreateCopy(*source);
    if (!copy || !ReserveOne()) return false;
    items_.push_back(std::move(copy));
  }
  return true;
}

int64_t CUndoList::ByteSize() const {
  int64_t bytes = 0;
  for (const auto& record : items_) bytes += record->ByteSize();
  return bytes;
}

int32_t CountHeavyRecords(const CUndoList& list) {
  int32_t n = 0;
  for (int32_t i = 0; i < list.Count(); ++i) n += list.Get(i)->IsHeavy() ? 1 : 0;
  return n;
}

// ---- CUndoMngr -------------------------------------------------------------------------

CUndoMngr::CUndoMngr(int32_t undoDepth, int32_t redoDepth)
    : undoDepth_(undoDepth),
      redoDepth_(redoDepth),
      undoList_(undoDepth, false),
      redoList_(redoDepth, false) {}

CUndoMngr::~CUndoMngr() = default;

int32_t CUndoMngr::Trim() {
  int32_t dropped = 0;
  while (undoDepth_ < undoList_.Count() && DropOldestUndo()) ++dropped;
  return dropped;
}

bool CUndoMngr::AssignFrom(const CUndoMngr& other) {
  if (&other == this) return true;
  undoDepth_ = other.undoDepth_;
  redoDepth_ = other.redoDepth_;
  // Both copies are made before the results are joined, so a failure in the undo list does not
  // keep the redo list from being copied.
  const bool undoCopied = undoList_.AssignFrom(other.undoList_);
  const bool redoCopied = redoList_.AssignFrom(other.redoList_);
  return undoCopied && redoCopied;
}

void CUndoMngr::PushUndo(std::unique_ptr<CUndoData> record) {
  // Room is made here and not left to the list's own Push, which would free the oldest record at
  // once; during a command that record must wait aside.
  if (record && !undoList_.Growable && undoList_.Count() >= undoList_.Capacity()) DropOldestUndo();
  undoList_.Push(std::move(record));
}

void CUndoMngr::PushRedo(std::unique_ptr<CUndoData> record) { redoList_.Push(std::move(record)); }

bool CUndoMngr::PopUndo(std::unique_ptr<CUndoData>& record) {
  record = undoList_.Take(0);
  return record != nullptr;
}

bool CUndoMngr::PopRedo(std::unique_ptr<CUndoData>& record) {
  record = redoList_.Take(0);
  return record != nullptr;
}

bool CUndoMngr::SaveRectKind(int32_t layerIndex, int32_t serial, uint8_t kind,
                             const TRectXYWH& rect, const CBlockVMTC& image) {
  if (!IsEnabled()) return false;
  TRectXYWH widened = rect;
  std::unique_ptr<CUndoData> record;
  // Room in the list is had before the record is made, so the push that follows cannot lose the
  // record for lack of memory.
  if (undoList_.ReserveOne()) record = MakeRectRecord(serial, image, kind, widened);
  if (!record) {
    LeaveMessage(Text(TextId::UndoMemoryWarning));
    return false;
  }
  record->LayerIndex = layerIndex;
  PushUndo(std::move(record));
  Trim();
  // The redo list ends only once the new record is in place, so a failed save leaves the redo
  // steps usable.
  EndRedo();
  return true;
}

void CUndoMngr::EndRedo() {
  // Only the first record of a run sets the redo list aside. A later one clears the list instead,
  // since setting it aside again would overwrite the records waiting from before the command.
  if (commandDepth_ > 0 && !redoSetAside_) {
    redoAside_ = redoList_.TakeAll();
    redoSetAside_ = true;
    return;
  }
  redoList_.Clear();
}

bool CUndoMngr::DropOldestUndo() {
  if (commandDepth_ == 0) return undoList_.DropOldest();
  // Taken from the far end of the list, successive records arrive oldest first, the order
  // PutBackOldest needs.
  std::unique_ptr<CUndoData> oldest = undoList_.Take(undoList_.Count() - 1);
  if (!oldest) return false;
  undoDropped_.push_back(std::move(oldest));
  return true;
}

void CUndoMngr::EndCommand(bool stands) {
  // Inner runs only count down, and whether they stand is not looked at. At a depth of 2 the first
  // end returns here and the second settles the matter.
  if (commandDepth_ > 0 && --commandDepth_ > 0) return;
  if (!stands) {
    if (redoSetAside_) redoList_.PutBackAll(std::move(redoAside_));
    // If records 1 to 4 filled the list and record 5 pushed out record 1, then once the command's
    // own record 5 is gone this gives 1 to 4 again.
    undoList_.PutBackOldest(std::move(undoDropped_));
  }
  // Reached in both cases: for a command that stands, this is where the waiting records are
  // finally freed.
  redoAside_.clear();
  redoSetAside_ = false;
  undoDropped_.clear();
}

std::unique_ptr<CUndoData> CUndoMngr::MakeRectRecord(int32_t serial, const CBlockVMTC& image,
                                                     uint8_t kind, TRectXYWH& rect) {
  return TryAllocateOr(nullptr, [&]() -> std::unique_ptr<CUndoData> {
    std::unique_ptr<CUndoData> record = CUndoData::CreateRect(serial, kind, rect);
    // The order matters: CreateRect has widened rect, so the check counts the same tiles that the
    // copy will read.
    if (record && TileCopyFits(image, rect) && record->CopyFrom(image, rect)) return record;
    return nullptr;
  });
}

bool CUndoMngr::Refuse(bool warn) {
  if (warn) LeaveMessage(Text(TextId::UndoMemoryWarning));
  refused_ = true;
  return false;
}

bool CUndoMngr::StepRect(bool redo, CBlockVMTC& image, TRectXYWH& rect) {
  // Cleared at the start, so that after a false result LastStepRefused tells a refusal for memory
  // from an empty list.
  refused_ = false;
  CUndoList& from = redo ? redoList_ : undoList_;
  CUndoData* record = from.Get(0);
  if (!record) return false;
  record->GetRect(rect);
  // What is needed to step both ways comes before any change: the record
  // of the present tiles (without it the other list would miss a step the
  // event record has), room for it, and the tiles the restore fills. When
  // one cannot be had the step is refused and nothing has changed.
  TRectXYWH current = rect;
  // The widening works on the copy named current, so the caller's rect stays the one the record
  // gave.
  std::unique_ptr<CUndoData> other;
  if ((redo ? undoList_ : redoList_).ReserveOne())
    other = MakeRectRecord(record->LayerSerial, image, record->Kind, current);
  if (!other) return Refuse(true);
  if (!record->PrepareRestore(image)) return Refuse(false);  // the image has warned
  // From here the record belongs to taken and is freed on return; its tiles have been written into
  // the image by then.
  std::unique_ptr<CUndoData> taken = from.Take(0);
  // Only a restored record hands its replacement on.
  if (!taken->RestoreTo(image)) return false;
  // The replacement stands for the same step in the other direction, so it keeps the event step
  // and the change bits and can be matched when stepped again.
  other->EventStep = taken->EventStep;
  other->Changes = taken->Changes;
  if (redo)
    PushUndo(std::move(other));
  else
    PushRedo(std::move(other));
  return true;
}

bool CUndoMngr::UndoRect(CBlockVMTC& image, TRectXYWH& rect) { return StepRect(false, image, rect); }

bool CUndoMngr::RedoRect(CBlockVMTC& image, TRectXYWH& rect) { return StepRect(true, image, rect); }

}  // namespace kp
