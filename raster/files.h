// Files.
//
// Saving never destroys the file that was there: every writer that replaces
// a file writes a temporary file in the same folder and renames it over the
// target only when the whole content is written (AtomicFile). The writers
// below all work that way; their Commit() puts the new file in place, and a
// writer that is closed or destroyed without a successful Commit() leaves the
// old file untouched and removes its temporary file.
//
//   auto out = SafeCreateFileStream(path, fmCreate);
//   if (!out) return kCannotCreate;
//   if (!WriteEverything(*out)) return kShortWrite;   // old file still there
//   if (!out->Commit()) return kShortWrite;           // now replaced
//
// or, for a writer that is one routine, WriteFileAtomically(path, routine).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "raster/bytestream.h"

namespace kp {

// A new version of a file, written beside it and renamed over it.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile() { Discard(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file in the target's folder (a symbolic link is
  // followed, so the link stays a link). The new file takes the old one's
  // permissions, or the usual ones for a new file. False when the folder
  // cannot take a file; any file begun before is discarded first.
  bool Begin(const std::string& target);
  // The descriptor of the temporary file; −1 when none is open.
  int Handle() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Flushes the temporary file to the disk and renames it over the target.
  // False when any step fails: the target is then untouched and the
  // temporary file removed.
  bool Commit();
  // Closes and removes the temporary file; the target is untouched.
  void Discard();
  const std::string& Target() const { return target_; }
  const std::string& TemporaryPath() const { return temp_; }

 private:
  std::string target_, temp_;
  int fd_ = -1;
};

// Open modes of SafeCreateFileStream. fmCreate writes a new version of the
// file through an AtomicFile; the others open an existing file in place. The
// sharing flags are accepted and ignored.
inline constexpr uint32_t fmCreate = 0xFFFF;
inline constexpr uint32_t fmOpenRead = 0x0000, fmOpenWrite = 0x0001, fmOpenReadWrite = 0x0002;
inline constexpr uint32_t fmShareExclusive = 0x0010, fmShareDenyWrite = 0x0020,
                          fmShareDenyNone = 0x0040;

class TFileStream final : public TStream {
 public:
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  // nullptr when the file cannot be opened or created.
  static std::unique_ptr<TFileStream> Open(const std::string& path, uint32_t mode);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;
  bool SetSize(int64_t size) override;

  // For a stream made with fmCreate: puts the new file in place; false (and
  // the old file untouched) when that fails or when a write failed before.
  // For the other modes: true unless a write failed. The stream is closed
  // afterwards either way.
  bool Commit();
  int Handle() const { return fd_; }

 private:
  TFileStream() = default;
  void Close();

  int fd_ = -1;
  bool replacing_ = false, writeFailed_ = false;
  AtomicFile atomic_;
};

// A file stream for the name and mode, or nullptr instead of raising.
std::unique_ptr<TFileStream> SafeCreateFileStream(const std::string& path, uint32_t mode);

// Writes a whole file: routine writes the content to the stream and returns
// whether it succeeded; the file is replaced only then.
bool WriteFileAtomically(const std::string& path, const std::function<bool(TStream&)>& routine);
bool WriteFileAtomically(const std::string& path, const void* data, int64_t size);

// A plain file handle with all-or-nothing reads and writes.
class TMyFile final : public ByteReader, public ByteWriter {
 public:
  TMyFile() = default;
  ~TMyFile() override { Close(); }
  TMyFile(const TMyFile&) = delete;
  TMyFile& operator=(const TMyFile&) = delete;

  // Opens an existing regular file for reading at position 0.
  bool OpenRead(const std::string& path);
  // Begins a new version of the file (see AtomicFile); Commit() puts it in
  // place. Closing without Commit() keeps the old file.
  bool OpenWrite(const std::string& path);
  // True only when exactly count bytes were read (written).
  bool Read(void* buffer, int64_t count) { return ReadExact(buffer, count); }
  bool Write(const void* buffer, int64_t count) { return WriteExact(buffer, count); }
  // Four bytes as a little-endian value; 0 when they cannot be read (use
  // ReadU32 where the difference matters).
  uint32_t ReadDWord();
  // Puts a file opened with OpenWrite in place (false when a write failed
  // or the rename fails; the old file then stays) and closes it.
  bool Commit();
  // Closes the handle; an uncommitted new version is discarded.
  void Close();
  bool IsOpen() const { return Handle >= 0; }
  // The size of the open file; −1 when closed.
  int64_t Size() const;

  bool ReadExact(void* buffer, int64_t count) override;
  bool SkipExact(int64_t count) override;
  bool WriteExact(const void* buffer, int64_t count) override;

  // The open descriptor; −1 when closed.
  int Handle = -1;

 private:
  AtomicFile atomic_;
  bool writeFailed_ = false;
};

// The size of a regular file; −1 when it cannot be opened (no exception).
int64_t FileSizeByName(const std::string& path);

}  // namespace kp
