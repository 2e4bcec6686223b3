#include "events/packet_codecs_stroke.h"

#include <cmath>

namespace kp {

PacketDecode SPointBatchPacket::Decode(uint8_t code, std::span<const uint8_t> bytes,
                                       SPointBatchPacket& out) {
  if (code < 1 || code > kMaxPoints) return PacketDecode::kBadValue;
  if (bytes.size() != size_t(code) * kPointSize) return PacketDecode::kBadSize;
  // A batch with a value that is not a number is refused whole.
  for (uint32_t i = 0; i < 3u * code; ++i)
    if (!std::isfinite(GetLEFloat(bytes.data() + 4 * i))) return PacketDecode::kBadValue;
  out.count = code;
  out.points = bytes;
  return PacketDecode::kOk;
}

}  // namespace kp
