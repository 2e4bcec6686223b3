#include "events/packet_codecs_stroke.h"

#include <cmath>

namespace kp {

void SPointBatchPacket::CopyValues(float* out) const {
  for (uint32_t i = 0; i < 3u * count; ++i) out[i] = GetLEFloat(points.data() + 4 * i);
}

void SPointBatchPacket::Encode(const float* values, uint32_t count, uint8_t* out) {
  for (uint32_t i = 0; i < 3u * count; ++i) PutLEFloat(out + 4 * i, values[i]);
}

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
