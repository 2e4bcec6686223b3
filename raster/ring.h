// CRingBuf: a ring of fixed-size records with a current position and counts
// of the records behind and ahead of it, the shape of an undo and redo
// history. Up to Capacity records lie behind the current position (the
// current one included); pushing more drops the oldest. Reserve adds slots,
// so that SetCapacity can keep records ahead of the current position.
//
// Every operation that reads or moves needs IsReady and otherwise returns
// false.
#pragma once

#include <cstdint>

#include "raster/memory.h"

namespace kp {

class CRingBuf {
 public:
  explicit CRingBuf(int32_t recordSize = 0) : recordSize_(recordSize) {}
  virtual ~CRingBuf() = default;
  CRingBuf(const CRingBuf&) = delete;
  CRingBuf& operator=(const CRingBuf&) = delete;

  // Frees the block; every field 0 (RecordSize included).
  void ResetFields();
  void FreeBuffer() { ResetFields(); }
  // A ring of capacity + reserve records of recordSize bytes, empty, the
  // current position at the block start. False for capacity < 1,
  // recordSize < 1, reserve < 0, or out of memory (the ring then holds
  // nothing).
  bool Allocate(int32_t recordSize, int32_t capacity, int32_t reserve);
  bool IsReady() const { return buffer_ && current_ && capacity_ > 0; }
  // Empties the ring (current position back at the block start).
  bool Clear();

  // Moves one record ahead and stores the record there; the records ahead
  // are dropped.
  bool Push(const void* record);
  // Overwrites the current record (an empty ring gets one).
  bool Replace(const void* record);
  // Discards the current record and the records ahead.
  bool Drop();
  bool StepBack();
  bool StepForward();
  // Forgets the records ahead; returns how many there were.
  int32_t DropForward();
  bool ReadCurrent(void* record) const;
  // offset 0: the current record; −n: n records back (n ≤ BackCount − 1);
  // +n: n records ahead (n ≤ ForwardCount).
  bool ReadAt(int32_t offset, void* record) const;
  // New capacity and reserve keeping the newest records behind the current
  // position and as many records ahead as the reserve holds. Unchanged on
  // failure.
  bool SetCapacity(int32_t capacity, int32_t reserve);

  // Where the ring stands: the current position and the counts around it.
  // ReturnTo goes back there; what the records read afterwards is what the
  // block holds, so a return is a restore only while the records from the
  // mark on were not written with other values meanwhile (a push of the
  // value the next record already holds, taken back by Drop, keeps them).
  struct TMark {
    int64_t index = 0;
    int32_t back = 0, forward = 0;
  };
  TMark Mark() const;
  bool ReturnTo(const TMark& mark);

  // Move the current position one record, wrapping at the block ends.
  void Advance();
  void Retreat();

  // Bytes of a ring; −1 when it does not fit in 63 bits.
  static int64_t RingByteSize(int32_t recordSize, int32_t capacity, int32_t reserve);

  int64_t BufSize() const { return bufSize_; }
  const uint8_t* Buffer() const { return buffer_.get(); }
  int32_t RecordSize() const { return recordSize_; }
  int32_t Capacity() const { return capacity_; }
  int32_t Reserve() const { return reserve_; }
  int32_t BackCount() const { return backCount_; }
  int32_t ForwardCount() const { return forwardCount_; }
  // Address of the current record inside the block.
  const uint8_t* Current() const { return current_; }

 private:
  // Address of the record offset records from the current one.
  const uint8_t* RecordAt(int32_t offset) const;

  int64_t bufSize_ = 0;
  GuardedPtr<uint8_t> buffer_;
  int32_t recordSize_ = 0;
  int32_t capacity_ = 0;
  int32_t reserve_ = 0;
  int32_t backCount_ = 0;
  int32_t forwardCount_ = 0;
  uint8_t* current_ = nullptr;
};

// A ring of 32-bit values.
class CRingBufDWORD : public CRingBuf {
 public:
  CRingBufDWORD() : CRingBuf(4) {}
  bool Allocate(int32_t capacity, int32_t reserve) { return CRingBuf::Allocate(4, capacity, reserve); }
  // The current value (0 when the ring has no block).
  int32_t Current() const;
  bool Push(int32_t value) { return CRingBuf::Push(&value); }
  bool Replace(int32_t value) { return CRingBuf::Replace(&value); }
  bool ReadAt(int32_t offset, int32_t& value) const { return CRingBuf::ReadAt(offset, &value); }
};

}  // namespace kp
