/*
 * Turns image-wide packets into fixed-size byte blocks and back, one Encode and Decode pair per
 * struct. Encode places each field at its named offset in an array of kBlock bytes; Decode tests
 * the size, reads the same offsets through TBlockIn into the caller's struct, and for packets that
 * carry image sides tests their range last. The pairs share no state, only the offsets and field
 * widths, so a layout change has to reach both halves or blocks no longer survive a round trip. A
 * packet of the wrong size leaves the caller's struct untouched, while one with a refused value
 * has already overwritten it.
 */
#include "events/packet_codecs.h"

#include "events/packet_block_io.h"

namespace kp {
using pkio::PutBytes;
using pkio::SizeIs;
using pkio::TBlockIn;

// ---- category 2 ------------------------------------------------------------------------

std::array<uint8_t, SNewCanvasSimplePacket::kBlock> SNewCanvasSimplePacket::Encode() const {
  namespace nc = evp::new_canvas_simple;
  // The array starts zeroed, so a byte of the block that no field covers goes out as 0 rather than
  // as stack contents.
  std::array<uint8_t, kBlock> b{};
  PutLEInt(b.data() + nc::kCanvasWidth, canvasWidth);
  PutLEInt(b.data() + nc::kCanvasHeight, canvasHeight);
  PutLEInt(b.data() + nc::kLayerWidth, layerWidth);
  PutLEInt(b.data() + nc::kLayerHeight, layerHeight);
  return b;
}

PacketDecode SNewCanvasSimplePacket::Decode(std::span<const uint8_t> bytes,
                                            SNewCanvasSimplePacket& out) {
  namespace nc = evp::new_canvas_simple;
  // This has to come before the reads, because TBlockIn holds a bare pointer and checks no bounds.
  // The match is exact: a block one byte too long is refused just like one cut short.
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.canvasWidth = in.Int(nc::kCanvasWidth);
  out.canvasHeight = in.Int(nc::kCanvasHeight);
  out.layerWidth = in.Int(nc::kLayerWidth);
  out.layerHeight = in.Int(nc::kLayerHeight);
  // Both pairs must pass. A side of 1 or 32768 is accepted; 0, a negative number or 32769 gives
  // kBadValue, even when the other three sides are good.
  if (!PacketSideOk(out.canvasWidth, out.canvasHeight) ||
      !PacketSideOk(out.layerWidth, out.layerHeight))
    return PacketDecode::kBadValue;
  return PacketDecode::kOk;
}

std::array<uint8_t, SNewCanvasPacket::kBlock> SNewCanvasPacket::Encode() const {
  namespace nc = evp::new_canvas;
  std::array<uint8_t, kBlock> b{};
  PutLEInt(b.data() + nc::kCanvasWidth, canvasWidth);
  PutLEInt(b.data() + nc::kCanvasHeight, canvasHeight);
  PutLEInt(b.data() + nc::kLayerWidth, layerWidth);
  PutLEInt(b.data() + nc::kLayerHeight, layerHeight);
  PutLEInt(b.data() + nc::kResolution, resolution);
  b[nc::kHasBackground] = hasBackground;
  b[nc::kOpaqueLayer] = opaqueLayer;
  // The tail starts one byte past opaqueLayer, and the array's length is kBlock less that start,
  // so the copy ends exactly at the block's end.
  PutBytes(b.data() + nc::kOpaqueLayer + 1, unused);
  return b;
}

PacketDecode SNewCanvasPacket::Decode(std::span<const uint8_t> bytes, SNewCanvasPacket& out) {
  namespace nc = evp::new_canvas;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.canvasWidth = in.Int(nc::kCanvasWidth);
  out.canvasHeight = in.Int(nc::kCanvasHeight);
  out.layerWidth = in.Int(nc::kLayerWidth);
  out.layerHeight = in.Int(nc::kLayerHeight);
  out.resolution = in.Int(nc::kResolution);
  // The flag bytes are kept as read, not normalised to 0 or 0xFF: a 1 stays 1, and Encode writes 1
  // again.
  out.hasBackground = in.U8(nc::kHasBackground);
  out.opaqueLayer = in.U8(nc::kOpaqueLayer);
  in.Bytes(nc::kOpaqueLayer + 1, out.unused);
  // The resolution is not part of this test, so zero or a negative number reaches the caller with
  // kOk.
  if (!PacketSideOk(out.canvasWidth, out.canvasHeight) ||
      !PacketSideOk(out.layerWidth, out.layerHeight))
    return PacketDecode::kBadValue;
  return PacketDecode::kOk;
}

std::array<uint8_t, SImageBackgroundPacket::kBlock> SImageBackgroundPacket::Encode() const {
  std::array<uint8_t, kBlock> b{};
  PutLE32(b.data() + evp::image_background::kColour, colour);
  return b;
}

PacketDecode SImageBackgroundPacket::Decode(std::span<const uint8_t> bytes,
                                            SImageBackgroundPacket& out) {
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  // All 32 bits are kept, including the eight above the colour, so users of the colour have to
  // mask them off.
  out.colour = TBlockIn{bytes.data()}.U32(evp::image_background::kColour);
  return PacketDecode::kOk;
}

std::array<uint8_t, SCanvasSizePacket::kBlock> SCanvasSizePacket::Encode() const {
  namespace cs = evp::canvas_size;
  std::array<uint8_t, kBlock> b{};
  b[cs::kAnchor] = anchor;
  b[cs::kMode] = mode;
  PutLEInt(b.data() + cs::kWidth, width);
  PutLEInt(b.data() + cs::kHeight, height);
  return b;
}

PacketDecode SCanvasSizePacket::Decode(std::span<const uint8_t> bytes, SCanvasSizePacket& out) {
  namespace cs = evp::canvas_size;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.anchor = in.U8(cs::kAnchor);
  out.mode = in.U8(cs::kMode);
  out.width = in.Int(cs::kWidth);
  out.height = in.Int(cs::kHeight);
  // Only the sides decide the result; anchor and mode can hold any byte value after kOk.
  return PacketSideOk(out.width, out.height) ? PacketDecode::kOk : PacketDecode::kBadValue;
}

std::array<uint8_t, SResolutionPacket::kBlock> SResolutionPacket::Encode() const {
  namespace rs = evp::resolution;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + rs::kMode, mode);
  PutLEInt(b.data() + rs::kWidth, width);
  PutLEInt(b.data() + rs::kHeight, height);
  return b;
}

