/*
 * Converts a layer's attributes to and from a fixed 72-byte record. Saving runs MakeLayerAttr and
 * then StoreLayerAttr; reading runs LoadLayerAttr, after which ApplyClipLayerAttr puts part of the
 * record onto an existing layer. Loading does not check ranges, so whoever uses the values has to
 * bound them.
 */
#include "document/layer_attr.h"

#include <cstring>

#include "document/layer.h"
#include "raster/layerblend.h"

namespace kp {
namespace {

// The member's type sets how many bytes are written, so widening a member of SLayerAttr would run
// into the next field. The memcpy needs no alignment and keeps the host's byte order.
template <class T>
void Put(uint8_t* bytes, uint32_t offset, T value) {
  std::memcpy(bytes + offset, &value, sizeof value);
}
template <class T>
T Get(const uint8_t* bytes, uint32_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

}  // namespace

void StoreLayerAttr(const SLayerAttr& a, uint8_t bytes[kLayerAttrSize]) {
  // Bytes 58, 59 and 64 to 71 belong to no field and get their zeros here.
  std::memset(bytes, 0, kLayerAttrSize);
  Put(bytes, 0, a.Index);
  Put(bytes, 4, a.Flags);
  Put(bytes, 6, a.BlendRow);
  Put(bytes, 7, a.Density);
  Put(bytes, 8, a.TileWidth);
  Put(bytes, 12, a.TileHeight);
  Put(bytes, 16, a.TilesAcross);
  Put(bytes, 20, a.TilesDown);
  Put(bytes, 24, a.BlockWidth);
  Put(bytes, 28, a.BlockHeight);
  Put(bytes, 32, a.WindowX);
  Put(bytes, 36, a.WindowY);
  Put(bytes, 40, a.WindowWidth);
  Put(bytes, 44, a.WindowHeight);
  Put(bytes, 48, a.BlockColor);
  Put(bytes, 52, a.NameLength);
  Put(bytes, 54, a.Format);
  Put(bytes, 56, a.DissolveAmount);
  Put(bytes, 57, a.LinkLevel);
  Put(bytes, 60, a.Seed);
}

SLayerAttr LoadLayerAttr(const uint8_t bytes[kLayerAttrSize]) {
  SLayerAttr a;
  a.Index = Get<int32_t>(bytes, 0);
  a.Flags = Get<uint16_t>(bytes, 4);
  a.BlendRow = bytes[6];
  a.Density = bytes[7];
  a.TileWidth = Get<uint32_t>(bytes, 8);
  a.TileHeight = Get<uint32_t>(bytes, 12);
  a.TilesAcross = Get<uint32_t>(bytes, 16);
  a.TilesDown = Get<uint32_t>(bytes, 20);
  a.BlockWidth = Get<int32_t>(bytes, 24);
  a.BlockHeight = Get<int32_t>(bytes, 28);
  a.WindowX = Get<int32_t>(bytes, 32);
  a.WindowY = Get<int32_t>(bytes, 36);
  a.WindowWidth = Get<int32_t>(bytes, 40);
  a.WindowHeight = Get<int32_t>(bytes, 44);
  a.BlockColor = Get<uint32_t>(bytes, 48);
  a.NameLength = Get<uint16_t>(bytes, 52);
  a.Format = Get<uint16_t>(bytes, 54);
  a.DissolveAmount = bytes[56];
  a.LinkLevel = bytes[57];
  a.Seed = Get<uint32_t>(bytes, 60);
  return a;
}

SLayerAttr MakeLayerAttr(const CLayerData& layer, uint16_t nameLength) {
  SLayerAttr a;
  a.Index = layer.Index();
  a.Flags = kLayerAttrExtended;
  if (layer.Visible) a.Flags |= kLayerAttrVisible;
  if (layer.ProtectAlpha) a.Flags |= kLayerAttrProtectAlpha;
  if (layer.Dither) a.Flags |= kLayerAttrDissolve;
  a.BlendRow = static_cast<uint8_t>(RowIndex(layer.BlendRow()));
  a.Density = layer.Density;
  // Without pixels the defaults stand: 32 × 32 tiles, but no tiles and a block of 0 × 0.
  if (layer.Pixels) {
    a.TileWidth = static_cast<uint32_t>(layer.Pixels->TileWidth());
    a.TileHeight = static_cast<uint32_t>(layer.Pixels->TileHeight());
    a.TilesAcross = static_cast<uint32_t>(layer.Pixels->TilesAcross());
    a.TilesDown = static_cast<uint32_t>(layer.Pixels->TilesDown());
    a.BlockWidth = layer.Pixels->Width();
    a.BlockHeight = layer.Pixels->Height();
  }
  a.WindowX = layer.WindowX;
  a.WindowY = layer.WindowY;
  a.WindowWidth = layer.WindowWidth;
  a.WindowHeight = layer.WindowHeight;
  a.BlockColor = BlendRowNeutralColor(layer.BlendRow()) & 0x00FFFFFFu;
  a.NameLength = nameLength;
  a.Format = a.BlendRow <= 3 ? 0 : 1;
  a.DissolveAmount = layer.DitherDensity;
  // SetLinkLevel keeps the level within 0..250, so the cast to a byte loses nothing.
  a.LinkLevel = static_cast<uint8_t>(layer.LinkLevel());
  a.Seed = layer.Random.Seed;
  return a;
}

bool ApplyClipLayerAttr(CLayerData& layer, const SLayerAttr& attr, const std::string* name) {
  // Row 21 is taken as it is, while row 30 becomes 3, so SetBlendRow does not refuse the value.
  layer.SetBlendRow(attr.BlendRow <= 21 ? attr.BlendRow : 3);
  layer.Density = attr.Density;
  layer.WindowX = attr.WindowX;
  layer.WindowY = attr.WindowY;
  layer.Visible = (attr.Flags & kLayerAttrVisible) ? 1 : 0;
  // Window size, link level, dissolve settings and seed in the record are not applied; the layer
  // keeps its own.
  layer.ProtectAlpha = (attr.Flags & kLayerAttrProtectAlpha) ? 1 : 0;
  if (name) layer.Name = *name;
  // The origin was measured in another block, so the clamp has to follow the assignments above.
  return layer.CheckWindow(true);
}

}  // namespace kp
