// Byte streams.
//
// Everything the program reads from outside (files, clipboard blocks, event
// packets) is parsed through ByteReader: a read either delivers exactly the
// bytes asked for or fails, and a failed read consumes nothing. Parsers
// therefore never look past the end of their data; they test each result and
// give up with their error code. ByteWriter is the same for output: a short
// write is a failure the writer sees.
//
// TStream is the seekable stream that chunk readers and writers take;
// TMemoryStream keeps its bytes in a growable block, CFixedMemStream reads and
// writes in place over a block that somebody else owns and never grows. The
// file stream is in raster/files.h.
//
// All multi-byte values are little-endian, which is also the byte order of
// every machine the program is built for.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace kp {

static_assert(std::endian::native == std::endian::little,
              "the stream helpers copy little-endian values as they lie in memory");

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Exactly count bytes into buffer, or false when fewer are left (or the
  // source fails); a failed read leaves the position where it was. A count of
  // 0 succeeds; a negative count fails.
  virtual bool ReadExact(void* buffer, int64_t count) = 0;
  // Steps over count bytes under the same rule.
  virtual bool SkipExact(int64_t count) = 0;

  bool ReadU8(uint8_t& v) { return ReadExact(&v, 1); }
  bool ReadI8(int8_t& v) { return ReadExact(&v, 1); }
  bool ReadU16(uint16_t& v) { return ReadExact(&v, 2); }
  bool ReadI16(int16_t& v) { return ReadExact(&v, 2); }
  bool ReadU32(uint32_t& v) { return ReadExact(&v, 4); }
  bool ReadI32(int32_t& v) { return ReadExact(&v, 4); }
  bool ReadU64(uint64_t& v) { return ReadExact(&v, 8); }
  bool ReadF32(float& v) { return ReadExact(&v, 4); }
  bool ReadF64(double& v) { return ReadExact(&v, 8); }
  // A four-character tag ("KPIM") compared with the expected one; false on a
  // short read or a different tag.
  bool ReadTag(std::string_view expected);
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes all count bytes or returns false. A count of 0 succeeds; a
  // negative count fails.
  virtual bool WriteExact(const void* buffer, int64_t count) = 0;

  bool WriteU8(uint8_t v) { return WriteExact(&v, 1); }
  bool WriteU16(uint16_t v) { return WriteExact(&v, 2); }
  bool WriteI16(int16_t v) { return WriteExact(&v, 2); }
  bool WriteU32(uint32_t v) { return WriteExact(&v, 4); }
  bool WriteI32(int32_t v) { return WriteExact(&v, 4); }
  bool WriteU64(uint64_t v) { return WriteExact(&v, 8); }
  bool WriteF32(float v) { return WriteExact(&v, 4); }
  bool WriteF64(double v) { return WriteExact(&v, 8); }
  bool WriteText(std::string_view text) {
    return WriteExact(text.data(), static_cast<int64_t>(text.size()));
  }
  bool WriteZeros(int64_t count);
};

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// A seekable stream of bytes with a position and a size.
class TStream : public ByteReader, public ByteWriter {
 public:
  // Up to count bytes from the position; returns how many were read (0 at
  // the end or on failure) and advances by that many.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Up to count bytes at the position; returns how many were written and
  // advances by that many.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // The new position, or −1 when it would be negative or the seek fails (the
  // position then stays). A position beyond the end is allowed: reads there
  // give nothing, writes extend the stream where it can grow.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t GetSize() = 0;
  // Cuts or extends the stream; false when that is impossible.
  virtual bool SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  bool SetPosition(int64_t position) { return position >= 0 && Seek(position, soBeginning) == position; }
  int64_t Size() { return GetSize(); }
  // Bytes between the position and the end (0 when the position lies beyond).
  int64_t Remaining();

  bool ReadExact(void* buffer, int64_t count) override;
  bool SkipExact(int64_t count) override;
  bool WriteExact(const void* buffer, int64_t count) override;
  // Copies count bytes from source (at its position) to this stream; false
  // on a short read or write.
  bool CopyFrom(TStream& source, int64_t count);
};

