// Tile runs: the pixels of a layer ("KBIM", 32 × 32 tiles of 32-bit pixels)
// and of a mask's channel ("KBMK", 64 × 64 tiles of bytes) as chunks that
// follow the layer's or the mask's own chunk.
//
// A run covers consecutive tiles in row-major order, the first run starting
// at tile (0, 0), each next one at the tile after the previous run's last,
// so runs carry no position. Head, 40 bytes:
//
//    0  magic            4 bytes
//    4  size             uint32, 32 + data length
//    8  tile width       uint32
//   12  tile height      uint32
//   16  run kind         uint32: 1 packed pixels, 2 uniform values
//   20  tiles            uint32
//   24  packed length    uint32 (kind 1; 0 for kind 2)
//   28  unpacked length  uint32: tiles × 4096 (kind 1), tiles × 4 (kind 2)
//   32  zero             8 bytes
//
// Kind 1 holds 1 to 16 allocated tiles packed as one block (events/
// pack_codec.h), then zeros up to the next multiple of 4 of the file. Kind 2
// holds one uint32 per uniform tile (for a channel, the value in its low
// byte) and covers any number of tiles.
#pragma once

#include <cstdint>

#include "raster/blockimage.h"
#include "raster/bytestream.h"
#include "files/chunk_io.h"

namespace kp {

// What differs between the runs of layers and of channels: the magic, the
// tile size and the result codes.
struct TRunKind {
  const char* magic;
  int32_t tileSize;
  uint32_t uniformMask;  // the bits of a Uniform that a tile holds
  uint8_t tileSizeCode, emptyRunCode, runKindCode, lengthsCode, tileCode;
};
extern const TRunKind kLayerRuns;  // "KBIM": 22, 23, 24, 25, 26
extern const TRunKind kMaskRuns;   // "KBMK": 30, 31, 32, 33, 34

inline constexpr uint32_t kRunHeadSize = 40;
inline constexpr uint32_t kRunKindPacked = 1, kRunKindUniform = 2;
inline constexpr uint32_t kMaxPackedRunTiles = 16;

// Writes the runs of every tile of the image at the stream's position (the
// image's tiles must be of the kind's size, else its tile size code). 1 out
// of memory, 8 short write; with a progress, 48 when a cancel was asked
// before a run.
uint8_t WriteTileRuns(TStream& stream, const CBlockImage& image, const TRunKind& kind,
                      TFileProgress* progress = nullptr);

// Reads runs at the stream's position until they cover every tile of the
// image, whose tiles take what the runs hold. On a failure (or, with a
// progress, a cancel asked before a run: 48) the tiles read so far stay and
// the code of the failing run is returned. The caller compacts the image
// afterwards (allocated tiles whose pixels are all equal become uniform
// again, and a layer's used area is rebuilt).
uint8_t ReadTileRuns(TStream& stream, CBlockImage& image, const TRunKind& kind, TFileProgress* progress = nullptr);

}  // namespace kp
