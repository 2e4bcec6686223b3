// Undo records and lists.
//
// Undo is a pair of bounded lists of records, newest first: the undo list
// holds what restores the state before each change, the redo list what
// restores the state after an undone change. CUndoData is one record,
// CUndoList one bounded list, CUndoMngr the pair of lists with their depths
// and the operations for records that save pixels. CUndoMngr serves directly
// as a layer's own undo (pixel records only); the document's manager
// CUndoMngrEx (document/undo_ex.h) derives from it and adds every other kind.
//
// A pixel record saves whole 32 × 32 tiles: the rect to save is always
// widened to the tile grid of the layer's tiled image.
//
// Ownership: a record owns everything it holds (tiles, data blocks, the
// objects a command took out of the document). What a command hands to a
// record moves in through a std::unique_ptr; an object that is in the
// document is not held by the record, which finds it again by its serial
// id. The records of the layer list, the whole document and the masks are
// the commands' own (CUndoRecord, document/undo_record.h).
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/undo_kinds.h"
#include "raster/geometry.h"
#include "raster/graybuf.h"

namespace kp {

class CBlockVMTC;
struct TBlockTile;

// Gives memory to the unallocated tiles of the image over rect for which
// needs(tile) holds, all or none: when one cannot be had, the tiles given
// memory here lose it again (their pixels never changed), the image's tile
// warning is shown once and the result is false. A restore that has its
// tiles beforehand cannot fail half-way.
bool AllocTilesOrNone(CBlockVMTC& image, TRectXYWH rect,
                      const std::function<bool(const TBlockTile&)>& needs);

// One undo record. The meaning of the values depends on the kind
// (UndoKindTable); serial ids are always kept whole (32 bits), never packed
// with positions.
class CUndoData {
 public:
  // Reset(ucPixels, 0).
  CUndoData();
  // Reset(ucPixels, 0); LayerSerial := serial.
  explicit CUndoData(int32_t serial);
  virtual ~CUndoData();
  CUndoData(const CUndoData&) = delete;
  CUndoData& operator=(const CUndoData&) = delete;

  // A pixel record of the given kind: rect widened to the tile grid (written
  // back to the caller's rect), Rect := rect, Tiles := empty tiles of that
  // size. Null when the tiles cannot be had.
  static std::unique_ptr<CUndoData> CreateRect(int32_t serial, uint8_t kind, TRectXYWH& rect);
  // A copy of a pixel record: HasData, Rect, LayerSerial, RecordClass,
  // Kind, the four values, the event step and a copy of the tiles
  // (LayerIndex −1, no object, no data). Null when the tiles cannot be
  // copied.
  static std::unique_ptr<CUndoData> CreateCopy(const CUndoData& source);

  // Every field to its default (owned things freed), then the class and kind.
  void Reset(uint8_t recordClass, uint8_t kind);
  // The refresh flags of the record's kind (a command's own record of no
  // numbered kind keeps its own).
  uint16_t KindFlags() const { return Kind == ukOwnRecord ? OwnFlags : UndoKindFlags(Kind); }
  bool HasTiles() const { return Tiles != nullptr; }
  // Counts towards the depth: holds tiles, or its kind holds layers or masks.
  bool IsHeavy() const { return HasTiles() || (KindFlags() & ufHeavy) != 0; }

  // HasData := 1; rect widened to the tile grid (in place); the tiles of
  // that rect of the image copied into Tiles at (0, 0).
  bool CopyFrom(const CBlockVMTC& image, TRectXYWH& rect);
  // The whole of Tiles copied into the image at (Rect.x, Rect.y).
  bool RestoreTo(CBlockVMTC& image) const;
  // Gives memory to the tiles of the image that restoring this pixel or
  // alpha record writes into (AllocTilesOrNone); false, the image
  // unchanged, when they cannot be had. After it the restore cannot fail
  // for memory.
  bool PrepareRestore(CBlockVMTC& image) const;
  void SetLayerIndex(int32_t index) { LayerIndex = index; }
  void SetRect(const TRectXYWH& rect) { Rect = rect; }
  // Rect's origin, and the size of the tiles when there are tiles, else Rect's.
  void GetRect(TRectXYWH& rect) const;
  // A whole backup block handed over: the record takes the block.
  void SetBackup(int32_t index, int32_t serial, uint8_t kind, const TRectXYWH& rect,
                 std::unique_ptr<CBlockVMTC> block);
  void SetTransform(int32_t serial, const TRectXYWH& rect, uint8_t kind);
  void SetAttribute(int32_t serial, uint8_t kind, int32_t valueD, int32_t valueC, int32_t valueB,
                    int32_t valueA);
  // Sets the values without touching Tiles.
  void SetValues(uint8_t hasData, int32_t serial, int32_t valueD, int32_t valueC, int32_t valueB,
                 int32_t valueA, uint8_t kind, uint8_t recordClass);
  // An alpha record: the alpha bytes of the rect clipped to the block go into
  // Data; Rect := the clipped rect. False (the record unchanged but without
  // tiles) when nothing is left or the bytes cannot be had.
  bool SetAlpha(int32_t serial, const CBlockVMTC& block, uint8_t kind, const TRectXYWH& rect);
  // The saved alpha bytes back into the block at Rect's origin; false
  // unless the record is an alpha record with data.
  bool RestoreAlpha(CBlockVMTC& block) const;
  // Bytes held (tiles, data, objects); 0 without data.
  int64_t ByteSize() const;
  // Bytes of the objects a command's record holds (layers, managers,
  // masks).
  virtual int64_t HeldBytes() const { return 0; }

