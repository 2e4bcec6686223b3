// The bytes of one packet after its two code bytes, as the player reads
// them: Has checks the fixed part before the fields at fixed offsets are
// read; every length a field gives is compared with size().
#pragma once

#include <cstdint>
#include <vector>

#include "events/packet_format.h"
#include "playback/event_player.h"

namespace kp {

struct CEventPlayer::TBody {
  std::vector<uint8_t> bytes;
  size_t size() const { return bytes.size(); }
  const uint8_t* data() const { return bytes.data(); }
  bool Has(uint64_t length) const { return bytes.size() >= length; }
  // Fields inside the part Has checked.
  uint8_t U8(uint32_t at) const { return at < bytes.size() ? bytes[at] : 0; }
  uint16_t U16(uint32_t at) const { return uint64_t(at) + 2 <= bytes.size() ? GetLE16(data() + at) : 0; }
  uint32_t U32(uint32_t at) const { return uint64_t(at) + 4 <= bytes.size() ? GetLE32(data() + at) : 0; }
  int32_t Int(uint32_t at) const { return static_cast<int32_t>(U32(at)); }
  float Float(uint32_t at) const { return uint64_t(at) + 4 <= bytes.size() ? GetLEFloat(data() + at) : 0.0f; }
};

}  // namespace kp
