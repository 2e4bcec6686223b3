// TMyMemory: a growable byte buffer with separate read and write positions,
// in which records are assembled and parsed.
//
// The content is the bytes [0, Size()); the write position is Size(), the read
// position ReadPos(). Writing appends at Size() and grows the block by at
// least GrowStep() bytes. Growing allocates the new block before the old one
// is let go, so a failure leaves the content as it was.
//
// Reading: the checked reads of ByteReader (ReadExact, ReadU8, ReadU16,
// ReadI16, ReadU32, SkipExact, ...) are the ones to use on anything that came
// from a file or a packet: each fails, consuming nothing, when the content
// ends first. The older value-returning reads (ReadByte, ReadWord,
// ReadSmallInt) never look outside the content either: out of range they
// return 0, leave the read position and set ReadFailed(), which stays set
// until ClearReadFailed(), RewindRead() or Clear().
#pragma once

#include <cstdint>
#include <string>

#include "raster/bytestream.h"

namespace kp {

class TMyMemory final : public ByteReader, public ByteWriter {
 public:
  // A block of initialSize bytes (none for 0 or less); initialSize is also
  // the least growth. Throws std::bad_alloc when the block cannot be had.
  explicit TMyMemory(int32_t initialSize);
  ~TMyMemory() override;
  TMyMemory(const TMyMemory&) = delete;
  TMyMemory& operator=(const TMyMemory&) = delete;

  // Room for n more bytes after Size(). Throws std::bad_alloc when memory is
  // short or the buffer would pass 2 GiB; the content is then unchanged.
  void EnsureRoom(int32_t n);
  // The same without raising: false on failure.
  bool TryEnsureRoom(int64_t n) noexcept;

  // Appends count bytes (throws as EnsureRoom).
  void Append(const void* data, int32_t count);
  // Writes a 16-bit value at Size() + offset. Offset 0 appends (Size() += 2);
  // a negative offset patches a word written before. A word that would fall
  // outside the buffer is not written and the result is false.
  bool PutWord(uint16_t value, int32_t offset = 0);

  // The value at ReadPos() + offset; the read position moves past it only
  // when offset is 0. Outside the content: 0 and ReadFailed().
  uint8_t ReadByte(int32_t offset = 0);
  uint16_t ReadWord(int32_t offset = 0);
  int16_t ReadSmallInt(int32_t offset = 0);

  // Moves the read position by delta (negative steps back). False, with the
  // position unchanged and ReadFailed() set, when it would leave [0, Size()].
  bool MoveReadPos(int32_t delta);
  // Moves the write position (the content's end) by delta: forward only as
  // far as the buffer can grow (the new bytes are zero), back to 0 at most.
  // False, with Size() unchanged, otherwise.
  bool MoveWritePos(int32_t delta);
  // Sets the write position, e.g. to cut the content at the read position;
  // false (nothing changed) for a position outside [0, Capacity()].
  bool SetWritePos(int32_t position);
  void RewindRead();
  // Empties the content; the block stays allocated.
  void Clear();

  // Replaces the content with the whole file (read position 0, Size() =
  // Capacity() = file size; GrowStep() unchanged). False when the file is
  // missing, larger than 2 GiB, or not read completely; the content is then
  // unchanged.
  bool LoadFromFile(const std::string& path);

  uint8_t* GetBuffer() { return buffer_; }
  uint8_t* ReadPointer() { return buffer_ + readPos_; }
  uint8_t* WritePointer() { return buffer_ + size_; }
  int32_t ReadPos() const { return readPos_; }
  int32_t Capacity() const { return capacity_; }
  int32_t Size() const { return size_; }
  int32_t GrowStep() const { return growStep_; }
  // Size() − ReadPos(), never negative.
  int32_t Remaining() const { return size_ > readPos_ ? size_ - readPos_ : 0; }

  bool ReadFailed() const { return readFailed_; }
  void ClearReadFailed() { readFailed_ = false; }

  bool ReadExact(void* buffer, int64_t count) override;
  bool SkipExact(int64_t count) override;
  // Appends; false (content unchanged) when the buffer cannot grow.
  bool WriteExact(const void* buffer, int64_t count) override;

 private:
  // The count bytes at ReadPos() + offset, or nullptr (and ReadFailed())
  // when they are not all inside the content.
  const uint8_t* Peek(int32_t offset, int32_t count);

  uint8_t* buffer_ = nullptr;
  int32_t readPos_ = 0, capacity_ = 0, size_ = 0, growStep_ = 0;
  bool readFailed_ = false;
};

}  // namespace kp