  uint8_t HasData = 0;
  // 0 while the recorded change is in effect (the record restores the state
  // before it), 1 after it was undone. Classes 4, 5 and 6 flip it.
  uint8_t Undone = 0;
  // Pixel and alpha records: the saved rect (x, y, w, h); others: the rect
  // to refresh.
  TRectXYWH Rect{};
  int32_t LayerIndex = -1;
  // The affected layer; undo finds it by this id.
  int32_t LayerSerial = -1;
  // Saved pixels of a pixel record.
  std::unique_ptr<CBlockVMTC> Tiles;
  uint8_t RecordClass = ucPixels;
  uint8_t Kind = 0;
  // The refresh flags of a record of kind ukOwnRecord.
  uint16_t OwnFlags = 0;
  // An owned block: the alpha bytes of an alpha record (w × h), bytes per
  // layer (visibility, link levels) as one row.
  TGrayBuf Data;
  int32_t ValueA = 0, ValueB = 0, ValueC = 0, ValueD = 0;
  // The serial id of a mask the record names (−1 none).
  int32_t MaskSerial = -1;
  // Two texts (UTF-8) of the kinds that rename: the name applied at the next
  // step and the other one.
  std::string NameA, NameB;
  // Kinds 12..15: the serial ids of the layers the transform touched;
  // empty: every layer of the document.
  std::vector<int32_t> LayerSerials;
  // The step of the event record this record belongs to, set by the
  // document (−1 none). Records that replace each other at undo and redo
  // carry it over.
  int64_t EventStep = -1;
  // What the command that made the record changes of what the window shows
  // (TCommandChange bits, document/commands/command.h): undoing or redoing
  // it changes the same, and the window refreshes by them. 0: not said (a
  // record made outside a command), the window refreshes everything.
  uint32_t Changes = 0;
};

// A bounded list of records that owns them; index 0 is the newest.
class CUndoList {
 public:
  CUndoList(int32_t depth, bool growable);
  ~CUndoList();
  CUndoList(const CUndoList&) = delete;
  CUndoList& operator=(const CUndoList&) = delete;

  // Growable := growable; capacity := max(depth, 4).
  void SetLimits(int32_t depth, bool growable);
  int32_t Capacity() const { return capacity_; }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool Empty() const { return items_.empty(); }

