/*
 * Builds exact reads and writes on the partial ones a stream provides, and implements three
 * streams: memory that grows, a fixed block, and a buffering reader over another stream. The exact
 * reads check Remaining first, so a short source is refused with nothing consumed. TMemoryStream
 * grows through Reserve, which asks the virtual Realloc for a block; CFixedMemStream overrides
 * that to refuse growth, and Write then stores only what fits. TBufferedReader keeps its own
 * position and moves the source only when it needs bytes or is destroyed.
 */
#include "raster/bytestream.h"

#include <algorithm>
#include <cstring>

#include "raster/files.h"
#include "raster/memory.h"

namespace kp {

bool ByteReader::ReadTag(std::string_view expected) {
  char tag[4];
  if (expected.size() != 4 || !ReadExact(tag, 4)) return false;
  // A wrong tag has still been read: the position is then four bytes further, while a short read
  // leaves it in place.
  return std::memcmp(tag, expected.data(), 4) == 0;
}

bool ByteWriter::WriteZeros(int64_t count) {
  if (count < 0) return false;
  static const uint8_t zeros[256] = {};
  while (count > 0) {
    const int64_t n = std::min<int64_t>(count, sizeof zeros);
    if (!WriteExact(zeros, n)) return false;
    count -= n;
  }
  return true;
}

// ---- TStream ------------------------------------------------------------------

int64_t TStream::Remaining() {
  const int64_t pos = Position(), size = GetSize();
  return pos >= 0 && size > pos ? size - pos : 0;
}

bool TStream::ReadExact(void* buffer, int64_t count) {
  if (count < 0) return false;
  if (count == 0) return true;
  if (Remaining() < count) return false;
  const int64_t start = Position();
  if (Read(buffer, count) == count) return true;
  // Read came up short although enough bytes were reported, so the position is put back; buffer
  // may already be partly overwritten.
  Seek(start, soBeginning);
  return false;
}

bool TStream::SkipExact(int64_t count) {
  // Seek may accept positions past the end, so the length has to be tested here.
  if (count < 0 || Remaining() < count) return false;
  return count == 0 || Seek(count, soCurrent) >= 0;
}

bool TStream::WriteExact(const void* buffer, int64_t count) {
  if (count < 0) return false;
  return count == 0 || Write(buffer, count) == count;
}

bool TStream::CopyFrom(TStream& source, int64_t count) {
  // A source that is too short is refused before anything is copied; a later failure can leave
  // both streams advanced.
  if (count < 0 || source.Remaining() < count) return false;
  uint8_t chunk[16384];
  while (count > 0) {
    const int64_t n = std::min<int64_t>(count, sizeof chunk);
    if (!source.ReadExact(chunk, n) || !WriteExact(chunk, n)) return false;
    count -= n;
  }
  return true;
}

// ---- TMemoryStream --------------------------------------------------------------

TMemoryStream::~TMemoryStream() { Clear(); }

void TMemoryStream::Clear() {
  if (owned_) GuardedFree(memory_);
  memory_ = nullptr;
  size_ = capacity_ = position_ = 0;
  owned_ = true;
}

void TMemoryStream::SetPointer(uint8_t* block, int64_t size, int64_t capacity, bool owned) {
  // Frees an owned block first, so block must not be the one this stream already owns.
  Clear();
  memory_ = block;
  size_ = size;
  capacity_ = capacity;
  owned_ = owned;
}

uint8_t* TMemoryStream::Realloc(int64_t& newCapacity) {
  // Grow by at least half again, so that appending stays linear.
  const int64_t grown = capacity_ + capacity_ / 2;
  if (newCapacity < grown) newCapacity = grown;
  // Rounds up to a multiple of 4096: with a capacity of 8192, a request for 8193 becomes 12288,
  // while a first request for 100 becomes 4096.
  newCapacity = (newCapacity + 0xFFF) & ~int64_t(0xFFF);
  auto* block = static_cast<uint8_t*>(GuardedAlloc(static_cast<uint64_t>(newCapacity)));
  if (!block) return nullptr;
  if (size_ > 0) std::memcpy(block, memory_, static_cast<size_t>(size_));
  return block;
}

bool TMemoryStream::Reserve(int64_t capacity) {
  if (capacity <= capacity_) return true;
  int64_t newCapacity = capacity;
  uint8_t* block = Realloc(newCapacity);
  if (!block || newCapacity < capacity) return false;
  // Realloc has copied the content but left the old block alone, so it is released here, and only
  // if owned.
  if (block != memory_) {
    if (owned_) GuardedFree(memory_);
    memory_ = block;
    owned_ = true;
  }
  capacity_ = newCapacity;
  return true;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  const int64_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end;
  if (__builtin_add_overflow(position_, count, &end)) return 0;
  if (end > capacity_ && !Reserve(end)) {
    // A stream that cannot grow takes what fits in its block.
    if (position_ >= capacity_) return 0;
    end = capacity_;
  }
  // After a seek past the end the gap is cleared, so no stale bytes show: with size 10 and
  // position 15, bytes 10 to 14 become 0.
  if (position_ > size_) std::memset(memory_ + size_, 0, static_cast<size_t>(position_ - size_));
  const int64_t n = end - position_;
  std::memcpy(memory_ + position_, buffer, static_cast<size_t>(n));
  position_ = end;
  if (end > size_) size_ = end;
  return n;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : size_;
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  position_ = target;
  return position_;
}

bool TMemoryStream::SetSize(int64_t size) {
  if (size < 0 || !Reserve(size)) return false;
  // Memory kept from a larger earlier size may hold old bytes, so the extension is zeroed.
  if (size > size_) std::memset(memory_ + size_, 0, static_cast<size_t>(size - size_));
  size_ = size;
  if (position_ > size_) position_ = size_;
  return true;
}

bool TMemoryStream::LoadFromFile(const std::string& path) {
  TMyFile file;
  if (!file.OpenRead(path)) return false;
  const int64_t size = file.Size();
  if (size < 0) return false;
  // The file is read into a new block first, so a failure keeps the present content. An empty file
  // needs no block.
  GuardedPtr<uint8_t> block(static_cast<uint8_t*>(GuardedAlloc(static_cast<uint64_t>(size))));
  if (size > 0 && (!block || !file.ReadExact(block.get(), size))) return false;
  SetPointer(block.release(), size, size, true);
  return true;
}

bool TMemoryStream::SaveToFile(const std::string& path) {
  return WriteFileAtomically(path, memory_, size_);
}

// ---- CFixedMemStream --------------------------------------------------------------

CFixedMemStream::CFixedMemStream(void* block, int64_t size) {
  if (!block || size < 0) size = 0;
  SetPointer(static_cast<uint8_t*>(block), size, size, false);
}

void* CFixedMemStream::Detach() {
  void* block = Memory();
  SetPointer(nullptr, 0, 0, false);
  return block;
}

bool CFixedMemStream::SetSize(int64_t size) { return size == GetSize(); }

uint8_t* CFixedMemStream::Realloc(int64_t& newCapacity) {
  // Reporting the unchanged capacity makes Reserve fail, as it only asks when more is needed.
  newCapacity = Capacity();
  return Memory();
}

// ---- TBufferedReader ------------------------------------------------------------------------

TBufferedReader::TBufferedReader(TStream& source, int64_t bufferBytes) : source_(source) {
  size_ = std::max<int64_t>(source.GetSize(), 0);
  position_ = std::max<int64_t>(source.Position(), 0);
  sourcePosition_ = position_;
  if (bufferBytes > 0) {
    buffer_ = static_cast<uint8_t*>(GuardedAlloc(static_cast<uint64_t>(bufferBytes)));
    capacity_ = buffer_ ? bufferBytes : 0;
  }
}

// The source must outlive the reader, since it is still used here.
TBufferedReader::~TBufferedReader() {
  // The source is left where the reader stood, as if it had been read
  // directly.
  if (sourcePosition_ != position_) source_.Seek(position_, soBeginning);
  GuardedFree(buffer_);
}

int64_t TBufferedReader::ReadSource(int64_t pos, void* out, int64_t count) {
  if (sourcePosition_ != pos && source_.Seek(pos, soBeginning) != pos) {
    // With the position unknown, the next call has to seek again.
    sourcePosition_ = -1;
    return 0;
  }
  const int64_t n = source_.Read(out, count);
  sourcePosition_ = n > 0 ? pos + n : -1;
  return n > 0 ? n : 0;
}

int64_t TBufferedReader::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  count = std::min(count, size_ - position_);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t at = position_ - start_;
    if (at >= 0 && at < length_) {
      const int64_t n = std::min(count - done, length_ - at);
      std::memcpy(out + done, buffer_ + at, static_cast<size_t>(n));
      done += n;
      position_ += n;
      continue;
    }
    const int64_t left = count - done;
    // Without a buffer capacity_ is 0 and every read goes this way. With a capacity of 100 and 10
    // buffered bytes left, a request for 150 copies 10 and reads 140 directly.
    if (left >= capacity_) {
      // Larger than the buffer: straight into the caller's memory.
      const int64_t n = ReadSource(position_, out + done, left);
      done += n;
      position_ += n;
      break;
    }
    start_ = position_;
    // Stays within the size taken at construction. A failed fill sets length_ to 0, so the buffer
    // matches no position and the loop ends.
    length_ = ReadSource(position_, buffer_, std::min(capacity_, size_ - position_));
    if (length_ == 0) break;
  }
  return done;
}

int64_t TBufferedReader::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : size_;
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  // The source itself is moved only by the next read that the buffer cannot serve.
  position_ = target;
  return position_;
}

}  // namespace kp
