// Fuzz target of the packet codecs: the first byte picks a packet kind
// with a codec, the rest is its bytes. Decode must refuse or accept without
// reading past them, and what it accepts must encode back to the same
// bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "events/packet_codecs.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_codecs_filter.h"
#include "events/packet_codecs_mask.h"
#include "events/packet_codecs_pixels.h"
#include "events/packet_codecs_state.h"
#include "events/packet_codecs_stroke.h"
#include "fuzz/fuzz_targets.h"

namespace {

template <class Packet>
void RoundTrip(std::span<const uint8_t> bytes) {
  Packet packet;
  if (Packet::Decode(bytes, packet) != kp::PacketDecode::kOk) return;
  const auto encoded = packet.Encode();
  if (!std::equal(encoded.begin(), encoded.end(), bytes.begin(), bytes.end()))
    kp::fuzz::Fail("a decoded packet encoded to other bytes");
}

using RoundTripFn = void (*)(std::span<const uint8_t>);
using SeedFn = std::vector<uint8_t> (*)();

// A default packet's bytes, a first input of its kind.
template <class Packet>
std::vector<uint8_t> Seed() {
  const auto block = Packet{}.Encode();
  return {block.begin(), block.end()};
}

struct Kind {
  RoundTripFn roundTrip;
  SeedFn seed;
};
template <class Packet>
constexpr Kind K = {RoundTrip<Packet>, Seed<Packet>};

constexpr Kind kKinds[] = {
    K<kp::SNewCanvasSimplePacket>, K<kp::SNewCanvasPacket>,
    K<kp::SImageBackgroundPacket>, K<kp::SCanvasSizePacket>,
    K<kp::SResolutionPacket>,      K<kp::STrimImagePacket>,
    K<kp::SMergeVisiblePacket>,    K<kp::SVisibilityPacket>,
    K<kp::SEmptyPacket>,
};

// Layers and link groups.
constexpr Kind kLayerKinds[] = {
    K<kp::SInsertLayerPacket>,     K<kp::SNewLayerPacket>,
    K<kp::SLayerValuePacket>,      K<kp::SOffsetLayerPacket>,
    K<kp::SOffsetLayerAndMaskPacket>, K<kp::SLayerAttributesPacket>,
    K<kp::SLayerDitherPacket>,     K<kp::SRenameLayerPacket>,
    K<kp::SMergeDownPacket>,       K<kp::SRotateLayerPacket>,
    K<kp::SScaleLayerPacket>,      K<kp::SMaskedTransformPacket>,
    K<kp::SLinkChangePacket>,      K<kp::SLinkGroupPacket>,
    K<kp::SLinkOffsetPacket>,
};

// Fills, masks and selections.
constexpr Kind kMaskKinds[] = {
    K<kp::SFillPacket>,      K<kp::SPolygonFillPacket>,
    K<kp::SMaskShortPacket>, K<kp::SMaskLongPacket>,
    K<kp::SRenameMaskPacket>, K<kp::SSelectShapePacket>,
    K<kp::SSelectPolygonPacket>,
};

// Images and coverage.
constexpr Kind kPixelKinds[] = {
    K<kp::SImagePacket>,
    K<kp::SCoveragePacket>,
    K<kp::SCoverageExPacket>,
};

// Filters.
constexpr Kind kFilterKinds[] = {
    K<kp::SFilter0Packet>,  K<kp::SFilter8Packet>,
    K<kp::SFilter16Packet>, K<kp::SFilter24Packet>,
    K<kp::SFilterExtPacket>,
};

// State packets and strokes. A point batch: the first byte is the
// packet's code (its count).
void RoundTripPointBatch(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  kp::SPointBatchPacket batch;
  const std::span<const uint8_t> points = bytes.subspan(1);
  if (kp::SPointBatchPacket::Decode(bytes[0], points, batch) != kp::PacketDecode::kOk) return;
  if (batch.points.data() != points.data()) kp::fuzz::Fail("a point batch was copied");
  float values[3 * kp::SPointBatchPacket::kMaxPoints];
  batch.CopyValues(values);
  uint8_t encoded[kp::SPointBatchPacket::kMaxPoints * kp::SPointBatchPacket::kPointSize];
  kp::SPointBatchPacket::Encode(values, batch.count, encoded);
  if (!std::equal(points.begin(), points.end(), encoded, encoded + points.size()))
    kp::fuzz::Fail("a decoded point batch encoded to other bytes");
}

// A batch of one point at the origin.
std::vector<uint8_t> PointBatchSeed() {
  std::vector<uint8_t> bytes(1 + kp::SPointBatchPacket::kPointSize);
  bytes[0] = 1;
  return bytes;
}

constexpr Kind kStateStrokeKinds[] = {
    K<kp::SAppStatusPacket>,       K<kp::SSecondColourPacket>,
    K<kp::SGradationLinePacket>,   K<kp::SGradationKindsPacket>,
    K<kp::SLayerAndMaskPacket>,    K<kp::SStateFlagsPacket>,
    K<kp::SPaintColourPacket>,     K<kp::SStrokeSizePacket>,
    K<kp::SDynamicsPacket>,        K<kp::STextSettingsPacket>,
    K<kp::SFontNamePacket>,        K<kp::SToneDefinitionPacket>,
    K<kp::SToneReferencePacket>,   K<kp::SGradationPacket>,
    K<kp::SNibDefinitionPacket>,   K<kp::SNibReferencePacket>,
    K<kp::SFalloffPacket>,         K<kp::SRendererColoursPacket>,
    K<kp::SNibGeometryPacket>,     K<kp::SNibOptionPacket>,
    K<kp::SDrawingModePacket>,     K<kp::SDrawingValuesPacket>,
    K<kp::SColourOptionsPacket>,   K<kp::SSmoothingPacket>,
    K<kp::SColourRangePointsPacket>, {RoundTripPointBatch, PointBatchSeed},
};

// Every block of kinds, in turn.
constexpr std::span<const Kind> kKindBlocks[] = {kKinds,       kLayerKinds,  kMaskKinds,
                                                 kPixelKinds,  kFilterKinds, kStateStrokeKinds};

}  // namespace

namespace kp::fuzz {

int FuzzPackets(const uint8_t* data, size_t size) {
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
      block[pick].roundTrip(bytes);
      break;
    }
    pick -= block.size();
  }
  return 0;
}

std::vector<std::vector<uint8_t>> PacketSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  uint8_t number = 0;
  for (auto block : kKindBlocks)
    for (const Kind& kind : block) {
      std::vector<uint8_t> seed = kind.seed();
      seed.insert(seed.begin(), number++);
      seeds.push_back(std::move(seed));
    }
  return seeds;
}

}  // namespace kp::fuzz
