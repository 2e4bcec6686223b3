// The packet kinds with a codec, as the codec tests walk them: the pair,
// the fixed block and a round trip of bytes (decode, then encode what
// decoded). Fixed and variable packets alike: Encode gives the whole bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "events/packet_codecs.h"

namespace kp {

using CodecBytes = std::vector<uint8_t>;

struct CodecKind {
  uint8_t category, code;
  uint32_t block;
  std::function<PacketDecode(const CodecBytes&, CodecBytes&)> roundTrip;
};

template <class Packet>
CodecKind CodecOf(uint8_t category, uint8_t code) {
  return {category, code, Packet::kBlock, [](const CodecBytes& in, CodecBytes& out) {
            Packet p;
            const PacketDecode result = Packet::Decode(in, p);
            if (result == PacketDecode::kOk) {
              const auto encoded = p.Encode();
              out.assign(encoded.begin(), encoded.end());
            }
            return result;
          }};
}

template <class Packet>
CodecBytes EncodedBytes(const Packet& p) {
  const auto b = p.Encode();
  return CodecBytes(b.begin(), b.end());
}

template <class Packet>
PacketDecode DecodeOf(const CodecBytes& bytes) {
  Packet p;
  return Packet::Decode(bytes, p);
}

}  // namespace kp
