// Codecs of the fills (category 6) and of the mask and selection packets
// (category 10), in the shape of events/packet_codecs.h. The polygons'
// points and the mask's name decode into views over the bytes given.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "events/packet_codecs.h"

namespace kp {

// A point list of a payload: (int x, int y) pairs, 8 bytes each.
struct TPacketPoints {
  static constexpr uint32_t kPointSize = 8;
  // The span owns nothing, so the buffer behind it must outlive this struct and the points read
  // through it.
  std::span<const uint8_t> bytes;
  // Counts whole points: the division drops a remainder, so 20 bytes give 2 points.
  uint32_t size() const { return static_cast<uint32_t>(bytes.size() / kPointSize); }
  // Builds the point from the bytes at each call. Index 2 reads x at byte 16 and y at byte 20.
  // There is no range check, so i must stay below size().
  TPoint operator[](uint32_t i) const {
    return {GetLEInt(bytes.data() + kPointSize * i), GetLEInt(bytes.data() + kPointSize * i + 4)};
  }
  // The vector owns its points, so it is the form to keep once the packet's bytes go away.
  std::vector<TPoint> ToVector() const;
};

// ---- category 6: fills ------------------------------------------------------------------

// (6,0) fill, (6,1) rectangle, (6,2) gradation, (6,3) ellipse, (6,5) fill
// at a point, (6,6) ellipse placed: a layer, a value and two points.
struct SFillPacket {
  static constexpr uint32_t kBlock = evp::fill::kBlock;
  uint16_t layer = 0;
  uint32_t value = 0;
  TPoint first{}, second{};
  // Pairs each block offset with the member stored there. The points go through their x and y one
  // by one, so the block does not depend on how TPoint lies in memory. Moving a field means
  // changing its entry here, for Encode and Decode alike.
  static constexpr auto Fields() {
    namespace fl = evp::fill;
    using S = SFillPacket;
    return PacketFields<Field<LE16, fl::kLayer, &S::layer>, Field<LE32, fl::kValue, &S::value>,
                        Field<LEInt, fl::kX1, &S::first, &TPoint::x>,
                        Field<LEInt, fl::kY1, &S::first, &TPoint::y>,
                        Field<LEInt, fl::kX2, &S::second, &TPoint::x>,
                        Field<LEInt, fl::kY2, &S::second, &TPoint::y>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SFillPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (6,4) polygon fill; the payload is the points.
struct SPolygonFillPacket {
  static constexpr uint32_t kBlock = evp::polygon_fill::kBlock;
  // The packet's length follows from its count word: a count of 3 with 8-byte points adds 24 bytes
  // to the block.
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusWord(kBlock, evp::polygon_fill::kCount,
                                 evp::polygon_fill::kPointSize);
  uint16_t layer = 0;
  TPacketPoints points;
  // Derived from the view, so the count in the block follows the points. The cast keeps the low 16
  // bits, so a list must hold at most 65535 points.
  uint16_t Count() const { return static_cast<uint16_t>(points.size()); }
  static constexpr auto Fields() {
    using S = SPolygonFillPacket;
    // The count's entry names a method, not a data member: encoding takes the number from points,
    // and decoding has no member here to put the stored count in.
    return PacketFields<Field<LE16, evp::polygon_fill::kLayer, &S::layer>,
                        Field<LE16, evp::polygon_fill::kCount, &S::Count>>{};
  }
  // Gives the fixed part alone. Set points first, since the count written here is taken from them.
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
  std::vector<uint8_t> Encode() const;
  // After decoding, points looks into bytes, so out is usable only while that buffer lives.
  static PacketDecode Decode(std::span<const uint8_t> bytes, SPolygonFillPacket& out);
};

// ---- category 10: masks and selections -----------------------------------------------

// (10, 0..6, 11, 20, 21) a layer and a mask (for (10,0) the insert position).
struct SMaskShortPacket {
  static constexpr uint32_t kBlock = evp::mask_short::kBlock;
  uint16_t layer = 0, mask = 0;
  static constexpr auto Fields() {
    using S = SMaskShortPacket;
    return PacketFields<Field<LE16, evp::mask_short::kLayer, &S::layer>,
                        Field<LE16, evp::mask_short::kMask, &S::mask>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SMaskShortPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (10, 7..10, 13, 14, 22, 24..26) a layer, a mask and two values.
struct SMaskLongPacket {
  static constexpr uint32_t kBlock = evp::mask_long::kBlock;
  uint16_t layer = 0, mask = 0;
  // Carried as plain 32-bit words. The struct does not hold which of the packets it came from, so
  // the caller must know that to interpret them.
  uint32_t value1 = 0, value2 = 0;
  static constexpr auto Fields() {
    namespace ml = evp::mask_long;
    using S = SMaskLongPacket;
    return PacketFields<Field<LE16, ml::kLayer, &S::layer>, Field<LE16, ml::kMask, &S::mask>,
                        Field<LE32, ml::kValue1, &S::value1>,
                        Field<LE32, ml::kValue2, &S::value2>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SMaskLongPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (10,12) rename; the payload is the name.
struct SRenameMaskPacket {
  static constexpr uint32_t kBlock = evp::rename_mask::kBlock;
  // No item size is given here, unlike the polygon's rule, because the stored word already counts
  // bytes.
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusWord(kBlock, evp::rename_mask::kNameLength);
  uint16_t mask = 0;
  std::span<const uint8_t> name;  // zero-terminated, padded to even
  // Counts the terminator and the padding too: a name of 4 characters takes 5 bytes with its zero,
  // 6 when padded, and 6 is the length written. The span must stay within 65535 bytes to fit the
  // word.
  uint16_t NameLength() const { return static_cast<uint16_t>(name.size()); }
  static constexpr auto Fields() {
    using S = SRenameMaskPacket;
    return PacketFields<Field<LE16, evp::rename_mask::kMask, &S::mask>,
                        Field<LE16, evp::rename_mask::kNameLength, &S::NameLength>>{};
  }
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
  std::vector<uint8_t> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SRenameMaskPacket& out);
};

// (10,16) rectangle, (10,17) ellipse, (10,19) ellipse placed: the shape's
// two points and the combine mode.
struct SSelectShapePacket {
  static constexpr uint32_t kBlock = evp::select_shape::kBlock;
  uint16_t layer = 0, mask = 0;
  // The byte after combine has its own member and entry, so a decoded value is written back when
  // the packet is encoded again.
  uint8_t combine = 0, unused = 0;
  // Both are read as plain coordinate pairs. Nothing in this struct orders them or relates one to
  // the other.
  TPoint origin{}, extent{};
  static constexpr auto Fields() {
    namespace ss = evp::select_shape;
    using S = SSelectShapePacket;
    return PacketFields<Field<LE16, ss::kLayer, &S::layer>, Field<LE16, ss::kMask, &S::mask>,
                        Field<LE8, ss::kCombine, &S::combine>,
                        Field<LE8, ss::kCombine + 1, &S::unused>,
                        Field<LEInt, ss::kX, &S::origin, &TPoint::x>,
                        Field<LEInt, ss::kY, &S::origin, &TPoint::y>,
                        Field<LEInt, ss::kX2, &S::extent, &TPoint::x>,
                        Field<LEInt, ss::kY2, &S::extent, &TPoint::y>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SSelectShapePacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (10,18) polygon selection; the payload is the points.
struct SSelectPolygonPacket {
  static constexpr uint32_t kBlock = evp::select_polygon::kBlock;
  // The polygon's length depends on the count word alone; the mask and combine bytes belong to the
  // fixed block.
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusWord(kBlock, evp::select_polygon::kCount,
                                 evp::select_polygon::kPointSize);
  uint16_t layer = 0, mask = 0;
  uint8_t combine = 0, unused = 0;
  TPacketPoints points;
  // As in the polygon fill, the number comes from the view and must fit 16 bits.
  uint16_t Count() const { return static_cast<uint16_t>(points.size()); }
  static constexpr auto Fields() {
    namespace sp = evp::select_polygon;
    using S = SSelectPolygonPacket;
    // Same head as the shape packet's list, with a point count where that one has two fixed
    // points.
    return PacketFields<Field<LE16, sp::kLayer, &S::layer>, Field<LE16, sp::kMask, &S::mask>,
                        Field<LE8, sp::kCombine, &S::combine>,
                        Field<LE8, sp::kCombine + 1, &S::unused>,
                        Field<LE16, sp::kCount, &S::Count>>{};
  }
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
  std::vector<uint8_t> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SSelectPolygonPacket& out);
};

}  // namespace kp
