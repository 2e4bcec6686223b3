// Chunks that the layered image file shares with other files: the mask
// chunk "KMSK" with its channel runs "KBMK", and the image chunk "KTNL",
// which carries the document thumbnail in image and event files and small
// pictures in the preset files. Also the document thumbnail itself and the
// readers of the open dialog's preview.
//
// Mask chunk "KMSK", an 80-byte head and the name (chunk_io.h):
//
//    8  mask index               int32
//   12  flags                    uint16: 0x1 the mask has content, runs follow
//   16  tile width, height       uint32 × 2: 64 (with content, else 0)
//   24  tiles across, down       uint32 × 2
//   32  channel width, height    int32 × 2
//   40  mask position x, y       int32 × 2 (the canvas's place in the channel)
//   48  canvas width, height     int32 × 2
//   56  the channel's background value
//   60  name length with its zero, uint16
//   62  mask format, 0
//   64  zero, 16 bytes
//
// Image chunk "KTNL", a 48-byte head and the data:
//
//    4  size               uint32: 40 + stored length + zero fill
//    8  descriptor         40 bytes (TImageDescriptor)
//   48  the packed pixels (scrambled in version 2), the tail bytes, zeros up
//       to the next multiple of 4 of the file
//
// Scramble of version 2, with group length G, key K and stride S: the stored
// bytes without the tail are handled in pieces of 16384 bytes; in each piece
// a writer first reverses every whole group of G bytes (G > 1), then, when K
// is not 0, XORs the bytes at 0, S + 1, 2 (S + 1), ... with the complement
// of K; a reader does the two steps the other way round.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/chunk_io.h"
#include "raster/dib.h"
#include "raster/memory.h"

namespace kp {

class TPaper;
class CMaskData;

inline constexpr uint32_t kMaskHeadSize = 80;
inline constexpr uint16_t kMaskHasContent = 0x1;
inline constexpr uint32_t kImageChunkHeadSize = 48;
inline constexpr uint32_t kImageDescriptorSize = 40;

// Pixel kinds of an image chunk.
inline constexpr uint16_t kImageKindThumbnail = 0;  // 32-bit B, G, R, A
inline constexpr uint16_t kImageKindGray = 2;       // 8-bit
inline constexpr uint16_t kImageKindColour = 3;     // 32-bit
inline constexpr uint16_t kImageKindChannel = 4;    // 8-bit
// Bytes per pixel of a kind; 0 for a kind no reader knows.
int32_t ImageKindBytes(uint16_t kind);

// The longer side of the document thumbnail.
inline constexpr int32_t kThumbnailEdge = 256;

struct TImageDescriptor {
  uint16_t Version = 1;  // 1 plain, 2 scrambled
  uint16_t Kind = kImageKindThumbnail;
  uint8_t GroupLength = 0, Key = 0, Stride = 0, TailBytes = 0;
  int32_t SourceWidth = 0, SourceHeight = 0;
  int32_t Width = 0, Height = 0;
  uint32_t StoredLength = 0;    // packed length + tail bytes (the writer sets it)
  uint32_t UnpackedLength = 0;  // width × height × bytes per pixel
};
void StoreImageDescriptor(const TImageDescriptor& d, uint8_t bytes[kImageDescriptorSize]);
TImageDescriptor LoadImageDescriptor(const uint8_t bytes[kImageDescriptorSize]);

// The scramble of the document thumbnails this program writes.
TImageDescriptor ThumbnailScramble(TImageDescriptor descriptor);

// The scramble steps over the stored bytes without the tail, in place.
void ScrambleBytes(uint8_t* bytes, uint64_t length, uint8_t group, uint8_t key, uint8_t stride);
void UnscrambleBytes(uint8_t* bytes, uint64_t length, uint8_t group, uint8_t key, uint8_t stride);

// The thumbnail's size for a canvas: the canvas fitted into 256 × 256 (a
// smaller canvas is enlarged), each side at least 1.
TRasterSize ThumbnailSizeFor(int32_t canvasWidth, int32_t canvasHeight);

// ---- masks ---------------------------------------------------------------------------

// Writes every mask of the document from index 0, each cut out of the file
// when it fails (with a warning); returns how many were written.
int32_t SaveMasks(TStream& stream, TPaper& paper, TProgressSink progress);
// One mask chunk with its runs; on failure the stream is cut back to where
// the chunk began.
uint8_t WriteMaskSafe(TStream& stream, const CMaskData& mask, int32_t canvasWidth,
                      int32_t canvasHeight);
// Reads a mask chunk whose magic and size were read already and appends the
// mask to the document.
uint8_t ReadMaskChunk(TStream& stream, TPaper& paper, uint32_t chunkSize, TProgressSink progress);

// ---- image chunks --------------------------------------------------------------------

// Writes the chunk of unpackedLength bytes of pixels (the descriptor says
// which), scrambled in version 2; the descriptor's stored length is filled in.
uint8_t WriteImageChunk(TStream& stream, TImageDescriptor& descriptor, const uint8_t* pixels);
// WriteImageChunk; on failure or an exception (3) the stream is cut back to
// where the chunk began.
uint8_t WriteImageChunkSafe(TStream& stream, TImageDescriptor& descriptor, const uint8_t* pixels);
// The document thumbnail: the composite image fitted into 256 × 256, opaque.
uint8_t WriteThumbnail(TStream& stream, TPaper& paper, bool scrambled);

// Reads an image chunk at the position: descriptor, pixels (the buffer holds
// at least the unpacked length and 16384 bytes) and the chunk's length (size
// + 8). The position ends after the chunk.
uint8_t ReadImageChunk(TStream& stream, TImageDescriptor& descriptor, GuardedPtr<uint8_t>& pixels,
                       uint64_t& chunkLength);
// A 32-bit image of the descriptor's image size holding the chunk's pixels.
uint8_t ReadThumbnailChunk(TStream& stream, std::unique_ptr<TMTC>& image);
// The same into an 8-bit channel, for kinds 2 and 4 only (else 15).
uint8_t ReadChannelChunk(TStream& stream, TImageDescriptor& descriptor,
                         std::unique_ptr<TChannel>& channel, uint64_t& chunkLength);
// Walks the chunks from the position to the first thumbnail (kind 0) and
// reads it; at the end of the stream 0 with no image.
uint8_t FindThumbnailChunk(TStream& stream, std::unique_ptr<TMTC>& image);
// The thumbnail and canvas size of a layered image file: the header, the
// chunk heads and the thumbnail only are read.
uint8_t ReadImageFileThumbnail(const std::string& path, std::unique_ptr<TMTC>& image,
                               TRasterSize& canvasSize);
uint8_t ReadImageStreamThumbnail(TStream& stream, std::unique_ptr<TMTC>& image,
                                 TRasterSize& canvasSize);

}  // namespace kp