  // When full and not growable, drops the oldest first; then the record
  // becomes the newest.
  void Push(std::unique_ptr<CUndoData> record);
  // The record becomes the newest, whatever the capacity.
  void InsertNewest(std::unique_ptr<CUndoData> record);
  // Makes room so that the next insertion cannot fail for lack of memory.
  bool ReserveOne();
  // The record at i (0 newest), null for an invalid i.
  CUndoData* Get(int32_t i) const;
  // Removes the record at i without freeing it (null for an invalid i).
  std::unique_ptr<CUndoData> Take(int32_t i);
  // Frees and removes the record at a valid i.
  bool FreeAt(int32_t i);
  bool DropOldest() { return FreeAt(Count() - 1); }
  // Frees every record, oldest first; returns how many there were.
  int32_t Clear();
  // Every record, oldest first, taken off the list without freeing it; and
  // such records put back in place of what the list holds.
  std::vector<std::unique_ptr<CUndoData>> TakeAll() { return std::exchange(items_, {}); }
  void PutBackAll(std::vector<std::unique_ptr<CUndoData>> records) {
    Clear();
    items_ = std::move(records);
  }
  // Records taken off as the oldest, in the order they were taken, become
  // the oldest again.
  void PutBackOldest(std::vector<std::unique_ptr<CUndoData>> records) {
    items_.insert(items_.begin(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
  }
  // The limits of other and copies of its records (pixel records) in the
  // same order; false when a copy fails (the copies made so far stay).
  bool AssignFrom(const CUndoList& other);
  int64_t ByteSize() const;

  bool Growable = false;

 private:
  // Oldest first: list index i is items_[Count() − 1 − i].
  std::vector<std::unique_ptr<CUndoData>> items_;
  int32_t capacity_ = 4;
};

// The records of a list that hold tiles or are of a heavy kind.
int32_t CountHeavyRecords(const CUndoList& list);

// The pair of lists with their depths.
class CUndoMngr {
 public:
  // Both lists non-growable with capacity max(depth, 4).
  CUndoMngr(int32_t undoDepth, int32_t redoDepth);
  virtual ~CUndoMngr();
  CUndoMngr(const CUndoMngr&) = delete;
  CUndoMngr& operator=(const CUndoMngr&) = delete;

  int32_t UndoDepth() const { return undoDepth_; }
  int32_t RedoDepth() const { return redoDepth_; }
  const CUndoList& UndoList() const { return undoList_; }
  const CUndoList& RedoList() const { return redoList_; }
  bool IsEnabled() const { return undoDepth_ > 0; }
  bool CanUndo() const { return !undoList_.Empty(); }
  bool CanRedo() const { return !redoList_.Empty(); }
  int32_t UndoCount() const { return undoList_.Count(); }
  int32_t RedoCount() const { return redoList_.Count(); }
  void ClearUndo() {
    undoList_.Clear();
    undoDropped_.clear();
  }
  // Also forgets a redo list set aside by a running command.
  void ClearRedo() {
    redoList_.Clear();
    redoAside_.clear();
    redoSetAside_ = false;
  }
  // While a command runs (TPaper::RunRecorded), the redo list that a new
  // record ends is set aside instead, and so are the oldest undo records
  // its record pushes out: the run's end drops them when the command
  // stands and brings them back when the command was withdrawn (refused,
  // failed or cancelled) — its record dropped with DropNewestUndo. Runs
  // nest; the outermost decides. A run without a manager does nothing.
  class TCommandRun {
   public:
    explicit TCommandRun(CUndoMngr* undo) : undo_(undo) {
      if (undo_) ++undo_->commandDepth_;
    }
    ~TCommandRun() {
      if (undo_) undo_->EndCommand(stands_);
    }
    TCommandRun(const TCommandRun&) = delete;
    TCommandRun& operator=(const TCommandRun&) = delete;
    void Stands() { stands_ = true; }

   private:
    CUndoMngr* undo_;
    bool stands_ = false;
  };
  void ClearAll() {
    ClearUndo();
    ClearRedo();
  }

  // Drops the oldest undo records beyond the depth; returns how many.
  virtual int32_t Trim();
  // The depths and copies of both lists of other; true when both copies
  // succeed.
  virtual bool AssignFrom(const CUndoMngr& other);
  virtual void PushUndo(std::unique_ptr<CUndoData> record);
  virtual void PushRedo(std::unique_ptr<CUndoData> record);
  // Takes the newest record off the list; false when it is empty.
  bool PopUndo(std::unique_ptr<CUndoData>& record);
  bool PopRedo(std::unique_ptr<CUndoData>& record);

  // Saves the rect of the image (kind 0) before a change.
  bool SaveRect(int32_t layerIndex, int32_t serial, const TRectXYWH& rect, const CBlockVMTC& image) {
    return SaveRectKind(layerIndex, serial, 0, rect, image);
  }
  // Saves the tiles of the rect (widened to the tile grid) before a change:
  // push, trim, and the redo list is forgotten. False when disabled; out of
  // memory warns and leaves the lists unchanged.
  bool SaveRectKind(int32_t layerIndex, int32_t serial, uint8_t kind, const TRectXYWH& rect,
                    const CBlockVMTC& image);
  // A pixel record of the image's rect as it is now (rect widened in place);
  // null when it cannot be made, without a message.
  std::unique_ptr<CUndoData> MakeRectRecord(int32_t serial, const CBlockVMTC& image, uint8_t kind,
                                            TRectXYWH& rect);
  // Puts the newest undo record's tiles back into the image; a record of
  // what they replaced goes to the redo list. rect receives the restored
  // rect (x, y, w, h). False when the list is empty or the tiles cannot be
  // written back. When the record of the present tiles or the memory of the
  // restore cannot be had, the step is refused: the image and both lists
  // stay as they were, one warning is shown and LastStepRefused() holds.
  bool UndoRect(CBlockVMTC& image, TRectXYWH& rect);
  // The mirror of UndoRect from the redo list to the undo list.
  bool RedoRect(CBlockVMTC& image, TRectXYWH& rect);
  int64_t ByteSize() const { return undoList_.ByteSize() + redoList_.ByteSize(); }
  // The last undo or redo step was refused for lack of memory before it
  // changed anything: the record is still where it was, the warning shown.
  bool LastStepRefused() const { return refused_; }

 protected:
  // UndoRect and RedoRect: the replacement is made and the restore's memory
  // had first; then the record leaves its list and the replacement goes
  // onto the other.
  bool StepRect(bool redo, CBlockVMTC& image, TRectXYWH& rect);
  // Marks the step refused (with the memory warning when warn) and
  // returns false.
  bool Refuse(bool warn);
  // A new record ends the redo list (or sets it aside: TCommandRun).
  void EndRedo();
  // The oldest undo record goes (or waits aside: TCommandRun); false when
  // the list is empty.
  bool DropOldestUndo();

  bool refused_ = false;

  int32_t undoDepth_;
  int32_t redoDepth_;
  CUndoList undoList_;
  CUndoList redoList_;

 private:
  // A TCommandRun ends; the outermost one drops or brings back what waits.
  void EndCommand(bool stands);

  int32_t commandDepth_ = 0;
  bool redoSetAside_ = false;
  std::vector<std::unique_ptr<CUndoData>> redoAside_;
  std::vector<std::unique_ptr<CUndoData>> undoDropped_;  // oldest first
};

}  // namespace kp
