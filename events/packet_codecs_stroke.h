// The codecs of the stroke packets, in the shape of events/packet_codecs.h:
// the stroke begin (code 0 of the stroke-begin categories: the category
// names the procedure and marks figure strokes) and the point batches (17,
// n) and (18, n), whose code is the number of points and whose final form
// ends the stroke. A batch decodes into a view over its bytes: the points
// are checked where they lie and read from there, never copied first.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "events/packet_codecs_state.h"

namespace kp {

// A stroke begin: the layer and the mask the stroke is drawn on (whether
// they exist is the document's to tell), the block of (0,8).
static_assert(evp::stroke_begin::kLayer == evp::layer_and_mask::kLayer &&
              evp::stroke_begin::kMask == evp::layer_and_mask::kMask &&
              evp::stroke_begin::kBlock == evp::layer_and_mask::kBlock);
using SStrokeBeginPacket = SLayerAndMaskPacket;

// A point batch: 1..16 points of float x, y and pressure, each a number.
struct SPointBatchPacket {
  static constexpr uint32_t kPointSize = evp::point_batch::kPointSize;
  static constexpr uint32_t kMaxPoints = evp::point_batch::kMaxPoints;
  // The code is the number of points.
  static constexpr PacketLengthRule kLengthRule = PacketLengthRule::PerCode(kPointSize);
  uint8_t count = 0;  // the packet's code
  std::span<const uint8_t> points;

  // Value v (0 x, 1 y, 2 pressure) of point i < count.
  float Value(uint32_t i, uint32_t v) const { return GetLEFloat(points.data() + kPointSize * i + 4 * v); }
  // The 3 × count values, point after point. (Inline: the recorder and the
  // player call these for every batch.)
  void CopyValues(float* out) const {
    for (uint32_t i = 0; i < 3u * count; ++i) out[i] = GetLEFloat(points.data() + 4 * i);
  }
  // The bytes of 3 × count values; count is 1..kMaxPoints and out holds
  // count × kPointSize bytes.
  static void Encode(const float* values, uint32_t count, uint8_t* out) {
    for (uint32_t i = 0; i < 3u * count; ++i) PutLEFloat(out + 4 * i, values[i]);
  }
  static PacketDecode Decode(uint8_t code, std::span<const uint8_t> bytes, SPointBatchPacket& out);
};

}  // namespace kp
