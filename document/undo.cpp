#include "document/undo.h"

#include <algorithm>
#include <new>
#include <utility>

#include "raster/blockvmtc.h"
#include "raster/host.h"

namespace kp {

const char kUndoMemoryWarning[] = "メモリ不足によりアンドゥ情報の保存に失敗しました！";

// ---- CUndoData -------------------------------------------------------------------------

CUndoData::CUndoData() = default;

CUndoData::CUndoData(int32_t serial) { LayerSerial = serial; }

CUndoData::~CUndoData() = default;

void CUndoData::Reset(uint8_t recordClass, uint8_t kind) {
  HasData = 0;
  Undone = 0;
  Rect = {};
  LayerIndex = -1;
  LayerSerial = -1;
  Tiles.reset();
  RecordClass = recordClass;
  Kind = kind;
  GrayBufFree(Data);
  Object.reset();
  ValueA = ValueB = ValueC = ValueD = 0;
  MaskSerial = -1;
  NameA.clear();
  NameB.clear();
  LayerSerials.clear();
  EventStep = -1;
}

std::unique_ptr<CUndoData> CUndoData::CreateRect(int32_t serial, uint8_t kind, TRectXYWH& rect) {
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
  if (source.Tiles) {
    record->Tiles = CBlockVMTC::CreateCopy(*source.Tiles);
    if (!record->Tiles) return nullptr;
  }
  return record;
}

bool CUndoData::CopyFrom(const CBlockVMTC& image, TRectXYWH& rect) {
  HasData = 1;
  AlignRectToTiles(rect);
  return Tiles && Tiles->CopyBlockImageRect(image, TPoint{0, 0}, rect);
}

bool CUndoData::RestoreTo(CBlockVMTC& image) const {
  return Tiles && image.CopyBlockImageRect(*Tiles, TPoint{Rect.x, Rect.y}, Tiles->WholeRect());
}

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

void CUndoData::SetTransform(int32_t serial, const TRectXYWH& rect, uint8_t kind) {
  Tiles.reset();
  HasData = 1;
  LayerSerial = serial;
  RecordClass = ucTransform;
  Kind = kind;
  Rect = rect;
}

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
  if (!GrayBufFromAlpha(bytes, block, clipped)) return false;
  HasData = 1;
  LayerSerial = serial;
  RecordClass = ucAlpha;
  Kind = kind;
  Rect = {clipped.x, clipped.y, bytes.Width, bytes.Height};
  Data = std::move(bytes);
  return true;
}

bool CUndoData::RestoreAlpha(CBlockVMTC& block) const {
  if (!HasData || !GrayBufAssigned(Data) || RecordClass != ucAlpha) return false;
  return AlphaFromGrayBuf(Data, block, Rect);
}

int64_t CUndoData::ByteSize() const {
  if (!HasData) return 0;
  int64_t bytes = 0;
  if (Tiles && Tiles->IsValid()) bytes += Tiles->AllocatedBytes();
  bytes += GrayBufByteSize(Data);
  if (Object) bytes += Object->MemoryBytes();
  return bytes;
}

// ---- CUndoList -------------------------------------------------------------------------

CUndoList::CUndoList(int32_t depth, bool growable) { SetLimits(depth, growable); }

CUndoList::~CUndoList() { Clear(); }

void CUndoList::SetLimits(int32_t depth, bool growable) {
  Growable = growable;
  capacity_ = std::max(depth, 4);
}

void CUndoList::Push(std::unique_ptr<CUndoData> record) {
  if (!record) return;
  if (!Growable && Count() >= capacity_) DropOldest();
  InsertNewest(std::move(record));
}

void CUndoList::InsertNewest(std::unique_ptr<CUndoData> record) {
  if (!record) return;
  // Registrations reserve first; a record moved between the lists that
  // finds no room is freed here (the change then cannot be stepped again).
  try {
    items_.push_back(std::move(record));
  } catch (const std::bad_alloc&) {
  }
}

bool CUndoList::ReserveOne() {
  try {
    if (items_.size() == items_.capacity()) items_.reserve(items_.size() + 8);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

CUndoData* CUndoList::Get(int32_t i) const {
  if (i < 0 || i >= Count()) return nullptr;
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
  for (auto& record : items_) record.reset();
  items_.clear();
  return count;
}

bool CUndoList::AssignFrom(const CUndoList& other) {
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
  while (undoDepth_ < undoList_.Count() && undoList_.DropOldest()) ++dropped;
  return dropped;
}

bool CUndoMngr::AssignFrom(const CUndoMngr& other) {
  if (&other == this) return true;
  undoDepth_ = other.undoDepth_;
  redoDepth_ = other.redoDepth_;
  const bool undoCopied = undoList_.AssignFrom(other.undoList_);
  const bool redoCopied = redoList_.AssignFrom(other.redoList_);
  return undoCopied && redoCopied;
}

void CUndoMngr::PushUndo(std::unique_ptr<CUndoData> record) { undoList_.Push(std::move(record)); }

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
  try {
    TRectXYWH widened = rect;
    std::unique_ptr<CUndoData> record;
    if (undoList_.ReserveOne()) record = CUndoData::CreateRect(serial, kind, widened);
    if (record) {
      record->LayerIndex = layerIndex;
      if (record->CopyFrom(image, widened)) {
        PushUndo(std::move(record));
        Trim();
        ClearRedo();
        return true;
      }
    }
  } catch (const std::bad_alloc&) {
  }
  Messages().ShowWarning(kUndoMemoryWarning);
  return false;
}

std::unique_ptr<CUndoData> CUndoMngr::MakeRectRecord(int32_t serial, const CBlockVMTC& image,
                                                     uint8_t kind, TRectXYWH& rect) {
  try {
    std::unique_ptr<CUndoData> record = CUndoData::CreateRect(serial, kind, rect);
    if (record && record->CopyFrom(image, rect)) return record;
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

bool CUndoMngr::StepRect(bool redo, CBlockVMTC& image, TRectXYWH& rect) {
  std::unique_ptr<CUndoData> record;
  if (!(redo ? PopRedo(record) : PopUndo(record))) return false;
  record->GetRect(rect);
  TRectXYWH current = rect;
  std::unique_ptr<CUndoData> other = MakeRectRecord(record->LayerSerial, image, record->Kind, current);
  // A restore that could not write every tile is reported: the layer then
  // holds neither state.
  const bool restored = record->RestoreTo(image);
  if (other) {
    other->EventStep = record->EventStep;
    if (redo)
      PushUndo(std::move(other));
    else
      PushRedo(std::move(other));
  }
  return restored;
}

bool CUndoMngr::UndoRect(CBlockVMTC& image, TRectXYWH& rect) { return StepRect(false, image, rect); }

bool CUndoMngr::RedoRect(CBlockVMTC& image, TRectXYWH& rect) { return StepRect(true, image, rect); }

}  // namespace kp
