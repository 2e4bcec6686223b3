// The reads and writes the packet codecs share: fields of a block whose
// size Decode has checked, and the checks of a block's size and of the
// payload that follows it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "events/packet_format.h"

namespace kp::pkio {

// Reads of a block whose size Decode has checked.
struct TBlockIn {
  const uint8_t* p;
  uint8_t U8(uint32_t at) const { return p[at]; }
  uint16_t U16(uint32_t at) const { return GetLE16(p + at); }
  uint32_t U32(uint32_t at) const { return GetLE32(p + at); }
  int32_t Int(uint32_t at) const { return GetLEInt(p + at); }
  float Float(uint32_t at) const { return GetLEFloat(p + at); }
  template <size_t N>
  void Bytes(uint32_t at, std::array<uint8_t, N>& out) const {
    std::copy_n(p + at, N, out.begin());
  }
};

template <size_t N>
void PutBytes(uint8_t* at, const std::array<uint8_t, N>& bytes) {
  std::copy(bytes.begin(), bytes.end(), at);
}

inline bool SizeIs(std::span<const uint8_t> bytes, uint32_t block) {
  return bytes.size() == block;
}

// The bytes are the block and a payload of exactly payloadLength bytes.
inline bool BlockAndPayloadAre(std::span<const uint8_t> bytes, uint32_t block,
                               uint64_t payloadLength) {
  return bytes.size() >= block && bytes.size() - block == payloadLength;
}

// The block followed by its payload, for the codecs of variable packets.
template <size_t N>
std::vector<uint8_t> Joined(const std::array<uint8_t, N>& block,
                            std::span<const uint8_t> payload) {
  // Sized once and filled by copies (GCC 12 at -O3 misreads the bounds of
  // a vector grown by insert).
  std::vector<uint8_t> out(N + payload.size());
  std::copy(block.begin(), block.end(), out.begin());
  std::copy(payload.begin(), payload.end(), out.begin() + static_cast<std::ptrdiff_t>(N));
  return out;
}

// A name as a payload: in the build's code page, zero-terminated and
// padded with zero to an even length.
inline std::string PaddedPacketName(std::string_view utf8) {
  std::string bytes = PacketNameBytes(utf8);
  bytes.resize(PaddedNameLength(static_cast<uint32_t>(bytes.size())), '\0');
  return bytes;
}
inline std::span<const uint8_t> NameView(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace kp::pkio
