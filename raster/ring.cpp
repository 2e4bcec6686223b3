/*
 * Keeps fixed-size records in one block and moves a current pointer round it slot by slot. Two
 * counts tell which slots are in use: those behind end at the current slot, those ahead begin just
 * after it. Stepping and dropping change only the pointer and the counts, so the bytes stay until
 * a later write. Allocate or SetCapacity must supply the block before anything can be stored.
 */
#include "raster/ring.h"

#include <algorithm>
#include <cstring>

namespace kp {

void CRingBuf::ResetFields() {
  buffer_.reset();
  bufSize_ = 0;
  recordSize_ = capacity_ = reserve_ = backCount_ = forwardCount_ = 0;
  current_ = nullptr;
}

// The slots are added in 64 bits because capacity + reserve can exceed int32_t. A record size of 0
// gives 0, not −1, so callers test for a positive result.
int64_t CRingBuf::RingByteSize(int32_t recordSize, int32_t capacity, int32_t reserve) {
  const int64_t slots = int64_t{capacity} + reserve;
  uint64_t bytes;
  if (recordSize < 0 || slots < 0 || !MulSize(static_cast<uint64_t>(recordSize), static_cast<uint64_t>(slots), bytes) ||
      bytes > static_cast<uint64_t>(INT64_MAX))
    return -1;
  return static_cast<int64_t>(bytes);
}

// Rejected arguments leave an existing ring alone. Past that check the old block is freed before
// the new one is requested, so its records are lost even if the allocation fails.
bool CRingBuf::Allocate(int32_t recordSize, int32_t capacity, int32_t reserve) {
  if (capacity < 1 || recordSize < 1 || reserve < 0) return false;
  ResetFields();
  recordSize_ = recordSize;
  capacity_ = capacity;
  reserve_ = reserve;
  const int64_t bytes = RingByteSize(recordSize, capacity, reserve);
  if (bytes > 0) buffer_.reset(static_cast<uint8_t*>(GuardedAlloc(static_cast<uint64_t>(bytes))));
  if (!buffer_) return false;
  bufSize_ = bytes;
  current_ = buffer_.get();
  return true;
}

bool CRingBuf::Clear() {
  if (!IsReady()) return false;
  current_ = buffer_.get();
  backCount_ = forwardCount_ = 0;
  return true;
}

void CRingBuf::Advance() {
  if (!buffer_) return;
  current_ += recordSize_;
  if (current_ >= buffer_.get() + bufSize_) current_ = buffer_.get();
}

void CRingBuf::Retreat() {
  if (!buffer_) return;
  if (current_ <= buffer_.get())
    current_ = buffer_.get() + bufSize_ - recordSize_;
  else
    current_ -= recordSize_;
}

// With 3 slots and no reserve, the first pushes after Allocate fill slots 1, 2 and 0. A fourth
// overwrites slot 1, the oldest, and backCount_ stays 3.
bool CRingBuf::Push(const void* record) {
  if (!IsReady()) return false;
  Advance();
  std::memcpy(current_, record, static_cast<size_t>(recordSize_));
  backCount_ = std::min(backCount_ + 1, capacity_);
  forwardCount_ = 0;
  return true;
}

bool CRingBuf::Replace(const void* record) {
  if (!IsReady()) return false;
  // The position does not move: after Clear the record lands in slot 0, where Push would use slot
  // 1.
  std::memcpy(current_, record, static_cast<size_t>(recordSize_));
  if (backCount_ == 0) backCount_ = 1;
  return true;
}

bool CRingBuf::Drop() {
  if (!IsReady() || backCount_ <= 0) return false;
  Retreat();
  backCount_ -= 1;
  forwardCount_ = 0;
  return true;
}

bool CRingBuf::StepBack() {
  if (!IsReady() || backCount_ <= 0) return false;
  Retreat();
  backCount_ -= 1;
  forwardCount_ += 1;
  return true;
}

bool CRingBuf::StepForward() {
  if (!IsReady() || forwardCount_ <= 0) return false;
  Advance();
  backCount_ += 1;
  forwardCount_ -= 1;
  return true;
}

int32_t CRingBuf::DropForward() {
  const int32_t old = forwardCount_;
  forwardCount_ = 0;
  return old;
}

CRingBuf::TMark CRingBuf::Mark() const {
  // A slot index, not an address. Without a block recordSize_ may be 0, so the division is
  // skipped.
  const int64_t index = buffer_ ? (current_ - buffer_.get()) / recordSize_ : 0;
  return {index, backCount_, forwardCount_};
}

bool CRingBuf::ReturnTo(const TMark& mark) {
  if (!IsReady() || mark.index < 0 || mark.index >= bufSize_ / recordSize_ || mark.back < 0 ||
      mark.forward < 0 || int64_t{mark.back} + mark.forward > bufSize_ / recordSize_)
    return false;
  current_ = buffer_.get() + mark.index * recordSize_;
  backCount_ = mark.back;
  forwardCount_ = mark.forward;
  return true;
}

const uint8_t* CRingBuf::RecordAt(int32_t offset) const {
  const int64_t slots = bufSize_ / recordSize_;
  const int64_t index = (current_ - buffer_.get()) / recordSize_;
  // The remainder keeps the sign of the dividend: from index 1 with offset −3 and 4 slots it is
  // −2, which becomes slot 2. Callers must have a block, or the divisor is 0.
  int64_t at = (index + offset) % slots;
  if (at < 0) at += slots;
  return buffer_.get() + at * recordSize_;
}

bool CRingBuf::ReadCurrent(void* record) const { return ReadAt(0, record); }

bool CRingBuf::ReadAt(int32_t offset, void* record) const {
  if (!IsReady()) return false;
  // Reading n records away is stepping n times, reading and stepping back;
  // the address is computed instead, which leaves the ring as it was.
  const bool reachable = offset == 0    ? backCount_ > 0
                         : offset < 0 ? backCount_ > 0 && -int64_t{offset} <= backCount_ - 1
                                      : offset <= forwardCount_;
  // With 3 records behind and 1 ahead, offsets −2 to 1 pass.
  if (!reachable) return false;
  std::memcpy(record, RecordAt(offset), static_cast<size_t>(recordSize_));
  return true;
}

bool CRingBuf::SetCapacity(int32_t capacity, int32_t reserve) {
  if (capacity == capacity_ && reserve == reserve_) return true;
  if (capacity < 1 || recordSize_ == 0 || reserve < 0) return false;
  const int32_t keepBack = std::min(backCount_, capacity);
  const int32_t keepForward = std::min(forwardCount_, reserve);
  // Records ahead start one slot after the current one, so slot 0 must hold a kept current record;
  // otherwise the first of them would land there and be missed.
  if (keepForward > 0 && keepBack < 1) return false;
  const int64_t bytes = RingByteSize(recordSize_, capacity, reserve);
  if (bytes <= 0) return false;
  GuardedPtr<uint8_t> block(static_cast<uint8_t*>(GuardedAlloc(static_cast<uint64_t>(bytes))));
  if (!block) return false;
  // The kept records go to the start of the new block in order, the old
  // current record last of those behind, then the ones ahead of it.
  uint8_t* to = block.get();
  const size_t size = static_cast<size_t>(recordSize_);
  // RecordAt still uses the old block, pointer and size, so both copies must finish before the
  // fields change. With keepBack 3, offsets −2, −1 and 0 fill slots 0 to 2, and current_ becomes
  // slot 2.
  for (int32_t k = keepBack - 1; k >= 0; --k, to += size) std::memcpy(to, RecordAt(-k), size);
  for (int32_t k = 1; k <= keepForward; ++k, to += size) std::memcpy(to, RecordAt(k), size);
  buffer_ = std::move(block);
  current_ = buffer_.get() + (keepBack > 0 ? int64_t{keepBack - 1} * recordSize_ : 0);
  bufSize_ = bytes;
  backCount_ = keepBack;
  forwardCount_ = keepForward;
  capacity_ = capacity;
  reserve_ = reserve;
  return true;
}

int32_t CRingBufDWORD::Current() const {
  const uint8_t* at = CRingBuf::Current();
  if (!at) return 0;
  int32_t v;
  // Copying the bytes avoids reading the byte block through an int32_t pointer.
  std::memcpy(&v, at, 4);
  return v;
}

}  // namespace kp
