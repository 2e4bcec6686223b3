// What every reader and writer of the own chunked files shares: the result
// codes, the chunk framing helpers, the stored names, the progress display
// and the message texts.
//
// Chunk framing: every chunk starts with a 4-byte magic and an unsigned
// 32-bit size that counts the bytes after these 8; integers are
// little-endian; chunks start at multiples of 4 of the file, filled with
// zeros. Names are stored in the build's code page with a terminating zero,
// padded with zeros to a multiple of 4 bytes.
//
// Every reader takes a TStream, so a file stream and a memory stream read
// alike; every size, count and offset read from a stream is checked before
// it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "raster/bytestream.h"
#include "raster/host.h"
#include "raster/texts.h"
#include "raster/work_progress.h"

namespace kp {

// Result codes of the file readers and writers (0 success).
enum TFileResult : uint8_t {
  frOk = 0,
  frOutOfMemory = 1,
  frOutsideOwner = 2,      // a tile run or event block outside its owner (skipped)
  frException = 3,
  frFileMissing = 4,
  frCannotOpen = 6,
  frShortWrite = 8,
  frShortRead = 9,
  frSeekFailed = 10,       // the seek to a chunk's end failed
  frPastEnd = 11,          // a chunk runs past the end of the file
  frNewerVersion = 12,
  frCanvasSize = 13,       // canvas side outside 1..10000
  frDescriptorVersion = 14,
  frUnsupportedKind = 15,  // pixel kind, or section flags
  frWrongMagic = 16,       // also an unrecognised chunk (skipped)
  frWrongSize = 17,        // a head size, or lengths that do not agree
  frThumbnailSkipped = 19,
  frLayerInsert = 21,      // also a layer geometry the document cannot hold
  frTileSize = 22,
  frEmptyRun = 23,
  frRunKind = 24,
  frRunLengths = 25,
  frTileUnavailable = 26,
  frNoMaskManager = 28,
  frMaskCreate = 29,       // also a mask geometry the document cannot hold
  frChannelTileSize = 30,
  frEmptyChannelRun = 31,
  frChannelRunKind = 32,
  frChannelRunLengths = 33,
  frChannelTileUnavailable = 34,
  frMaskInsert = 35,
  frNoRecorder = 40,
  frRawShort = 41,         // the recorder took fewer bytes of a raw section
  frNothingRecorded = 42,  // or a compressed section whose block count is wrong
  frSegmentShort = 43,
  frBlockSize = 44,
  frBlockShort = 45,
  frBadPacket = 47,        // the record holds a packet that cannot be measured
  frCancelled = 48,        // the person stopped it on its progress window (nothing to report)
};

inline constexpr uint32_t kChunkHeadSize = 8;  // magic and size

// The program version the files carry.
inline constexpr uint16_t kProgramMajor = 4, kProgramMinor = 55;

// 0, or 16 when the magic differs from the expected four characters.
uint8_t CheckChunkMagic(const uint8_t magic[4], const char* expected);
// 16 when the magic differs, 17 when the size field differs, else 0; head
// holds at least the 8 bytes of magic and size.
uint8_t CheckChunkHeader(const uint8_t* head, const char* magic, uint32_t size);
// Reads length bytes holding a zero-terminated name in the build's code
// page and gives it as UTF-8 (up to the first zero, or the whole area when
// it has none). 9 when the stream holds fewer bytes (nothing is allocated
// then), 1 out of memory, 0 success.
uint8_t ReadChunkString(TStream& stream, uint32_t length, std::string& text);
// The stored form of a name: code-page bytes, the zero, zeros up to a
// multiple of 4. nameLength receives the bytes with the zero (the name is
// cut to fit 16 bits).
std::string ChunkNameArea(std::string_view utf8, uint16_t& nameLength);

// Whether anything exists at the path (a missing file is told apart from
// one that cannot be opened).
bool FileExists(const std::string& path);

// Zeros from the stream's position up to the next multiple of 4; the count
// written goes to zeros. False on a short write.
bool WriteAlignZeros(TStream& stream, uint32_t& zeros);
// Cuts the stream back to position (seek and set size): a part that failed
// leaves nothing of itself.
void CutBack(TStream& stream, int64_t position);

// Little-endian fields of a head held in memory.
inline uint16_t HeadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t HeadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t HeadI32(const uint8_t* p) { return static_cast<int32_t>(HeadU32(p)); }
inline void PutHead16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutHead32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutHeadMagic(uint8_t* p, const char* magic) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(magic[i]);
}

// ---- texts -------------------------------------------------------------------------

// The file's name without its folder.
std::string FileNameOf(std::string_view path);

// The texts of the file readers and writers are in raster/texts.h
// (TextId::SavingTitle, PartLoadFailed, WordLayer, ...), formatted by
// FormatText.

// The progress display of a file read or written, which may be missing
// (the factory may give none), and the person's Cancel on it: readers and
// writers ask CancelAsked between their parts and every few tiles, and
// stop with frCancelled (a writer leaves the file that was there, a reader
// leaves no document).
class TFileProgress {
 public:
  TFileProgress(int maximum, std::string_view title, std::string_view detail = {})
      : work_(maximum, title, detail) {}
  void Detail(std::string_view text) { work_.SetDetail(text); }
  void Step() { work_.StepBy(1); }
  void SetMaximum(int maximum) { work_.SetMaximum(maximum); }
  // Whether the person asked to stop (the input that came meanwhile is
  // handled first).
  bool CancelAsked() { return work_.CancelRequested(); }
  TWorkProgress& Work() { return work_; }

 private:
  TWorkProgress work_;
};

// The steps a part of a file writer or reader reports to; null for none.
using TProgressSink = TFileProgress*;

}  // namespace kp
