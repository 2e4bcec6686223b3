/*
 * Keeps bytes in one heap block that grows on demand, with a write position that is also the
 * content's length and an independent read position. Appending goes through TryEnsureRoom, which
 * may swap the block for a larger one, so pointers taken earlier from GetBuffer, ReadPointer or
 * WritePointer are stale once it grows. Value reads go through Peek and exact reads check
 * Remaining, both recording failure in readFailed_. size_ stays within capacity_, but readPos_ can
 * lie beyond size_ after the write position moves back.
 */
#include "raster/mymemory.h"

#include <cstring>
#include <new>

#include "raster/files.h"
#include "raster/memory.h"

namespace kp {

TMyMemory::TMyMemory(int32_t initialSize) {
  if (initialSize > 0) {
    buffer_ = static_cast<uint8_t*>(GuardedAlloc(static_cast<uint64_t>(initialSize)));
    if (!buffer_) throw std::bad_alloc();
    capacity_ = growStep_ = initialSize;
  }
}

TMyMemory::~TMyMemory() { GuardedFree(buffer_); }

bool TMyMemory::TryEnsureRoom(int64_t n) noexcept {
  if (n < 0) return false;
  const int64_t needed = int64_t(size_) + n;
  if (needed <= capacity_) return true;
  // Adding at least growStep_ keeps small writes from allocating each time. With capacity and step
  // 100 and 90 bytes used, 20 more give a block of 200, while 150 more give 250. With a step of 0
  // the block grows by n.
  const int64_t grown = int64_t(capacity_) + (n > growStep_ ? n : growStep_);
  if (grown > INT32_MAX) return false;
  // The new block first: on failure the old one and its content stay.
  auto* block = static_cast<uint8_t*>(GuardedAlloc(static_cast<uint64_t>(grown)));
  if (!block) return false;
  // The whole old block is copied, not just size_ bytes: PutWord can store past the end, and
  // SetWritePos can later take those bytes into the content.
  if (capacity_ > 0) std::memcpy(block, buffer_, static_cast<size_t>(capacity_));
  GuardedFree(buffer_);
  buffer_ = block;
  capacity_ = static_cast<int32_t>(grown);
  return true;
}

void TMyMemory::EnsureRoom(int32_t n) {
  if (!TryEnsureRoom(n)) throw std::bad_alloc();
}

void TMyMemory::Append(const void* data, int32_t count) {
  if (!WriteExact(data, count)) throw std::bad_alloc();
}

bool TMyMemory::WriteExact(const void* data, int64_t count) {
  if (count < 0 || !TryEnsureRoom(count)) return false;
  if (count > 0) std::memcpy(buffer_ + size_, data, static_cast<size_t>(count));
  size_ += static_cast<int32_t>(count);
  return true;
}

bool TMyMemory::PutWord(uint16_t value, int32_t offset) {
  if (offset == 0) return WriteExact(&value, 2);
  if (!TryEnsureRoom(2)) return false;
  const int64_t at = int64_t(size_) + offset;
  if (at < 0 || at + 2 > capacity_) return false;
  // The two bytes are stored in the machine's own order, and size_ does not move, even for a
  // positive offset.
  std::memcpy(buffer_ + at, &value, 2);
  return true;
}

const uint8_t* TMyMemory::Peek(int32_t offset, int32_t count) {
  const int64_t at = int64_t(readPos_) + offset;
  // The sum is 64 bits wide, so a large offset cannot wrap back into range.
  if (at < 0 || at + count > size_) {
    readFailed_ = true;
    return nullptr;
  }
  return buffer_ + at;
}

uint8_t TMyMemory::ReadByte(int32_t offset) {
  const uint8_t* p = Peek(offset, 1);
  if (!p) return 0;
  if (offset == 0) readPos_ += 1;
  return *p;
}

uint16_t TMyMemory::ReadWord(int32_t offset) {
  const uint8_t* p = Peek(offset, 2);
  if (!p) return 0;
  uint16_t v;
  std::memcpy(&v, p, 2);
  if (offset == 0) readPos_ += 2;
  return v;
}

int16_t TMyMemory::ReadSmallInt(int32_t offset) { return static_cast<int16_t>(ReadWord(offset)); }

bool TMyMemory::ReadExact(void* buffer, int64_t count) {
  if (count < 0 || count > Remaining()) {
    readFailed_ = true;
    return false;
  }
  if (count > 0) std::memcpy(buffer, buffer_ + readPos_, static_cast<size_t>(count));
  readPos_ += static_cast<int32_t>(count);
  return true;
}

bool TMyMemory::SkipExact(int64_t count) {
  if (count < 0 || count > Remaining()) {
    readFailed_ = true;
    return false;
  }
  readPos_ += static_cast<int32_t>(count);
  return true;
}

bool TMyMemory::MoveReadPos(int32_t delta) {
  const int64_t to = int64_t(readPos_) + delta;
  if (to < 0 || to > size_) {
    readFailed_ = true;
    return false;
  }
  readPos_ = static_cast<int32_t>(to);
  return true;
}

bool TMyMemory::MoveWritePos(int32_t delta) {
  if (delta >= 0) {
    if (!TryEnsureRoom(delta)) return false;
    // The block may still hold bytes of earlier content here, so they are cleared.
    if (delta > 0) std::memset(buffer_ + size_, 0, static_cast<size_t>(delta));
    size_ += delta;
    return true;
  }
  if (int64_t(size_) + delta < 0) return false;
  size_ += delta;
  return true;
}

bool TMyMemory::SetWritePos(int32_t position) {
  if (position < 0 || position > capacity_) return false;
  size_ = position;
  return true;
}

void TMyMemory::RewindRead() {
  readPos_ = 0;
  readFailed_ = false;
}

void TMyMemory::Clear() {
  readPos_ = size_ = 0;
  readFailed_ = false;
}

bool TMyMemory::LoadFromFile(const std::string& path) {
  TMyFile file;
  if (!file.OpenRead(path)) return false;
  const int64_t size = file.Size();
  if (size < 0 || size > INT32_MAX) return false;
  uint8_t* block = nullptr;
  if (size > 0) {
    block = static_cast<uint8_t*>(GuardedAlloc(static_cast<uint64_t>(size)));
    if (!block) return false;
    // The new block is filled completely before the old one is freed. An empty file skips this and
    // leaves buffer_ null with capacity 0, so the next write allocates.
    if (!file.ReadExact(block, size)) {
      GuardedFree(block);
      return false;
    }
  }
  GuardedFree(buffer_);
  buffer_ = block;
  readPos_ = 0;
  size_ = capacity_ = static_cast<int32_t>(size);
  readFailed_ = false;
  return true;
}

}  // namespace kp
