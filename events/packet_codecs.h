// One codec per packet kind: a struct of the packet's fields with Encode
// (the bytes after the two code bytes) and Decode (from those bytes). The
// recorder writes through Encode and the player reads through Decode, so a
// layout is written once. Decode checks what the packet alone can tell: its
// size, every count and length field against the bytes there are, and the
// ranges of the values; what needs the document (a layer index that
// exists) stays with the player.
//
// The fixed block of a codec is its field list (events/packet_fields.h),
// stated beside its members: Encode and Decode follow from it, and a codec
// adds only the check of its values (Check) and, for a packet with a
// payload, how the payload is read. Every field of the block is kept, the
// unused ones too, so that what decodes encodes back to the same bytes.
//
// A codec's layout gives its packets' length rule: kBlock bytes, or, for a
// block followed by a payload, the kLengthRule it states beside its
// fields. Which pairs a codec reads is their description's
// (events/packet_list.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "events/packet_codes.h"
#include "events/packet_fields.h"
#include "events/packet_format.h"

namespace kp {

// The length rule of the packets a codec reads.
template <class Packet>
constexpr PacketLengthRule PacketLengthRuleOf() {
  if constexpr (requires { Packet::kLengthRule; }) {
    return Packet::kLengthRule;
  } else {
    return PacketLengthRule::Fixed(Packet::kBlock);
  }
}

// A packet's fields from its bytes; false for bytes its codec refuses.
template <class Packet>
bool PacketDecoded(std::span<const uint8_t> bytes, Packet& packet) {
  return Packet::Decode(bytes, packet) == PacketDecode::kOk;
}

// The largest side of a canvas, layer or rectangle a packet may carry.
inline constexpr int32_t kMaxPacketCanvasSide = 32768;
inline bool PacketSideOk(int32_t width, int32_t height) {
  return width >= 1 && height >= 1 && width <= kMaxPacketCanvasSide &&
         height <= kMaxPacketCanvasSide;
}

// ---- category 2: image-wide commands and the markers ---------------------------------

// (2,0) new canvas, older form.
struct SNewCanvasSimplePacket {
  static constexpr uint32_t kBlock = evp::new_canvas_simple::kBlock;
  int32_t canvasWidth = 0, canvasHeight = 0, layerWidth = 0, layerHeight = 0;
  static constexpr auto Fields() {
    namespace nc = evp::new_canvas_simple;
    using S = SNewCanvasSimplePacket;
    return PacketFields<Field<LEInt, nc::kCanvasWidth, &S::canvasWidth>,
                        Field<LEInt, nc::kCanvasHeight, &S::canvasHeight>,
                        Field<LEInt, nc::kLayerWidth, &S::layerWidth>,
                        Field<LEInt, nc::kLayerHeight, &S::layerHeight>>{};
  }
  PacketDecode Check() const {
    return ValueCheck(PacketSideOk(canvasWidth, canvasHeight) &&
                      PacketSideOk(layerWidth, layerHeight));
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SNewCanvasSimplePacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (2,8) new canvas. The two flag bytes are stored as 0 when the canvas has
// no background or the layer is transparent, 0xFF otherwise; every other
// value reads as 0xFF.
struct SNewCanvasPacket {
  static constexpr uint32_t kBlock = evp::new_canvas::kBlock;
  int32_t canvasWidth = 0, canvasHeight = 0, layerWidth = 0, layerHeight = 0, resolution = 0;
  uint8_t hasBackground = 0, opaqueLayer = 0;
  std::array<uint8_t, kBlock - evp::new_canvas::kOpaqueLayer - 1> unused{};
  static constexpr auto Fields() {
    namespace nc = evp::new_canvas;
    using S = SNewCanvasPacket;
    return PacketFields<Field<LEInt, nc::kCanvasWidth, &S::canvasWidth>,
                        Field<LEInt, nc::kCanvasHeight, &S::canvasHeight>,
                        Field<LEInt, nc::kLayerWidth, &S::layerWidth>,
                        Field<LEInt, nc::kLayerHeight, &S::layerHeight>,
                        Field<LEInt, nc::kResolution, &S::resolution>,
                        Field<LE8, nc::kHasBackground, &S::hasBackground>,
                        Field<LE8, nc::kOpaqueLayer, &S::opaqueLayer>,
                        Field<Raw, nc::kOpaqueLayer + 1, &S::unused>>{};
  }
  PacketDecode Check() const {
    return ValueCheck(PacketSideOk(canvasWidth, canvasHeight) &&
                      PacketSideOk(layerWidth, layerHeight));
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SNewCanvasPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (2,1) background colour (the low 24 bits are the colour).
struct SImageBackgroundPacket {
  static constexpr uint32_t kBlock = evp::image_background::kBlock;
  uint32_t colour = 0;
  static constexpr auto Fields() {
    using S = SImageBackgroundPacket;
    return PacketFields<Field<LE32, evp::image_background::kColour, &S::colour>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SImageBackgroundPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (2,2) canvas size.
struct SCanvasSizePacket {
  static constexpr uint32_t kBlock = evp::canvas_size::kBlock;
  uint8_t anchor = 0, mode = 0;
  int32_t width = 0, height = 0;
  static constexpr auto Fields() {
    namespace cs = evp::canvas_size;
    using S = SCanvasSizePacket;
    return PacketFields<Field<LE8, cs::kAnchor, &S::anchor>, Field<LE8, cs::kMode, &S::mode>,
                        Field<LEInt, cs::kWidth, &S::width>,
                        Field<LEInt, cs::kHeight, &S::height>>{};
  }
  PacketDecode Check() const { return ValueCheck(PacketSideOk(width, height)); }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SCanvasSizePacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (2,3) resolution with sampling, (2,9) resample.
struct SResolutionPacket {
  static constexpr uint32_t kBlock = evp::resolution::kBlock;
  uint16_t mode = 0;  // non-zero: keep the attributes
  int32_t width = 0, height = 0;
  static constexpr auto Fields() {
    namespace rs = evp::resolution;
    using S = SResolutionPacket;
    return PacketFields<Field<LE16, rs::kMode, &S::mode>, Field<LEInt, rs::kWidth, &S::width>,
                        Field<LEInt, rs::kHeight, &S::height>>{};
  }
  PacketDecode Check() const { return ValueCheck(PacketSideOk(width, height)); }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SResolutionPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (2,6) trim to a rectangle of the canvas.
struct STrimImagePacket {
  static constexpr uint32_t kBlock = evp::trim_image::kBlock;
  uint16_t layer = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  static constexpr auto Fields() {
    namespace ti = evp::trim_image;
    using S = STrimImagePacket;
    return PacketFields<Field<LE16, ti::kLayer, &S::layer>, Field<LEInt, ti::kX, &S::x>,
                        Field<LEInt, ti::kY, &S::y>, Field<LEInt, ti::kWidth, &S::width>,
                        Field<LEInt, ti::kHeight, &S::height>>{};
  }
  PacketDecode Check() const { return ValueCheck(PacketSideOk(width, height)); }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, STrimImagePacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (2,10) merge of the visible layers.
struct SMergeVisiblePacket {
  static constexpr uint32_t kBlock = evp::merge_visible::kBlock;
  uint16_t value1 = 0, value2 = 0;
  uint8_t kind = 0, flags = 0;
  std::array<uint8_t, evp::merge_visible::kValue - evp::merge_visible::kFlags - 1> unused{};
  uint32_t value = 0;
  static constexpr auto Fields() {
    namespace mv = evp::merge_visible;
    using S = SMergeVisiblePacket;
    return PacketFields<Field<LE16, mv::kValue1, &S::value1>,
                        Field<LE16, mv::kValue2, &S::value2>, Field<LE8, mv::kKind, &S::kind>,
                        Field<LE8, mv::kFlags, &S::flags>, Field<Raw, mv::kFlags + 1, &S::unused>,
                        Field<LE32, mv::kValue, &S::value>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SMergeVisiblePacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (2,24) all layers shown or hidden, (2,25) only this layer shown, (2,26)
// visibility inverted.
struct SVisibilityPacket {
  static constexpr uint32_t kBlock = evp::visibility::kBlock;
  uint16_t layer = 0, value = 0;
  static constexpr auto Fields() {
    using S = SVisibilityPacket;
    return PacketFields<Field<LE16, evp::visibility::kLayer, &S::layer>,
                        Field<LE16, evp::visibility::kValue, &S::value>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SVisibilityPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// The packets without a block: turns and flips of the image, the merge of
// the older form, the recording start and the end marker.
struct SEmptyPacket {
  static constexpr uint32_t kBlock = 0;
  std::array<uint8_t, 0> Encode() const { return {}; }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SEmptyPacket&) {
    return bytes.empty() ? PacketDecode::kOk : PacketDecode::kBadSize;
  }
};

}  // namespace kp