// A stream over a block of memory that grows as it is written. Its block is
// a guarded allocation (raster/memory.h): growth fails (a short write, false
// from SetSize) rather than raising when memory is short.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return size_; }
  bool SetSize(int64_t size) override;

  uint8_t* Memory() { return memory_; }
  const uint8_t* Memory() const { return memory_; }
  int64_t Capacity() const { return capacity_; }
  // Frees the block; size and position 0.
  void Clear();
  // Replaces the content with the whole file (position 0); false, with the
  // content unchanged, when the file cannot be read completely.
  bool LoadFromFile(const std::string& path);
  // Writes the content to a file through a temporary file that replaces the
  // target only when everything was written.
  bool SaveToFile(const std::string& path);

 protected:
  // The block to use for a capacity of at least newCapacity bytes (the
  // stream may ask for more and stores what it got in newCapacity), or
  // nullptr when it cannot be had; the content is already copied into it.
  virtual uint8_t* Realloc(int64_t& newCapacity);
  // Uses block (size bytes, capacity bytes) without taking ownership of it
  // when owned is false.
  void SetPointer(uint8_t* block, int64_t size, int64_t capacity, bool owned);

 private:
  bool Reserve(int64_t capacity);

  uint8_t* memory_ = nullptr;
  int64_t size_ = 0, capacity_ = 0, position_ = 0;
  bool owned_ = true;
};

// A memory stream over a block that the caller owns: reading and writing in
// place, never growing past the block and never freeing it.
class CFixedMemStream final : public TMemoryStream {
 public:
  CFixedMemStream(void* block, int64_t size);
  // Hands the block back: the stream is then empty.
  void* Detach();
  // The size stays that of the block.
  bool SetSize(int64_t size) override;

 protected:
  uint8_t* Realloc(int64_t& newCapacity) override;
};

// Reads a stream (a file, read from start to end) through a buffer of its
// own, so that the many small reads of a loader (heads, names, packed runs)
// cost a copy each instead of calls into the system. The size is the
// source's when the reader was made; the source is read only through the
// reader while it lives, and cannot be written through it. Without memory
// for the buffer it reads straight from the source.
class TBufferedReader final : public TStream {
 public:
  explicit TBufferedReader(TStream& source, int64_t bufferBytes = int64_t{1} << 20);
  ~TBufferedReader() override;
  TBufferedReader(const TBufferedReader&) = delete;
  TBufferedReader& operator=(const TBufferedReader&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return size_; }
  bool SetSize(int64_t) override { return false; }

 private:
  // Reads at the source's position pos into out; what came, 0 on failure.
  int64_t ReadSource(int64_t pos, void* out, int64_t count);

  TStream& source_;
  uint8_t* buffer_ = nullptr;
  int64_t capacity_ = 0;
  int64_t size_ = 0;
  int64_t position_ = 0;
  // The buffer holds the source's bytes [start_, start_ + length_).
  int64_t start_ = 0, length_ = 0;
  // Where the source stands now; -1 when unknown.
  int64_t sourcePosition_ = -1;
};

// Checked reads over bytes somebody else owns (a packet's payload, a
// record handed in); the bytes must outlive the reader.
class SpanReader final : public ByteReader {
 public:
  explicit SpanReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool ReadExact(void* buffer, int64_t count) override {
    if (count < 0 || uint64_t(count) > bytes_.size() - pos_) return false;
    if (count > 0) std::memcpy(buffer, bytes_.data() + pos_, size_t(count));
    pos_ += size_t(count);
    return true;
  }
  bool SkipExact(int64_t count) override {
    if (count < 0 || uint64_t(count) > bytes_.size() - pos_) return false;
    pos_ += size_t(count);
    return true;
  }
  // Bytes not read yet.
  size_t Remaining() const { return bytes_.size() - pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace kp
