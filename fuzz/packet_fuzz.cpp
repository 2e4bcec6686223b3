// libFuzzer target of the packet codecs: the first byte picks a packet kind
// with a codec, the rest is its bytes. Decode must refuse or accept without
// reading past them, and what it accepts must encode back to the same
// bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "events/packet_codecs.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_codecs_filter.h"
#include "events/packet_codecs_mask.h"
#include "events/packet_codecs_pixels.h"

namespace {

template <class Packet>
void RoundTrip(std::span<const uint8_t> bytes) {
  Packet packet;
  if (Packet::Decode(bytes, packet) != kp::PacketDecode::kOk) return;
  const auto encoded = packet.Encode();
  if (!std::equal(encoded.begin(), encoded.end(), bytes.begin(), bytes.end())) std::abort();
}

using RoundTripFn = void (*)(std::span<const uint8_t>);
constexpr RoundTripFn kKinds[] = {
    RoundTrip<kp::SNewCanvasSimplePacket>, RoundTrip<kp::SNewCanvasPacket>,
    RoundTrip<kp::SImageBackgroundPacket>, RoundTrip<kp::SCanvasSizePacket>,
    RoundTrip<kp::SResolutionPacket>,      RoundTrip<kp::STrimImagePacket>,
    RoundTrip<kp::SMergeVisiblePacket>,    RoundTrip<kp::SVisibilityPacket>,
    RoundTrip<kp::SEmptyPacket>,
};

// Layers and link groups.
constexpr RoundTripFn kLayerKinds[] = {
    RoundTrip<kp::SInsertLayerPacket>,     RoundTrip<kp::SNewLayerPacket>,
    RoundTrip<kp::SLayerValuePacket>,      RoundTrip<kp::SOffsetLayerPacket>,
    RoundTrip<kp::SOffsetLayerAndMaskPacket>, RoundTrip<kp::SLayerAttributesPacket>,
    RoundTrip<kp::SLayerDitherPacket>,     RoundTrip<kp::SRenameLayerPacket>,
    RoundTrip<kp::SMergeDownPacket>,       RoundTrip<kp::SRotateLayerPacket>,
    RoundTrip<kp::SScaleLayerPacket>,      RoundTrip<kp::SMaskedTransformPacket>,
    RoundTrip<kp::SLinkChangePacket>,      RoundTrip<kp::SLinkGroupPacket>,
    RoundTrip<kp::SLinkOffsetPacket>,
};

// Fills, masks and selections.
constexpr RoundTripFn kMaskKinds[] = {
    RoundTrip<kp::SFillPacket>,      RoundTrip<kp::SPolygonFillPacket>,
    RoundTrip<kp::SMaskShortPacket>, RoundTrip<kp::SMaskLongPacket>,
    RoundTrip<kp::SRenameMaskPacket>, RoundTrip<kp::SSelectShapePacket>,
    RoundTrip<kp::SSelectPolygonPacket>,
};

// Images and coverage.
constexpr RoundTripFn kPixelKinds[] = {
    RoundTrip<kp::SImagePacket>,
    RoundTrip<kp::SCoveragePacket>,
    RoundTrip<kp::SCoverageExPacket>,
};

// Filters.
constexpr RoundTripFn kFilterKinds[] = {
    RoundTrip<kp::SFilter0Packet>,  RoundTrip<kp::SFilter8Packet>,
    RoundTrip<kp::SFilter16Packet>, RoundTrip<kp::SFilter24Packet>,
    RoundTrip<kp::SFilterExtPacket>,
};

// Every block of kinds, in turn.
constexpr std::span<const RoundTripFn> kKindBlocks[] = {kKinds, kLayerKinds, kMaskKinds,
                                                        kPixelKinds, kFilterKinds};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // An exact copy, so that a read past the bytes is seen.
  const std::vector<uint8_t> bytes(data + 1, data + size);
  size_t pick = data[0] % [] {
    size_t all = 0;
    for (auto block : kKindBlocks) all += block.size();
    return all;
  }();
  for (auto block : kKindBlocks) {
    if (pick < block.size()) {
      block[pick](bytes);
      break;
    }
    pick -= block.size();
  }
  return 0;
}
