// The 72-byte layer attribute record.
//
// One stored record describes a layer wherever it leaves the document: it is
// the body of a layer chunk of the own image file (the bytes after the
// chunk's magic and size, followed there by the name), it rides in image
// packets (12, *) of the event record, and it travels on the clipboard
// ("kpLayerAttr") as a whole layer chunk without its tiles. All numbers are
// little-endian.
//
//   offset  type    field
//    0      int32   layer index (position in the layer list)
//    4      uint16  flags (kLayerAttr* below)
//    6      uint8   blend row
//    7      uint8   density
//    8      uint32  tile width of the pixel block (32)
//   12      uint32  tile height (32)
//   16      uint32  tiles across
//   20      uint32  tiles down
//   24      int32   pixel block width
//   28      int32   pixel block height
//   32      int32   canvas window in the block: x
//   36      int32   y
//   40      int32   width
//   44      int32   height
//   48      uint32  the colour a new tile of the block holds
//   52      uint16  name length including its terminating zero
//   54      uint16  layer format: 0 for blend rows 0..3, else 1
//   56      uint8   dissolve amount
//   57      uint8   link level (0..250)
//   58      2 bytes zero
//   60      uint32  seed of the layer's random generator (dissolve)
//   64      8 bytes zero
#pragma once

#include <cstdint>
#include <string>

namespace kp {

class CLayerData;

inline constexpr uint32_t kLayerAttrSize = 72;

// Flags of the record.
inline constexpr uint16_t kLayerAttrVisible = 0x1;
inline constexpr uint16_t kLayerAttrProtectAlpha = 0x2;
// The dissolve amount, link level and seed are valid (always written).
inline constexpr uint16_t kLayerAttrExtended = 0x10;
inline constexpr uint16_t kLayerAttrDissolve = 0x20;
// Set in a record put on the clipboard.
inline constexpr uint16_t kLayerAttrClipboard = 0x40;

struct SLayerAttr {
  int32_t Index = 0;
  uint16_t Flags = 0;
  uint8_t BlendRow = 3;
  uint8_t Density = 255;
  uint32_t TileWidth = 32, TileHeight = 32;
  uint32_t TilesAcross = 0, TilesDown = 0;
  int32_t BlockWidth = 0, BlockHeight = 0;
  int32_t WindowX = 0, WindowY = 0, WindowWidth = 0, WindowHeight = 0;
  uint32_t BlockColor = 0;
  uint16_t NameLength = 0;
  uint16_t Format = 0;
  uint8_t DissolveAmount = 0;
  uint8_t LinkLevel = 0;
  uint32_t Seed = 0;
};

void StoreLayerAttr(const SLayerAttr& attr, uint8_t bytes[kLayerAttrSize]);
SLayerAttr LoadLayerAttr(const uint8_t bytes[kLayerAttrSize]);

// The record of a layer as it stands, with the name length given (the
// stored name's bytes including the zero).
SLayerAttr MakeLayerAttr(const CLayerData& layer, uint16_t nameLength);

// A record that came with a pasted picture, applied to the layer: the blend
// row (a row past the table, which only foreign data holds, as row 3,
// normal), the density, the window origin, visibility, protect transparency
// and, when given, the name; then the window is clamped into the block.
// Returns whether the window lay inside the block before the clamp.
bool ApplyClipLayerAttr(CLayerData& layer, const SLayerAttr& attr, const std::string* name);

}  // namespace kp