PacketDecode SResolutionPacket::Decode(std::span<const uint8_t> bytes, SResolutionPacket& out) {
  namespace rs = evp::resolution;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.mode = in.U16(rs::kMode);
  out.width = in.Int(rs::kWidth);
  out.height = in.Int(rs::kHeight);
  return PacketSideOk(out.width, out.height) ? PacketDecode::kOk : PacketDecode::kBadValue;
}

std::array<uint8_t, STrimImagePacket::kBlock> STrimImagePacket::Encode() const {
  namespace ti = evp::trim_image;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + ti::kLayer, layer);
  PutLEInt(b.data() + ti::kX, x);
  PutLEInt(b.data() + ti::kY, y);
  PutLEInt(b.data() + ti::kWidth, width);
  PutLEInt(b.data() + ti::kHeight, height);
  return b;
}

PacketDecode STrimImagePacket::Decode(std::span<const uint8_t> bytes, STrimImagePacket& out) {
  namespace ti = evp::trim_image;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(ti::kLayer);
  out.x = in.Int(ti::kX);
  out.y = in.Int(ti::kY);
  out.width = in.Int(ti::kWidth);
  out.height = in.Int(ti::kHeight);
  // The position is not tested: x and y may be negative or lie far outside the canvas. With x at
  // 2147483647 even a width of 1 overflows a 32-bit sum, so right and bottom edges need wider
  // arithmetic.
  return PacketSideOk(out.width, out.height) ? PacketDecode::kOk : PacketDecode::kBadValue;
}

std::array<uint8_t, SMergeVisiblePacket::kBlock> SMergeVisiblePacket::Encode() const {
  namespace mv = evp::merge_visible;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + mv::kValue1, value1);
  PutLE16(b.data() + mv::kValue2, value2);
  b[mv::kKind] = kind;
  b[mv::kFlags] = flags;
  // This fills the gap between flags and value; the array is sized from those two offsets, so it
  // stops just before value's first byte.
  PutBytes(b.data() + mv::kFlags + 1, unused);
  PutLE32(b.data() + mv::kValue, value);
  return b;
}

PacketDecode SMergeVisiblePacket::Decode(std::span<const uint8_t> bytes, SMergeVisiblePacket& out) {
  namespace mv = evp::merge_visible;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.value1 = in.U16(mv::kValue1);
  out.value2 = in.U16(mv::kValue2);
  out.kind = in.U8(mv::kKind);
  out.flags = in.U8(mv::kFlags);
  in.Bytes(mv::kFlags + 1, out.unused);
  out.value = in.U32(mv::kValue);
  // Once the size matches nothing is refused, so kind, flags and the three values arrive unvetted.
  return PacketDecode::kOk;
}

std::array<uint8_t, SVisibilityPacket::kBlock> SVisibilityPacket::Encode() const {
  namespace vi = evp::visibility;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + vi::kLayer, layer);
  PutLE16(b.data() + vi::kValue, value);
  return b;
}

PacketDecode SVisibilityPacket::Decode(std::span<const uint8_t> bytes, SVisibilityPacket& out) {
  namespace vi = evp::visibility;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(vi::kLayer);
  // The block does not say which of the three visibility commands it belongs to; the caller has to
  // keep the packet's code pair to interpret these two fields.
  out.value = in.U16(vi::kValue);
  return PacketDecode::kOk;
}

}  // namespace kp
