/*
 * Moves pictures and set headers between preset files and memory. A picture read first frames the
 * chunk from its head, then lets ReadImageChunk unpack it from the same position, copies the
 * pixels into a raster and leaves the stream behind the chunk. The two public readers share that
 * path and differ in the raster type and the pixel kinds they accept. Writing fills in a
 * descriptor and leaves the rest to the image chunk writer.
 */
#include "files/preset_chunks.h"

#include <algorithm>
#include <cstring>

#include "files/chunk_io.h"
#include "files/image_chunks.h"
#include "paint/preset_file.h"
#include "raster/memory.h"

namespace kp {
namespace {

// The transform bytes of the pictures in preset files (any fixed values do;
// a reader takes them from the chunk).
constexpr uint8_t kPresetGroup = 3, kPresetKey = 0x5A, kPresetStride = 6;

// Frames the chunk at the position: on 0 the descriptor is read; in every
// case the stream is back at the chunk's start and length is the bytes the
// chunk takes (0 when it cannot be framed).
uint8_t FrameImageChunk(TStream& stream, TImageDescriptor& descriptor, uint64_t& length) {
  length = 0;
  const int64_t start = stream.Position();
  uint8_t head[kImageChunkHeadSize];
  if (start < 0 || !stream.ReadExact(head, 8)) return kPresetShortRead;
  uint32_t size;
  std::memcpy(&size, head + 4, 4);
  // The 8 bytes of tag and size are already consumed, so size is compared with the body alone:
  // with 100 bytes left, 100 fits and 101 does not.
  const bool fits = size <= static_cast<uint64_t>(stream.Remaining());
  // The descriptor part of head is filled only when this holds, so nothing may read head + 8
  // before framed has been tested.
  const bool framed = fits && size >= kImageDescriptorSize &&
                      stream.ReadExact(head + 8, kImageDescriptorSize);
  // Going back comes before the verdicts, so that each return below leaves the stream at the
  // chunk's start.
  stream.SetPosition(start);
  if (CheckChunkMagic(head, "KTNL") != frOk) return kPresetWrongMagic;
  if (!fits) return kPresetChunkTooLarge;
  // Set before the last checks, so that a chunk with a bad descriptor can still be stepped over: a
  // size of 100 gives 108.
  length = uint64_t{size} + 8;
  if (!framed) return kPresetWrongSize;
  descriptor = LoadImageDescriptor(head + 8);
  if (descriptor.Width <= 0 || descriptor.Height <= 0) return kPresetMalformed;
  return kPresetOk;
}

// Reads the framed chunk's pixels and steps over the chunk.
template <class Raster>
uint8_t ReadPresetImage(TStream& stream, std::unique_ptr<Raster>& raster, uint64_t& length,
                        bool (*kindFits)(uint16_t)) {
  const int64_t start = stream.Position();
  TImageDescriptor d;
  uint8_t code = FrameImageChunk(stream, d, length);
  if (code == kPresetOk && !kindFits(d.Kind)) code = kPresetMalformed;
  if (code == kPresetOk) {
    GuardedPtr<uint8_t> pixels;
    uint64_t chunkLength = 0;
    code = ReadImageChunk(stream, d, pixels, chunkLength);
    if (code == kPresetOk) {
      auto result = std::make_unique<Raster>(d.Width, d.Height);
      if (!result->IsValid()) {
        code = kPresetOutOfMemory;
      } else {
        // The smaller of the two sizes limits the copy, so it cannot run past the raster when the
        // chunk claims more bytes. The caller's raster is replaced only after this, and a failed
        // read leaves it as it was.
        std::memcpy(result->Bits, pixels.get(),
                    static_cast<size_t>(std::min<int64_t>(result->ByteSize(), d.UnpackedLength)));
        raster = std::move(result);
      }
    }
  }
  // Done after failures too, so it does not matter where the unpacking stopped. A length of 0
  // means there is no known end to go to.
  if (length > 0) stream.SetPosition(start + static_cast<int64_t>(length));
  return code;
}

}  // namespace

uint8_t WritePresetImage(TStream& stream, uint16_t kind, int32_t width, int32_t height,
                         const void* pixels) {
  const int32_t bytes = ImageKindBytes(kind);
  uint64_t length = 0;
  // The sides are tested before the casts, which would turn a negative one into a huge number. The
  // product must also fit the descriptor's 32-bit length: 40000 × 40000 × 4 is 6,400,000,000 and
  // is refused.
  if (bytes == 0 || width <= 0 || height <= 0 ||
      !MulSize(uint64_t(width), uint64_t(height), uint64_t(bytes), length) || length > UINT32_MAX)
    return kPresetMalformed;
  TImageDescriptor d;
  d.Version = 2;
  d.Kind = kind;
  d.GroupLength = kPresetGroup;
  d.Key = kPresetKey;
  d.Stride = kPresetStride;
  d.TailBytes = 0;
  d.SourceWidth = d.Width = width;
  d.SourceHeight = d.Height = height;
  d.UnpackedLength = static_cast<uint32_t>(length);
  return WriteImageChunkSafe(stream, d, static_cast<const uint8_t*>(pixels));
}

uint8_t ReadPresetChannel(TStream& stream, std::unique_ptr<TChannel>& channel, uint64_t& length) {
  return ReadPresetImage(stream, channel, length, [](uint16_t kind) {
    return kind == kImageKindGray || kind == kImageKindChannel;
  });
}

uint8_t ReadPresetTexture(TStream& stream, std::unique_ptr<TMTC>& image, uint64_t& length) {
  return ReadPresetImage(stream, image, length,
                         [](uint16_t kind) { return kind == kImageKindColour; });
}

// The accessors copy bytes, so a field may lie at an unaligned offset. The offset is not checked:
// the last one that fits is 30 for 16 bits and 28 for 32.
uint16_t TPresetSetHeader::U16(int at) const {
  uint16_t v;
  std::memcpy(&v, bytes + at, 2);
  return v;
}
int16_t TPresetSetHeader::I16(int at) const { return static_cast<int16_t>(U16(at)); }
uint32_t TPresetSetHeader::U32(int at) const {
  uint32_t v;
  std::memcpy(&v, bytes + at, 4);
  return v;
}
// Keeps the low 16 bits: 0x12345 is stored as 0x2345.
void TPresetSetHeader::Put16(int at, uint32_t v) {
  const uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(bytes + at, &w, 2);
}
void TPresetSetHeader::Put32(int at, uint32_t v) { std::memcpy(bytes + at, &v, 4); }

uint8_t ReadPresetSetHeader(TStream& stream, const char* tag, int versionAt, uint16_t maxVersion,
                            TPresetSetHeader& header) {
  if (!stream.ReadExact(header.bytes, sizeof header.bytes)) return kPresetShortRead;
  if (std::memcmp(header.bytes, tag, 4) != 0) return kPresetWrongMagic;
  // The size counts what follows the tag and the size field: 32 − 8 = 24.
  if (header.U32(4) != 24) return kPresetWrongSize;
  if (header.U16(versionAt) > maxVersion) return kPresetNewerVersion;
  return kPresetOk;
}

}  // namespace kp
