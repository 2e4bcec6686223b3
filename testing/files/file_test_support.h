// Helpers of the file tests: a document to save, the chunks of a file held
// in memory, field patches, records of a given length and a file-size limit
// that makes writes fail part-way.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testing/document/paper_fixture.h"
#include "events/event_mngr.h"
#include "raster/bytestream.h"

namespace kp::testing {

// The bytes of a memory stream.
inline std::string StreamBytes(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.GetSize()));
}

// A memory stream holding the bytes, at position 0.
inline void LoadStream(TMemoryStream& stream, const std::string& bytes) {
  stream.Clear();
  stream.WriteExact(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
}

inline uint32_t Get32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline void Put32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
inline void Put16(std::string& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

// One chunk of a file: its offset, magic and size field.
struct Chunk {
  size_t at;
  std::string magic;
  uint32_t size;
};

// The chunks from offset start, each next one at its offset + 8 + size (a
// compressed event section's head counts only itself, so its blocks follow
// as chunks of their own).
inline std::vector<Chunk> ChunksOf(const std::string& b, size_t start) {
  std::vector<Chunk> chunks;
  for (size_t at = start; at + 8 <= b.size();) {
    const uint32_t size = Get32(b, at + 4);
    chunks.push_back({at, b.substr(at, 4), size});
    at += 8 + size;
  }
  return chunks;
}

// The n-th chunk (from 0) with the magic.
inline Chunk NthChunk(const std::string& b, size_t start, const std::string& magic, int n) {
  for (const Chunk& c : ChunksOf(b, start))
    if (c.magic == magic && n-- == 0) return c;
  ADD_FAILURE() << "no chunk " << magic;
  return {0, "", 0};
}

// Appends a (0,136) packet as one step so that the record is exactly length
// bytes long (length at least CommittedEnd + 6).
inline bool PadRecordTo(CEventMngr& recorder, uint32_t length) {
  const uint32_t n = length - recorder.CommittedEnd() - 6;
  // Bytes that do not pack away, so that the file is about as long as the
  // record.
  std::vector<uint8_t> payload(n);
  uint32_t seed = length;
  for (uint32_t i = 0; i < n; ++i) {
    seed = seed * 134775813u + 1;
    payload[i] = static_cast<uint8_t>(seed >> 24);
  }
  uint8_t block[4];
  std::memcpy(block, &n, 4);
  return recorder.RecordPacketCode(0, 136, block, 4, payload.data(), n) &&
         recorder.CommittedEnd() == length;
}

// The record's committed bytes.
inline std::string RecordBytes(const CEventMngr& recorder) {
  std::string bytes(recorder.CommittedEnd(), '\0');
  recorder.ReadAcross(0, bytes.data(), recorder.CommittedEnd());
  return bytes;
}

// Where recording resumes after a loaded record: the recording start after
// the document's state (a loaded record holds none of it as valid).
inline const std::vector<std::pair<int, int>> kResumeMark = {
    {0, 0}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 8}, {0, 12}, {2, 254}};
// The kinds of the packets of the committed record from a position on.
inline std::vector<std::pair<int, int>> ResumeMark(const CEventMngr& recorder, uint32_t from) {
  std::vector<std::pair<int, int>> kinds;
  PacketWalker walker(recorder.Bytes(), from, recorder.CommittedEnd());
  PacketInfo info;
  while (walker.Next(info) == PacketStatus::kOk) kinds.emplace_back(info.category, info.code);
  return kinds;
}

// While it lives, a file written by this process cannot grow past limit
// bytes: writes beyond fail (EFBIG) instead of raising SIGXFSZ.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t limit) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previousAction_);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit small = previous_;
    small.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::sigaction(SIGXFSZ, &previousAction_, nullptr);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  struct sigaction previousAction_ {};
};

// Whether any warning shown contains the text.
inline bool Warned(const fakes::FakeMessages& messages, const std::string& text) {
  for (const std::string& w : messages.warnings)
    if (w.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace kp::testing
