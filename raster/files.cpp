/*
 * Reads and writes files through POSIX descriptors; new content goes to a temporary file that
 * takes the target's name only on Commit(). TFileStream and TMyFile each hold an AtomicFile for
 * this: Begin() creates the temporary file, the writer works on a copy of its descriptor, and a
 * failed write sets writeFailed_, which makes a later Commit() refuse. The AtomicFile owns that
 * descriptor, so a writer that is replacing a file closes it through Discard() or Commit(), not
 * directly.
 */
#include "raster/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kp {
namespace {

// read() until count bytes or the end; returns the bytes read, −1 on error.
int64_t ReadFully(int fd, void* buffer, int64_t count) {
  auto* p = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(count - done, INT_MAX));
    const ssize_t n = ::read(fd, p + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes were read shows up as a short count; only an error before the
      // first byte gives −1.
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Unlike ReadFully this has no −1 result: an error or a zero-byte write ends the loop, and the
// caller recognises failure by a result below count.
int64_t WriteFully(int fd, const void* buffer, int64_t count) {
  const auto* p = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(count - done, INT_MAX));
    const ssize_t n = ::write(fd, p + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t FdSize(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

int64_t FdPosition(int fd) { return fd < 0 ? -1 : ::lseek(fd, 0, SEEK_CUR); }

// Opens an existing regular file read-only; −1 otherwise.
int OpenRegularForRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Regular files ignore O_NONBLOCK; it only kept a FIFO from blocking open().
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// umask() reports the mask only by replacing it, so a 0 is set to learn the old value, which is
// then put back.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

// ---- AtomicFile ---------------------------------------------------------------

bool AtomicFile::Begin(const std::string& target) {
  Discard();
  if (target.empty()) return false;
  std::string resolved = target;
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return false;
    // Resolving the link makes the later rename replace the file it points to; renaming over the
    // unresolved path would replace the link itself.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      resolved = real;
      std::free(real);
    }
  }
  const size_t slash = resolved.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : resolved.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  // For "/a/b.txt" the pattern is "/a/.b.txt.XXXXXX". Sharing the folder keeps the rename within
  // one file system, which rename() requires.
  std::string pattern = folder + "." + name + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // mkostemp() creates the file for its owner only, so the wanted bits are set explicitly. With a
  // umask of 022 a new file gets 0666 & ~022 = 0644.
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  ::fchmod(fd, mode);
  fd_ = fd;
  target_ = resolved;
  temp_ = pattern;
  return true;
}

bool AtomicFile::Commit() {
  if (fd_ < 0) return false;
  // The content is flushed before the rename, so that the target name is not given to data still
  // waiting to be written.
  bool ok = ::fsync(fd_) == 0;
  // close() stands first in the expression so that it runs even when fsync() has failed.
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    ::unlink(temp_.c_str());
  } else {
    // Make the rename itself durable; a failure here cannot be undone and
    // the new file is in place, so it is not reported.
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  // An empty temp_ tells Discard() that there is nothing left to unlink.
  temp_.clear();
  return ok;
}

// Harmless to repeat: the first call leaves fd_ at −1 and temp_ empty, and the Commit() methods of
// both writers count on that.
void AtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

// ---- TFileStream ----------------------------------------------------------------

TFileStream::~TFileStream() { Close(); }

// While replacing_ is set, fd_ is a copy of the descriptor in atomic_, so Discard() does the
// closing. Closing it here as well could hit another file that has since been given the same
// number.
void TFileStream::Close() {
  if (replacing_) {
    atomic_.Discard();
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = -1;
  replacing_ = false;
}

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& path, uint32_t mode) {
  std::unique_ptr<TFileStream> stream(new TFileStream);
  // Compared whole, before masking: the low two bits of 0xFFFF are 3, which the switch below would
  // reject.
  if (mode == fmCreate) {
    if (!stream->atomic_.Begin(path)) return nullptr;
    stream->fd_ = stream->atomic_.Handle();
    stream->replacing_ = true;
    return stream;
  }
  switch (mode & 3) {
    case fmOpenRead:
      stream->fd_ = OpenRegularForRead(path);
      break;
    case fmOpenWrite:
    case fmOpenReadWrite:
      // Without O_CREAT and O_TRUNC a missing file fails, and an existing one keeps its content
      // except where it is written over.
      stream->fd_ = ::open(path.c_str(),
                           ((mode & 3) == fmOpenWrite ? O_WRONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY);
      break;
    default:
      return nullptr;
  }
  if (stream->fd_ < 0) return nullptr;
  return stream;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  const int64_t n = ReadFully(fd_, buffer, count);
  return n < 0 ? 0 : n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  const int64_t n = WriteFully(fd_, buffer, count);
  // Nothing clears this flag, so a later successful write cannot let an incomplete file through
  // Commit().
  if (n != count) writeFailed_ = true;
  return n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (fd_ < 0) return -1;
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  return ::lseek(fd_, offset, whence);
}

int64_t TFileStream::GetSize() { return FdSize(fd_); }

bool TFileStream::SetSize(int64_t size) {
  if (fd_ < 0 || size < 0 || ::ftruncate(fd_, size) != 0) return false;
  // Shrinking to 40 bytes with the position at 70 moves it to 40; otherwise the next write would
  // leave a gap of zero bytes.
  if (FdPosition(fd_) > size) ::lseek(fd_, size, SEEK_SET);
  return true;
}

bool TFileStream::Commit() {
  bool ok = fd_ >= 0 && !writeFailed_;
  if (replacing_) {
    ok = ok && atomic_.Commit();
    // After an earlier failed write atomic_.Commit() was skipped, and the temporary file still has
    // to be removed here.
    atomic_.Discard();
    fd_ = -1;
    replacing_ = false;
  } else {
    Close();
  }
  return ok;
}

std::unique_ptr<TFileStream> SafeCreateFileStream(const std::string& path, uint32_t mode) {
  return TFileStream::Open(path, mode);
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(TStream&)>& routine) {
  auto stream = TFileStream::Open(path, fmCreate);
  if (!stream) return false;
  if (!routine(*stream)) return false;
  return stream->Commit();
}

bool WriteFileAtomically(const std::string& path, const void* data, int64_t size) {
  if (size < 0 || (size > 0 && !data)) return false;
  return WriteFileAtomically(path, [&](TStream& s) { return s.WriteExact(data, size); });
}

// ---- TMyFile ----------------------------------------------------------------------

bool TMyFile::OpenRead(const std::string& path) {
  Close();
  Handle = OpenRegularForRead(path);
  return Handle >= 0;
}

bool TMyFile::OpenWrite(const std::string& path) {
  Close();
  if (!atomic_.Begin(path)) return false;
  Handle = atomic_.Handle();
  writeFailed_ = false;
  return true;
}

uint32_t TMyFile::ReadDWord() {
  uint32_t v = 0;
  return ReadU32(v) ? v : 0;
}

bool TMyFile::Commit() {
  const bool ok = atomic_.IsOpen() && !writeFailed_ && atomic_.Commit();
  atomic_.Discard();
  Handle = -1;
  return ok;
}

void TMyFile::Close() {
  if (atomic_.IsOpen()) {
    atomic_.Discard();
  } else if (Handle >= 0) {
    ::close(Handle);
  }
  Handle = -1;
  writeFailed_ = false;
}

int64_t TMyFile::Size() const { return FdSize(Handle); }

bool TMyFile::ReadExact(void* buffer, int64_t count) {
  if (Handle < 0 || count < 0) return false;
  if (count == 0) return true;
  const int64_t start = FdPosition(Handle);
  const int64_t size = FdSize(Handle);
  // Tested before reading, so a short file leaves the position alone: at 90 of 100 bytes, a
  // request for 20 fails because 100 − 90 < 20. Subtracting avoids the overflow that start + count
  // could have.
  if (start < 0 || size < 0 || size - start < count) return false;
  if (ReadFully(Handle, buffer, count) == count) return true;
  ::lseek(Handle, start, SEEK_SET);
  return false;
}

bool TMyFile::SkipExact(int64_t count) {
  if (Handle < 0 || count < 0) return false;
  const int64_t start = FdPosition(Handle);
  const int64_t size = FdSize(Handle);
  // lseek() accepts positions past the end, so the size has to be compared first.
  if (start < 0 || size < 0 || size - start < count) return false;
  return ::lseek(Handle, start + count, SEEK_SET) == start + count;
}

bool TMyFile::WriteExact(const void* buffer, int64_t count) {
  if (Handle < 0 || count < 0) return false;
  if (count == 0) return true;
  if (WriteFully(Handle, buffer, count) == count) return true;
  // Bytes already written stay in the file, with no seek back as in ReadExact; the flag keeps them
  // from being committed.
  writeFailed_ = true;
  return false;
}

int64_t FileSizeByName(const std::string& path) {
  const int fd = OpenRegularForRead(path);
  if (fd < 0) return -1;
  const int64_t size = FdSize(fd);
  ::close(fd);
  return size;
}

}  // namespace kp
